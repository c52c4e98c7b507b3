/*
 * Builds a complete OrvuApp in a test window and follows it from its first start step to its
 * disposal, then checks the functions that pick an application and a bridge path from plain input.
 * The fixture fills an OrvuAppOptions with factories, and the root calls them when it first needs
 * a member, so a test changes a factory before handing the options to show(). The outcome is read
 * from two logs: the root's own trace goes to steps, and the recording doubles write to disposals.
 * Those logs, the timers and the preferences belong to the fixture and are reached through raw
 * pointers or a captured this, so the app has to be destroyed before them.
 */
#include "shell_test_support.h"

#include "pages/assistant/assistant_presentation_controller.h"
#include "pages/shell/app_entry_page.h"
#include "pages/shell/app_navigation_coordinator.h"
#include "pages/shell/login_page.h"
#include "pages/shell/orvu_app.h"
#include "pages/study/study_window_app.h"
#include "platform/app_lifecycle.h"
#include "platform/window_hub.h"
#include "services/assistant/ai_assistant_service.h"
#include "services/study/study_window_manager.h"
#include "state/assistant/ai_assistant_controller.h"
#include "state/assistant/assistant_resource_library_controller.h"
#include "state/mail_radar/mail_assistant_intent_controller.h"
#include "state/mail_radar/mail_radar_background_coordinator.h"
#include "state/shell/app_protection_controller.h"
#include "state/widget_snapshot/widget_snapshot_coordinator.h"
#include "support/in_memory_preferences.h"
#include "support/in_memory_secure_storage.h"
#include "support/manual_timers.h"
#include "support/scripted_authenticator.h"
#include "updates/update_test_support.h"
#include "widgets/app_protection_gate.h"
#include "widgets/orvu_navigator.h"

#include "state/session/app_session_controller.h"
#include "state/updates/app_update_controller.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTemporaryDir>

using namespace orvu;
using namespace orvu::test;

namespace {

// Doubles of the members that this build keeps inert: each writes its disposal into the log.
struct DisposalLog {
    // Entries are appended as the disposals happen, so the list order is the disposal order. The
    // doubles hold a plain pointer to this log, which must therefore outlive them.
    QStringList entries;
};

// A real client over in-memory stores: nothing in these tests sends to its backend.
RemoteAiAssistantService::Options offlineOptions()
{
    // The preferences must be set before the store is built, because the store is handed the same
    // object. With the two steps swapped it would receive a null pointer instead of the shared
    // in-memory values.
    RemoteAiAssistantService::Options options;
    options.preferences = std::make_shared<test::InMemoryPreferences>();
    options.store
        = std::make_shared<SecureUsageSyncStore>(std::make_shared<test::InMemorySecureStorage>(), options.preferences);
    return options;
}

// Its dispose() writes the entry and does not call the base class, unlike the mail radar,
// assistant and resource library doubles, which run the real disposal as well.
class RecordingAssistantService final : public RemoteAiAssistantService {
public:
    // offlineOptions() runs anew for every instance, so two services made in one test share no
    // preferences or storage.
    explicit RecordingAssistantService(DisposalLog* log)
        : RemoteAiAssistantService(offlineOptions())
        , _log(log)
    {
    }
    void dispose() override { _log->entries << QStringLiteral("assistantService"); }

private:
    DisposalLog* _log;
};

class RecordingMailRadar final : public MailRadarBackgroundCoordinator {
public:
    RecordingMailRadar(DisposalLog* log, AiAssistantService* service, AppSessionController* session)
        : MailRadarBackgroundCoordinator(service, session)
        , _log(log)
    {
    }
    void dispose() override
    {
        // The base disposal comes first, so an entry in the log also means that the real
        // coordinator's disposal has returned.
        MailRadarBackgroundCoordinator::dispose();
        _log->entries << QStringLiteral("mailRadar");
    }

private:
    DisposalLog* _log;
};

class RecordingMailIntent final : public MailAssistantIntentController {
public:
    explicit RecordingMailIntent(DisposalLog* log)
        : _log(log)
    {
    }
    // Logging is the whole effect here; the base disposal is not run.
    void dispose() override { _log->entries << QStringLiteral("mailIntent"); }

private:
    DisposalLog* _log;
};

// The collaborators go straight to the real controller, so its state, such as errorMessage(), can
// be checked in the tests. The double adds a log entry after the real disposal and nothing else.
class RecordingAssistant final : public AiAssistantController {
public:
    RecordingAssistant(DisposalLog* log, AssistantContextCoordinator* context, AiAssistantService* service,
        AppSessionController* session, TaCourseController* taCourses)
        : AiAssistantController(context, service, session, taCourses)
        , _log(log)
    {
    }
    void dispose() override
    {
        AiAssistantController::dispose();
        _log->entries << QStringLiteral("assistantController");
    }

private:
    DisposalLog* _log;
};

class RecordingResourceLibrary final : public AssistantResourceLibraryController {
public:
    RecordingResourceLibrary(DisposalLog* log, AppSessionController* session)
        : AssistantResourceLibraryController(session)
        , _log(log)
    {
    }
    // As in the other doubles with real behaviour, the entry is written once the base class has
    // finished.
    void dispose() override
    {
        AssistantResourceLibraryController::dispose();
        _log->entries << QStringLiteral("resourceLibrary");
    }

private:
    DisposalLog* _log;
};

// A bridge with a scripted outcome: given a failure text its start throws, given nullopt its start
// succeeds. The log belongs to the test body, not to the fixture, so a test has to dispose the app
// while that list still exists if the bridge will be closed.
class ScriptedBridge final : public MirelAcceptanceBridge {
public:
    explicit ScriptedBridge(std::optional<QString> failure, QStringList* log)
        : _failure(std::move(failure))
        , _log(log)
    {
    }
    // The co_return makes this a coroutine, so the exception is kept in the returned task and
    // surfaces where the task is awaited, not at the call. The log entry is written before the
    // throw, which lets a test see that a failed start was attempted.
    QCoro::Task<> start() override
    {
        *_log << QStringLiteral("bridge start");
        if (_failure) {
            throw MirelAcceptanceException(QStringLiteral("discovery_unwritable"), *_failure);
        }
        co_return;
    }
    // Leaves a trace so that tests can tell a bridge that was closed from one whose start failed
    // and which gets no close.
    void close() override { *_log << QStringLiteral("bridge close"); }

private:
    std::optional<QString> _failure;
    QStringList* _log;
};

class OrvuAppTest : public ShellTest {
protected:
    // The lifecycle object outlives a single test, so it is put back to resumed; otherwise the
    // next app would start in the state the last test left behind. The app goes before the base
    // teardown because its session was built from the base fixture's services.
    void TearDown() override
    {
        AppLifecycle::instance()->setState(AppLifecycleState::resumed);
        app.reset();
        ShellTest::TearDown();
    }

