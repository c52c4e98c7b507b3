/*
 * Checks the schedule page as a whole: week navigation and its picker, the toolbar, both layouts,
 * loading and error panels, refresh, scrolling and the way to the TA course manager. A test sets
 * the fake session, clock or stored preferences, calls open(), acts through clicks, keys, wheel or
 * drags, and reads widgets, stored values and the requests the session recorded. Changes made to
 * the session after open() reach the page through session.notify(), followed by settle(). Widgets
 * are often looked up again after a step, since the page may have rebuilt them.
 */
#include "schedule/schedule_page_fixture.h"

#include "pages/page_top_bar.h"
#include "pages/schedule/schedule_preferences.h"
#include "pages/schedule/schedule_week_board.h"
#include "pages/ta_courses/ta_course_manager_page.h"
#include "support/contrast.h"
#include "support/qt_printers.h"
#include "support/scoped_time_zone.h"
#include "widgets/orvu_icon_button.h"
#include "widgets/orvu_modal_frame.h"
#include "widgets/orvu_notice.h"
#include "widgets/orvu_state_panel.h"
#include "widgets/orvu_text.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QHash>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace orvu {
namespace {

using namespace test;

// Collects the texts in child order, skipping those hidden somewhere below the window. The default
// name is a null string, which matches children of any name. isVisibleTo() asks whether a text
// would show if the window did, so the window's own state plays no part. root must not be null.
QStringList texts(const QWidget* root, const QString& name = {})
{
    QStringList result;
    for (const OrvuText* text : root->findChildren<OrvuText*>(name)) {
        if (text->isVisibleTo(root->window())) {
            result.append(text->text());
        }
    }
    return result;
}

TEST_F(SchedulePageTest, opensOnTheCurrentCampusWeekAndMovesBetweenWeeks)
{
    SchedulePage& schedule = open(1200);
    // The clock stands on Wednesday the 16th, so the week starts on Monday the 14th.
    EXPECT_EQ(schedule.visibleWeekStart(), QDate(2026, 9, 14));
    EXPECT_EQ(weekTitle(), QStringLiteral("9/14 - 9/20"));

    click(QStringLiteral("schedule-next-week"));
    EXPECT_EQ(weekTitle(), QStringLiteral("9/21 - 9/27"));
    // The sign follows the last step: 1 after going forward, and -1 below after two steps back
    // from 9/21 to 9/7.
    EXPECT_EQ(schedule.weekSlideDirection(), 1);
    click(QStringLiteral("schedule-previous-week"));
    click(QStringLiteral("schedule-previous-week"));
    EXPECT_EQ(weekTitle(), QStringLiteral("9/7 - 9/13"));
    EXPECT_EQ(schedule.weekSlideDirection(), -1);

    // Locating returns to the week of the clock from wherever the page stands, here one week
    // forward from 9/7.
    click(QStringLiteral("schedule-locate-action"));
    EXPECT_EQ(weekTitle(), QStringLiteral("9/14 - 9/20"));
    EXPECT_EQ(find(QStringLiteral("schedule-locate-action"))->toolTip(), QStringLiteral("回到当前"));
}

TEST_F(SchedulePageTest, aCampusMondayJustAfterMidnightOpensTheNewWeekWhateverTheComputersZone)
{
    const ScopedTimeZone zone("America/Los_Angeles");
    // Set before open(), which passes the clock to the page. At this instant it is still Sunday
    // the 20th in Los Angeles, so a week taken from the computer's date would read 9/14 - 9/20.
    clock->set(orvuCampusClockToUtc(CampusDateTime::fromFields(2026, 9, 21, 0, 30)));
    open(1200);
    EXPECT_EQ(weekTitle(), QStringLiteral("9/21 - 9/27"));
}

TEST_F(SchedulePageTest, theWeekPickerMovesToThePickedWeekAndCancellingChangesNothing)
{
    SchedulePage& schedule = open(1200);
    click(QStringLiteral("schedule-week-picker"));
    auto* calendar = find<QCalendarWidget>(QStringLiteral("schedule-week-picker-calendar"));
    ASSERT_TRUE(calendar);
    EXPECT_EQ(calendar->minimumDate(), QDate(2020, 1, 1));
    EXPECT_EQ(calendar->maximumDate(), QDate(2035, 12, 31));
    // The picker starts on the Monday of the visible week, not on today, the 16th.
    EXPECT_EQ(calendar->selectedDate(), QDate(2026, 9, 14));
    click(QStringLiteral("schedule-week-picker-cancel"));
    EXPECT_EQ(schedule.visibleWeekStart(), QDate(2026, 9, 14));

    click(QStringLiteral("schedule-week-picker"));
    calendar = find<QCalendarWidget>(QStringLiteral("schedule-week-picker-calendar"));
    ASSERT_TRUE(calendar);
    // A Thursday in a week that crosses the year's end: the title runs from Monday 28 December to
    // Sunday 3 January.
    calendar->setSelectedDate(QDate(2026, 12, 31));
    click(QStringLiteral("schedule-week-picker-confirm"));
    EXPECT_EQ(weekTitle(), QStringLiteral("12/28 - 1/3"));
}

// From the keyboard alone: Enter on the week title opens the picker with the keys on its days, the
// arrows move the day and Enter picks it; Escape leaves the week as it was.
TEST_F(SchedulePageTest, theWeekPickerIsWorkedFromTheKeyboard)
{
    open(1200);
    navigator->activateWindow();
    // The keys below go to QApplication::focusWidget(), which needs an active window of this
    // application.
    QApplication::setActiveWindow(navigator.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(navigator.get()));
    // Sends the key to whatever has the focus, so each step also proves where the focus went.
    // Inside this test it hides the fixture's press(), which clicks.
    const auto press = [this](Qt::Key key) {
        QWidget* target = QApplication::focusWidget();
        ASSERT_TRUE(target);
        QTest::keyClick(target, key);
        settle();
    };
    QWidget* title = find(QStringLiteral("schedule-week-picker"));
    title->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Return);
    ASSERT_TRUE(find<QCalendarWidget>(QStringLiteral("schedule-week-picker-calendar")));
    press(Qt::Key_Down); // the same weekday a week later
    press(Qt::Key_Return);
    EXPECT_FALSE(find<QCalendarWidget>(QStringLiteral("schedule-week-picker-calendar")));
    EXPECT_EQ(weekTitle(), QStringLiteral("9/21 - 9/27"));

