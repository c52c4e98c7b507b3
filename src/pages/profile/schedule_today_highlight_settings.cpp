/*
 * Shows the controller's highlight setting as a switch and a row of accent chips, and sends the
 * user's choices back to it. A click on the switch or a chip only starts a detached call on the
 * controller. The display follows when the controller emits changed: _follow() then sets the
 * switch and replaces the whole chip row. A chip therefore gets its checked state once, at
 * construction, and a click does not toggle it.
 */
#include "pages/profile/schedule_today_highlight_settings.h"

#include "core/detach.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_icon_view.h"
#include "widgets/orvu_key_activation.h"
#include "widgets/orvu_switch.h"
#include "widgets/orvu_text.h"
#include "widgets/orvu_wrap_layout.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace orvu {

namespace {

constexpr char32_t kTodayGlyph = 0xE8DF; // today

QString accentCaption(ScheduleTodayAccent accent)
{
    switch (accent) {
    case ScheduleTodayAccent::blue:
        return QStringLiteral("蓝色");
    case ScheduleTodayAccent::teal:
        return QStringLiteral("青绿");
    case ScheduleTodayAccent::amber:
        return QStringLiteral("琥珀");
    case ScheduleTodayAccent::violet:
        return QStringLiteral("紫色");
    }
    return {};
}

} // namespace

TodayAccentChoice::TodayAccentChoice(
    AppThemeModeController* controller, ScheduleTodayAccent accent, bool selected, QWidget* parent)
    : QAbstractButton(parent)
    , _accent(accent)
{
    activateOnEnter(this);
    setObjectName(QStringLiteral("schedule-today-accent-") + scheduleTodayAccentName(accent));
    setText(accentCaption(accent));
    setAccessibleName(QStringLiteral("今天强调色") + accentCaption(accent));
    setCheckable(true);
    // setChecked has no effect on a button that is not checkable, so setCheckable has to come
    // first.
    setChecked(selected);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // The chip does not own the controller; with the guarded pointer a click after the controller
    // is gone does nothing.
    QPointer<AppThemeModeController> owner(controller);
    connect(this, &QAbstractButton::clicked, this, [owner, accent] {
        if (owner) {
            detach(owner->setScheduleTodayAccent(accent));
        }
    });
}

QColor TodayAccentChoice::swatch() const
{
    // The theme where the chip is shown decides (it is made before it has a parent).
    const ScheduleTodayAccentColors colors = scheduleTodayAccentColors(_accent);
    return QColor::fromRgba(OrvuTheme::of(this).isDark() ? colors.accentDark : colors.accentLight);
}

QSize TodayAccentChoice::sizeHint() const
{
    QFont font = OrvuTheme::of(this).textTheme.labelLarge.font();
    font.setWeight(QFont::Bold);
    // Start margin 12, dot 16, gap 8, caption, end margin 14: a caption 40 wide gives 90.
    // Measuring in bold, the widest state drawn, keeps a chip's width the same whether selected or
    // not.
    return { 12 + 16 + 8 + QFontMetrics(font).horizontalAdvance(text()) + 14, 36 };
}

