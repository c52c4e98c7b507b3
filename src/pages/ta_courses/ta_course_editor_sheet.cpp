/*
 * Builds the form for a single course and hands the finished entry back as the result of the modal
 * around it; nothing is stored here. Weekday, times and repetition live in members, and their
 * setters end in _refresh, which writes them all back to the buttons. The two text fields are the
 * exception and are read only when the entry is put together. The pickers are coroutines that wait
 * for a choice and then change the same members. submit checks the times and the week before it
 * closes the modal.
 */
#include "pages/ta_courses/ta_course_editor_sheet.h"

#include "core/detach.h"
#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_adaptive_modal.h"
#include "widgets/orvu_date_picker.h"
#include "widgets/orvu_icon_button.h"
#include "widgets/orvu_scroll_focus.h"
#include "widgets/orvu_text.h"
#include "widgets/orvu_time_picker.h"
#include "widgets/orvu_toast.h"
#include "widgets/orvu_wrap_layout.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace orvu {

namespace {

// Monday comes first, so weekday n, counted from 1, has its label at index n - 1.
const QStringList& weekdayLabels()
{
    static const QStringList labels = { QStringLiteral("周一"), QStringLiteral("周二"), QStringLiteral("周三"),
        QStringLiteral("周四"), QStringLiteral("周五"), QStringLiteral("周六"), QStringLiteral("周日") };
    return labels;
}

// Takes the height of its form as long as the modal has room, and scrolls beyond that.
class FittedScrollArea final : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

    // Reports the size of the form itself, in place of the limited hint that QScrollArea gives.
    [[nodiscard]] QSize sizeHint() const override
    {
        QWidget* content = widget();
        return content ? content->sizeHint() : QScrollArea::sizeHint();
    }
    // The small minimum lets a low modal squeeze the area, and the form scrolls from there on.
    [[nodiscard]] QSize minimumSizeHint() const override { return QSize(0, 120); }
    [[nodiscard]] bool hasHeightForWidth() const override { return widget() != nullptr; }
    [[nodiscard]] int heightForWidth(int width) const override
    {
        QWidget* content = widget();
        if (!content) {
            return -1;
        }
        // Style and font must be applied before measuring, otherwise the height would be that of
        // the unstyled form.
        content->ensurePolished();
        // Asked at the narrower width a scroll bar would leave, so that no scroll bar is needed.
        const int height = content->heightForWidth(std::max(0, width - verticalScrollBar()->sizeHint().width()));
        // A form whose layout does not depend on the width answers -1, and then its minimum height
        // counts. With a width of 500 and a scroll bar of 14, the form is asked for its height at
        // 486.
        return std::max(height, content->minimumSizeHint().height());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The form grows once styled (and when the week row shows): the modal is sized anew.
        if (watched == widget() && event->type() == QEvent::LayoutRequest) {
            // No filter is installed here, because QScrollArea::setWidget already does so for its
            // widget. The event still goes on to the base class, which needs it for its own
            // scrolling.
            updateGeometry();
        }
        return QScrollArea::eventFilter(watched, event);
    }
};

// Choices show their state by fill: the chosen one filled, the others outlined.
void showChoice(QPushButton* button, bool chosen)
{
    button->setChecked(chosen);
    // Setting an invalid QVariant removes a dynamic property, so a chosen button carries no
    // variant and has the plain filled look.
    const QVariant variant = chosen ? QVariant() : QVariant(QStringLiteral("outlined"));
    // Spares the restyling of buttons that do not change, as _refresh goes through all of them
    // each time. A property that was never set reads as invalid and thus equals the chosen state.
    if (button->property("orvuVariant") == variant) {
        return;
    }
    button->setProperty("orvuVariant", variant);
    // A style sheet does not look at a changed property by itself; taking the style off and
    // putting it on again makes it choose its rules anew.
    button->style()->unpolish(button);
    button->style()->polish(button);
}

OrvuText* fieldLabel(const QString& text, QWidget* parent)
{
    auto* label = new OrvuText(text, OrvuTextRole::labelLarge, parent);
    label->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
    return label;
}

