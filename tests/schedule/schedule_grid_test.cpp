/*
 * Checks the week grid of the schedule page: where its items stand, how they look, and how
 * pointer, keyboard and assistive tools reach them. The layout numbers are tested without a
 * window; the other tests open a page, look items up by string key in the canvas and compare
 * rectangles, texts, pixels or the sheets that open. Items are drawn by the canvas and are not
 * widgets, so clicks, hovers and keys are sent to the canvas at an item's place. Clock and timers
 * are test doubles, so a test moves the time and then fires the tick itself.
 */
#include "schedule/schedule_page_fixture.h"

#include "pages/schedule/schedule_cards.h"
#include "pages/schedule/schedule_preferences.h"
#include "pages/schedule/schedule_week_board.h"
#include "state/app_theme_mode_controller.h"
#include "support/contrast.h"
#include "support/qt_printers.h"
#include "support/scoped_time_zone.h"
#include "widgets/orvu_liquid_glass.h"
#include "widgets/orvu_text.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QGraphicsOpacityEffect>
#include <QHelpEvent>
#include <QLayout>
#include <QTextDocument>
#include <QToolTip>

namespace orvu {
namespace {

using namespace test;

// The cases sit in pairs on either side of a limit: 479 and 480 for the compact look, 699 and 700
// for scrolling at a text scale of 1.6.
TEST(ScheduleBoardMetrics, compactRegularAndHorizontalScrolling)
{
    struct Case {
        double width;
        double scale;
        int days;
        bool compact;
        bool scroll;
        double boardWidth;
        double axis;
    };
    // In the last case the axis is 48 * 2 = 96 and the board 7 * 116 + 96 = 908, wider than the
    // 600 given. At 699 scrolling is on although the board keeps the given width.
    const Case cases[] = {
        { 479, 1.0, 5, true, false, 479, 38 }, { 480, 1.0, 5, false, false, 480, 48 },
        { 699, 1.6, 5, false, true, 699, 48 * 1.6 }, { 700, 1.6, 5, false, false, 700, 48 * 1.6 },
        { 600, 2.5, 7, false, true, 7 * 116 + 96, 96 }, // sizes use 2, the scrolling rule 2.5
    };
    for (const Case& c : cases) {
        const ScheduleBoardMetrics m
            = ScheduleBoardMetrics::compute(c.width, c.scale, ScheduleWeekLayoutMode::grid, c.days);
        EXPECT_EQ(m.compact, c.compact) << c.width;
        EXPECT_EQ(m.horizontalScroll, c.scroll) << c.width;
        EXPECT_DOUBLE_EQ(m.boardWidth, c.boardWidth) << c.width;
        EXPECT_DOUBLE_EQ(m.axisWidth, c.axis) << c.width;
        // Whatever the axis leaves is shared equally by the days: (479 - 38) / 5 = 88.2 in the
        // first case, (908 - 96) / 7 = 116 in the last.
        EXPECT_DOUBLE_EQ(m.columnWidth, (c.boardWidth - c.axis) / c.days) << c.width;
    }
    // The list has no time axis and does not scroll sideways, even with seven days in 400 pixels.
    const ScheduleBoardMetrics list = ScheduleBoardMetrics::compute(400, 1, ScheduleWeekLayoutMode::list, 7);
    EXPECT_DOUBLE_EQ(list.axisWidth, 0);
    EXPECT_FALSE(list.horizontalScroll);
    // A regular grid has slots 72 high and a compact one 64. Position sums in the tests at width
    // 1200 use the 72.
    EXPECT_DOUBLE_EQ(ScheduleBoardMetrics::compute(900, 1, ScheduleWeekLayoutMode::grid, 7).slotHeight, 72);
    EXPECT_DOUBLE_EQ(ScheduleBoardMetrics::compute(400, 1, ScheduleWeekLayoutMode::grid, 5).slotHeight, 64);
}

// Adds look-ups by item key to the page fixture. Course block keys hold weekday, start minute and
// code, so 1-600-COMP2010 is Monday 10:00. The look-ups fetch board and canvas anew at each call,
// because some actions replace the board; a pointer kept across such an action would dangle.
class ScheduleGridTest : public SchedulePageTest {
protected:
    const ScheduleWeekBoard* board() const { return find<ScheduleWeekBoard>(QStringLiteral("schedule-week-board")); }
    ScheduleGridCanvas* canvas() const { return find<ScheduleGridCanvas>(QStringLiteral("schedule-week-grid")); }
    // The grid below the header row, in the canvas.
    QRect area() const { return canvas() ? canvas()->gridRect() : QRect(); }
    // An item the grid draws, by its key.
    const ScheduleGridItem* item(const QString& key) const { return canvas() ? canvas()->item(key) : nullptr; }
    // What assistive tools read of an item.
    QAccessibleInterface* accessible(const QString& key) const
    {
        // Goes through the item's index, since the accessible children belong to the canvas and
        // have no widget of their own.
        return canvas() ? canvas()->accessibleItem(canvas()->indexOf(key)) : nullptr;
    }
    // Where assistive tools place an item, in the grid below the headers.
    QRect place(const QString& key) const
    {
        QAccessibleInterface* iface = accessible(key);
        // A missing item gives an empty rectangle whose x and y are 0, which would pass for the
        // top left corner. Tests that expect 0 therefore assert first that the item exists.
        if (!iface) {
            return {};
        }
        // Accessible rectangles are in screen coordinates. The corner is mapped back into the
        // canvas and then taken relative to the grid, so y 0 is the top of the first slot and x 0
        // the left edge of the time axis.
        const QRect global = iface->rect();
        return QRect(canvas()->mapFromGlobal(global.topLeft()) - area().topLeft(), global.size());
    }
    QPoint centreOf(const QString& key) const
    {
        // Uses the touch-sized hit area, which can be larger than the visible box. A missing item
        // gives the point (0, 0).
        const ScheduleGridItem* shown = item(key);
        return shown ? shown->hitRect().center() : QPoint();
    }
    void tap(const QString& key)
    {
        // A failed assertion leaves only this helper; the calling test carries on, so callers
        // check for the sheet afterwards.
        ASSERT_TRUE(item(key)) << key.toStdString();
        ASSERT_TRUE(canvas()->isVisible());
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(key));
        settle();
    }
    // Keyboard focus reaches only the active window.
    void activate()
    {
        navigator->activateWindow();
        QApplication::setActiveWindow(navigator.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(navigator.get()));
    }
    // The tooltip the pointer resting on an item shows.
    QString toolTipOf(const QString& key)
    {
        QToolTip::hideText();
        if (!item(key)) {
            return {};
        }
        const QPoint at = centreOf(key);
        // The help event is sent straight to the canvas, so no hover delay has to pass before the
        // tip is asked for.
        QHelpEvent help(QEvent::ToolTip, at, canvas()->mapToGlobal(at));
        QApplication::sendEvent(canvas(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }
};

// Covers place, accessible texts and tapping for ordinary blocks, including a make-up day that
// teaches another weekday's classes.
TEST_F(ScheduleGridTest, meetingBlocksStandInTheirDayColumnsAndOpenTheirSheet)
{
    open(1200);
    const ScheduleBoardMetrics& m = board()->metrics();
    EXPECT_EQ(board()->visibleDays().size(), 7);
    const QString block = QStringLiteral("schedule-course-block-1-600-COMP2010");
    QAccessibleInterface* shown = accessible(block);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->role(), QAccessible::Button);
    EXPECT_EQ(shown->text(QAccessible::Name), QStringLiteral("课程：Data Structures"));
    EXPECT_EQ(shown->text(QAccessible::Description), QStringLiteral("周一 10:00-11:50，T2-301"));
    // Monday is the first column, so its left edge is the width of the time axis. The first slot
    // starts at 08:00, so 10:00 lies two slots down. The tolerance of 1 allows for rounding to
    // whole pixels.
    EXPECT_NEAR(place(block).x(), m.axisWidth, 1);
    EXPECT_NEAR(place(block).y(), 2 * m.slotHeight, 1);
    EXPECT_NEAR(place(block).width(), m.columnWidth, 1);
    // A meeting without a room shows its teacher.
    QAccessibleInterface* math = accessible(QStringLiteral("schedule-course-block-2-840-MATH1020"));
    ASSERT_TRUE(math);
    EXPECT_EQ(math->text(QAccessible::Description), QStringLiteral("周二 14:00-15:50，Zhao"));
    // Sunday the 20th teaches Friday's timetable.
    ASSERT_TRUE(item(QStringLiteral("schedule-course-block-7-480-ENG1001")));
    // Sunday is the seventh column, with six day widths between it and the axis. The 480 in the
    // key is 08:00.
    EXPECT_NEAR(place(QStringLiteral("schedule-course-block-7-480-ENG1001")).x(), m.axisWidth + 6 * m.columnWidth, 1);

    tap(block);
    QWidget* sheet = find(QStringLiteral("schedule-course-detail-sheet"));
    ASSERT_TRUE(sheet);
}

// The fixture's clock stands at Wednesday 2026-09-16, 10:05, which is why the third column is
// expected here.
TEST_F(ScheduleGridTest, todayHasItsHighlightHeaderToneAndTheCurrentTimePin)
{
    open(1200);
    const ScheduleBoardMetrics& m = board()->metrics();
    const ScheduleGridItem* highlight = item(QStringLiteral("schedule-grid-today-highlight"));
    ASSERT_TRUE(highlight);
    EXPECT_NEAR(highlight->rect.x(), m.axisWidth + 2 * m.columnWidth, 1);
    const QString pin = QStringLiteral("schedule-current-time-pin");
    ASSERT_TRUE(accessible(pin));
    EXPECT_EQ(accessible(pin)->text(QAccessible::Name), QStringLiteral("当前时间 10:05"));
    EXPECT_EQ(toolTipOf(pin), QStringLiteral("当前时间 10:05"));
    // A slot's height stands for its 50 teaching minutes, so 10:05 is two slots plus 5/50 of the
    // third: 144 + 7.2 = 151.2 at a slot height of 72. Half the marker is taken off because the
    // marker is centred on that line.
    const double expectedTop = 2 * m.slotHeight + 5.0 / 50 * m.slotHeight - m.currentMarkerSize / 2;
    EXPECT_NEAR(item(pin)->markerTop, expectedTop, 0.01);
    const ScheduleTodayTone tone = *scheduleTodayTone(page);
    EXPECT_EQ(item(QStringLiteral("schedule-day-header-2026-09-16"))->tone, tone.accent);
    // Monday has meetings and no deadlines: the meetings tone.
    EXPECT_EQ(item(QStringLiteral("schedule-day-header-2026-09-14"))->tone, QColor::fromRgba(orvuTheme(page).brand));

    // The following week does not contain today, so neither the pin nor the highlight may be left
    // over from the week before.
    click(QStringLiteral("schedule-next-week"));
    EXPECT_FALSE(item(pin));
    EXPECT_FALSE(item(QStringLiteral("schedule-grid-today-highlight")));
}

// Every day header's weekday reads well on its tone, in the dark theme as in the light one: classes
// only (Monday), classes and a deadline (Friday), a deadline only (Saturday), nothing (Thursday), today.
TEST_F(ScheduleGridTest, eachDayHeadersWeekdayReadsWellOnItsToneInBothThemes)
{
    // Gives Saturday a deadline without a class, the one header tone the fixture's own data does
    // not produce.
    session.items.append(localDeadline(13, { 2026, 9, 19 }, { 9, 0 }, QStringLiteral("Weekend quiz")));
    for (const bool inDark : { false, true }) {
        SCOPED_TRACE(inDark ? "dark" : "light");
        dark = inDark;
        open(1200);
        // The window's picture: a header without a fill shows the page behind it.
        const QImage picture = navigator->grab().toImage();
        // The picture is of the whole window, while header rectangles are in canvas coordinates;
        // this offset joins the two.
        const QPoint origin = canvas()->mapTo(navigator.get(), QPoint(0, 0));
        for (int day = 14; day <= 20; ++day) {
            const ScheduleGridItem* header = item(QStringLiteral("schedule-day-header-2026-09-%1").arg(day));
            ASSERT_TRUE(header) << day;
            // Inside the frame, right of the left-aligned texts: the header's own background.
            const QColor background
                = picture.pixelColor(origin + QPoint(header->rect.right() - 8, header->rect.center().y()));
            // 4.5 is the WCAG minimum contrast for text of normal size. The message names both
            // colours, so a failing day can be judged without a screenshot.
            EXPECT_GE(contrastRatio(header->tone, background), 4.5)
                << day << ": " << header->tone.name().toStdString() << " on " << background.name().toStdString();
        }
    }
}

// Follows one page through a changed accent and then a switched-off highlight, without opening it
// again.
TEST_F(ScheduleGridTest, theTodayHighlightFollowsTheAppearanceSettings)
{
    auto store = std::make_shared<InMemoryPreferences>();
    AppThemeModeController themeMode(store);
    open(1200);
    OrvuLiquidGlassScope::install(navigator.get(), &themeMode);
    // The settings scope is installed after the page was opened. One week on and one back returns
    // to the same week with the scope in place.
    page->shiftWeek(1);
    page->shiftWeek(-1);
    settle();
    EXPECT_TRUE(item(QStringLiteral("schedule-grid-today-highlight")));
    // The change is awaited first and the page settled after it, so the tone is read once the
    // setting has reached the header.
    await(themeMode.setScheduleTodayAccent(ScheduleTodayAccent::teal));
    settle();
    EXPECT_EQ(item(QStringLiteral("schedule-day-header-2026-09-16"))->tone, QColor::fromRgba(0xFF087A6A));
    // Switching the highlight off removes the column fill and the header's accent but leaves the
    // pin, which marks the time and not the day.
    await(themeMode.setScheduleTodayHighlightEnabled(false));
    settle();
    EXPECT_FALSE(item(QStringLiteral("schedule-grid-today-highlight")));
    EXPECT_TRUE(item(QStringLiteral("schedule-current-time-pin")));
    // Today's header returns to its own tone: a class and a deadline.
    EXPECT_EQ(item(QStringLiteral("schedule-day-header-2026-09-16"))->tone,
        scheduleMix(QColor::fromRgba(orvuTheme(page).brand), QColor::fromRgba(orvuTheme(page).danger), 0.44));
}

// Blocks whose drawn box is lower than 48 pixels must still take a tap over 48 pixels, and must
// not reach above the grid to get them.
TEST_F(ScheduleGridTest, shortAndEarlyBlocksKeepATouchSizedHitArea)
{
    // The first entry is Tuesday 08:00-08:30, at the very top of the grid. The second is Thursday
    // 06:00-07:00, wholly before the first slot.
    addTaCourse(taEntry("short", 2, 480, 510));
    addTaCourse(taEntry("early", 4, 360, 420));
    open(1200);
    // TA blocks carry the fixed text TA where timetable blocks have their course code; the entry's
    // id is not part of the key.
    const QString shortBlock = QStringLiteral("schedule-course-block-2-480-TA");
    ASSERT_TRUE(item(shortBlock));
    EXPECT_EQ(place(shortBlock).y(), 0);
    EXPECT_EQ(place(shortBlock).height(), 48);
    // Thirty of a slot's 50 minutes are 30 / 50 * 72 = 43.2 pixels. The box is centred in the 48
    // pixel hit area, which leaves (48 - 43.2) / 2 = 2.4 above it.
    EXPECT_NEAR(item(shortBlock)->visibleHeight, 43.2, 0.001);
    EXPECT_NEAR(item(shortBlock)->visibleTop, 2.4, 0.001);
    const QString early = QStringLiteral("schedule-course-block-4-360-TA");
    ASSERT_TRUE(item(early));
    EXPECT_EQ(place(early).y(), 0);
    EXPECT_EQ(place(early).height(), 48);
    // Nothing of 06:00-07:00 falls inside the grid, so the block shrinks to a one pixel sliver at
    // the top and only its hit area keeps a usable size.
    EXPECT_DOUBLE_EQ(item(early)->visibleHeight, 1);
}

// A time before the first slot or after the last one is held at the grid's edge, so the pin stays
// wholly inside.
TEST_F(ScheduleGridTest, pinPositionsAtTheEdgesOfTheDay)
{
    struct Case {
        int hour;
        int minute;
        bool bottom;
    };
    for (const Case c : { Case { 7, 30, false }, Case { 23, 0, true } }) {
        // A late deadline could add a slot and move the bottom edge, so the grid is kept at its 14
        // slots, 08:00 to 22:00.
        session.items.clear();
        clock->set(orvuCampusClockToUtc(CampusDateTime::fromFields(2026, 9, 16, c.hour, c.minute)));
        open(1200);
        const ScheduleBoardMetrics& m = board()->metrics();
        const ScheduleGridItem* pin = item(QStringLiteral("schedule-current-time-pin"));
        ASSERT_TRUE(pin);
        // At the bottom the whole marker is taken off, not half as in mid-grid, because its lower
        // edge must meet the grid's end. At the top it is held at 0.
        const double expected = c.bottom ? 14 * m.slotHeight - m.currentMarkerSize : 0;
        EXPECT_NEAR(pin->markerTop, expected, 0.01) << c.hour;
    }
}

TEST_F(ScheduleGridTest, holidaysFillTheirColumnAndTaCoursesStandOverThem)
{
    // Friday 19:00-20:30, repeated weekly, so it also falls on the holiday of the next week.
    addTaCourse(taEntry("fri", 5, 1140, 1230, std::nullopt, "Lab 3"));
    open(1200);
    click(QStringLiteral("schedule-next-week"));
    const QString holiday = QStringLiteral("schedule-holiday-block-2026-09-25");
    ASSERT_TRUE(accessible(holiday));
    EXPECT_EQ(accessible(holiday)->text(QAccessible::Name), QStringLiteral("9/25 中秋假期"));
    // The holiday covers the column from the first slot to the last, not only the hours that had
    // classes.
    EXPECT_EQ(place(holiday).height(), area().height());
    // The timetable's Friday class is gone; the TA course of that Friday stands over the holiday.
    EXPECT_FALSE(item(QStringLiteral("schedule-course-block-5-480-ENG1001")));
    const QString ta = QStringLiteral("schedule-course-block-5-1140-TA");
    ASSERT_TRUE(accessible(ta));
    EXPECT_EQ(accessible(ta)->text(QAccessible::Description), QStringLiteral("周五 19:00-20:30，Lab 3"));
    // Items are drawn in list order, so the higher index is the one on top.
    EXPECT_GT(canvas()->indexOf(ta), canvas()->indexOf(holiday));
    // Drawn over the holiday, and a tap there reaches it.
    tap(ta);
    EXPECT_TRUE(find(QStringLiteral("schedule-course-detail-sheet")));
}

TEST_F(ScheduleGridTest, aDeadlineNamedLikeMarkupShowsItsTagsInTheTooltip)
{
    // The zone is set before the deadline is made, because the deadline turns local wall-clock
    // time into an instant at once.
    const ScopedTimeZone zone("Asia/Shanghai");
    session.items = { localDeadline(33, { 2026, 9, 15 }, { 9, 0 }, QStringLiteral("<b>作业</b>")) };
    open(1200);
    const QString marker = QStringLiteral("schedule-deadline-marker-33");
    ASSERT_TRUE(item(marker));
    // What the tooltip shows: Qt renders a tip as rich text whenever it looks like markup.
    QTextDocument shown;
    // Reading the tip as HTML gives what a user would see. With an unescaped name the tags would
    // be taken as formatting and only 作业 would be left of the first line.
    shown.setHtml(toolTipOf(marker));
    EXPECT_EQ(shown.toPlainText(), QStringLiteral("<b>作业</b>\n9月15日 09:00"));
}

// Runs one marker through drawing, tooltip, accessible texts, tapping and hiding, and checks what
// each leaves on the day header and the grid's height.
TEST_F(ScheduleGridTest, deadlineMarkersOpenTheirSheetAndFollowTheSwitch)
{
    const ScopedTimeZone zone("Asia/Shanghai");
    TimelineItem overdue = localDeadline(31, { 2026, 9, 15 }, { 9, 0 }, QStringLiteral("Missed essay"));
    overdue.overdue = true;
    // The overdue deadline lies a day before the clock's time and must still get its marker. The
    // second one falls after the regular last slot.
    session.items = { overdue, localDeadline(32, { 2026, 9, 15 }, { 22, 55 }, QStringLiteral("Late task")) };
    open(1200);
    const ScheduleBoardMetrics& m = board()->metrics();
    // The 22:55 deadline adds a slot 22:00-22:55.
    EXPECT_EQ(area().height(), int(std::ceil(15 * m.slotHeight)));
    const QString marker = QStringLiteral("schedule-deadline-marker-31");
    ASSERT_TRUE(accessible(marker));
    EXPECT_EQ(toolTipOf(marker), QStringLiteral("Missed essay\n9月15日 09:00"));
    EXPECT_EQ(accessible(marker)->role(), QAccessible::Button);
    EXPECT_EQ(accessible(marker)->text(QAccessible::Name), QStringLiteral("DDL：Missed essay"));
    EXPECT_EQ(accessible(marker)->text(QAccessible::Description), QStringLiteral("截止时间 9月15日 09:00"));
    // Tuesday has a class and deadlines, so its header mixes the brand and danger colours instead
    // of choosing one.
    EXPECT_EQ(item(QStringLiteral("schedule-day-header-2026-09-15"))->tone,
        scheduleMix(QColor::fromRgba(orvuTheme(page).brand), QColor::fromRgba(orvuTheme(page).danger), 0.44));

    tap(marker);
    ASSERT_TRUE(find(QStringLiteral("schedule-deadline-detail-sheet")));
    // The sheet is closed before the page's own switch is used.
    navigator->pop();
    settle();

    click(QStringLiteral("schedule-deadline-toggle"));
    EXPECT_FALSE(item(marker));
    // Hidden deadlines still add their slot (the switch rebuilt the board: m went with the old one).
    EXPECT_EQ(area().height(), int(std::ceil(15 * board()->metrics().slotHeight)));
    // With deadlines hidden, only the classes count for the header, so it falls back to the plain
    // brand tone.
    EXPECT_EQ(item(QStringLiteral("schedule-day-header-2026-09-15"))->tone, QColor::fromRgba(orvuTheme(page).brand));
}

// A narrow grid drops Saturday and Sunday when they hold nothing. Today is a Sunday here, so
// everything that marks today has to go with its column.
TEST_F(ScheduleGridTest, aNarrowGridHidesAnEmptyWeekendAndTodayWhenHidden)
{
    session.table->courses.removeLast(); // no make-up Sunday class
    clock->set(orvuCampusClockToUtc(CampusDateTime::fromFields(2026, 9, 13, 10, 0))); // a Sunday
    session.items.clear();
    open(600);
    // At 1200 pixels all seven days were shown; at 600 only Monday to Friday remain. The width is
    // still above the compact limit of 480.
    EXPECT_EQ(board()->visibleDays().size(), 5);
    EXPECT_TRUE(board()->metrics().compact == false);
    ASSERT_TRUE(canvas());
    EXPECT_FALSE(item(QStringLiteral("schedule-current-time-pin")));
    EXPECT_FALSE(item(QStringLiteral("schedule-grid-today-highlight")));
    EXPECT_FALSE(item(QStringLiteral("schedule-day-header-2026-09-13")));
    // The exams of the week sit above the grid with their dates.
    click(QStringLiteral("schedule-next-week"));
    QWidget* exams = find(QStringLiteral("schedule-exam-section"));
    ASSERT_TRUE(exams);
    EXPECT_EQ(exams->findChild<OrvuText*>(QStringLiteral("schedule-exam-time"))->text(),
        QStringLiteral("9月17日 周四 · 09:00-11:00"));
}

// Looks at the change of week twice: while the slide is under way and after it has come to rest.
TEST_F(ScheduleGridTest, theNextWeekSlidesInFromTheRightAndFadesIn)
{
    animations = true;
    open(1200);
    press(QStringLiteral("schedule-next-week"));
    // A guarded pointer, because the wait below runs the event loop. If the board were deleted
    // meanwhile, it would turn null and the wait would fail instead of reading freed memory.
    QPointer<QWidget> board = find(QStringLiteral("schedule-week-board"));
    ASSERT_TRUE(board);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(board->graphicsEffect());
    ASSERT_TRUE(effect);
    // The fade starts partly visible, so the opacity must lie between 0.6 and 1 while the effect
    // exists.
    EXPECT_GT(effect->opacity(), 0.6);
    EXPECT_LT(effect->opacity(), 1.0);
    // The slide is made with the layout's left margin: 12 is the resting value and anything above
    // it shifts the board to the right.
    EXPECT_GT(board->parentWidget()->layout()->contentsMargins().left(), 12);
    // The opacity effect is removed once the fade ends, so its absence is the sign that the
    // animation is over.
    ASSERT_TRUE(waitUntil([&] { return board && !board->graphicsEffect(); }));
    EXPECT_EQ(board->parentWidget()->layout()->contentsMargins().left(), 12);
}

// The page reads the clock on its timer's tick. Clock and timer are moved separately to show that
// neither a new time alone nor a new week changes what is displayed.
TEST_F(ScheduleGridTest, theClockMovesThePinButNeverTheWeek)
{
    SchedulePageOptions options;
    options.clockInterval = 40ms;
    open(1200, 800, std::move(options));
    EXPECT_TRUE(page->clockTimer()->isActive());
    clock->advance(std::chrono::minutes(70));
    // One millisecond short of the 40 ms interval the pin must still say 10:05, although the clock
    // already stands at 11:15.
    timers.advance(39ms);
    const QString pin = QStringLiteral("schedule-current-time-pin");
    ASSERT_TRUE(accessible(pin));
    EXPECT_EQ(accessible(pin)->text(QAccessible::Name), QStringLiteral("当前时间 10:05"));
    const QRect before = place(pin);
    timers.advance(1ms);
    settle();
    ASSERT_TRUE(accessible(pin));
    EXPECT_EQ(accessible(pin)->text(QAccessible::Name), QStringLiteral("当前时间 11:15"));
    // 10:05 plus 70 minutes is 11:15, at 3 * 72 + 15 / 50 * 72 = 237.6 pixels against 151.2
    // before.
    EXPECT_GT(place(pin).y(), before.y());
    // Into the next week: the shown week stays, and it is no longer the current one.
    clock->advance(std::chrono::hours(24 * 5));
    timers.advance(40ms);
    settle();
    // Five days after Wednesday the 16th is Monday the 21st. The page stays on the week of the
    // 14th and just loses its pin.
    EXPECT_EQ(page->visibleWeekStart(), QDate(2026, 9, 14));
    EXPECT_FALSE(item(pin));
}

TEST_F(ScheduleGridTest, locateScrollsToTheCurrentTime)
{
    // 20:00 is twelve slots below the top, 12 * 72 = 864 pixels, more than the 600 pixel window
    // can show without scrolling.
    clock->set(orvuCampusClockToUtc(CampusDateTime::fromFields(2026, 9, 16, 20, 0)));
    SchedulePage& schedule = open(1200, 600);
    QScrollBar* bar = schedule.scrollArea()->verticalScrollBar();
    // Opening the page does not scroll by itself, so the later change comes from the locate
    // action.
    EXPECT_EQ(bar->value(), 0);
    click(QStringLiteral("schedule-locate-action"));
    settle();
    EXPECT_GT(bar->value(), 0);
}

// Produces pictures at several widths for a person to look at.
TEST_F(ScheduleGridTest, screenshotsAtTheThreeWindowClasses)
{
    addTaCourse(taEntry("wed", 3, 1140, 1230, std::nullopt, "Lab 3"));
    struct Shot {
        int width;
        const char* name;
    };
    for (const Shot shot : { Shot { 390, "schedule_phone_grid" }, Shot { 420, "schedule_compact_grid" },
             Shot { 860, "schedule_medium_grid" }, Shot { 1280, "schedule_expanded_grid" } }) {
        open(shot.width, 900);
        shoot(QString::fromLatin1(shot.name));
    }
    open(1280, 900);
    click(QStringLiteral("schedule-next-week"));
    shoot(QStringLiteral("schedule_expanded_grid_holidays"));
    // The dark theme: the board follows a theme installed while it is shown.
    click(QStringLiteral("schedule-previous-week"));
    OrvuTheme::install(navigator.get(), std::make_shared<OrvuThemeData>(AppTheme::dark()));
    settle();
    shoot(QStringLiteral("schedule_expanded_grid_dark"));
    open(390, 900);
    OrvuTheme::install(navigator.get(), std::make_shared<OrvuThemeData>(AppTheme::dark()));
    settle();
    shoot(QStringLiteral("schedule_phone_grid_dark"));
}

// Where a tap lands: the topmost tappable item under it, its whole touch-sized hit area, and
// nothing through the current-time pin.
TEST_F(ScheduleGridTest, aTapOpensWhatIsDrawnOnTopUnderIt)
{
    // Names the sheet a tap should open. Both sheets are looked for after each tap, so opening the
    // wrong one fails as well.
    enum class Opens { course, deadline, nothing };
    struct Case {
        const char* name;
        const char* key;
        QPoint offset; // from the item's hit-area centre; a null key means from the grid's top left
        Opens opens;
    };
    // The short block's hit area spans rows 0 to 47 with its centre at 23, so the offset of -23
    // taps row 0. The visible box starts at 2.4, which puts that tap above the box but inside the
    // hit area.
    const Case cases[] = {
        { "a block's centre", "schedule-course-block-1-600-COMP2010", {}, Opens::course },
        { "a short block above its box", "schedule-course-block-2-480-TA", { 0, -23 }, Opens::course },
        { "a deadline marker", "schedule-deadline-marker-12", {}, Opens::deadline },
        { "the pin over today's block", "schedule-current-time-pin", {}, Opens::nothing },
        { "a day header", "schedule-day-header-2026-09-17", {}, Opens::nothing },
        { "an empty cell", nullptr, { 600, 580 }, Opens::nothing },
    };
    addTaCourse(taEntry("short", 2, 480, 510));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh page for each case keeps a sheet opened by the case before from being found
        // again.
        open(1200);
        // The offset of the empty cell counts from the grid's corner: 580 / 72 is just over 8
        // slots, so the tap lands shortly after 16:00.
        QPoint at = c.key ? centreOf(QString::fromLatin1(c.key)) + c.offset : area().topLeft() + c.offset;
        if (c.key) {
            ASSERT_TRUE(item(QString::fromLatin1(c.key)));
        }
        // Headers and empty cells take no pointer; the pin does, and does nothing with it.
        const bool takes = c.opens != Opens::nothing || QByteArray(c.key).contains("pin");
        // itemAt gives -1 where no item takes the pointer. The pin is in the way of the block
        // beneath it, so its own index is expected there and no sheet opens.
        EXPECT_EQ(canvas()->itemAt(at), takes ? canvas()->indexOf(QString::fromLatin1(c.key)) : -1);
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, at);
        settle();
        EXPECT_EQ(bool(find(QStringLiteral("schedule-course-detail-sheet"))), c.opens == Opens::course);
        EXPECT_EQ(bool(find(QStringLiteral("schedule-deadline-detail-sheet"))), c.opens == Opens::deadline);
    }
}

