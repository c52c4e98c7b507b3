/*
 * Turns course meetings, deadlines and exams into schedule cards, either as plain models or as
 * finished widgets. A summary card starts as a model; its builder wraps the model in a content
 * widget, puts that into a square surface card and copies the names and the tap callback over. The
 * content widget paints through the shared card face code and keeps a few laid out geometries,
 * which also answer height requests and position the accent bar and teacher link. Exam cards and
 * info rows are instead composed of ordinary text widgets in layouts.
 */
#include "pages/schedule/schedule_cards.h"

#include "pages/schedule/schedule_card_face.h"

#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_icon_view.h"
#include "widgets/orvu_key_activation.h"
#include "widgets/orvu_surface_card.h"
#include "widgets/orvu_text.h"
#include "widgets/orvu_tooltip.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>

namespace orvu {

// Moves each channel, alpha included, linearly from a to b: t of 0 gives a and 1 gives b. For a
// red of 1.0 and 0.5, a t of 0.18 gives 0.91. t is not clamped and should stay within 0 and 1.
QColor scheduleMix(const QColor& a, const QColor& b, double t)
{
    auto channel = [t](double x, double y) { return x + (y - x) * t; };
    return QColor::fromRgbF(float(channel(a.redF(), b.redF())), float(channel(a.greenF(), b.greenF())),
        float(channel(a.blueF(), b.blueF())), float(channel(a.alphaF(), b.alphaF())));
}

// An overdue item gets the plain danger colour; one still open is moved 18 percent towards
// warning, so the two can be told apart.
QColor scheduleDeadlineAccentColor(const TimelineItem& item, const OrvuThemeExtension& theme)
{
    const QColor danger = QColor::fromRgba(theme.danger);
    return item.overdue ? danger : scheduleMix(danger, QColor::fromRgba(theme.warning), 0.18);
}

using namespace schedule_card_face;

namespace {

// A bar in one colour along the card's left edge.
class AccentBar : public QWidget {
public:
    // Without a height the bar fixes only its width, and a layout or the owner decides how tall it
    // gets. The colour is taken once and does not follow a later theme change.
    AccentBar(QColor color, int width, std::optional<int> height, QWidget* parent = nullptr)
        : QWidget(parent)
        , _color(std::move(color))
    {
        setFixedWidth(width);
        if (height) {
            setFixedHeight(*height);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), _color); }

private:
    QColor _color;
};

// The underlined teacher names and a profile icon; at least 44 high.
class TeacherLink : public QAbstractButton {
public:
    TeacherLink(const QString& text, QWidget* parent)
        : QAbstractButton(parent)
    {
        activateOnEnter(this);
        setText(text);
        setCursor(Qt::PointingHandCursor);
        // Lets a layout make the link narrower than its hint but not wider, so the clickable area
        // does not spread past the names and icon.
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    }

    [[nodiscard]] QSize sizeHint() const override
    {
        // Cards ask for it at every measurement; the font only changes with the style.
        if (!_hint) {
            const QFont font = _font();
            _hint = teacherLinkHint(text(), font, font.key());
        }
        return *_hint;
    }
    [[nodiscard]] QSize minimumSizeHint() const override { return { kLinkLeast, kLinkHeight }; }

protected:
    bool event(QEvent* event) override
    {
        // The theme reaches the link by its ancestors' style, so a new style or parent measures anew.
        if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange
            || event->type() == QEvent::ParentChange) {
            // Dropped before the base class handles the event, so a size request made during that
            // handling already measures with the new look.
            _hint.reset();
        }
        return QAbstractButton::event(event);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QFont font = _font();
        // Measured as the size hint measures, so names given their width are never cut.
        const bool elided = MeasureCache::advance(text(), font, font.key()) > teacherLinkTextWidth(width());
        // Read by tests, which cannot see the painted text.
        setProperty("textElided", elided);
        // Focus shows as hover does: the sheet's only control besides its close button.
        paintTeacherLink(
            painter, rect(), text(), elided, font, orvuTheme(this), isDown() || underMouse() || hasFocus());
    }

private:
    // Resolved from the theme on each call, so painting picks up the current style without a
    // stored font that could go stale.
    [[nodiscard]] QFont _font() const { return cardFonts(this).link; }

