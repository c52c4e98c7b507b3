/*
 * Gives the schedule tests a complete page in a real window, backed by fakes for the session,
 * clock, timers and preferences. SetUp() fills the session with a fixed demo week; open() then
 * builds a new navigator, theme and page from the fixture's current fields, so tests change those
 * fields before they call it. find() reaches widgets by object name, and findCard() reaches areas
 * that a list draws itself. The preferences outlive a page, so a second open() sees what the first
 * page stored.
 */
#pragma once

#include "home/fake_home_session.h"
#include "schedule/schedule_fixtures.h"

#include "pages/schedule/schedule_cards.h"
#include "pages/schedule/schedule_page.h"
#include "services/ta_courses/shared_preferences_ta_course_store.h"
#include "state/ta_courses/ta_course_controller.h"
#include "support/async_test.h"
#include "support/fake_session_owner_source.h"
#include "support/fixed_system_appearance.h"
#include "support/in_memory_preferences.h"
#include "support/manual_timers.h"
#include "theme/app_theme.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_toast.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace orvu::test {

using namespace std::chrono_literals;

// Wednesday 16 September 2026, 10:05 on campus.
inline const Instant kScheduleNow = orvuCampusClockToUtc(CampusDateTime::fromFields(2026, 9, 16, 10, 5));

// A semester timetable of the calendar's semester with three courses.
inline TimetableData scheduleDemoTimetable()
{
    // A meeting is weekday, start and end in minutes after midnight, and room: 3, 600, 710 is
    // Wednesday from 10:00 to 11:50. Tests spell these numbers out in card keys, such as
    // schedule-list-2026-09-16-course-COMP2010-600, so a changed start breaks those lookups.
    TimetableCourse comp = scheduleCourse("COMP2010", "Data Structures",
        { scheduleMeeting(1, 600, 710, "T2-301"), scheduleMeeting(3, 600, 710, "T2-301") },
        QStringLiteral("Dr. Li、Prof. Wang"));
    comp.category = QStringLiteral("Major Required");
    comp.units = QStringLiteral("3");
    comp.section = QStringLiteral("1001");
    TimetableCourse math
        = scheduleCourse("MATH1020", "Linear Algebra", { scheduleMeeting(2, 840, 950, "") }, QStringLiteral("Zhao"));
    TimetableCourse eng = scheduleCourse(
        "ENG1001", "Academic English", { scheduleMeeting(5, 480, 590, "T1-102") }, QStringLiteral("Qian"));
    eng.remark = QStringLiteral("Bring the reader");
    TimetableData timetable = calendarSemesterTimetable({ comp, math, eng });
    ExamTimetableEntry exam;
    exam.courseCode = QStringLiteral("PHYS1001");
    exam.courseName = QStringLiteral("General Physics");
    exam.date = QDate(2026, 9, 17);
    exam.startMinutes = 540;
    exam.endMinutes = 660;
    exam.room = QStringLiteral("Hall A");
    exam.seat = QStringLiteral("12");
    timetable.exams = { exam };
    return timetable;
}

// A card or a teacher link the list draws, found by its key.
struct CardHit {
    // A null list means not found. The area is as it was at the time of the search, so find the
    // card again after the layout changes.
    ScheduleSummaryCardList* list = nullptr;
    int index = -1;
    ScheduleSummaryCardList::Area area;
    explicit operator bool() const { return list != nullptr; }
};

