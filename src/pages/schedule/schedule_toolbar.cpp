/*
 * Builds the schedule's toolbar and places its controls by hand: two arrows round a week title,
 * and four buttons with a small badge. Clicks run the callbacks handed in at construction and
 * change nothing here; a new look comes with the next setState. That call fills in texts, glyphs
 * and colours first and then runs _layout, because the narrow arrangement measures the title's
 * text. Resizing runs _layout as well, which also brings the Tab order in line with the positions.
 * Inside a badge button, _place sets the icon and the badge.
 */
#include "pages/schedule/schedule_toolbar.h"

#include "pages/schedule/schedule_cards.h"
#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_accessibility.h"
#include "widgets/orvu_icon_button.h"
#include "widgets/orvu_icon_view.h"

#include <QKeyEvent>
#include <QPainter>

#include <cmath>

namespace orvu {

namespace {

// The label of a badge, optionally on a dark plate.
class BadgeLabel : public QWidget {
public:
    BadgeLabel(double fontSize, bool plate, QWidget* parent)
        : QWidget(parent)
        , _fontSize(fontSize)
        , _plate(plate)
    {
        // The label lies on top of a button, which must get the clicks and the hover itself.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setText(const QString& text)
    {
        _text = text;
        // The label takes exactly the size of its text, and ScheduleBadgeButton::_place reads that
        // size to align the badge's corner.
        setFixedSize(_size());
        QWidget::update();
    }
    void setColor(QColor color)
    {
        _color = std::move(color);
        QWidget::update();
    }
    [[nodiscard]] QString text() const { return _text; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (_plate) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor::fromRgba(0xFF0B1119));
            painter.drawRoundedRect(rect(), 3, 3);
        }
        painter.setFont(_font());
        // On the plate the text is white whatever setColor was given; the colour counts only
        // without a plate.
        painter.setPen(_plate ? QColor(Qt::white) : _color);
        painter.drawText(rect(), Qt::AlignCenter, _text);
    }

private:
    [[nodiscard]] QFont _font() const
    {
        QFont font = textStyleOf(OrvuTheme::of(this).textTheme, OrvuTextRole::labelSmall).font();
        // Badges are tiny on purpose; keep them readable on screens without scaling.
        font.setPixelSize(std::max(7, qRound(_fontSize * 96.0 / 72.0)));
        font.setWeight(QFont::Black);
        return font;
    }
    [[nodiscard]] QSize _size() const
    {
        const QFontMetrics metrics(_font());
        // The plate reaches 2 pixels past the text on either side.
        return { metrics.horizontalAdvance(_text) + (_plate ? 4 : 0), metrics.height() + (_plate ? 0 : 0) };
    }

