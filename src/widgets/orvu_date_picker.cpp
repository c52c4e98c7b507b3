/*
 * Asks the user for one day in an adaptive modal. showOrvuDatePicker brings the starting day into
 * the allowed range, describes a modal whose builder makes a heading, a calendar in the theme's
 * colours and two buttons, and then waits for it. Confirming, or activating a day, closes the
 * enclosing modal with a date in a QVariant, while cancelling closes it with an invalid one. After
 * the wait that becomes a valid date or nullopt.
 */
#include "widgets/orvu_date_picker.h"

#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "theme/orvu_theme_data.h"
#include "widgets/orvu_adaptive_modal.h"
#include "widgets/orvu_text.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLocale>
#include <QPushButton>
#include <QTextCharFormat>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace orvu {

namespace {

// The platform calendar keeps its own look: a highlight-blue month bar with the style's green
// arrows, a white day table even on the dark theme, and English month and day names. It is
// dressed in the theme's colours and speaks Chinese like the rest of the application.
void dressCalendar(QCalendarWidget* calendar, const OrvuThemeExtension& t)
{
    calendar->setLocale(QLocale(QLocale::Chinese, QLocale::China));
    const QColor surface = QColor::fromRgba(t.surface);
    const QColor text = QColor::fromRgba(t.textPrimary);
    // One arg call with seven strings fills the places in a single pass, so no inserted text is
    // taken for a place itself. The order of the arguments must match %1 to %7.
    calendar->setStyleSheet(
        QStringLiteral("QCalendarWidget QWidget#qt_calendar_navigationbar { background: %1;"
                       " border-bottom: 1px solid %2; }"
                       " QCalendarWidget QToolButton { color: %3; background: transparent; font-weight: 700;"
                       " min-width: 32px; min-height: 32px; }"
                       " QCalendarWidget QToolButton:hover { background: %4; }"
                       " QCalendarWidget QToolButton::menu-indicator { image: none; width: 0; }"
                       " QCalendarWidget QMenu { background: %1; color: %3; }"
                       " QCalendarWidget QSpinBox { background: %1; color: %3; }"
                       " QCalendarWidget QAbstractItemView { background: %1; color: %3; outline: 0;"
                       " selection-background-color: %5; selection-color: %6; }"
                       " QCalendarWidget QAbstractItemView:disabled { color: %7; }")
            .arg(orvuCssColor(surface), orvuCssColor(QColor::fromRgba(t.border)), orvuCssColor(text),
                orvuCssColor(OrvuThemeExtension::withOpacity(t.textPrimary, 0.08)),
                orvuCssColor(QColor::fromRgba(t.brand)), orvuCssColor(QColor(Qt::white)),
                orvuCssColor(QColor::fromRgba(t.textMuted))));
    // The weekday row is filled with the alternate base colour, which no style sheet sets.
    QTextCharFormat header;
    header.setBackground(QColor::fromRgba(t.surfaceMuted));
    header.setForeground(QColor::fromRgba(t.textSecondary));
    header.setFontWeight(QFont::Bold);
    calendar->setHeaderTextFormat(header);
    QTextCharFormat weekend;
    // A weekday's format goes before the header's where both set a colour, so the weekend names in
    // the header row take this one too. No background is set, so the header's stays.
    weekend.setForeground(QColor::fromRgba(t.danger));
    calendar->setWeekdayTextFormat(Qt::Saturday, weekend);
    calendar->setWeekdayTextFormat(Qt::Sunday, weekend);
    const std::pair<const char*, std::pair<char32_t, QString>> arrows[] = {
        { "qt_calendar_prevmonth", { OrvuGlyph::chevronLeft, QStringLiteral("上个月") } },
        { "qt_calendar_nextmonth", { OrvuGlyph::chevronRight, QStringLiteral("下个月") } },
    };
    for (const auto& [name, look] : arrows) {
        // The buttons are found by the object names Qt gives them inside its calendar; one that is
        // not found is passed over and keeps its own look.
        if (auto* button = calendar->findChild<QToolButton*>(QLatin1String(name))) {
            button->setIcon(OrvuIcons::icon(look.first, text, 20));
            button->setIconSize(QSize(20, 20));
            button->setToolTip(look.second);
            button->setAccessibleName(look.second);
        }
    }
}

} // namespace

