#include "pages/mail/mail_page.h"

#include "core/detach.h"
#include "core/exceptions.h"
#include "core/failure_text.h"
#include "pages/mail/compose_mail_page.h"
#include "pages/mail/mail_detail_page.h"
#include "pages/mail/mail_page_components.h"
#include "services/assistant/ai_assistant_service.h"
#include "services/assistant/assistant_action_runtime.h"
#include "services/mail/io_mail_sender_avatar_service.h"
#include "services/mail/mail_logging.h"
#include "services/mail/mail_service.h"
#include "services/mail/mail_service_factory.h"
#include "state/assistant/assistant_context_coordinator.h"
#include "state/mail_radar/mail_assistant_intent_controller.h"
#include "state/mail_radar/mail_radar_background_coordinator.h"
#include "state/mail_radar/mail_radar_controller.h"
#include "state/session/app_session_controller.h"
#include "widgets/orvu_adaptive_modal.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_text.h"
#include "widgets/orvu_toast.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace orvu {

namespace {

QString folderMemberName(MailFolder folder)
{
    switch (folder) {
    case MailFolder::inbox:
        return QStringLiteral("inbox");
    case MailFolder::sent:
        return QStringLiteral("sent");
    case MailFolder::drafts:
        return QStringLiteral("drafts");
    case MailFolder::trash:
        return QStringLiteral("trash");
    }
    return QStringLiteral("inbox");
}

QString errorText(const std::exception& error)
{
    if (const auto* known = dynamic_cast<const OrvuError*>(&error)) {
        return known->message();
    }
    return QString::fromUtf8(error.what());
}

AssistantMailSummaryContext summaryContext(const MailMessageSummary& message, const QDateTime& fallback)
{
    AssistantMailSummaryContext context;
    context.uid = message.uid;
    context.folder = folderMemberName(message.folder);
    context.mailboxUidValidity = message.mailboxUidValidity;
    const auto [name, address] = _assistantSenderParts(message.sender);
    context.senderName = _limitAssistantText(name, 160);
    context.senderEmail = _limitAssistantText(address, 254);
    context.subject = _limitAssistantText(message.subject, 300);
    context.receivedAt = Instant::fromDateTime(message.receivedAt.value_or(fallback));
    context.preview = _limitAssistantText(message.preview, 320);
    return context;
}

} // namespace

QList<MailMessageSummary> _MailPageState::visibleMessages() const
{
    QList<MailMessageSummary> messages
        = searchResults ? *searchResults : (snapshot ? snapshot->messages : QList<MailMessageSummary>());
    if (unreadOnly) {
        messages.removeIf([](const MailMessageSummary& message) { return message.isSeen; });
    }
    return messages;
}

bool _MailPageState::hasMore() const
{
    if (searching || searchResults || !snapshot) {
        return false;
    }
    return qint64(snapshot->currentPage) * snapshot->pageSize < snapshot->totalMessages;
}

MailPage::MailPage(AppSessionController* session, MailAssistantIntentController* mailIntent,
    AiAssistantService* assistantService, MailRadarBackgroundCoordinator* mailRadar, MailPageOptions options,
    QWidget* parent)
    : QWidget(parent)
    , _session(session)
    , _assistantService(assistantService)
    , _mailRadar(mailRadar)
    , _options(std::move(options))
{
    setObjectName(QStringLiteral("mail-page"));
    if (!_options.timers) {
        _options.timers = [] { return makeEventLoopTimer(); };
    }
    if (!_options.delay) {
        _options.delay = Delay::real();
    }
    if (!_options.clock) {
        _options.clock = Clock::system();
    }
    _mailService = _options.createMailService ? _options.createMailService()
                                              : std::shared_ptr<MailService>(createPlatformMailService());
    _senderAvatarService
        = _options.createAvatarService ? _options.createAvatarService() : std::make_shared<IoMailSenderAvatarService>();
    _build();

    // The start-up step.
    _state.credentials.reset();
    _state.radarController = _mailRadar ? _mailRadar->controller() : nullptr;
    connect(AppLifecycle::instance(), &AppLifecycle::stateChanged, this,
        [this](AppLifecycleState state) { _onLifecycle(state); });
    setMailIntentController(mailIntent);
    AssistantContextScope::dependOn(this, [this] { _registerAssistantContext(); });
    _render();
    detach(_refreshFolder());
    detach([](QPointer<MailPage> self) -> QCoro::Task<> {
        auto ensuring = self->_ensureRadarController();
        co_await std::move(ensuring);
    }(this));
}

MailPage::~MailPage()
{
    _disposed = true;
    _alive.kill();
    _cancelDebounce();
    if (_registration) {
        _registration->dispose();
    }
    if (_mailService) {
        // The service outlives the page until its queue has closed the connection.
        std::shared_ptr<MailService> service = _mailService;
        detach([](std::shared_ptr<MailService> closing) -> QCoro::Task<> {
            try {
                auto closed = closing->close();
                co_await std::move(closed);
            } catch (const std::exception& error) {
                qCWarning(lcMail) << "closing the mail tab's connection failed:" << failureText(error);
            }
        }(std::move(service)));
    }
    if (_senderAvatarService) {
        _senderAvatarService->dispose();
    }
}

