#pragma once

#include "core/completer.h"
#include "services/assistant/ai_assistant_service.h"

#include <QList>
#include <QMap>
#include <QString>

#include <exception>
#include <functional>

namespace orvu::test {

// The backend's two versioned snapshots in memory, with their optimistic concurrency: a save
// whose expected version is not the present one raises the kind's conflict, as the backend
// answers 409. Every call is logged with the list it carried; errors can be scripted per
// operation, and saves held until the test lets them finish. Besides the snapshots only consent,
// capabilities, quota and plain chat answer: enough for an account's initialisation and a turn
// kept in flight.
class ScriptedSnapshotService final : public AiAssistantService {
public:
    struct Call {
        QString operation; // "loadHistory", "saveHistory", "loadMemories", "saveMemories"
        QString username;
        qint64 expectedVersion = -1; // saves only
        QByteArray list; // the compact JSON of what a save carried
    };

    QList<Call> calls;
    AssistantHistorySnapshot history;
    AssistantMemorySnapshot memories;
    bool enabled = true;
    AssistantCapabilities capabilities { .available = true,
        .contextSources = {},
        .actions = {},
        // Below 1 a turn takes the planned route: an (empty) plan, then the chat this double holds.
        .agentProtocolVersion = 0,
        .agentMaxOutputTokens = 2000,
        .agentExecutionBudgetSeconds = 480,
        .thinkingModes = { AssistantThinkingMode::low, AssistantThinkingMode::medium, AssistantThinkingMode::high } };
    AssistantQuota quota { .remainingTokens = 1000, .unlimited = false };
    // Raised, in order, by the next calls of an operation instead of answering.
    QMap<QString, QList<std::exception_ptr>> failures;
    // Runs when a call answers, before anything else (a save: after it is released) (another device writing in
    // between).
    std::function<void(const QString& operation)> onCall;
    // Saves wait until released.
    bool holdSaves = false;
    // Chat questions wait until released, then answer this.
    QString answer = QStringLiteral("好的");
    [[nodiscard]] qsizetype heldChats() const { return _heldChats.size(); }
    bool releaseChat();

    [[nodiscard]] qsizetype heldSaves() const { return _held.size(); }
    // Lets the oldest held save go on (on the next turn of the event loop).
    bool releaseSave();
    [[nodiscard]] QList<Call> callsOf(const QString& operation) const;

    [[nodiscard]] QCoro::Task<AssistantHistorySnapshot> loadHistory(QString username) override;
    [[nodiscard]] QCoro::Task<AssistantHistorySnapshot> saveHistory(
        QString username, QList<AssistantConversation> conversations, qint64 expectedVersion) override;
    [[nodiscard]] QCoro::Task<AssistantMemorySnapshot> loadMemories(QString username) override;
    [[nodiscard]] QCoro::Task<AssistantMemorySnapshot> saveMemories(
        QString username, QList<AssistantMemoryEntry> entries, qint64 expectedVersion) override;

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
    [[nodiscard]] QCoro::Task<MailRadarSnapshot> loadMailRadar(QString username) override;
    [[nodiscard]] QCoro::Task<MailRadarSnapshot> saveMailRadar(
        qint64 expectedVersion, QList<MailRadarItem> items, QString username) override;
    [[nodiscard]] QCoro::Task<> uploadStudyDocument(
        QByteArray bytes, QString key, QString contentType, QString title, QString username) override;
    [[nodiscard]] QCoro::Task<std::optional<AssistantStudyDocumentCopy>> downloadStudyDocument(
        QString key, QString username) override;
    void dispose() override { }

private:
    void _answer(const QString& operation);
    [[nodiscard]] QCoro::Task<> _holdIfAsked();

    QList<Completer<bool>> _held;
    QList<Completer<bool>> _heldChats;
};

} // namespace orvu::test