    double _fontSize;
    bool _plate;
    QString _text;
    QColor _color;
};

// The week title: a calendar glyph and the range label, at least 44 high.
class WeekTitle : public QAbstractButton {
public:
    explicit WeekTitle(QWidget* parent)
        : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(44);
    }
    // A label 100 wide asks for 17 + 8 + 100 + 16 = 141.
    [[nodiscard]] QSize sizeHint() const override { return { kGlyph + kGap + _labelWidth() + 16, 44 }; }
    // The room the label needs without the glyph, which goes first when space is short.
    [[nodiscard]] int labelOnlyWidth() const { return _labelWidth() + 2 * kInset; }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // The helper gets the key first; only what it does not take goes on to QAbstractButton,
        // which handles Space.
        if (!pressOnEnter(this, event)) {
            QAbstractButton::keyPressEvent(event);
        }
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const OrvuThemeExtension& t = orvuTheme(this);
        if (isDown() || underMouse() || hasFocus()) {
            QColor tint = QColor::fromRgba(t.info);
            // One tint serves hover, focus and press, and a press makes it stronger.
            tint.setAlphaF(isDown() ? 0.14f : 0.08f);
            painter.setPen(Qt::NoPen);
            painter.setBrush(tint);
            painter.drawRoundedRect(rect().adjusted(0, 2, 0, -2), t.radiusSm, t.radiusSm);
        }
        const QColor color = QColor::fromRgba(t.info);
        const QFont font = _font();
        const QFontMetricsF metrics(font);
        const int labelWidth = _labelWidth();
        // The glyph shows only if the whole label fits beside it. A label of 100 needs 17 + 8 +
        // 100 + 4 = 129: at 120 the glyph goes and the label still fits in 116, and at 90 the
        // label itself is cut to 86.
        const bool glyph = kGlyph + kGap + labelWidth + 2 * kInset <= width();
        const int available = std::max(0, width() - 2 * kInset - (glyph ? kGlyph + kGap : 0));
        const bool elided = labelWidth > available;
        // Read by tests, which cannot see the painted text.
        setProperty("textElided", elided);
        const QString label = elided ? metrics.elidedText(text(), Qt::ElideRight, available) : text();
        // The shortened text is measured again, so that what is drawn gets centred, not the room
        // it was cut to.
        const int shown = elided ? int(std::ceil(metrics.horizontalAdvance(label))) : labelWidth;
        const int total = (glyph ? kGlyph + kGap : 0) + shown;
        // Centres glyph and label as one block, never closer to the edge than the inset. In a
        // width of 200 with a label of 100 the block is 125 wide and starts at 37, its text at 62.
        const int left = std::max(kInset, (width() - total) / 2);
        if (glyph) {
            OrvuIcons::paint(painter, QRectF(left, (height() - kGlyph) / 2.0, kGlyph, kGlyph), ScheduleGlyph::calendar,
                color, kGlyph);
        }
        const int textLeft = left + (glyph ? kGlyph + kGap : 0);
        painter.setFont(font);
        painter.setPen(color);
        // The text rect runs on to the widget's right edge rather than ending at the measured
        // width, so rounding cannot clip the last character.
        painter.drawText(QRect(textLeft, 0, width() - textLeft, height()), Qt::AlignVCenter | Qt::AlignLeft, label);
    }

private:
    static constexpr int kGlyph = 17;
    static constexpr int kGap = 8;
    static constexpr int kInset = 2;

    // Whole pixels up, measured with the font the paint uses.
    [[nodiscard]] int _labelWidth() const
    {
        // The added pixel is slack on top of the rounding: 99.2 becomes 101.
        return int(std::ceil(QFontMetricsF(_font()).horizontalAdvance(text()))) + 1;
    }
    [[nodiscard]] QFont _font() const
    {
        QFont font = textStyleOf(OrvuTheme::of(this).textTheme, OrvuTextRole::labelLarge).font();
        font.setWeight(QFont::ExtraBold);
        return font;
    }
};

} // namespace

// Icon and label are children of the button, so Qt deletes them with it.
ScheduleBadgeButton::ScheduleBadgeButton(
    const QString& key, char32_t glyph, int glyphSize, Badge badge, QWidget* parent)
    : QAbstractButton(parent)
    , _style(badge)
{
    setObjectName(key);
    setCursor(Qt::PointingHandCursor);
    setMinimumSize(48, 48);
    _icon = new OrvuIconView(glyph, glyphSize, this);
    _icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* label = new BadgeLabel(badge.fontSize, badge.plate, this);
    // Stays a BadgeLabel for the button's life; the static_casts in setBadgeText and setForeground
    // rely on it.
    _badge = label;
    // Such a badge is decoration: it gets no role here and no name in setBadgeText, and the
    // button's own name has to say it all.
    if (!badge.accessible) {
        setAccessibleRole(_badge, QAccessible::NoRole);
    }
}

void ScheduleBadgeButton::setGlyph(char32_t glyph) { _icon->setGlyph(glyph); }

void ScheduleBadgeButton::setBadgeText(const QString& text)
{
    static_cast<BadgeLabel*>(_badge)->setText(text);
    if (_style.accessible) {
        _badge->setAccessibleName(text);
    }
    // New text changes the label's size, so its corner has to be lined up again.
    _place();
}

void ScheduleBadgeButton::setForeground(QColor icon, QColor badgeText)
{
    _icon->setColor(std::optional<QColor>(std::move(icon)));
    static_cast<BadgeLabel*>(_badge)->setColor(std::move(badgeText));
}

