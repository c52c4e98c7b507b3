#include "pages/assistant/assistant_presentation_controller.h"

#include "widgets/orvu_navigator.h"

namespace orvu {

AssistantPresentationController::~AssistantPresentationController() = default;

QCoro::Task<> AssistantPresentationController::presentAssistant(OrvuNavigator* navigator, RouteBuilder builder)
{
    if (_route && _shown.isValid()) {
        SharedTask<void> shown = _shown;
        co_await shown;
        co_return;
    }
    if (!navigator || !builder || _disposed) {
        co_return;
    }
    QWidget* route = builder();
    if (!route) {
        co_return;
    }
    _route = route;
    _navigator = navigator;
    Q_EMIT changed();
    _shown = SharedTask<void>(_presentation(QPointer<OrvuNavigator>(navigator), QPointer<QWidget>(route)));
    SharedTask<void> shown = _shown;
    co_await shown;
}

QCoro::Task<> AssistantPresentationController::_presentation(QPointer<OrvuNavigator> navigator, QPointer<QWidget> route)
{
    const QPointer<AssistantPresentationController> self(this);
    if (!navigator || !route) {
        co_return;
    }
    auto pushed = navigator->push(route);
    co_await std::move(pushed);
    if (self && self->_route == route) {
        self->_route = nullptr;
        self->_navigator = nullptr;
        if (!self->_disposed) {
            Q_EMIT self->changed();
        }
    }
}

QCoro::Task<> AssistantPresentationController::dismissAssistant()
{
    if (!_route) {
        co_return;
    }
    if (!_navigator) {
        _route = nullptr;
        if (!_disposed) {
            Q_EMIT changed();
        }
        co_return;
    }
    SharedTask<void> shown = _shown;
    _navigator->popRoute(_route);
    if (shown.isValid()) {
        co_await shown;
    }
}

void AssistantPresentationController::synchronizeAssistantRuntime(
    bool signedIn, bool sending, std::optional<QString> owner, int unreadReplyCount)
{
    if (!signedIn || !owner || owner->isEmpty()) {
        owner.reset();
        sending = false;
        unreadReplyCount = 0;
    }
    if (owner == _owner && sending == _sending && unreadReplyCount == _unread) {
        return;
    }
    _owner = std::move(owner);
    _sending = sending;
    _unread = unreadReplyCount;
    if (!_disposed) {
        Q_EMIT changed();
    }
}

void AssistantPresentationController::dispose() { _disposed = true; }

} // namespace orvu
