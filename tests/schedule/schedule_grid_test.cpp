#include "schedule/schedule_page_fixture.h"

#include "pages/schedule/schedule_cards.h"
#include "pages/schedule/schedule_preferences.h"
#include "pages/schedule/schedule_week_board.h"
#include "state/app_theme_mode_controller.h"
#include "support/qt_printers.h"
#include "support/scoped_time_zone.h"
#include "widgets/orvu_liquid_glass.h"
#include "widgets/orvu_text.h"

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QLayout>
#include <QTextDocument>

namespace orvu {
namespace {

using namespace test;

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
        EXPECT_DOUBLE_EQ(m.columnWidth, (c.boardWidth - c.axis) / c.days) << c.width;
    }
    const ScheduleBoardMetrics list = ScheduleBoardMetrics::compute(400, 1, ScheduleWeekLayoutMode::list, 7);
    EXPECT_DOUBLE_EQ(list.axisWidth, 0);
    EXPECT_FALSE(list.horizontalScroll);
    EXPECT_DOUBLE_EQ(ScheduleBoardMetrics::compute(900, 1, ScheduleWeekLayoutMode::grid, 7).slotHeight, 72);
    EXPECT_DOUBLE_EQ(ScheduleBoardMetrics::compute(400, 1, ScheduleWeekLayoutMode::grid, 5).slotHeight, 64);
}

class ScheduleGridTest : public SchedulePageTest {
protected:
    QWidget* area() const { return find(QStringLiteral("schedule-grid-area")); }
    const ScheduleWeekBoard* board() const { return find<ScheduleWeekBoard>(QStringLiteral("schedule-week-board")); }
};

TEST_F(ScheduleGridTest, meetingBlocksStandInTheirDayColumnsAndOpenTheirSheet)
{
    open(1200);
    const ScheduleBoardMetrics& m = board()->metrics();
    EXPECT_EQ(board()->visibleDays().size(), 7);
    auto* block = find<QAbstractButton>(QStringLiteral("schedule-course-block-1-600-COMP2010"));
    ASSERT_TRUE(block);
    EXPECT_EQ(block->accessibleName(), QStringLiteral("课程：Data Structures"));
    EXPECT_EQ(block->accessibleDescription(), QStringLiteral("周一 10:00-11:50，T2-301"));
    EXPECT_NEAR(block->x(), m.axisWidth, 1);
    EXPECT_NEAR(block->y(), 2 * m.slotHeight, 1);
    EXPECT_NEAR(block->width(), m.columnWidth, 1);
    // A meeting without a room shows its teacher.
    auto* math = find<QAbstractButton>(QStringLiteral("schedule-course-block-2-840-MATH1020"));
    ASSERT_TRUE(math);
    EXPECT_EQ(math->accessibleDescription(), QStringLiteral("周二 14:00-15:50，Zhao"));
    // Sunday the 20th teaches Friday's timetable.
    auto* makeUp = find<QAbstractButton>(QStringLiteral("schedule-course-block-7-480-ENG1001"));
    ASSERT_TRUE(makeUp);
    EXPECT_NEAR(makeUp->x(), m.axisWidth + 6 * m.columnWidth, 1);

    click(block);
    QWidget* sheet = find(QStringLiteral("schedule-course-detail-sheet"));
    ASSERT_TRUE(sheet);
}

