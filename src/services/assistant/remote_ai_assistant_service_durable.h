#pragma once

// The durable request machinery chat shares with the mail analysis: request state, recovery
// budget, reconciliation by request id, and the checks every question passes.

#include "services/assistant/remote_ai_assistant_service_impl.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

namespace orvu::assistant_durable {

inline constexpr int kRecoveryBudget = 10;

struct DurableState {
    QString requestId;
    bool needsReconciliation = false;
};

struct RecoveryBudget {
    int used = 0;
    int mark() { return ++used; }
    [[nodiscard]] bool exhausted() const { return used >= kRecoveryBudget; }
    // The wait after the latest marked attempt: 850, 1200, 1550 … ms, at most 4 s.
    [[nodiscard]] std::chrono::milliseconds wait() const
    {
        return std::chrono::milliseconds(std::min(500 + 350 * used, 4000));
    }
};

struct Reconciled {
    std::optional<AssistantChatResult> result;
    bool startNewRequest = false;
};

void report(const AssistantProgressCallback& onProgress, AiAssistantRemoteProgress progress);
[[nodiscard]] bool isBareGatewayError(const AssistantHttpResponse& response);
// The backend dropped the attempt before any work: a new id may be sent safely.
[[nodiscard]] bool allowsNewRequest(int status, const QString& policy, const QString& code);
// Attachment rules of a chat request; the first violation fails.
void checkAttachments(const QList<AssistantInputAttachment>& attachments);
// The question trimmed, after its length and credential checks.
[[nodiscard]] QString preparedQuestion(const QString& message, const AssistantOperationActive& active);
// The last ten history items' JSON.
[[nodiscard]] Json historyJson(const QList<AssistantConversationMessage>& history);
// Only what may leave the device: local assignment files stand for uploads.
[[nodiscard]] QList<AssistantInputAttachment> sendableAttachments(const QList<AssistantInputAttachment>& attachments);
[[nodiscard]] Json attachmentsJson(const QList<AssistantInputAttachment>& attachments);

// Asks the backend for the state of the request's id until it answers with a result, a verdict
// or a failure; lastMessage is what exhausting the budget reports.
[[nodiscard]] QCoro::Task<Reconciled> reconcile(std::shared_ptr<RemoteAiAssistantService::Impl> self, QString token,
    std::shared_ptr<DurableState> state, std::shared_ptr<RecoveryBudget> budget, AssistantOperationActive active,
    AssistantProgressCallback onProgress, QString lastMessage);

} // namespace orvu::assistant_durable
