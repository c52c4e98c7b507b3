#include "state/assistant/assistant_resource_library_controller.h"

#include "state/session/app_session_controller.h"

namespace orvu {

AssistantResourceLibraryController::AssistantResourceLibraryController(AppSessionController* session, QObject* parent)
    : QObject(parent)
    , _session(session)
{
}

QCoro::Task<> AssistantResourceLibraryController::initialize()
{
    if (!_disposed) {
        _initialized = true;
    }
    co_return;
}

void AssistantResourceLibraryController::dispose() { _disposed = true; }

} // namespace orvu
