/*
 * Draws the widget: it fills a rounded background, builds a view model from the entry, and lets
 * one of three layouts paint the configured content. The layouts share a Canvas whose y is the top
 * of the next free row; helpers draw there and move it down, so the order of calls is the order on
 * screen. Painting, image rendering and the two text queries all go through draw, so they use the
 * same layout. The view model is rebuilt on each draw from the entry and the family.
 */
#include "widget_view.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace orvu::widget {

namespace {

const QColor kBlue(0x00, 0x7a, 0xff);
const QColor kCyan(0x32, 0xad, 0xe6);
const QColor kOrange(0xff, 0x95, 0x00);
const QColor kPrimary(0x1c, 0x1c, 0x1e);

// Line icons standing in for the system symbols the widget names.
enum class Symbol : char16_t {
    sparkles = 0xe65f,
    calendarBadgeCheckmark = 0xe614,
    checkmarkCircle = 0xe86c,
    clock = 0xe8b5,
    mappinAndEllipse = 0xe55f,
};

QString iconFamily()
{
    // The font file is looked up and registered once, on first use. A missing or unreadable font
    // leaves the name empty, which symbol takes as the sign to draw a plain circle.
    static const QString family = [] {
        const QString path
            = QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");
        if (!QFile::exists(path)) {
            return QString();
        }
        const int id = QFontDatabase::addApplicationFont(path);
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QString() : families.first();
    }();
    return family;
}

enum class TextStyle { headline, caption, caption2, title3 };
enum class Emphasis { primary, secondary, tertiary };

// Sets no family, so the application's default is used. Sizes are in pixels because the layouts
// add fixed pixel gaps to them. Headline is bold even when bold is false.
QFont fontFor(TextStyle style, bool bold = false)
{
    QFont font;
    switch (style) {
    case TextStyle::headline:
        font.setPixelSize(14);
        font.setBold(true);
        break;
    case TextStyle::caption:
        font.setPixelSize(11);
        break;
    case TextStyle::caption2:
        font.setPixelSize(10);
        break;
    case TextStyle::title3:
        font.setPixelSize(18);
        break;
    }
    if (bold) {
        font.setBold(true);
    }
    return font;
}

// Emphasis only changes the alpha of one dark colour, so weaker text lets the tinted background
// show through.
QColor colorFor(Emphasis emphasis)
{
    QColor color = kPrimary;
    if (emphasis == Emphasis::secondary) {
        color.setAlphaF(0.55);
    } else if (emphasis == Emphasis::tertiary) {
        color.setAlphaF(0.3);
    }
    return color;
}

// A top-to-bottom drawing cursor; records every text it draws.
struct Canvas {
    QPainter& painter;
    // May be null, as may cut; nothing is then recorded.
    QStringList* texts;
    QRectF area;
    // Neither line nor symbol moves this. Callers add the returned height themselves, which lets
    // them place several items in one row first.
    qreal y;
    // The texts that had to be shortened to fit.
    QStringList* cut = nullptr;

    qreal width() const { return area.width(); }

    // One line of text, elided to the width; returns its height.
    qreal line(const QString& text, const QFont& font, const QColor& color, qreal x, qreal top, qreal maxWidth,
        Qt::Alignment align = Qt::AlignLeft)
    {
        const QFontMetricsF metrics(font);
        const QString shown = metrics.elidedText(text, Qt::ElideRight, maxWidth);
        // Elision changed the string, so it did not fit. Both lists receive the full text, not the
        // shortened one that was drawn.
        if (cut && shown != text) {
            cut->append(text);
        }
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(QRectF(x, top, maxWidth, metrics.height()), int(align | Qt::AlignVCenter), shown);
        if (texts) {
            texts->append(text);
        }
        return metrics.height();
    }