TEST_F(ScheduleGridTest, todayHasItsHighlightHeaderToneAndTheCurrentTimePin)
{
    open(1200);
    const ScheduleBoardMetrics& m = board()->metrics();
    QWidget* highlight = find(QStringLiteral("schedule-grid-today-highlight"));
    ASSERT_TRUE(highlight);
    EXPECT_NEAR(highlight->x(), m.axisWidth + 2 * m.columnWidth, 1);
    QWidget* pin = find(QStringLiteral("schedule-current-time-pin"));
    ASSERT_TRUE(pin);
    EXPECT_EQ(pin->accessibleName(), QStringLiteral("当前时间 10:05"));
    EXPECT_EQ(pin->toolTip(), QStringLiteral("当前时间 10:05"));
    const double expectedTop = 2 * m.slotHeight + 5.0 / 50 * m.slotHeight - m.currentMarkerSize / 2;
    EXPECT_NEAR(pin->property("markerTop").toDouble(), expectedTop, 0.01);
    const ScheduleTodayTone tone = *scheduleTodayTone(page);
    EXPECT_EQ(find(QStringLiteral("schedule-day-header-2026-09-16"))->property("toneForeground").value<QColor>(),
        tone.accent);
    // Monday has meetings and no deadlines: the meetings tone.
    EXPECT_EQ(find(QStringLiteral("schedule-day-header-2026-09-14"))->property("toneForeground").value<QColor>(),
        QColor::fromRgba(orvuTheme(page).brand));

    click(QStringLiteral("schedule-next-week"));
    EXPECT_FALSE(find(QStringLiteral("schedule-current-time-pin")));
    EXPECT_FALSE(find(QStringLiteral("schedule-grid-today-highlight")));
}

TEST_F(ScheduleGridTest, theTodayHighlightFollowsTheAppearanceSettings)
{
    auto store = std::make_shared<InMemoryPreferences>();
    AppThemeModeController themeMode(store);
    open(1200);
    OrvuLiquidGlassScope::install(navigator.get(), &themeMode);
    page->shiftWeek(1);
    page->shiftWeek(-1);
    settle();
    EXPECT_TRUE(find(QStringLiteral("schedule-grid-today-highlight")));
    await(themeMode.setScheduleTodayAccent(ScheduleTodayAccent::teal));
    settle();
    EXPECT_EQ(find(QStringLiteral("schedule-day-header-2026-09-16"))->property("toneForeground").value<QColor>(),
        QColor::fromRgba(0xFF087A6A));
    await(themeMode.setScheduleTodayHighlightEnabled(false));
    settle();
    EXPECT_FALSE(find(QStringLiteral("schedule-grid-today-highlight")));
    EXPECT_TRUE(find(QStringLiteral("schedule-current-time-pin")));
    // Today's header returns to its own tone: a class and a deadline.
    EXPECT_EQ(find(QStringLiteral("schedule-day-header-2026-09-16"))->property("toneForeground").value<QColor>(),
        scheduleMix(QColor::fromRgba(orvuTheme(page).brand), QColor::fromRgba(orvuTheme(page).danger), 0.44));
}

TEST_F(ScheduleGridTest, shortAndEarlyBlocksKeepATouchSizedHitArea)
{
    addTaCourse(taEntry("short", 2, 480, 510));
    addTaCourse(taEntry("early", 4, 360, 420));
    open(1200);
    QWidget* shortBlock = find(QStringLiteral("schedule-course-block-2-480-TA"));
    ASSERT_TRUE(shortBlock);
    EXPECT_EQ(shortBlock->y(), 0);
    EXPECT_EQ(shortBlock->height(), 48);
    EXPECT_NEAR(shortBlock->property("visibleHeight").toDouble(), 43.2, 0.001);
    EXPECT_NEAR(shortBlock->property("visibleTop").toDouble(), 2.4, 0.001);
    QWidget* early = find(QStringLiteral("schedule-course-block-4-360-TA"));
    ASSERT_TRUE(early);
    EXPECT_EQ(early->y(), 0);
    EXPECT_EQ(early->height(), 48);
    EXPECT_DOUBLE_EQ(early->property("visibleHeight").toDouble(), 1);
}

TEST_F(ScheduleGridTest, pinPositionsAtTheEdgesOfTheDay)
{
    struct Case {
        int hour;
        int minute;
        bool bottom;
    };
    for (const Case c : { Case { 7, 30, false }, Case { 23, 0, true } }) {
        session.items.clear();
        clock->set(orvuCampusClockToUtc(CampusDateTime::fromFields(2026, 9, 16, c.hour, c.minute)));
        open(1200);
        const ScheduleBoardMetrics& m = board()->metrics();
        QWidget* pin = find(QStringLiteral("schedule-current-time-pin"));
        ASSERT_TRUE(pin);
        const double expected = c.bottom ? 14 * m.slotHeight - m.currentMarkerSize : 0;
        EXPECT_NEAR(pin->property("markerTop").toDouble(), expected, 0.01) << c.hour;
    }
}

