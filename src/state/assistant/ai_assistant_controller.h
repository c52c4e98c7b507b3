#pragma once

#include "core/clock.h"
#include "core/liveness.h"
#include "core/shared_task.h"
#include "core/write_chain.h"
#include "models/assistant/assistant_backend_records.h"
#include "models/assistant/assistant_conversation.h"
#include "models/assistant/assistant_enums.h"
#include "models/assistant/assistant_memory_entry.h"
#include "models/assistant/assistant_models.h"
#include "models/assistant/assistant_study_document.h"
#include "state/assistant/assistant_sync_runner.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace orvu {

class AiAssistantService;
class AppSessionController;
class AssistantContextBuilder;
class AssistantContextCoordinator;
class AssistantHistoryStore;
class AssistantLocationService;
class AssistantMemoryStore;
class AssistantThinkingModeStore;
class TaCourseController;

// A turn in flight: held only in memory, at most one per conversation.
struct AiAssistantPendingTurn {
    QString requestId; // version-4 UUID of the turn
    QString owner; // owner key when the turn started
    QString conversationId; // where the answer goes; also its key among the pending turns
    QString prompt; // the question as sent
    QList<AssistantActivity> activities; // progress lines, oldest first, at most 32
    int retryCount = 0; // last retry attempt the service reported

    // Same request, owner, conversation and prompt; the given lines, and the given retry count or the old one.
    [[nodiscard]] AiAssistantPendingTurn copyWith(
        QList<AssistantActivity> newActivities, std::optional<int> newRetryCount = std::nullopt) const;

    bool operator==(const AiAssistantPendingTurn&) const = default;
};

// What a question carries besides its text.
struct AiAssistantSendOptions {
    QList<AssistantInputAttachment> attachments;
    std::optional<QString> conversationId; // default: the current one
    const AssistantStoredMessage* replacingFailedMessage = nullptr; // by identity, as the controller says
    std::optional<AssistantStudyMessageContext> studyContext;
    std::optional<QString> visibleMessage; // what the conversation shows when it differs from the text
};

// The assistant of one window for the signed-in account: its conversations, the turns in flight,
// thinking mode, memories, what the backend offers, and the one error banner. It follows the
// session: another account or a sign-out resets everything at once.
//
// Messages are looked up "by identity": a message passed back (to edit, regenerate, give feedback,
// retry, save a memory suggestion) must be a reference into a message list read from this
// controller, through const access. Lists share their storage between copies, so the address
// stays the controller's until that conversation changes. It is read before the call first waits.
class AiAssistantController : public QObject {
    Q_OBJECT
public:
    // What tests replace; every empty member takes the application's default.
    struct Options {
        std::shared_ptr<AssistantHistoryStore> historyStore; // default: over sharedPreferences()
        std::shared_ptr<AssistantMemoryStore> memoryStore; // default: over sharedPreferences()
        std::shared_ptr<AssistantThinkingModeStore> thinkingModeStore; // default: over sharedPreferences()
        std::shared_ptr<Clock> clock; // default: the system clock
        std::shared_ptr<Delay> delay; // default: a real timer; the sync runners' back-off
        std::shared_ptr<AssistantLocationService> locationService; // default: the device's
        std::function<QByteArray(int)> randomBytes; // default: the system's secure generator
    };

    AiAssistantController(AssistantContextCoordinator* contextCoordinator, AiAssistantService* service,
        AppSessionController* session, TaCourseController* taCourses, QObject* parent = nullptr);
    AiAssistantController(AssistantContextCoordinator* contextCoordinator, AiAssistantService* service,
        AppSessionController* session, TaCourseController* taCourses, Options options, QObject* parent = nullptr);
    ~AiAssistantController() override;

