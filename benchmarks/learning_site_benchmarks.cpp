/*
 * Times the learning-site dashboard at two levels: the plain function that turns timeline items
 * into entries, and the rebuild of the real page in a window. For the second, a fake site is
 * filled with the items, a session controller signs in and loads them over the client, and the
 * page is built on that controller. All this happens before the timed loop, which just switches
 * the sort order. A fixed clock keeps filtering the same from run to run.
 */
#include "pages/learning_site/ivelta_page.h"
#include "pages/learning_site/ivelta_timeline.h"
#include "services/moodle/moodle_api_client.h"
#include "services/reminders/deadline_reminder_service.h"
#include "services/session/credential_store.h"
#include "services/timetable/timetable_cache_store.h"
#include "state/session/app_session_controller.h"
#include "theme/app_theme.h"
#include "theme/orvu_theme.h"

#include "fakes/fake_moodle_site.h"
#include "fakes/test_certificates.h"
#include "platform/method_channel_registry.h"
#include "support/fake_local_notifications.h"
#include "support/in_memory_preferences.h"
#include "support/in_memory_secure_storage.h"

#include <QApplication>
#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <memory>

using namespace orvu;

namespace {

// 2026-03-10 10:00 UTC.
constexpr qint64 kNow = 1773136800;
constexpr int kItems = 2500; // the most the client reads: 50 pages of 50

QList<TimelineItem> timeline()
{
    QList<TimelineItem> items;
    for (int i = 0; i < kItems; ++i) {
        TimelineItem item;
        item.id = i + 1;
        item.name = QStringLiteral("作业 %1").arg(i);
        // Every third item, starting with the first, is a quiz and the others are assignments.
        item.activityType = i % 3 ? QStringLiteral("assign") : QStringLiteral("quiz");
        item.moduleName = item.activityType;
        // Forty courses in rotation, so grouping by course has about 62 items in each group.
        item.courseName = QStringLiteral("课程 %1").arg(i % 40);
        // Spread over a year around now, one in fifty without a time.
        if (i % 50) {
            item.time = Instant::fromUnixSeconds(kNow + qint64((i * 7919) % 31536000) - 15768000);
        }
        items.append(item);
    }
    return items;
}

void BM_DashboardEntries(benchmark::State& state)
{
    const QList<TimelineItem> items = timeline();
    const Instant now = Instant::fromUnixSeconds(kNow);
    // Benchmark arguments are plain integers, so the enum values are cast to int at registration
    // and back here.
    const auto filter = TimelineDateFilter(state.range(0));
    const auto mode = TimelineSortMode(state.range(1));
    for (auto _ : state) {
        benchmark::DoNotOptimize(IveltaTimeline::entries(items, filter, mode, now));
    }
}
// Two filters times two sort modes, four runs in all.
BENCHMARK(BM_DashboardEntries)
    ->ArgsProduct({ { int(TimelineDateFilter::all), int(TimelineDateFilter::next6Months) },
        { int(TimelineSortMode::byDates), int(TimelineSortMode::byCourses) } })
    ->Unit(benchmark::kMillisecond);

// The dashboard's rebuild at 800 px with 2,500 items held by a signed-in session: filter, sort,
// group and build the first screen of cards (the order switches each time, so every run builds).
void BM_DashboardFirstScreen(benchmark::State& state)
{
    // Done before the client connects, as the fake site's certificate has to be accepted by then.
    test::trustTestCertificateAuthority();
    test::FakeMoodleSite site;
    // The name and password must match those given to login() below.
    site.addUser(QStringLiteral("20230001"), QStringLiteral("pw"), QStringLiteral("张三"), 42);
    for (const TimelineItem& item : timeline()) {
        // An item without a time is sent with kNow, because the event takes a number; on the site
        // every item therefore has a time.
        site.events.append(test::FakeMoodleSite::event(item.id, item.name, item.activityType,
            item.time ? item.time->secondsSinceEpoch() : kNow, 7, item.courseName, 30, 70));
    }
    // One store shared by the reminders, the timetable cache and the page.
    auto preferences = std::make_shared<test::InMemoryPreferences>();
    auto channels = std::make_shared<MethodChannelRegistry>();
    AppSessionServices services;
    services.moodle = std::make_shared<MoodleApiClient>(
        MoodleApiClientOptions { site.baseUrl(), QStringLiteral("127.0.0.1"), std::chrono::milliseconds(10000) });
    services.credentialStore
        = std::make_shared<SecureCredentialStore>(std::make_shared<test::InMemorySecureStorage>(), channels);
    services.reminders
        = std::make_shared<DeadlineReminderService>(std::make_shared<test::FakeLocalNotifications>(), preferences);
    services.timetableCache = std::make_shared<SharedPreferencesTimetableCacheStore>(preferences);
    // There is no web view here, so clearing its cookies completes at once.
    services.clearWebViewCookies = []() -> QCoro::Task<> { co_return; };
    AppSessionController controller(std::move(services), AppSessionScope::app);
    // Lets the stored reminder preference finish loading before the login starts.
    QCoro::waitFor(controller.whenReminderPreferenceLoaded());
    QCoro::waitFor(controller.login(QStringLiteral("20230001"), QStringLiteral("pw")));
    // Work may still be under way when login() returns; events are handled in slices of up to 20
    // ms until the controller is idle.
    while (controller.isBusy()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // The client reads from a while ago onwards, so the oldest items stay on the site.
    if (controller.timeline().size() < 2000) {
        // A half-empty timeline would give a flattering time, so fewer than 2,000 loaded items is
        // reported as an error and nothing is measured.
        state.SkipWithError(("the timeline did not load: " + std::to_string(controller.timeline().size()) + " "
            + controller.errorMessage().value_or(QString()).toStdString())
                                .c_str());
        return;
    }
    IveltaPageOptions options;
    options.preferences = preferences;
    options.clock = std::make_shared<FixedClock>(Instant::fromUnixSeconds(kNow));
    QWidget window;
    OrvuTheme::install(&window, std::make_shared<OrvuThemeData>(AppTheme::light()));
    window.resize(800, 760);
    // The window owns the page. Declared after the controller, the window is destroyed first, so
    // the page does not outlive the controller it points to.
    auto* page = new IveltaPage(&controller, {}, options, &window);
    page->resize(800, 760);
    window.show();
    // Handles the events of the first showing here, so that they do not fall into the first timed
    // pass.
    QCoreApplication::processEvents();
    bool byCourses = false;
    for (auto _ : state) {
        // Flipped before use: the first pass sorts by courses, the second by dates, and so on.
        byCourses = !byCourses;
        page->updateSortMode(byCourses ? TimelineSortMode::byCourses : TimelineSortMode::byDates);
    }
    controller.dispose();
}
BENCHMARK(BM_DashboardFirstScreen)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Falls back to the offscreen platform when the variable is unset or empty and keeps a given
    // value. It has to run before QApplication, which reads it on construction.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