TEST_F(ScheduleGridTest, holidaysFillTheirColumnAndTaCoursesStandOverThem)
{
    addTaCourse(taEntry("fri", 5, 1140, 1230, std::nullopt, "Lab 3"));
    open(1200);
    click(QStringLiteral("schedule-next-week"));
    QWidget* holiday = find(QStringLiteral("schedule-holiday-block-2026-09-25"));
    ASSERT_TRUE(holiday);
    EXPECT_EQ(holiday->accessibleName(), QStringLiteral("9/25 中秋假期"));
    EXPECT_EQ(holiday->height(), area()->height());
    // The timetable's Friday class is gone; the TA course of that Friday stands over the holiday.
    EXPECT_FALSE(find(QStringLiteral("schedule-course-block-5-480-ENG1001")));
    QWidget* ta = find(QStringLiteral("schedule-course-block-5-1140-TA"));
    ASSERT_TRUE(ta);
    EXPECT_EQ(ta->accessibleDescription(), QStringLiteral("周五 19:00-20:30，Lab 3"));
    const QList<QWidget*> stack = area()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    EXPECT_GT(stack.indexOf(ta), stack.indexOf(holiday));
}

TEST_F(ScheduleGridTest, aDeadlineNamedLikeMarkupShowsItsTagsInTheTooltip)
{
    const ScopedTimeZone zone("Asia/Shanghai");
    session.items = { localDeadline(33, { 2026, 9, 15 }, { 9, 0 }, QStringLiteral("<b>作业</b>")) };
    open(1200);
    auto* marker = find<QAbstractButton>(QStringLiteral("schedule-deadline-marker-33"));
    ASSERT_TRUE(marker);
    // What the tooltip shows: Qt renders a tip as rich text whenever it looks like markup.
    QTextDocument shown;
    shown.setHtml(marker->toolTip());
    EXPECT_EQ(shown.toPlainText(), QStringLiteral("<b>作业</b>\n9月15日 09:00"));
}

TEST_F(ScheduleGridTest, deadlineMarkersOpenTheirSheetAndFollowTheSwitch)
{
    const ScopedTimeZone zone("Asia/Shanghai");
    TimelineItem overdue = localDeadline(31, { 2026, 9, 15 }, { 9, 0 }, QStringLiteral("Missed essay"));
    overdue.overdue = true;
    session.items = { overdue, localDeadline(32, { 2026, 9, 15 }, { 22, 55 }, QStringLiteral("Late task")) };
    open(1200);
    const ScheduleBoardMetrics& m = board()->metrics();
    // The 22:55 deadline adds a slot 22:00-22:55.
    EXPECT_EQ(area()->height(), int(std::ceil(15 * m.slotHeight)));
    auto* marker = find<QAbstractButton>(QStringLiteral("schedule-deadline-marker-31"));
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->toolTip(), QStringLiteral("Missed essay\n9月15日 09:00"));
    EXPECT_EQ(marker->accessibleName(), QStringLiteral("DDL：Missed essay"));
    EXPECT_EQ(marker->accessibleDescription(), QStringLiteral("截止时间 9月15日 09:00"));
    EXPECT_EQ(find(QStringLiteral("schedule-day-header-2026-09-15"))->property("toneForeground").value<QColor>(),
        scheduleMix(QColor::fromRgba(orvuTheme(page).brand), QColor::fromRgba(orvuTheme(page).danger), 0.44));

    click(marker);
    ASSERT_TRUE(find(QStringLiteral("schedule-deadline-detail-sheet")));
    navigator->pop();
    settle();

    click(QStringLiteral("schedule-deadline-toggle"));
    EXPECT_FALSE(find(QStringLiteral("schedule-deadline-marker-31")));
    // Hidden deadlines still add their slot (the switch rebuilt the board: m went with the old one).
    EXPECT_EQ(area()->height(), int(std::ceil(15 * board()->metrics().slotHeight)));
    EXPECT_EQ(find(QStringLiteral("schedule-day-header-2026-09-15"))->property("toneForeground").value<QColor>(),
        QColor::fromRgba(orvuTheme(page).brand));
}