QPushButton* choiceButton(const QString& text, const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setCheckable(true);
    activateOnEnter(button);
    button->setMinimumHeight(40);
    button->setMinimumWidth(56);
    return button;
}

QLineEdit* textField(
    const QString& label, const QString& hint, const QString& name, const QString& text, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setAccessibleName(label);
    field->setPlaceholderText(hint);
    field->setText(text);
    field->setMinimumHeight(44);
    return field;
}

} // namespace

TaCourseEditorSheet::TaCourseEditorSheet(std::optional<TaCourseEntry> initialEntry, bool isNew, bool presentedAsDialog,
    std::shared_ptr<Clock> clock, QWidget* parent)
    : QWidget(parent)
    , _initialEntry(std::move(initialEntry))
    , _isNew(isNew)
    , _presentedAsDialog(presentedAsDialog)
    , _clock(clock ? std::move(clock) : Clock::system())
{
    // Without an entry the members keep their defaults. The weekday is forced into 1 to 7, as
    // there is a button only for those: 0 becomes 1 and 9 becomes 7.
    if (_initialEntry) {
        _weekday = std::clamp(_initialEntry->weekday, 1, 7);
        _startMinutes = _initialEntry->startMinutes;
        _endMinutes = _initialEntry->endMinutes;
        _repeatType = _initialEntry->repeatType;
        _selectedWeek = _initialEntry->weekStart;
    }

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* scroll = new FittedScrollArea(this);
    leaveTabStopsToContent(scroll);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    auto* form = new QWidget();
    form->setObjectName(QStringLiteral("ta-course-editor-content"));
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(20, _presentedAsDialog ? 16 : 4, 20, 20);
    column->setSpacing(8);

    auto* headingRow = new QHBoxLayout();
    // An entry can be given and still count as new. The fields are then prefilled, but the heading
    // speaks of adding.
    const bool adding = !_initialEntry || _isNew;
    auto* heading = new OrvuText(
        adding ? QStringLiteral("新增 TA 课") : QStringLiteral("编辑 TA 课"), OrvuTextRole::titleLarge, form);
    heading->setObjectName(QStringLiteral("ta-course-editor-heading"));
    heading->setWeight(700);
    headingRow->addWidget(heading, 1, Qt::AlignVCenter);
    if (_presentedAsDialog) {
        auto* close = new OrvuIconButton(OrvuGlyph::close, 24, QStringLiteral("关闭"), form);
        close->setObjectName(QStringLiteral("ta-course-editor-close"));
        connect(close, &QAbstractButton::clicked, this, [this] { closeEnclosingModalRoute(this); });
        headingRow->addWidget(close);
    }
    column->addLayout(headingRow);
    column->addSpacing(4);

    column->addWidget(fieldLabel(QStringLiteral("名称"), form));
    _titleField = textField(QStringLiteral("名称"), QStringLiteral("例如：TA Workshop"),
        QStringLiteral("ta-course-editor-title"), _initialEntry ? _initialEntry->title : QString(), form);
    column->addWidget(_titleField);
    column->addWidget(fieldLabel(QStringLiteral("地点"), form));
    _locationField = textField(QStringLiteral("地点"), QStringLiteral("例如：B201 / Zoom"),
        QStringLiteral("ta-course-editor-location"), _initialEntry ? _initialEntry->location : QString(), form);
    column->addWidget(_locationField);
    connect(_titleField, &QLineEdit::returnPressed, this, [this] { _locationField->setFocus(Qt::TabFocusReason); });
    connect(_locationField, &QLineEdit::returnPressed, this, [this] { _locationField->clearFocus(); });

    column->addSpacing(4);
    column->addWidget(fieldLabel(QStringLiteral("星期"), form));
    auto* weekdays = new QWidget(form);
    weekdays->setObjectName(QStringLiteral("ta-course-editor-weekdays"));
    auto* weekdayLayout = new OrvuWrapLayout(6, 6, weekdays);
    weekdayLayout->setContentsMargins(0, 0, 0, 0);
    // The group is exclusive, so Qt ignores an attempt to uncheck its checked button and releases
    // that button only when another one is checked. _refresh can therefore go through the buttons
    // in any order and still end with one checked.
    auto* weekdayGroup = new QButtonGroup(this);
    for (int day = 1; day <= 7; ++day) {
        QPushButton* button
            = choiceButton(weekdayLabels()[day - 1], QStringLiteral("ta-course-editor-weekday-%1").arg(day), weekdays);
        weekdayGroup->addButton(button, day);
        weekdayLayout->addWidget(button);
        _weekdayButtons.append(button);
        // Bound to clicked and not to toggled: setChecked in _refresh sends no clicked, so
        // refreshing does not call the setter again.
        connect(button, &QAbstractButton::clicked, this, [this, day] { setWeekday(day); });
    }
    column->addWidget(weekdays);

    column->addSpacing(4);
    auto* times = new QHBoxLayout();
    times->setSpacing(12);
    // The button is passed as a reference to the member pointer, so the lambda fills _startButton
    // and _endButton itself. Their text comes later from _refresh.
    auto timeColumn = [&](const QString& label, const QString& name, QPushButton*& button) {
        auto* box = new QVBoxLayout();
        box->setSpacing(4);
        box->addWidget(fieldLabel(label, form));
        button = new QPushButton(form);
        button->setObjectName(name);
        button->setAccessibleName(label);
        button->setMinimumHeight(44);
        button->setProperty("orvuVariant", QStringLiteral("outlined"));
        box->addWidget(button);
        times->addLayout(box, 1);
    };
    timeColumn(QStringLiteral("开始时间"), QStringLiteral("ta-course-editor-start"), _startButton);
    timeColumn(QStringLiteral("结束时间"), QStringLiteral("ta-course-editor-end"), _endButton);
    connect(_startButton, &QAbstractButton::clicked, this, [this] { detach(pickStartTime()); });
    connect(_endButton, &QAbstractButton::clicked, this, [this] { detach(pickEndTime()); });
    column->addLayout(times);

    column->addSpacing(4);
    column->addWidget(fieldLabel(QStringLiteral("重复方式"), form));
    auto* repeat = new QHBoxLayout();
    repeat->setSpacing(0);
    _weeklyButton = choiceButton(QStringLiteral("每周"), QStringLiteral("ta-course-editor-repeat-weekly"), form);
    _singleButton = choiceButton(QStringLiteral("单独一周"), QStringLiteral("ta-course-editor-repeat-single"), form);
    auto* repeatGroup = new QButtonGroup(this);
    repeatGroup->addButton(_weeklyButton);
    repeatGroup->addButton(_singleButton);
    repeat->addWidget(_weeklyButton, 1);
    repeat->addWidget(_singleButton, 1);
    connect(_weeklyButton, &QAbstractButton::clicked, this, [this] { setRepeatType(TaCourseRepeatType::weekly); });
    connect(_singleButton, &QAbstractButton::clicked, this, [this] { setRepeatType(TaCourseRepeatType::singleWeek); });
    column->addLayout(repeat);

    // The label and the button for the week share one widget, so _refresh can show or hide them
    // together.
    _weekRow = new QWidget(form);
    auto* weekLayout = new QVBoxLayout(_weekRow);
    weekLayout->setContentsMargins(0, 4, 0, 0);
    weekLayout->setSpacing(4);
    weekLayout->addWidget(fieldLabel(QStringLiteral("适用周"), _weekRow));
    _weekButton = new QPushButton(_weekRow);
    _weekButton->setObjectName(QStringLiteral("ta-course-editor-week"));
    _weekButton->setAccessibleName(QStringLiteral("适用周"));
    _weekButton->setMinimumHeight(44);
    _weekButton->setProperty("orvuVariant", QStringLiteral("outlined"));
    weekLayout->addWidget(_weekButton);
    connect(_weekButton, &QAbstractButton::clicked, this, [this] { detach(pickWeek()); });
    column->addWidget(_weekRow);

    column->addSpacing(12);
    _saveButton = new QPushButton(QStringLiteral("保存"), form);
    _saveButton->setObjectName(QStringLiteral("ta-course-editor-save"));
    _saveButton->setDefault(true);
    _saveButton->setMinimumHeight(48);
    connect(_saveButton, &QAbstractButton::clicked, this, [this] { submit(); });
    column->addWidget(_saveButton);
    column->addStretch(1);

    scroll->setWidget(form);
    // Must come after all widgets have been created, since _refresh uses the buttons and the week
    // row without testing them.
    _refresh();
    // The name is what one types first; focused once the modal has taken the focus.
    QPointer<QLineEdit> title(_titleField);
    QMetaObject::invokeMethod(
        this,
        [title] {
            if (title) {
                title->setFocus(Qt::OtherFocusReason);
            }
        },
        Qt::QueuedConnection);
}