    qreal symbol(Symbol symbol, qreal pixelSize, const QColor& color, qreal x, qreal top)
    {
        const QString family = iconFamily();
        // Without the icon font a circle of the same size is drawn, inset by one pixel so its
        // outline stays inside the box. The layout therefore does not shift.
        if (family.isEmpty()) {
            painter.setPen(QPen(color, 1.2));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(QRectF(x + 1, top + 1, pixelSize - 2, pixelSize - 2));
            return pixelSize;
        }
        QFont font(family);
        font.setPixelSize(int(pixelSize));
        painter.setFont(font);
        painter.setPen(color);
        // The enum's value is the character code of the glyph in the icon font.
        painter.drawText(QRectF(x, top, pixelSize, pixelSize), Qt::AlignCenter, QString(QChar(char16_t(symbol))));
        return pixelSize;
    }
};

// Skips empty parts so that no separator is left hanging: an empty course name and a date give the
// date alone.
QString joinNonEmpty(const QStringList& parts, const QString& separator)
{
    QStringList kept;
    for (const QString& part : parts) {
        if (!part.isEmpty()) {
            kept.append(part);
        }
    }
    return kept.join(separator);
}

void header(Canvas& c, const QString& title)
{
    const QFont titleFont = fontFor(TextStyle::caption, true);
    const QFont brandFont = fontFor(TextStyle::caption2, true);
    const qreal h = QFontMetricsF(titleFont).height();
    // Centres the 13 pixel icon on the title's line height.
    c.symbol(Symbol::sparkles, 13, kBlue, c.area.left(), c.y + (h - 13) / 2);
    // The extra pixel keeps rounding from eliding the word inside its own measured width.
    const qreal brandWidth = QFontMetricsF(brandFont).horizontalAdvance(QStringLiteral("ORVU")) + 1;
    const qreal titleX = c.area.left() + 13 + 6;
    // The title gets what the icon and the brand leave. On the small widget the area runs from 14
    // to 156, so with a brand 30 wide the title starts at 33 and has 156 - 30 - 6 - 33 = 87
    // pixels.
    c.line(title, titleFont, colorFor(Emphasis::primary), titleX, c.y, c.area.right() - brandWidth - 6 - titleX);
    c.line(QStringLiteral("ORVU"), brandFont, colorFor(Emphasis::secondary), c.area.right() - brandWidth, c.y,
        brandWidth, Qt::AlignRight);
    c.y += h;
}

void emptyState(Canvas& c, const QString& message, bool showHint)
{
    // Holds the left edge of the area; the next line adds the centring offset, which is 61 on the
    // small widget with its 142 pixel width.
    const qreal center = c.area.left();
    c.symbol(Symbol::calendarBadgeCheckmark, 20, kBlue, center + (c.width() - 20) / 2, c.y);
    c.y += 20 + 7;
    const QFont font = fontFor(TextStyle::caption);
    const QFontMetricsF metrics(font);
    // The height of 1000 is only room to measure in, so that the width alone decides where the
    // message wraps. The height really used then sizes the drawing box and moves y.
    const QRectF box(c.area.left(), c.y, c.width(), 1000);
    const QRectF used = metrics.boundingRect(box, Qt::AlignHCenter | Qt::TextWordWrap, message);
    c.painter.setFont(font);
    c.painter.setPen(colorFor(Emphasis::secondary));
    c.painter.drawText(
        QRectF(c.area.left(), c.y, c.width(), used.height()), Qt::AlignHCenter | Qt::TextWordWrap, message);
    // The message wraps instead of being elided and does not pass through line, so it is recorded
    // here and never counts as cut.
    if (c.texts) {
        c.texts->append(message);
    }
    c.y += used.height();
    if (showHint) {
        c.y += 7;
        c.y += c.line(QStringLiteral("打开掌上ORVU同步"), fontFor(TextStyle::caption2), colorFor(Emphasis::tertiary),
            c.area.left(), c.y, c.width(), Qt::AlignHCenter);
    }
}

void divider(Canvas& c)
{
    c.painter.setPen(QPen(QColor(0, 0, 0, 30), 1));
    // The half pixel puts a one pixel line on the centre of its pixel row, which keeps it sharp
    // under antialiasing at normal scale.
    c.painter.drawLine(QPointF(c.area.left(), c.y + 0.5), QPointF(c.area.right(), c.y + 0.5));
    c.y += 1;
}

// Leaves y alone, so the text of the same row can follow at the same height.
void dot(Canvas& c, qreal x, qreal top, qreal size, const QColor& color)
{
    c.painter.setPen(Qt::NoPen);
    c.painter.setBrush(color);
    c.painter.drawEllipse(QRectF(x, top, size, size));
}

void overview(Canvas& c, const WidgetViewModel& model, const WidgetSnapshot& snapshot)
{
    header(c, QStringLiteral("今日概览"));
    c.y += 10;
    if (!model.upcomingCourses.isEmpty()) {
        // Takes the first entry, not the earliest: the model keeps the snapshot's order and does
        // not sort.
        const WidgetCourse& course = model.upcomingCourses.first();
        c.y += c.line(
            course.title, fontFor(TextStyle::headline), colorFor(Emphasis::primary), c.area.left(), c.y, c.width());
        c.y += 4;
        const QString when = shortTime(course.startsAt, QStringLiteral("M月d日 EEE"), model.campusZone)
            + QLatin1Char(' ') + shortTime(course.startsAt, QStringLiteral("HH:mm"), model.campusZone)
            + QStringLiteral("–") + shortTime(course.endsAt, QStringLiteral("HH:mm"), model.campusZone);
        const QFont font = fontFor(TextStyle::caption);
        const QString whole = course.room.isEmpty() ? when : when + QStringLiteral(" · ") + course.room;
        // Where the room does not fit beside the time (the small widget), it goes below it.
        if (whole == when || QFontMetricsF(font).horizontalAdvance(whole) <= c.width()) {
            c.y += c.line(whole, font, colorFor(Emphasis::secondary), c.area.left(), c.y, c.width());
        } else {
            c.y += c.line(when, font, colorFor(Emphasis::secondary), c.area.left(), c.y, c.width());
            c.y += c.line(course.room, font, colorFor(Emphasis::secondary), c.area.left(), c.y, c.width());
        }
    } else {
        emptyState(c, QStringLiteral("近期没有课程"), snapshot.isNeverSynced());
    }
    c.y += 10;
    divider(c);
    c.y += 10;
    if (!model.upcomingDeadlines.isEmpty()) {
        const WidgetDeadline& deadline = model.upcomingDeadlines.first();
        c.y += c.line(deadline.title, fontFor(TextStyle::caption, true), colorFor(Emphasis::primary), c.area.left(),
            c.y, c.width());
        c.y += 3;
        // Deadlines are written in the machine's local time, whereas the course times above use
        // the campus zone.
        c.y += c.line(QStringLiteral("截止 ") + deadlineDate(deadline.dueAt), fontFor(TextStyle::caption2), kOrange,
            c.area.left(), c.y, c.width());
    } else {
        const QFont font = fontFor(TextStyle::caption);
        const qreal h = QFontMetricsF(font).height();
        // The icon takes 12 pixels and a gap of 4, which is the 16 the text is indented by.
        c.symbol(Symbol::checkmarkCircle, 12, colorFor(Emphasis::secondary), c.area.left(), c.y + (h - 12) / 2);
        c.y += c.line(QStringLiteral("近期没有 DDL"), font, colorFor(Emphasis::secondary), c.area.left() + 16, c.y,
            c.width() - 16);
    }
}

// The default covers large and extraLarge. Deadlines beyond the limit are dropped without a line
// that counts them, unlike in the schedule.
int deadlineLimit(WidgetFamily family)
{
    switch (family) {
    case WidgetFamily::small:
        return 2;
    case WidgetFamily::medium:
        return 3;
    default:
        return 6;
    }
}

void deadlines(Canvas& c, const WidgetViewModel& model, const WidgetSnapshot& snapshot, WidgetFamily family)
{
    header(c, QStringLiteral("DDL"));
    c.y += 8;
    if (model.upcomingDeadlines.isEmpty()) {
        emptyState(c, QStringLiteral("近期没有 DDL"), snapshot.isNeverSynced());
        return;
    }
    const int n = std::min<int>(deadlineLimit(family), int(model.upcomingDeadlines.size()));
    for (int i = 0; i < n; ++i) {
        const WidgetDeadline& deadline = model.upcomingDeadlines[i];
        // The gap goes between rows only, so none is left after the last one.
        if (i > 0) {
            c.y += 8;
        }
        dot(c, c.area.left(), c.y + 5, 6, kOrange);
        // Text starts after the 6 pixel dot and a gap of 7. Both lines use this x, so the course
        // and date stand under the title.
        const qreal x = c.area.left() + 6 + 7;
        c.y += c.line(
            deadline.title, fontFor(TextStyle::caption, true), colorFor(Emphasis::primary), x, c.y, c.area.right() - x);
        c.y += 2;
        c.y += c.line(joinNonEmpty({ deadline.courseName, deadlineDate(deadline.dueAt) }, QStringLiteral(" · ")),
            fontFor(TextStyle::caption2), colorFor(Emphasis::secondary), x, c.y, c.area.right() - x);
    }
}

// Draws two columns from the same top: start over end time in a 42 pixel column, and title over
// room beside it. left and right add up the height of each column.
void compactScheduleRow(Canvas& c, const WidgetCourse& course, const QTimeZone& zone)
{
    QFont timeFont = fontFor(TextStyle::caption, true);
    const QColor accent = courseAccentColor(course);
    const qreal top = c.y;
    qreal left
        = c.line(shortTime(course.startsAt, QStringLiteral("HH:mm"), zone), timeFont, accent, c.area.left(), top, 42);
    left += c.line(
        shortTime(course.endsAt, QStringLiteral("HH:mm"), zone), timeFont, accent, c.area.left(), top + left, 42);
    const qreal x = c.area.left() + 42 + 8;
    qreal right = c.line(
        course.title, fontFor(TextStyle::caption, true), colorFor(Emphasis::primary), x, top, c.area.right() - x);
    right += 2;
    // A course without a room shows its code in that place.
    right += c.line(course.room.isEmpty() ? course.code : course.room, fontFor(TextStyle::caption2),
        colorFor(Emphasis::secondary), x, top + right, c.area.right() - x);
    // The taller column decides where the next row begins, so the columns cannot run into it.
    c.y = top + std::max(left, right);
}

void scheduleCourseCard(Canvas& c, const WidgetCourse& course, const QTimeZone& zone, int todayCount)
{
    // More than four courses today make the cards tighter, which saves 6 pixels on each.
    const qreal vertical = todayCount <= 4 ? 7 : 4;
    QFont timeFont = fontFor(TextStyle::caption, true);
    const qreal lineTime = QFontMetricsF(timeFont).height();
    const qreal lineTitle = QFontMetricsF(fontFor(TextStyle::caption, true)).height();
    const qreal lineMeta = QFontMetricsF(fontFor(TextStyle::caption2)).height();
    // The height is needed before any text is drawn because the background lies under it. It must
    // match the steps of y further down; a line added there has to be added here as well.
    const qreal height = vertical * 2 + lineTime + 4 + lineTitle + 4 + lineMeta;
    const QRectF card(c.area.left(), c.y, c.width(), height);
    QPainterPath path;
    path.addRoundedRect(card, 9, 9);
    QColor fill = kPrimary;
    fill.setAlphaF(0.035);
    QColor outline = kPrimary;
    outline.setAlphaF(0.10);
    c.painter.setPen(Qt::NoPen);
    c.painter.fillPath(path, fill);
    // The clip set here replaces the one draw made for the widget's rounded shape, and restore
    // brings that back. The clip also rounds the left corners of the accent bar.
    c.painter.save();
    c.painter.setClipPath(path);
    c.painter.fillRect(QRectF(card.left(), card.top(), 4, card.height()), courseAccentColor(course));
    c.painter.restore();
    c.painter.setPen(QPen(outline, 0.75));
    c.painter.setBrush(Qt::NoBrush);
    c.painter.drawPath(path);

    // Skips the 4 pixel accent bar and a 9 pixel inset, with the same inset on the right. On the
    // large widget the card is 332 wide, which leaves 310 for text.
    const qreal x = card.left() + 4 + 9;
    const qreal w = card.right() - 9 - x;
    qreal y = card.top() + vertical;
    const QColor accent = courseAccentColor(course);
    c.symbol(Symbol::clock, 11, accent, x, y + (lineTime - 11) / 2);
    c.line(shortTime(course.startsAt, QStringLiteral("HH:mm"), zone) + QStringLiteral(" – ")
            + shortTime(course.endsAt, QStringLiteral("HH:mm"), zone),
        timeFont, accent, x + 14, y, w - 14);
    y += lineTime + 4;
    // Gives a title such as "Programming (COMP1001)", or the bare title when the code is empty.
    const QString title
        = course.code.isEmpty() ? course.title : course.title + QStringLiteral(" (") + course.code + QLatin1Char(')');
    c.line(title, fontFor(TextStyle::caption, true), colorFor(Emphasis::primary), x, y, w);
    y += lineTitle + 4;
    const QFont metaFont = fontFor(TextStyle::caption2);
    const QColor meta = colorFor(Emphasis::secondary);
    c.symbol(Symbol::mappinAndEllipse, 10, meta, x, y + (lineMeta - 10) / 2);
    const QString room = course.room.isEmpty() ? QStringLiteral("教室待定") : course.room;
    const QString teacher = course.teacher.value_or(QString());
    // A long teacher name may take at most half the line, so the room stays readable. On the large
    // widget that is 155 of 310, leaving the room 310 - 13 - 155 - 4 = 138 pixels.
    const qreal teacherWidth
        = teacher.isEmpty() ? 0 : std::min(w / 2, QFontMetricsF(metaFont).horizontalAdvance(teacher) + 1);
    c.line(room, metaFont, meta, x + 13, y, w - 13 - teacherWidth - 4);
    if (!teacher.isEmpty()) {
        c.line(teacher, metaFont, meta, card.right() - 9 - teacherWidth, y, teacherWidth, Qt::AlignRight);
    }
    // Moves past the whole card at once; the local y served only the lines inside it.
    c.y += height;
}

void schedule(Canvas& c, const WidgetViewModel& model, const WidgetSnapshot& snapshot, WidgetFamily family)
{
    header(c, model.campusScheduleHeader);
    const qreal spacing = model.usesScheduleCards ? 5 : 7;
    c.y += spacing;
    if (model.todayCourses.isEmpty()) {
        emptyState(c, QStringLiteral("今天没有课程"), snapshot.isNeverSynced());
        return;
    }
    // Counts every course that starts today, including those already over. The card padding and
    // the line about further courses both build on this number.
    const int count = int(model.todayCourses.size());
    const int limit = scheduleLimit(family);
    // A negative limit means no limit, so it has to be tested before min, which would otherwise
    // return -1 and show no rows.
    const int n = limit < 0 ? count : std::min(limit, count);
    for (int i = 0; i < n; ++i) {
        if (i > 0) {
            c.y += spacing;
        }
        if (model.usesScheduleCards) {
            scheduleCourseCard(c, model.todayCourses[i], model.campusZone, count);
        } else {
            compactScheduleRow(c, model.todayCourses[i], model.campusZone);
        }
    }
    // Empty when everything was shown, and then no gap is added either.
    const QString more = moreCoursesLine(count, family);
    if (!more.isEmpty()) {
        c.y += spacing;
        c.y += c.line(more, fontFor(TextStyle::caption2), colorFor(Emphasis::secondary), c.area.left(), c.y, c.width());
    }
}

} // namespace

