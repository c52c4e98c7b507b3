#include "pages/updates/app_update_prompt_listener.h"

#include "pages/updates/app_update_modal.h"
#include "state/updates/app_update_controller.h"
#include "widgets/orvu_navigator.h"

#include <QTimer>

#include <QCoroTask>

namespace orvu {

namespace {

QCoro::Task<> prompt(QPointer<AppUpdatePromptListener> listener, QPointer<QWidget> context,
    QPointer<AppUpdateController> controller, std::function<void()> closed)
{
    auto shown = showAppUpdateModal(context, controller);
    co_await std::move(shown);
    if (listener) {
        closed();
    }
}

} // namespace

AppUpdatePromptListener::AppUpdatePromptListener(
    AppUpdateController* controller, ContextProvider contextProvider, QWidget* parent)
    : QWidget(parent)
    , _contextProvider(std::move(contextProvider))
{
    setObjectName(QStringLiteral("app-update-prompt-listener"));
    setFixedSize(0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setController(controller);
}

void AppUpdatePromptListener::setController(AppUpdateController* controller)
{
    if (_controller == controller) {
        return;
    }
    if (_controller) {
        disconnect(_controller, nullptr, this, nullptr);
        _token.reset();
        _lastPromptedVersion.reset();
    }
    _controller = controller;
    if (controller) {
        connect(controller, &AppUpdateController::changed, this, &AppUpdatePromptListener::_tryShowPrompt);
    }
    _tryShowPrompt();
}

void AppUpdatePromptListener::_tryShowPrompt()
{
    if (!_controller) {
        return;
    }
    const AppUpdateStatePtr state = _controller->state();
    if (state->kind() != AppUpdateState::Kind::available || !state->release()) {
        return;
    }
    // A manual check shows its result where it was asked for.
    if (_controller->lastCheckWasManual() || _token) {
        return;
    }
    const QString label = state->release()->versionLabel();
    if (_lastPromptedVersion == label) {
        return;
    }
    auto token = std::make_shared<int>(0);
    _token = token;
    _lastPromptedVersion = label;
    QTimer::singleShot(0, this, [this, token] { _showScheduled(token); });
}

void AppUpdatePromptListener::_showScheduled(std::shared_ptr<int> token)
{
    if (_token != token) {
        return;
    }
    QWidget* context = _contextProvider ? _contextProvider() : nullptr;
    if (!context) {
        context = this;
    }
    // Nowhere to open it: the version stays remembered, so it is not offered again in this run.
    if (!OrvuNavigator::of(context) || !_controller) {
        _token.reset();
        return;
    }
    auto shown = prompt(this, context, _controller, [this, token] {
        if (_token == token) {
            _token.reset();
        }
    });
    Q_UNUSED(shown);
}

} // namespace orvu
