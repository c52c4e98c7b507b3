/*
 * Drives a whole schedule page with mouse, keys, fake clock and timers to check refreshing,
 * motion, error messages and redrawing. The refresh tests count requests on the shared session,
 * which can hold its answers back so that the busy state can be observed. The motion tests compare
 * the state just after an action with the state once it has ended. The rebuild tests change one
 * thing under an open page and compare its board with that of a newly built page on the same data,
 * so a stale part shows up as a difference.
 */
#include "schedule/schedule_page_fixture.h"

#include "pages/schedule/schedule_cards.h"
#include "pages/schedule/schedule_preferences.h"
#include "pages/schedule/schedule_week_board.h"
#include "support/qt_printers.h"
#include "widgets/orvu_pull_to_refresh.h"

#include <QGraphicsOpacityEffect>
#include <QStackedWidget>

namespace orvu {
namespace {

using namespace test;

class ScheduleRefreshTest : public SchedulePageTest {
protected:
    // Presses at a point of the scroll view and drags down by `distance` before letting go.
    void pull(int distance, bool release = true)
    {
        // QTest delivers events straight to the widget it is given, so the helper finds the child
        // under the point itself. Otherwise the pull would skip the cards that a real finger lands
        // on.
        QWidget* viewport = page->scrollArea()->viewport();
        const QPoint at(viewport->width() / 2, 40);
        QWidget* on = viewport->childAt(at);
        on = on ? on : viewport;
        // Event positions are in the receiving widget's own coordinates. Later moves are offsets
        // from this point and may run outside the child, which still receives them.
        const QPoint start = on->mapFrom(viewport, at);
        QTest::mousePress(on, Qt::LeftButton, {}, start);
        // The drag goes in four steps, multiplying before the integer division so that the last
        // one lands on the full distance: 90 gives 22, 45, 67 and 90.
        for (int step = 1; step <= 4; ++step) {
            QTest::mouseMove(on, start + QPoint(0, distance * step / 4));
        }
        // Without the release the button stays down, and the caller has to send it before the next
        // pull.
        if (release) {
            QTest::mouseRelease(on, Qt::LeftButton, {}, start + QPoint(0, distance));
        }
        settle();
    }

