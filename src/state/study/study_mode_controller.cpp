#include "state/study/study_mode_controller.h"

namespace orvu {

void StudyModeController::activate(const void* owner, SharedOpenOperation onOpen)
{
    if (owner == _owner && onOpen == _onOpen) {
        return;
    }
    _owner = owner;
    _onOpen = std::move(onOpen);
    Q_EMIT changed();
}

void StudyModeController::deactivate(const void* owner)
{
    if (owner == nullptr || owner != _owner) {
        return;
    }
    _owner = nullptr;
    _onOpen.reset();
    Q_EMIT changed();
}

QCoro::Task<> StudyModeController::open()
{
    // Keep the operation alive while it runs, even if the page deactivates meanwhile.
    const SharedOpenOperation operation = _onOpen;
    if (!operation || !*operation) {
        co_return;
    }
    QCoro::Task<> running = (*operation)();
    co_await std::move(running);
}

} // namespace orvu