    // Each call gives a fresh options object, but its factories capture this and share the
    // fixture's preferences, timers and logs. They run later, inside the root, so fixture values
    // changed before that moment still take effect.
    OrvuAppOptions options()
    {
        OrvuAppOptions o;
        o.channels = shellChannels;
        o.preferences = shellPreferences;
        o.timers = timers.factory();
        // The entry page and the root draw on the same ManualTimers, so one advance() moves the
        // time of both.
        o.entry.timers = timers.factory();
        o.session = [this] { return std::make_unique<AppSessionController>(services(), AppSessionScope::app); };
        // Two factories are nested: the outer one makes the controller, and the controller
        // receives the inner one to make its driver. The driver reads the fixture's update site
        // and the installed build, which starts at "30".
        o.update = [this] {
            return std::make_unique<AppUpdateController>([this] {
                return std::unique_ptr<AppUpdateDriver>(websiteDriver(updateSite, installedBuild, launcher));
            });
        };
        o.assistantService = [this] { return std::make_unique<RecordingAssistantService>(&disposals); };
        o.mailRadar = [this](AiAssistantService* service, AppSessionController* session) {
            return std::make_unique<RecordingMailRadar>(&disposals, service, session);
        };
        o.mailIntent = [this] { return std::make_unique<RecordingMailIntent>(&disposals); };
        o.assistantController = [this](AssistantContextCoordinator* context, AiAssistantService* service,
                                    AppSessionController* session, TaCourseController* taCourses) {
            return std::make_unique<RecordingAssistant>(&disposals, context, service, session, taCourses);
        };
        o.resourceLibrary = [this](AppSessionController* session) {
            return std::make_unique<RecordingResourceLibrary>(&disposals, session);
        };
        // A step is a verb and a member name, such as "create shell" or "dispose session", or a
        // bare event such as "lockForBackground".
        o.trace = [this](const QString& step) { steps << step; };
        return o;
    }

    // The returned reference is valid until app is reset or show() is called again. Calling it
    // again without a reset would construct the second app while the first still exists, and both
    // would write into the same logs.
    OrvuApp& show(OrvuAppOptions o, QSize size = QSize(1200, 800))
    {
        app = std::make_unique<OrvuApp>(std::move(o));
        showWindow(*app, size);
        return *app;
    }

    // Keeps the order of the steps and cuts the prefix off. With "dispose " as prefix, "dispose
    // shell" gives "shell" and "create shell" is left out; the space belongs in the prefix, or it
    // would stay at the front of the results.
    QStringList stepsStartingWith(const QString& prefix) const
    {
        QStringList result;
        for (const QString& step : steps) {
            if (step.startsWith(prefix)) {
                result << step.mid(prefix.size());
            }
        }
        return result;
    }