    // Empty means not measured yet; mutable because sizeHint() is const and fills it on demand.
    mutable std::optional<QSize> _hint;
};

[[nodiscard]] OrvuText* text(const QString& value, OrvuTextRole role, QWidget* parent)
{
    return new OrvuText(value, role, parent);
}

// The inside of a summary card of the sheets, drawn in one widget; only the keyed accent bar and
// the teacher link are widgets of their own.
class ScheduleSummaryContent : public QWidget {
public:
    explicit ScheduleSummaryContent(ScheduleSummaryCardModel content)
        : _content(std::move(content))
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }

    // A keyed bar of its own along the left edge instead of the painted accent.
    void setAccentBar(QWidget* bar)
    {
        // Once a bar is set, paintEvent() leaves the accent out. The cached geometries stay valid,
        // since the bar takes no part in the layout.
        _accentBar = bar;
        _place();
    }

    // The widget at the end of the last line (the teacher link).
    void setTrailing(QWidget* trailing)
    {
        _trailing = trailing;
        // Geometries laid out so far have no link box, so they are dropped before _place() asks
        // for one.
        _cache.clear();
        _place();
    }

    // The title may wrap to two lines, so the height depends on the width and the parent layout
    // has to ask for it.
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override { return _geometry(width).height; }
    // The layout asks for the height at the real width; the hints need no text laid out.
    [[nodiscard]] QSize sizeHint() const override { return { 360, _estimatedHeight() }; }
    [[nodiscard]] QSize minimumSizeHint() const override { return { 160, _estimatedHeight() }; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The reference points into _cache, and another _entry() call could remove or move the
        // entry, so it is used only within this paint.
        const Entry& entry = _entry(width());
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        paintCardFace(painter, _content, entry.geometry, entry.fonts, orvuTheme(this), height(), !_accentBar);
    }

    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // The bar and the link are not in a layout, so a change of size has to place them by hand.
        _place();
    }

    void changeEvent(QEvent* event) override
    {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
            _cache.clear();
            // New fonts can change the height, so the parent layout is told to ask for it again.
            updateGeometry();
        }
    }

private:
    // Width, fonts and trailingHint together identify an entry and geometry is its result; all
    // three must match before it is reused.
    struct Entry {
        int width = -1;
        CardFonts fonts;
        QSize trailingHint;
        CardGeometry geometry;
    };

    [[nodiscard]] int _estimatedHeight() const
    {
        return estimatedCardHeight(_content, cardFonts(this), _trailing ? _trailing->sizeHint().height() : 0);
    }

    [[nodiscard]] const CardGeometry& _geometry(int width) const { return _entry(width).geometry; }

    // Kept per width and per look: the card may be measured before it reaches its theme.
    [[nodiscard]] const Entry& _entry(int width) const
    {
        // Fonts and the trailing hint are read afresh on each lookup, so a changed theme or link
        // size misses the old entries even if no event cleared them.
        CardFonts fonts = cardFonts(this);
        const QSize trailing = _trailing ? _trailing->sizeHint() : QSize();
        for (const Entry& entry : _cache) {
            if (entry.width == width && entry.trailingHint == trailing && entry.fonts.sameAs(fonts)) {
                return entry;
            }
        }
        // Holds three entries at most and drops the one added first: after widths 300, 320 and
        // 340, a request for 360 removes 300. Layouts tend to ask for a few widths in turn, so a
        // single entry would be recomputed over and over.
        if (_cache.size() >= 3) {
            _cache.removeFirst();
        }
        Entry entry;
        entry.width = width;
        entry.trailingHint = trailing;
        // Without a trailing widget an empty optional is passed; a plain QSize() would count as a
        // link and reserve room for it.
        entry.geometry
            = layoutCard(_content, fonts, width, _trailing ? std::optional<QSize>(trailing) : std::optional<QSize>());
        // Moved only now, because layoutCard() above still reads the fonts.
        entry.fonts = std::move(fonts);
        _cache.append(std::move(entry));
        return _cache.last();
    }

    void _place()
    {
        if (_accentBar) {
            // A fixed accent height from the model wins; otherwise the bar spans the whole card
            // and follows its height.
            _accentBar->setGeometry(0, 0, kAccentWidth, _content.accentHeight.value_or(height()));
        }
        if (_trailing) {
            // The link box is in this widget's coordinates, which suits the trailing widget only
            // as a direct child of it.
            _trailing->setGeometry(_geometry(width()).link);
        }
    }

    ScheduleSummaryCardModel _content;
    // Both pointers turn null when their widget is deleted. The accent is then painted again, and
    // the next layout leaves the link out.
    QPointer<QWidget> _accentBar;
    QPointer<QWidget> _trailing;
    mutable QList<Entry> _cache;
};

