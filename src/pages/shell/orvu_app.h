#pragma once

#include "core/clock.h"
#include "core/shared_task.h"
#include "models/assistant/assistant_study_document.h"
#include "pages/shell/app_entry_page.h"
#include "services/assistant/mirel_acceptance_bridge.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace orvu {

class AiAssistantController;
class AssistantHomeStudyHistory;
class HomeStudyHistorySource;
class AiAssistantService;
class AppNavigationCoordinator;
class AppProtectionController;
class AppProtectionGate;
class AppSessionController;
class AppThemeModeController;
class AppUpdateController;
class AppUpdatePromptListener;
class AssistantContextCoordinator;
class AssistantPresentationController;
class AssistantResourceLibraryController;
class LiveActivityPreferenceController;
class LocalBiometricAuthenticator;
class MailAssistantIntentController;
class MailRadarBackgroundCoordinator;
class MailService;
class MethodChannelRegistry;
class OrvuNavigator;
class Preferences;
class RootShellController;
class StudyModeController;
class TaCourseController;
class WidgetSnapshotCoordinator;
class WidgetSnapshotGateway;
class WindowHub;

// Which application a window runs.
struct OrvuEntryDecision {
    std::optional<MirelAcceptanceBridgeConfig> bridge;
    // Set when the window is a study window with these documents.
    std::optional<QList<AssistantStudyDocument>> studyDocuments;
};

