/*
 * Times the schedule page on a clock tick, a layout switch and a session notification, each under
 * a light and a heavy week. A Fixture fills an in-memory session, preferences and TA course store
 * with generated data, shows the page in a window and then drives it by hand: the clock moves and
 * the page's timer callback runs only from advance(). settle() drains the event queue, and where
 * it is called decides whether layout, paint and deletions count in the measured time. After the
 * loop the size of the week and the widget count are attached to the result. main sets the
 * platform and the time zone before QApplication exists.
 */
#include "core/clock.h"
#include "core/periodic_timer.h"
#include "models/timetable/campus_time.h"
#include "pages/home/home_session_source.h"
#include "pages/schedule/schedule_page.h"
#include "pages/schedule/schedule_week.h"
#include "platform/preferences.h"
#include "services/ta_courses/shared_preferences_ta_course_store.h"
#include "state/ta_courses/ta_course_controller.h"
#include "theme/app_theme.h"
#include "theme/orvu_theme.h"

#include <QApplication>
#include <QHash>
#include <QTimeZone>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

using namespace orvu;
using namespace std::chrono_literals;

namespace {

// Wednesday 16 September 2026, 10:05 on campus: a class week of the built-in calendar's semester.
const CampusDateTime kNow = CampusDateTime::fromFields(2026, 9, 16, 10, 5);

// Keeps every value as text in one hash, whatever its type: setBool stores the string that getBool
// later parses. Nothing is written to disk, so each Fixture starts from empty preferences.
class MemoryPreferences final : public Preferences {
public:
    std::optional<QString> getString(const QString& key) const override
    {
        auto it = _values.constFind(key);
        // An absent key gives nullopt, a stored empty string gives a present but empty value.
        return it == _values.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }
    // The nullopt of an absent key is passed on, so preferences_text decides what absent or
    // unreadable text means.
    std::optional<bool> getBool(const QString& key) const override { return preferences_text::toBool(getString(key)); }
    std::optional<qint64> getInt(const QString& key) const override { return preferences_text::toInt(getString(key)); }
    bool setString(const QString& key, const QString& value) override
    {
        _values.insert(key, value);
        return true;
    }
    bool setBool(const QString& key, bool value) override { return setString(key, preferences_text::fromBool(value)); }
    bool setInt(const QString& key, qint64 value) override { return setString(key, preferences_text::fromInt(value)); }
    // Succeeds for a key that was never stored, too.
    bool remove(const QString& key) override
    {
        _values.remove(key);
        return true;
    }
    bool containsKey(const QString& key) const override { return _values.contains(key); }
    QStringList keys(const QString& prefix) const override
    {
        QStringList all;
        for (auto it = _values.constBegin(); it != _values.constEnd(); ++it) {
            if (it.key().startsWith(prefix)) {
                all.append(it.key());
            }
        }
        // QHash iterates in no defined order; sorting makes the result the same from run to run.
        all.sort();
        return all;
    }

private:
    QHash<QString, QString> _values;
};

// A constant login, so the TA course controller works for one owner throughout. The name matches
// the one Session reports.
class Owner final : public SessionOwnerSource {
public:
    bool isLoggedIn() const override { return true; }
    QString username() const override { return QStringLiteral("alice"); }
};

// Serves ready data: nothing is ever loading or failed, and the refreshes finish at once without
// changing items or table. What the benchmarks time is therefore the page's work, with no waiting
// for a service.
class Session final : public HomeSessionSource {
public:
    bool isLoggedIn() const override { return true; }
    QString username() const override { return QStringLiteral("alice"); }
    QList<TimelineItem> timeline() const override { return items; }
    bool isLoadingTimeline() const override { return false; }
    std::optional<TimetableData> timetable() const override { return table; }
    bool isLoadingTimetable() const override { return false; }
    std::optional<QString> timetableErrorMessage() const override { return std::nullopt; }
    QCoro::Task<> refreshTimeline() override { co_return; }
    QCoro::Task<> refreshTimetable() override { co_return; }
    void notify() { Q_EMIT changed(); }

