#pragma once

#include <functional>
#include <memory>

namespace orvu {

class AiAssistantService;
class HomeStudyHistorySource;
class AppProtectionController;
class AppSessionController;
class AppThemeModeController;
class AppUpdateController;
class LiveActivityPreferenceController;
class MailAssistantIntentController;
class MailRadarBackgroundCoordinator;
class MailService;
class RootShellController;
class TaCourseController;

// The long-lived controllers the entry page and the root shell hand to the tabs. The application
// root owns every one of them; the pages only borrow them.
struct AppShellInputs {
    AppSessionController* session = nullptr;
    AppProtectionController* protection = nullptr;
    RootShellController* shell = nullptr;
    TaCourseController* taCourses = nullptr;
    MailAssistantIntentController* mailIntent = nullptr;
    AppThemeModeController* themeMode = nullptr;
    LiveActivityPreferenceController* liveActivity = nullptr;
    AppUpdateController* update = nullptr;
    // Switches the assistant off; the user tab offers it.
    std::function<void()> disableAssistant;
    AiAssistantService* assistantService = nullptr;
    MailRadarBackgroundCoordinator* mailRadar = nullptr;
    // The mail tab's own connection to the mailbox; none: the configured servers.
    std::function<std::shared_ptr<MailService>()> mailService;
    // The home tab's study history (the window's assistant); none shows the panel empty.
    HomeStudyHistorySource* studyHistory = nullptr;
};

} // namespace orvu