void TaCourseEditorSheet::setWeekday(int weekday)
{
    _weekday = std::clamp(weekday, 1, 7);
    _refresh();
}

void TaCourseEditorSheet::setStartMinutes(qint64 minutes)
{
    // The time just chosen stands and the other one gives way. With an end of 590, a start of 600
    // moves the end to 650; an end of 660 would stay. A start of 1430 gives 1480, past 1440 and so
    // on the next day, and is not wrapped.
    _startMinutes = minutes;
    if (_startMinutes >= _endMinutes) {
        _endMinutes = _startMinutes + 50;
    }
    _refresh();
}

void TaCourseEditorSheet::setEndMinutes(qint64 minutes)
{
    _endMinutes = minutes;
    if (_startMinutes >= _endMinutes) {
        // The reverse case: with a start of 600, an end of 540 moves the start to 490. The clamp
        // keeps the start within the day, so an end of 30 gives 0 and not -20. An end of 0 leaves
        // both at 0, which submit then turns down.
        _startMinutes = std::clamp<qint64>(_endMinutes - 50, 0, 1439);
    }
    _refresh();
}

void TaCourseEditorSheet::setRepeatType(TaCourseRepeatType type)
{
    _repeatType = type;
    if (type == TaCourseRepeatType::weekly) {
        // A weekly course has no week of its own. Going back to a single week therefore begins
        // with the current week again, not with the one chosen before.
        _selectedWeek.reset();
    } else if (!_selectedWeek) {
        _selectedWeek = TaCourseEntry::normalizeWeekStart(_clock->now().toLocalDateTime());
    }
    _refresh();
}

