#include "pages/shell/orvu_app.h"

#include "core/detach.h"
#include "core/json.h"
#include "pages/assistant/ai_assistant_overlay.h"
#include "pages/assistant/assistant_presentation_controller.h"
#include "pages/campus/campus_navigation_page.h"
#include "pages/home/assistant_home_study_history.h"
#include "pages/learning_site/course_detail_page.h"
#include "pages/learning_site/timeline_detail_page.h"
#include "pages/shell/app_navigation_coordinator.h"
#include "pages/study/study_window_app.h"
#include "pages/ta_courses/ta_course_manager_page.h"
#include "pages/updates/app_update_prompt_listener.h"
#include "platform/app_lifecycle.h"
#include "platform/keychain_secure_storage.h"
#include "platform/local_biometric_authenticator.h"
#include "platform/method_channel_registry.h"
#include "platform/shared_preferences.h"
#include "platform/window_hub.h"
#include "services/assistant/ai_assistant_service.h"
#include "services/assistant/assistant_history_store.h"
#include "services/assistant/assistant_memory_store.h"
#include "services/assistant/assistant_thinking_mode_store.h"
#include "services/study/study_window_manager.h"
#include "state/app_theme_mode_controller.h"
#include "state/assistant/ai_assistant_controller.h"
#include "state/assistant/assistant_context_coordinator.h"
#include "state/assistant/assistant_resource_library_controller.h"
#include "state/assistant/mirel_acceptance_runtime.h"
#include "state/mail_radar/mail_assistant_intent_controller.h"
#include "state/mail_radar/mail_radar_background_coordinator.h"
#include "state/reminders/live_activity_preference_controller.h"
#include "state/session/app_session_controller.h"
#include "state/shell/app_protection_controller.h"
#include "state/shell/root_shell_controller.h"
#include "state/study/study_mode_controller.h"
#include "state/ta_courses/ta_course_controller.h"
#include "state/updates/app_update_controller.h"
#include "state/widget_snapshot/widget_snapshot_coordinator.h"
#include "widgets/app_protection_gate.h"
#include "widgets/assistant_resource_library_scope.h"
#include "widgets/in_app_web_profile.h"
#include "widgets/orvu_key_activation.h"
#include "widgets/orvu_liquid_glass.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_theme_mode_binding.h"

#include <QFile>
#include <QTimer>
#include <QVBoxLayout>

