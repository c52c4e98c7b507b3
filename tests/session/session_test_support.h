/*
 * Provides the fixtures on which the session tests build their controllers. A test adjusts the
 * fake site or the doubles, obtains a controller through make() or signedIn(), and inspects both
 * sides afterwards. Services are assembled anew for each controller, but they wrap the same
 * doubles, so what one controller stored is there for the next. The derived fixture adds the
 * university systems by extending the same two virtual steps, set-up and service assembly.
 */
#pragma once

#include "core/exceptions.h"
#include "fakes/fake_campus_systems.h"
#include "fakes/fake_moodle_site.h"
#include "platform/method_channel_registry.h"
#include "services/moodle/moodle_api_client.h"
#include "services/reminders/deadline_reminder_service.h"
#include "services/session/credential_store.h"
#include "services/timetable/timetable_cache_store.h"
#include "services/unisys/orvu_mis_client.h"
#include "state/session/app_session_controller.h"
#include "support/async_test.h"
#include "support/error_message.h"
#include "support/fake_local_notifications.h"
#include "support/in_memory_preferences.h"
#include "support/in_memory_secure_storage.h"
#include "support/qt_printers.h"
#include "support/recording_delay.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace orvu::test {

// A session controller on the real learning-site client against the fake site, with doubles
// only for the platform layers (preferences, notifications) and the waits.
class SessionTest : public ::testing::Test {
protected:
    static inline const QString kUser = QStringLiteral("20230001");
    // Plus, space, ampersand, equals and percent all have a meaning in form encoding, so a request
    // that escapes them wrongly sends another password and is rejected.
    static inline const QString kPassword = QStringLiteral("a+b &=%c");

    void SetUp() override
    {
        site.addUser(kUser, kPassword, QStringLiteral("张三"), 42);
        // One event and one course, tied together by the course number 7 and the course name.
        // Tests that expect a timeline or course list of size 1 rely on this.
        site.events = { FakeMoodleSite::event(501, QStringLiteral("作业一"), QStringLiteral("assign"), 4102444800, 7,
            QStringLiteral("高等数学"), 31, 71) };
        site.courses = { FakeMoodleSite::course(7, QStringLiteral("高等数学"), QStringLiteral("MATH101")) };
    }

    void TearDown() override
    {
        // Null when a test has released its controller itself, as the table-driven ones do after
        // each case.
        if (controller) {
            controller->dispose();
            // Let detached work see the disposal before the fakes go.
            spin(std::chrono::milliseconds(20));
            controller.reset();
        }
    }

    // Called once per make(), and virtual so that derived fixtures can replace single services
    // after calling the base version.
    virtual AppSessionServices services()
    {
        AppSessionServices s;
        s.moodle = std::make_shared<MoodleApiClient>(
            MoodleApiClientOptions { site.baseUrl(), QStringLiteral("127.0.0.1"), std::chrono::milliseconds(3000) });
        s.credentialStore = std::make_shared<SecureCredentialStore>(secureStorage, channels);
        s.reminders = std::make_shared<DeadlineReminderService>(notifications, preferences);
        s.timetableCache = std::make_shared<SharedPreferencesTimetableCacheStore>(preferences);
        // The task refers to this through the closure, so the services must outlive a running
        // clearing. The counter rises before the throw, so failed attempts count as well.
        s.clearWebViewCookies = [this]() -> QCoro::Task<> {
            ++webCookieClears;
            if (failWebCookieClear) {
                throw PlatformException(QStringLiteral("web_cookies"), QStringLiteral("cookie store unavailable"));
            }
            // Makes the lambda a coroutine, so the exception above is kept in the task and
            // surfaces when it is awaited, not when the function is called.
            co_return;
        };
        s.delay = delay;
        return s;
    }

    AppSessionController& make(AppSessionScope scope = AppSessionScope::app)
    {
        // Replaces and destroys an earlier controller, so references from a previous make() are
        // invalid afterwards. Tests that need several dispose of the old one first.
        controller = std::make_unique<AppSessionController>(services(), scope);
        await(controller->whenReminderPreferenceLoaded());
        return *controller;
    }

    // Signs in and waits for the background loads.
    AppSessionController& signedIn(AppSessionScope scope = AppSessionScope::app)
    {
        AppSessionController& c = make(scope);
        await(c.login(kUser, kPassword));
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns a reference.
        EXPECT_TRUE(waitUntil([&] { return !c.isBusy(); }));
        return c;
    }

    // Counts requests to the login address since the log was last cleared, repeated attempts
    // included.
    [[nodiscard]] int tokenRequests() { return site.server().requestCount(QStringLiteral("/login/token.php")); }

    // A successful answer that arrives late, leaving a test time to act while the sign-in is in
    // flight. The token is the one the site itself gives this user.
    [[nodiscard]] FakeResponse tokenAnswer(const QString& user, std::chrono::milliseconds after) const
    {
        return FakeResponse::json(Json { { "token", site.tokenFor(user).toStdString() }, { "privatetoken", nullptr } })
            .after(after);
    }

    // Queued for a web service call, this makes the session look expired and leads the controller
    // to sign in again silently.
    static FakeResponse tokenError(const QString& message = QStringLiteral("Invalid token - token not found"))
    {
        return FakeResponse::json(FakeMoodleSite::exception(QStringLiteral("invalidtoken"), message));
    }

    FakeMoodleSite site;
    std::shared_ptr<InMemoryPreferences> preferences = std::make_shared<InMemoryPreferences>();
    std::shared_ptr<FakeLocalNotifications> notifications = std::make_shared<FakeLocalNotifications>();
    std::shared_ptr<RecordingDelay> delay = std::make_shared<RecordingDelay>();
    std::shared_ptr<InMemorySecureStorage> secureStorage = std::make_shared<InMemorySecureStorage>();
    std::shared_ptr<MethodChannelRegistry> channels = std::make_shared<MethodChannelRegistry>();
    int webCookieClears = 0;
    bool failWebCookieClear = false;

    // The credentials as the store holds them (nothing when signed out or never saved).
    std::optional<StoredCredentials> storedCredentials()
    {
        // A fresh store on the shared storage, so the result reflects what was really written. The
        // access goes through the same double, so it shows up in the call log and can meet planted
        // failures.
        SecureCredentialStore store(secureStorage, channels);
        return await(store.load());
    }
    void storeCredentials(const QString& username, const QString& password)
    {
        SecureCredentialStore store(secureStorage, channels);
        await(store.save(StoredCredentials { username, password }));
    }
    // Declared last and therefore destroyed first among these members, ahead of the site and the
    // doubles it works with.
    std::unique_ptr<AppSessionController> controller;
};

// As SessionTest, with the real university-systems client against the fake campus, whose account
// is the learning site's.
class CampusSessionTest : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        campus.setAccount(kUser, kPassword);
    }

    AppSessionServices services() override
    {
        AppSessionServices s = SessionTest::services();
        // Also kept as a member, so that tests can look into its cookie jar. It refers to the
        // client of the latest services() call.
        mis = std::make_shared<OrvuMisClient>(campus.clientOptions());
        s.mis = mis;
        return s;
    }

    // Members of a derived class are destroyed before those of its base, so the controller must be
    // gone by then; the inherited TearDown() sees to that.
    FakeCampusSystems campus;
    std::shared_ptr<OrvuMisClient> mis;
};

} // namespace orvu::test