    // ---- State (all synchronous) ----
    [[nodiscard]] QList<AssistantConversation> conversations() const { return _conversations; }
    [[nodiscard]] std::optional<AssistantConversation> currentConversation() const;
    [[nodiscard]] const std::optional<QString>& currentConversationId() const { return _currentConversationId; }
    [[nodiscard]] std::optional<AssistantConversation> conversationById(const QString& id) const;
    [[nodiscard]] std::optional<AiAssistantPendingTurn> pendingTurn() const;
    [[nodiscard]] bool isSendingCurrentConversation() const;
    [[nodiscard]] bool isConversationSending(const QString& conversationId) const;
    [[nodiscard]] std::optional<AiAssistantPendingTurn> pendingTurnForConversation(const QString& conversationId) const;
    [[nodiscard]] bool sending() const { return !_pendingTurns.isEmpty(); }
    [[nodiscard]] bool loading() const { return _loading; }
    [[nodiscard]] bool enabled() const { return _enabled; }
    [[nodiscard]] const std::optional<QString>& errorMessage() const { return _errorMessage; }
    [[nodiscard]] const std::optional<AssistantCapabilities>& capabilities() const { return _capabilities; }
    [[nodiscard]] const std::optional<AssistantQuota>& quota() const { return _quota; }
    [[nodiscard]] AssistantThinkingMode thinkingMode() const { return _thinkingMode; }
    [[nodiscard]] const std::optional<QString>& owner() const { return _owner; }
    [[nodiscard]] bool isDisposed() const { return _disposed; }

    // ---- Lifecycle and banner ----
    // Loads the signed-in account; concurrent callers share one run. Never fails for expected
    // errors: they go to the banner.
    [[nodiscard]] virtual QCoro::Task<> initialize();
    // The user-facing text of any error.
    [[nodiscard]] static QString displayError(const std::exception& error);
    [[nodiscard]] static QString displayError(const std::exception_ptr& error);
    void reportError(const std::exception& error);
    void reportError(const QString& text);
    void clearError();
    virtual void dispose();

    // ---- Conversations, branches and feedback ----
    [[nodiscard]] QCoro::Task<> startNewConversation();
    void selectConversation(const QString& conversationId);
    [[nodiscard]] QCoro::Task<> deleteConversation(QString conversationId);
    [[nodiscard]] QCoro::Task<> clearHistory();
    // General conversations that hold a message, in list order.
    [[nodiscard]] QList<AssistantConversation> conversationHistory() const;
    // Study conversations that hold a message, in list order.
    [[nodiscard]] QList<AssistantConversation> studyConversationHistory() const;
    // The current conversation's branch group, oldest first.
    [[nodiscard]] QList<AssistantConversation> currentConversationBranches() const;
    [[nodiscard]] int currentBranchIndex() const;
    void selectBranch(int index);
    [[nodiscard]] QCoro::Task<> editUserMessage(const AssistantStoredMessage& message, QString text);
    [[nodiscard]] QCoro::Task<> regenerateAssistantMessage(const AssistantStoredMessage& message);
    [[nodiscard]] QCoro::Task<> setMessageFeedback(
        const AssistantStoredMessage& message, std::optional<AssistantMessageFeedback> feedback);
    [[nodiscard]] QList<AssistantSuggestion> currentSuggestions() const;
    [[nodiscard]] QCoro::Task<> setThinkingMode(AssistantThinkingMode mode);
    [[nodiscard]] QCoro::Task<> disableAssistant();
    // The id of the document's study conversation (made when missing), or none when signed out.
    [[nodiscard]] std::optional<QString> ensureStudyConversation(const AssistantStudyDocument& document);
    // Always a new study conversation, or none when signed out.
    [[nodiscard]] std::optional<QString> createStudyConversation(const AssistantStudyDocument& document);
    [[nodiscard]] QCoro::Task<> uploadStudyDocument(
        AssistantStudyDocument document, QByteArray bytes, QString contentType);
    [[nodiscard]] QCoro::Task<std::optional<AssistantStudyDocumentCopy>> downloadStudyDocument(
        AssistantStudyDocument document);

    // ---- Turns (ai_assistant_controller_turns.cpp) ----
    using SendOptions = AiAssistantSendOptions;
    // Runs one turn to its end; never fails.
    [[nodiscard]] QCoro::Task<> send(QString text, SendOptions options = {});
    [[nodiscard]] QCoro::Task<> retryFailedMessage(const AssistantStoredMessage& message);

