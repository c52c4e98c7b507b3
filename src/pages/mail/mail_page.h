#pragma once

#include "core/clock.h"
#include "core/liveness.h"
#include "core/periodic_timer.h"
#include "models/assistant/assistant_context_payload.h"
#include "models/mail/mail_access_credentials.h"
#include "models/mail/mail_models.h"
#include "models/mail_radar/mail_radar_item.h"
#include "platform/app_lifecycle.h"

#include <QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QAbstractButton;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class QHBoxLayout;

namespace orvu {

class AiAssistantService;
class AppSessionController;
class AssistantContextCoordinator;
class AssistantContextRegistration;
class MailAssistantIntentController;
class MailRadarBackgroundCoordinator;
class MailRadarController;
class MailRadarView;
class MailSenderAvatarService;
class MailService;
class OrvuProgressRing;
class OrvuPullToRefresh;
class OrvuText;
struct AssistantMailIntent;

// What the mail tab may be given instead of the real thing (tests, the demo).
struct MailPageOptions {
    std::function<std::shared_ptr<MailService>()> createMailService; // none: the platform's
    std::function<std::shared_ptr<MailSenderAvatarService>()> createAvatarService; // none: the real one
    // none: the session's stored account
    std::function<QCoro::Task<std::optional<MailAccessCredentials>>()> loadCredentials;
    PeriodicTimerFactory timers; // the search debounce; none: the event loop's
    std::shared_ptr<Delay> delay; // the pause before the one read retry; none: a real wait
    std::shared_ptr<Clock> clock; // row times; none: the system's
};

// Everything the mail tab shows, changed only by the page's flows.
struct _MailPageState {
    std::optional<MailAccessCredentials> credentials;
    std::optional<MailFolderSnapshot> snapshot; // the current folder, every loaded page merged
    std::optional<QString> errorText;
    bool loading = false;
    bool loadingMore = false;
    bool unreadOnly = false;
    std::optional<qint64> openingUid; // the draft being opened
    QString query;
    MailSearchScope scope = MailSearchScope::allText;
    bool searching = false;
    std::optional<QList<MailMessageSummary>> searchResults;
    MailFolder currentFolder = MailFolder::inbox;
    bool multiSelectMode = false;
    QSet<qint64> selection;
    bool mutating = false;
    int loadGeneration = 0;
    int searchGeneration = 0;
    bool intentBusy = false;
    bool radarShown = false;
    QPointer<MailRadarController> radarController;

    // The search results, else the loaded messages; only the unseen ones with unread only on.
    [[nodiscard]] QList<MailMessageSummary> visibleMessages() const;
    [[nodiscard]] bool hasMore() const;
};

// The mail tab: one folder page by page, search, multi-select delete and restore, the radar, and
// the assistant's delete and restore intents, which are checked again against the live mailbox.
class MailPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDesktopWidth = 880;
    static constexpr int kMaxCompactWidth = 1180;
    static constexpr int kFolderPaneWidth = 232;
    static constexpr int kLoadMoreDistance = 200;
    static constexpr int kSummaryLimit = 24;
    static constexpr int kDraftSummaryPageSize = 12;
    static constexpr std::chrono::milliseconds kSearchDebounce { 500 };
    static constexpr std::chrono::milliseconds kReadRetryPause { 350 };

    MailPage(AppSessionController* session, MailAssistantIntentController* mailIntent,
        AiAssistantService* assistantService, MailRadarBackgroundCoordinator* mailRadar, MailPageOptions options = {},
        QWidget* parent = nullptr);
    ~MailPage() override;

    [[nodiscard]] const _MailPageState& state() const { return _state; }
    [[nodiscard]] bool isDesktopLayout() const { return _desktop; }
    // Moves the listener to another intent controller and checks it.
    void setMailIntentController(MailAssistantIntentController* controller);