QCoro::Task<> TaCourseEditorSheet::pickStartTime()
{
    QPointer<TaCourseEditorSheet> self(this);
    OrvuTimePickerRequest request;
    request.helpText = QStringLiteral("选择开始时间");
    request.hour = int((_startMinutes / 60) % 24);
    request.minute = int(_startMinutes % 60);
    request.key = QStringLiteral("ta-course-time-picker");
    auto picking = showOrvuTimePicker(this, std::move(request));
    const std::optional<OrvuPickedTime> picked = co_await std::move(picking);
    // The sheet may be gone by the time the picker closes, and a picker closed without a choice
    // gives no time. Both leave everything as it was.
    if (!self || !picked) {
        co_return;
    }
    // Goes through the setter, so that the end moves along if needed and the buttons are
    // refreshed.
    self->setStartMinutes(picked->hour * 60 + picked->minute);
}

QCoro::Task<> TaCourseEditorSheet::pickEndTime()
{
    QPointer<TaCourseEditorSheet> self(this);
    OrvuTimePickerRequest request;
    request.helpText = QStringLiteral("选择结束时间");
    // An end after midnight (24:20) opens at its time of the next day.
    request.hour = int((_endMinutes / 60) % 24);
    request.minute = int(_endMinutes % 60);
    request.key = QStringLiteral("ta-course-time-picker");
    auto picking = showOrvuTimePicker(this, std::move(request));
    const std::optional<OrvuPickedTime> picked = co_await std::move(picking);
    if (!self || !picked) {
        co_return;
    }
    self->setEndMinutes(picked->hour * 60 + picked->minute);
}