// No padding, because the card geometry already contains its own margins and the accent has to
// reach the left edge; square corners keep that accent from being cut.
[[nodiscard]] OrvuSurfaceCard* squareCard(QWidget* content, const std::function<void()>& onTap, QWidget* parent)
{
    OrvuSurfaceCardOptions options;
    options.padding = QMargins();
    options.borderRadius = 0;
    options.onTap = onTap;
    return new OrvuSurfaceCard(content, options, parent);
}

} // namespace

ScheduleSummaryCardModel scheduleCourseCardModel(
    const ScheduleMeetingBlock& block, const QString& keyPrefix, ScheduleCardActions actions)
{
    // The placeholder is used for the visible line and for the accessible description, so both
    // name the same place.
    const QString room = block.meeting.room.isEmpty() ? QStringLiteral("--") : block.meeting.room;
    ScheduleSummaryCardModel c;
    // The start minutes tell apart several meetings of one course: prefix "week", code "CS101" and
    // start 480 give "week-course-CS101-480".
    c.key = keyPrefix + QStringLiteral("-course-") + block.course.code + u'-'
        + QString::number(block.meeting.startMinutes);
    c.accessibleName = QStringLiteral("课程：") + block.course.name;
    c.accessibleDescription = block.meeting.startLabel + u'-' + block.meeting.endLabel + QStringLiteral("，") + room;
    c.accent = block.color;
    c.timeGlyph = ScheduleGlyph::time;
    c.time = block.meeting.startLabel + QStringLiteral(" - ") + block.meeting.endLabel;
    c.chevron = actions.showChevron;
    c.title = block.course.name;
    c.lineGlyph = ScheduleGlyph::location;
    c.line = room;
    c.onTap = std::move(actions.onTap);
    const QStringList names = ScheduleWeek::teacherNames(block.course.teacher);
    // A link needs a teacher, a block that is not a TA block and at least one parsed name.
    // Otherwise the link fields and onTeacher stay at their defaults, and the empty linkText is
    // what tells the builder to create no link.
    if (!block.course.teacher.isEmpty() && !block.isTaBlock() && !names.isEmpty()) {
        c.linkKey = QStringLiteral("schedule-teacher-link-") + block.course.teacher;
        c.linkText = names.join(QStringLiteral(" · "));
        c.linkAccessibleName = QStringLiteral("打开教师档案：") + c.linkText;
        // The callback gets the separate names, so nobody has to split the joined link text again.
        c.teacherNames = names;
        c.onTeacher = std::move(actions.onTeacher);
    }
    return c;
}

ScheduleSummaryCardModel scheduleDeadlineCardModel(
    const TimelineItem& item, const QString& key, const QColor& accent, ScheduleCardActions actions)
{
    const QString label = ScheduleWeek::deadlineLabel(item);
    ScheduleSummaryCardModel c;
    c.key = key;
    c.accessibleName = QStringLiteral("DDL：") + item.name;
    c.accessibleDescription = QStringLiteral("截止时间 ") + label;
    c.accent = accent;
    // Matches minimumHeight below, so the accent fills a card of the least height; in a taller
    // one, say with a two-line title, it still ends at 116.
    c.accentHeight = 116;
    c.timeGlyph = ScheduleGlyph::deadline;
    c.time = label;
    c.chevron = actions.showChevron;
    c.title = item.name;
    // A deadline without a course still gets text in its last row.
    c.line = item.courseName.isEmpty() ? QStringLiteral("DDL") : item.courseName;
    c.minimumHeight = 116;
    c.onTap = std::move(actions.onTap);
    return c;
}