// An identifier the system does not know falls back to a fixed offset of 28800 seconds, which is
// UTC+8, so later conversions have a valid zone.
QTimeZone campusZoneFor(const QString& identifier)
{
    const QTimeZone zone(identifier.toUtf8());
    if (zone.isValid()) {
        return zone;
    }
    return QTimeZone(28800);
}

QString shortTime(const QDateTime& instant, const QString& pattern, const QTimeZone& campusZone)
{
    // The widget's patterns are date-field patterns; Qt writes the short weekday as "ddd".
    QString qtPattern = pattern;
    // Without this Qt would not read EEE as a weekday. Other fields in the patterns used here,
    // such as M, d, HH and mm, mean the same to Qt.
    qtPattern.replace(QStringLiteral("EEE"), QStringLiteral("ddd"));
    // The locale is fixed to Chinese, so weekdays read like 周三 whatever the system language is.
    return QLocale(QLocale::Chinese, QLocale::China).toString(instant.toTimeZone(campusZone), qtPattern);
}

QString deadlineDate(const QDateTime& instant)
{
    return QLocale(QLocale::Chinese, QLocale::China).toString(instant.toLocalTime(), QStringLiteral("M月d日 HH:mm"));
}

// Picks a colour from the characters of code and title, so a course keeps its colour between runs
// without storing it. Code "A1" with title "B" adds 65, 49 and 66, each modulo 6: 5, then 0, then
// 0, so it gets the first colour.
QColor courseAccentColor(const WidgetCourse& course)
{
    static const QColor palette[] = { QColor(0xff, 0x3b, 0x30), QColor(0x58, 0x56, 0xd6), QColor(0x34, 0xc7, 0x59),
        QColor(0xff, 0x95, 0x00), QColor(0x00, 0x7a, 0xff), QColor(0xaf, 0x52, 0xde) };
    const QString key = course.code + course.title;
    uint m = 0;
    for (const char32_t scalar : key.toUcs4()) {
        // Reducing at each step keeps the sum small for long names. The 6 must equal the number of
        // palette entries, or the index leaves the array or misses colours.
        m = (m + uint(scalar) % 6) % 6;
    }
    return palette[m];
}