// A press is shown at once but opens nothing until the button is let go over the same item, so a
// user can still slide off to cancel.
TEST_F(ScheduleGridTest, pressingShowsThePressedLookAndLettingGoElsewhereOpensNothing)
{
    open(1200);
    const QString key = QStringLiteral("schedule-course-block-1-600-COMP2010");
    const QRect box = item(key)->hitRect();
    // Pictures of the same box before, during and after the press show that the pressed look
    // appears and then goes without a trace.
    const QImage idle = canvas()->grab(box).toImage();
    QTest::mousePress(canvas(), Qt::LeftButton, {}, box.center());
    EXPECT_TRUE(accessible(key)->state().pressed);
    EXPECT_NE(canvas()->grab(box).toImage(), idle);
    // The move names no changed button but carries the left one as held, which is what makes it a
    // drag and not a hover.
    QMouseEvent away(QEvent::MouseMove, QPointF(area().topLeft() + QPoint(600, 580)),
        canvas()->mapToGlobal(QPointF(area().topLeft() + QPoint(600, 580))), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(canvas(), &away);
    EXPECT_FALSE(accessible(key)->state().pressed);
    EXPECT_EQ(canvas()->grab(box).toImage(), idle);
    QTest::mouseRelease(canvas(), Qt::LeftButton, {}, area().topLeft() + QPoint(600, 580));
    settle();
    EXPECT_FALSE(find(QStringLiteral("schedule-course-detail-sheet")));
}

// Cursor, accessible state and pixels have to agree: items that open something react to the
// pointer, the pin and the headers do not.
TEST_F(ScheduleGridTest, hoveringATappableItemShowsThePointerAndItsHoverLook)
{
    struct Case {
        const char* name;
        const char* key;
        bool pointing;
    };
    const Case cases[] = {
        { "a block", "schedule-course-block-1-600-COMP2010", true },
        { "a marker", "schedule-deadline-marker-12", true },
        { "the pin", "schedule-current-time-pin", false },
        { "a header", "schedule-day-header-2026-09-14", false },
    };
    open(1200);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString key = QString::fromLatin1(c.key);
        ASSERT_TRUE(item(key));
        const QRect box = item(key)->hitRect();
        // The pointer first goes to an empty cell, so the idle picture does not contain a hover
        // look left from the case before.
        QTest::mouseMove(canvas(), area().topLeft() + QPoint(600, 580));
        const QImage idle = canvas()->grab(box).toImage();
        QTest::mouseMove(canvas(), box.center());
        EXPECT_EQ(canvas()->cursor().shape(), c.pointing ? Qt::PointingHandCursor : Qt::ArrowCursor);
        EXPECT_EQ(accessible(key)->state().hotTracked, c.pointing);
        // For the pin and the header this also checks the opposite, that hovering leaves the
        // picture exactly as it was.
        EXPECT_EQ(canvas()->grab(box).toImage() != idle, c.pointing);
        if (c.pointing) {
            // Saves a picture with 20 pixels around the item for viewing; no check depends on it.
            // The item's x goes into the name so the block and the marker get separate files.
            canvas()
                ->grab(box.adjusted(-20, -20, 20, 20))
                .save(QStringLiteral("/tmp/shots/schedule/schedule_grid_hover_") + QString::number(box.x())
                    + QStringLiteral(".png"));
        }
    }
}

