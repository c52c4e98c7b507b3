#pragma once

#include "core/clock.h"
#include "models/assistant/assistant_agent_records.h"
#include "models/assistant/assistant_backend_records.h"
#include "models/assistant/assistant_chat_records.h"
#include "models/assistant/assistant_context_payload.h"
#include "models/assistant/assistant_conversation.h"
#include "models/assistant/assistant_memory_entry.h"
#include "models/mail_radar/mail_radar_item.h"
#include "models/mail_radar/mail_radar_remote.h"
#include "platform/app_package_info.h"
#include "platform/preferences.h"
#include "services/assistant/ai_assistant_exceptions.h"
#include "services/net/http_client.h"
#include "services/session/usage_sync_store.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace orvu {

// Answers whether the caller still wants the result (its owner and generation are unchanged).
using AssistantOperationActive = std::function<bool()>;
// Told how a long operation is getting on; may be empty.
using AssistantProgressCallback = std::function<void(const AiAssistantRemoteProgress&)>;

// What one agent round carries besides its identity. A first round has the question, its history
// and what the client offers; a continuation only the token and the results of the tools asked for.
struct AssistantAgentTurnInput {
    QList<AssistantActionType> availableActions;
    QList<AssistantContextSource> availableSources;
    QString continuationToken;
    QList<AssistantConversationMessage> history;
    QString message;
    QList<AssistantAgentToolResult> toolResults;
};

// The assistant backend client of one window. Every operation takes the signed-in user name and
// addresses the account by its school e-mail address.
class AiAssistantService {
public:
    virtual ~AiAssistantService() = default;

    [[nodiscard]] virtual QCoro::Task<bool> isEnabled(QString username) = 0;
    // On: a device token first (enrolling when needed), then the flag. Off: the flag, then the
    // remote identity is deleted unless usage sharing still needs it.
    [[nodiscard]] virtual QCoro::Task<> setEnabled(QString username, bool enabled) = 0;

    // A question with its context. The request id is the backend's idempotency key: after a
    // doubtful failure the client asks for the state of that id rather than sending again.
    [[nodiscard]] virtual QCoro::Task<AssistantChatResult> chat(QString clientRequestId,
        AssistantContextPayload context, QList<AssistantConversationMessage> history,
        AssistantOperationActive isOperationActive, QString message, AssistantProgressCallback onProgress,
        QString username, QList<AssistantInputAttachment> attachments)
        = 0;
    // A question of a study window: no context, mode "study".
    [[nodiscard]] virtual QCoro::Task<AssistantChatResult> studyChat(QString clientRequestId,
        QList<AssistantConversationMessage> history, AssistantOperationActive isOperationActive, QString message,
        AssistantProgressCallback onProgress, QString username, QList<AssistantInputAttachment> attachments)
        = 0;
    // Which of the offered sources the backend wants for the question.
    [[nodiscard]] virtual QCoro::Task<AssistantContextPlan> planContext(QList<AssistantActionType> actions,
        QList<AssistantContextSource> sources, QString clientRequestId, QList<AssistantConversationMessage> history,
        AssistantOperationActive isOperationActive, QString message, QString username)
        = 0;
    // The analysis of one inbox mail for the mail radar, durable like a chat question.
    [[nodiscard]] virtual QCoro::Task<MailRadarRemoteAnalysis> analyzeMailRadar(
        AssistantOperationActive isOperationActive, MailRadarRemoteRequest request, QString username)
        = 0;
    // One round of an agent turn: from protocol 3 over a resumable event stream.
    [[nodiscard]] virtual QCoro::Task<AssistantAgentTurnResult> runAgentTurn(int agentProtocolVersion,
        QString clientRequestId, QString conversationId, AssistantOperationActive isOperationActive,
        int maxOutputTokens, AssistantProgressCallback onProgress, AssistantThinkingMode thinkingMode, QString username,
        AssistantAgentTurnInput input)
        = 0;

    [[nodiscard]] virtual QCoro::Task<AssistantQuota> loadQuota(QString username) = 0;
    [[nodiscard]] virtual QCoro::Task<AssistantCapabilities> loadCapabilities(QString username) = 0;
    [[nodiscard]] virtual QCoro::Task<AssistantMemorySnapshot> loadMemories(QString username) = 0;
    [[nodiscard]] virtual QCoro::Task<AssistantMemorySnapshot> saveMemories(
        QString username, QList<AssistantMemoryEntry> entries, qint64 expectedVersion)
        = 0;
    [[nodiscard]] virtual QCoro::Task<AssistantHistorySnapshot> loadHistory(QString username) = 0;
    [[nodiscard]] virtual QCoro::Task<AssistantHistorySnapshot> saveHistory(
        QString username, QList<AssistantConversation> conversations, qint64 expectedVersion)
        = 0;
    [[nodiscard]] virtual QCoro::Task<MailRadarSnapshot> loadMailRadar(QString username) = 0;
    [[nodiscard]] virtual QCoro::Task<MailRadarSnapshot> saveMailRadar(
        qint64 expectedVersion, QList<MailRadarItem> items, QString username)
        = 0;
    [[nodiscard]] virtual QCoro::Task<> uploadStudyDocument(
        QByteArray bytes, QString key, QString contentType, QString title, QString username)
        = 0;
    // None when the backend has no copy.
    [[nodiscard]] virtual QCoro::Task<std::optional<AssistantStudyDocumentCopy>> downloadStudyDocument(
        QString key, QString username)
        = 0;