void TodayAccentChoice::paintEvent(QPaintEvent*)
{
    const OrvuThemeExtension& t = orvuTheme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool selected = isChecked();
    // The pen is centred on its path, so the half-pixel inset puts a border of width 1 on whole
    // pixels inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(selected ? swatch() : QColor::fromRgba(t.border), selected ? 1.5 : 1));
    // Selection takes precedence over hover: a selected chip keeps its tint under the mouse.
    painter.setBrush(selected
            ? OrvuThemeExtension::withOpacity(swatch().rgba(), 0.14)
            : (underMouse() ? OrvuThemeExtension::withOpacity(t.textPrimary, 0.04) : QColor(Qt::transparent)));
    painter.drawRoundedRect(box, 8, 8);
    painter.setPen(Qt::NoPen);
    painter.setBrush(swatch());
    // The dot is centred vertically: at height 36 its top is (36 - 16) / 2 = 10. The caption
    // starts at 36, which is 12 + 16 + 8 as in sizeHint().
    painter.drawEllipse(QRectF(12, (height() - 16) / 2.0, 16, 16));
    QFont font = OrvuTheme::of(this).textTheme.labelLarge.font();
    font.setWeight(selected ? QFont::Bold : QFont::Medium);
    painter.setFont(font);
    painter.setPen(QColor::fromRgba(selected ? t.textPrimary : t.textSecondary));
    painter.drawText(QRectF(36, 0, width() - 36 - 10, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

ScheduleTodayHighlightSettings::ScheduleTodayHighlightSettings(AppThemeModeController* controller, QWidget* parent)
    : QWidget(parent)
    , _controller(controller)
{
    setObjectName(QStringLiteral("schedule-today-highlight-settings"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(16, 8, 16, 12);
    _column->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* icon = new OrvuIconView(kTodayGlyph, 23, this);
    icon->setColor(tokenColor(&OrvuThemeExtension::brand));
    row->addWidget(icon);
    auto* caption = new OrvuText(QStringLiteral("突出显示今天"), OrvuTextRole::titleSmall, this);
    caption->setWeight(600);
    row->addWidget(caption, 1, Qt::AlignVCenter);
    _switch = new OrvuSwitch(this);
    _switch->setObjectName(QStringLiteral("schedule-today-highlight-toggle"));
    _switch->setAccessibleName(QStringLiteral("突出显示今天"));
    connect(_switch, &OrvuSwitch::toggledByUser, this, [this](bool on) {
        if (_controller) {
            detach(_controller->setScheduleTodayHighlightEnabled(on));
        }
    });
    row->addWidget(_switch);
    _column->addLayout(row);
    connect(controller, &AppThemeModeController::changed, this, [this] { _follow(); });
    // The signal reports only later changes, so the first state is fetched by hand.
    _follow();
}

void ScheduleTodayHighlightSettings::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The chips look up their colours while painting, so a new palette needs a repaint but no new
    // chips.
    if (event->type() == QEvent::PaletteChange && _chips) {
        _chips->update();
    }
}

void ScheduleTodayHighlightSettings::_follow()
{
    if (!_controller) {
        return;
    }
    _switch->setOn(_controller->scheduleTodayHighlightEnabled());
    // A chip chosen with the keyboard keeps the focus in the new row of chips.
    QString focused;
    // The name is kept rather than the pointer, since the old chips are about to go. It is derived
    // from the accent, so the new chip for the same accent carries it too.
    if (QWidget* focus = QApplication::focusWidget(); _chips && focus && _chips->isAncestorOf(focus)) {
        focused = focus->objectName();
    }
    QWidget* old = _chips;
    // Cleared first, so that _chips stays null when the highlight is off and no new row is built.
    _chips = nullptr;
    if (_controller->scheduleTodayHighlightEnabled()) {
        _chips = new QWidget(this);
        _chips->setObjectName(QStringLiteral("schedule-today-accents"));
        auto* wrap = new OrvuWrapLayout(8, 8, _chips);
        for (const ScheduleTodayAccent accent : { ScheduleTodayAccent::blue, ScheduleTodayAccent::teal,
                 ScheduleTodayAccent::amber, ScheduleTodayAccent::violet }) {
            wrap->addWidget(
                new TodayAccentChoice(_controller, accent, accent == _controller->scheduleTodayAccent(), _chips));
        }
        _column->addWidget(_chips);
        // The search starts at the new row because the old one is still in the tree, with chips of
        // the same names.
        if (auto* again = focused.isEmpty() ? nullptr : _chips->findChild<QWidget*>(focused)) {
            // A child added to a visible parent stays hidden until shown, and a hidden widget
            // cannot take the focus at once.
            _chips->show();
            again->setFocus(Qt::OtherFocusReason);
        }
    }
    // The old row leaves only after the focus has moved; removing it earlier would take the
    // focused chip away first.
    if (old) {
        // Out of the tree at once, gone later: a chip may be the one being clicked.
        old->setParent(nullptr);
        old->deleteLater();
    }
}

} // namespace orvu