// Tab walks the blocks and markers in their order, with a ring on the focused one; Space and Enter
// open it; Tab past the last one leaves the grid.
// The keyboard's ring on a grid block or marker and on a list card or link stands out clearly from
// what it surrounds in both themes (on the dark blocks a half-strength brand ring all but vanished).
TEST_F(ScheduleGridTest, theKeyboardsRingStandsOutInBothThemes)
{
    // The strongest contrast between the same pixel of two pictures.
    const auto strongest = [](const QImage& a, const QImage& b) {
        // 1 is the contrast of two equal colours, so unchanged pictures give 1. One clearly
        // changed pixel is enough to raise the result, which suits a thin ring.
        double best = 1.0;
        for (int y = 0; y < std::min(a.height(), b.height()); ++y) {
            for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
                best = std::max(best, contrastRatio(a.pixelColor(x, y), b.pixelColor(x, y)));
            }
        }
        return best;
    };
    for (const bool inDark : { false, true }) {
        SCOPED_TRACE(inDark ? "dark" : "light");
        dark = inDark;
        open(1200);
        navigator->activateWindow();
        QApplication::setActiveWindow(navigator.get());
        // Each opened window has to be active before focus is set, or the widgets would not really
        // receive it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(navigator.get()));
        for (const char* key : { "schedule-course-block-1-600-COMP2010", "schedule-deadline-marker-12" }) {
            const int index = canvas()->indexOf(QLatin1String(key));
            ASSERT_GE(index, 0) << key;
            // The item's rectangle is mapped into the window, because both pictures are taken from
            // the window and so include what lies behind the grid.
            const QRect box(canvas()->mapTo(navigator.get(), canvas()->items().at(index).rect.topLeft()),
                canvas()->items().at(index).rect.size());
            // Focus is parked on a button outside the grid, so the first picture shows the item
            // without its ring.
            find(QStringLiteral("schedule-ta-action"))->setFocus(Qt::TabFocusReason);
            settle();
            const QImage unfocused = navigator->grab(box).toImage();
            canvas()->focusItem(index);
            settle();
            const double grid = strongest(navigator->grab(box).toImage(), unfocused);
            EXPECT_GE(grid, 3.0) << key << " " << grid;
        }
        page->setWeekLayoutPreference(ScheduleWeekLayoutMode::list);
        settle();
        for (const char* key :
            { "schedule-list-2026-09-16-course-COMP2010-600", "schedule-teacher-link-Dr. Li、Prof. Wang" }) {
            const QString name = QString::fromUtf8(key);
            // A teacher link sits inside a course card, so its search is given that card's name.
            // The card itself is searched with an empty one.
            const CardHit hit = findCard(name,
                name.startsWith(QStringLiteral("schedule-teacher-link-"))
                    ? QStringLiteral("schedule-list-2026-09-16-course-COMP2010-600")
                    : QString());
            ASSERT_TRUE(hit) << key;
            // Must come before the box is worked out: scrolling moves the card within the window,
            // and a card outside the view would not be in the picture.
            page->scrollArea()->ensureWidgetVisible(hit.list);
            settle();
            const QRect box(hit.list->mapTo(navigator.get(), hit.area.rect.topLeft()), hit.area.rect.size());
            find(QStringLiteral("schedule-ta-action"))->setFocus(Qt::TabFocusReason);
            settle();
            // The box is widened by 6 pixels on the left so that a ring reaching beyond the card's
            // or link's edge is in the picture. Both pictures use the same box, since they are
            // compared pixel by pixel.
            const QImage unfocused = navigator->grab(box.adjusted(-6, 0, 0, 0)).toImage();
            hit.list->setFocus(Qt::TabFocusReason); // Tab enters on the first card
            hit.list->focusArea(hit.index, Qt::TabFocusReason);
            settle();
            const double list = strongest(navigator->grab(box.adjusted(-6, 0, 0, 0)).toImage(), unfocused);
            EXPECT_GE(list, 3.0) << key << " " << list;
        }
        // The next round looks for the canvas right after opening, so the layout is set back to
        // the grid.
        page->setWeekLayoutPreference(ScheduleWeekLayoutMode::grid);
        settle();
    }
}

