#include "state/study/study_window_assistant.h"

#include "services/assistant/ai_assistant_exceptions.h"
#include "services/assistant/ai_assistant_service.h"
#include "state/assistant/ai_assistant_controller.h"
#include "state/session/app_session_controller.h"

namespace orvu {

StudyWindowAssistant::StudyWindowAssistant(
    AiAssistantController* controller, AiAssistantService* service, AppSessionController* session, QObject* parent)
    : StudyAssistant(parent)
    , _controller(controller)
    , _service(service)
    , _session(session)
{
    if (_controller) {
        connect(_controller, &AiAssistantController::changed, this, &StudyAssistant::changed);
    }
}

QString StudyWindowAssistant::_owner() const { return _session ? _session->username().trimmed() : QString(); }

QCoro::Task<> StudyWindowAssistant::initialize()
{
    if (!_controller) {
        co_return;
    }
    QCoro::Task<> initializing = _controller->initialize();
    co_await std::move(initializing);
}

QList<AssistantConversation> StudyWindowAssistant::conversations() const { return {}; }

QList<AssistantConversation> StudyWindowAssistant::studyConversationHistory() const { return {}; }

std::optional<AssistantConversation> StudyWindowAssistant::conversationById(const QString& id) const
{
    Q_UNUSED(id);
    return std::nullopt;
}

bool StudyWindowAssistant::isConversationSending(const QString& id) const
{
    Q_UNUSED(id);
    return false;
}

QCoro::Task<std::optional<QString>> StudyWindowAssistant::ensureStudyConversation(AssistantStudyDocument document)
{
    Q_UNUSED(document);
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> StudyWindowAssistant::createStudyConversation(AssistantStudyDocument document)
{
    Q_UNUSED(document);
    co_return std::nullopt;
}

QCoro::Task<> StudyWindowAssistant::send(QString text, QString conversationId,
    QList<AssistantInputAttachment> attachments, QString visibleMessage, AssistantStudyMessageContext context)
{
    Q_UNUSED(text);
    Q_UNUSED(conversationId);
    Q_UNUSED(attachments);
    Q_UNUSED(visibleMessage);
    Q_UNUSED(context);
    co_return;
}

QCoro::Task<std::optional<AssistantStudyDocumentCopy>> StudyWindowAssistant::downloadStudyDocument(
    AssistantStudyDocument document)
{
    const QString owner = _owner();
    if (owner.isEmpty() || !_service) {
        throw AiAssistantException(kSyncUnavailable);
    }
    QCoro::Task<std::optional<AssistantStudyDocumentCopy>> reading
        = _service->downloadStudyDocument(document.key, owner);
    co_return co_await std::move(reading);
}

QCoro::Task<> StudyWindowAssistant::uploadStudyDocument(
    AssistantStudyDocument document, QByteArray bytes, QString mimeType)
{
    const QString owner = _owner();
    if (owner.isEmpty() || !_service) {
        throw AiAssistantException(kSyncUnavailable);
    }
    QCoro::Task<> writing
        = _service->uploadStudyDocument(std::move(bytes), document.key, std::move(mimeType), document.title, owner);
    co_await std::move(writing);
}

} // namespace orvu
