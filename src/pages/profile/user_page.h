#pragma once

#include "pages/profile/action_panel.h"
#include "pages/profile/settings_detail_page.h"
#include "pages/profile/user_reveal_machine.h"
#include "platform/app_package_info.h"
#include "services/profile/shared_preferences_student_avatar_store.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace orvu {

class AcrylicProfileCard;
class AppProtectionController;
class AppThemeModeController;
class AppUpdateController;
class LiveActivityPreferenceController;
class OrvuPullGesture;
class StudentAvatarController;
class StudentAvatarStage;
class UserSessionSource;
struct AppShellInputs;

// What the user tab works with; the controllers are borrowed, never owned.
struct UserPageInputs {
    UserSessionSource* session = nullptr;
    AppProtectionController* protection = nullptr;
    AppThemeModeController* themeMode = nullptr;
    LiveActivityPreferenceController* liveActivity = nullptr;
    AppUpdateController* update = nullptr;
    // Switches the assistant off.
    std::function<void()> disableAssistant {};
    // Reads what the installed application says about itself (this build's values by default).
    std::function<QCoro::Task<AppPackageInfo>()> readPackageInfo {};
    // The avatar store's preferences (the process-wide ones by default).
    SharedPreferencesStudentAvatarStore::PreferencesOpener avatarPreferences {};
};

// The fifth tab: who is signed in on a frosted card over the header photo, the avatar, the
// session's notices and the four settings entries. From 900 wide the identity panel stands left of
// the entries; narrower, the entries lie on a surface under the header and pulling the list down
// (or tapping the card) reveals the avatar over the page.
class UserPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDesktopWidth = 900;

    explicit UserPage(UserPageInputs inputs, QWidget* parent = nullptr);
    ~UserPage() override;
    // The page over the application's controllers (the session source is the page's own).
    [[nodiscard]] static UserPage* forShell(const AppShellInputs& inputs);

    // clamp(0.38 × width, 340, 430)
    [[nodiscard]] static int desktopPanelWidth(int width);
    // clamp(0.26 × window height + (text scale − 1) × 72, 244, 330), the scale clamped to 1..2.
    [[nodiscard]] static int compactHeaderHeight(int windowHeight, double textScale);

    [[nodiscard]] bool isDesktopLayout() const { return _desktop; }
    [[nodiscard]] StudentAvatarController* avatarController() const { return _avatar; }
    [[nodiscard]] UserRevealMachine& revealMachine() { return _reveal; }
    [[nodiscard]] AcrylicProfileCard* profileCard() const { return _card; }
    [[nodiscard]] const QString& versionLabel() const { return _versionLabel; }
    [[nodiscard]] bool isLoadingVersion() const { return _isLoadingVersion; }
    [[nodiscard]] QString shortVersionLabel() const;
    [[nodiscard]] int headerHeight() const { return _headerHeight; }
    // The text scale of the desktop (1 unless set).
    void setTextScale(double scale);

    void syncAvatarOwner();
    void openAvatarEditor();
    // Pushes a settings page whose rows the builder makes from the present state, again on every
    // change of the session or of this page.
    SettingsDetailPage* openSettingsPage(const QString& title, std::function<QList<QWidget*>()> tiles);

    [[nodiscard]] QCoro::Task<> handleDeadlineReminderToggle(bool on);
    [[nodiscard]] QCoro::Task<> handleUsageDataSharingToggle(bool on);
    [[nodiscard]] QCoro::Task<> showVersionSheet();
    [[nodiscard]] QCoro::Task<> handleDisableAssistant();
    [[nodiscard]] QCoro::Task<> handleLogout();

    // The rows of the four settings pages as they are now.
    [[nodiscard]] QList<QWidget*> notificationTiles();
    [[nodiscard]] QList<QWidget*> appearanceTiles();
    [[nodiscard]] QList<QWidget*> aboutTiles();
    [[nodiscard]] QList<QWidget*> accountTiles();

Q_SIGNALS:
    // Anything the page or its settings pages show changed.
    void stateChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _buildDesktop();
    void _buildCompact();
    void _applyLayout();
    void _layoutDesktop();
    void _layoutCompact();
    void _refresh();
    void _scheduleRefresh();
    void _rebuildEntries();
    void _followAvatar();
    void _followReveal();
    void _tick();
    void _ensureTicking();
    void _setDesktopRevealed(bool revealed);
    QCoro::Task<> _loadVersionInfo();
    [[nodiscard]] bool _reducedMotion() const;
    [[nodiscard]] const QImage& _headerPhoto() const;

    UserPageInputs _inputs;
    std::unique_ptr<UserSessionSource> _ownedSession;
    StudentAvatarController* _avatar;
    UserRevealMachine _reveal;
    std::optional<AppPackageInfo> _packageInfo;
    QString _versionLabel = QStringLiteral("--");
    bool _isLoadingVersion = true;
    double _textScale = 1;
    int _headerHeight = 244;
    bool _desktop = false;
    bool _built = false;
    bool _refreshPending = false;

    // Shared between the layouts: moved into whichever is shown.
    AcrylicProfileCard* _card;
    QWidget* _entries;
    QVBoxLayout* _entriesLayout;
    QPointer<ActionPanel> _panel;
    QList<QWidget*> _notices;

    // Desktop.
    QWidget* _split = nullptr;
    QWidget* _hero = nullptr;
    QWidget* _heroOverlay = nullptr;
    QWidget* _heroCardSlot = nullptr;
    QWidget* _avatarArea = nullptr;
    StudentAvatarStage* _desktopStage = nullptr;
    QWidget* _desktopHidden = nullptr;
    QScrollArea* _desktopList = nullptr;
    QVBoxLayout* _desktopListLayout = nullptr;
    double _desktopSwitch = 1; // 0 hidden .. 1 shown, while the avatar switch runs
    bool _desktopRevealed = true;
    QElapsedTimer _desktopSwitchClock;
    bool _desktopSwitching = false;

    // Compact.
    QWidget* _compact = nullptr;
    QWidget* _backdrop = nullptr;
    QScrollArea* _compactList = nullptr;
    QWidget* _compactSurface = nullptr;
    QVBoxLayout* _compactSurfaceLayout = nullptr;
    QWidget* _compactSpacer = nullptr;
    QWidget* _mobileFade = nullptr;
    StudentAvatarStage* _mobileStage = nullptr;
    OrvuPullGesture* _pull = nullptr;
    double _mobileFadeValue = 0;
    QElapsedTimer _mobileFadeClock;
    bool _mobileFading = false;
    bool _avatarDragging = false;
    QPoint _avatarDragLast;
    QTimer* _avatarWheelRest = nullptr;
    bool _avatarWheeling = false;

    QTimer* _ticker;
    QElapsedTimer _tickClock;
    QPointer<SettingsDetailPage> _openSettings;
};

} // namespace orvu