    std::shared_ptr<InMemoryPreferences> shellPreferences = std::make_shared<InMemoryPreferences>();
    FakeUpdateSite updateSite;
    std::shared_ptr<QString> installedBuild = std::make_shared<QString>(QStringLiteral("30"));
    std::shared_ptr<RecordingUrlLauncher> launcher = std::make_shared<RecordingUrlLauncher>();
    ManualTimers timers;
    DisposalLog disposals;
    QStringList steps;
    // Declared last, so it would be destroyed before the members above even without the reset in
    // TearDown(). Its factories and doubles point into those members, so new fixture members that
    // the app uses belong above this line.
    std::unique_ptr<OrvuApp> app;
};

TEST_F(OrvuAppTest, StartCreatesEachMemberOnceInTheStartOrder)
{
    show(options());
    // The entire trace is compared, so an extra, missing or swapped step fails the test. Where a
    // member has both steps, its start directly follows its creation. A new member in the root
    // needs a line here, at the place where it is first used.
    const QStringList expected {
        QStringLiteral("start lifecycle"),
        QStringLiteral("create themeMode"),
        QStringLiteral("start themeMode.restore"),
        QStringLiteral("create appProtection"),
        QStringLiteral("start appProtection.initialize"),
        QStringLiteral("create appUpdate"),
        QStringLiteral("start appUpdate.initialize"),
        QStringLiteral("create shell"),
        QStringLiteral("start shell.restoreNavigationPreference"),
        // The resource library needs the session controller: its first use creates it.
        QStringLiteral("create session"),
        QStringLiteral("create resourceLibrary"),
        QStringLiteral("start resourceLibrary.initialize"),
        QStringLiteral("create liveActivity"),
        QStringLiteral("start liveActivity.restore"),
        QStringLiteral("create taCourses"),
        QStringLiteral("create widgetSnapshot"),
        QStringLiteral("start widgetSnapshot.start"),
        QStringLiteral("create assistantService"),
        QStringLiteral("create mailRadar"),
        QStringLiteral("start mailRadar.start"),
        // The first build creates the rest.
        QStringLiteral("create contextCoordinator"),
        QStringLiteral("create studyMode"),
        QStringLiteral("create mailIntent"),
        QStringLiteral("create assistantController"),
        QStringLiteral("create presentation"),
        QStringLiteral("create navigationCoordinator"),
    };
    EXPECT_EQ(steps, expected);
    EXPECT_TRUE(app->widgetSnapshotCoordinator()->isStarted());
    EXPECT_TRUE(app->mailRadarCoordinator()->isStarted());
    EXPECT_TRUE(app->resourceLibraryController()->isInitialized());
    // The options carry no bridge configuration, so there is no bridge and no bridge step in the
    // list above.
    EXPECT_EQ(app->acceptanceBridge(), nullptr);
    // The saved session is the entry page's to restore; signed out, it shows the login page.
    ASSERT_TRUE(waitUntil([&] { return app->entryPage()->shown() == AppEntryPage::Shown::login; }));
    EXPECT_TRUE(app->entryPage()->loginPage()->isVisible());
}

TEST_F(OrvuAppTest, DisposeRunsInTheFixedOrderAndOnlyOnce)
{
    show(options());
    steps.clear();
    app->dispose();
    // Users go before what they use: the mail radar, the resource library and the assistant
    // controller hold the session, so the session is disposed last, and the assistant service
    // outlasts the mail radar and the assistant controller that were built on it. A changed order
    // must keep this, or a member could reach a disposed one while it shuts down.
    EXPECT_EQ(stepsStartingWith(QStringLiteral("dispose ")),
        (QStringList { QStringLiteral("lifecycle"), QStringLiteral("navigationCoordinator"),
            QStringLiteral("widgetSnapshot"), QStringLiteral("mailRadar"), QStringLiteral("presentation"),
            QStringLiteral("studyMode"), QStringLiteral("assistantController"), QStringLiteral("resourceLibrary"),
            QStringLiteral("assistantService"), QStringLiteral("contextCoordinator"), QStringLiteral("taCourses"),
            QStringLiteral("mailIntent"), QStringLiteral("liveActivity"), QStringLiteral("shell"),
            QStringLiteral("themeMode"), QStringLiteral("appProtection"), QStringLiteral("appUpdate"),
            QStringLiteral("session") }));
    // The doubles were disposed themselves, in the same order.
    EXPECT_EQ(disposals.entries,
        (QStringList { QStringLiteral("mailRadar"), QStringLiteral("assistantController"),
            QStringLiteral("resourceLibrary"), QStringLiteral("assistantService"), QStringLiteral("mailIntent") }));
    // The explicit dispose() has done the work, so destroying the app afterwards must add no step.
    steps.clear();
    app.reset();
    EXPECT_TRUE(steps.isEmpty());
    // Nothing listens any more: a lifecycle change after disposal reaches no member.
    AppLifecycle::instance()->setState(AppLifecycleState::paused);
    // A listener left behind would show here, since leaving the foreground traces
    // "lockForBackground" while the app is alive.
    EXPECT_TRUE(steps.isEmpty());
}

TEST_F(OrvuAppTest, LeavingTheForegroundLocksWhenTheLockIsOnAndResumingSchedulesASnapshotSync)
{
    for (const bool lockOn : { true, false }) {
        SCOPED_TRACE(lockOn ? "lock on" : "lock off");
        // The setting has to be in the preferences before the app is shown, because protection
        // reads it during its start.
        shellPreferences->setBool(AppProtectionController::kEnabledKey, lockOn);
        // A new authenticator for each round, so that its count of checks starts at zero.
        auto device = std::make_shared<ScriptedAuthenticator>();
        OrvuAppOptions o = options();
        o.authenticator = device;
        OrvuApp& a = show(std::move(o));
        AppProtectionController* lock = a.appProtectionController();
        // With the lock on, start asks for the face once and opens.
        ASSERT_TRUE(waitUntil([&] { return !lock->isInitializing() && !lock->isAuthenticating(); }));
        EXPECT_EQ(lock->isEnabled(), lockOn);
        EXPECT_FALSE(lock->isLocked());
        EXPECT_EQ(device->checks, lockOn ? 1 : 0);

        // Every state but resumed locks, each time the application leaves the foreground.
        for (AppLifecycleState state : { AppLifecycleState::inactive, AppLifecycleState::hidden,
                 AppLifecycleState::paused, AppLifecycleState::detached }) {
            steps.clear();
            AppLifecycle::instance()->setState(state);
            // The four states follow one another with no resume in between, so with the lock on
            // the app is already locked from the second one onwards and the step must still appear
            // once per state. With the lock off the step is traced too, but the lock stays open
            // and the gate uncovered.
            EXPECT_EQ(steps, QStringList { QStringLiteral("lockForBackground") });
            EXPECT_EQ(lock->isLocked(), lockOn);
            EXPECT_EQ(a.protectionGate()->isCovering(), lockOn);
        }

        // Resuming schedules a snapshot sync and unlocks through the device.
        WidgetSnapshotCoordinator* snapshot = a.widgetSnapshotCoordinator();
        // Start may have left a sync waiting. Moving the time on by the full debounce lets it run
        // out, so the pending sync seen after the resume can only come from the resume itself.
        timers.advance(std::chrono::milliseconds(WidgetSnapshotCoordinator::debounceMilliseconds));
        ASSERT_FALSE(snapshot->hasPendingSync());
        steps.clear();
        AppLifecycle::instance()->setState(AppLifecycleState::resumed);
        EXPECT_EQ(steps, QStringList { QStringLiteral("resumed") });
        EXPECT_TRUE(snapshot->hasPendingSync());
        ASSERT_TRUE(waitUntil([&] { return !lock->isAuthenticating(); }));
        EXPECT_FALSE(lock->isLocked());
        EXPECT_FALSE(a.protectionGate()->isCovering());
        // With the lock on that is one check at start and one at the resume, so 2; the four
        // background states ask for none. With the lock off the device is not asked at all.
        EXPECT_EQ(device->checks, lockOn ? 2 : 0);
        // The app must be gone before the next round changes the preference and shows another one,
        // or two apps would listen to the same lifecycle. The clear then drops whatever its
        // destruction traced.
        app.reset();
        steps.clear();
    }
}

TEST_F(OrvuAppTest, AFailedBridgeStartWritesTheErrorFileAndTellsTheAssistant)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString discovery = dir.filePath(QStringLiteral("bridge.json"));
    QStringList bridgeLog;
    OrvuAppOptions o = options();
    o.acceptanceBridge = MirelAcceptanceBridgeConfig { discovery };
    // Keeps a copy of the hooks the root passes in, so they can be compared with the root's own
    // members after the start.
    MirelAcceptanceRuntimeHooks given;
    o.bridge = [&](const MirelAcceptanceBridgeConfig& config, MirelAcceptanceRuntimeHooks hooks) {
        EXPECT_EQ(config.discoveryFile, discovery);
        given = hooks;
        return std::make_unique<ScriptedBridge>(QStringLiteral("发现文件无法写入"), &bridgeLog);
    };
    OrvuApp& a = show(std::move(o));
    // The bridge starts asynchronously, so the checks below have to wait for the start to run to
    // its end.
    await(a.acceptanceBridgeStarted());

