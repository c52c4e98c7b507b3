/*
 * Tracks the one assistant route on screen and the launcher's badges, anchor and suppressions, and
 * emits changed() when the launcher has something new to show. presentAssistant pushes the route
 * and _presentation clears it when the push completes, so opening, joining and dismissing wait on
 * the same shared task. Each anchor move raises a generation number, by which a pending restore
 * notices that it was overtaken. Once dispose() has run, changed() is no longer emitted.
 */
#include "pages/assistant/assistant_presentation_controller.h"

#include "core/json.h"
#include "platform/preferences.h"
#include "state/assistant/assistant_context_coordinator.h"
#include "widgets/orvu_navigator.h"

#include <QCoroTimer>
#include <QTimer>

#include <chrono>
#include <cmath>

namespace orvu {

namespace {

double clampUnit(double value) { return std::clamp(value, 0.0, 1.0); }

} // namespace

AssistantPresentationController::AssistantPresentationController(
    std::shared_ptr<Preferences> preferences, QObject* parent)
    : QObject(parent)
    , _preferences(std::move(preferences))
{
}

AssistantPresentationController::~AssistantPresentationController() = default;

void AssistantPresentationController::_notify()
{
    if (!_disposed) {
        Q_EMIT changed();
    }
}

QCoro::Task<> AssistantPresentationController::presentAssistant(OrvuNavigator* navigator, RouteBuilder builder)
{
    // A second caller joins the running presentation and its builder is not called. The task is
    // copied to a local because _shown may be replaced while this coroutine is suspended.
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
    // Set before the push, so listeners of changed() already find isAssistantShown() true.
    _route = route;
    _navigator = navigator;
    _newReply = false;
    _notify();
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
    // The controller may be gone, or a newer route may have taken over, whose state must stay. If
    // the popped widget is already deleted, both pointers read null and still match, so the state
    // is cleared.
    if (self && self->_route == route) {
        self->_route = nullptr;
        self->_navigator = nullptr;
        self->_notify();
    }
}

QCoro::Task<> AssistantPresentationController::dismissAssistant()
{
    if (!_route) {
        co_return;
    }
    // Without a navigator there is nothing to pop the route from, so the state is cleared here.
    if (!_navigator) {
        _route = nullptr;
        _notify();
        co_return;
    }
    // Copied before the pop, which can end this presentation and let another one replace _shown.
    SharedTask<void> shown = _shown;
    _navigator->popRoute(_route);
    if (shown.isValid()) {
        co_await shown;
    }
}

void AssistantPresentationController::synchronizeAssistantRuntime(
    bool signedIn, bool sending, std::optional<QString> owner, int completedTurnCount)
{
    // Trimming and lower-casing keep " Ab " and "ab" the same account; a blank owner counts as
    // none.
    if (owner) {
        owner = owner->trimmed().toLower();
        if (owner->isEmpty()) {
            owner.reset();
        }
    }
    const bool wasBusy = _busy;
    const bool hadNewReply = _newReply;
    if (signedIn && owner && owner == _owner) {
        // A reply is new when a turn has just ended, the count rose and the page is closed.
        // Sending with 3 completed turns, then idle with 4, sets the badge; idle with 3 still, a
        // turn without a reply, does not.
        if (_lastSending && !sending && _lastCompleted < completedTurnCount && !_route && !_newReply) {
            _newReply = true;
        }
        _busy = sending;
        _lastSending = sending;
        _lastCompleted = completedTurnCount;
    } else {
        // A new account (or none) starts without badges, even while a turn runs: busy follows
        // sending from its next report on.
        _owner = signedIn ? owner : std::nullopt;
        _lastSending = false;
        // The current count becomes the baseline, so replies from before the switch raise no
        // badge.
        _lastCompleted = completedTurnCount;
        _busy = false;
        _newReply = false;
    }
    if (wasBusy != _busy || hadNewReply != _newReply) {
        _notify();
    }
}

QCoro::Task<> AssistantPresentationController::restoreFloatingAnchor()
{
    // Callers during a running read share it; after it has finished, the next call reads again.
    if (!_restoring.isValid() || _restoring.isDone()) {
        _restoring = SharedTask<void>(_restore());
    }
    SharedTask<void> restoring = _restoring;
    co_await restoring;
}

QCoro::Task<> AssistantPresentationController::_restore()
{
    const QPointer<AssistantPresentationController> self(this);
    // Taken before the wait: if it is 2 here and a move makes it 3, the stored anchor is ignored.
    const int generation = _anchorGeneration;
    const std::shared_ptr<Preferences> preferences = _preferences;
    // The read takes its own turn of the event loop, as a slow store would: a move made meanwhile wins.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!self || self->_disposed || !preferences) {
        co_return;
    }
    const std::optional<QString> text = preferences->getString(kAnchorKey);
    if (!text || self->_anchorGeneration != generation) {
        co_return;
    }
    // With exceptions switched off, malformed text gives a discarded value, which fails the object
    // check.
    const Json value = Json::parse(text->toStdString(), nullptr, false);
    if (!value.is_object()) {
        co_return;
    }
    const auto x = value.find("x");
    const auto y = value.find("y");
    if (x == value.end() || y == value.end() || !x->is_number() || !y->is_number()) {
        co_return;
    }
    const double ax = x->get<double>();
    const double ay = y->get<double>();
    if (!std::isfinite(ax) || !std::isfinite(ay)) {
        co_return;
    }
    const QPointF anchor(clampUnit(ax), clampUnit(ay));
    if (anchor != self->_anchor) {
        self->_anchor = anchor;
        self->_notify();
    }
}