// Returns -1 for the sizes without a limit. Both schedule and moreCoursesLine read the limit from
// here, so the rows shown and the count of the rest agree.
int scheduleLimit(WidgetFamily family)
{
    switch (family) {
    case WidgetFamily::small:
        return 2;
    case WidgetFamily::medium:
        return 3;
    default:
        return -1;
    }
}

QString moreCoursesLine(int todayCount, WidgetFamily family)
{
    const int limit = scheduleLimit(family);
    if (limit < 0 || todayCount <= limit) {
        return {};
    }
    // Five courses on the small widget show two rows and report the other 3.
    return QStringLiteral("另有 %1 节课程").arg(todayCount - limit);
}

WidgetViewModel WidgetViewModel::make(const OrvuWidgetEntry& entry, WidgetFamily family)
{
    WidgetViewModel model;
    model.campusZone = campusZoneFor(entry.snapshot.campusTimeZone);
    // The day is the campus day, not the machine's: an entry at 17:00 UTC is already 01:00 of the
    // next day in Asia/Shanghai.
    const QDate today = entry.date.toTimeZone(model.campusZone).date();
    for (const WidgetCourse& course : entry.snapshot.courses) {
        // The start alone decides, so a finished course stays in today's list and one that began
        // before midnight is left out.
        if (course.startsAt.toTimeZone(model.campusZone).date() == today) {
            model.todayCourses.append(course);
        }
        // A running course still counts as upcoming, but one that ends exactly at the entry's date
        // does not. A deadline due at exactly that moment is kept.
        if (course.endsAt > entry.date) {
            model.upcomingCourses.append(course);
        }
    }
    for (const WidgetDeadline& deadline : entry.snapshot.deadlines) {
        if (deadline.dueAt >= entry.date) {
            model.upcomingDeadlines.append(deadline);
        }
    }
    // These are the sizes for which scheduleLimit sets no limit, so cards are never followed by
    // the line about further courses.
    model.usesScheduleCards = family == WidgetFamily::large || family == WidgetFamily::extraLarge;
    model.campusScheduleHeader = shortTime(entry.date, QStringLiteral("EEE M/d"), model.campusZone);
    return model;
}