namespace orvu {

OrvuEntryDecision decideOrvuEntry(
    const QStringList& arguments, const std::optional<QString>& windowArgument, const QProcessEnvironment& environment)
{
    OrvuEntryDecision decision;
    decision.bridge = MirelAcceptanceBridgeConfig::fromArguments(arguments, environment);
    if (!decision.bridge) {
        decision.studyDocuments = StudyWindowManager::decodeDocuments(windowArgument);
    }
    return decision;
}

void installOrvuWindows(const std::shared_ptr<InProcessWindowHub>& hub, QStringList arguments,
    std::function<OrvuAppOptions()> mainOptions, QProcessEnvironment environment,
    std::function<StudyWindowAppOptions()> studyOptions)
{
    const std::weak_ptr<InProcessWindowHub> weak = hub;
    hub->setWindowFactory([weak, arguments = std::move(arguments), mainOptions = std::move(mainOptions),
                              environment = std::move(environment), studyOptions = std::move(studyOptions)](
                              WindowId id, const QString& argument) -> QWidget* {
        const std::shared_ptr<InProcessWindowHub> windows = weak.lock();
        if (!windows) {
            return nullptr;
        }
        const OrvuEntryDecision decision = decideOrvuEntry(arguments, argument, environment);
        if (decision.studyDocuments) {
            StudyWindowAppOptions options = studyOptions ? studyOptions() : StudyWindowAppOptions();
            options.hub = windows;
            return new StudyWindowApp(id, *decision.studyDocuments, std::move(options));
        }
        OrvuAppOptions options = mainOptions ? mainOptions() : OrvuAppOptions();
        options.acceptanceBridge = decision.bridge;
        options.windows = windows;
        return new OrvuApp(std::move(options));
    });
}

OrvuApp::OrvuApp(OrvuAppOptions options, QWidget* parent)
    : QWidget(parent)
    , _options(std::move(options))
{
    setObjectName(QStringLiteral("orvu-app"));
    setWindowTitle(QStringLiteral("掌上ORVU"));
    activateFocusedButtonsOnEnter();
    if (!_options.preferences) {
        _options.preferences = sharedPreferences();
    }
    if (!_options.authenticator) {
        _options.authenticator = std::make_shared<LocalBiometricAuthenticator>();
    }
    if (!_options.channels) {
        _options.channels = std::make_shared<MethodChannelRegistry>();
    }
    if (!_options.windows) {
        _options.windows = InProcessWindowHub::process();
    }
    if (!_options.entry.channels) {
        _options.entry.channels = _options.channels;
    }
    _start();
    _build();
}

OrvuApp::~OrvuApp() { dispose(); }

OrvuNavigator* OrvuApp::navigator() const { return _navigator; }

AppEntryPage* OrvuApp::entryPage() const { return _entryPage; }

AppProtectionGate* OrvuApp::protectionGate() const { return _gate; }

void OrvuApp::_trace(const QString& step) const
{
    if (_options.trace) {
        _options.trace(step);
    }
}

// ---- members, each created on first use ----

AppSessionController* OrvuApp::sessionController()
{
    if (!_controller) {
        _controller = _options.session
            ? _options.session()
            : std::make_unique<AppSessionController>(
                AppSessionServices::createDefault(&clearSignedInWebCookies), AppSessionScope::app);
        _trace(QStringLiteral("create session"));
    }
    return _controller.get();
}

AppProtectionController* OrvuApp::appProtectionController()
{
    if (!_appProtectionController) {
        _appProtectionController
            = std::make_unique<AppProtectionController>(_options.preferences, _options.authenticator);
        _trace(QStringLiteral("create appProtection"));
    }
    return _appProtectionController.get();
}

AppUpdateController* OrvuApp::appUpdateController()
{
    if (!_appUpdateController) {
        _appUpdateController = _options.update ? _options.update() : std::make_unique<AppUpdateController>();
        _trace(QStringLiteral("create appUpdate"));
    }
    return _appUpdateController.get();
}

RootShellController* OrvuApp::shellController()
{
    if (!_shellController) {
        _shellController = std::make_unique<RootShellController>(_options.preferences);
        _trace(QStringLiteral("create shell"));
    }
    return _shellController.get();
}

AppThemeModeController* OrvuApp::themeModeController()
{
    if (!_themeModeController) {
        _themeModeController = std::make_unique<AppThemeModeController>(_options.preferences);
        _trace(QStringLiteral("create themeMode"));
    }
    return _themeModeController.get();
}

MailAssistantIntentController* OrvuApp::mailIntentController()
{
    if (!_mailIntentController) {
        _mailIntentController
            = _options.mailIntent ? _options.mailIntent() : std::make_unique<MailAssistantIntentController>();
        _trace(QStringLiteral("create mailIntent"));
    }
    return _mailIntentController.get();
}

LiveActivityPreferenceController* OrvuApp::liveActivityController()
{
    if (!_liveActivityController) {
        _liveActivityController = std::make_unique<LiveActivityPreferenceController>(_options.preferences);
        _trace(QStringLiteral("create liveActivity"));
    }
    return _liveActivityController.get();
}

TaCourseController* OrvuApp::taCourseController()
{
    if (!_taCourseController) {
        AppSessionController* session = sessionController();
        _taCourseController = std::make_unique<TaCourseController>(session);
        _trace(QStringLiteral("create taCourses"));
    }
    return _taCourseController.get();
}

WidgetSnapshotCoordinator* OrvuApp::widgetSnapshotCoordinator()
{
    if (!_widgetSnapshotCoordinator) {
        AppSessionController* session = sessionController();
        TaCourseController* taCourses = taCourseController();
        LiveActivityPreferenceController* liveActivity = liveActivityController();
        std::shared_ptr<WidgetSnapshotGateway> gateway = _options.widgetSnapshotGateway
            ? _options.widgetSnapshotGateway()
            : std::make_shared<NativeWidgetSnapshotGateway>(_options.channels);
        _widgetSnapshotCoordinator = std::make_unique<WidgetSnapshotCoordinator>(
            session, taCourses, liveActivity, std::move(gateway), _options.clock, _options.timers);
        _trace(QStringLiteral("create widgetSnapshot"));
    }
    return _widgetSnapshotCoordinator.get();
}

AiAssistantService* OrvuApp::assistantService()
{
    if (!_assistantService) {
        if (_options.assistantService) {
            _assistantService = _options.assistantService();
        } else {
            RemoteAiAssistantService::Options assistant;
            assistant.store = std::make_shared<SecureUsageSyncStore>(
                std::make_shared<KeychainSecureStorage>(), _options.preferences);
            assistant.preferences = _options.preferences;
            _assistantService = std::make_unique<RemoteAiAssistantService>(std::move(assistant));
        }
        _trace(QStringLiteral("create assistantService"));
    }
    return _assistantService.get();
}

MailRadarBackgroundCoordinator* OrvuApp::mailRadarCoordinator()
{
    if (!_mailRadarCoordinator) {
        AiAssistantService* service = assistantService();
        AppSessionController* session = sessionController();
        _mailRadarCoordinator = _options.mailRadar ? _options.mailRadar(service, session)
                                                   : std::make_unique<MailRadarBackgroundCoordinator>(service, session);
        _trace(QStringLiteral("create mailRadar"));
    }
    return _mailRadarCoordinator.get();
}

AssistantContextCoordinator* OrvuApp::contextCoordinator()
{
    if (!_contextCoordinator) {
        _contextCoordinator = std::make_unique<AssistantContextCoordinator>();
        _trace(QStringLiteral("create contextCoordinator"));
    }
    return _contextCoordinator.get();
}

namespace {

// The assistant's stores live in the root's preferences, like every other per-account value.
AiAssistantController::Options assistantOptionsOver(
    const std::shared_ptr<Preferences>& preferences, const std::shared_ptr<Clock>& clock)
{
    const auto factory = [preferences] { return preferences; };
    AiAssistantController::Options options;
    options.historyStore = std::make_shared<SharedPreferencesAssistantHistoryStore>(factory);
    options.memoryStore = std::make_shared<SharedPreferencesAssistantMemoryStore>(factory);
    options.thinkingModeStore = std::make_shared<SharedPreferencesAssistantThinkingModeStore>(factory);
    options.clock = clock;
    return options;
}

} // namespace

HomeStudyHistorySource* OrvuApp::homeStudyHistory()
{
    if (!_homeStudyHistory) {
        _homeStudyHistory = std::make_unique<AssistantHomeStudyHistory>(assistantController(), _options.windows);
    }
    return _homeStudyHistory.get();
}

AiAssistantController* OrvuApp::assistantController()
{
    if (!_assistantController) {
        AssistantContextCoordinator* context = contextCoordinator();
        AiAssistantService* service = assistantService();
        AppSessionController* session = sessionController();
        TaCourseController* taCourses = taCourseController();
        _assistantController = _options.assistantController
            ? _options.assistantController(context, service, session, taCourses)
            : std::make_unique<AiAssistantController>(
                context, service, session, taCourses, assistantOptionsOver(_options.preferences, _options.clock));
        _trace(QStringLiteral("create assistantController"));
    }
    return _assistantController.get();
}

AssistantResourceLibraryController* OrvuApp::resourceLibraryController()
{
    if (!_resourceLibraryController) {
        AppSessionController* session = sessionController();
        _resourceLibraryController = _options.resourceLibrary
            ? _options.resourceLibrary(session)
            : std::make_unique<AssistantResourceLibraryController>(session);
        _trace(QStringLiteral("create resourceLibrary"));
    }
    return _resourceLibraryController.get();
}

AssistantPresentationController* OrvuApp::assistantPresentationController()
{
    if (!_assistantPresentationController) {
        _assistantPresentationController = std::make_unique<AssistantPresentationController>(_options.preferences);
        _trace(QStringLiteral("create presentation"));
    }
    return _assistantPresentationController.get();
}

StudyModeController* OrvuApp::studyModeController()
{
    if (!_studyModeController) {
        _studyModeController = std::make_unique<StudyModeController>();
        _trace(QStringLiteral("create studyMode"));
    }
    return _studyModeController.get();
}

AppNavigationCoordinator* OrvuApp::navigationCoordinator()
{
    if (!_navigationCoordinator) {
        AiAssistantController* assistant = assistantController();
        AssistantPresentationController* presentation = assistantPresentationController();
        MailAssistantIntentController* mailIntent = mailIntentController();
        RootShellController* shell = shellController();
        AppSessionController* session = sessionController();
        TaCourseController* taCourses = taCourseController();
        const QPointer<OrvuApp> self(this);
        auto navigator = [self]() -> OrvuNavigator* { return self ? self->_navigator.data() : nullptr; };
        // The pages assistant actions hand off to.
        AiAssistantActionExecutorOptions pages;
        pages.timelineDetailPageFactory = [](const AssistantTimelineDetailRequest& request) -> QWidget* {
            return new TimelineDetailPage(request.session, request.item, request.detail, request.initialOnlineText,
                request.openFilePicker, request.files);
        };
        pages.courseDetailPageFactory = [](const AssistantCourseDetailRequest& request) -> QWidget* {
            return new CourseDetailPage(request.session, request.course, request.automaticallySelectSafeFiles,
                request.scope, request.session ? request.session->nativeActions() : nullptr);
        };
        pages.campusNavigationPageFactory = [](const AssistantCampusPlaceRequest& request) -> QWidget* {
            return new CampusNavigationPage(request.placeQuery, request.owner);
        };
        pages.taCourseManagerPageFactory
            = [](TaCourseController* controller, std::shared_ptr<const AssistantTaCourseIntent> intent) -> QWidget* {
            return new TaCourseManagerPage(controller, std::move(intent));
        };
        _navigationCoordinator = std::make_unique<AppNavigationCoordinator>(assistant, presentation, mailIntent,
            std::move(navigator), shell, session, taCourses, _options.windows, nullptr, std::move(pages));
        _trace(QStringLiteral("create navigationCoordinator"));
    }
    return _navigationCoordinator.get();
}

// ---- start ----

void OrvuApp::_start()
{
    _lifecycleListener = connect(AppLifecycle::instance(), &AppLifecycle::stateChanged, this,
        [this](AppLifecycleState state) { _handleLifecycle(state); });
    _trace(QStringLiteral("start lifecycle"));
    detach(themeModeController()->restore());
    _trace(QStringLiteral("start themeMode.restore"));
    detach(appProtectionController()->initialize());
    _trace(QStringLiteral("start appProtection.initialize"));
    // The launch check goes out from the event loop: loading TLS and resolving the update site
    // then overlap the saved session's read instead of holding up the first page.
    const QPointer<AppUpdateController> update = appUpdateController();
    QTimer::singleShot(0, this, [this, update] {
        if (!_disposed && update) {
            detach(update->initialize());
        }
    });
    _trace(QStringLiteral("start appUpdate.initialize"));
    detach(shellController()->restoreNavigationPreference());
    _trace(QStringLiteral("start shell.restoreNavigationPreference"));
    detach(resourceLibraryController()->initialize());
    _trace(QStringLiteral("start resourceLibrary.initialize"));
    detach(liveActivityController()->restore());
    _trace(QStringLiteral("start liveActivity.restore"));
    widgetSnapshotCoordinator()->start();
    _trace(QStringLiteral("start widgetSnapshot.start"));
    mailRadarCoordinator()->start();
    _trace(QStringLiteral("start mailRadar.start"));
    if (_options.acceptanceBridge) {
        _bridgeStart = SharedTask<void>(_startAcceptanceBridge());
        _trace(QStringLiteral("start acceptanceBridge"));
    }
}

QCoro::Task<> OrvuApp::acceptanceBridgeStarted() const
{
    if (!_bridgeStart.isValid()) {
        co_return;
    }
    SharedTask<void> started = _bridgeStart;
    co_await started;
}

QCoro::Task<> OrvuApp::_startAcceptanceBridge()
{
    if (_disposed || !_options.acceptanceBridge || _bridge) {
        co_return;
    }
    const QPointer<OrvuApp> self(this);
    const MirelAcceptanceBridgeConfig config = *_options.acceptanceBridge;
    MirelAcceptanceRuntimeHooks hooks;
    hooks.assistant = assistantController();
    hooks.session = sessionController();
    hooks.openAssistant = [self]() -> QCoro::Task<> {
        if (self) {
            auto opening = self->navigationCoordinator()->openAssistant();
            co_await std::move(opening);
        }
    };
    hooks.isAssistantShown = [self] {
        return self && self->_assistantPresentationController
            && self->_assistantPresentationController->isAssistantShown();
    };
    if (_options.bridge) {
        _bridge = _options.bridge(config, std::move(hooks));
    } else {
        auto runtime = std::make_shared<AssistantAcceptanceRuntime>(
            std::make_shared<ControllerAcceptanceAssistant>(hooks.assistant), hooks.session.data(), hooks.openAssistant,
            hooks.isAssistantShown);
        _bridge = std::make_unique<LoopbackMirelAcceptanceBridge>(config, std::move(runtime));
    }
    MirelAcceptanceBridge* bridge = _bridge.get();
    if (!bridge) {
        co_return;
    }
    std::optional<QString> failure;
    try {
        auto starting = bridge->start();
        co_await std::move(starting);
    } catch (const OrvuError& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    if (!failure) {
        co_return;
    }
    if (self && self->_bridge.get() == bridge) {
        self->_bridge.reset();
    }
    // Next to the discovery file, so the harness that waits for it learns why none came.
    writeMirelAcceptanceStartError(config.discoveryFile, *failure);
    if (self && self->_assistantController) {
        self->_assistantController->reportError(kBridgeFailedMessage);
    }
}

// ---- view ----

void OrvuApp::_build()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    OrvuLiquidGlassScope::install(this, themeModeController());
    auto* navigator = new OrvuNavigator();
    navigator->setObjectName(QStringLiteral("orvu-app-navigator"));
    _navigator = navigator;
    AssistantContextCoordinator* context = contextCoordinator();
    StudyModeController* studyMode = studyModeController();

    AppShellInputs inputs;
    inputs.session = sessionController();
    inputs.protection = appProtectionController();
    inputs.shell = shellController();
    inputs.taCourses = taCourseController();
    inputs.mailIntent = mailIntentController();
    inputs.themeMode = themeModeController();
    inputs.liveActivity = liveActivityController();
    inputs.update = appUpdateController();
    const QPointer<AiAssistantController> assistant = assistantController();
    inputs.disableAssistant = [assistant] {
        if (assistant) {
            detach(assistant->disableAssistant());
        }
    };
    inputs.studyHistory = homeStudyHistory();
    inputs.assistantService = assistantService();
    inputs.mailRadar = mailRadarCoordinator();
    inputs.mailService = _options.mailService;
    auto* entry = new AppEntryPage(inputs, _options.entry);
    _entryPage = entry;
    navigator->setRootPage(entry);

    // The navigation coordinator follows the session and the assistant from the first build on.
    navigationCoordinator();
    // Routes find the assistant's context, study mode and presentation through this scope (looked up
    // when they are shown, so installing it after the entry page is early enough).
    AssistantContextScopeValues scope;
    scope.coordinator = context;
    scope.assistantController = assistantController();
    scope.presentationController = assistantPresentationController();
    scope.studyModeController = studyMode;
    const QPointer<AppNavigationCoordinator> opener = navigationCoordinator();
    scope.openAssistant = AssistantOpener([opener]() -> QCoro::Task<> {
        if (!opener) {
            co_return;
        }
        auto opening = opener->openAssistant();
        co_await std::move(opening);
    });
    AssistantContextScope::install(navigator, std::move(scope));
    // Every route below the app-lock gate finds the resource library through this scope.
    AssistantResourceLibraryScope::install(navigator, resourceLibraryController());

    // The floating launcher places itself above every route; it covers only its own button.
    auto* launcher = new AiAssistantOverlay(
        sessionController(), assistantPresentationController(), navigationCoordinator(), studyMode, navigator);
    navigator->insertOverlay(launcher, OrvuOverlayLayer::launcher);

    const QPointer<OrvuNavigator> overlay = navigator;
    auto* prompt
        = new AppUpdatePromptListener(appUpdateController(), [overlay]() -> QWidget* { return overlay.data(); });
    _updatePrompt = prompt;
    navigator->insertOverlay(prompt, OrvuOverlayLayer::updatePrompt);

    auto* gate = new AppProtectionGate(appProtectionController(), navigator, this);
    _gate = gate;
    layout->addWidget(gate);

    // Light or dark by the theme mode, following the desktop while the mode is system.
    auto* theme = new OrvuThemeModeBinding(themeModeController(), nullptr, nullptr, this);
    theme->setTransition(std::chrono::milliseconds(200));
}

// ---- lifecycle ----

void OrvuApp::_handleLifecycle(AppLifecycleState state)
{
    if (_disposed) {
        return;
    }
    if (state == AppLifecycleState::resumed) {
        widgetSnapshotCoordinator()->scheduleSync();
        detach(appProtectionController()->handleResumed());
        detach(appUpdateController()->checkAutomaticallyIfDue());
        _trace(QStringLiteral("resumed"));
    } else {
        appProtectionController()->lockForBackground();
        _trace(QStringLiteral("lockForBackground"));
    }
}

// ---- dispose ----

void OrvuApp::dispose()
{
    if (_disposed) {
        return;
    }
    _disposed = true;
    disconnect(_lifecycleListener);
    _trace(QStringLiteral("dispose lifecycle"));
    if (std::unique_ptr<MirelAcceptanceBridge> bridge = std::move(_bridge)) {
        bridge->close();
        _trace(QStringLiteral("dispose acceptanceBridge"));
    }
    // The pages borrow the controllers: they go first.
    delete _gate.data();
    delete _navigator.data();

    auto step = [this](const char* name, auto& member, auto&& disposeMember) {
        if (member) {
            disposeMember(*member);
            member.reset();
            _trace(QStringLiteral("dispose ") + QString::fromLatin1(name));
        }
    };
    auto callDispose = [](auto& member) { member.dispose(); };
    auto destroyOnly = [](auto&) {};
    step("navigationCoordinator", _navigationCoordinator, callDispose);
    step("widgetSnapshot", _widgetSnapshotCoordinator, callDispose);
    step("mailRadar", _mailRadarCoordinator, callDispose);
    step("presentation", _assistantPresentationController, callDispose);
    step("studyMode", _studyModeController, destroyOnly);
    step("assistantController", _assistantController, callDispose);
    step("resourceLibrary", _resourceLibraryController, callDispose);
    step("assistantService", _assistantService, callDispose);
    step("contextCoordinator", _contextCoordinator, destroyOnly);
    step("taCourses", _taCourseController, callDispose);
    step("mailIntent", _mailIntentController, callDispose);
    step("liveActivity", _liveActivityController, destroyOnly);
    step("shell", _shellController, callDispose);
    step("themeMode", _themeModeController, destroyOnly);
    step("appProtection", _appProtectionController, callDispose);
    step("appUpdate", _appUpdateController, callDispose);
    step("session", _controller, callDispose);
}

} // namespace orvu