// The schedule tab as the root page of a window-sized navigator, so modals and toasts work.
class SchedulePageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        owner.signIn(QStringLiteral("alice"));
        session.loggedIn = true;
        session.user = QStringLiteral("alice");
        session.table = scheduleDemoTimetable();
        session.items = { localDeadline(11, { 2026, 9, 16 }, { 23, 59 }, QStringLiteral("Lab report")),
            localDeadline(12, { 2026, 9, 18 }, { 12, 0 }, QStringLiteral("Quiz 1")) };
    }

    SchedulePage& open(int width, int height = 800, SchedulePageOptions options = {})
    {
        // Clock and preferences come from the fixture whatever the caller passed, while timers
        // given by the caller are kept.
        options.clock = clock;
        options.preferences = preferences;
        if (!options.timers) {
            options.timers = timers.factory();
        }
        appearance.setAnimationsEnabled(animations);
        // Destroys the former window with its widgets, so references and pointers from an earlier
        // open() are no longer valid; page is set to the new one below.
        navigator = std::make_unique<OrvuNavigator>();
        // Installed before the page becomes the root, so that the page enters a window that
        // already has its theme.
        OrvuTheme::install(
            navigator.get(), std::make_shared<OrvuThemeData>(dark ? AppTheme::dark() : AppTheme::light()));
        page = new SchedulePage(&session, &taCourses, std::move(options));
        navigator->setRootPage(page);
        navigator->resize(width, height);
        navigator->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(navigator.get()));
        settle();
        return *page;
    }

    // Much shorter than a 220 ms motion, so a test that turns animations on cannot use this to
    // reach the end of one.
    void settle() { spin(30ms); }

    template <typename T = QWidget> T* find(const QString& name) const { return navigator->findChild<T*>(name); }

    void click(QWidget* widget)
    {
        ASSERT_TRUE(widget);
        ASSERT_TRUE(widget->isVisible()) << widget->objectName().toStdString();
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }
    // A click looked at before the event loop waits: the state at the start of a 220 ms motion,
    // which a stalled machine could otherwise see already over.
    void press(const QString& name)
    {
        QWidget* widget = find(name);
        ASSERT_TRUE(widget) << name.toStdString();
        ASSERT_TRUE(widget->isVisible()) << name.toStdString();
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        QApplication::processEvents();
        // The replaced week goes now, so finding the board finds the new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Widgets go first; a name that matches none is taken as a card or link key. If that finds
    // nothing either, the empty hit fails the assert in the CardHit overload.
    void click(const QString& name)
    {
        if (QWidget* widget = find(name)) {
            click(widget);
        } else {
            click(findCard(name));
        }
    }

    // key: a card's or a link's; cardKey: the card a link belongs to; under: where to look.
    CardHit findCard(const QString& key, const QString& cardKey = {}, const QWidget* under = nullptr) const
    {
        const QWidget* root = under ? under : navigator.get();
        // findChildren() leaves out the root itself, so a list passed as under is added by hand.
        QList<ScheduleSummaryCardList*> lists = root->findChildren<ScheduleSummaryCardList*>();
        if (auto* self = qobject_cast<ScheduleSummaryCardList*>(const_cast<QWidget*>(root))) {
            lists.prepend(self);
        }
        for (ScheduleSummaryCardList* list : lists) {
            // The first match wins. With an empty cardKey the link of Dr. Li and Prof. Wang may
            // come from Monday's card or Wednesday's, so pass the card or a narrower root when the
            // day matters.
            const int index = list->indexOfArea(key, cardKey);
            if (index >= 0) {
                return { list, index, list->area(index) };
            }
        }
        return {};
    }

    void click(const CardHit& hit)
    {
        ASSERT_TRUE(hit);
        ASSERT_TRUE(hit.list->isVisible()) << hit.area.key.toStdString();
        QTest::mouseClick(hit.list, Qt::LeftButton, {}, hit.area.rect.center());
        settle();
    }

    QString weekTitle() const
    {
        auto* title = find<QAbstractButton>(QStringLiteral("schedule-week-picker"));
        return title ? title->text() : QString();
    }

    QString toastText() const
    {
        auto* card = qobject_cast<OrvuToastCard*>(OrvuToast::current(page));
        return card ? card->message() : QString();
    }

    void addTaCourse(const TaCourseEntry& entry)
    {
        // The load comes first because the entry is sent with the revision read after it.
        await(taCourses.ensureLoaded());
        const TaCourseMutationResult result = await(taCourses.addEntry(entry, taCourses.revision()));
        ASSERT_TRUE(result.isSuccess()) << result.errorText().toStdString();
        settle();
    }

    void shoot(const QString& name)
    {
        QDir().mkpath(QStringLiteral("/tmp/shots/schedule"));
        navigator->grab().save(QStringLiteral("/tmp/shots/schedule/") + name + QStringLiteral(".png"));
    }

    // The order of the fields matters: members are destroyed in reverse, so the navigator and its
    // page go before the session, TA courses, timers and appearance declared above them.
    FakeHomeSession session;
    FakeSessionOwnerSource owner;
    std::shared_ptr<InMemoryPreferences> preferences = std::make_shared<InMemoryPreferences>();
    // Kept apart from preferences, so a test can make TA course writes fail while the page's own
    // settings are still stored.
    std::shared_ptr<InMemoryPreferences> taPreferences = std::make_shared<InMemoryPreferences>();
    TaCourseController taCourses { &owner, std::make_shared<SharedPreferencesTaCourseStore>([this] {
                                      return std::static_pointer_cast<Preferences>(taPreferences);
                                  }) };
    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(kScheduleNow);
    // The page's 30-second ticks run when a test moves these on.
    ManualTimers timers;
    // Week changes and scrolls are instant unless a test sets animations.
    FixedSystemAppearance appearance { SystemColorScheme::noPreference, false };
    std::unique_ptr<OrvuNavigator> navigator;
    SchedulePage* page = nullptr;
    bool animations = false;
    // The theme the next page opens in.
    bool dark = false;
};

} // namespace orvu::test
