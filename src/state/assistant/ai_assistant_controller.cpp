#include "state/assistant/ai_assistant_controller.h"

#include "state/assistant/assistant_context_coordinator.h"
#include "state/session/app_session_controller.h"
#include "state/ta_courses/ta_course_controller.h"

namespace orvu {

AiAssistantController::AiAssistantController(AssistantContextCoordinator* contextCoordinator,
    AiAssistantService* service, AppSessionController* session, TaCourseController* taCourses, QObject* parent)
    : QObject(parent)
    , _contextCoordinator(contextCoordinator)
    , _service(service)
    , _session(session)
    , _taCourses(taCourses)
{
}

QCoro::Task<> AiAssistantController::initialize() { co_return; }

void AiAssistantController::disableAssistant()
{
    if (_disposed || !_enabled) {
        return;
    }
    _enabled = false;
    Q_EMIT changed();
}

void AiAssistantController::reportError(const QString& text)
{
    if (_disposed) {
        return;
    }
    _reportedError = text;
    Q_EMIT changed();
}

void AiAssistantController::dispose() { _disposed = true; }

} // namespace orvu