// Tab enters on the first tappable item and Backtab on the last. Space and Enter are each tried
// once, and a full walk with Tab follows.
TEST_F(ScheduleGridTest, theKeyboardWalksTheTappableItems)
{
    struct Case {
        const char* name;
        Qt::FocusReason reason;
        Qt::Key key;
        const char* focused; // the item focused on entering
        const char* opens;
    };
    const Case cases[] = {
        { "Tab in, Space", Qt::TabFocusReason, Qt::Key_Space, "schedule-course-block-1-600-COMP2010",
            "schedule-course-detail-sheet" },
        { "Backtab in, Enter", Qt::BacktabFocusReason, Qt::Key_Return, "schedule-deadline-marker-12",
            "schedule-deadline-detail-sheet" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(1200);
        activate();
        const QString key = QString::fromLatin1(c.focused);
        const QRect box = item(key)->hitRect();
        const QImage unfocused = canvas()->grab(box).toImage();
        canvas()->setFocus(c.reason);
        ASSERT_TRUE(canvas()->hasFocus());
        // The focus is checked in three ways: the canvas's own index, the item's accessible state
        // and the focus child that the grid reports.
        EXPECT_EQ(canvas()->focusedItem(), canvas()->indexOf(key));
        EXPECT_TRUE(accessible(key)->state().focused);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(canvas())->focusChild(), accessible(key));
        EXPECT_NE(canvas()->grab(box).toImage(), unfocused);
        shoot(QStringLiteral("schedule_grid_focus_") + QString::number(int(c.reason)));
        QTest::keyClick(canvas(), c.key);
        settle();
        EXPECT_TRUE(find(QString::fromLatin1(c.opens)));
    }

    // The cases above end with a sheet open, so the walk starts on a new page.
    open(1200);
    activate();
    QList<int> tappable;
    for (int i = 0; i < canvas()->items().size(); ++i) {
        if (canvas()->items()[i].tappable()) {
            tappable.append(i);
        }
    }
    ASSERT_GE(tappable.size(), 3);
    canvas()->setFocus(Qt::TabFocusReason);
    QList<int> walked { canvas()->focusedItem() };
    // The length limit ends the loop if Tab never leaves the grid. The list is then one entry too
    // long and the comparison below fails instead of the test hanging.
    while (canvas()->hasFocus() && walked.size() <= tappable.size()) {
        QTest::keyClick(canvas(), Qt::Key_Tab);
        // The Tab that leaves the grid focuses none of its items and is not recorded.
        if (canvas()->hasFocus()) {
            walked.append(canvas()->focusedItem());
        }
    }
    EXPECT_EQ(walked, tappable);
    EXPECT_FALSE(canvas()->hasFocus());
}

