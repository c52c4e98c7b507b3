/*
 * Writes snapshots of the conversation list to the local store one after another, then hands the
 * outcome back to the controller. A snapshot travels from _persistHistory through _writeHistory to
 * _finishHistoryWrite, and the upload is queued only after the local save has succeeded. A failed
 * save does not throw to whoever awaits _persistHistory; it becomes _errorMessage.
 */
#include "state/assistant/ai_assistant_controller.h"

#include "models/assistant/assistant_logging.h"
#include "services/assistant/assistant_history_store.h"

namespace orvu {

QCoro::Task<> AiAssistantController::_persistHistory(QString owner)
{
    // The snapshot is taken now; the write waits for every earlier one, whatever their outcome, and
    // still lands when the controller is gone by then.
    const QList<AssistantConversation> snapshot = _persistableConversations(_conversations);
    AiAssistantController* self = this;
    const LivenessToken alive = _liveness.token();
    const std::shared_ptr<AssistantHistoryStore> store = _historyStore;
    QCoro::Task<> write = _historyWriteChain.enqueue(
        [self, alive, store, owner, snapshot] { return _writeHistory(self, alive, store, owner, snapshot); });
    co_await std::move(write);
}

QCoro::Task<> AiAssistantController::_writeHistory(AiAssistantController* self, LivenessToken alive,
    std::shared_ptr<AssistantHistoryStore> store, QString owner, QList<AssistantConversation> snapshot)
{
    std::exception_ptr failure;
    try {
        QCoro::Task<> saving = store->save(owner, snapshot);
        co_await std::move(saving);
    } catch (...) {
        // Keeping the exception lets success and failure share the liveness check below. Nothing
        // may go through self before that check, because the controller can be destroyed during
        // the save.
        failure = std::current_exception();
    }
    if (alive.alive()) {
        self->_finishHistoryWrite(owner, snapshot, failure);
    }
}

void AiAssistantController::_finishHistoryWrite(
    const QString& owner, const QList<AssistantConversation>& snapshot, const std::exception_ptr& failure)
{
    // After a change of owner the result is dropped, so the next user sees no error and uploads
    // nothing from the previous one.
    if (_disposed || _owner != owner) {
        return;
    }
    if (failure) {
        const QString message = displayError(failure);
        qCWarning(lcAssistant) << "the assistant history was not stored:" << message;
        _errorMessage = message;
        _notify();
        return;
    }
    _enqueueHistorySync(owner, snapshot);
}

} // namespace orvu