QWidget* buildScheduleCourseSummaryCard(
    const ScheduleMeetingBlock& block, const QString& keyPrefix, ScheduleCardActions actions, QWidget* parent)
{
    // The same ending as in the model's key, so the object names of card and bar pair up:
    // "week-course-CS101-480" and "week-accent-CS101-480".
    const QString suffix = block.course.code + u'-' + QString::number(block.meeting.startMinutes);
    // The callbacks are moved into the model here, so everything below takes them from model and
    // no longer from actions.
    ScheduleSummaryCardModel model = scheduleCourseCardModel(block, keyPrefix, std::move(actions));
    // The content keeps a copy, as the model is still needed for the names, the tap callback and
    // the link.
    auto* inner = new ScheduleSummaryContent(model);
    auto* card = squareCard(inner, model.onTap, parent);
    card->setObjectName(model.key);
    card->setAccessibleName(model.accessibleName);
    card->setAccessibleDescription(model.accessibleDescription);
    // Created as a child of inner because inner positions it in its own coordinates; the height is
    // left open for the same reason.
    auto* bar = new AccentBar(block.color, kAccentWidth, std::nullopt, inner);
    bar->setObjectName(keyPrefix + QStringLiteral("-accent-") + suffix);
    inner->setAccentBar(bar);

    if (!model.linkText.isEmpty()) {
        auto* link = new TeacherLink(model.linkText, inner);
        link->setObjectName(model.linkKey);
        link->setAccessibleName(model.linkAccessibleName);
        setPlainToolTip(link, link->accessibleName());
        // The lambda holds its own copies of the callback and names, since model is gone once this
        // function returns. With the link as context, the connection ends with it.
        QObject::connect(
            link, &QAbstractButton::clicked, link, [onTeacher = model.onTeacher, names = model.teacherNames] {
                // The teacher callback is optional; without one, a click on the link does nothing.
                if (onTeacher) {
                    onTeacher(names);
                }
            });
        // Done after the link has its text, because setTrailing() measures and places it straight
        // away.
        inner->setTrailing(link);
    }
    return card;
}

QWidget* buildScheduleDeadlineSummaryCard(
    const TimelineItem& item, const QString& key, ScheduleCardActions actions, QWidget* parent)
{
    // The card does not exist yet, so the theme is read from the parent. The colour is fixed at
    // this point.
    const QColor accent = scheduleDeadlineAccentColor(item, orvuTheme(parent));
    ScheduleSummaryCardModel model = scheduleDeadlineCardModel(item, key, accent, std::move(actions));
    auto* card = squareCard(new ScheduleSummaryContent(model), model.onTap, parent);
    card->setObjectName(model.key);
    card->setAccessibleName(model.accessibleName);
    card->setAccessibleDescription(model.accessibleDescription);
    // This card paints its accent and has no bar widget, so the property is how the colour can be
    // read from outside.
    card->setProperty("accentColor", accent);
    return card;
}

