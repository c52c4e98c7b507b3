/*
 * Passes each study request of a window's workspace on to the assistant controller and answers in
 * its place when there is none. Without a controller, queries give empty results and loading or
 * sending ends at once, whereas document transfers throw. Notices travel the other way, from the
 * controller's changed() to this object's own. The controller can disappear between two calls, so
 * each method tests the pointer anew.
 */
#include "state/study/study_window_assistant.h"

#include "services/assistant/ai_assistant_exceptions.h"
#include "state/assistant/ai_assistant_controller.h"

namespace orvu {

StudyWindowAssistant::StudyWindowAssistant(AiAssistantController* controller, QObject* parent)
    : StudyAssistant(parent)
    , _controller(controller)
{
    if (_controller) {
        // Joins signal to signal; Qt drops the connection when either object is destroyed, so no
        // disconnect is needed.
        connect(_controller, &AiAssistantController::changed, this, &StudyAssistant::changed);
    }
}

QCoro::Task<> StudyWindowAssistant::initialize()
{
    if (!_controller) {
        co_return;
    }
    QCoro::Task<> initializing = _controller->initialize();
    co_await std::move(initializing);
}

QList<AssistantConversation> StudyWindowAssistant::conversations() const
{
    return _controller ? _controller->conversations() : QList<AssistantConversation>();
}

QList<AssistantConversation> StudyWindowAssistant::studyConversationHistory() const
{
    return _controller ? _controller->studyConversationHistory() : QList<AssistantConversation>();
}

std::optional<AssistantConversation> StudyWindowAssistant::conversationById(const QString& id) const
{
    return _controller ? _controller->conversationById(id) : std::nullopt;
}

bool StudyWindowAssistant::isConversationSending(const QString& id) const
{
    return _controller && _controller->isConversationSending(id);
}

QCoro::Task<std::optional<QString>> StudyWindowAssistant::ensureStudyConversation(AssistantStudyDocument document)
{
    // Nothing is awaited here, so the task has already finished when the caller receives it.
    co_return _controller ? _controller->ensureStudyConversation(document) : std::nullopt;
}

QCoro::Task<std::optional<QString>> StudyWindowAssistant::createStudyConversation(AssistantStudyDocument document)
{
    co_return _controller ? _controller->createStudyConversation(document) : std::nullopt;
}

QCoro::Task<> StudyWindowAssistant::send(QString text, QString conversationId,
    QList<AssistantInputAttachment> attachments, QString visibleMessage, AssistantStudyMessageContext context)
{
    if (!_controller) {
        co_return;
    }
    AiAssistantSendOptions options;
    // The parameters are taken by value and so live in this coroutine's frame; moving them on
    // avoids copying the attachments and texts. None of them may be read after its move.
    options.attachments = std::move(attachments);
    options.conversationId = std::move(conversationId);
    options.visibleMessage = std::move(visibleMessage);
    options.studyContext = std::move(context);
    QCoro::Task<> sending = _controller->send(std::move(text), std::move(options));
    co_await std::move(sending);
}

QCoro::Task<std::optional<AssistantStudyDocumentCopy>> StudyWindowAssistant::downloadStudyDocument(
    AssistantStudyDocument document)
{
    if (!_controller) {
        // Thrown inside a coroutine, so the exception is kept in the task and reaches the caller
        // at its co_await, not at the call itself.
        throw AiAssistantException(kSyncUnavailable);
    }
    QCoro::Task<std::optional<AssistantStudyDocumentCopy>> reading = _controller->downloadStudyDocument(document);
    co_return co_await std::move(reading);
}

QCoro::Task<> StudyWindowAssistant::uploadStudyDocument(
    AssistantStudyDocument document, QByteArray bytes, QString mimeType)
{
    if (!_controller) {
        throw AiAssistantException(kSyncUnavailable);
    }
    QCoro::Task<> writing
        = _controller->uploadStudyDocument(std::move(document), std::move(bytes), std::move(mimeType));
    co_await std::move(writing);
}

} // namespace orvu
