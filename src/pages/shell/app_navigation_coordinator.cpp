/*
 * Keeps the assistant in step with the session and carries out what its page asks for. Notices
 * from the session and the assistant controller end in _synchronize(), which counts unread replies
 * and hands the current state to the presentation controller. The assistant is closed when the
 * user signs out, the owner changes or the assistant is disabled. Its page gets callbacks that
 * lead back here, to run actions and open study documents.
 */
#include "pages/shell/app_navigation_coordinator.h"

#include "core/detach.h"
#include "core/failure_text.h"
#include "pages/assistant/ai_assistant_page.h"
#include "pages/assistant/assistant_presentation_controller.h"
#include "services/assistant/assistant_action_runtime.h"
#include "services/study/study_window_manager.h"
#include "state/assistant/ai_assistant_controller.h"
#include "state/session/app_session_controller.h"
#include "state/shell/shell_logging.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_notice_messenger.h"

namespace orvu {

// The default executor is given the _navigator member because the parameter of that name has
// already been moved from. The options are used only when no executor is passed in.
AppNavigationCoordinator::AppNavigationCoordinator(AiAssistantController* assistant,
    AssistantPresentationController* presentation, MailAssistantIntentController* mailIntent,
    NavigatorProvider navigator, RootShellController* shell, AppSessionController* session,
    TaCourseController* taCourses, std::shared_ptr<WindowHub> windows,
    std::unique_ptr<AiAssistantActionExecutor> executor, AiAssistantActionExecutorOptions executorOptions,
    QObject* parent)
    : QObject(parent)
    , _assistant(assistant)
    , _presentation(presentation)
    , _navigator(std::move(navigator))
    , _session(session)
    , _windows(std::move(windows))
    , _executor(executor ? std::move(executor)
                         : std::make_unique<AiAssistantActionExecutor>(_navigator, session, presentation, taCourses,
                             shell, mailIntent, std::move(executorOptions)))
{
    // Must be set before _synchronize(), which passes it on, and it is the value the first session
    // notice is compared with.
    _sessionOwner = _ownerOf();
    if (_session) {
        _sessionListener = connect(_session, &SessionOwnerSource::changed, this, [this] { _handleSessionChanged(); });
    }
    if (_assistant) {
        _assistantListener
            = connect(_assistant, &AiAssistantController::changed, this, [this] { _handleAssistantChanged(); });
    }
    // Picks up a turn that is already running, without waiting for the first notice.
    _synchronize();
}

AppNavigationCoordinator::~AppNavigationCoordinator() { dispose(); }

// Goes by the user name alone; whether somebody is signed in is asked separately where it matters.
std::optional<QString> AppNavigationCoordinator::_ownerOf() const
{
    if (!_session) {
        return std::nullopt;
    }
    const QString owner = AssistantActionRuntime::normalizeOwner(_session->username());
    if (owner.isEmpty()) {
        return std::nullopt;
    }
    return owner;
}

// An unknown conversation counts as 0 replies, so one that has disappeared by the end of a turn
// can never raise the unread count.
int AppNavigationCoordinator::_replyCount(const QString& conversationId) const
{
    if (!_assistant) {
        return 0;
    }
    const std::optional<AssistantConversation> conversation = _assistant->conversationById(conversationId);
    if (!conversation) {
        return 0;
    }
    int replies = 0;
    for (const AssistantStoredMessage& message : conversation->messages) {
        replies += message.role == QLatin1String("assistant") ? 1 : 0;
    }
    return replies;
}

void AppNavigationCoordinator::_synchronize()
{
    const std::optional<AiAssistantPendingTurn> pending
        = _assistant ? _assistant->pendingTurn() : std::optional<AiAssistantPendingTurn>();
    // The reply count is noted once per request id, so further notices during the same turn do not
    // move the starting point. With 3 replies at the start and 5 at the end, the unread count
    // rises by one; with 3 at both, it stays.
    if (pending && pending->requestId != _watchedTurnId) {
        _watchedTurnId = pending->requestId;
        _watchedConversationId = pending->conversationId;
        _repliesAtTurnStart = _replyCount(pending->conversationId);
    } else if (!pending && _watchedTurnId) {
        // However many replies the turn brought, it counts once.
        if (_watchedConversationId && _replyCount(*_watchedConversationId) > _repliesAtTurnStart) {
            ++_unreadReplyCount;
        }
        // Forgetting the turn keeps later notices without a pending turn from counting it again.
        _watchedTurnId.reset();
        _watchedConversationId.reset();
        _repliesAtTurnStart = 0;
    }
    if (_presentation) {
        const bool signedIn = _session && _session->isLoggedIn();
        _presentation->synchronizeAssistantRuntime(signedIn, pending.has_value(), _sessionOwner, _unreadReplyCount);
    }
}

void AppNavigationCoordinator::_handleSessionChanged()
{
    // The new owner is compared before it is stored, and stored before _synchronize() reads it. A
    // change straight from "ann" to "bob" closes the assistant even though somebody is signed in
    // throughout.
    const std::optional<QString> owner = _ownerOf();
    const bool ownerChanged = owner != _sessionOwner;
    _sessionOwner = owner;
    _synchronize();
    const bool signedIn = _session && _session->isLoggedIn();
    if (!signedIn || ownerChanged) {
        _dismissDetached();
    }
}

void AppNavigationCoordinator::_handleAssistantChanged()
{
    _synchronize();
    if (_assistant && !_assistant->enabled()) {
        _dismissDetached();
    }
}

void AppNavigationCoordinator::_dismissDetached()
{
    // Signal handlers cannot wait for the closing to finish, so it runs detached.
    if (_presentation && _presentation->isAssistantShown()) {
        detach(_presentation->dismissAssistant());
    }
}

QCoro::Task<> AppNavigationCoordinator::openAssistant()
{
    OrvuNavigator* navigator = _navigator ? _navigator() : nullptr;
    if (!navigator || !_presentation) {
        co_return;
    }
    // The builder and the page's callbacks may run after this object is gone, so they hold a
    // guarded pointer and check it at each call.
    const QPointer<AppNavigationCoordinator> self(this);
    auto presenting = _presentation->presentAssistant(navigator, [self]() -> QWidget* {
        if (!self) {
            return nullptr;
        }
        auto* page = new AiAssistantPage(
            self->_assistant,
            [self](AssistantAction action, bool userConfirmed) -> QCoro::Task<> {
                // This lambda returns a task but is no coroutine itself, so the exception reaches
                // the caller at the call, before there is anything to await. An action that cannot
                // run has to be reported as failed, whereas the document callback below just
                // returns a task that does nothing.
                if (!self) {
                    throw AiAssistantActionException(QString());
                }
                return self->executeAssistantAction(std::move(action), userConfirmed);
            },
            self->_session ? self->_session->nativeActions() : nullptr,
            [self](AssistantStudyDocument document) -> QCoro::Task<> {
                if (!self) {
                    return []() -> QCoro::Task<> { co_return; }();
                }
                return self->openStudyDocument(std::move(document));
            });
        page->setProperty("routeName", kAssistantRouteName);
        return page;
    });
    co_await std::move(presenting);
}

QCoro::Task<> AppNavigationCoordinator::dismissAssistant()
{
    if (!_presentation) {
        co_return;
    }
    auto dismissing = _presentation->dismissAssistant();
    co_await std::move(dismissing);
}

QCoro::Task<> AppNavigationCoordinator::openStudyDocument(AssistantStudyDocument document)
{
    // Taken before the first wait, since either wait may outlast this object; no member may be
    // read afterwards without checking it.
    const QPointer<AppNavigationCoordinator> self(this);
    bool failed = false;
    try {
        auto dismissing = dismissAssistant();
        co_await std::move(dismissing);
        if (!self) {
            co_return;
        }
        // Thrown inside the try so that a missing hub ends in the same log line and snack bar as a
        // failed dismissal or opening. None of these failures reaches the caller.
        if (!_windows) {
            throw MissingPluginException(QStringLiteral("study windows are not available"));
        }
        // The manager lives in the coroutine's frame and so stays valid until the opening has
        // finished.
        const StudyWindowManager manager(_windows);
        auto opening = manager.open(std::move(document));
        co_await std::move(opening);
    } catch (...) {
        qCWarning(lcShell) << "opening the study workspace failed:" << currentFailureText();
        failed = true;
    }
    if (failed && self) {
        OrvuNavigator* navigator = _navigator ? _navigator() : nullptr;
        if (navigator) {
            OrvuMessenger::of(navigator).showSnackBar(
                { OrvuSnackContent::plain(kStudyWindowFailedMessage), std::chrono::milliseconds(4000) });
        }
    }
}

QCoro::Task<> AppNavigationCoordinator::executeAssistantAction(AssistantAction action, bool userConfirmed)
{
    // Failures pass through to the caller here, unlike in openStudyDocument().
    auto running = _executor->execute(std::move(action), userConfirmed);
    co_await std::move(running);
}

// May be called before the destructor calls it again: disconnecting a connection that is already
// gone has no effect. It only stops the listening; an open assistant is not closed.
void AppNavigationCoordinator::dispose()
{
    disconnect(_sessionListener);
    disconnect(_assistantListener);
}

} // namespace orvu