// Keeps the exams in the order given and adds one card for each; an empty list leaves just the
// header. showDate is for callers whose surroundings do not already say which day is meant.
QWidget* buildScheduleExamSection(const QList<ExamTimetableEntry>& exams, bool showDate, QWidget* parent)
{
    auto* section = new QWidget(parent);
    section->setObjectName(QStringLiteral("schedule-exam-section"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    auto* icon = new OrvuIconView(ScheduleGlyph::exam, 18, section);
    icon->setColor(tokenColor(&OrvuThemeExtension::danger));
    header->addWidget(icon);
    auto* title = text(QStringLiteral("考试安排"), OrvuTextRole::titleSmall, section);
    title->setWeight(800);
    header->addWidget(title, 1);
    column->addLayout(header);

    for (const ExamTimetableEntry& exam : exams) {
        // Spacing is added before each card instead of on the column, so the header and first card
        // are 8 apart, just like the cards among themselves.
        column->addSpacing(8);
        auto* content = new QWidget();
        auto* row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        // With no height given, the row layout stretches the bar along all text lines of the exam,
        // however many there are.
        row->addWidget(new AccentBar(QColor::fromRgba(orvuTheme(parent).danger), 4, std::nullopt, content));
        auto* lines = new QVBoxLayout();
        lines->setSpacing(4);
        QString first = exam.timeLabel();
        if (showDate) {
            // For 5 March this puts "3月5日 ", the weekday and " · " in front of the time label.
            first = QStringLiteral("%1月%2日 ").arg(exam.date.month()).arg(exam.date.day())
                + ScheduleWeek::weekdayLabel(exam.date.dayOfWeek()) + QStringLiteral(" · ") + first;
        }
        auto* when = text(first, OrvuTextRole::labelLarge, content);
        when->setObjectName(QStringLiteral("schedule-exam-time"));
        when->setColor(tokenColor(&OrvuThemeExtension::danger));
        when->setWeight(800);
        lines->addWidget(when);
        auto* name = text(exam.displayName(), OrvuTextRole::titleSmall, content);
        name->setObjectName(QStringLiteral("schedule-exam-title"));
        name->setWeight(800);
        name->setMaxLines(2);
        lines->addWidget(name);
        // Room and seat share one line. With both, it reads like "A101 · 座位 12"; with one, the
        // separator disappears; with neither, the joined string is empty and the loop below skips
        // it.
        QStringList place;
        if (!exam.room.isEmpty()) {
            place.append(exam.room);
        }
        if (!exam.seat.isEmpty()) {
            place.append(QStringLiteral("座位 ") + exam.seat);
        }
        // The course code gets a line only when the title is not already the code, which avoids
        // showing it twice.
        const QStringList extra = { exam.courseCode != exam.displayName() ? exam.courseCode : QString(),
            place.join(QStringLiteral(" · ")), exam.remark };
        for (const QString& line : extra) {
            if (line.isEmpty()) {
                continue;
            }
            auto* detail = text(line, OrvuTextRole::bodySmall, content);
            detail->setObjectName(QStringLiteral("schedule-exam-detail"));
            detail->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
            lines->addWidget(detail);
        }
        row->addLayout(lines, 1);
        OrvuSurfaceCardOptions options;
        options.padding = QMargins(16, 12, 16, 12);
        options.borderRadius = 0;
        auto* card = new OrvuSurfaceCard(content, options, section);
        // The texts inside carry the same object names in each card, so a lookup has to start from
        // this name, which includes the exam's identity key.
        card->setObjectName(QStringLiteral("schedule-exam-") + exam.identityKey());
        column->addWidget(card);
    }
    return section;
}

// The label becomes part of the object name unchanged, so rows with equal labels under one parent
// cannot be told apart by name.
QWidget* buildScheduleInfoRow(const QString& label, const QString& value, QWidget* parent)
{
    auto* rowWidget = new QWidget(parent);
    rowWidget->setObjectName(QStringLiteral("schedule-info-row-") + label);
    auto* column = new QVBoxLayout(rowWidget);
    // The bottom margin separates stacked rows, so the container needs no spacing of its own; the
    // last row keeps it too.
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(4);
    auto* labelText = text(label, OrvuTextRole::labelMedium, rowWidget);
    labelText->setObjectName(QStringLiteral("schedule-info-label"));
    labelText->setColor(tokenColor(&OrvuThemeExtension::textMuted));
    labelText->setWeight(800);
    column->addWidget(labelText);
    auto* valueText = text(value, OrvuTextRole::bodyMedium, rowWidget);
    valueText->setObjectName(QStringLiteral("schedule-info-value"));
    column->addWidget(valueText);
    return rowWidget;
}

} // namespace orvu