// With a bridge configuration every window runs the main application; otherwise a window whose
// argument is a study document list is a study window, and anything else runs the main application.
[[nodiscard]] OrvuEntryDecision decideOrvuEntry(const QStringList& arguments,
    const std::optional<QString>& windowArgument,
    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

class InProcessWindowHub;
struct OrvuAppOptions;
struct StudyWindowAppOptions;

// Every window that hub creates runs the application its argument asks for (as decideOrvuEntry
// decides): a study window, built with studyOptions, for a study document list, the main
// application, built with mainOptions, for anything else.
void installOrvuWindows(const std::shared_ptr<InProcessWindowHub>& hub, QStringList arguments,
    std::function<OrvuAppOptions()> mainOptions = {},
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment(),
    std::function<StudyWindowAppOptions()> studyOptions = {});

// What the acceptance bridge may do with the application.
struct MirelAcceptanceRuntimeHooks {
    QPointer<AiAssistantController> assistant;
    QPointer<AppSessionController> session;
    std::function<QCoro::Task<>()> openAssistant;
    std::function<bool()> isAssistantShown;
};

// How the root builds its members. Every factory is optional: without one the application's own
// member is built. The trace hears every creation, start call and disposal step by name.
struct OrvuAppOptions {
    std::optional<MirelAcceptanceBridgeConfig> acceptanceBridge;
    // The main window's method channels (keyboard and widget snapshot).
    std::shared_ptr<MethodChannelRegistry> channels;
    std::shared_ptr<WindowHub> windows;
    std::shared_ptr<Preferences> preferences;
    std::shared_ptr<LocalBiometricAuthenticator> authenticator;
    std::shared_ptr<Clock> clock = Clock::system();
    // The root's own timers (the widget snapshot's debounce); the entry page has its own.
    PeriodicTimerFactory timers = &makeEventLoopTimer;
    AppEntryPage::Options entry;

    std::function<std::unique_ptr<AppSessionController>()> session;
    std::function<std::unique_ptr<AppUpdateController>()> update;
    std::function<std::shared_ptr<WidgetSnapshotGateway>()> widgetSnapshotGateway;
    std::function<std::unique_ptr<AiAssistantService>()> assistantService;
    std::function<std::unique_ptr<MailRadarBackgroundCoordinator>(AiAssistantService*, AppSessionController*)>
        mailRadar;
    std::function<std::unique_ptr<MailAssistantIntentController>()> mailIntent;
    // The mail tab's connection to the mailbox (tests, the demo); none: the configured servers.
    std::function<std::shared_ptr<MailService>()> mailService;
    std::function<std::unique_ptr<AiAssistantController>(
        AssistantContextCoordinator*, AiAssistantService*, AppSessionController*, TaCourseController*)>
        assistantController;
    std::function<std::unique_ptr<AssistantResourceLibraryController>(AppSessionController*)> resourceLibrary;
    std::function<std::unique_ptr<MirelAcceptanceBridge>(
        const MirelAcceptanceBridgeConfig&, MirelAcceptanceRuntimeHooks)>
        bridge;

    std::function<void(const QString& step)> trace;
};

// The root of the main window: creates every long-lived controller once, on first use, starts what
// runs from the beginning, holds the navigator with the entry page under the app-lock gate, follows
// the application lifecycle and tears everything down in a fixed order.
class OrvuApp : public QWidget {
    Q_OBJECT
public:
    static inline const QString kBridgeFailedMessage = QStringLiteral("Mirel验收桥启动失败。");

    explicit OrvuApp(OrvuAppOptions options = {}, QWidget* parent = nullptr);
    ~OrvuApp() override;

    AppSessionController* sessionController();
    AppProtectionController* appProtectionController();
    AppUpdateController* appUpdateController();
    RootShellController* shellController();
    AppThemeModeController* themeModeController();
    MailAssistantIntentController* mailIntentController();
    LiveActivityPreferenceController* liveActivityController();
    TaCourseController* taCourseController();
    WidgetSnapshotCoordinator* widgetSnapshotCoordinator();
    AiAssistantService* assistantService();
    MailRadarBackgroundCoordinator* mailRadarCoordinator();
    AssistantContextCoordinator* contextCoordinator();
    AiAssistantController* assistantController();
    // The home tab's study panel over the assistant controller.
    HomeStudyHistorySource* homeStudyHistory();
    AssistantResourceLibraryController* resourceLibraryController();
    AssistantPresentationController* assistantPresentationController();
    StudyModeController* studyModeController();
    AppNavigationCoordinator* navigationCoordinator();

    [[nodiscard]] OrvuNavigator* navigator() const;
    [[nodiscard]] AppEntryPage* entryPage() const;
    [[nodiscard]] AppProtectionGate* protectionGate() const;
    [[nodiscard]] MirelAcceptanceBridge* acceptanceBridge() const { return _bridge.get(); }
    // Completes when the acceptance bridge's start has ended (at once without a bridge).
    [[nodiscard]] QCoro::Task<> acceptanceBridgeStarted() const;
    // Tears down in order; the destructor calls it. A second call does nothing.
    void dispose();

private:
    void _start();
    void _build();
    void _handleLifecycle(AppLifecycleState state);
    [[nodiscard]] QCoro::Task<> _startAcceptanceBridge();
    void _trace(const QString& step) const;

    OrvuAppOptions _options;
    bool _disposed = false;

    std::unique_ptr<AppSessionController> _controller;
    std::unique_ptr<AppProtectionController> _appProtectionController;
    std::unique_ptr<AppUpdateController> _appUpdateController;
    std::unique_ptr<RootShellController> _shellController;
    std::unique_ptr<AppThemeModeController> _themeModeController;
    std::unique_ptr<MailAssistantIntentController> _mailIntentController;
    std::unique_ptr<LiveActivityPreferenceController> _liveActivityController;
    std::unique_ptr<TaCourseController> _taCourseController;
    std::unique_ptr<WidgetSnapshotCoordinator> _widgetSnapshotCoordinator;
    std::unique_ptr<AiAssistantService> _assistantService;
    std::unique_ptr<MailRadarBackgroundCoordinator> _mailRadarCoordinator;
    std::unique_ptr<AssistantContextCoordinator> _contextCoordinator;
    std::unique_ptr<AiAssistantController> _assistantController;
    std::unique_ptr<AssistantHomeStudyHistory> _homeStudyHistory;
    std::unique_ptr<AssistantResourceLibraryController> _resourceLibraryController;
    std::unique_ptr<AssistantPresentationController> _assistantPresentationController;
    std::unique_ptr<StudyModeController> _studyModeController;
    std::unique_ptr<AppNavigationCoordinator> _navigationCoordinator;
    std::unique_ptr<MirelAcceptanceBridge> _bridge;
    SharedTask<void> _bridgeStart;

    QMetaObject::Connection _lifecycleListener;
    QPointer<AppProtectionGate> _gate;
    QPointer<OrvuNavigator> _navigator;
    QPointer<AppEntryPage> _entryPage;
    QPointer<AppUpdatePromptListener> _updatePrompt;
};

} // namespace orvu
