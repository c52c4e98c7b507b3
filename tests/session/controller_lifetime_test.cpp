#include "session/session_test_support.h"

namespace orvu::test {
namespace {

using namespace std::chrono_literals;

using ControllerLifetimeTest = CampusSessionTest;

// A window closes while its controller waits for a peer or a store: the wait ends, nothing of the
// old controller is touched and nothing of its session is stored afterwards.
TEST_F(ControllerLifetimeTest, AControllerDestroyedMidOperationLetsEveryWaitEndQuietly)
{
    const struct {
        const char* name;
        bool signedInFirst;
        std::function<QCoro::Task<>(AppSessionController&)> start;
        bool savesNothing = true;
    } cases[] = {
        { "sign-in", false, [](AppSessionController& c) { return c.login(kUser, kPassword); } },
        { "restore", false, [](AppSessionController& c) { return c.restoreSessionIfPossible(); } },
        { "timeline", true, [](AppSessionController& c) { return c.refreshTimeline(); } },
        { "course contents", true, [](AppSessionController& c) -> QCoro::Task<> { co_await c.loadCourseContents(7); } },
        { "learning-site web session", true,
            [](AppSessionController& c) -> QCoro::Task<> { co_await c.prepareWebSession(); } },
        { "timetable", true, [](AppSessionController& c) { return c.refreshTimetable(); } },
        { "portal profile", true, [](AppSessionController& c) { return c.refreshPortalProfile(); } },
        { "official web session", true,
            [](AppSessionController& c) -> QCoro::Task<> {
                co_await c.prepareOfficialWebSession(OfficialWebTarget::mis);
            } },
        { "reminder switch", true,
            [](AppSessionController& c) -> QCoro::Task<> { co_await c.setDeadlineReminderEnabled(true); } },
        // Its clean-up of the store, started before the window went, runs on.
        { "sign-out", true, [](AppSessionController& c) { return c.logout(); }, false },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        secureStorage = std::make_shared<InMemorySecureStorage>();
        storeCredentials(kUser, kPassword);
        notifications->delay = 0ms;
        AppSessionController& c = testCase.signedInFirst ? signedIn() : make();
        site.courseContents.insert(7, Json::array());
        secureStorage->clearCalls();
        // Every store answers late, so the operation is still waiting when the window goes.
        secureStorage->setLatency(30ms);
        notifications->delay = 30ms;
        bool ended = false;
        // Named: a coroutine lambda must outlive its run.
        auto watch = [&]() -> QCoro::Task<> {
            try {
                co_await testCase.start(c);
            } catch (...) {
            }
            ended = true;
        };
        auto running = watch();
        controller.reset();
        EXPECT_TRUE(waitUntil([&] { return ended; }));
        spin(100ms);
        for (const auto& call : secureStorage->calls()) {
            if (testCase.savesNothing) {
                EXPECT_NE(call.operation, InMemorySecureStorage::Operation::write)
                    << "a destroyed controller saves no credentials";
            }
        }
        secureStorage->setLatency(0ms);
    }
}

} // namespace
} // namespace orvu::test