    // There is no new setFocus() here: the key must reach the week title again, so closing the
    // picker has to give the focus back.
    press(Qt::Key_Return);
    ASSERT_TRUE(find<QCalendarWidget>(QStringLiteral("schedule-week-picker-calendar")));
    press(Qt::Key_Down);
    // Down had moved the day a week on by then; Escape drops that move and the title stays.
    press(Qt::Key_Escape);
    EXPECT_FALSE(find<QCalendarWidget>(QStringLiteral("schedule-week-picker-calendar")));
    EXPECT_EQ(weekTitle(), QStringLiteral("9/21 - 9/27"));
}

TEST_F(SchedulePageTest, theWeekPickerSpeaksChineseInTheThemesColours)
{
    for (const bool inDark : { false, true }) {
        SCOPED_TRACE(inDark ? "dark" : "light");
        dark = inDark;
        open(1200);
        click(QStringLiteral("schedule-week-picker"));
        auto* calendar = find<QCalendarWidget>(QStringLiteral("schedule-week-picker-calendar"));
        ASSERT_TRUE(calendar);
        // These object names are the ones QCalendarWidget gives its own inner widgets.
        auto* month = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
        auto* previous = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_prevmonth"));
        auto* next = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_nextmonth"));
        ASSERT_TRUE(month && previous && next);
        EXPECT_EQ(month->text(), QStringLiteral("九月"));
        EXPECT_EQ(previous->toolTip(), QStringLiteral("上个月"));
        EXPECT_EQ(next->toolTip(), QStringLiteral("下个月"));
        const OrvuThemeExtension& t = orvuTheme(page);
        // The month bar and the day table are the dialog's surface, not the platform's blue and white.
        const QImage picture = calendar->grab().toImage();
        QHash<QRgb, int> counts;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                ++counts[picture.pixel(x, y)];
            }
        }
        // Dereferencing a QHash iterator gives the value, so max_element compares the counts, and
        // key() is the colour of the winner.
        const QRgb commonest = std::max_element(counts.cbegin(), counts.cend()).key();
        EXPECT_EQ(QColor(commonest).name(), QColor::fromRgba(t.surface).name());
        const QImage bar = picture.copy(0, 0, picture.width(), month->geometry().bottom());
        const QImage arrow = previous->grab().toImage();
        // The arrows are drawn in the text colour.
        bool textColoured = false;
        // Edges are blended when drawn, so a channel may differ by up to 23 from the text colour.
        // The loops stop at the first pixel that fits.
        for (int y = 0; y < arrow.height() && !textColoured; ++y) {
            for (int x = 0; x < arrow.width() && !textColoured; ++x) {
                const QColor c = arrow.pixelColor(x, y);
                textColoured = std::abs(c.red() - qRed(t.textPrimary)) < 24
                    && std::abs(c.green() - qGreen(t.textPrimary)) < 24
                    && std::abs(c.blue() - qBlue(t.textPrimary)) < 24;
            }
        }
        EXPECT_TRUE(textColoured);
        // The weekday names stand out from their row, Monday first.
        auto* days = calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
        ASSERT_TRUE(days);
        // Row 0 of this table holds the weekday names, not days, and column 0 is Monday.
        const QRect monday = days->visualRect(days->model()->index(0, 0));
        const QImage row = days->viewport()->grab(monday).toImage();
        // 1.0 is the ratio of two equal colours. The corner pixel stands for the background and
        // the pixel with the highest ratio against it for the text; 3.0 is the least that passes.
        double strongest = 1.0;
        for (int y = 0; y < row.height(); ++y) {
            for (int x = 0; x < row.width(); ++x) {
                strongest = std::max(strongest, test::contrastRatio(row.pixelColor(x, y), row.pixelColor(0, 0)));
            }
        }
        EXPECT_GE(strongest, 3.0);
        EXPECT_EQ(days->model()->data(days->model()->index(0, 0)).toString(), QStringLiteral("周一"));
        EXPECT_EQ(QColor(bar.pixel(bar.width() / 2, 2)).name(), QColor::fromRgba(t.surface).name());
        click(QStringLiteral("schedule-week-picker-cancel"));
    }
}

TEST_F(SchedulePageTest, enterPressesTheFocusedToolbarControlAsSpaceDoes)
{
    SchedulePage& schedule = open(1200);
    // Finds the control anew for each key. A missing one is reported by EXPECT and skipped by the
    // if, so the later controls are still tried.
    const auto press = [&](const char* key) {
        QWidget* control = find(QLatin1String(key));
        EXPECT_TRUE(control) << key;
        if (control) {
            control->setFocus(Qt::TabFocusReason);
            QTest::keyClick(control, Qt::Key_Return);
            settle();
        }
    };
    press("schedule-next-week");
    EXPECT_EQ(weekTitle(), QStringLiteral("9/21 - 9/27"));
    press("schedule-previous-week");
    EXPECT_EQ(weekTitle(), QStringLiteral("9/14 - 9/20"));
    // From here on the page is in list layout, and the remaining controls are pressed in that
    // state.
    press("schedule-view-toggle");
    EXPECT_EQ(schedule.layoutMode(), ScheduleWeekLayoutMode::list);
    press("schedule-deadline-toggle");
    // The tooltip names the next action, so "显示" means that the deadlines are now hidden.
    EXPECT_EQ(find(QStringLiteral("schedule-deadline-toggle"))->toolTip(), QStringLiteral("显示 DDL"));
    press("schedule-week-picker");
    EXPECT_TRUE(find<QCalendarWidget>(QStringLiteral("schedule-week-picker-calendar")));
}