    EXPECT_EQ(bridgeLog, QStringList { QStringLiteral("bridge start") });
    EXPECT_EQ(a.acceptanceBridge(), nullptr);
    QFile error(discovery + QStringLiteral(".error"));
    ASSERT_TRUE(error.open(QIODevice::ReadOnly));
    // The bytes are compared, so key order and the lack of spaces count. The error code is the
    // root's fixed one; the exception's own code, "discovery_unwritable", does not appear, while
    // its message is passed on unchanged.
    EXPECT_EQ(error.readAll(), QByteArray(R"({"error":"bridge_start_failed","message":"发现文件无法写入"})"));
    // The assistant shows the root's fixed text and not the message of the exception, which goes
    // to the error file.
    EXPECT_EQ(a.assistantController()->errorMessage(), OrvuApp::kBridgeFailedMessage);
    EXPECT_EQ(given.assistant, a.assistantController());
    EXPECT_EQ(given.session, a.sessionController());
    // An assertion rather than an expectation, because the next line calls the hook and an empty
    // one must not be called.
    ASSERT_TRUE(given.isAssistantShown);
    EXPECT_FALSE(given.isAssistantShown());
    // The application runs on.
    ASSERT_TRUE(waitUntil([&] { return a.entryPage()->shown() == AppEntryPage::Shown::login; }));
    a.dispose();
    // A bridge whose start failed was dropped by the root, so disposal adds no "bridge close".
    EXPECT_EQ(bridgeLog, QStringList { QStringLiteral("bridge start") });
}

TEST_F(OrvuAppTest, AStartedBridgeIsClosedAtDisposal)
{
    QTemporaryDir dir;
    QStringList bridgeLog;
    OrvuAppOptions o = options();
    o.acceptanceBridge = MirelAcceptanceBridgeConfig { dir.filePath(QStringLiteral("bridge.json")) };
    o.bridge = [&](const MirelAcceptanceBridgeConfig&, MirelAcceptanceRuntimeHooks) {
        return std::make_unique<ScriptedBridge>(std::nullopt, &bridgeLog);
    };
    OrvuApp& a = show(std::move(o));
    await(a.acceptanceBridgeStarted());
    EXPECT_NE(a.acceptanceBridge(), nullptr);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("bridge.json.error"))));
    // The explicit call is needed here: closing the bridge writes into bridgeLog, a local of this
    // test, which is already gone when TearDown() destroys the app.
    a.dispose();
    EXPECT_EQ(bridgeLog, (QStringList { QStringLiteral("bridge start"), QStringLiteral("bridge close") }));
    // The first two steps are enough to show that the bridge goes right after the lifecycle
    // listener and ahead of the controllers. Its hooks carry pointers to the session and the
    // assistant, so it must stop before those are disposed.
    EXPECT_EQ(stepsStartingWith(QStringLiteral("dispose ")).mid(0, 2),
        (QStringList { QStringLiteral("lifecycle"), QStringLiteral("acceptanceBridge") }));
}