QCoro::Task<std::optional<QDate>> showOrvuDatePicker(QWidget* context, OrvuDatePickerRequest request)
{
    const QDate first = request.firstDate;
    const QDate last = request.lastDate;
    // An invalid starting day falls back to the first one, and a day outside the range moves to
    // its nearer end: 5 April in a range of 1 to 31 March becomes 31 March. The caller must give a
    // first day that is not after the last, as std::clamp requires.
    const QDate initial = std::clamp(request.initialDate.isValid() ? request.initialDate : first, first, last);
    const QString key = request.key;
    const QString help = request.helpText;
    OrvuAdaptiveModalRequest modal;
    modal.title = help;
    // The key is the stem of the object names: "due" gives "due-modal", "due-calendar",
    // "due-cancel" and "due-confirm".
    modal.contentKey = key + QStringLiteral("-modal");
    modal.maxWidth = 420;
    modal.maxHeight = 520;
    modal.builder = [first, last, initial, key, help](QWidget* where, OrvuAdaptiveModalPresentation) -> QWidget* {
        // Made without a parent; the route puts it into its wrapper's layout, which adopts it.
        // Until then it is in no window, so the theme is read from the widget the builder is
        // given.
        auto* content = new QWidget();
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(16, 12, 16, 16);
        column->setSpacing(8);
        auto* heading = new OrvuText(help, OrvuTextRole::titleMedium, content);
        heading->setWeight(800);
        column->addWidget(heading);
        auto* calendar = new QCalendarWidget(content);
        calendar->setObjectName(key + QStringLiteral("-calendar"));
        // Before the dates: a new locale brings its own first weekday and moves the marked cell.
        dressCalendar(calendar, orvuTheme(where));
        calendar->setMinimumDate(first);
        calendar->setMaximumDate(last);
        calendar->setSelectedDate(initial);
        calendar->setFirstDayOfWeek(Qt::Monday);
        calendar->setGridVisible(false);
        calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        column->addWidget(calendar);
        auto* buttons = new QHBoxLayout();
        buttons->addStretch(1);
        auto* cancel = new QPushButton(QStringLiteral("取消"), content);
        cancel->setObjectName(key + QStringLiteral("-cancel"));
        cancel->setProperty("orvuVariant", QStringLiteral("outlined"));
        auto* confirm = new QPushButton(QStringLiteral("确定"), content);
        confirm->setObjectName(key + QStringLiteral("-confirm"));
        confirm->setDefault(true);
        buttons->addWidget(cancel);
        buttons->addWidget(confirm);
        column->addLayout(buttons);
        // The empty result is what marks a cancel for the check after the wait.
        QObject::connect(cancel, &QPushButton::clicked, content, [content] { closeEnclosingModalRoute(content, {}); });
        // The day is read when the button is clicked, so it is the one marked then and not the
        // initial one.
        QObject::connect(confirm, &QPushButton::clicked, content,
            [content, calendar] { closeEnclosingModalRoute(content, QVariant(calendar->selectedDate())); });
        // Qt sends this for Enter or a double click on a day; a single click only marks it, and
        // the confirm button then takes it.
        QObject::connect(calendar, &QCalendarWidget::activated, content,
            [content](QDate date) { closeEnclosingModalRoute(content, QVariant(date)); });
        // The keys go to the days once the modal has taken them, so the arrows move the day and
        // Enter picks it without a Tab first.
        QTimer::singleShot(0, calendar, [calendar] {
            if (calendar->isVisible() && calendar->window()->isActiveWindow()) {
                calendar->setFocus(Qt::OtherFocusReason);
            }
        });
        return content;
    };
    auto showing = showOrvuAdaptiveModal(context, std::move(modal));
    const QVariant picked = co_await std::move(showing);
    // An invalid variant means the modal closed without an answer; the second test also turns away
    // a result that holds no usable date.
    if (!picked.isValid() || !picked.toDate().isValid()) {
        co_return std::nullopt;
    }
    co_return picked.toDate();
}

} // namespace orvu