    QList<TimelineItem> items;
    std::optional<TimetableData> table;
};

// Ticks only when the benchmark says so.
class HandTimer final : public PeriodicTimer {
public:
    explicit HandTimer(std::function<void()>* slot)
        : _slot(slot)
    {
    }
    // The interval is dropped and the callback goes into the slot, where Fixture::advance() finds
    // it. A later start, even from another HandTimer on the same slot, replaces it.
    void start(std::chrono::milliseconds, std::function<void()> tick) override { *_slot = std::move(tick); }
    void stop() override { *_slot = nullptr; }
    bool isActive() const override { return bool(*_slot); }

private:
    // Not owned: it points at Fixture::tick, which has to outlive the timer.
    std::function<void()>* _slot;
};

// weekday runs from 1 (Monday) to 7, and times are minutes after midnight: 600 is 10:00. value()
// gives an empty label for a weekday out of range.
TimetableMeeting meeting(int weekday, int start, int end, const QString& room)
{
    static const QStringList days = { "Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun" };
    TimetableMeeting m;
    m.weekday = weekday;
    m.dayLabel = days.value(weekday - 1);
    m.startMinutes = start;
    m.endMinutes = end;
    m.startLabel = TaCourseEntry::formatMinutes(start);
    m.endLabel = TaCourseEntry::formatMinutes(end);
    m.room = room;
    return m;
}

// courses courses of two or three meetings over the week, and items deadlines spread over the
// semester (about items / 17 of them in each week).
TimetableData timetable(int courses)
{
    TimetableData data;
    data.selectedSemesterId = QStringLiteral("2026-27-1");
    data.selectedSemesterName = QStringLiteral("2026-27 Semester 1");
    for (int i = 0; i < courses; ++i) {
        TimetableCourse course;
        course.code = QStringLiteral("COMP%1").arg(1000 + i);
        course.name = QStringLiteral("课程 %1 Advanced Topics in Computing").arg(i);
        course.teacher = i % 3 == 0 ? QStringLiteral("Dr. Li、Prof. Wang") : QStringLiteral("Zhao");
        course.category = QStringLiteral("Major Required");
        // The first two fifths of the courses meet three times, the others twice: 10 courses give
        // 4 * 3 + 6 * 2 = 24 meetings, 60 give 24 * 3 + 36 * 2 = 144.
        const int count = i < courses * 2 / 5 ? 3 : 2;
        for (int k = 0; k < count; ++k) {
            // Monday to Friday only. The steps 0, 2 and 4 differ modulo 5, so a course never meets
            // twice on one day: course 0 gets days 1, 3 and 5.
            const int weekday = 1 + (i + 2 * k) % 5;
            // On the hour from 8:00 to 20:00; i = 1, k = 1 gives 10 % 13, so 18:00. With 5 * 13 =
            // 65 day and hour slots, the 144 meetings of the heavy week must overlap.
            const int start = 8 * 60 + ((i * 7 + k * 3) % 13) * 60;
            course.meetings.append(meeting(weekday, start, start + 110, QStringLiteral("T%1-%2").arg(k + 1).arg(i)));
        }
        data.courses.append(course);
    }
    return data;
}

QList<TimelineItem> deadlines(int count)
{
    QList<TimelineItem> items;
    const QDateTime start(QDate(2026, 8, 31), QTime(0, 0), Qt::LocalTime);
    // 120 days in seconds, in 64 bits because the product with i below outgrows 32.
    const qint64 span = 120LL * 24 * 3600;
    for (int i = 0; i < count; ++i) {
        TimelineItem item;
        item.id = 1000 + i;
        item.name = QStringLiteral("作业 %1：Problem set").arg(i);
        item.courseName = QStringLiteral("课程 %1").arg(i % 60);
        item.eventTypeText = QStringLiteral("即将截止");
        // Multiplying before dividing keeps the rounding from adding up. 300 items lie 34,560 s (9
        // h 36 min) apart, 2,500 about 69 minutes.
        item.time = Instant::fromDateTime(start.addSecs(span * i / count));
        // Set by position alone, whatever the deadline's relation to kNow.
        item.overdue = i % 7 == 0;
        items.append(item);
    }
    return items;
}

// The schedule tab of one window with a week of the given load.
struct Fixture {
    // The session data and the TA courses are complete before the page is built, and the page is
    // settled in the wanted layout before the constructor returns, so a benchmark loop starts from
    // a page at rest.
    explicit Fixture(bool heavy, ScheduleWeekLayoutMode layout)
    {
        session.table = timetable(heavy ? 60 : 10);
        session.items = deadlines(heavy ? 2500 : 300);
        auto store = std::make_shared<SharedPreferencesTaCourseStore>(
            [prefs = taPreferences] { return std::static_pointer_cast<Preferences>(prefs); });
        taCourses = std::make_unique<TaCourseController>(&owner, store);
        // A constructor cannot co_await; waitFor runs an event loop until the task is done.
        QCoro::waitFor(taCourses->ensureLoaded());
        for (int i = 0; i < (heavy ? 12 : 2); ++i) {
            TaCourseEntry entry;
            entry.id = QStringLiteral("ta-%1").arg(i);
            entry.title = QStringLiteral("TA %1").arg(i);
            entry.location = QStringLiteral("Lab %1").arg(i);
            entry.weekday = 1 + i % 7;
            // Evening entries at 18:00, 18:30 or 19:00, spread over all seven days, so the weekend
            // columns get content that the courses never give them.
            entry.startMinutes = 18 * 60 + (i % 3) * 30;
            entry.endMinutes = entry.startMinutes + 90;
            // The revision is read afresh for each entry, so an add that changes it does not leave
            // the next one with an old number.
            QCoro::waitFor(taCourses->addEntry(entry, taCourses->revision()));
        }
        SchedulePageOptions options;
        options.clock = clock;
        options.preferences = preferences;
        // Each timer the page asks for shares the one slot. The captured this ties the options to
        // this Fixture's address.
        options.timers = [this] { return std::make_unique<HandTimer>(&tick); };
        window.resize(1280, 900);
        OrvuTheme::install(&window, std::make_shared<OrvuThemeData>(AppTheme::light()));
        page = new SchedulePage(&session, taCourses.get(), options, &window);
        // No layout manages the page inside the window, so it takes its size by hand.
        page->resize(window.size());
        window.show();
        settle();
        page->setWeekLayoutPreference(layout);
        settle();
    }