TEST_F(OrvuAppTest, WithoutAFactoryTheRootRunsTheLoopbackBridgeUntilDisposal)
{
    // QTemporaryDir creates its folder under the system temporary directory by default, which the
    // real bridge demands of its discovery file.
    QTemporaryDir dir;
    OrvuAppOptions o = options();
    const QString discovery = dir.filePath(QStringLiteral("bridge.json"));
    o.acceptanceBridge = MirelAcceptanceBridgeConfig { discovery };
    OrvuApp& a = show(std::move(o));
    await(a.acceptanceBridgeStarted());
    ASSERT_NE(a.acceptanceBridge(), nullptr);
    EXPECT_TRUE(QFile::exists(discovery));
    EXPECT_FALSE(QFile::exists(discovery + QStringLiteral(".error")));
    EXPECT_FALSE(a.assistantController()->errorMessage().has_value());
    a.dispose();
    // The folder itself still exists at this point, so it is the disposal that removed the file.
    EXPECT_FALSE(QFile::exists(discovery));
}

TEST_F(OrvuAppTest, ABridgeOutsideTheTemporaryDirectoryIsRefusedAndTheAppRunsOn)
{
    // The system temporary directory is pointed at a folder of its own, so the bridge's folder is
    // outside it wherever the suite runs (a build under /tmp included).
    QTemporaryDir scratch;
    const QString temp = scratch.filePath(QStringLiteral("temp"));
    const QString folder = scratch.filePath(QStringLiteral("bridge-outside-temp"));
    ASSERT_TRUE(QDir().mkpath(temp));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray previousTemp = qgetenv("TMPDIR");
    // Asked separately because an empty value does not tell an unset variable from one that is set
    // to nothing, and the two are restored differently.
    const bool hadTemp = qEnvironmentVariableIsSet("TMPDIR");
    // On Unix, Qt takes the temporary path from TMPDIR. The scratch folder was created before this
    // change, so it does not depend on the new value.
    qputenv("TMPDIR", temp.toUtf8());
    // A guard rather than code at the end, because a failing ASSERT returns from the test early
    // and the changed variable would then leak into the tests that follow.
    const auto restoreTemp = qScopeGuard([&] {
        if (hadTemp) {
            qputenv("TMPDIR", previousTemp);
        } else {
            qunsetenv("TMPDIR");
        }
    });
    OrvuAppOptions o = options();
    const QString discovery = folder + QStringLiteral("/bridge.json");
    o.acceptanceBridge = MirelAcceptanceBridgeConfig { discovery };
    OrvuApp& a = show(std::move(o));
    await(a.acceptanceBridgeStarted());
    EXPECT_EQ(a.acceptanceBridge(), nullptr);
    EXPECT_FALSE(QFile::exists(discovery));
    QFile error(discovery + QStringLiteral(".error"));
    ASSERT_TRUE(error.open(QIODevice::ReadOnly));
    EXPECT_EQ(error.readAll(),
        QStringLiteral(R"({"error":"bridge_start_failed","message":"Mirel验收桥发现文件必须位于系统临时目录。"})")
            .toUtf8());
    // The mask leaves just the read bits of group and others, and both must be off: a file with
    // mode 0600 passes and one with 0644 fails.
    EXPECT_EQ(error.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions {});
    EXPECT_EQ(a.assistantController()->errorMessage(), OrvuApp::kBridgeFailedMessage);
}