// Assistive tools read one child per named item with its role, names and place, find it under a
// point, and can press the tappable ones.
TEST_F(ScheduleGridTest, assistiveToolsReadAndPressTheDrawnItems)
{
    // Each case names an item, the week to show and what a screen reader should get from it. A
    // null sheet means the item must offer no action.
    struct Case {
        const char* key;
        int weeks; // from the current week
        QAccessible::Role role;
        const char* name;
        const char* description;
        const char* opens;
    };
    const Case cases[] = {
        { "schedule-day-header-2026-09-16", 0, QAccessible::ColumnHeader, "周三 9/16", "", nullptr },
        { "schedule-holiday-block-2026-09-25", 1, QAccessible::StaticText, "9/25 中秋假期", "", nullptr },
        { "schedule-course-block-2-840-MATH1020", 0, QAccessible::Button, "课程：Linear Algebra",
            "周二 14:00-15:50，Zhao", "schedule-course-detail-sheet" },
        { "schedule-deadline-marker-12", 0, QAccessible::Button, "DDL：Quiz 1", "截止时间 9月18日 12:00",
            "schedule-deadline-detail-sheet" },
        { "schedule-current-time-pin", 0, QAccessible::StaticText, "当前时间 10:05", "", nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        open(1200);
        page->shiftWeek(c.weeks);
        settle();
        const QString key = QString::fromLatin1(c.key);
        QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(canvas());
        ASSERT_TRUE(grid);
        EXPECT_EQ(grid->text(QAccessible::Name), QStringLiteral("课表横表视图"));
        QAccessibleInterface* child = accessible(key);
        ASSERT_TRUE(child);
        // Index and child must lead to each other in both directions, since assistive tools walk
        // the tree either way.
        const int index = grid->indexOfChild(child);
        ASSERT_GE(index, 0);
        EXPECT_EQ(grid->child(index), child);
        EXPECT_EQ(child->parent(), grid);
        EXPECT_EQ(child->role(), c.role);
        EXPECT_EQ(child->text(QAccessible::Name), QString::fromUtf8(c.name));
        EXPECT_EQ(child->text(QAccessible::Description), QString::fromUtf8(c.description));
        const QRect hit = item(key)->hitRect();
        // The accessible place is the whole hit area in screen coordinates, so it matches where a
        // tap would work.
        EXPECT_EQ(child->rect(), QRect(canvas()->mapToGlobal(hit.topLeft()), hit.size()));
        EXPECT_EQ(grid->childAt(child->rect().center().x(), child->rect().center().y()), child);
        QAccessibleActionInterface* actions = child->actionInterface();
        // Only items that open a sheet have an action interface; headers, holidays and the pin are
        // there to be read.
        EXPECT_EQ(bool(actions), c.opens != nullptr);
        if (actions) {
            EXPECT_TRUE(child->state().focusable);
            // Pressing through the accessible action has to open the same sheet as a tap, without
            // any pointer position.
            actions->doAction(QAccessibleActionInterface::pressAction());
            settle();
            EXPECT_TRUE(find(QString::fromLatin1(c.opens)));
        }
    }
    // Every named item, and only those, is a child.
    open(1200);
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(canvas());
    // The expected number is counted from the drawn items themselves, so it stays right when the
    // fixture's data changes.
    int named = 0;
    for (const ScheduleGridItem& shown : canvas()->items()) {
        named += shown.name.isEmpty() ? 0 : 1;
    }
    EXPECT_EQ(grid->childCount(), named);
    // The background is drawn like the other items but has no name, so it must not show up among
    // the children.
    EXPECT_FALSE(accessible(QStringLiteral("schedule-grid-background")));
}

// The pin moves on a tick without a new board, and the grid shows it at its new place.
TEST_F(ScheduleGridTest, aTickRepaintsThePinInPlace)
{
    open(1200);
    ScheduleGridCanvas* before = canvas();
    const QString pin = QStringLiteral("schedule-current-time-pin");
    const QRect from = item(pin)->hitRect();
    const QImage first = canvas()->grab(from).toImage();
    clock->advance(std::chrono::minutes(95));
    // The page keeps its default clock interval here; thirty seconds are enough for a tick to pick
    // up the new time.
    timers.advance(30s);
    settle();
    // The same canvas pointer shows that the board was not rebuilt, so a tick costs only a repaint
    // and keyboard focus or scrolling need not be restored.
    EXPECT_EQ(canvas(), before);
    const QRect to = item(pin)->hitRect();
    // 10:05 plus 95 minutes is 11:40, at 3 * 72 + 40 / 50 * 72 = 273.6 pixels against 151.2. The
    // pin has left its old box entirely, so the next check can ask for a changed picture there.
    EXPECT_GT(to.top(), from.bottom());
    EXPECT_NE(canvas()->grab(from).toImage(), first);
    EXPECT_EQ(canvas()->grab(to).toImage().size(), first.size());
    // The hit test has to follow the pin too, or taps would still be answered for its old place.
    EXPECT_EQ(canvas()->itemAt(to.center()), canvas()->indexOf(pin));
}

} // namespace
} // namespace orvu