    // ---- Memories and synchronisation (ai_assistant_controller_memories.cpp, _sync.cpp) ----
    // Live memories, newest first.
    [[nodiscard]] QList<AssistantMemoryEntry> memories() const;
    // Live entries and tombstones as loaded or last changed.
    [[nodiscard]] const QList<AssistantMemoryEntry>& memoryEntries() const { return _memoryEntries; }
    // Each change is stored, then synchronised; a refused store write reaches the caller and the
    // change stays unsynchronised. Without an owner, or with an empty text, nothing happens.
    [[nodiscard]] QCoro::Task<> addMemory(
        QString text, QString memoryType = QStringLiteral("persona"), QString sourceId = QString());
    [[nodiscard]] QCoro::Task<> updateMemory(QString id, QString text);
    [[nodiscard]] QCoro::Task<> deleteMemory(QString id);
    // The suggestion of an answer of the current conversation, both by identity as above; only a
    // pending one is saved (as a memory, unless one says the same) or dismissed.
    [[nodiscard]] QCoro::Task<> saveMemorySuggestion(
        const AssistantStoredMessage& message, const AssistantMemorySuggestion& suggestion, QString text);
    [[nodiscard]] QCoro::Task<> dismissMemorySuggestion(
        const AssistantStoredMessage& message, const AssistantMemorySuggestion& suggestion);
    [[nodiscard]] bool memorySyncInProgress() const;
    [[nodiscard]] bool memorySyncPending() const;
    [[nodiscard]] int memorySyncFailures() const { return _memorySyncFailures; }
    [[nodiscard]] int historySyncFailures() const { return _historySyncFailures; }
    [[nodiscard]] qint64 historyVersion() const { return _historyVersion; }
    [[nodiscard]] qint64 memoryVersion() const { return _memoryVersion; }

Q_SIGNALS:
    void changed();

private:
    // ---- Shared by every part of the controller (ai_assistant_controller.cpp) ----
    [[nodiscard]] bool _isCurrent(const QString& owner, qint64 generation) const;
    void _notify();
    void _resetForOwner(std::optional<QString> owner);
    [[nodiscard]] std::optional<QString> _normalizedOwner() const;
    void _handleSessionChanged();
    [[nodiscard]] QString _createRequestId() const;
    [[nodiscard]] QCoro::Task<> _initializeOwner(QString owner, qint64 generation);

    // ---- Conversations (ai_assistant_controller_conversations.cpp) ----
    [[nodiscard]] AssistantConversation _createConversation(
        AssistantConversationKind kind = AssistantConversationKind::general,
        std::optional<AssistantStudyDocument> studyDocument = std::nullopt) const;
    void _ensureCurrentGeneralConversation();
    void _replaceConversation(const AssistantConversation& conversation);
    [[nodiscard]] QList<AssistantConversation> _trimConversationHistory(
        QList<AssistantConversation> conversations) const;
    [[nodiscard]] static QString _conversationTitle(const QString& text);
    [[nodiscard]] QCoro::Task<> _branchFromUserMessage(AssistantConversation source, QString text, qsizetype index);
    [[nodiscard]] QString _randomSuffix() const;
    [[nodiscard]] std::optional<AssistantConversation> _addStudyConversation(
        const AssistantStudyDocument& document, bool reuseExisting);
    // Index of the message at this address in the conversation, or -1.
    [[nodiscard]] static qsizetype _indexOfMessage(
        const AssistantConversation& conversation, const AssistantStoredMessage& message);
    [[nodiscard]] qsizetype _indexOfConversation(const QString& id) const;

    // Runs action after every earlier one on the preference chain, whatever their outcome.
    template <typename F> auto _mutateAssistantPreference(F action) -> decltype(action())
    {
        return _preferenceChain.enqueue(std::move(action));
    }

    // ---- History write (ai_assistant_controller_history.cpp) ----
    // Queues the local write of the history of owner; completes after it, never with an error.
    [[nodiscard]] QCoro::Task<> _persistHistory(QString owner);
    [[nodiscard]] static QList<AssistantConversation> _persistableConversations(
        const QList<AssistantConversation>& conversations);
    [[nodiscard]] static QCoro::Task<> _writeHistory(AiAssistantController* self, LivenessToken alive,
        std::shared_ptr<AssistantHistoryStore> store, QString owner, QList<AssistantConversation> snapshot);
    // After a write: its failure in the banner, else the snapshot to the upload runner.
    void _finishHistoryWrite(
        const QString& owner, const QList<AssistantConversation>& snapshot, const std::exception_ptr& failure);

    // ---- Synchronisation (ai_assistant_controller_sync.cpp) ----
    // Hands a saved history snapshot, or the memory list, to its upload runner.
    void _enqueueHistorySync(const QString& owner, QList<AssistantConversation> conversations);
    void _enqueueMemorySync(const QString& owner, QList<AssistantMemoryEntry> entries);
    // The first synchronisation of an initialisation, history first; a failure reaches the caller.
    [[nodiscard]] QCoro::Task<> _synchronizeHistory(
        QString owner, qint64 generation, QList<AssistantConversation> localConversations);
    [[nodiscard]] QCoro::Task<> _synchronizeMemories(
        QString owner, qint64 generation, QList<AssistantMemoryEntry> localEntries);