TEST_F(OrvuAppTest, SignInFromTheLoginPageReachesTheShellUnderTheGate)
{
    OrvuApp& a = show(options());
    ASSERT_TRUE(waitUntil([&] { return a.entryPage()->shown() == AppEntryPage::Shown::login; }));
    // The gate can still cover the window while protection initializes, so the input waits until
    // it has opened.
    ASSERT_TRUE(waitUntil([&] { return !a.protectionGate()->isCovering(); }));
    LoginPage* login = a.entryPage()->loginPage();
    QTest::keyClicks(login->usernameField(), kUser);
    QTest::keyClicks(login->passwordField(), kPassword);
    // Clicks 8 pixels from the left edge at half height. A checkbox reacts on its indicator and
    // label, and the default click at the centre of a wide widget can fall beside them.
    QTest::mouseClick(login->privacyCheckbox(), Qt::LeftButton, {}, QPoint(8, login->privacyCheckbox()->height() / 2));
    QTest::mouseClick(login->signInButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return a.entryPage()->shown() == AppEntryPage::Shown::shell; }));
    EXPECT_EQ(a.navigationCoordinator()->sessionOwner(), kUser);
    // The launcher sits above the shell once signed in, off the side rail, and leaves the page
    // clickable beside it.
    auto* launcher = a.findChild<QWidget*>(QStringLiteral("assistant-overlay-drag-target"));
    ASSERT_NE(launcher, nullptr);
    EXPECT_TRUE(launcher->isVisible());
    EXPECT_EQ(launcher->parentWidget(), a.navigator());
    EXPECT_EQ(launcher->size(), QSize(58, 58));
    screenshot(a, QStringLiteral("app_shell_1200"));
    // Fed by hand once the session is settled (the coordinator feeds it on every session change).
    ASSERT_TRUE(waitUntil([&] { return !a.sessionController()->isBusy(); }));
    a.assistantPresentationController()->synchronizeAssistantRuntime(true, true, kUser, 0);
    screenshot(a, QStringLiteral("app_shell_launcher_replying"));
    // The second argument falls from true to false and the last one rises from 0 to 1 for the same
    // user; after this pair of calls hasNewReply() is true. The earlier call is needed as the
    // starting point.
    a.assistantPresentationController()->synchronizeAssistantRuntime(true, false, kUser, 1);
    // Runs the event loop for 250 ms, so that the badge is shown and painted before its pixel is
    // read.
    QTest::qWait(250);
    EXPECT_TRUE(a.assistantPresentationController()->hasNewReply());
    QWidget* badge = launcher->findChild<QWidget*>(QStringLiteral("assistant-overlay-completion-indicator"));
    ASSERT_NE(badge, nullptr);
    EXPECT_TRUE(badge->isVisible());
    // The badge's geometry is relative to its parent, so using it inside the launcher's image
    // relies on the badge being a direct child and on one image pixel per widget pixel. The check
    // asks for a clear lead of green: with red at 60, green has to be at least 101.
    const QColor dot = launcher->grab().toImage().pixelColor(badge->geometry().center());
    EXPECT_GT(dot.green(), dot.red() + 40) << dot.name().toStdString();
    screenshot(a, QStringLiteral("app_shell_launcher_new_reply"));
    // The launcher's geometry is in the navigator's coordinates and the grab is in the app's,
    // hence the translation. A margin of 20 on each side turns 58 by 58 into 98 by 98, and the
    // factor 3 below saves it as 294 by 294.
    const QRect around = launcher->geometry().adjusted(-20, -20, 20, 20).translated(a.navigator()->mapTo(&a, QPoint()));
    EXPECT_TRUE(
        a.grab(around)
            .scaled(around.size() * 3)
            .save(screenshotPath(QStringLiteral("shell"), QStringLiteral("app_shell_launcher_new_reply_detail"))));
    ASSERT_TRUE(waitUntil([&] { return !a.sessionController()->isBusy(); }));
}

TEST_F(OrvuAppTest, AssistantOpensOnceAndClosesAtSignOut)
{
    signedIn();
    OrvuAppOptions o = options();
    // The fixture gives up its signed-in controller and the factory takes it over. A raw pointer
    // keeps the lambda copyable, but the factory may run once only: a second call would make a
    // second owner of the same object.
    AppSessionController* session = controller.release();
    o.session = [session] { return std::unique_ptr<AppSessionController>(session); };
    OrvuApp& a = show(std::move(o));
    ASSERT_TRUE(waitUntil([&] { return a.entryPage()->shown() == AppEntryPage::Shown::shell; }));
    AppNavigationCoordinator* coordinator = a.navigationCoordinator();
    // Neither task is awaited here, because both finish when the assistant closes and waiting now
    // would block the test. The second call joins the open assistant instead of pushing another
    // route, so the depth stays 1.
    auto first = coordinator->openAssistant();
    auto second = coordinator->openAssistant();
    EXPECT_EQ(a.navigator()->depth(), 1);
    ASSERT_NE(a.navigator()->topRoute(), nullptr);
    EXPECT_EQ(a.navigator()->topRoute()->objectName(), AppNavigationCoordinator::kAssistantRouteName);

    // Signing out closes the assistant route, and that is what lets both pending tasks complete.
    await(a.sessionController()->logout());
    await(std::move(first));
    await(std::move(second));
    EXPECT_EQ(a.navigator()->depth(), 0);
}

TEST_F(OrvuAppTest, AnAssistantActionSwitchesTheTabThroughTheRootsCoordinator)
{
    signedIn();
    OrvuAppOptions o = options();
    AppSessionController* session = controller.release();
    o.session = [session] { return std::unique_ptr<AppSessionController>(session); };
    OrvuApp& a = show(std::move(o));
    ASSERT_TRUE(waitUntil([&] { return a.entryPage()->shown() == AppEntryPage::Shown::shell; }));
    // Kept unawaited while the assistant is open; the action below closes it, and the task then
    // finishes.
    auto shown = a.navigationCoordinator()->openAssistant();
    ASSERT_EQ(a.navigator()->depth(), 1);

    AssistantAction tab;
    tab.type = AssistantActionType::openAppTab;
    tab.title = QStringLiteral("打开课表");
    tab.targetId = QStringLiteral("schedule");
    // The action names the user who is signed in, so it belongs to the current session.
    tab.sessionOwner = kUser;
    await(a.navigationCoordinator()->executeAssistantAction(tab, true));
    await(std::move(shown));
    EXPECT_EQ(a.shellController()->selectedTab(), AppTab::schedule);
    EXPECT_EQ(a.navigator()->depth(), 0) << "the assistant made way for the tab";
}