TEST_F(SchedulePageTest, theLayoutSwitchShowsTheListAndIsKeptPerAccount)
{
    SchedulePage& schedule = open(1200);
    auto* toggle = find(QStringLiteral("schedule-view-toggle"));
    ASSERT_TRUE(toggle);
    // The tooltip names the current layout and the one a click leads to, while the accessible
    // description holds just the current one.
    EXPECT_EQ(toggle->toolTip(), QStringLiteral("当前横表，切换为竖表"));
    EXPECT_EQ(toggle->accessibleDescription(), QStringLiteral("横表"));
    EXPECT_TRUE(find(QStringLiteral("schedule-week-grid")));

    click(toggle);
    EXPECT_EQ(schedule.layoutMode(), ScheduleWeekLayoutMode::list);
    EXPECT_EQ(toggle->toolTip(), QStringLiteral("当前竖表，切换为横表"));
    EXPECT_EQ(find(QStringLiteral("schedule-view-label"))->accessibleName(), QStringLiteral("竖表"));
    EXPECT_TRUE(find(QStringLiteral("schedule-list-day-2026-09-14")));
    EXPECT_FALSE(find(QStringLiteral("schedule-week-grid")));
    // The stored value is what lets the choice outlive the page: the second open() reads it from
    // the same preferences object.
    EXPECT_EQ(preferences->values().value(SchedulePreferences::weekLayoutKey(QStringLiteral("alice"))),
        QStringLiteral("list"));

    // Another page for the same account opens in the list; another account in the grid.
    open(1200);
    EXPECT_EQ(page->layoutMode(), ScheduleWeekLayoutMode::list);
    // No layout is stored for bob, so his page falls back to the grid.
    session.user = QStringLiteral("bob");
    open(1200);
    EXPECT_EQ(page->layoutMode(), ScheduleWeekLayoutMode::grid);
}

TEST_F(SchedulePageTest, theDeadlineSwitchHidesDeadlinesAndIsKept)
{
    // Seeded under the key that names no account. Opening the page removes it, and the choice made
    // by the click is found under alice's own key.
    preferences->seed(SchedulePreferences::kSharedShowDeadlinesKey, QStringLiteral("true"));
    preferences->seed(SchedulePreferences::weekLayoutKey(QStringLiteral("alice")), QStringLiteral("list"));
    SchedulePage& schedule = open(1200);
    EXPECT_FALSE(preferences->containsKey(SchedulePreferences::kSharedShowDeadlinesKey));
    auto* toggle = find(QStringLiteral("schedule-deadline-toggle"));
    EXPECT_EQ(toggle->toolTip(), QStringLiteral("隐藏 DDL"));
    EXPECT_EQ(toggle->accessibleDescription(), QStringLiteral("开"));
    EXPECT_TRUE(findCard(QStringLiteral("schedule-list-2026-09-18-deadline-12")));

    // Hiding takes the card out of the list and does not just paint it away: findCard() no longer
    // finds Friday's deadline by its key.
    click(toggle);
    EXPECT_FALSE(schedule.showDeadlines());
    toggle = find(QStringLiteral("schedule-deadline-toggle"));
    EXPECT_EQ(toggle->toolTip(), QStringLiteral("显示 DDL"));
    EXPECT_EQ(toggle->accessibleDescription(), QStringLiteral("关"));
    EXPECT_FALSE(findCard(QStringLiteral("schedule-list-2026-09-18-deadline-12")));
    EXPECT_EQ(preferences->values().value(SchedulePreferences::showDeadlinesKey(QStringLiteral("alice"))),
        QStringLiteral("false"));

    open(1200);
    EXPECT_FALSE(page->showDeadlines());
}