    // Closes the client: running and later requests fail.
    virtual void dispose() = 0;
};

// A new request id: a random version-4 UUID in lower-case hexadecimal.
[[nodiscard]] QString createAssistantClientRequestId();
// Whether text has the form of such an id (only such ids enter a URL path).
[[nodiscard]] bool isAssistantClientRequestId(const QString& text);

// The makers' assistant backend.
class RemoteAiAssistantService : public AiAssistantService {
public:
    struct Options {
        std::shared_ptr<SecureUsageSyncStore> store; // required
        std::shared_ptr<Preferences> preferences; // required: the consent flags
        std::unique_ptr<HttpClient> client; // default: createAppHttpClient()
        std::function<AppPackageInfo()> packageInfo; // default: AppPackageInfo::current
        std::shared_ptr<Delay> delay; // default: a real timer
        std::function<QString()> newInstallationId; // default: createInstallationId
        std::shared_ptr<Clock> clock; // default: the system clock; measures an agent turn's budget
    };

    // Touches neither the network nor the configuration: a malformed SYNC_SERVICE_BASE_URL
    // fails each operation instead.
    explicit RemoteAiAssistantService(Options options);
    ~RemoteAiAssistantService() override;
    RemoteAiAssistantService(const RemoteAiAssistantService&) = delete;
    RemoteAiAssistantService& operator=(const RemoteAiAssistantService&) = delete;

    [[nodiscard]] QCoro::Task<bool> isEnabled(QString username) override;
    [[nodiscard]] QCoro::Task<> setEnabled(QString username, bool enabled) override;

    [[nodiscard]] QCoro::Task<AssistantChatResult> chat(QString clientRequestId, AssistantContextPayload context,
        QList<AssistantConversationMessage> history, AssistantOperationActive isOperationActive, QString message,
        AssistantProgressCallback onProgress, QString username, QList<AssistantInputAttachment> attachments) override;
    [[nodiscard]] QCoro::Task<AssistantChatResult> studyChat(QString clientRequestId,
        QList<AssistantConversationMessage> history, AssistantOperationActive isOperationActive, QString message,
        AssistantProgressCallback onProgress, QString username, QList<AssistantInputAttachment> attachments) override;
    [[nodiscard]] QCoro::Task<AssistantContextPlan> planContext(QList<AssistantActionType> actions,
        QList<AssistantContextSource> sources, QString clientRequestId, QList<AssistantConversationMessage> history,
        AssistantOperationActive isOperationActive, QString message, QString username) override;
    [[nodiscard]] QCoro::Task<MailRadarRemoteAnalysis> analyzeMailRadar(
        AssistantOperationActive isOperationActive, MailRadarRemoteRequest request, QString username) override;
    [[nodiscard]] QCoro::Task<AssistantAgentTurnResult> runAgentTurn(int agentProtocolVersion, QString clientRequestId,
        QString conversationId, AssistantOperationActive isOperationActive, int maxOutputTokens,
        AssistantProgressCallback onProgress, AssistantThinkingMode thinkingMode, QString username,
        AssistantAgentTurnInput input) override;

    [[nodiscard]] QCoro::Task<AssistantQuota> loadQuota(QString username) override;
    [[nodiscard]] QCoro::Task<AssistantCapabilities> loadCapabilities(QString username) override;
    [[nodiscard]] QCoro::Task<AssistantMemorySnapshot> loadMemories(QString username) override;
    [[nodiscard]] QCoro::Task<AssistantMemorySnapshot> saveMemories(
        QString username, QList<AssistantMemoryEntry> entries, qint64 expectedVersion) override;
    [[nodiscard]] QCoro::Task<AssistantHistorySnapshot> loadHistory(QString username) override;
    [[nodiscard]] QCoro::Task<AssistantHistorySnapshot> saveHistory(
        QString username, QList<AssistantConversation> conversations, qint64 expectedVersion) override;
    [[nodiscard]] QCoro::Task<MailRadarSnapshot> loadMailRadar(QString username) override;
    [[nodiscard]] QCoro::Task<MailRadarSnapshot> saveMailRadar(
        qint64 expectedVersion, QList<MailRadarItem> items, QString username) override;
    [[nodiscard]] QCoro::Task<> uploadStudyDocument(
        QByteArray bytes, QString key, QString contentType, QString title, QString username) override;
    [[nodiscard]] QCoro::Task<std::optional<AssistantStudyDocumentCopy>> downloadStudyDocument(
        QString key, QString username) override;

    void dispose() override;
    [[nodiscard]] bool isDisposed() const;

    // The agent's per-request limit, kept here for the agent turns.
    static constexpr std::chrono::seconds agentRequestTimeout { 58 };

    struct Impl;
    // The shared request core, for the operation files and their tests.
    [[nodiscard]] const std::shared_ptr<Impl>& impl() const { return _impl; }

private:
    // Shared with running operations, so one that outlives the client still ends safely.
    std::shared_ptr<Impl> _impl;
};

} // namespace orvu