void ScheduleBadgeButton::paintEvent(QPaintEvent*)
{
    // Focus shows as hover does, like the kit's icon buttons beside it.
    if (!isDown() && !underMouse() && !hasFocus()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor tint = QColor::fromRgba(orvuTheme(this).textPrimary);
    tint.setAlphaF(isDown() ? 0.12f : 0.06f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
}

void ScheduleBadgeButton::keyPressEvent(QKeyEvent* event)
{
    if (!pressOnEnter(this, event)) {
        QAbstractButton::keyPressEvent(event);
    }
}

void ScheduleBadgeButton::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    _place();
}

// Places the icon and the badge around a box of 24 by 24 in the middle of the button. Runs after
// each resize and each new badge text.
void ScheduleBadgeButton::_place()
{
    const QRect box((width() - 24) / 2, (height() - 24) / 2, 24, 24);
    const QSize iconSize = _icon->sizeHint();
    // QRect::center() rounds down, and the 1 taken off the half size makes up for it: in a button
    // of 48 the box runs from 12 to 35 with its centre at 23, so an icon of 24 starts at 23 - 11 =
    // 12 and one of 18 at 23 - 8 = 15.
    _icon->setGeometry(QRect(box.center() - QPoint(iconSize.width() / 2 - 1, iconSize.height() / 2 - 1), iconSize));
    const QSize badge = _badge->size();
    // right() and bottom() name the last pixel inside, hence the + 1. The overhang moves the
    // badge's lower right corner past the box: with an overhang of 5 and 3, a badge of 20 by 12 in
    // a button of 48 goes to 36 + 5 - 20 = 21 and 36 + 3 - 12 = 27.
    _badge->move(
        box.right() + 1 + _style.overhang.x() - badge.width(), box.bottom() + 1 + _style.overhang.y() - badge.height());
    // The badge overlaps the icon and has to stay above it.
    _badge->raise();
}

ScheduleToolbar::ScheduleToolbar(ScheduleToolbarActions actions, QWidget* parent)
    : QWidget(parent)
    , _actions(std::move(actions))
{
    setObjectName(QStringLiteral("schedule-toolbar"));
    setAttribute(Qt::WA_StyledBackground, false);

    // Arrows and title share this parent, so their positions count from the group's corner, while
    // the badge buttons are placed in the toolbar's own coordinates.
    _group = new QWidget(this);
    _group->setObjectName(QStringLiteral("schedule-wide-primary-controls"));
    _previous = new OrvuIconButton(ScheduleGlyph::previous, 24, QStringLiteral("上一周"), _group);
    _previous->setObjectName(QStringLiteral("schedule-previous-week"));
    _next = new OrvuIconButton(ScheduleGlyph::next, 24, QStringLiteral("下一周"), _group);
    _next->setObjectName(QStringLiteral("schedule-next-week"));
    _title = new WeekTitle(_group);
    _title->setObjectName(QStringLiteral("schedule-week-picker"));
    _title->setToolTip(QStringLiteral("选择所在周"));
    _title->setAccessibleName(QStringLiteral("选择所在周"));
    _title->setAccessibleDescription(QStringLiteral("打开日期选择器切换课表周次"));

    _layoutToggle = new ScheduleBadgeButton(
        QStringLiteral("schedule-view-toggle"), ScheduleGlyph::gridLayout, 24, { 6.6, { 5, 3 } }, this);
    _layoutToggle->icon()->setObjectName(QStringLiteral("schedule-view-icon"));
    _layoutToggle->badge()->setObjectName(QStringLiteral("schedule-view-label"));
    _layoutToggle->setAccessibleName(QStringLiteral("切换课表视图"));

    _deadlineToggle = new ScheduleBadgeButton(
        QStringLiteral("schedule-deadline-toggle"), ScheduleGlyph::deadline, 18, { 6.5, { 3, 2 }, false }, this);
    _deadlineToggle->icon()->setObjectName(QStringLiteral("schedule-deadline-icon"));
    _deadlineToggle->badge()->setObjectName(QStringLiteral("schedule-deadline-label"));
    _deadlineToggle->setBadgeText(QStringLiteral("DDL"));
    _deadlineToggle->setAccessibleName(QStringLiteral("DDL显示开关"));

    _locate = new ScheduleBadgeButton(
        QStringLiteral("schedule-locate-action"), ScheduleGlyph::locate, 24, { 6.2, { 7, 4 }, true, false }, this);
    _locate->icon()->setObjectName(QStringLiteral("schedule-locate-icon"));
    _locate->badge()->setObjectName(QStringLiteral("schedule-locate-label"));
    _locate->setBadgeText(QStringLiteral("Now"));
    _locate->setToolTip(QStringLiteral("回到当前"));
    _locate->setAccessibleName(QStringLiteral("回到当前"));

    _ta = new ScheduleBadgeButton(
        QStringLiteral("schedule-ta-action"), ScheduleGlyph::taCourse, 24, { 7.7, { 2, 2 } }, this);
    _ta->icon()->setObjectName(QStringLiteral("schedule-ta-base-icon"));
    _ta->badge()->setObjectName(QStringLiteral("schedule-ta-label"));
    _ta->setBadgeText(QStringLiteral("TA"));
    _ta->setToolTip(QStringLiteral("管理TA课"));
    _ta->setAccessibleName(QStringLiteral("管理TA课"));

    // Wraps a callback so that an empty one is skipped. The handler keeps its own copy, made at
    // construction; the two arrows read _actions at the click instead, as they have to pass a
    // direction.
    auto call = [](const std::function<void()>& action) {
        return [action] {
            if (action) {
                action();
            }
        };
    };
    connect(_previous, &QAbstractButton::clicked, this, [this] {
        if (_actions.shiftWeek) {
            _actions.shiftWeek(-1);
        }
    });
    connect(_next, &QAbstractButton::clicked, this, [this] {
        if (_actions.shiftWeek) {
            _actions.shiftWeek(1);
        }
    });
    connect(_title, &QAbstractButton::clicked, this, call(_actions.pickWeek));
    connect(_layoutToggle, &QAbstractButton::clicked, this, call(_actions.toggleLayout));
    connect(_deadlineToggle, &QAbstractButton::clicked, this, call(_actions.toggleDeadlines));
    connect(_locate, &QAbstractButton::clicked, this, call(_actions.locate));
    connect(_ta, &QAbstractButton::clicked, this, call(_actions.openTaCourses));
}

// Brings the controls in line with the given week, layout mode and deadline flag. Theme colours
// are read at this call and handed over as fixed values.
void ScheduleToolbar::setState(QDate monday, ScheduleWeekLayoutMode layout, bool showDeadlines)
{
    const OrvuThemeExtension& t = orvuTheme(this);
    _title->setText(ScheduleWeek::weekRangeLabel(monday));
    // The mode a click would lead to; only the tooltip needs it. Glyph, badge and description show
    // the current one.
    const ScheduleWeekLayoutMode other
        = layout == ScheduleWeekLayoutMode::grid ? ScheduleWeekLayoutMode::list : ScheduleWeekLayoutMode::grid;
    _layoutToggle->setGlyph(
        layout == ScheduleWeekLayoutMode::grid ? ScheduleGlyph::gridLayout : ScheduleGlyph::listLayout);
    _layoutToggle->setBadgeText(scheduleWeekLayoutModeLabel(layout));
    _layoutToggle->setToolTip(QStringLiteral("当前") + scheduleWeekLayoutModeLabel(layout) + QStringLiteral("，切换为")
        + scheduleWeekLayoutModeLabel(other));
    _layoutToggle->setAccessibleDescription(scheduleWeekLayoutModeLabel(layout));
    _layoutToggle->setForeground(QColor::fromRgba(t.textPrimary), Qt::white);
    _deadlineToggle->setToolTip(showDeadlines ? QStringLiteral("隐藏 DDL") : QStringLiteral("显示 DDL"));
    _deadlineToggle->setAccessibleDescription(showDeadlines ? QStringLiteral("开") : QStringLiteral("关"));
    // Only the icon tells on from off by colour; the badge text keeps the danger colour in both
    // states.
    _deadlineToggle->setForeground(
        QColor::fromRgba(showDeadlines ? t.danger : t.textMuted), QColor::fromRgba(t.danger));
    _locate->setForeground(QColor::fromRgba(t.textPrimary), Qt::white);
    _ta->setForeground(QColor::fromRgba(t.textPrimary), Qt::white);
    // Comes last because the title's new text may decide between the wide and the narrow buttons.
    _layout();
}

void ScheduleToolbar::setTransparent(bool transparent)
{
    if (_transparent != transparent) {
        _transparent = transparent;
        update();
    }
}

void ScheduleToolbar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const OrvuThemeExtension& t = orvuTheme(this);
    if (!_transparent) {
        painter.fillRect(rect(), QColor::fromRgba(t.surface));
    }
    // The bottom line is drawn on a transparent bar too; only the fill is left out.
    painter.fillRect(QRect(0, height() - 1, width(), 1), QColor::fromRgba(t.border));
}

