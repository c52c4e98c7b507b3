#pragma once

#include "core/clock.h"
#include "core/instant.h"
#include "core/liveness.h"
#include "core/shared_task.h"
#include "core/write_chain.h"
#include "models/mail/mail_models.h"
#include "models/mail_radar/mail_radar_item.h"
#include "services/mail_radar/mail_radar_store.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace orvu {

class AiAssistantService;
class MailService;
class MirelMailRadarAnalyzer;

// One analysis took longer than the radar allows.
class MailRadarTimeoutException : public OrvuError {
public:
    using OrvuError::OrvuError;
};

// A pending memory suggestion of a visible radar item.
struct MailRadarMemorySuggestionRef {
    MailRadarItem item;
    AssistantMemorySuggestion suggestion;
};

struct MailRadarControllerOptions {
    std::shared_ptr<const MailRadarStore> store; // the preferences store when none
    std::shared_ptr<Clock> clock; // the system clock when none
    std::shared_ptr<Delay> delay; // real waits when none
};

// The mail radar of one signed-in account: lists the recent inbox, has every new message analysed,
// keeps the results per account, shares them with the user's other devices and serves the radar
// view. Notifies through changed(), never after dispose().
class MailRadarController : public QObject {
    Q_OBJECT

public:
    static constexpr int inboxPageSize = 50;
    static constexpr int maxParallelAnalyses = 4;
    static constexpr std::chrono::milliseconds retryPassDelay { 800 };
    static constexpr std::chrono::milliseconds analysisLimit { 90'000 };
    static constexpr std::chrono::seconds providerPause { 120 };

    // The mail service and the assistant service (optional: without it nothing is synchronised)
    // must outlive the controller.
    MailRadarController(std::shared_ptr<const MirelMailRadarAnalyzer> analyzer, MailAccessCredentials credentials,
        MailService* mailService, AiAssistantService* assistant, QString username,
        MailRadarControllerOptions options = {}, QObject* parent = nullptr);
    ~MailRadarController() override;

    [[nodiscard]] const QList<MailRadarItem>& items() const { return _items; }
    [[nodiscard]] bool isLoading() const { return _isLoading; }
    // Virtual, with username and scan, for the pages' own tests.
    [[nodiscard]] virtual bool consented() const { return _consented; }
    [[nodiscard]] virtual bool enabled() const { return _enabled; }
    // Consented and switched on: only then do scans run.
    [[nodiscard]] bool isReady() const { return consented() && enabled(); }
    [[nodiscard]] int lookbackDays() const { return _lookbackDays; }
    [[nodiscard]] bool isScanning() const { return _isScanning; }
    [[nodiscard]] qint64 inboxTotal() const { return _inboxTotal; }
    [[nodiscard]] int foundCount() const { return _foundCount; }
    [[nodiscard]] int queueSize() const { return _queueSize; }
    [[nodiscard]] int firstPassChecked() const { return _firstPassChecked; }
    [[nodiscard]] bool isRetryPass() const { return _isRetryPass; }
    [[nodiscard]] int waitingRetryCount() const { return _waitingRetryCount; }
    [[nodiscard]] std::optional<Instant> providerPausedUntil() const { return _providerPausedUntil; }
    [[nodiscard]] const std::optional<QString>& errorText() const { return _errorText; }
    [[nodiscard]] qint64 remoteVersion() const { return _remoteVersion; }
    [[nodiscard]] virtual QString username() const { return _username; }
    [[nodiscard]] const MailAccessCredentials& credentials() const { return _credentials; }
    [[nodiscard]] bool isDisposed() const { return _disposed; }

    // Items received inside the look-back window, in radar order.
    [[nodiscard]] QList<MailRadarItem> visibleItems() const;
    [[nodiscard]] int analyzedCount() const;
    [[nodiscard]] int pendingCount() const;
    [[nodiscard]] int activeAnalyses() const { return int(_activeSubjects.size()); }
    [[nodiscard]] std::optional<QString> currentSubject() const;
    [[nodiscard]] QList<MailRadarMemorySuggestionRef> pendingMemorySuggestions() const;

    [[nodiscard]] QCoro::Task<> initialize();
    // Starts a scan or joins the running one; nothing during a provider pause.
    [[nodiscard]] virtual QCoro::Task<> scan();
    // A scan even inside a provider pause.
    [[nodiscard]] QCoro::Task<> retryNow();
    [[nodiscard]] QCoro::Task<> setLookbackDays(int days);
    [[nodiscard]] QCoro::Task<> setEnabled(bool enabled);
    [[nodiscard]] QCoro::Task<> grantConsentAndScan();
    [[nodiscard]] QCoro::Task<> revokeConsent();

    [[nodiscard]] QCoro::Task<> markOpened(MailRadarItem item);
    [[nodiscard]] QCoro::Task<> setCompleted(MailRadarItem item, bool completed);
    [[nodiscard]] QCoro::Task<> correctCategory(MailRadarItem item, MailRadarCategory category);
    [[nodiscard]] QCoro::Task<> resolveMemorySuggestion(MailRadarItem item, AssistantMemorySuggestion suggestion,
        AssistantMemorySuggestionStatus status, std::optional<QString> content = std::nullopt);
    // Other stored items of the same thread, newest first.
    [[nodiscard]] QList<MailRadarItem> relatedTo(const MailRadarItem& item) const;

    [[nodiscard]] QCoro::Task<MailMessageDetail> loadMessageDetail(MailRadarItem item);
    [[nodiscard]] QCoro::Task<QList<MailAttachment>> loadDownloadableAttachments(MailRadarItem item);
    // FormatException "附件参数无效。" or "附件已变化，请刷新邮件后重试。" when the part cannot be named safely.
    [[nodiscard]] QCoro::Task<QByteArray> downloadAttachment(MailRadarItem item, MailAttachment attachment);
    [[nodiscard]] QCoro::Task<QList<MailRadarInlineImage>> loadInlineImages(MailRadarItem item);
    // FormatException "邮件中的外部链接已变化，请刷新后重试。" when the message has no such link now.
    // Virtual for the detail sheet's tests, which hand it addresses no message would yield.
    [[nodiscard]] virtual QCoro::Task<QUrl> resolveActionLink(MailRadarItem item, MailRadarActionLink link);

    void dispose();

Q_SIGNALS:
    void changed();

private:
    struct PassState;

    [[nodiscard]] Instant _now() const { return _clock->now(); }
    void _notify();
    [[nodiscard]] bool _isOperationCurrent(qint64 op) const;
    void _clearProviderRetry();
    [[nodiscard]] QString _displayError(const std::exception& error) const;
    [[nodiscard]] std::optional<MailRadarItem> _item(const QString& key) const;
    [[nodiscard]] MailRadarTime _nowTime() const { return MailRadarTime::local(_now()); }

    [[nodiscard]] QCoro::Task<> _startScan(bool force);
    [[nodiscard]] QCoro::Task<> _scanLoop();
    [[nodiscard]] QCoro::Task<> _scanOnce(qint64 op);
    [[nodiscard]] QCoro::Task<QList<MailMessageSummary>> _loadInboxWithinRange(qint64 op);
    [[nodiscard]] QCoro::Task<> _ensureEveryCandidateIsListed(QList<MailMessageSummary> found);
    [[nodiscard]] QCoro::Task<> _runPasses(QList<MailMessageSummary> queue, qint64 op);
    [[nodiscard]] QCoro::Task<> _runWorker(std::shared_ptr<PassState> pass, qint64 op);
    [[nodiscard]] QCoro::Task<bool> _processPendingMessage(
        MailMessageSummary message, bool allowRetry, bool firstPass, qint64 op);
    [[nodiscard]] QCoro::Task<MailRadarItem> _analyzeMessage(MailMessageSummary message, qint64 op);
    [[nodiscard]] QCoro::Task<> _ensureAnalysisRequestId(QString key, QString requestId);
    [[nodiscard]] QCoro::Task<> _persistAnalyzedItem(MailRadarItem result, qint64 op);
    [[nodiscard]] QCoro::Task<> _replaceAnalysisRequestId(QString key, QString requestId);
    // One change of the item list, after every earlier one has ended.
    [[nodiscard]] QCoro::Task<> _withStoreMutation(std::function<QCoro::Task<>()> change);
    [[nodiscard]] QCoro::Task<> _persistItems(QList<MailRadarItem> items);
    [[nodiscard]] QCoro::Task<> _synchronizeRemote();
    [[nodiscard]] QCoro::Task<> _pushRemote(QList<MailRadarItem> items);
    [[nodiscard]] QCoro::Task<QList<MailRadarInlineImage>> _downloadInlineImages(MailRadarItem item);

    std::shared_ptr<const MirelMailRadarAnalyzer> _analyzer;
    MailAccessCredentials _credentials;
    MailService* _mailService;
    AiAssistantService* _assistant;
    QString _username;
    std::shared_ptr<const MailRadarStore> _store;
    std::shared_ptr<Clock> _clock;
    std::shared_ptr<Delay> _delay;

    QList<MailRadarItem> _items;
    bool _isLoading = true;
    bool _consented = false;
    bool _enabled = false;
    int _lookbackDays = MailRadarStore::defaultLookbackDays;
    bool _isScanning = false;
    qint64 _inboxTotal = 0;
    int _foundCount = 0;
    int _queueSize = 0;
    int _firstPassChecked = 0;
    bool _isRetryPass = false;
    int _waitingRetryCount = 0;
    std::optional<Instant> _providerPausedUntil;
    std::optional<QString> _errorText;
    qint64 _remoteVersion = 0;

    qint64 _operation = 0;
    bool _rescanRequested = false;
    bool _providerPaused = false;
    SharedTask<> _scanFuture;
    WriteChain _storeMutations;
    QList<std::pair<QString, QString>> _activeSubjects; // key and subject, in start order
    QHash<QString, SharedTask<MailMessageDetail>> _detailCache;
    QHash<QString, SharedTask<QList<MailAttachment>>> _attachmentCache;
    QHash<QString, SharedTask<QList<MailRadarInlineImage>>> _inlineImageCache;
    bool _disposed = false;
    Liveness _alive;
};

} // namespace orvu