OrvuWidgetView::OrvuWidgetView(OrvuWidgetEntry entry, WidgetFamily family, QWidget* parent)
    : QWidget(parent)
    , _entry(std::move(entry))
    , _family(family)
{
    setFixedSize(familySize(family));
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QString::fromUtf8(kWidgetDisplayName));
}

void OrvuWidgetView::setEntry(OrvuWidgetEntry entry)
{
    _entry = std::move(entry);
    // Only schedules a repaint; the new entry is evaluated when draw next runs.
    update();
}

void OrvuWidgetView::setFamily(WidgetFamily family)
{
    _family = family;
    // The widget has a fixed size, so it must be set again here or the new layout would be drawn
    // into the old frame.
    setFixedSize(familySize(family));
    update();
}

QStringList OrvuWidgetView::visibleTexts() const
{
    // Texts are collected while drawing, so the query draws into an image that is thrown away. Its
    // pixels are never read and need no clearing.
    QImage scratch(familySize(_family), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&scratch);
    QStringList texts;
    draw(painter, &texts, nullptr);
    return texts;
}

// Does a full layout like visibleTexts, but reports only the texts that line had to shorten at the
// current size.
QStringList OrvuWidgetView::cutTexts() const
{
    QImage scratch(familySize(_family), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&scratch);
    QStringList cut;
    draw(painter, nullptr, &cut);
    return cut;
}