    // processEvents() alone does not deliver deferred deletes when no event loop is running, so
    // they are sent explicitly; the last pass handles what the deletions set off. Without it,
    // widgets replaced in one iteration would pile up into the next.
    static void settle()
    {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }

    // The clock moves first, so a callback that reads it sees the new time. Two calls make a
    // minute, and 2,880 iterations carry the page a whole day on. The page must have started its
    // timer: calling an empty tick throws.
    void advance()
    {
        clock->advance(30s);
        tick();
    }

    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(orvuCampusClockToUtc(kNow));
    std::shared_ptr<MemoryPreferences> preferences = std::make_shared<MemoryPreferences>();
    std::shared_ptr<MemoryPreferences> taPreferences = std::make_shared<MemoryPreferences>();
    Owner owner;
    Session session;
    std::unique_ptr<TaCourseController> taCourses;
    std::function<void()> tick;
    // Declared after the clock, session, controller and tick, so it is destroyed before them, and
    // takes the page, its child, with it.
    QWidget window;
    SchedulePage* page = nullptr;
};

// Called after the timed loop, so the counting costs nothing in the result. Without week data only
// the widget count is reported.
void counters(benchmark::State& state, const Fixture& f)
{
    if (const std::optional<ScheduleWeekData> week = f.page->weekData()) {
        int deadlines = 0;
        for (int day = 1; day <= 7; ++day) {
            deadlines += int(week->day(day).deadlines.size());
        }
        state.counters["blocks"] = double(week->meetings.size());
        state.counters["deadlines"] = double(deadlines);
    }
    // findChildren searches the whole tree below the window; the window itself is not counted.
    state.counters["widgets"] = double(f.window.findChildren<QWidget*>().size());
}

// Arguments: load (0 a typical week, 1 the heavy one), frame (0 the page's own work, 1 also the
// layout, paint and deletions that follow before the next frame).
void tickIn(benchmark::State& state, ScheduleWeekLayoutMode layout)
{
    Fixture f(state.range(0) != 0, layout);
    const bool frame = state.range(1) != 0;
    for (auto _ : state) {
        f.advance();
        if (frame) {
            Fixture::settle();
        } else {
            // The queue is drained in this case as well, only off the clock; otherwise the work
            // left by one tick would be charged to a later one.
            state.PauseTiming();
            Fixture::settle();
            state.ResumeTiming();
        }
    }
    counters(state, f);
}

void ScheduleGridTick(benchmark::State& state) { tickIn(state, ScheduleWeekLayoutMode::grid); }
void ScheduleListTick(benchmark::State& state) { tickIn(state, ScheduleWeekLayoutMode::list); }

// One switch of the layout into the given one, with the frame that follows.
void switchInto(benchmark::State& state, ScheduleWeekLayoutMode target)
{
    const ScheduleWeekLayoutMode other
        = target == ScheduleWeekLayoutMode::grid ? ScheduleWeekLayoutMode::list : ScheduleWeekLayoutMode::grid;
    // Starting in the other layout makes the first timed switch a real one.
    Fixture f(state.range(0) != 0, other);
    for (auto _ : state) {
        f.page->setWeekLayoutPreference(target);
        Fixture::settle();
        // The way back is not timed, but it is settled, so each iteration starts from the same
        // state.
        state.PauseTiming();
        f.page->setWeekLayoutPreference(other);
        Fixture::settle();
        state.ResumeTiming();
    }
    // The loop ends in the other layout, so the widget count is that of the layout being left.
    counters(state, f);
}

void ScheduleSwitchToList(benchmark::State& state) { switchInto(state, ScheduleWeekLayoutMode::list); }
void ScheduleSwitchToGrid(benchmark::State& state) { switchInto(state, ScheduleWeekLayoutMode::grid); }

// A session notification (a refresh ended) rebuilds the whole week, with its frame.
void notifyIn(benchmark::State& state, ScheduleWeekLayoutMode layout)
{
    Fixture f(state.range(0) != 0, layout);
    for (auto _ : state) {
        // The data is the same as before: the cost measured is that of the notification, not of
        // new content.
        f.session.notify();
        Fixture::settle();
    }
    counters(state, f);
}

void ScheduleGridSessionChange(benchmark::State& state) { notifyIn(state, ScheduleWeekLayoutMode::grid); }
void ScheduleListSessionChange(benchmark::State& state) { notifyIn(state, ScheduleWeekLayoutMode::list); }

} // namespace

// Four runs for each layout: both loads, each with and without the frame.
BENCHMARK(ScheduleGridTick)->ArgsProduct({ { 0, 1 }, { 0, 1 } })->Unit(benchmark::kMillisecond);
BENCHMARK(ScheduleListTick)->ArgsProduct({ { 0, 1 }, { 0, 1 } })->Unit(benchmark::kMillisecond);
BENCHMARK(ScheduleSwitchToList)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ScheduleSwitchToGrid)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ScheduleGridSessionChange)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ScheduleListSessionChange)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The platform plugin is chosen when QApplication is constructed, so this must come before it.
    // A value set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Deadlines are placed by the computer's zone and the week by the campus clock: make them agree.
    qputenv("TZ", "Asia/Shanghai");
    QApplication app(argc, argv);
    // QApplication has by now taken its own options out of argc and argv; the benchmark library
    // parses what is left.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