void AssistantPresentationController::updateFloatingAnchor(QPointF anchor)
{
    // Tested before clamping, since std::clamp lets NaN through. From (1, 1), an anchor of (NaN,
    // 0.3) gives (1, 0.3).
    const double x = std::isfinite(anchor.x()) ? clampUnit(anchor.x()) : _anchor.x();
    const double y = std::isfinite(anchor.y()) ? clampUnit(anchor.y()) : _anchor.y();
    // Raised even when the position ends up unchanged, so that such a move also beats a pending
    // restore.
    ++_anchorGeneration;
    const QPointF next(x, y);
    if (next != _anchor) {
        _anchor = next;
        _notify();
    }
}

QCoro::Task<> AssistantPresentationController::persistFloatingAnchor()
{
    if (!_preferences) {
        co_return;
    }
    Json value = Json::object();
    value["x"] = _anchor.x();
    value["y"] = _anchor.y();
    // A failed write keeps the launcher where it is; the next move tries again.
    (void)_preferences->setString(kAnchorKey, QString::fromStdString(value.dump()));
    co_return;
}

AssistantPresentationController::Release AssistantPresentationController::suppressFloatingOverlay()
{
    // A count rather than a flag: with two screens suppressing, the launcher stays hidden until
    // both have released.
    ++_suppressions;
    _announceVisibility();
    // Shared by all copies of the returned function, so calling two copies still lowers the count
    // once.
    auto released = std::make_shared<bool>(false);
    const QPointer<AssistantPresentationController> self(this);
    return [self, released] {
        if (*released || !self) {
            return;
        }
        *released = true;
        if (self->_suppressions > 0) {
            --self->_suppressions;
        }
        self->_announceVisibility();
    };
}

void AssistantPresentationController::_announceVisibility()
{
    if (_disposed) {
        return;
    }
    if (_frameInProgress) {
        // Told once the launcher's frame is done, unless the controller is gone by then.
        QTimer::singleShot(0, this, [this] { _notify(); });
        return;
    }
    Q_EMIT changed();
}

void AssistantPresentationController::dispose()
{
    // Set for good: state can still be updated, but later presentations are refused.
    _disposed = true;
    disconnect(this, &AssistantPresentationController::changed, nullptr, nullptr);
}

AssistantPresentationController* maybePresentationControllerOf(const QWidget* context)
{
    return qobject_cast<AssistantPresentationController*>(AssistantContextScope::maybePresentationOf(context));
}

} // namespace orvu