void MailPage::setMailIntentController(MailAssistantIntentController* controller)
{
    if (_mailIntent == controller && _intentConnection) {
        return;
    }
    disconnect(_intentConnection);
    _mailIntent = controller;
    if (controller) {
        _intentConnection = connect(
            controller, &MailAssistantIntentController::changed, this, [this] { _scheduleAssistantIntent(); });
    }
    _scheduleAssistantIntent();
}

QCoro::Task<std::optional<MailAccessCredentials>> MailPage::_getCredentials()
{
    if (_state.credentials) {
        // A copy: the task's promise moves from what it is given.
        co_return std::optional<MailAccessCredentials>(_state.credentials);
    }
    const LivenessToken alive = _alive.token();
    std::optional<MailAccessCredentials> loaded;
    if (_options.loadCredentials) {
        auto loading = _options.loadCredentials();
        loaded = co_await std::move(loading);
    } else if (_session) {
        auto loading = _session->loadMailAccessCredentials();
        loaded = co_await std::move(loading);
    }
    if (alive) {
        _state.credentials = loaded;
    }
    co_return loaded;
}

template <typename T> QCoro::Task<T> MailPage::_withMailReadRetry(std::function<QCoro::Task<T>()> operation)
{
    std::shared_ptr<MailService> service = _mailService;
    std::shared_ptr<Delay> delay = _options.delay;
    try {
        auto first = operation();
        co_return co_await std::move(first);
    } catch (const MailServiceException& error) {
        if (!error.retryable()) {
            throw;
        }
        qCInfo(lcMail) << "retrying a mail read after:" << failureText(error);
    }
    auto closing = service->close();
    co_await std::move(closing);
    auto pausing = delay->wait(kReadRetryPause);
    co_await std::move(pausing);
    auto second = operation();
    co_return co_await std::move(second);
}