TEST_F(OrvuAppTest, WindowsRunTheApplicationTheirArgumentAsksFor)
{
    // The document held by the study window has this key of 64 letters b; a key of the same length
    // made of the letter c serves below as one it does not hold.
    const QString key(64, u'b');
    const QString documents = QStringLiteral(
        R"({"kind":"study","documents":[{"key":"%1","title":"讲义","source_url":"https://lms.campus.test/a.pdf"}]})")
                                  .arg(key);
    QTemporaryDir dir;
    const QString discovery = dir.filePath(QStringLiteral("bridge.json"));
    QProcessEnvironment bridgeOn;
    bridgeOn.insert(QStringLiteral("MIREL_ACCEPTANCE_BRIDGE_ENABLED"), QStringLiteral("1"));
    bridgeOn.insert(QStringLiteral("MIREL_ACCEPTANCE_DISCOVERY_FILE"), discovery);
    struct Case {
        const char* name;
        QString argument;
        QProcessEnvironment environment;
        bool study;
    };
    // Broken or empty document arguments fall back to the main application instead of failing. The
    // last row has valid documents and still expects the main application, because the bridge
    // switch takes precedence.
    const std::vector<Case> cases {
        { "study documents", documents, {}, true },
        { "not JSON", QStringLiteral("{not json"), {}, false },
        { "JSON that is not a document list", QStringLiteral(R"({"kind":"study","documents":[]})"), {}, false },
        { "bridge on: documents ignored", documents, bridgeOn, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new hub for each case, so windows of an earlier case do not enter the count.
        auto hub = std::make_shared<InProcessWindowHub>();
        // One factory supplies the options of the main application and the other those of a study
        // window. Which one was used shows in the type of the created widget, checked below with
        // qobject_cast.
        installOrvuWindows(
            hub, {}, [this] { return options(); }, c.environment,
            [this] {
                StudyWindowAppOptions study;
                study.preferences = shellPreferences;
                study.session = [this] {
                    return std::make_unique<AppSessionController>(services(), AppSessionScope::studyWindow);
                };
                study.assistantService = [this] { return std::make_unique<RecordingAssistantService>(&disposals); };
                return study;
            });
        const WindowId id = await(hub->createWindow(c.argument));
        // Takes ownership of the widget, so it is deleted at the end of the round. Being declared
        // after the hub, it is destroyed before this scope lets go of the hub.
        std::unique_ptr<QWidget> window(hub->windowWidget(id));
        ASSERT_NE(window, nullptr);
        if (c.study) {
            auto* study = qobject_cast<StudyWindowApp*>(window.get());
            ASSERT_NE(study, nullptr);
            await(study->initialized());
            EXPECT_EQ(await(hub->invokeMethod(id, QStringLiteral("study.containsDocument"), toJson(key))), Json(true));
            EXPECT_EQ(await(hub->invokeMethod(id, QStringLiteral("study.containsDocument"), toJson(QString(64, u'c')))),
                Json(false));
            // Opening a document that the window holds focuses it; no second window comes.
            await(StudyWindowManager(hub).open(
                AssistantStudyDocument::fromJson(Json::parse(documents.toStdString())["documents"][0])));
            // The document comes from the same JSON as the window's argument, so its key is
            // already held. A further window would bring the count to 3.
            EXPECT_EQ(hub->windows().size(), 2);
            // Nobody is signed in: the window asks for the main window's sign-in.
            EXPECT_EQ(study->screen(), StudyWindowApp::Screen::message);
            EXPECT_EQ(study->messageText(), StudyWindowApp::kSignInFirst);
        } else {
            auto* main = qobject_cast<OrvuApp*>(window.get());
            ASSERT_NE(main, nullptr);
            // Awaited in the cases without a bridge as well, so that an absent discovery file
            // means that no bridge runs and not that the start is still under way.
            await(main->acceptanceBridgeStarted());
            // With the bridge on, the window's application starts it too.
            EXPECT_EQ(
                QFile::exists(discovery), c.environment.contains(QStringLiteral("MIREL_ACCEPTANCE_BRIDGE_ENABLED")));
        }
    }
}

// One row of the entry table. An unset windowArgument stands for the main window, and a row with
// both bridge and study false expects the ordinary application.
struct EntryCase {
    const char* name;
    QStringList arguments;
    QMap<QString, QString> environment;
    std::optional<QString> windowArgument;
    bool bridge;
    bool study;
};

TEST_F(OrvuAppTest, ANewBuildFoundAtStartIsOfferedOnceOverTheWindow)
{
    OrvuApp& a = show(options());
    // Looks the prompt up again on every call, because the widget goes away once it is dismissed
    // and a stored pointer would dangle.
    const auto modal = [&] { return a.findChild<QWidget*>(QStringLiteral("app-update-modal")); };
    ASSERT_TRUE(waitUntil([&] { return modal() != nullptr; }));
    EXPECT_EQ(updateSite.manifestRequests(), 1);
    EXPECT_FALSE(a.appUpdateController()->lastCheckWasManual());
    spin(std::chrono::milliseconds(300));
    screenshot(a, QStringLiteral("app_update_prompt_at_start"));
    auto* later = modal()->findChild<QWidget*>(QStringLiteral("app-update-later"));
    ASSERT_TRUE(later);
    QTest::mouseClick(later, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return modal() == nullptr; }));

    // Back in front soon after: no check is due, and the same version is not offered again.
    AppLifecycle::instance()->setState(AppLifecycleState::paused);
    AppLifecycle::instance()->setState(AppLifecycleState::resumed);
    // Showing that nothing happens takes some time: a check started by the resume would get the
    // chance to reach the site and raise the request count to 2.
    spin(std::chrono::milliseconds(50));
    EXPECT_EQ(updateSite.manifestRequests(), 1);
    EXPECT_EQ(modal(), nullptr);
}