    [[nodiscard]] AssistantSyncRunner<QList<AssistantConversation>>& _historySyncRunner();
    [[nodiscard]] AssistantSyncRunner<QList<AssistantMemoryEntry>>& _memorySyncRunner();
    // One upload with its conflict handling; a merge it made replaces the list here.
    [[nodiscard]] QCoro::Task<> _saveSynchronizedHistory(QString owner, QList<AssistantConversation> snapshot);
    [[nodiscard]] QCoro::Task<> _saveSynchronizedMemories(QString owner, QList<AssistantMemoryEntry> snapshot);
    // A merged list becomes the conversation list, keeping every conversation with a turn in flight.
    void _takeSynchronizedConversations(QList<AssistantConversation> merged);

    // ---- Memories (ai_assistant_controller_memories.cpp) ----
    [[nodiscard]] QString _newUuid() const;
    [[nodiscard]] QCoro::Task<> _persistAndSyncMemories(QString owner);
    // Only the addresses are compared: the records themselves may be gone by then.
    [[nodiscard]] QCoro::Task<> _updateMemorySuggestion(QString owner, const AssistantStoredMessage* message,
        const AssistantMemorySuggestion* suggestion, QString text, AssistantMemorySuggestionStatus status);

    // ---- Turns' private state helpers (ai_assistant_controller_turns.cpp) ----
    friend class AiAssistantControllerTurnHost;
    // The turn is still the controller's: same owner and generation, and still pending.
    [[nodiscard]] bool _isActiveTurn(const QString& requestId, const QString& owner, qint64 generation) const;
    [[nodiscard]] const AiAssistantPendingTurn* _pendingTurnByOperationId(const QString& requestId) const;
    void _updateProgress(const QString& requestId, const QString& text);
    void _handleRemoteProgress(
        const QString& requestId, const QString& owner, qint64 generation, const AiAssistantRemoteProgress& progress);
    [[nodiscard]] QList<AssistantActivity> _completedActivities(const QString& requestId) const;
    void _removePendingTurn(const QString& requestId);

    // ---- Collaborators ----
    QPointer<AssistantContextCoordinator> _contextCoordinator;
    AiAssistantService* _service;
    QPointer<AppSessionController> _session;
    QPointer<TaCourseController> _taCourses;
    std::shared_ptr<AssistantContextBuilder> _contextBuilder;
    std::shared_ptr<AssistantHistoryStore> _historyStore;
    std::shared_ptr<AssistantMemoryStore> _memoryStore;
    std::shared_ptr<AssistantThinkingModeStore> _thinkingModeStore;
    std::shared_ptr<AssistantLocationService> _locationService;
    std::shared_ptr<Clock> _clock;
    std::shared_ptr<Delay> _delay;
    std::function<QByteArray(int)> _randomBytes;
    QMetaObject::Connection _sessionListener;

    // ---- State ----
    std::optional<QString> _owner;
    qint64 _generation = 0;
    std::optional<QString> _initializedOwner;
    SharedTask<void> _initialization;
    bool _startingInitialization = false;
    WriteChain _historyWriteChain;
    WriteChain _preferenceChain;
    int _historySyncFailures = 0;
    int _memorySyncFailures = 0;
    bool _firstMemorySyncRunning = false;
    qint64 _historyVersion = 0;
    qint64 _memoryVersion = 0;
    QList<AssistantConversation> _conversations;
    std::optional<QString> _currentConversationId;
    std::optional<AssistantCapabilities> _capabilities;
    std::optional<AssistantQuota> _quota;
    // In insertion order; at most one per conversation id.
    QList<AiAssistantPendingTurn> _pendingTurns;
    bool _loading = false;
    bool _enabled = true;
    AssistantThinkingMode _thinkingMode = AssistantThinkingMode::medium;
    QList<AssistantMemoryEntry> _memoryEntries;
    std::optional<QString> _errorMessage;
    bool _disposed = false;

    // ---- Synchronisation runners (ai_assistant_controller_sync.cpp) ----
    // Each holds its kind's one waiting snapshot and its active upload loop; made on first use.
    std::unique_ptr<AssistantSyncRunner<QList<AssistantConversation>>> _historySync;
    std::unique_ptr<AssistantSyncRunner<QList<AssistantMemoryEntry>>> _memorySync;

    Liveness _liveness;
};

} // namespace orvu