    // The flows, as the page's controls run them.
    [[nodiscard]] QCoro::Task<> _refreshFolder();
    [[nodiscard]] QCoro::Task<> _loadMore();
    void _selectFolder(MailFolder folder);
    [[nodiscard]] QCoro::Task<> _selectRadar();
    [[nodiscard]] QCoro::Task<> _openMessage(MailMessageSummary summary);
    void _openComposePage(std::optional<MailMessageDetail> replyTo = std::nullopt);
    // The radar view's callbacks: the message of an item, and a reply to a loaded message.
    [[nodiscard]] QCoro::Task<> _openRadarMessage(MailRadarItem item);
    [[nodiscard]] QCoro::Task<> _replyFromRadar(MailMessageDetail detail);
    void _toggleMultiSelect();
    void _toggleSelectMessage(qint64 uid);
    void _toggleDesktopMessage(qint64 uid);
    void _toggleDesktopSelectAll(const QList<MailMessageSummary>& visible);
    void _toggleUnreadOnly();
    [[nodiscard]] QCoro::Task<> _deleteSelected();
    [[nodiscard]] QCoro::Task<> _restoreSelected();
    void _onSearchChanged(const QString& text);
    void _onSenderChanged(const QString& text);
    void _onRecipientChanged(const QString& text);
    void _onScopeChanged(MailSearchScope scope);
    void _searchPendingNow();
    [[nodiscard]] QCoro::Task<> _runSearch();

    // The assistant's view of the list: the first 24 visible messages.
    [[nodiscard]] QList<AssistantMailSummaryContext> _assistantMailSummaries() const;
    // Drafts first (12 of them), then the visible list, 24 in all; the visible list alone on failure.
    [[nodiscard]] QCoro::Task<QList<AssistantMailSummaryContext>> _loadAssistantMailSummaries();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Inputs;

    // Flows.
    [[nodiscard]] QCoro::Task<std::optional<MailAccessCredentials>> _getCredentials();
    template <typename T> [[nodiscard]] QCoro::Task<T> _withMailReadRetry(std::function<QCoro::Task<T>()> operation);
    void _markMessageAsSeen(const MailMessageSummary& summary);
    // Without neighbours the detail page offers no previous and next message.
    void _pushMessageDetail(
        const MailMessageSummary& summary, const MailAccessCredentials& credentials, bool withNeighbours = true);
    [[nodiscard]] QCoro::Task<> _openDraft(MailMessageSummary summary, MailAccessCredentials credentials);
    [[nodiscard]] QCoro::Task<> _mutateSelected(bool restore);
    [[nodiscard]] QCoro::Task<bool> _confirm(QString title, QString text, QString action, bool danger, QString key);
    void _scheduleSearch();
    void _cancelDebounce();
    void _scheduleAssistantIntent();
    [[nodiscard]] QCoro::Task<> _consumeAssistantIntent();
    [[nodiscard]] QCoro::Task<> _handleIntent(AssistantMailIntent intent);
    [[nodiscard]] QCoro::Task<MailRadarController*> _ensureRadarController();
    [[nodiscard]] QCoro::Task<> _scanRadarInBackground();
    void _onScroll(int value);
    void _onLifecycle(AppLifecycleState state);
    void _registerAssistantContext();
    void _toast(const QString& message, bool danger = false);
    [[nodiscard]] MailSenderAvatarService* _avatars() const { return _senderAvatarService.get(); }
    [[nodiscard]] QString _timeText(const std::optional<QDateTime>& time) const;

    // Layout (mail_page_layout.cpp).
    void _build();
    void _buildCompact();
    void _buildDesktop();
    void _buildSearchControl();
    void _buildScopeArea();
    void _buildMultiSelectBar();
    void _render();
    void _renderCompact();
    void _renderDesktop();
    void _renderScopeArea();
    void _renderSearchControl();
    void _renderMultiSelectBar();
    void _renderRadar(QWidget* slot);
    void _renderBody(QScrollArea* scroll, bool desktop);
    QWidget* _buildPlaceholder(QWidget* parent, int height);
    QWidget* _buildLoadMoreFooter(QWidget* parent);
    void _showFolderMenu(QWidget* anchor);
    [[nodiscard]] bool _composeEnabled() const;