TEST(OrvuEntry, ChoosesTheApplicationOfTheWindow)
{
    const QString documents = QStringLiteral(
        R"({"kind":"study","documents":[{"key":"%1","title":"讲义","source_url":"https://lms.campus.test/a.pdf"}]})")
                                  .arg(QString(64, u'a'));
    const QMap<QString, QString> on { { QStringLiteral("MIREL_ACCEPTANCE_BRIDGE_ENABLED"), QStringLiteral("1") } };
    // The last two rows belong together. With the switch at "1" the bridge wins and the documents
    // are dropped; with "true" the switch counts as off, so the same documents open a study
    // window.
    const std::vector<EntryCase> cases {
        { "main window", {}, {}, std::nullopt, false, false },
        { "study documents", {}, {}, documents, false, true },
        { "argument that is not JSON", {}, {}, QStringLiteral("{not json"), false, false },
        { "JSON that is not a document list", {}, {}, QStringLiteral(R"({"kind":"other"})"), false, false },
        { "bridge on: documents ignored", {}, on, documents, true, false },
        { "bridge switch not exactly 1", {},
            { { QStringLiteral("MIREL_ACCEPTANCE_BRIDGE_ENABLED"), QStringLiteral("true") } }, documents, false, true },
    };
    for (const EntryCase& c : cases) {
        QProcessEnvironment environment;
        for (auto it = c.environment.begin(); it != c.environment.end(); ++it) {
            environment.insert(it.key(), it.value());
        }
        // The environment is passed in rather than read from the process, so the rows cannot
        // affect one another or other tests.
        const OrvuEntryDecision decision = decideOrvuEntry(c.arguments, c.windowArgument, environment);
        EXPECT_EQ(decision.bridge.has_value(), c.bridge) << c.name;
        EXPECT_EQ(decision.studyDocuments.has_value(), c.study) << c.name;
    }
}

TEST(OrvuEntry, BridgeConfigurationTakesOneAbsolutePath)
{
    struct Case {
        const char* name;
        QStringList arguments;
        QString environmentPath;
        std::optional<QString> expected;
    };
    const QString defaultPath = QDir(QDir::tempPath()).filePath(QStringLiteral("orvu-mirel-acceptance.json"));
    // Values are trimmed, so "= /tmp/a.json " gives "/tmp/a.json", and an option holding just
    // spaces counts as not given and leads to the default. One path may come from both option and
    // environment if they agree, but two options are refused even when equal, as is a relative
    // path.
    const std::vector<Case> cases {
        { "default in the temporary directory", {}, {}, defaultPath },
        { "option", { QStringLiteral("--mirel-acceptance-bridge= /tmp/a.json ") }, {}, QStringLiteral("/tmp/a.json") },
        { "empty option dropped", { QStringLiteral("--mirel-acceptance-bridge=  ") }, {}, defaultPath },
        { "environment", {}, QStringLiteral(" /tmp/b.json"), QStringLiteral("/tmp/b.json") },
        { "same path twice", { QStringLiteral("--mirel-acceptance-bridge=/tmp/a.json") }, QStringLiteral("/tmp/a.json"),
            QStringLiteral("/tmp/a.json") },
        { "two options, even equal",
            { QStringLiteral("--mirel-acceptance-bridge=/tmp/a.json"),
                QStringLiteral("--mirel-acceptance-bridge=/tmp/a.json") },
            {}, std::nullopt },
        { "option and environment differ", { QStringLiteral("--mirel-acceptance-bridge=/tmp/a.json") },
            QStringLiteral("/tmp/b.json"), std::nullopt },
        { "relative path", { QStringLiteral("--mirel-acceptance-bridge=a.json") }, {}, std::nullopt },
    };
    for (const Case& c : cases) {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("MIREL_ACCEPTANCE_BRIDGE_ENABLED"), QStringLiteral("1"));
        // An empty path in a row means that the variable is left out, not that it is set to an
        // empty text.
        if (!c.environmentPath.isEmpty()) {
            environment.insert(QStringLiteral("MIREL_ACCEPTANCE_DISCOVERY_FILE"), c.environmentPath);
        }
        const auto config = MirelAcceptanceBridgeConfig::fromArguments(c.arguments, environment);
        // Stops the test on a mismatch, so the comparison below dereferences the expected path
        // only when there is one.
        ASSERT_EQ(config.has_value(), c.expected.has_value()) << c.name;
        if (config) {
            EXPECT_EQ(config->discoveryFile, *c.expected) << c.name;
        }
    }
    // Without the switch there is no configuration at all; the default path does not turn the
    // bridge on by itself.
    EXPECT_FALSE(MirelAcceptanceBridgeConfig::fromArguments({}, QProcessEnvironment()).has_value());
}

} // namespace