QCoro::Task<> TaCourseEditorSheet::pickWeek()
{
    QPointer<TaCourseEditorSheet> self(this);
    OrvuDatePickerRequest request;
    request.helpText = QStringLiteral("选择适用周");
    request.initialDate = _selectedWeek ? _selectedWeek->date() : _clock->now().toLocalDateTime().date();
    request.firstDate = QDate(2020, 1, 1);
    request.lastDate = QDate(2035, 12, 31);
    request.key = QStringLiteral("ta-course-week-picker");
    auto picking = showOrvuDatePicker(this, std::move(request));
    const std::optional<QDate> picked = co_await std::move(picking);
    if (!self || !picked) {
        co_return;
    }
    // Any day may be picked and is brought to the start of its week. Noon is used because midnight
    // does not exist on some days when the clocks change. There is no setter for the week, so the
    // refresh follows here.
    self->_selectedWeek = TaCourseEntry::normalizeWeekStart(QDateTime(*picked, QTime(12, 0)));
    self->_refresh();
}

void TaCourseEditorSheet::submit()
{
    // Equal times are refused as well, since the end has to be later than the start.
    if (_startMinutes >= _endMinutes) {
        OrvuToast::show(this, QStringLiteral("结束时间必须晚于开始时间"), OrvuToastKind::warning);
        return;
    }
    // setRepeatType fills in a week by itself, so this concerns a single-week entry that was
    // opened without one.
    if (_repeatType == TaCourseRepeatType::singleWeek && !_selectedWeek) {
        OrvuToast::show(this, QStringLiteral("请选择适用周"), OrvuToastKind::warning);
        return;
    }
    // The entry travels as a QVariant, and whoever opened the modal has to take a TaCourseEntry
    // out of it.
    closeEnclosingModalRoute(this, QVariant::fromValue(_entry()));
}

TaCourseEntry TaCourseEditorSheet::_entry() const
{
    TaCourseEntry entry;
    // The id and the revision of a given entry are carried over, also when it counts as new, so
    // the result can be matched to it. Without one, a fresh id and revision 0 are used.
    entry.id = _initialEntry ? _initialEntry->id : TaCourseEntry::createId();
    entry.title = _titleField->text().trimmed();
    entry.location = _locationField->text().trimmed();
    entry.weekday = _weekday;
    entry.startMinutes = _startMinutes;
    entry.endMinutes = _endMinutes;
    entry.repeatType = _repeatType;
    // A weekly course leaves weekStart at its default. The week is normalised once more because
    // the constructor takes over the value of the given entry unchanged.
    if (_repeatType == TaCourseRepeatType::singleWeek && _selectedWeek) {
        entry.weekStart = TaCourseEntry::normalizeWeekStart(*_selectedWeek);
    }
    entry.revision = _initialEntry ? _initialEntry->revision : 0;
    return entry;
}

// The one place where the members reach the widgets. It writes everything each time, so a setter
// need not know what else its change affects, such as an end moved along with the start.
void TaCourseEditorSheet::_refresh()
{
    for (int i = 0; i < _weekdayButtons.size(); ++i) {
        showChoice(_weekdayButtons[i], i + 1 == _weekday);
    }
    _startButton->setText(TaCourseEntry::formatMinutes(_startMinutes));
    _endButton->setText(TaCourseEntry::formatMinutes(_endMinutes));
    const bool single = _repeatType == TaCourseRepeatType::singleWeek;
    showChoice(_weeklyButton, !single);
    showChoice(_singleButton, single);
    _weekRow->setVisible(single);
    // The C locale keeps the digits the same whatever the system language. The text is set even
    // while the row is hidden, so it is right as soon as the row appears.
    _weekButton->setText(_selectedWeek
            ? QLocale::c().toString(_selectedWeek->date(), QStringLiteral("yyyy年M月d日")) + QStringLiteral(" 所在周")
            : QStringLiteral("选择一周"));
}

} // namespace orvu
