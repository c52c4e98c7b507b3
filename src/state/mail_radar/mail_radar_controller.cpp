#include "state/mail_radar/mail_radar_controller.h"

#include "core/completer.h"
#include "core/detach.h"
#include "core/exceptions.h"
#include "services/assistant/ai_assistant_exceptions.h"
#include "services/assistant/ai_assistant_service.h"
#include "services/mail/mail_service.h"
#include "services/mail_radar/mail_radar_analyzer.h"
#include "services/mail_radar/mail_radar_logging.h"

#include <QPointer>
#include <QSet>

#include <algorithm>
#include <exception>

namespace orvu {

namespace {

const QString kTimeoutText = QStringLiteral("单封邮件分析超过安全时限，已释放该分析位置；刷新后会自动重试。");

std::optional<QString> messageKey(const MailMessageSummary& message)
{
    if (!message.mailboxUidValidity) {
        return std::nullopt;
    }
    return MailRadarItem::keyFor(*message.mailboxUidValidity, message.uid);
}

QString listingKey(const MailMessageSummary& message)
{
    return messageKey(message).value_or(QStringLiteral("unknown_") + QString::number(message.uid));
}

Instant receivedOrEpoch(const MailMessageSummary& message)
{
    return message.receivedAt ? Instant::fromDateTime(*message.receivedAt) : Instant();
}

int analysisSpeedRank(const MailMessageSummary& message)
{
    if (looksLikeMailRecallSubject(message.subject)) {
        return 0;
    }
    return message.hasAttachments ? 2 : 1;
}

bool isTimeout(const std::exception& error)
{
    if (dynamic_cast<const MailRadarTimeoutException*>(&error)) {
        return true;
    }
    const auto* transport = dynamic_cast<const TransportError*>(&error);
    return transport && transport->kind() == TransportError::Kind::timeout;
}

enum class FailureKind { newRequestRequired, notRetried, timeout, other };

FailureKind classify(const std::exception& error)
{
    if (dynamic_cast<const AiAssistantMailRadarNewRequestRequiredException*>(&error)) {
        return FailureKind::newRequestRequired;
    }
    if (dynamic_cast<const AiAssistantQuotaExceededException*>(&error)
        || dynamic_cast<const AiAssistantConsentRequiredException*>(&error)
        || dynamic_cast<const AiAssistantOperationCancelledException*>(&error)) {
        return FailureKind::notRetried;
    }
    if (isTimeout(error)) {
        return FailureKind::timeout;
    }
    return FailureKind::other;
}

// How one analysis ended, whichever of the work and the time limit came first.
struct AnalysisOutcome {
    std::optional<MailRadarItem> item;
    std::exception_ptr error;
    bool timedOut = false;
};

} // namespace

struct MailRadarController::PassState {
    QList<MailMessageSummary> queue;
    qsizetype next = 0;
    bool allowRetry = false;
    bool firstPass = false;
    QList<MailMessageSummary> retries;
};

MailRadarController::MailRadarController(std::shared_ptr<const MirelMailRadarAnalyzer> analyzer,
    MailAccessCredentials credentials, MailService* mailService, AiAssistantService* assistant, QString username,
    MailRadarControllerOptions options, QObject* parent)
    : QObject(parent)
    , _analyzer(std::move(analyzer))
    , _credentials(std::move(credentials))
    , _mailService(mailService)
    , _assistant(assistant)
    , _username(std::move(username))
    , _store(options.store ? std::move(options.store) : std::make_shared<const SharedPreferencesMailRadarStore>())
    , _clock(options.clock ? std::move(options.clock) : Clock::system())
    , _delay(options.delay ? std::move(options.delay) : Delay::real())
{
}

MailRadarController::~MailRadarController() { dispose(); }

void MailRadarController::_notify()
{
    if (!_disposed) {
        Q_EMIT changed();
    }
}

bool MailRadarController::_isOperationCurrent(qint64 op) const
{
    return !_disposed && _consented && _enabled && _operation == op;
}

void MailRadarController::_clearProviderRetry()
{
    _providerPausedUntil.reset();
    _providerPaused = false;
}

QString MailRadarController::_displayError(const std::exception& error) const
{
    if (const auto* own = dynamic_cast<const OrvuError*>(&error)) {
        return own->message();
    }
    return QString::fromLocal8Bit(error.what());
}

std::optional<MailRadarItem> MailRadarController::_item(const QString& key) const
{
    for (const MailRadarItem& item : _items) {
        if (item.key == key) {
            return item;
        }
    }
    return std::nullopt;
}

QList<MailRadarItem> MailRadarController::visibleItems() const
{
    const Instant cutoff = _now() - std::chrono::hours(24 * _lookbackDays);
    QList<MailRadarItem> visible;
    for (const MailRadarItem& item : _items) {
        if (item.receivedAt.instant >= cutoff) {
            visible.append(item);
        }
    }
    return visible;
}

int MailRadarController::analyzedCount() const
{
    const QList<MailRadarItem> visible = visibleItems();
    return int(
        std::count_if(visible.begin(), visible.end(), [](const MailRadarItem& item) { return !item.analysisPending; }));
}

int MailRadarController::pendingCount() const
{
    const QList<MailRadarItem> visible = visibleItems();
    return int(
        std::count_if(visible.begin(), visible.end(), [](const MailRadarItem& item) { return item.analysisPending; }));
}

std::optional<QString> MailRadarController::currentSubject() const
{
    if (_activeSubjects.isEmpty()) {
        return std::nullopt;
    }
    return _activeSubjects.first().second;
}

QList<MailRadarMemorySuggestionRef> MailRadarController::pendingMemorySuggestions() const
{
    QList<MailRadarMemorySuggestionRef> pending;
    for (const MailRadarItem& item : visibleItems()) {
        for (const AssistantMemorySuggestion& suggestion : item.memorySuggestions) {
            if (suggestion.status == AssistantMemorySuggestionStatus::pending) {
                pending.append({ item, suggestion });
            }
        }
    }
    return pending;
}

QCoro::Task<> MailRadarController::initialize()
{
    const LivenessToken alive = _alive.token();
    auto loadPreferencesTask = _store->loadPreferences(_username);
    const MailRadarPreferences settings = co_await std::move(loadPreferencesTask);
    if (!alive) {
        co_return;
    }
    _consented = settings.consented;
    _enabled = settings.enabled;
    _lookbackDays = settings.lookbackDays;
    auto loadTask = _store->load(_username);
    const QList<MailRadarItem> stored = co_await std::move(loadTask);
    if (!alive) {
        co_return;
    }
    _items = stored;
    if (_consented && _assistant) {
        try {
            auto synchronizeRemoteTask = _synchronizeRemote();
            co_await std::move(synchronizeRemoteTask);
        } catch (const std::exception& error) {
            if (alive) {
                _errorText = QStringLiteral("暂时无法同步其他设备的雷达结果：") + _displayError(error);
            }
        }
        if (!alive) {
            co_return;
        }
    }
    sortMailRadarItems(_items);
    _isLoading = false;
    _notify();
}

QCoro::Task<> MailRadarController::scan() { return _startScan(false); }

QCoro::Task<> MailRadarController::retryNow() { return _startScan(true); }

QCoro::Task<> MailRadarController::_startScan(bool force)
{
    if (!_consented || !_enabled || _disposed) {
        co_return;
    }
    if (!force && _providerPausedUntil && _now() < *_providerPausedUntil) {
        co_return;
    }
    if (_scanFuture.isRunning()) {
        if (!_providerPaused) {
            _rescanRequested = true;
        }
        const SharedTask<> running = _scanFuture;
        co_await running;
        co_return;
    }
    _clearProviderRetry();
    _scanFuture = SharedTask<>(_scanLoop());
    const SharedTask<> started = _scanFuture;
    co_await started;
}

QCoro::Task<> MailRadarController::_scanLoop()
{
    const LivenessToken alive = _alive.token();
    std::exception_ptr failure;
    try {
        while (true) {
            _rescanRequested = false;
            auto scanOnceTask = _scanOnce(_operation);
            co_await std::move(scanOnceTask);
            if (!alive) {
                co_return;
            }
            if (!(_rescanRequested && !_providerPausedUntil && !_disposed && _consented && _enabled)) {
                break;
            }
        }
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    if (alive) {
        _scanFuture.reset();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<> MailRadarController::_scanOnce(qint64 op)
{
    const LivenessToken alive = _alive.token();
    _providerPaused = false;
    _isScanning = true;
    _firstPassChecked = 0;
    _queueSize = 0;
    _waitingRetryCount = 0;
    _errorText.reset();
    _isRetryPass = false;
    _notify();
    try {
        bool current = true;
        if (_assistant) {
            auto synchronizeRemoteTask = _synchronizeRemote();
            co_await std::move(synchronizeRemoteTask);
            if (!alive) {
                co_return;
            }
            current = _isOperationCurrent(op);
        }
        QList<MailMessageSummary> found;
        if (current) {
            auto loadInboxWithinRangeTask = _loadInboxWithinRange(op);
            found = co_await std::move(loadInboxWithinRangeTask);
            if (!alive) {
                co_return;
            }
            current = _isOperationCurrent(op);
        }
        if (current) {
            _foundCount = int(found.size());
            auto ensureEveryCandidateIsListedTask = _ensureEveryCandidateIsListed(found);
            co_await std::move(ensureEveryCandidateIsListedTask);
            if (!alive) {
                co_return;
            }
            QList<MailMessageSummary> queue;
            for (const MailMessageSummary& message : found) {
                const std::optional<QString> key = messageKey(message);
                if (!key) {
                    continue;
                }
                const std::optional<MailRadarItem> item = _item(*key);
                if (!item || item->analysisPending) {
                    queue.append(message);
                }
            }
            std::stable_sort(queue.begin(), queue.end(), [](const MailMessageSummary& a, const MailMessageSummary& b) {
                const Instant ta = receivedOrEpoch(a);
                const Instant tb = receivedOrEpoch(b);
                if (ta != tb) {
                    return ta > tb;
                }
                const int ra = analysisSpeedRank(a);
                const int rb = analysisSpeedRank(b);
                if (ra != rb) {
                    return ra < rb;
                }
                return a.uid > b.uid;
            });
            _queueSize = int(queue.size());
            _notify();
            auto runPassesTask = _runPasses(queue, op);
            co_await std::move(runPassesTask);
            if (!alive) {
                co_return;
            }
        }
    } catch (const std::exception& error) {
        if (alive) {
            _errorText = _displayError(error);
        }
    }
    if (!alive) {
        co_return;
    }
    _activeSubjects.clear();
    _isRetryPass = false;
    _isScanning = false;
    _notify();
}

QCoro::Task<QList<MailMessageSummary>> MailRadarController::_loadInboxWithinRange(qint64 op)
{
    const LivenessToken alive = _alive.token();
    const Instant cutoff = _now() - std::chrono::hours(24 * _lookbackDays);
    QList<MailMessageSummary> kept;
    QHash<QString, qsizetype> positions;
    std::optional<qint64> uidValidity;
    for (int page = 1; _isOperationCurrent(op); ++page) {
        auto fetching = _mailService->fetchFolder(
            _credentials, MailFolder::inbox, page, page == 1 ? std::nullopt : uidValidity, inboxPageSize);
        const MailFolderSnapshot snapshot = co_await std::move(fetching);
        if (!alive) {
            co_return kept;
        }
        _inboxTotal = snapshot.totalMessages;
        if (page == 1) {
            uidValidity = snapshot.mailboxUidValidity;
        }
        bool allOld = !snapshot.messages.isEmpty();
        for (const MailMessageSummary& message : snapshot.messages) {
            const bool inside = !message.receivedAt || Instant::fromDateTime(*message.receivedAt) >= cutoff;
            if (!inside) {
                continue;
            }
            allOld = false;
            const QString key = listingKey(message);
            const auto found = positions.constFind(key);
            if (found == positions.constEnd()) {
                positions.insert(key, kept.size());
                kept.append(message);
            } else {
                kept[*found] = message;
            }
        }
        if (qint64(page) * inboxPageSize >= snapshot.totalMessages || snapshot.messages.isEmpty() || allOld) {
            break;
        }
    }
    std::stable_sort(kept.begin(), kept.end(), [](const MailMessageSummary& a, const MailMessageSummary& b) {
        return receivedOrEpoch(a) > receivedOrEpoch(b);
    });
    co_return kept;
}

QCoro::Task<> MailRadarController::_withStoreMutation(std::function<QCoro::Task<>()> change)
{
    return _storeMutations.enqueue(std::move(change));
}

QCoro::Task<> MailRadarController::_ensureEveryCandidateIsListed(QList<MailMessageSummary> found)
{
    const LivenessToken alive = _alive.token();
    return _withStoreMutation([this, alive, found]() -> QCoro::Task<> {
        if (!alive || _disposed) {
            co_return;
        }
        QSet<QString> known;
        for (const MailRadarItem& item : _items) {
            known.insert(item.key);
        }
        QList<MailRadarItem> created;
        for (const MailMessageSummary& message : found) {
            const std::optional<QString> key = messageKey(message);
            if (!key || known.contains(*key)) {
                continue;
            }
            known.insert(*key);
            MailRadarItem item;
            item.key = *key;
            item.uid = message.uid;
            item.mailboxUidValidity = *message.mailboxUidValidity;
            item.subject = message.subject;
            item.sender = message.sender;
            item.receivedAt = message.receivedAt ? MailRadarTime::fromDateTime(*message.receivedAt) : _nowTime();
            item.summaryZh = QStringLiteral("等待Mirel分析");
            item.analyzedAt = _nowTime();
            item.updatedAt = item.analyzedAt;
            item.isUnread = true;
            item.analysisPending = true;
            item.analysisRequestId = createStableMailRadarClientRequestId(item.mailboxUidValidity, item.uid, _username);
            created.append(std::move(item));
        }
        if (created.isEmpty()) {
            co_return;
        }
        QList<MailRadarItem> next = _items + created;
        sortMailRadarItems(next);
        auto persistItemsTask = _persistItems(next);
        co_await std::move(persistItemsTask);
        if (alive) {
            _notify();
        }
    });
}

QCoro::Task<> MailRadarController::_runPasses(QList<MailMessageSummary> queue, qint64 op)
{
    const LivenessToken alive = _alive.token();
    int attempt = 1;
    while (!_disposed && _consented && _enabled && _operation == op && !queue.isEmpty()) {
        _isRetryPass = attempt > 1;
        _notify();
        auto pass = std::make_shared<PassState>();
        pass->queue = queue;
        pass->allowRetry = attempt == 1;
        pass->firstPass = attempt == 1;
        const qsizetype workers = std::min<qsizetype>(queue.size(), maxParallelAnalyses);
        QList<SharedTask<>> running;
        for (qsizetype i = 0; i < workers; ++i) {
            running.append(SharedTask<>(_runWorker(pass, op)));
        }
        for (const SharedTask<>& worker : running) {
            co_await worker;
        }
        if (!alive) {
            co_return;
        }
        if (_rescanRequested || pass->retries.isEmpty() || !_isOperationCurrent(op)) {
            break;
        }
        ++attempt;
        queue = pass->retries;
        auto waitTask = _delay->wait(retryPassDelay);
        co_await std::move(waitTask);
        if (!alive) {
            co_return;
        }
    }
}

QCoro::Task<> MailRadarController::_runWorker(std::shared_ptr<PassState> pass, qint64 op)
{
    const LivenessToken alive = _alive.token();
    while (alive) {
        if (_disposed || !_consented || !_enabled || _operation != op || _rescanRequested || _providerPaused
            || pass->next >= pass->queue.size()) {
            co_return;
        }
        const MailMessageSummary message = pass->queue[pass->next++];
        auto processPendingMessageTask = _processPendingMessage(message, pass->allowRetry, pass->firstPass, op);
        const bool retry = co_await std::move(processPendingMessageTask);
        if (retry) {
            pass->retries.append(message);
        }
    }
}

QCoro::Task<bool> MailRadarController::_processPendingMessage(
    MailMessageSummary message, bool allowRetry, bool firstPass, qint64 op)
{
    const LivenessToken alive = _alive.token();
    const QString key = *messageKey(message);
    _activeSubjects.append({ key, message.subject });
    _notify();
    std::exception_ptr failure;
    try {
        auto analyzeMessageTask = _analyzeMessage(message, op);
        const MailRadarItem result = co_await std::move(analyzeMessageTask);
        if (alive && _isOperationCurrent(op)) {
            auto persistAnalyzedItemTask = _persistAnalyzedItem(result, op);
            co_await std::move(persistAnalyzedItemTask);
        }
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    if (!alive) {
        co_return false;
    }
    bool retry = false;
    if (failure) {
        FailureKind kind = FailureKind::other;
        QString text;
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            kind = classify(error);
            text = _displayError(error);
        }
        retry = kind == FailureKind::other && allowRetry && !_disposed;
        if (kind == FailureKind::newRequestRequired) {
            _providerPaused = true;
            _rescanRequested = false;
            if (!_providerPausedUntil) {
                _providerPausedUntil = _now() + providerPause;
            }
            if (_isOperationCurrent(op)) {
                try {
                    const QString fresh = createAssistantClientRequestId();
                    auto replaceAnalysisRequestIdTask = _replaceAnalysisRequestId(key, fresh);
                    co_await std::move(replaceAnalysisRequestIdTask);
                } catch (const std::exception& error) {
                    qCWarning(lcMailRadar) << "a fresh request id could not be stored:" << _displayError(error);
                }
                if (!alive) {
                    co_return false;
                }
            }
        }
        if (!retry) {
            ++_waitingRetryCount;
            _errorText = text;
        }
    }
    for (qsizetype i = 0; i < _activeSubjects.size(); ++i) {
        if (_activeSubjects[i].first == key) {
            _activeSubjects.removeAt(i);
            break;
        }
    }
    if (firstPass) {
        ++_firstPassChecked;
    }
    _notify();
    co_return retry;
}

QCoro::Task<MailRadarItem> MailRadarController::_analyzeMessage(MailMessageSummary message, qint64 op)
{
    const LivenessToken alive = _alive.token();
    const QString key = *messageKey(message);
    const std::optional<MailRadarItem> stored = _item(key);
    QString requestId = stored ? stored->analysisRequestId : QString();
    if (requestId.trimmed().isEmpty()) {
        requestId = createStableMailRadarClientRequestId(*message.mailboxUidValidity, message.uid, _username);
        auto ensureAnalysisRequestIdTask = _ensureAnalysisRequestId(key, requestId);
        co_await std::move(ensureAnalysisRequestIdTask);
        if (!alive) {
            throw AiAssistantOperationCancelledException(QStringLiteral("本次Mirel请求已失效。"));
        }
    }
    // The work and the limit race; whichever ends first decides, and the other is ignored.
    auto active = std::make_shared<bool>(true);
    const QPointer<MailRadarController> self(this);
    AssistantOperationActive isActive = [active, self, op] { return *active && self && self->_isOperationCurrent(op); };
    Completer<std::shared_ptr<AnalysisOutcome>> outcome;
    detach([](Completer<std::shared_ptr<AnalysisOutcome>> done, std::shared_ptr<const MirelMailRadarAnalyzer> analyzer,
               MailService* mail, MailAccessCredentials credentials, MailMessageSummary listed, QString requestId,
               AssistantOperationActive isActive, QString username) -> QCoro::Task<> {
        auto result = std::make_shared<AnalysisOutcome>();
        try {
            auto reading
                = mail->readMessage(credentials, listed.mailboxUidValidity, MailFolder::inbox, listed.uid, false);
            const MailMessageDetail detail = co_await std::move(reading);
            if (!isActive()) {
                throw AiAssistantOperationCancelledException(QStringLiteral("本次Mirel请求已失效。"));
            }
            auto analysing = analyzer->analyze(requestId, credentials, detail, isActive, mail, listed, username);
            result->item = co_await std::move(analysing);
        } catch (const std::exception&) {
            result->error = std::current_exception();
        }
        done.complete(result);
    }(outcome, _analyzer, _mailService, _credentials, message, requestId, isActive, _username));
    detach([](Completer<std::shared_ptr<AnalysisOutcome>> done, std::shared_ptr<Delay> delay) -> QCoro::Task<> {
        auto waitTask = delay->wait(analysisLimit);
        co_await std::move(waitTask);
        auto result = std::make_shared<AnalysisOutcome>();
        result->timedOut = true;
        done.complete(result);
    }(outcome, _delay));
    auto waiting = outcome.future();
    const std::shared_ptr<AnalysisOutcome> ended = co_await std::move(waiting);
    *active = false;
    if (ended->timedOut) {
        throw MailRadarTimeoutException(kTimeoutText);
    }
    if (ended->error) {
        std::rethrow_exception(ended->error);
    }
    co_return *ended->item;
}

QCoro::Task<> MailRadarController::_ensureAnalysisRequestId(QString key, QString requestId)
{
    const LivenessToken alive = _alive.token();
    return _withStoreMutation([this, alive, key, requestId]() -> QCoro::Task<> {
        if (!alive || _disposed) {
            co_return;
        }
        QList<MailRadarItem> next = _items;
        bool changed = false;
        for (MailRadarItem& item : next) {
            if (item.key == key && item.analysisRequestId.isEmpty()) {
                item = item.copyWith(_nowTime(), { .analysisRequestId = requestId });
                changed = true;
            }
        }
        if (!changed) {
            co_return;
        }
        auto persistItemsTask = _persistItems(next);
        co_await std::move(persistItemsTask);
        if (alive) {
            _notify();
        }
    });
}

QCoro::Task<> MailRadarController::_persistAnalyzedItem(MailRadarItem result, qint64 op)
{
    const LivenessToken alive = _alive.token();
    return _withStoreMutation([this, alive, result, op]() -> QCoro::Task<> {
        // A late result (switched off, another window, disposed) is never stored.
        if (!alive || !_isOperationCurrent(op)) {
            co_return;
        }
        QList<MailRadarItem> next = _items;
        bool replaced = false;
        for (MailRadarItem& item : next) {
            if (item.key != result.key) {
                continue;
            }
            if (!item.analysisPending) {
                co_return;
            }
            item = result.copyWith(_nowTime(), { .isUnread = item.isUnread });
            replaced = true;
            break;
        }
        if (!replaced) {
            next.append(result.copyWith(_nowTime(), { .isUnread = true }));
        }
        sortMailRadarItems(next);
        auto persistItemsTask = _persistItems(next);
        co_await std::move(persistItemsTask);
        if (alive) {
            _notify();
        }
    });
}

QCoro::Task<> MailRadarController::_replaceAnalysisRequestId(QString key, QString requestId)
{
    const LivenessToken alive = _alive.token();
    return _withStoreMutation([this, alive, key, requestId]() -> QCoro::Task<> {
        if (!alive || _disposed) {
            co_return;
        }
        QList<MailRadarItem> next = _items;
        for (MailRadarItem& item : next) {
            if (item.key == key) {
                if (!item.analysisPending) {
                    co_return;
                }
                item = item.copyWith(_nowTime(), { .analysisRequestId = requestId });
                auto persistItemsTask = _persistItems(next);
                co_await std::move(persistItemsTask);
                if (alive) {
                    _notify();
                }
                co_return;
            }
        }
    });
}

QCoro::Task<> MailRadarController::_persistItems(QList<MailRadarItem> items)
{
    const LivenessToken alive = _alive.token();
    auto saveTask = _store->save(_username, items);
    co_await std::move(saveTask);
    if (!alive) {
        co_return;
    }
    _items = items;
    if (!_consented || !_assistant) {
        co_return;
    }
    try {
        auto pushRemoteTask = _pushRemote(items);
        co_await std::move(pushRemoteTask);
    } catch (const std::exception& error) {
        if (alive) {
            _errorText = QStringLiteral("雷达结果已保存在本机，远端同步稍后重试：") + _displayError(error);
        }
    }
}

QCoro::Task<> MailRadarController::_synchronizeRemote()
{
    if (!_consented || !_assistant) {
        co_return;
    }
    const LivenessToken alive = _alive.token();
    auto loadMailRadarTask = _assistant->loadMailRadar(_username);
    const MailRadarSnapshot snapshot = co_await std::move(loadMailRadarTask);
    if (!alive) {
        co_return;
    }
    _remoteVersion = snapshot.version;
    QList<MailRadarItem> merged = mergeMailRadarItems(_items, snapshot.items);
    sortMailRadarItems(merged);
    auto saveTask = _store->save(_username, merged);
    co_await std::move(saveTask);
    if (!alive) {
        co_return;
    }
    _items = merged;
    if (!sameMailRadarItems(merged, snapshot.items)) {
        auto pushRemoteTask = _pushRemote(merged);
        co_await std::move(pushRemoteTask);
    }
}

QCoro::Task<> MailRadarController::_pushRemote(QList<MailRadarItem> items)
{
    const LivenessToken alive = _alive.token();
    AiAssistantService* const assistant = _assistant;
    QList<MailRadarItem> toSend = items;
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::optional<MailRadarSnapshot> saved;
        try {
            auto saving = assistant->saveMailRadar(_remoteVersion, toSend, _username);
            saved = co_await std::move(saving);
        } catch (const AiAssistantMailRadarConflictException& conflict) {
            qCInfo(lcMailRadar) << "another device saved the radar first; merging:" << conflict.message();
        }
        if (!alive) {
            co_return;
        }
        if (saved) {
            _remoteVersion = saved->version;
            QList<MailRadarItem> result = mergeMailRadarItems(toSend, saved->items);
            sortMailRadarItems(result);
            if (!sameMailRadarItems(_items, result)) {
                auto saveTask = _store->save(_username, result);
                co_await std::move(saveTask);
                if (alive) {
                    _items = result;
                }
            }
            co_return;
        }
        auto loadMailRadarTask = assistant->loadMailRadar(_username);
        const MailRadarSnapshot loaded = co_await std::move(loadMailRadarTask);
        if (!alive) {
            co_return;
        }
        _remoteVersion = loaded.version;
        toSend = mergeMailRadarItems(toSend, loaded.items);
        sortMailRadarItems(toSend);
        auto saveTask = _store->save(_username, toSend);
        co_await std::move(saveTask);
        if (!alive) {
            co_return;
        }
        _items = toSend;
    }
    throw AiAssistantException(QStringLiteral("邮件雷达多端同步冲突，请稍后刷新。"));
}

QCoro::Task<> MailRadarController::setLookbackDays(int days)
{
    if (!MailRadarStore::isLookbackChoice(days) || days == _lookbackDays) {
        co_return;
    }
    const LivenessToken alive = _alive.token();
    auto setLookbackDaysTask = _store->setLookbackDays(_username, days);
    co_await std::move(setLookbackDaysTask);
    if (!alive) {
        co_return;
    }
    _lookbackDays = days;
    ++_operation;
    _rescanRequested = false;
    _clearProviderRetry();
    _notify();
    if (_consented && _enabled) {
        auto scanTask = scan();
        co_await std::move(scanTask);
    }
}

QCoro::Task<> MailRadarController::setEnabled(bool enabled)
{
    if (!_consented || enabled == _enabled) {
        co_return;
    }
    const LivenessToken alive = _alive.token();
    auto setEnabledTask = _store->setEnabled(_username, enabled);
    co_await std::move(setEnabledTask);
    if (!alive) {
        co_return;
    }
    _enabled = enabled;
    ++_operation;
    _rescanRequested = false;
    _clearProviderRetry();
    _notify();
    if (enabled) {
        auto scanTask = scan();
        co_await std::move(scanTask);
    }
}

QCoro::Task<> MailRadarController::revokeConsent()
{
    const LivenessToken alive = _alive.token();
    auto revokeConsentTask = _store->revokeConsent(_username);
    co_await std::move(revokeConsentTask);
    if (!alive) {
        co_return;
    }
    ++_operation;
    _rescanRequested = false;
    _clearProviderRetry();
    _consented = false;
    _enabled = false;
    _isScanning = false;
    _activeSubjects.clear();
    _notify();
}

QCoro::Task<> MailRadarController::grantConsentAndScan()
{
    const LivenessToken alive = _alive.token();
    auto grantConsentTask = _store->grantConsent(_username);
    co_await std::move(grantConsentTask);
    if (!alive) {
        co_return;
    }
    _consented = true;
    _enabled = true;
    _notify();
    if (_assistant) {
        auto synchronizeRemoteTask = _synchronizeRemote();
        co_await std::move(synchronizeRemoteTask);
        if (!alive) {
            co_return;
        }
    }
    auto scanTask = scan();
    co_await std::move(scanTask);
}

void MailRadarController::dispose()
{
    if (_disposed) {
        return;
    }
    _disposed = true;
    ++_operation;
    _rescanRequested = false;
    _clearProviderRetry();
    _detailCache.clear();
    _attachmentCache.clear();
    _inlineImageCache.clear();
    disconnect(this, &MailRadarController::changed, nullptr, nullptr);
}

QCoro::Task<> MailRadarController::markOpened(MailRadarItem item)
{
    if (!item.isUnread) {
        co_return;
    }
    const LivenessToken alive = _alive.token();
    const QString key = item.key;
    auto change = _withStoreMutation([this, alive, key]() -> QCoro::Task<> {
        if (!alive || _disposed) {
            co_return;
        }
        QList<MailRadarItem> next = _items;
        bool changed = false;
        for (MailRadarItem& stored : next) {
            if (stored.key == key && stored.isUnread) {
                stored = stored.copyWith(_nowTime(), { .isUnread = false });
                changed = true;
            }
        }
        if (!changed) {
            co_return;
        }
        auto persistItemsTask = _persistItems(next);
        co_await std::move(persistItemsTask);
        if (alive) {
            _notify();
        }
    });
    co_await std::move(change);
}

QCoro::Task<> MailRadarController::setCompleted(MailRadarItem item, bool completed)
{
    const LivenessToken alive = _alive.token();
    auto change = _withStoreMutation([this, alive, item, completed]() -> QCoro::Task<> {
        if (!alive || _disposed) {
            co_return;
        }
        if (completed) {
            const QList<qint64> uids { item.uid };
            const std::optional<qint64> uidValidity = item.mailboxUidValidity;
            auto marking = _mailService->markMessagesSeen(_credentials, uidValidity, MailFolder::inbox, uids);
            co_await std::move(marking);
            if (!alive) {
                co_return;
            }
        }
        QList<MailRadarItem> next = _items;
        for (MailRadarItem& stored : next) {
            if (stored.key == item.key) {
                MailRadarItemChanges changes { .completed = completed };
                if (completed) {
                    changes.isUnread = false;
                }
                stored = stored.copyWith(_nowTime(), changes);
            }
        }
        sortMailRadarItems(next);
        auto persistItemsTask = _persistItems(next);
        co_await std::move(persistItemsTask);
        if (alive) {
            _notify();
        }
    });
    co_await std::move(change);
}

QCoro::Task<> MailRadarController::correctCategory(MailRadarItem item, MailRadarCategory category)
{
    const LivenessToken alive = _alive.token();
    const QString key = item.key;
    auto change = _withStoreMutation([this, alive, key, category]() -> QCoro::Task<> {
        if (!alive || _disposed) {
            co_return;
        }
        QList<MailRadarItem> next = _items;
        for (MailRadarItem& stored : next) {
            if (stored.key == key) {
                stored = stored.copyWith(_nowTime(), { .category = category, .userCorrectedCategory = true });
            }
        }
        sortMailRadarItems(next);
        auto persistItemsTask = _persistItems(next);
        co_await std::move(persistItemsTask);
        if (alive) {
            _notify();
        }
    });
    co_await std::move(change);
}

QCoro::Task<> MailRadarController::resolveMemorySuggestion(MailRadarItem item, AssistantMemorySuggestion suggestion,
    AssistantMemorySuggestionStatus status, std::optional<QString> content)
{
    if (suggestion.status != AssistantMemorySuggestionStatus::pending) {
        co_return;
    }
    const QString text = content.value_or(suggestion.content).trimmed();
    if (text.isEmpty()) {
        co_return;
    }
    const LivenessToken alive = _alive.token();
    const QString key = item.key;
    auto change = _withStoreMutation([this, alive, key, suggestion, status, text]() -> QCoro::Task<> {
        if (!alive || _disposed) {
            co_return;
        }
        QList<MailRadarItem> next = _items;
        bool changed = false;
        for (MailRadarItem& stored : next) {
            if (stored.key != key) {
                continue;
            }
            QList<AssistantMemorySuggestion> suggestions = stored.memorySuggestions;
            for (AssistantMemorySuggestion& candidate : suggestions) {
                if (candidate.status == AssistantMemorySuggestionStatus::pending
                    && candidate.content == suggestion.content && candidate.memoryType == suggestion.memoryType) {
                    candidate = candidate.copyWith(text, status);
                    changed = true;
                    break;
                }
            }
            if (changed) {
                stored = stored.copyWith(_nowTime(), { .memorySuggestions = suggestions });
            }
            break;
        }
        if (!changed) {
            co_return;
        }
        auto persistItemsTask = _persistItems(next);
        co_await std::move(persistItemsTask);
        if (alive) {
            _notify();
        }
    });
    co_await std::move(change);
}

QList<MailRadarItem> MailRadarController::relatedTo(const MailRadarItem& item) const
{
    if (item.analysisPending || item.relatedThreadKey.trimmed().isEmpty()) {
        return {};
    }
    QList<MailRadarItem> related;
    for (const MailRadarItem& other : _items) {
        if (other.key != item.key && other.relatedThreadKey == item.relatedThreadKey) {
            related.append(other);
        }
    }
    std::stable_sort(related.begin(), related.end(),
        [](const MailRadarItem& a, const MailRadarItem& b) { return a.receivedAt.instant > b.receivedAt.instant; });
    return related;
}

QCoro::Task<MailMessageDetail> MailRadarController::loadMessageDetail(MailRadarItem item)
{
    const LivenessToken alive = _alive.token();
    const auto cached = _detailCache.constFind(item.key);
    if (cached != _detailCache.constEnd()) {
        const SharedTask<MailMessageDetail> reading = *cached;
        co_return co_await reading;
    }
    const SharedTask<MailMessageDetail> reading(
        _mailService->readMessage(_credentials, item.mailboxUidValidity, MailFolder::inbox, item.uid, false));
    _detailCache.insert(item.key, reading);
    std::exception_ptr failure;
    try {
        MailMessageDetail detail = co_await reading;
        co_return detail;
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    // The next call reads again.
    if (alive) {
        const auto stillCached = _detailCache.constFind(item.key);
        if (stillCached != _detailCache.constEnd() && !stillCached->isRunning()) {
            _detailCache.remove(item.key);
        }
    }
    std::rethrow_exception(failure);
}

QCoro::Task<QList<MailAttachment>> MailRadarController::loadDownloadableAttachments(MailRadarItem item)
{
    if (item.isRecallNotice) {
        co_return QList<MailAttachment>();
    }
    auto cached = _attachmentCache.constFind(item.key);
    if (cached == _attachmentCache.constEnd()) {
        const QPointer<MailRadarController> self(this);
        const SharedTask<QList<MailAttachment>> listing(
            [](QPointer<MailRadarController> self, MailRadarItem item) -> QCoro::Task<QList<MailAttachment>> {
                if (!self) {
                    throw MailServiceException(QStringLiteral("邮件雷达已关闭。"));
                }
                auto loading = self->loadMessageDetail(item);
                const MailMessageDetail detail = co_await std::move(loading);
                QList<MailAttachment> downloadable;
                for (const MailAttachment& attachment : detail.attachments) {
                    if (!attachment.partId.trimmed().isEmpty()) {
                        downloadable.append(attachment);
                    }
                }
                co_return downloadable;
            }(self, item));
        cached = _attachmentCache.insert(item.key, listing);
    }
    const SharedTask<QList<MailAttachment>> listing = *cached;
    co_return co_await listing;
}

QCoro::Task<QByteArray> MailRadarController::downloadAttachment(MailRadarItem item, MailAttachment attachment)
{
    const QString partId = attachment.partId.trimmed();
    if (partId.isEmpty() || item.isRecallNotice) {
        throw FormatException(QStringLiteral("附件参数无效。"));
    }
    const LivenessToken alive = _alive.token();
    auto loading = loadMessageDetail(item);
    const MailMessageDetail detail = co_await std::move(loading);
    if (!alive) {
        throw MailServiceException(QStringLiteral("邮件雷达已关闭。"));
    }
    const QString name = attachment.name.trimmed();
    const auto matches
        = std::count_if(detail.attachments.begin(), detail.attachments.end(), [&](const MailAttachment& candidate) {
              return candidate.partId.trimmed() == partId && candidate.name.trimmed() == name;
          });
    if (matches != 1) {
        throw FormatException(QStringLiteral("附件已变化，请刷新邮件后重试。"));
    }
    auto downloading
        = _mailService->downloadAttachment(_credentials, item.mailboxUidValidity, MailFolder::inbox, partId, item.uid);
    co_return co_await std::move(downloading);
}

QCoro::Task<QList<MailRadarInlineImage>> MailRadarController::loadInlineImages(MailRadarItem item)
{
    if (!item.hasInlineImages || item.isRecallNotice) {
        co_return QList<MailRadarInlineImage>();
    }
    const LivenessToken alive = _alive.token();
    auto cached = _inlineImageCache.constFind(item.key);
    if (cached == _inlineImageCache.constEnd()) {
        cached
            = _inlineImageCache.insert(item.key, SharedTask<QList<MailRadarInlineImage>>(_downloadInlineImages(item)));
    }
    const SharedTask<QList<MailRadarInlineImage>> loading = *cached;
    std::exception_ptr failure;
    try {
        QList<MailRadarInlineImage> images = co_await loading;
        co_return images;
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    if (alive) {
        const auto stillCached = _inlineImageCache.constFind(item.key);
        if (stillCached != _inlineImageCache.constEnd() && !stillCached->isRunning()) {
            _inlineImageCache.remove(item.key);
        }
    }
    std::rethrow_exception(failure);
}

QCoro::Task<QList<MailRadarInlineImage>> MailRadarController::_downloadInlineImages(MailRadarItem item)
{
    const LivenessToken alive = _alive.token();
    auto loading = loadMessageDetail(item);
    const MailMessageDetail detail = co_await std::move(loading);
    QList<MailRadarInlineImage> images;
    for (const MailAttachment& attachment : detail.attachments) {
        const QString partId = attachment.partId.trimmed();
        if (!looksLikeInlineImageAttachment(attachment.name, attachment.mimeType)
            || attachment.size > MailRadarAttachmentProcessor::maxAttachmentBytes || partId.isEmpty()) {
            continue;
        }
        if (!alive) {
            throw MailServiceException(QStringLiteral("邮件雷达已关闭。"));
        }
        QByteArray bytes;
        try {
            auto downloading = _mailService->downloadAttachment(
                _credentials, item.mailboxUidValidity, MailFolder::inbox, partId, item.uid);
            bytes = co_await std::move(downloading);
        } catch (const std::exception& error) {
            qCInfo(lcMailRadar) << "an inline image was left out:" << _displayError(error);
            continue;
        }
        if (bytes.isEmpty() || bytes.size() > MailRadarAttachmentProcessor::maxAttachmentBytes) {
            continue;
        }
        images.append({ attachment.name, bytes });
    }
    co_return images;
}

QCoro::Task<QUrl> MailRadarController::resolveActionLink(MailRadarItem item, MailRadarActionLink link)
{
    auto loading = loadMessageDetail(item);
    const MailMessageDetail detail = co_await std::move(loading);
    const QStringList links = extractMailRadarHttpLinks(detail);
    if (link.sourceIndex < 1 || link.sourceIndex > links.size()) {
        throw FormatException(QStringLiteral("邮件中的外部链接已变化，请刷新后重试。"));
    }
    co_return QUrl(links[link.sourceIndex - 1]);
}

} // namespace orvu