QImage OrvuWidgetView::render() const
{
    QImage image(familySize(_family) * 2, QImage::Format_ARGB32_Premultiplied);
    // The image has twice the pixels, and this ratio lets draw keep working in logical units, so
    // the layout matches the one on screen.
    image.setDevicePixelRatio(2);
    // A new QImage holds undefined pixels, and draw does not touch the corners outside the rounded
    // shape, so they must be cleared first.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    draw(painter, nullptr, nullptr);
    return image;
}

void OrvuWidgetView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    draw(painter, nullptr, nullptr);
}

void OrvuWidgetView::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing the button outside the widget cancels the tap, so a press can be abandoned by
    // dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Q_EMIT tapped();
    }
}

void OrvuWidgetView::draw(QPainter& painter, QStringList* texts, QStringList* cut) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF bounds(QPointF(0, 0), QSizeF(familySize(_family)));
    QPainterPath shape;
    shape.addRoundedRect(bounds, 20, 20);
    // White goes first because the gradient is nearly transparent, from 0.12 down to 0.04 alpha;
    // on its own it would let the desktop show through.
    painter.fillPath(shape, Qt::white);
    QLinearGradient gradient(bounds.topLeft(), bounds.bottomRight());
    QColor from = kBlue;
    from.setAlphaF(0.12);
    QColor to = kCyan;
    to.setAlphaF(0.04);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillPath(shape, gradient);
    // Content too tall for the widget is cut at the rounded edge; the layouts do not check the
    // height themselves.
    painter.setClipPath(shape);

    const qreal padding = _family == WidgetFamily::small ? 14 : 16;
    // The fields are set by position. The second padding is the starting y, which equals the top
    // of the padded area.
    Canvas canvas { painter, texts, bounds.adjusted(padding, padding, -padding, -padding), padding, cut };
    const WidgetViewModel model = WidgetViewModel::make(_entry, _family);
    switch (_entry.configuration.content) {
    case OrvuWidgetContent::overview:
        overview(canvas, model, _entry.snapshot);
        break;
    case OrvuWidgetContent::deadlines:
        deadlines(canvas, model, _entry.snapshot, _family);
        break;
    case OrvuWidgetContent::schedule:
        schedule(canvas, model, _entry.snapshot, _family);
        break;
    }
}

} // namespace orvu::widget