void ScheduleToolbar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _layout();
}

void ScheduleToolbar::_layout()
{
    const int h = height();
    const int button = 48;
    const int top = (h - button) / 2;
    // Places the group in the toolbar and its three parts inside the group: an arrow at either end
    // and the title in what remains. A group of 300 with arrows of 48 leaves the title 204.
    auto placeGroup = [&](int left, int width, int arrow) {
        _group->setGeometry(left, top, width, button);
        _previous->setGeometry(0, 0, arrow, button);
        _next->setGeometry(width - arrow, 0, arrow, button);
        _title->setGeometry(arrow, 0, std::max(0, width - 2 * arrow), button);
    };
    // The wide form centres the group in the bar whatever stands beside it: in a width of 800 it
    // runs from 250 to 550.
    if (isWide()) {
        const int pad = 4;
        _layoutToggle->setGeometry(pad + 8, top, button, button);
        placeGroup((width() - 300) / 2, 300, button);
        // Fills from the right edge inwards, so the list below names the rightmost button first.
        // In a width of 800 the left edges are 748, 700 and 652.
        int right = width() - pad;
        for (QWidget* w :
            { static_cast<QWidget*>(_ta), static_cast<QWidget*>(_locate), static_cast<QWidget*>(_deadlineToggle) }) {
            right -= button;
            w->setGeometry(right, top, button, button);
        }
        _followDrawnOrder({ _layoutToggle, _previous, _title, _next, _deadlineToggle, _locate, _ta });
        return;
    }
    // A narrow window narrows the buttons to a touch target's 44 before the week title is cut.
    int left = 12;
    int column = button;
    // Two margins and six columns, the arrows included, must leave room for the bare label. At 400
    // the wide columns leave 400 - 12 - 4 - 288 = 96, too little for a need of 104; with a margin
    // of 4 and columns of 44 it is 400 - 4 - 4 - 264 = 128.
    if (width() - left - 4 - 6 * column < static_cast<WeekTitle*>(_title)->labelOnlyWidth()) {
        left = 4;
        column = 44;
    }
    for (QWidget* w :
        { static_cast<QWidget*>(_layoutToggle), static_cast<QWidget*>(_locate), static_cast<QWidget*>(_ta),
            static_cast<QWidget*>(_deadlineToggle), static_cast<QWidget*>(_previous), static_cast<QWidget*>(_next) }) {
        // setGeometry does not go below a widget's minimum, so the 48 set by the badge buttons
        // would undo a column of 44. The minimum is only ever lowered; the wide form is
        // unaffected, as it asks for 48 outright.
        w->setMinimumWidth(std::min(w->minimumWidth(), column));
    }
    _layoutToggle->setGeometry(left, top, column, button);
    left += column;
    _locate->setGeometry(left, top, column, button);
    left += column;
    // Two buttons from the left and two from the right leave the middle to the group. With columns
    // of 44 in a width of 400 it lies between 92 and 308.
    int right = width() - 4;
    right -= column;
    _ta->setGeometry(right, top, column, button);
    right -= column;
    _deadlineToggle->setGeometry(right, top, column, button);
    // The group keeps room for both arrows even when less is left; the title then shrinks to
    // nothing, but its width does not turn negative.
    placeGroup(left, std::max(2 * column, right - left), column);
    _followDrawnOrder({ _layoutToggle, _locate, _previous, _title, _next, _deadlineToggle, _ta });
}

void ScheduleToolbar::_followDrawnOrder(std::initializer_list<QWidget*> controls)
{
    // Tab walks the controls left to right, whichever arrangement the width chose.
    QWidget* before = nullptr;
    // setTabOrder puts the second widget right behind the first, so the pairs must come in order:
    // A, B, C is linked as A to B and then B to C. The first control has nothing before it and
    // only starts the chain.
    for (QWidget* control : controls) {
        if (before) {
            QWidget::setTabOrder(before, control);
        }
        before = control;
    }
}

} // namespace orvu