QCoro::Task<> MailPage::_refreshFolder()
{
    const LivenessToken alive = _alive.token();
    const MailFolder folder = _state.currentFolder;
    const int generation = ++_state.loadGeneration;
    ++_state.searchGeneration;
    _cancelDebounce();
    _senderInput->clear();
    _recipientInput->clear();
    _state.loading = true;
    _state.loadingMore = false;
    _state.errorText.reset();
    if (_state.snapshot && _state.snapshot->folder != folder) {
        _state.snapshot.reset();
    }
    _state.searchResults.reset();
    _state.searching = false;
    _state.scope = MailSearchScope::allText;
    _state.multiSelectMode = false;
    _state.selection.clear();
    _render();

    std::optional<QString> failure;
    try {
        auto loading = _getCredentials();
        const std::optional<MailAccessCredentials> credentials = co_await std::move(loading);
        if (!alive) {
            co_return;
        }
        if (!credentials) {
            throw MailServiceException(QStringLiteral("请先登录后再读取邮箱。"));
        }
        std::shared_ptr<MailService> service = _mailService;
        const MailAccessCredentials account = *credentials;
        auto fetching = _withMailReadRetry<MailFolderSnapshot>(
            [service, account, folder] { return service->fetchFolder(account, folder, 1, std::nullopt); });
        MailFolderSnapshot snapshot = co_await std::move(fetching);
        if (!alive) {
            co_return;
        }
        if (generation == _state.loadGeneration && folder == _state.currentFolder) {
            _state.snapshot = std::move(snapshot);
            if (folder == MailFolder::inbox) {
                detach(_scanRadarInBackground());
            }
        }
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    if (!alive) {
        co_return;
    }
    if (failure) {
        if (generation == _state.loadGeneration && folder == _state.currentFolder) {
            _state.errorText = failure;
        } else {
            qCInfo(lcMail) << "dropped a folder load the page has moved on from";
        }
    }
    if (generation == _state.loadGeneration) {
        _state.loading = false;
    }
    _render();
}

QCoro::Task<> MailPage::_loadMore()
{
    if (!_state.snapshot || _state.loading || _state.loadingMore || _state.snapshot->folder != _state.currentFolder
        || qint64(_state.snapshot->currentPage) * _state.snapshot->pageSize >= _state.snapshot->totalMessages) {
        co_return;
    }
    const LivenessToken alive = _alive.token();
    const MailFolderSnapshot old = *_state.snapshot;
    const MailFolder folder = _state.currentFolder;
    const int generation = _state.loadGeneration;
    _state.loadingMore = true;
    _render();

    auto loading = _getCredentials();
    const std::optional<MailAccessCredentials> credentials = co_await std::move(loading);
    if (!alive) {
        co_return;
    }
    if (!credentials) {
        _state.loadingMore = false;
        _render();
        co_return;
    }
    std::optional<QString> failure;
    std::optional<MailFolderSnapshot> next;
    try {
        std::shared_ptr<MailService> service = _mailService;
        const MailAccessCredentials account = *credentials;
        const int page = old.currentPage + 1;
        const std::optional<qint64> uidValidity = old.mailboxUidValidity;
        const int pageSize = old.pageSize;
        auto fetching = _withMailReadRetry<MailFolderSnapshot>([service, account, folder, page, uidValidity, pageSize] {
            return service->fetchFolder(account, folder, page, uidValidity, pageSize);
        });
        next = co_await std::move(fetching);
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    if (!alive) {
        co_return;
    }
    if (generation == _state.loadGeneration && folder == _state.currentFolder) {
        if (failure) {
            _state.errorText = failure;
        } else if (next->folder == old.folder && next->mailboxUidValidity == old.mailboxUidValidity
            && _state.snapshot) {
            QList<MailMessageSummary> merged = _state.snapshot->messages;
            merged.append(next->messages);
            _state.snapshot = _state.snapshot->copyWithMessages(std::move(merged), next->currentPage);
        } else {
            _state.errorText = QStringLiteral("邮箱内容已更新，请刷新后重试。");
        }
    }
    if (generation == _state.loadGeneration) {
        _state.loadingMore = false;
    }
    _render();
}

void MailPage::_selectFolder(MailFolder folder)
{
    if (!_state.radarShown && folder == _state.currentFolder) {
        return;
    }
    _state.radarShown = false;
    _state.currentFolder = folder;
    _state.searchResults.reset();
    _queryInput->clear();
    _state.query.clear();
    _state.selection.clear();
    _state.multiSelectMode = false;
    detach(_refreshFolder());
}

QCoro::Task<> MailPage::_selectRadar()
{
    if (_state.radarShown) {
        co_return;
    }
    const LivenessToken alive = _alive.token();
    // The radar shows its progress indicator until the coordinator hands the controller over.
    _state.radarShown = true;
    _state.multiSelectMode = false;
    _state.selection.clear();
    _render();
    auto ensuring = _ensureRadarController();
    MailRadarController* controller = co_await std::move(ensuring);
    if (!alive || !_state.radarShown) {
        co_return;
    }
    if (!controller) {
        _state.radarShown = false;
        _render();
        _toast(QStringLiteral("当前版本无法连接Mirel邮件分析服务。"));
        co_return;
    }
    if (controller->isReady()) {
        detach([](QPointer<MailRadarController> radar) -> QCoro::Task<> {
            try {
                if (radar) {
                    auto scanning = radar->scan();
                    co_await std::move(scanning);
                }
            } catch (const std::exception& error) {
                qCInfo(lcMail) << "the radar scan failed:" << failureText(error);
            }
        }(controller));
    }
}

QCoro::Task<MailRadarController*> MailPage::_ensureRadarController()
{
    if (!_mailRadar) {
        co_return nullptr;
    }
    const LivenessToken alive = _alive.token();
    MailRadarController* controller = nullptr;
    try {
        auto ensuring = _mailRadar->ensureReady();
        controller = co_await std::move(ensuring);
    } catch (const std::exception& error) {
        qCWarning(lcMail) << "the mail radar could not be made ready:" << failureText(error);
    }
    if (!alive) {
        co_return nullptr;
    }
    if (controller != _state.radarController) {
        _state.radarController = controller;
        _render();
    }
    co_return controller;
}

QCoro::Task<> MailPage::_scanRadarInBackground()
{
    const LivenessToken alive = _alive.token();
    auto ensuring = _ensureRadarController();
    QPointer<MailRadarController> controller = co_await std::move(ensuring);
    if (!alive || !controller || !controller->isReady()) {
        co_return;
    }
    try {
        auto activating = _mailRadar->activateAfterConsent();
        co_await std::move(activating);
        if (!alive || !controller) {
            co_return;
        }
        const QString account = controller->username().trimmed();
        if (account.isEmpty() || !_assistantService) {
            co_return;
        }
        auto asking = _assistantService->isEnabled(account);
        const bool enabled = co_await std::move(asking);
        if (!alive || !controller || !enabled) {
            co_return;
        }
        auto scanning = controller->scan();
        co_await std::move(scanning);
    } catch (const std::exception& error) {
        qCInfo(lcMail) << "the background radar scan ended early:" << failureText(error);
    }
}

void MailPage::_onLifecycle(AppLifecycleState state)
{
    if (state == AppLifecycleState::resumed && !_disposed) {
        detach(_scanRadarInBackground());
    }
}

QCoro::Task<> MailPage::_openMessage(MailMessageSummary summary)
{
    if (_state.openingUid) {
        co_return;
    }
    if (!_state.credentials) {
        _toast(QStringLiteral("请先登录后再读取邮箱。"));
        co_return;
    }
    const MailAccessCredentials credentials = *_state.credentials;
    if (summary.folder == MailFolder::drafts) {
        auto opening = _openDraft(std::move(summary), credentials);
        co_await std::move(opening);
        co_return;
    }
    _markMessageAsSeen(summary);
    _pushMessageDetail(summary, credentials);
}

QCoro::Task<> MailPage::_openDraft(MailMessageSummary summary, MailAccessCredentials credentials)
{
    const LivenessToken alive = _alive.token();
    _state.openingUid = summary.uid;
    _render();
    try {
        auto reading = _mailService->readMessage(credentials, summary.mailboxUidValidity, summary.folder, summary.uid);
        MailMessageDetail draft = co_await std::move(reading);
        OrvuNavigator* navigator = alive ? OrvuNavigator::of(this) : nullptr;
        if (navigator) {
            ComposeMailPageOptions options;
            options.mailService = _mailService;
            options.credentials = credentials;
            options.draft = std::move(draft);
            options.ownsMailService = false;
            options.autoSaveDrafts = true;
            options.assistantReview = false;
            options.avatarService = _senderAvatarService;
            auto pushing = navigator->push(new ComposeMailPage(std::move(options)));
            _state.openingUid.reset();
            _render();
            co_await std::move(pushing);
            if (alive && _state.currentFolder == summary.folder) {
                detach(_refreshFolder());
            }
        }
    } catch (const std::exception& error) {
        if (alive) {
            _toast(errorText(error), true);
        }
    }
    if (alive) {
        _state.openingUid.reset();
        _render();
    }
}

void MailPage::_markMessageAsSeen(const MailMessageSummary& summary)
{
    if (!_state.snapshot || _state.snapshot->folder != summary.folder
        || _state.snapshot->mailboxUidValidity != summary.mailboxUidValidity) {
        return;
    }
    QList<MailMessageSummary> messages = _state.snapshot->messages;
    bool changed = false;
    for (MailMessageSummary& message : messages) {
        if (message.uid == summary.uid && !message.isSeen) {
            message = message.copyWithSeen(true);
            changed = true;
        }
    }
    if (changed) {
        _state.snapshot = _state.snapshot->copyWithMessages(std::move(messages));
        _render();
    }
}

void MailPage::_pushMessageDetail(
    const MailMessageSummary& summary, const MailAccessCredentials& credentials, bool withNeighbours)
{
    OrvuNavigator* navigator = OrvuNavigator::of(this);
    if (!navigator) {
        return;
    }
    // Neighbours come from the list as it was when the first message opened.
    auto fixed = std::make_shared<const QList<MailMessageSummary>>(
        withNeighbours ? _state.visibleMessages() : QList<MailMessageSummary>());
    using RouteMaker = std::function<MailDetailPage*(const MailMessageSummary&)>;
    auto maker = std::make_shared<RouteMaker>();
    QPointer<MailPage> self(this);
    std::weak_ptr<RouteMaker> weakMaker = maker;
    *maker = [self, fixed, credentials, weakMaker](const MailMessageSummary& message) -> MailDetailPage* {
        std::shared_ptr<RouteMaker> routeFor = weakMaker.lock();
        qsizetype index = -1;
        for (qsizetype i = 0; i < fixed->size(); ++i) {
            const MailMessageSummary& candidate = fixed->at(i);
            if (candidate.uid == message.uid && candidate.folder == message.folder
                && candidate.mailboxUidValidity == message.mailboxUidValidity) {
                index = i;
                break;
            }
        }
        std::optional<MailMessageSummary> previous;
        std::optional<MailMessageSummary> next;
        if (index >= 1) {
            previous = fixed->at(index - 1);
        }
        if (index >= 0 && index + 1 < fixed->size()) {
            next = fixed->at(index + 1);
        }
        auto holder = std::make_shared<QPointer<MailDetailPage>>();
        auto replaceWith = [self, routeFor, holder](const MailMessageSummary& neighbour) {
            if (!self || !*holder) {
                return;
            }
            OrvuNavigator* navigator = OrvuNavigator::of(*holder);
            if (!navigator) {
                return;
            }
            self->_markMessageAsSeen(neighbour);
            MailDetailPage* replacement = (*routeFor)(neighbour);
            navigator->popRoute(*holder);
            detach([](OrvuNavigator* nav, MailDetailPage* page) -> QCoro::Task<> {
                auto pushing = nav->push(page);
                co_await std::move(pushing);
            }(navigator, replacement));
        };

        MailDetailPageOptions options;
        std::shared_ptr<MailService> service = self->_mailService;
        options.mailService = service;
        options.credentials = credentials;
        options.summary = message;
        options.loader = [service, credentials, message]() {
            return service->readMessage(credentials, message.mailboxUidValidity, message.folder, message.uid);
        };
        options.formatTime
            = [](const QDateTime& time) { return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")); };
        options.avatarService = self->_senderAvatarService;
        options.openReply = [self](const MailMessageDetail& detail) {
            if (self) {
                self->_openComposePage(detail);
            }
        };
        if (previous) {
            options.previous = [replaceWith, neighbour = *previous] { replaceWith(neighbour); };
        }
        if (next) {
            options.next = [replaceWith, neighbour = *next] { replaceWith(neighbour); };
        }
        options.refresh = [self] {
            if (self) {
                detach(self->_refreshFolder());
            }
        };
        auto* page = new MailDetailPage(std::move(options));
        *holder = page;
        return page;
    };
    MailDetailPage* page = (*maker)(summary);
    detach([](OrvuNavigator* nav, MailDetailPage* route) -> QCoro::Task<> {
        auto pushing = nav->push(route);
        co_await std::move(pushing);
    }(navigator, page));
}

QCoro::Task<> MailPage::_openRadarMessage(MailRadarItem item)
{
    const LivenessToken alive = _alive.token();
    auto loading = _getCredentials();
    const std::optional<MailAccessCredentials> credentials = co_await std::move(loading);
    if (!alive || !credentials || _disposed) {
        co_return;
    }
    _pushMessageDetail(item.toSummary(), *credentials, false);
}

QCoro::Task<> MailPage::_replyFromRadar(MailMessageDetail detail)
{
    if (!_disposed) {
        _openComposePage(std::move(detail));
    }
    co_return;
}

bool MailPage::_composeEnabled() const { return !_state.multiSelectMode && _state.credentials.has_value(); }

void MailPage::_openComposePage(std::optional<MailMessageDetail> replyTo)
{
    if (!_state.credentials) {
        return;
    }
    OrvuNavigator* navigator = OrvuNavigator::of(this);
    if (!navigator) {
        return;
    }
    ComposeMailPageOptions options;
    options.mailService = _mailService;
    options.credentials = *_state.credentials;
    options.replyTo = std::move(replyTo);
    options.ownsMailService = false;
    options.autoSaveDrafts = true;
    options.assistantReview = false;
    options.avatarService = _senderAvatarService;
    detach([](OrvuNavigator* nav, ComposeMailPage* page) -> QCoro::Task<> {
        auto pushing = nav->push(page);
        co_await std::move(pushing);
    }(navigator, new ComposeMailPage(std::move(options))));
}

void MailPage::_toggleMultiSelect()
{
    _state.multiSelectMode = !_state.multiSelectMode;
    if (!_state.multiSelectMode) {
        _state.selection.clear();
    }
    _render();
}

void MailPage::_toggleSelectMessage(qint64 uid)
{
    if (!_state.selection.remove(uid)) {
        _state.selection.insert(uid);
    }
    _render();
}

void MailPage::_toggleDesktopMessage(qint64 uid) { _toggleSelectMessage(uid); }

void MailPage::_toggleDesktopSelectAll(const QList<MailMessageSummary>& visible)
{
    bool all = !visible.isEmpty();
    for (const MailMessageSummary& message : visible) {
        all = all && _state.selection.contains(message.uid);
    }
    _state.selection.clear();
    if (!all) {
        for (const MailMessageSummary& message : visible) {
            _state.selection.insert(message.uid);
        }
    }
    _render();
}

void MailPage::_toggleUnreadOnly()
{
    _state.unreadOnly = !_state.unreadOnly;
    _render();
}

QCoro::Task<> MailPage::_deleteSelected()
{
    auto mutating = _mutateSelected(false);
    co_await std::move(mutating);
}

QCoro::Task<> MailPage::_restoreSelected()
{
    auto mutating = _mutateSelected(true);
    co_await std::move(mutating);
}

QCoro::Task<> MailPage::_mutateSelected(bool restore)
{
    if (_state.selection.isEmpty() || !_state.snapshot || _state.mutating) {
        co_return;
    }
    if (restore && _state.snapshot->folder != MailFolder::trash) {
        co_return;
    }
    const LivenessToken alive = _alive.token();
    const MailFolder folder = _state.snapshot->folder;
    const std::optional<qint64> uidValidity = _state.snapshot->mailboxUidValidity;
    auto loading = _getCredentials();
    const std::optional<MailAccessCredentials> credentials = co_await std::move(loading);
    if (!alive || !credentials) {
        co_return;
    }
    QList<qint64> uids = _state.selection.values();
    std::sort(uids.begin(), uids.end());
    const QString count = QString::number(uids.size());
    auto asking = restore
        ? _confirm(QStringLiteral("确认恢复"),
            QStringLiteral("将已选 ") + count + QStringLiteral(" 封邮件恢复到原文件夹？"), QStringLiteral("恢复"),
            false, QStringLiteral("mail-restore-dialog"))
        : _confirm(QStringLiteral("确认删除"), QStringLiteral("删除已选中的 ") + count + QStringLiteral(" 封邮件？"),
            QStringLiteral("删除"), true, QStringLiteral("mail-delete-dialog"));
    const bool confirmed = co_await std::move(asking);
    const auto sameMailbox = [this, folder, uidValidity] {
        return _state.snapshot && _state.snapshot->folder == folder
            && _state.snapshot->mailboxUidValidity == uidValidity;
    };
    if (!alive || !confirmed || !sameMailbox()) {
        co_return;
    }
    _state.mutating = true;
    _render();
    std::optional<QString> failure;
    try {
        if (restore) {
            auto restoring = _mailService->restoreMessages(*credentials, uidValidity, uids, credentials->email);
            co_await std::move(restoring);
        } else {
            auto deleting = _mailService->deleteMessages(*credentials, uidValidity, folder, uids);
            co_await std::move(deleting);
        }
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    if (!alive) {
        co_return;
    }
    if (failure) {
        _toast((restore ? QStringLiteral("恢复失败：") : QStringLiteral("删除失败：")) + *failure, true);
    } else if (sameMailbox()) {
        const QSet<qint64> gone(uids.begin(), uids.end());
        QList<MailMessageSummary> kept = _state.snapshot->messages;
        kept.removeIf([&gone](const MailMessageSummary& message) { return gone.contains(message.uid); });
        _state.snapshot = _state.snapshot->copyWithMessages(std::move(kept));
        _state.multiSelectMode = false;
        _state.selection.clear();
    }
    _state.mutating = false;
    _render();
}

QCoro::Task<bool> MailPage::_confirm(QString title, QString text, QString action, bool danger, QString key)
{
    OrvuAdaptiveModalRequest request;
    request.title = title;
    request.maxWidth = 420;
    request.maxHeight = 240;
    request.contentKey = key;
    request.builder = [title, text, action, danger](QWidget* context, OrvuAdaptiveModalPresentation) -> QWidget* {
        return buildMailConfirmContent(context, title, text, action, danger);
    };
    auto showing = showOrvuAdaptiveModal(this, std::move(request));
    const QVariant answer = co_await std::move(showing);
    co_return answer.isValid() && answer.toBool();
}

void MailPage::_cancelDebounce()
{
    if (_debounceTimer) {
        _debounceTimer->stop();
    }
}

void MailPage::_scheduleSearch()
{
    if (!_debounceTimer) {
        _debounceTimer = _options.timers();
    }
    QPointer<MailPage> self(this);
    _debounceTimer->start(kSearchDebounce, [self] {
        if (!self) {
            return;
        }
        self->_debounceTimer->stop();
        detach(self->_runSearch());
    });
}

void MailPage::_searchPendingNow()
{
    // Enter runs the search the typing scheduled without waiting for the pause.
    if (_debounceTimer && _debounceTimer->isActive()) {
        _debounceTimer->stop();
        detach(_runSearch());
    }
}

void MailPage::_onSearchChanged(const QString& text)
{
    _cancelDebounce();
    ++_state.searchGeneration;
    _state.query = text;
    _state.searching = false;
    const bool addressScope = _state.scope == MailSearchScope::from || _state.scope == MailSearchScope::to;
    if (text.isEmpty() && !addressScope) {
        _state.searchResults.reset();
    }
    if (!addressScope && !text.trimmed().isEmpty()) {
        _scheduleSearch();
    }
    _render();
}

void MailPage::_onSenderChanged(const QString& text)
{
    _cancelDebounce();
    ++_state.searchGeneration;
    _state.searching = false;
    if (!text.trimmed().isEmpty()) {
        _scheduleSearch();
    } else {
        _state.searchResults.reset();
    }
    _render();
}

void MailPage::_onRecipientChanged(const QString& text) { _onSenderChanged(text); }

void MailPage::_onScopeChanged(MailSearchScope scope)
{
    _cancelDebounce();
    ++_state.searchGeneration;
    _state.searchResults.reset();
    _state.searching = false;
    bool searchNow = false;
    if (scope == _state.scope) {
        _state.scope = MailSearchScope::allText;
        searchNow = !_state.query.isEmpty();
    } else {
        _state.scope = scope;
        searchNow = scope != MailSearchScope::from && scope != MailSearchScope::to && !_state.query.isEmpty();
    }
    _render();
    if (searchNow) {
        detach(_runSearch());
    }
}

QCoro::Task<> MailPage::_runSearch()
{
    const MailSearchScope scope = _state.scope;
    const QString text = (scope == MailSearchScope::from ? _senderInput->text()
            : scope == MailSearchScope::to               ? _recipientInput->text()
                                                         : _state.query)
                             .trimmed();
    const MailFolder folder = _state.currentFolder;
    const int generation = ++_state.searchGeneration;
    if (text.isEmpty()) {
        _state.searchResults.reset();
        _render();
        co_return;
    }
    const LivenessToken alive = _alive.token();
    auto loading = _getCredentials();
    const std::optional<MailAccessCredentials> credentials = co_await std::move(loading);
    if (!alive || !credentials || generation != _state.searchGeneration) {
        co_return;
    }
    _state.searching = true;
    _render();
    std::optional<QString> failure;
    std::optional<QList<MailMessageSummary>> results;
    try {
        auto searching = _mailService->searchFolder(*credentials, folder, text, scope);
        results = co_await std::move(searching);
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    if (!alive || generation != _state.searchGeneration) {
        co_return;
    }
    if (folder == _state.currentFolder && scope == _state.scope) {
        if (failure) {
            _toast(QStringLiteral("搜索失败：") + *failure, true);
        } else {
            _state.searchResults = std::move(results);
        }
    }
    _state.searching = false;
    _render();
}

void MailPage::_scheduleAssistantIntent()
{
    if (_intentCheckScheduled || _disposed) {
        return;
    }
    _intentCheckScheduled = true;
    QTimer::singleShot(0, this, [this] {
        _intentCheckScheduled = false;
        if (!_disposed && !_state.intentBusy) {
            detach(_consumeAssistantIntent());
        }
    });
}

QCoro::Task<> MailPage::_consumeAssistantIntent()
{
    if (!_mailIntent || _state.intentBusy) {
        co_return;
    }
    std::optional<AssistantMailIntent> intent = _mailIntent->takePendingIntent();
    if (!intent) {
        co_return;
    }
    const LivenessToken alive = _alive.token();
    _state.intentBusy = true;
    std::optional<QString> failure;
    try {
        auto handling = _handleIntent(*intent);
        co_await std::move(handling);
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    if (!alive) {
        co_return;
    }
    if (failure) {
        _toast(*failure, true);
    }
    _state.intentBusy = false;
    _scheduleAssistantIntent();
}

QCoro::Task<> MailPage::_handleIntent(AssistantMailIntent intent)
{
    const LivenessToken alive = _alive.token();
    const bool restore = intent.kind == AssistantMailIntentKind::restore;
    const QString identity
        = AssistantActionRuntime::mailIdentity(folderMemberName(intent.folder), intent.uid, intent.mailboxUidValidity);
    if (intent.targetIdentity != identity || restore != (intent.folder == MailFolder::trash)) {
        throw MailServiceException(QStringLiteral("邮件操作引用无效，请重新询问Mirel。"));
    }
    if (intent.folder != _state.currentFolder) {
        _state.currentFolder = intent.folder;
    }
    auto refreshing = _refreshFolder();
    co_await std::move(refreshing);
    if (!alive) {
        co_return;
    }
    if (!_state.snapshot || _state.snapshot->folder != intent.folder
        || _state.snapshot->mailboxUidValidity != intent.mailboxUidValidity) {
        throw MailServiceException(QStringLiteral("邮箱内容已更新，请重新询问Mirel。"));
    }
    auto loading = _getCredentials();
    const std::optional<MailAccessCredentials> credentials = co_await std::move(loading);
    if (!alive) {
        co_return;
    }
    if (!credentials) {
        throw MailServiceException(QStringLiteral("请先登录后再操作邮箱。"));
    }
    std::shared_ptr<MailService> service = _mailService;
    auto reading = service->readMessage(*credentials, intent.mailboxUidValidity, intent.folder, intent.uid);
    const MailMessageDetail message = co_await std::move(reading);
    if (!alive) {
        co_return;
    }
    if (message.uid != intent.uid || message.folder != intent.folder
        || message.mailboxUidValidity != intent.mailboxUidValidity) {
        throw MailServiceException(QStringLiteral("邮件引用已失效，请刷新邮箱后重试。"));
    }
    const QString verb = restore ? QStringLiteral("恢复") : QStringLiteral("删除");
    const QString subject
        = message.subject.trimmed().isEmpty() ? QStringLiteral("无主题邮件") : message.subject.trimmed();
    auto asking = _confirm(restore ? QStringLiteral("确认恢复邮件") : QStringLiteral("确认删除邮件"),
        verb + QStringLiteral("“") + subject + QStringLiteral("”？"), verb, !restore,
        QStringLiteral("mail-intent-dialog"));
    const bool confirmed = co_await std::move(asking);
    if (!alive || !confirmed) {
        co_return;
    }
    if (restore) {
        auto restoring
            = service->restoreMessages(*credentials, intent.mailboxUidValidity, { intent.uid }, credentials->email);
        co_await std::move(restoring);
    } else {
        auto deleting = service->deleteMessages(*credentials, intent.mailboxUidValidity, intent.folder, { intent.uid });
        co_await std::move(deleting);
    }
    if (!alive) {
        co_return;
    }
    _toast(restore ? QStringLiteral("邮件已恢复。") : QStringLiteral("邮件已删除。"));
    auto reloading = _refreshFolder();
    co_await std::move(reloading);
}

QList<AssistantMailSummaryContext> MailPage::_assistantMailSummaries() const
{
    const QDateTime fallback = _state.snapshot ? _state.snapshot->fetchedAt : _options.clock->now().toLocalDateTime();
    QList<AssistantMailSummaryContext> summaries;
    for (const MailMessageSummary& message : _state.visibleMessages()) {
        if (summaries.size() >= kSummaryLimit) {
            break;
        }
        summaries.append(summaryContext(message, fallback));
    }
    return summaries;
}

QCoro::Task<QList<AssistantMailSummaryContext>> MailPage::_loadAssistantMailSummaries()
{
    QList<AssistantMailSummaryContext> visible = _assistantMailSummaries();
    if (_state.currentFolder == MailFolder::drafts && _state.snapshot) {
        co_return visible;
    }
    const LivenessToken alive = _alive.token();
    QList<AssistantMailSummaryContext> combined;
    try {
        auto loading = _getCredentials();
        const std::optional<MailAccessCredentials> credentials = co_await std::move(loading);
        if (!alive || !credentials) {
            co_return visible;
        }
        std::shared_ptr<MailService> service = _mailService;
        const MailAccessCredentials account = *credentials;
        auto fetching = _withMailReadRetry<MailFolderSnapshot>([service, account] {
            return service->fetchFolder(account, MailFolder::drafts, 1, std::nullopt, kDraftSummaryPageSize);
        });
        const MailFolderSnapshot drafts = co_await std::move(fetching);
        for (const MailMessageSummary& message : drafts.messages.mid(0, kDraftSummaryPageSize)) {
            combined.append(summaryContext(message, drafts.fetchedAt));
        }
    } catch (const std::exception& error) {
        qCInfo(lcMail) << "the assistant gets the visible mail only, drafts failed:" << failureText(error);
        co_return visible;
    }
    combined.append(visible);
    co_return combined.mid(0, kSummaryLimit);
}

void MailPage::_registerAssistantContext()
{
    AssistantContextCoordinator* coordinator = AssistantContextScope::maybeOf(this);
    if (!coordinator || coordinator == _coordinator) {
        return;
    }
    if (_registration) {
        _registration->dispose();
    }
    _coordinator = coordinator;
    AssistantContextContribution contribution;
    QPointer<MailPage> self(this);
    contribution.mailSummaries = [self]() -> std::optional<QList<AssistantMailSummaryContext>> {
        if (!self) {
            return std::nullopt;
        }
        return self->_assistantMailSummaries();
    };
    contribution.loadMailSummaries = [self]() -> QCoro::Task<QList<AssistantMailSummaryContext>> {
        if (!self) {
            co_return QList<AssistantMailSummaryContext>();
        }
        auto loading = self->_loadAssistantMailSummaries();
        co_return co_await std::move(loading);
    };
    _registration = coordinator->registerContribution(std::move(contribution));
}

void MailPage::_onScroll(int value)
{
    if (_rendering) {
        return;
    }
    auto* scroll = _desktop ? _desktopScroll : _compactScroll;
    if (value >= scroll->verticalScrollBar()->maximum() - kLoadMoreDistance && _state.hasMore()) {
        detach(_loadMore());
    }
}

void MailPage::_toast(const QString& message, bool danger)
{
    OrvuToast::show(this, message, danger ? OrvuToastKind::danger : OrvuToastKind::info);
}

QString MailPage::_timeText(const std::optional<QDateTime>& time) const
{
    return mailRowTimeText(time, _options.clock->now().toLocalDateTime());
}

void MailPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!_shownOnce) {
        // Built before it had a window: take the window's theme now.
        _shownOnce = true;
        for (auto* action : findChildren<_TopAction*>()) {
            action->restyle();
        }
        for (auto* command : findChildren<_DesktopMailCommand*>()) {
            command->restyle();
        }
        _render();
    }
    _registerAssistantContext();
}

bool MailPage::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange) {
        _registerAssistantContext();
    }
    return QWidget::event(event);
}

void MailPage::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F5 || (event->key() == Qt::Key_R && event->modifiers() & Qt::ControlModifier)) {
        if (!_state.radarShown && !_state.loading) {
            detach(_refreshFolder());
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

QString _limitAssistantText(const QString& text, int limit)
{
    static const QRegularExpression runs(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QString collapsed = text.trimmed();
    collapsed.replace(runs, QStringLiteral(" "));
    if (collapsed.size() <= limit) {
        return collapsed;
    }
    qsizetype end = limit;
    // Never keep half of a surrogate pair.
    if (end > 0 && collapsed.at(end - 1).isHighSurrogate()) {
        --end;
    }
    return collapsed.left(end);
}

std::pair<QString, QString> _assistantSenderParts(const QString& sender)
{
    static const QRegularExpression bracketed(QStringLiteral("^(.*?)\\s*<([^<>]+@[^<>]+)>$"));
    static const QRegularExpression address(QStringLiteral("[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+"));
    const QString text = sender.trimmed();
    const QRegularExpressionMatch whole = bracketed.match(text);
    if (whole.hasMatch()) {
        return { whole.captured(1).trimmed(), whole.captured(2).trimmed().toLower() };
    }
    const QRegularExpressionMatch found = address.match(text);
    if (found.hasMatch()) {
        QString name = text;
        name.remove(found.capturedStart(), found.capturedLength());
        return { name.trimmed(), found.captured().toLower() };
    }
    return { text, QString() };
}

QString mailRowTimeText(const std::optional<QDateTime>& time, const QDateTime& now)
{
    if (!time || !time->isValid()) {
        return {};
    }
    const QDateTime local = time->toLocalTime();
    const QDateTime localNow = now.toLocalTime();
    if (local.date() == localNow.date()) {
        return local.toString(QStringLiteral("HH:mm"));
    }
    if (local.date() == localNow.addSecs(-24 * 3600).date()) {
        return QStringLiteral("昨天");
    }
    return local.toString(QStringLiteral("MM-dd"));
}

} // namespace orvu