    [[nodiscard]] QWidget* ring() const { return find(QStringLiteral("schedule-refresh-indicator")); }
    [[nodiscard]] QScrollBar* bar() const { return page->scrollArea()->verticalScrollBar(); }
};

TEST_F(ScheduleRefreshTest, aLongEnoughPullAtTheTopRefreshesOnce)
{
    struct Case {
        const char* name;
        int distance;
        bool scrolled;
        // One pull must ask for the timeline and the timetable equally often, so one number serves
        // both counters.
        int refreshes;
    };
    const Case cases[] = {
        { "past the threshold", OrvuPullToRefresh::kPullDistance + 10, false, 1 },
        { "short of it", OrvuPullToRefresh::kPullDistance - 20, false, 0 },
        { "with the list scrolled", OrvuPullToRefresh::kPullDistance + 10, true, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The session outlives the cases, so its counters start again from zero for each.
        session.timelineRequests = 0;
        session.timetableRequests.clear();
        preferences->seed(SchedulePreferences::weekLayoutKey(QStringLiteral("alice")), QStringLiteral("list"));
        open(900, 600);
        bar()->setValue(c.scrolled ? 200 : 0);
        // setValue() clamps to the bar's range. If the list were too short to scroll, the third
        // case would pull at the top after all, and this stops it from passing or failing for the
        // wrong reason.
        ASSERT_EQ(bar()->value() > 0, c.scrolled);
        pull(c.distance);
        EXPECT_EQ(session.timelineRequests, c.refreshes);
        EXPECT_EQ(session.timetableRequests.size(), c.refreshes);
        EXPECT_FALSE(ring()->isVisible());
    }
}

TEST_F(ScheduleRefreshTest, theRingFollowsThePullAndStaysUntilBothRefreshesEnd)
{
    open(900);
    // While the finger is down the ring comes down with it.
    pull(OrvuPullToRefresh::kPullDistance / 2, false);
    EXPECT_TRUE(ring()->isVisible());
    // Kept for comparison with the refreshing ring, which must rest lower than this.
    const int halfway = ring()->y();
    QWidget* viewport = page->scrollArea()->viewport();
    // The press went to a child of the viewport, but the release is sent to the viewport itself.
    // It must still end the half pull and hide the ring.
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(viewport->width() / 2, 80));
    settle();
    EXPECT_FALSE(ring()->isVisible());

    // Held answers keep the refresh running through settle(), so the busy state can be looked at
    // for as long as the test needs.
    session.holdRefreshes = true;
    pull(OrvuPullToRefresh::kPullDistance + 10);
    EXPECT_TRUE(page->pullToRefresh()->isRefreshing());
    EXPECT_TRUE(ring()->isVisible());
    EXPECT_GT(ring()->y(), halfway);
    shoot(QStringLiteral("schedule_pull_ring"));
    // Neither another pull nor F5 starts a second refresh meanwhile.
    pull(OrvuPullToRefresh::kPullDistance + 10);
    QTest::keyClick(page, Qt::Key_F5);
    settle();
    // The counts run from the start of the test, so a total of one also shows that the earlier
    // half pull asked for nothing.
    EXPECT_EQ(session.timelineRequests, 1);
    EXPECT_EQ(session.timetableRequests.size(), 1);

    session.finishRefreshes();
    settle();
    EXPECT_FALSE(page->pullToRefresh()->isRefreshing());
    EXPECT_FALSE(ring()->isVisible());
    // Ctrl+R runs the same refresh.
    session.holdRefreshes = false;
    QTest::keyClick(page, Qt::Key_R, Qt::ControlModifier);
    settle();
    // The second request also shows that the finished refresh has given up its lock on new ones.
    EXPECT_EQ(session.timelineRequests, 2);
}

TEST_F(ScheduleRefreshTest, weekChangesAndLocateScrollsFollowTheDesktopsMotionSetting)
{
    enum class Action { nextWeek, locateInGrid, locateInList };
    struct Case {
        const char* name;
        bool animations;
        Action action;
    };
    const Case cases[] = {
        { "next week, motion on", true, Action::nextWeek },
        { "next week, motion off", false, Action::nextWeek },
        { "locate in the grid, motion on", true, Action::locateInGrid },
        { "locate in the grid, motion off", false, Action::locateInGrid },
        { "locate in the list, motion on", true, Action::locateInList },
        { "locate in the list, motion off", false, Action::locateInList },
    };
    // A Wednesday evening puts today's place below the top in both layouts, so a locate has some
    // distance to scroll.
    clock->set(orvuCampusClockToUtc(CampusDateTime::fromFields(2026, 9, 16, 20, 0)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        preferences->seed(SchedulePreferences::weekLayoutKey(QStringLiteral("alice")),
            c.action == Action::locateInList ? QStringLiteral("list") : QStringLiteral("grid"));
        open(1200, 600);
        // The setting is read when the transition starts, not when the page was made.
        appearance.setAnimationsEnabled(c.animations);
        if (c.action == Action::nextWeek) {
            press(QStringLiteral("schedule-next-week"));
            // QPointer becomes null if the board is deleted, which the wait below checks before it
            // touches the effect.
            QPointer<QWidget> board = find(QStringLiteral("schedule-week-board"));
            ASSERT_TRUE(board);
            // The page moves to the next Monday at once, from the 14th to the 21st, and does not
            // wait for the fade to end.
            EXPECT_EQ(page->visibleWeekStart(), QDate(2026, 9, 21));
            // An opacity effect on the board is the sign of a running fade. It must be looked for
            // before waiting, since the effect is taken off at the end.
            EXPECT_EQ(qobject_cast<QGraphicsOpacityEffect*>(board->graphicsEffect()) != nullptr, c.animations);
            // With motion off there is no effect and the wait ends on its first check. With motion
            // on it proves that the effect does not stay on the board.
            EXPECT_TRUE(waitUntil([&] { return board && !board->graphicsEffect(); }));
            continue;
        }
        // Starting from the top matters: a scroll to where the bar already stands would look the
        // same with and without motion.
        bar()->setValue(0);
        if (c.action == Action::locateInList) {
            // Another week first, so the locate comes back and scrolls to today's section.
            appearance.setAnimationsEnabled(false);
            click(QStringLiteral("schedule-next-week"));
            bar()->setValue(0);
            appearance.setAnimationsEnabled(c.animations);
        }
        press(QStringLiteral("schedule-locate-action"));
        // Read before the event loop gets time for the animation, then again after 400 ms when it
        // should have ended. An animated scroll is still short of the target at the first reading;
        // an immediate one is already there.
        const int early = bar()->value();
        spin(400ms);
        const int target = bar()->value();
        EXPECT_GT(target, 0);
        if (c.animations) {
            EXPECT_LT(early, target);
        } else {
            EXPECT_EQ(early, target);
        }
    }
}

// Only a pushed page silences the message. The selected tab makes no difference, because the tabs
// share the shell's route.
TEST_F(ScheduleRefreshTest, taCourseErrorsAreToldWhileTheSchedulesRouteIsCurrent)
{
    struct Case {
        const char* name;
        bool tabSelected;
        bool pagePushed;
        bool told;
    };
    const Case cases[] = {
        { "tab selected", true, false, true },
        { "another tab selected", false, false, true },
        { "a page over the schedule", true, true, false },
        { "another tab and a page over it", false, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The shell holds the tabs in a stack; the schedule's route is the shell's.
        navigator = std::make_unique<OrvuNavigator>();
        OrvuTheme::install(navigator.get(), std::make_shared<OrvuThemeData>(AppTheme::light()));
        auto* tabs = new QStackedWidget();
        SchedulePageOptions options;
        options.clock = clock;
        options.preferences = preferences;
        options.timers = timers.factory();
        page = new SchedulePage(&session, &taCourses, options);
        tabs->addWidget(page);
        tabs->addWidget(new QWidget());
        tabs->setCurrentIndex(c.tabSelected ? 0 : 1);
        navigator->setRootPage(tabs);
        navigator->resize(900, 700);
        navigator->show();
        settle();
        // Holds the pending push until its page is popped; it stays empty in the cases without
        // one.
        std::optional<QCoro::Task<QVariant>> pushed;
        if (c.pagePushed) {
            pushed.emplace(navigator->push(new QWidget()));
            settle();
        }

        taPreferences->setFailWrites(true);
        // Loading comes first because addEntry() is given the revision of the loaded list. The
        // failure should come from the write alone.
        await(taCourses.ensureLoaded());
        const TaCourseMutationResult result
            = await(taCourses.addEntry(taEntry("x", 2, 600, 650), taCourses.revision()));
        settle();
        EXPECT_FALSE(result.isSuccess());
        EXPECT_EQ(!toastText().isEmpty(), c.told);
        // Telling uses the error up. While another page covers the schedule, the message stays
        // with the controller instead of being lost.
        EXPECT_EQ(taCourses.errorMessage().has_value(), !c.told);
        // The controller is shared by the cases, so an error left untold here would otherwise
        // reach the page of the next one.
        taPreferences->setFailWrites(false);
        taCourses.clearErrors();
        if (pushed) {
            // The push is ended while both its task and the navigator still exist.
            navigator->pop();
            settle();
        }
        navigator.reset();
        settle();
    }
}

// Every keyed widget of the board with its place and names, and the board's picture.
struct BoardView {
    // One line of text for each item, sorted, so a failed comparison names the item that differs.
    QStringList widgets;
    QImage picture;
};

// Gathers the board from three sources, because the grid canvas and the card lists paint their
// items without a widget for each; walking the child widgets alone would miss them. Positions are
// relative to the board, so boards in different windows can be compared. A null board gives an
// empty view.
BoardView viewOf(QWidget* board)
{
    BoardView view;
    if (!board) {
        return view;
    }
    // What the grid draws, as the pointer and assistive tools find it.
    for (const ScheduleGridCanvas* grid : board->findChildren<ScheduleGridCanvas*>()) {
        for (const ScheduleGridItem& item : grid->items()) {
            const QRect place(grid->mapTo(board, item.hitRect().topLeft()), item.hitRect().size());
            // The free texts go in through one multi-argument arg() call, which fills its places
            // in a single pass. A sequence such as %8 inside a name is then not taken for a place
            // to fill.
            view.widgets.append(QStringLiteral("%1 %2,%3 %4x%5 %6 %7 %8 %9")
                                    .arg(item.key)
                                    .arg(place.x())
                                    .arg(place.y())
                                    .arg(place.width())
                                    .arg(place.height())
                                    .arg(item.name, item.description, item.toolTip, item.tone.name()));
        }
    }
    for (const QWidget* w : board->findChildren<QWidget*>()) {
        // isVisibleTo() asks about visibility relative to the board, so it ignores whether the
        // window itself is on screen. Widgets without an object name have no key to report.
        if (w->objectName().isEmpty() || !w->isVisibleTo(board)) {
            continue;
        }
        const QRect place(w->mapTo(board, QPoint(0, 0)), w->size());
        view.widgets.append(QStringLiteral("%1 %2,%3 %4x%5 %6 %7")
                                .arg(w->objectName())
                                .arg(place.x())
                                .arg(place.y())
                                .arg(place.width())
                                .arg(place.height())
                                .arg(w->accessibleName(), w->toolTip()));
    }
    // The cards and links the lists draw, as the pointer and assistive tools find them.
    for (const ScheduleSummaryCardList* list : board->findChildren<ScheduleSummaryCardList*>()) {
        if (!list->isVisibleTo(board)) {
            continue;
        }
        for (const ScheduleSummaryCardList::Area& area : list->areas()) {
            const QRect place(list->mapTo(board, area.rect.topLeft()), area.rect.size());
            // Qt reads up to two digits after the percent sign, so %10 is the tenth place and not
            // %1 followed by a zero.
            view.widgets.append(QStringLiteral("%1 in %2 %3,%4 %5x%6 %7 %8 %9 %10")
                                    .arg(area.key, area.cardKey)
                                    .arg(place.x())
                                    .arg(place.y())
                                    .arg(place.width())
                                    .arg(place.height())
                                    .arg(area.accessibleName, area.accessibleDescription, area.toolTip, area.text));
        }
    }
    // Child order depends on when widgets were made, and an updated board may differ there from a
    // new one without looking different.
    view.widgets.sort();
    // The picture catches painting differences, such as colours of plain widgets, that the text
    // lines do not carry.
    view.picture = board->grab().toImage();
    return view;
}

class ScheduleRebuildTest : public SchedulePageTest {
protected:
    // What a page opened now on the same session shows, at the week the page under test shows.
    BoardView freshView()
    {
        // Lives only for this call. The returned view holds copied strings and an image, so it
        // does not depend on the window.
        OrvuNavigator other;
        OrvuTheme::install(&other, std::make_shared<OrvuThemeData>(AppTheme::light()));
        SchedulePageOptions options;
        options.clock = clock;
        options.preferences = preferences;
        options.timers = timers.factory();
        auto* fresh = new SchedulePage(&session, &taCourses, options);
        other.setRootPage(fresh);
        // Both windows need the same size, or the layout alone would make the boards differ.
        other.resize(navigator->size());
        other.show();
        settle();
        // Without this the comparison would depend on which week a new page opens at, which need
        // not be the one on show.
        fresh->setVisibleWeek(page->visibleWeekStart());
        settle();
        return viewOf(other.findChild<QWidget*>(QStringLiteral("schedule-week-board")));
    }

    void expectAsFresh()
    {
        // The board under test is captured before the second page exists, so building that page
        // cannot refresh it first.
        const BoardView shown = viewOf(find(QStringLiteral("schedule-week-board")));
        const BoardView fresh = freshView();
        // Two boards that could not be found would both give empty lists and compare as equal.
        ASSERT_FALSE(fresh.widgets.isEmpty());
        EXPECT_EQ(shown.widgets, fresh.widgets);
        EXPECT_TRUE(shown.picture == fresh.picture);
    }
};

TEST_F(ScheduleRebuildTest, afterEveryChangeTheBoardShowsWhatAFreshPageShows)
{
    enum class Change { tick, tickPastMidnight, tickIntoNextWeek, session, taCourse, state };
    struct Case {
        const char* name;
        Change change;
    };
    const Case cases[] = {
        { "a tick", Change::tick },
        { "a tick past midnight", Change::tickPastMidnight },
        { "a tick into the next week", Change::tickIntoNextWeek },
        { "a session notification", Change::session },
        { "a TA-course change", Change::taCourse },
        { "a state change", Change::state },
    };
    for (const char* layout : { "grid", "list" }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(layout) + ", " + c.name);
            // Both settings are written before the page opens and again for each case, since the
            // state change below alters one of them.
            preferences->seed(SchedulePreferences::weekLayoutKey(QStringLiteral("alice")), QString::fromLatin1(layout));
            preferences->seed(SchedulePreferences::showDeadlinesKey(QStringLiteral("alice")), QStringLiteral("true"));
            session.items = { localDeadline(11, { 2026, 9, 16 }, { 23, 59 }, QStringLiteral("Lab report")),
                localDeadline(12, { 2026, 9, 18 }, { 12, 0 }, QStringLiteral("Quiz 1")) };
            CampusDateTime start = CampusDateTime::fromFields(2026, 9, 16, 10, 5);
            if (c.change == Change::tickPastMidnight) {
                // Fifteen seconds before midnight: the 30-second tick lands on 00:00:15 of
                // Thursday the 17th, so today's column has to move.
                start = CampusDateTime::fromFields(2026, 9, 16, 23, 59, 45);
            } else if (c.change == Change::tickIntoNextWeek) {
                // The same on Sunday the 20th, where the tick lands in the week of Monday the
                // 21st.
                start = CampusDateTime::fromFields(2026, 9, 20, 23, 59, 45);
            }
            clock->set(orvuCampusClockToUtc(start));
            open(1200, 800);
            switch (c.change) {
            case Change::tick:
            case Change::tickPastMidnight:
            case Change::tickIntoNextWeek:
                // The clock moves before the timers fire. The other way round, the tick would
                // still read the old time and change nothing.
                clock->advance(30s);
                timers.advance(30s);
                break;
            case Change::session:
                session.items.append(localDeadline(13, { 2026, 9, 17 }, { 9, 30 }, QStringLiteral("Essay")));
                // Deadlines and timetable both change before the single notification, so one
                // rebuild has to pick up both.
                session.table->courses.removeLast();
                session.notify();
                break;
            case Change::taCourse:
                // Thursday 19:00 to 20:30. The layout name serves as the id, so the entries of the
                // grid and list passes stay distinct.
                addTaCourse(taEntry(QString::fromLatin1(layout), 4, 1140, 1230, std::nullopt, "Lab 3"));
                break;
            case Change::state:
                // Switches the deadlines off from the seeded true. The fresh page can only agree
                // if the choice was also stored in the shared preferences.
                click(QStringLiteral("schedule-deadline-toggle"));
                break;
            }
            settle();
            expectAsFresh();
            // The session case removed a course from this table, so it is replaced before the next
            // case.
            session.table = scheduleDemoTimetable();
        }
    }
}

} // namespace
} // namespace orvu