TEST_F(ScheduleGridTest, aNarrowGridHidesAnEmptyWeekendAndTodayWhenHidden)
{
    session.table->courses.removeLast(); // no make-up Sunday class
    clock->set(orvuCampusClockToUtc(CampusDateTime::fromFields(2026, 9, 13, 10, 0))); // a Sunday
    session.items.clear();
    open(600);
    EXPECT_EQ(board()->visibleDays().size(), 5);
    EXPECT_TRUE(board()->metrics().compact == false);
    EXPECT_FALSE(find(QStringLiteral("schedule-current-time-pin")));
    EXPECT_FALSE(find(QStringLiteral("schedule-grid-today-highlight")));
    EXPECT_FALSE(find(QStringLiteral("schedule-day-header-2026-09-13")));
    // The exams of the week sit above the grid with their dates.
    click(QStringLiteral("schedule-next-week"));
    QWidget* exams = find(QStringLiteral("schedule-exam-section"));
    ASSERT_TRUE(exams);
    EXPECT_EQ(exams->findChild<OrvuText*>(QStringLiteral("schedule-exam-time"))->text(),
        QStringLiteral("9月17日 周四 · 09:00-11:00"));
}

TEST_F(ScheduleGridTest, theNextWeekSlidesInFromTheRightAndFadesIn)
{
    animations = true;
    open(1200);
    click(QStringLiteral("schedule-next-week"));
    QWidget* board = find(QStringLiteral("schedule-week-board"));
    ASSERT_TRUE(board);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(board->graphicsEffect());
    ASSERT_TRUE(effect);
    EXPECT_GT(effect->opacity(), 0.6);
    EXPECT_LT(effect->opacity(), 1.0);
    EXPECT_GT(board->parentWidget()->layout()->contentsMargins().left(), 12);
    spin(400ms);
    EXPECT_FALSE(board->graphicsEffect());
    EXPECT_EQ(board->parentWidget()->layout()->contentsMargins().left(), 12);
}

TEST_F(ScheduleGridTest, theClockMovesThePinButNeverTheWeek)
{
    SchedulePageOptions options;
    options.clockInterval = 40ms;
    open(1200, 800, std::move(options));
    EXPECT_TRUE(page->clockTimer()->isActive());
    clock->advance(std::chrono::minutes(70));
    timers.advance(39ms);
    EXPECT_EQ(find(QStringLiteral("schedule-current-time-pin"))->accessibleName(), QStringLiteral("当前时间 10:05"));
    timers.advance(1ms);
    settle();
    ASSERT_TRUE(find(QStringLiteral("schedule-current-time-pin")));
    EXPECT_EQ(find(QStringLiteral("schedule-current-time-pin"))->accessibleName(), QStringLiteral("当前时间 11:15"));
    // Into the next week: the shown week stays, and it is no longer the current one.
    clock->advance(std::chrono::hours(24 * 5));
    timers.advance(40ms);
    settle();
    EXPECT_EQ(page->visibleWeekStart(), QDate(2026, 9, 14));
    EXPECT_FALSE(find(QStringLiteral("schedule-current-time-pin")));
}

TEST_F(ScheduleGridTest, locateScrollsToTheCurrentTime)
{
    clock->set(orvuCampusClockToUtc(CampusDateTime::fromFields(2026, 9, 16, 20, 0)));
    SchedulePage& schedule = open(1200, 600);
    QScrollBar* bar = schedule.scrollArea()->verticalScrollBar();
    EXPECT_EQ(bar->value(), 0);
    click(QStringLiteral("schedule-locate-action"));
    settle();
    EXPECT_GT(bar->value(), 0);
}

TEST_F(ScheduleGridTest, screenshotsAtTheThreeWindowClasses)
{
    addTaCourse(taEntry("wed", 3, 1140, 1230, std::nullopt, "Lab 3"));
    struct Shot {
        int width;
        const char* name;
    };
    for (const Shot shot : { Shot { 420, "schedule_compact_grid" }, Shot { 860, "schedule_medium_grid" },
             Shot { 1280, "schedule_expanded_grid" } }) {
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
}

} // namespace
} // namespace orvu