TEST_F(SchedulePageTest, withoutATimetableThePanelFollowsTheLoadAndItsError)
{
    // The test walks through the states without a timetable in turn: loading, failed, and neither
    // of the two. Each has a panel with its own name.
    session.table.reset();
    session.loadingTimetable = true;
    open(900);
    // A load is running: the page asks for nothing more.
    EXPECT_TRUE(session.timetableRequests.isEmpty());
    auto* loading = find<OrvuStatePanel>(QStringLiteral("schedule-loading-state"));
    ASSERT_TRUE(loading);
    EXPECT_EQ(loading->titleText()->text(), QStringLiteral("正在同步课表…"));

    session.loadingTimetable = false;
    session.timetableError = QStringLiteral("MIS 暂时无法访问，请稍后重试。");
    session.notify();
    settle();
    auto* error = find<OrvuStatePanel>(QStringLiteral("schedule-error-state"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->titleText()->text(), QStringLiteral("课表加载失败"));
    EXPECT_EQ(error->messageText()->text(), QStringLiteral("MIS 暂时无法访问，请稍后重试。"));
    auto* retry = find<QPushButton>(QStringLiteral("schedule-retry-button"));
    ASSERT_TRUE(retry);
    EXPECT_EQ(retry->text(), QStringLiteral("重试"));
    // The retry glyph before the label.
    EXPECT_FALSE(retry->icon().isNull());
    EXPECT_EQ(retry->iconSize(), QSize(18, 18));
    click(QStringLiteral("schedule-retry-button"));
    // One request in total: the load running at open() kept the first show from asking, so this
    // one is the retry's.
    EXPECT_EQ(session.timetableRequests, QStringList { QStringLiteral("alice") });

    // With the error cleared and no load running, the empty panel is left, and its message tells
    // the user how to start a load.
    session.timetableError.reset();
    session.notify();
    settle();
    auto* empty = find<OrvuStatePanel>(QStringLiteral("schedule-empty-state"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->titleText()->text(), QStringLiteral("还没有加载到课表"));
    EXPECT_EQ(empty->messageText()->text(), QStringLiteral("下拉刷新后，会自动从 MIS 拉取当前学期课表。"));

    // Without a timetable the locate button only changes the week.
    click(QStringLiteral("schedule-next-week"));
    click(QStringLiteral("schedule-locate-action"));
    EXPECT_EQ(weekTitle(), QStringLiteral("9/14 - 9/20"));
}

// The body is built anew on every change of the session; the keys stay where they were.
TEST_F(SchedulePageTest, theKeysStayOnTheirControlWhenTheSessionChanges)
{
    const auto activate = [this] {
        navigator->activateWindow();
        QApplication::setActiveWindow(navigator.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(navigator.get()));
    };
    const auto focusName = [] {
        QWidget* focus = QApplication::focusWidget();
        return focus ? focus->objectName() : QString();
    };

    // 重试 by the keyboard: the load it starts, then its failure, and the same key retries once more.
    session.table.reset();
    session.timetableError = QStringLiteral("MIS 暂时无法访问，请稍后重试。");
    open(900);
    activate();
    // open() found neither a table nor a load and has already asked once, so this Space makes the
    // second request.
    find(QStringLiteral("schedule-retry-button"))->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    settle();
    session.timetableError.reset();
    session.loadingTimetable = true;
    session.notify();
    settle();
    // The error panel with its retry button gives way to the loading panel. The focus must not
    // slide to the view toggle meanwhile, because the next Space would then switch the layout; the
    // grid check below would catch that too.
    EXPECT_NE(focusName(), QStringLiteral("schedule-view-toggle"));
    session.loadingTimetable = false;
    session.timetableError = QStringLiteral("MIS 暂时无法访问，请稍后重试。");
    session.notify();
    settle();
    EXPECT_EQ(focusName(), QStringLiteral("schedule-retry-button"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    settle();
    EXPECT_EQ(session.timetableRequests.size(), 3); // the first show's, and two retries
    EXPECT_EQ(page->layoutMode(), ScheduleWeekLayoutMode::grid);

    // A block of the grid and a card of the list keep the keys over a new timeline.
    session.timetableError.reset();
    session.table = scheduleDemoTimetable();
    session.notify();
    settle();
    auto* canvas = find<ScheduleGridCanvas>(QStringLiteral("schedule-week-grid"));
    ASSERT_TRUE(canvas);
    // The key is made of weekday 3, start minute 600 and the course code: Wednesday's 10:00 class.
    canvas->focusItem(canvas->indexOf(QStringLiteral("schedule-course-block-3-600-COMP2010")));
    // A new deadline changes the timeline, so the canvas gets other content while one of its
    // blocks has the focus.
    session.items.append(localDeadline(70, { 2026, 9, 17 }, { 9, 0 }, QStringLiteral("New task")));
    session.notify();
    settle();
    // Taken from the focus and not by name: this shows that a canvas has the focus, whichever
    // object that is now, and the check after it that the same block is focused.
    canvas = qobject_cast<ScheduleGridCanvas*>(QApplication::focusWidget());
    ASSERT_TRUE(canvas) << focusName().toStdString();
    EXPECT_EQ(canvas->items().at(canvas->focusedItem()).key, QStringLiteral("schedule-course-block-3-600-COMP2010"));

    page->setWeekLayoutPreference(ScheduleWeekLayoutMode::list);
    settle();
    const CardHit card = findCard(QStringLiteral("schedule-list-2026-09-16-course-COMP2010-600"));
    ASSERT_TRUE(card);
    card.list->focusArea(card.index, Qt::TabFocusReason);
    session.notify();
    settle();
    auto* list = qobject_cast<ScheduleSummaryCardList*>(QApplication::focusWidget());
    ASSERT_TRUE(list) << focusName().toStdString();
    // Compared by the area's key, as the list found here need not be the object that was given the
    // focus.
    EXPECT_EQ(list->area(list->focusedArea()).key, QStringLiteral("schedule-list-2026-09-16-course-COMP2010-600"));
}

TEST_F(SchedulePageTest, theFirstShowAsksForTheTimetableWhenNoneIsHeldOrLoading)
{
    // With neither a table nor a running load, showing the page asks once, for the user of the
    // session.
    session.table.reset();
    open(900);
    EXPECT_EQ(session.timetableRequests, QStringList { QStringLiteral("alice") });
}

TEST_F(SchedulePageTest, aFailedRefreshOverATimetableShowsTheErrorCard)
{
    // An error beside a timetable that is still held: the week stays on screen, and the message
    // comes as a card instead of the error panel.
    session.timetableError = QStringLiteral("课表刷新失败");
    session.loadingTimetable = true;
    open(900);
    auto* card = find<OrvuNotice>(QStringLiteral("schedule-error-card"));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->messageText()->text(), QStringLiteral("课表刷新失败"));
    EXPECT_TRUE(find(QStringLiteral("schedule-loading-progress"))->isVisible());
    auto* retry = find<QPushButton>(QStringLiteral("schedule-error-card-retry"));
    ASSERT_TRUE(retry);
    // Disabled while the load runs, so that this button cannot start a second one over it.
    EXPECT_FALSE(retry->isEnabled());

    session.loadingTimetable = false;
    session.notify();
    settle();
    EXPECT_FALSE(find(QStringLiteral("schedule-loading-progress"))->isVisible());
    click(QStringLiteral("schedule-error-card-retry"));
    // This is the retry's request: with a timetable held, the first show asked for nothing.
    EXPECT_EQ(session.timetableRequests.size(), 1);
    EXPECT_TRUE(find(QStringLiteral("schedule-week-board")));
}

TEST_F(SchedulePageTest, refreshingAsksForTheTimelineAndTheTimetable)
{
    open(900);
    QTest::keyClick(page, Qt::Key_F5);
    settle();
    // The demo timetable is held, so opening asked for nothing and both counts come from F5.
    EXPECT_EQ(session.timelineRequests, 1);
    EXPECT_EQ(session.timetableRequests.size(), 1);
}

TEST_F(SchedulePageTest, pullingTheWheelDownAtTheTopRefreshes)
{
    open(900);
    QWidget* viewport = page->scrollArea()->viewport();
    // Builds a wheel event with no scroll phase and no pixel delta, as a plain mouse wheel gives.
    // A positive delta scrolls up, and at the top of the page there is nothing left to scroll.
    auto wheel = [viewport](int delta) {
        QWheelEvent event(QPointF(100, 100), viewport->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, delta),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &event);
    };
    wheel(120);
    wheel(120);
    settle();
    EXPECT_EQ(session.timelineRequests, 0);
    // Two notches add up to 240 and ask for nothing; the third brings the sum to 360 and refreshes
    // once.
    wheel(120);
    settle();
    EXPECT_EQ(session.timelineRequests, 1);
    EXPECT_EQ(session.timetableRequests.size(), 1);
}

// Page Down, Page Up, End and Home scroll the week from wherever the keys are: a toolbar button
// (in a week without classes the grid offers no stop of its own) or an item of the grid.
TEST_F(SchedulePageTest, thePageKeysScrollTheWeekFromTheToolbarAndTheGrid)
{
    open(1200, 600);
    navigator->activateWindow();
    QApplication::setActiveWindow(navigator.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(navigator.get()));
    QScrollBar* bar = page->scrollArea()->verticalScrollBar();
    // The scroll range must exceed one page step; otherwise Page Down from the top would already
    // land on the end, and the two keys could not be told apart.
    ASSERT_GT(bar->maximum(), bar->pageStep());
    for (const char* key : { "schedule-locate-action", "schedule-week-grid" }) {
        SCOPED_TRACE(key);
        QWidget* control = find(QLatin1String(key));
        ASSERT_TRUE(control);
        bar->setValue(0);
        control->setFocus(Qt::TabFocusReason);
        settle();
        const int start = bar->value(); // the grid may have brought its first item into view
        const auto press = [&](Qt::Key k) {
            QTest::keyClick(QApplication::focusWidget(), k);
            settle();
            return bar->value();
        };
        EXPECT_GT(press(Qt::Key_PageDown), start);
        EXPECT_EQ(press(Qt::Key_End), bar->maximum());
        // End comes before Page Up, so that there is room to move up.
        EXPECT_LT(press(Qt::Key_PageUp), bar->maximum());
        EXPECT_EQ(press(Qt::Key_Home), 0);
    }
}

TEST_F(SchedulePageTest, theToolbarArrangesItsControlsByWidth)
{
    // 699 and 700 are the two sides of the border between the arrangements. In the narrow one the
    // locate button stands before the week arrows, in the wide one after the deadline switch.
    open(699);
    auto pos = [this](const char* name) { return find(QString::fromLatin1(name))->mapTo(page, QPoint(0, 0)).x(); };
    EXPECT_LT(pos("schedule-view-toggle"), pos("schedule-locate-action"));
    EXPECT_LT(pos("schedule-locate-action"), pos("schedule-previous-week"));
    EXPECT_LT(pos("schedule-next-week"), pos("schedule-deadline-toggle"));
    EXPECT_LT(pos("schedule-deadline-toggle"), pos("schedule-ta-action"));

    open(700);
    QWidget* group = find(QStringLiteral("schedule-wide-primary-controls"));
    EXPECT_EQ(group->width(), 300);
    // The group is centred: (700 - 300) / 2 = 200.
    EXPECT_EQ(group->mapTo(page, QPoint(0, 0)).x(), 200);
    EXPECT_LT(pos("schedule-view-toggle"), pos("schedule-previous-week"));
    EXPECT_LT(pos("schedule-next-week"), pos("schedule-deadline-toggle"));
    EXPECT_LT(pos("schedule-deadline-toggle"), pos("schedule-locate-action"));
    EXPECT_LT(pos("schedule-locate-action"), pos("schedule-ta-action"));
}

// Tab walks the toolbar's controls in the order they stand, in both arrangements, and the one that
// has the keys looks it.
TEST_F(SchedulePageTest, tabWalksTheToolbarLeftToRightAndTheFocusedControlShows)
{
    const QStringList keys = { "schedule-view-toggle", "schedule-locate-action", "schedule-previous-week",
        "schedule-week-picker", "schedule-next-week", "schedule-deadline-toggle", "schedule-ta-action" };
    for (const int width : { 699, 1200 }) {
        open(width);
        navigator->activateWindow();
        QApplication::setActiveWindow(navigator.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(navigator.get()));
        QList<QWidget*> controls;
        for (const QString& key : keys) {
            controls.append(find(key));
            ASSERT_TRUE(controls.last()) << key.toStdString();
        }
        // Sorted by where they stand and not by their place in keys: the locate button changes
        // places between the two widths, so a fixed order would be wrong for one of them.
        std::sort(controls.begin(), controls.end(), [this](QWidget* a, QWidget* b) {
            return a->mapTo(page, QPoint(0, 0)).x() < b->mapTo(page, QPoint(0, 0)).x();
        });
        // Away from every control, so no hover look stands in for the focus.
        QTest::mouseMove(page, QPoint(width / 2, 400));
        controls.first()->setFocus(Qt::TabFocusReason);
        settle();
        for (int i = 0; i < controls.size(); ++i) {
            QWidget* control = controls[i];
            const std::string name = std::to_string(width) + " " + control->objectName().toStdString();
            QWidget* focus = QApplication::focusWidget();
            ASSERT_EQ(focus ? focus->objectName() : QString(), control->objectName()) << width;
            const QImage focused = control->grab().toImage();
            // Tab serves twice: it takes the focus from this control, so the second picture shows
            // it at rest, and it moves on to the control the next pass expects. After the last
            // control no further focus is checked.
            QTest::keyClick(control, Qt::Key_Tab);
            settle();
            EXPECT_TRUE(control->grab().toImage() != focused) << name << ": the focus does not show";
        }
    }
}

TEST_F(SchedulePageTest, theTaButtonSaysWhenTheManagerIsNotAvailable)
{
    // open() was called without a taCourseManagerFactory, so the button has no page to push and
    // shows a toast instead.
    open(900);
    click(QStringLiteral("schedule-ta-action"));
    EXPECT_EQ(toastText(), QStringLiteral("TA课管理页面暂未开放，敬请期待"));
}

TEST_F(SchedulePageTest, theTaButtonPushesTheManagerPage)
{
    SchedulePageOptions options;
    TaCourseController* given = nullptr;
    // The captured pointer shows that the page hands on the fixture's own controller. It is
    // written when the button is clicked, so the variable must live until then.
    options.taCourseManagerFactory = [&given](TaCourseController* controller) {
        given = controller;
        auto* manager = new QWidget();
        manager->setObjectName(QStringLiteral("ta-manager"));
        return manager;
    };
    open(900, 800, std::move(options));
    click(QStringLiteral("schedule-ta-action"));
    EXPECT_EQ(given, &taCourses);
    EXPECT_EQ(navigator->currentPage()->objectName(), QStringLiteral("ta-manager"));
}

TEST_F(SchedulePageTest, aCourseAddedInTheTaManagerShowsInTheGridOnReturn)
{
    SchedulePageOptions options;
    options.taCourseManagerFactory
        = [](TaCourseController* controller) -> QWidget* { return new TaCourseManagerPage(controller); };
    // The store is loaded before the page opens, so the entry count below starts from a finished
    // load.
    await(taCourses.ensureLoaded());
    open(1200, 800, std::move(options));
    click(QStringLiteral("schedule-ta-action"));
    auto* manager = qobject_cast<TaCourseManagerPage*>(navigator->currentPage());
    ASSERT_TRUE(manager);
    click(QStringLiteral("ta-course-manager-add"));
    // Of the editor's fields only the weekday is chosen here. The others keep what the editor
    // starts with, which gives the block's key its 480, that is 08:00, and its TA.
    click(QStringLiteral("ta-course-editor-weekday-3"));
    click(QStringLiteral("ta-course-editor-save"));
    // Saving is asynchronous, so the test waits for the entry before it goes back to the schedule.
    ASSERT_TRUE(waitUntil([&] { return taCourses.entries().size() == 1; }));
    settle();
    click(manager->findChild<PageTopBar*>()->backButton());
    ASSERT_TRUE(waitUntil([&] { return navigator->currentPage() == page; }));
    settle();
    auto* grid = find<ScheduleGridCanvas>(QStringLiteral("schedule-week-grid"));
    ASSERT_TRUE(grid);
    EXPECT_TRUE(grid->item(QStringLiteral("schedule-course-block-3-480-TA")));
}

TEST_F(SchedulePageTest, theListShowsEachDayWithItsHolidayExamsClassesAndDeadlines)
{
    preferences->seed(SchedulePreferences::weekLayoutKey(QStringLiteral("alice")), QStringLiteral("list"));
    open(900);
    // Monday: one class.
    QWidget* monday = find(QStringLiteral("schedule-list-day-2026-09-14"));
    ASSERT_TRUE(monday);
    EXPECT_TRUE(findCard(QStringLiteral("schedule-list-2026-09-14-course-COMP2010-600"), {}, monday));
    // Wednesday is today: badge, class and the deadline due tonight.
    QWidget* today = find(QStringLiteral("schedule-list-day-2026-09-16"));
    ASSERT_TRUE(today);
    EXPECT_TRUE(today->findChild<QWidget*>(QStringLiteral("schedule-list-today-badge")));
    EXPECT_EQ(
        today->findChild<OrvuText*>(QStringLiteral("schedule-list-today-title"))->text(), QStringLiteral("周三 9/16"));
    EXPECT_TRUE(findCard(QStringLiteral("schedule-list-2026-09-16-deadline-11"), {}, today));
    // Thursday: the exam, with its time first.
    QWidget* thursday = find(QStringLiteral("schedule-list-day-2026-09-17"));
    ASSERT_TRUE(thursday);
    QWidget* exam = thursday->findChild<QWidget*>(QStringLiteral("schedule-exam-section"));
    ASSERT_TRUE(exam);
    EXPECT_EQ(texts(exam, QStringLiteral("schedule-exam-time")), QStringList { QStringLiteral("09:00-11:00") });
    // Two texts share this name: the course code, and the room joined with the seat.
    EXPECT_EQ(texts(exam, QStringLiteral("schedule-exam-detail")),
        (QStringList { QStringLiteral("PHYS1001"), QStringLiteral("Hall A · 座位 12") }));
    // Saturday: nothing.
    EXPECT_EQ(texts(find(QStringLiteral("schedule-list-day-2026-09-19")), QStringLiteral("schedule-list-empty-day")),
        QStringList { QStringLiteral("无安排") });
    // Sunday the 20th teaches Friday's timetable.
    EXPECT_TRUE(findCard(QStringLiteral("schedule-list-2026-09-20-course-ENG1001-480")));

    // The current week's trailing space grows with the page; another week's is 24.
    QWidget* trailing = find(QStringLiteral("schedule-list-trailing-space"));
    // With a viewport 700 high the space is 434; 24 is the floor. The extra room lengthens the
    // scroll range, so that a today late in the week can still be moved up the window.
    EXPECT_EQ(trailing->height(), std::max(24, int(0.62 * page->scrollArea()->viewport()->height())));
    click(QStringLiteral("schedule-next-week"));
    EXPECT_EQ(find(QStringLiteral("schedule-list-trailing-space"))->height(), 24);
    // The holidays of 25 to 27 September are notices, without "无安排".
    QWidget* friday = find(QStringLiteral("schedule-list-day-2026-09-25"));
    ASSERT_TRUE(friday);
    auto* notice = friday->findChild<OrvuNotice*>();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->messageText()->text(), QStringLiteral("中秋假期"));
    EXPECT_TRUE(texts(friday, QStringLiteral("schedule-list-empty-day")).isEmpty());
}

TEST_F(SchedulePageTest, withDeadlinesHiddenADayOfOnlyDeadlinesHasNothing)
{
    preferences->seed(SchedulePreferences::weekLayoutKey(QStringLiteral("alice")), QStringLiteral("list"));
    // Saturday has no class, so this deadline is the day's whole content, and hiding it must turn
    // the day into an empty one.
    session.items = { localDeadline(21, { 2026, 9, 19 }, { 12, 0 }) };
    open(900);
    EXPECT_TRUE(texts(find(QStringLiteral("schedule-list-day-2026-09-19")), QStringLiteral("schedule-list-empty-day"))
                    .isEmpty());
    click(QStringLiteral("schedule-deadline-toggle"));
    EXPECT_EQ(texts(find(QStringLiteral("schedule-list-day-2026-09-19")), QStringLiteral("schedule-list-empty-day")),
        QStringList { QStringLiteral("无安排") });
}

TEST_F(SchedulePageTest, aSwipeOverTheListChangesTheWeek)
{
    preferences->seed(SchedulePreferences::weekLayoutKey(QStringLiteral("alice")), QStringLiteral("list"));
    SchedulePage& schedule = open(900);
    QWidget* list = find(QStringLiteral("schedule-list"));
    ASSERT_TRUE(list);
    const QPoint start(200, 80);
    // The pointer is dragged 240 px to the right in two stretches, past the 180 px a swipe needs,
    // which brings up the week before.
    QTest::mousePress(list, Qt::LeftButton, {}, start);
    QTest::mouseMove(list, start + QPoint(100, 0), 20);
    QTest::mouseRelease(list, Qt::LeftButton, {}, start + QPoint(240, 0), 20);
    settle();
    EXPECT_EQ(schedule.visibleWeekStart(), QDate(2026, 9, 7));

    // The threshold itself.
    schedule.handleWeekSwipe(179);
    // At 179 nothing moves, at -180 the page goes one week forward and at 180 one back: the size
    // decides whether the week changes, and the sign decides which way.
    EXPECT_EQ(schedule.visibleWeekStart(), QDate(2026, 9, 7));
    schedule.handleWeekSwipe(-180);
    EXPECT_EQ(schedule.visibleWeekStart(), QDate(2026, 9, 14));
    schedule.handleWeekSwipe(180);
    EXPECT_EQ(schedule.visibleWeekStart(), QDate(2026, 9, 7));
}

// A swipe that starts and ends on a card changes the week and opens nothing: a drag is no tap.
TEST_F(SchedulePageTest, aSwipeAcrossACardChangesTheWeekWithoutOpeningIt)
{
    preferences->seed(SchedulePreferences::weekLayoutKey(QStringLiteral("alice")), QStringLiteral("list"));
    SchedulePage& schedule = open(900);
    const CardHit card = findCard(QStringLiteral("schedule-list-2026-09-14-course-COMP2010-600"));
    ASSERT_TRUE(card);
    const QPoint start = card.area.rect.topLeft() + QPoint(60, card.area.rect.height() / 2);
    // The press goes to the card list rather than to the schedule-list widget used in the test
    // before, so the same drag must also work when it starts on a card.
    QTest::mousePress(card.list, Qt::LeftButton, {}, start);
    QTest::mouseMove(card.list, start + QPoint(100, 0), 20);
    QTest::mouseRelease(card.list, Qt::LeftButton, {}, start + QPoint(240, 0), 20);
    settle();
    EXPECT_EQ(schedule.visibleWeekStart(), QDate(2026, 9, 7));
    EXPECT_FALSE(navigator->findChild<OrvuModalRoute*>());
    EXPECT_FALSE(find(QStringLiteral("schedule-course-detail-sheet")));

    // A press that stays put is still a tap.
    schedule.shiftWeek(1);
    // The swipe had left the page on 9/7, and the step forward brings back the week whose card is
    // tapped next.
    settle();
    click(QStringLiteral("schedule-list-2026-09-14-course-COMP2010-600"));
    EXPECT_TRUE(find(QStringLiteral("schedule-course-detail-sheet")));
}

TEST_F(SchedulePageTest, locateInTheListScrollsToTodayWithoutChangingTheWeek)
{
    preferences->seed(SchedulePreferences::weekLayoutKey(QStringLiteral("alice")), QStringLiteral("list"));
    SchedulePage& schedule = open(900, 600);
    QScrollBar* bar = schedule.scrollArea()->verticalScrollBar();
    // Start at the top, so that the scroll made by locating can be read from the bar.
    bar->setValue(0);
    click(QStringLiteral("schedule-locate-action"));
    settle();
    EXPECT_EQ(schedule.visibleWeekStart(), QDate(2026, 9, 14));
    QWidget* today = find(QStringLiteral("schedule-list-day-2026-09-16"));
    const int y = today->mapTo(schedule.scrollArea()->widget(), QPoint(0, 0)).y();
    EXPECT_GT(bar->value(), 0);
    // Today's top is placed 0.32 of the spare height below the window's top. With a viewport of
    // 500 and a day 200 high that starts at 400, the bar goes to 400 - 0.32 * 300 = 304. The 2 px
    // allow for rounding.
    EXPECT_LE(
        std::abs(bar->value() - int(y - 0.32 * (schedule.scrollArea()->viewport()->height() - today->height()))), 2);

    // From another week it changes the week and scrolls.
    click(QStringLiteral("schedule-next-week"));
    bar->setValue(0);
    click(QStringLiteral("schedule-locate-action"));
    settle();
    EXPECT_EQ(schedule.visibleWeekStart(), QDate(2026, 9, 14));
    EXPECT_GT(bar->value(), 0);
}

// A today taller than the window: locate shows its beginning, the title with 今日, rather than
// scrolling the title away above the window's top.
TEST_F(SchedulePageTest, locateShowsTheTitleOfATodayTallerThanTheWindow)
{
    // Eight more deadlines today, from 20:00 to 20:07, are added before open() to make the day
    // tall enough.
    for (int i = 0; i < 8; ++i) {
        session.items.append(localDeadline(60 + i, { 2026, 9, 16 }, { 20, i }, QStringLiteral("Exercise %1").arg(i)));
    }
    preferences->seed(SchedulePreferences::weekLayoutKey(QStringLiteral("alice")), QStringLiteral("list"));
    SchedulePage& schedule = open(900, 600);
    QWidget* today = find(QStringLiteral("schedule-list-day-2026-09-16"));
    ASSERT_TRUE(today);
    QWidget* viewport = schedule.scrollArea()->viewport();
    // For such a day the spare height is negative. With a viewport of 500 and a day 900 high, the
    // usual rule would scroll 0.32 * 400 = 128 px past the day's top and put the title out of
    // sight.
    ASSERT_GT(today->height(), viewport->height());
    schedule.scrollArea()->verticalScrollBar()->setValue(0);
    click(QStringLiteral("schedule-locate-action"));
    settle();
    QWidget* title = find(QStringLiteral("schedule-list-today-title"));
    ASSERT_TRUE(title);
    // The title's place in viewport coordinates, so containment means that the whole of it is on
    // screen.
    const QRect shown(title->mapTo(viewport, QPoint(0, 0)), title->size());
    EXPECT_TRUE(viewport->rect().contains(shown)) << shown.y() << " in " << viewport->height();
}

TEST_F(SchedulePageTest, taCourseErrorsAreToldOnceWhileTheScheduleIsOnTop)
{
    open(900);
    // Makes storing fail from here on; the load that follows must still finish, as the add needs
    // its revision.
    taPreferences->setFailWrites(true);
    await(taCourses.ensureLoaded());
    const TaCourseMutationResult result = await(taCourses.addEntry(taEntry("x", 2, 600, 650), taCourses.revision()));
    settle();
    EXPECT_FALSE(result.isSuccess());
    EXPECT_FALSE(toastText().isEmpty());
    // The message is cleared once it has been shown as a toast, so a later change does not tell
    // the same error again.
    EXPECT_EQ(taCourses.errorMessage(), std::nullopt);
}

TEST_F(SchedulePageTest, teacherNamesAndTheWeekTitleAreWholeWhereThereIsRoom)
{
    // Index 1 is MATH1020 in the demo's order of courses, which has its class on Tuesday. The name
    // is set before open(), so the page is built with it.
    session.table->courses[1].teacher = QStringLiteral("Dr. WONG Ka Ming");
    preferences->seed(SchedulePreferences::weekLayoutKey(QStringLiteral("alice")), QStringLiteral("list"));
    for (const int width : { 1280, 860, 390 }) {
        open(width, 900);
        const CardHit link = findCard(QStringLiteral("schedule-teacher-link-Dr. WONG Ka Ming"));
        ASSERT_TRUE(link) << width;
        EXPECT_EQ(link.area.text, QStringLiteral("Dr. WONG Ka Ming")) << width;
        EXPECT_FALSE(link.area.textElided) << width;
        auto* title = find(QStringLiteral("schedule-week-picker"));
        // The grab makes the title paint, so that textElided describes this width when it is read.
        title->grab();
        EXPECT_EQ(title->property("textElided"), QVariant(false)) << width;
        shoot(QStringLiteral("schedule_whole_texts_%1").arg(width));
    }
    // The controls still follow each other from left to right at the narrow width.
    auto pos = [this](const char* name) { return find(QString::fromLatin1(name))->mapTo(page, QPoint(0, 0)).x(); };
    // The last window opened by the loop is the 390 one, so these positions belong to it.
    EXPECT_LT(pos("schedule-locate-action"), pos("schedule-previous-week"));
    EXPECT_LT(pos("schedule-previous-week"), pos("schedule-week-picker"));
    EXPECT_LT(pos("schedule-week-picker"), pos("schedule-next-week"));
    EXPECT_LT(pos("schedule-next-week"), pos("schedule-deadline-toggle"));
    // The last control must also end inside the page, not just start there.
    EXPECT_LE(pos("schedule-ta-action") + find(QStringLiteral("schedule-ta-action"))->width(), page->width());
}

TEST_F(SchedulePageTest, screenshotsAtTheThreeWindowClasses)
{
    struct Shot {
        int width;
        const char* name;
        const char* layout;
    };
    const Shot shots[] = { { 420, "schedule_compact_list", "list" }, { 860, "schedule_medium_list", "list" },
        { 1280, "schedule_expanded_list", "list" } };
    // No pictures are compared here; each pass opens the page at one width and leaves a picture in
    // the shots directory to be looked at.
    for (const Shot& shot : shots) {
        preferences->seed(
            SchedulePreferences::weekLayoutKey(QStringLiteral("alice")), QString::fromLatin1(shot.layout));
        open(shot.width, 900);
        shoot(QString::fromLatin1(shot.name));
    }
}

} // namespace
} // namespace orvu