    QPointer<AppSessionController> _session;
    QPointer<MailAssistantIntentController> _mailIntent;
    AiAssistantService* _assistantService;
    MailRadarBackgroundCoordinator* _mailRadar;
    MailPageOptions _options;
    std::shared_ptr<MailService> _mailService;
    std::shared_ptr<MailSenderAvatarService> _senderAvatarService;
    std::unique_ptr<PeriodicTimer> _debounceTimer;
    QPointer<AssistantContextCoordinator> _coordinator;
    std::unique_ptr<AssistantContextRegistration> _registration;
    QMetaObject::Connection _intentConnection;
    _MailPageState _state;
    bool _intentCheckScheduled = false;
    bool _desktop = false;
    bool _rendering = false;
    // The row that takes the keyboard focus once a page asked for with the focused "加载更多" arrives.
    int _focusRowAfterLoad = -1;
    bool _shownOnce = false;
    bool _disposed = false;
    Liveness _alive;

    QStackedWidget* _stack = nullptr;
    // Compact layout.
    QWidget* _compact = nullptr;
    QWidget* _compactTopBar = nullptr;
    QHBoxLayout* _compactTopLayout = nullptr;
    QAbstractButton* _composeAction = nullptr;
    QWidget* _compactRadarTile = nullptr;
    QWidget* _compactToolbar = nullptr;
    QPushButton* _folderMenuButton = nullptr;
    QPushButton* _unreadToggle = nullptr;
    QPushButton* _multiSelectToggle = nullptr;
    QVBoxLayout* _compactScopeSlot = nullptr;
    QScrollArea* _compactScroll = nullptr;
    OrvuPullToRefresh* _compactPull = nullptr;
    QVBoxLayout* _compactRadarSlot = nullptr;
    QWidget* _compactRadarHost = nullptr;
    // Desktop workspace.
    QWidget* _desktopWorkspace = nullptr;
    QWidget* _folderPane = nullptr;
    QVBoxLayout* _folderPaneLayout = nullptr;
    QWidget* _commandBar = nullptr;
    QHBoxLayout* _commandSearchSlot = nullptr;
    QCheckBox* _selectAll = nullptr;
    QPushButton* _desktopMutate = nullptr;
    QPushButton* _desktopRefresh = nullptr;
    QPushButton* _desktopUnread = nullptr;
    QVBoxLayout* _desktopScopeSlot = nullptr;
    QWidget* _statusLine = nullptr;
    OrvuText* _statusText = nullptr;
    OrvuText* _statusTime = nullptr;
    QScrollArea* _desktopScroll = nullptr;
    OrvuPullToRefresh* _desktopPull = nullptr;
    QWidget* _desktopMailArea = nullptr;
    QVBoxLayout* _desktopRadarSlot = nullptr;
    QWidget* _desktopRadarHost = nullptr;
    // Shared between the layouts.
    QWidget* _searchControl = nullptr;
    QLineEdit* _queryInput = nullptr;
    QWidget* _searchIcon = nullptr;
    OrvuProgressRing* _searchSpinner = nullptr;
    QAbstractButton* _searchClear = nullptr;
    QWidget* _scopeArea = nullptr;
    QHBoxLayout* _scopeChips = nullptr;
    QWidget* _senderRow = nullptr;
    QLineEdit* _senderInput = nullptr;
    QAbstractButton* _senderClear = nullptr;
    QWidget* _recipientRow = nullptr;
    QLineEdit* _recipientInput = nullptr;
    QAbstractButton* _recipientClear = nullptr;
    QWidget* _multiSelectBar = nullptr;
    OrvuText* _multiSelectText = nullptr;
    OrvuProgressRing* _multiSelectSpinner = nullptr;
    QPushButton* _multiSelectAction = nullptr;
    QPointer<MailRadarView> _radarView;
};

// Trimmed, every run of white space one blank, at most limit UTF-16 units without splitting a
// surrogate pair.
[[nodiscard]] QString _limitAssistantText(const QString& text, int limit);
// Name and lower-cased address of a sender text ("Name <a@b>", a bare address, or a name only).
[[nodiscard]] std::pair<QString, QString> _assistantSenderParts(const QString& sender);
// "HH:mm" today, "昨天" for the date 24 hours ago, else "MM-dd"; "" without a time.
[[nodiscard]] QString mailRowTimeText(const std::optional<QDateTime>& time, const QDateTime& now);

} // namespace orvu
