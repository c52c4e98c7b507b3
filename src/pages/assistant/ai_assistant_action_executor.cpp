/*
 * Carries out an assistant action the user has agreed to. execute() refuses unconfirmed actions,
 * has prepare() check the action against the live session, and gives the result to _handOff(),
 * which opens a page, switches a tab, sets a reminder or passes on to _openMail(), _compose() or
 * _runQuiz(). The executor, the session lease or the navigator can go away while a coroutine is
 * suspended, so they are tested again after a wait and before anything new is shown. Refusals
 * travel as AiAssistantActionException through the awaited tasks, while a session that has ended
 * stops the run without a message.
 */
#include "pages/assistant/ai_assistant_action_executor.h"

#include "core/detach.h"
#include "core/failure_text.h"
#include "models/assistant/assistant_logging.h"
#include "models/assistant/assistant_tool_registry.h"
#include "pages/assistant/assistant_presentation_controller.h"
#include "pages/mail/compose_mail_page.h"
#include "pages/mail/mail_detail_page.h"
#include "pages/web/official_web_page.h"
#include "services/assistant/assistant_action_runtime.h"
#include "services/mail/mail_service.h"
#include "services/mail/mail_service_factory.h"
#include "state/ta_courses/ta_course_controller.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_toast.h"

#include <QHash>

#include <exception>

namespace orvu {

namespace {

using Kind = AssistantActionHandoffKind;

// [[noreturn]] is what lets callers dereference an optional right after the check that refuses its
// absence. Thrown inside a coroutine, the exception is kept in the task and surfaces where that
// task is awaited.
[[noreturn]] void refuse(const QString& message) { throw AiAssistantActionException(message); }

// The home tab's wording for a page this build cannot open yet.
QString notOpenYet(const QString& label) { return label + QStringLiteral("页面暂未开放，敬请期待"); }

// Raised by _openMail() when the freshly read message does not hold exactly one attachment with
// the expected part id and name.
const QString kAttachmentChanged = QStringLiteral("附件已变化，请重新打开邮件后再试。");
const QString kNoMailCredentials = QStringLiteral("当前登录状态无法读取邮箱。");

// Names match exactly after trimming: " inbox " gives the inbox, "Inbox" gives nothing. A missing
// name is looked up as the empty string, which is no key, so it also gives nothing.
std::optional<MailFolder> folderNamed(const std::optional<QString>& name)
{
    static const QHash<QString, MailFolder> folders { { QStringLiteral("inbox"), MailFolder::inbox },
        { QStringLiteral("sent"), MailFolder::sent }, { QStringLiteral("drafts"), MailFolder::drafts },
        { QStringLiteral("trash"), MailFolder::trash } };
    const auto found = folders.constFind(name.value_or(QString()).trimmed());
    return found == folders.constEnd() ? std::nullopt : std::optional<MailFolder>(*found);
}

// Dereferences the navigator without a test, so the caller must check it directly before the call;
// a QCoro task starts running at once, and that check still holds here. The pointer is taken by
// value because the caller does not wait for this coroutine and its own copy may be gone.
QCoro::Task<> pushDetached(QPointer<OrvuNavigator> navigator, QWidget* page)
{
    auto pushing = navigator->push(page);
    co_await std::move(pushing);
}

// Ends a service made for one hand-off; a failure to close is only logged.
QCoro::Task<> closeQuietly(std::shared_ptr<MailService> service)
{
    // Lets callers pass on whatever _newMailService() gave them without testing it first.
    if (!service) {
        co_return;
    }
    // Nothing may escape from here: _openMail() and _compose() call this while holding an earlier
    // exception, and a throw from close() would replace the one they are about to rethrow.
    try {
        auto closing = service->close();
        co_await std::move(closing);
    } catch (...) {
        qCWarning(lcAssistant) << "closing the hand-off mail service failed:" << currentFailureText();
    }
}

} // namespace

// The controllers are kept as QPointer and turn null when their objects are destroyed, which is
// why they are tested at the point of use. The navigator comes as a provider and is asked for
// again on each execute().
AiAssistantActionExecutor::AiAssistantActionExecutor(NavigatorProvider navigator, AppSessionController* session,
    AssistantPresentationController* presentation, TaCourseController* taCourses, RootShellController* shell,
    MailAssistantIntentController* mailIntent, AiAssistantActionExecutorOptions options)
    : _navigator(std::move(navigator))
    , _session(session)
    , _presentation(presentation)
    , _taCourses(taCourses)
    , _shell(shell)
    , _mailIntent(mailIntent)
    , _options(std::move(options))
{
    // A missing clock is filled in once here, so later readers of the options find one.
    if (!_options.clock) {
        _options.clock = Clock::system();
    }
}

// Coroutines may still be suspended at this point. Killing the liveness makes their tokens read
// false, and that is their sign not to touch members when they resume.
AiAssistantActionExecutor::~AiAssistantActionExecutor() { _alive.kill(); }

// Each call gives a service of its own that has to be closed. _openMail() closes it itself after
// the page's push has finished; _compose() leaves that to the page.
std::unique_ptr<MailService> AiAssistantActionExecutor::_newMailService() const
{
    return _options.mailServiceFactory ? _options.mailServiceFactory() : createPlatformMailService();
}

// A navigator that has gone away means there is nowhere to show the text, and the message is
// dropped.
void AiAssistantActionExecutor::_toast(const QPointer<OrvuNavigator>& navigator, const QString& text) const
{
    if (navigator) {
        OrvuToast::showInOverlay(navigator, text, OrvuToastKind::success);
    }
}

// Without a presentation controller there is nothing to dismiss and the hand-off simply goes on.
// Callers must test their own active() afterwards, because the session can end during this wait.
QCoro::Task<> AiAssistantActionExecutor::_dismiss()
{
    if (!_presentation) {
        co_return;
    }
    auto dismissing = _presentation->dismissAssistant();
    co_await std::move(dismissing);
}

// The caller must have checked the navigator just before. routeName is a reference that often
// names a temporary of the caller, so it may be read only before the first co_await; after that
// the temporary is gone. An object name the page already has is kept.
QCoro::Task<> AiAssistantActionExecutor::_pushRoute(
    QPointer<OrvuNavigator> navigator, QWidget* page, const QString& routeName)
{
    page->setProperty("routeName", routeName);
    if (page->objectName().isEmpty()) {
        page->setObjectName(routeName);
    }
    auto pushing = navigator->push(page);
    co_await std::move(pushing);
}

// Order matters: the cheap refusals come first, then preparation against live data, then the
// effect. Preparation is repeated here even if a preview was prepared earlier, because the
// session, the timeline or the mailbox may have changed while the user was deciding.
QCoro::Task<> AiAssistantActionExecutor::execute(AssistantAction action, bool userConfirmed)
{
    // Taken before the first wait, since _alive itself belongs to the object that may be
    // destroyed.
    const LivenessToken alive = _alive.token();
    const QPointer<OrvuNavigator> navigator = _navigator ? _navigator() : nullptr;
    if (!navigator) {
        refuse(kUnavailableMessage);
    }
    // The registry judges the action before its requiresConfirmation flag is relied on. prepare()
    // asks the same question again because it can also be called on its own.
    if (const std::optional<QString> refusal = AssistantToolRegistry::confirmationRefusal(action)) {
        refuse(*refusal);
    }
    if (action.requiresConfirmation && !userConfirmed) {
        refuse(kMustConfirmMessage);
    }
    auto preparing = prepare(std::move(action));
    PreparedAssistantAction prepared = co_await std::move(preparing);
    // The token is tested before anything else is read. A stale result means the session changed
    // during a wait, which ends the run silently instead of raising an error.
    if (!alive || prepared.status == AssistantActionPreparationStatus::stale) {
        co_return;
    }
    // The empty message is deliberate: the exception still tells the caller that the action did
    // not run.
    if (prepared.status == AssistantActionPreparationStatus::unsupported) {
        refuse(QString());
    }
    auto handing = _handOff(std::move(prepared), navigator);
    co_await std::move(handing);
}

// Goes through the hand-off kind twice. The first switch builds pages from the factories and
// checks the controllers, so a refusal arrives while the assistant is still open. The second
// switch dismisses the assistant where needed and takes the action. A new kind therefore needs a
// case in the second switch, and one in the first if it depends on something that may be absent.
QCoro::Task<> AiAssistantActionExecutor::_handOff(PreparedAssistantAction prepared, QPointer<OrvuNavigator> navigator)
{
    const LivenessToken alive = _alive.token();
    const std::optional<AppSessionLease> lease = prepared.lease;
    // Captures by reference, so each call reads the present state. The liveness token comes first
    // and short-circuits the rest; callers likewise test active() before members such as _shell.
    const auto active = [&] { return alive && lease && lease->isActive() && navigator; };
    if (!active()) {
        co_return;
    }
    // Pages of other features: a missing one is refused before anything is shown or dismissed.
    QWidget* page = nullptr;
    QString routeName;
    // Refuses when the factory is missing or returned null; otherwise remembers the page and its
    // route name for the push in the second switch.
    const auto built = [&](QWidget* made, const QString& route, const QString& label) {
        if (!made) {
            refuse(notOpenYet(label));
        }
        page = made;
        routeName = route;
    };
    // The optionals dereferenced in these cases are filled by _prepareKind() for exactly these
    // kinds; a new branch there must keep to that.
    switch (prepared.handoff) {
    case Kind::assignmentDetail:
    case Kind::assignmentFileUpload:
    case Kind::assignmentOnlineText: {
        AssistantTimelineDetailRequest request;
        request.session = _session;
        request.item = *prepared.timelineItem;
        // A plain view of the assignment gets no detail, while upload and online text pass on the
        // detail that was just checked.
        if (prepared.handoff != Kind::assignmentDetail) {
            request.detail = prepared.timelineDetail;
        }
        if (prepared.handoff == Kind::assignmentOnlineText) {
            request.initialOnlineText = prepared.onlineText;
        }
        if (prepared.handoff == Kind::assignmentFileUpload) {
            request.files = prepared.uploadFiles;
            // With no prepared files the page starts by opening the file picker; with two files it
            // starts with those two and no picker.
            request.openFilePicker = prepared.uploadFiles.isEmpty();
        }
        built(_options.timelineDetailPageFactory ? _options.timelineDetailPageFactory(request) : nullptr,
            QStringLiteral("TimelineDetailPage"), QStringLiteral("作业详情"));
        break;
    }
    case Kind::courseDetail:
    case Kind::courseBatchDownload: {
        AssistantCourseDetailRequest request;
        request.session = _session;
        request.course = *prepared.course;
        if (prepared.handoff == Kind::courseBatchDownload) {
            request.automaticallySelectSafeFiles = true;
            request.scope = prepared.action.courseFileScope.value_or(AssistantCourseFileScope::all);
        }
        built(_options.courseDetailPageFactory ? _options.courseDetailPageFactory(request) : nullptr,
            QStringLiteral("CourseDetailPage"), QStringLiteral("课程详情"));
        break;
    }
    case Kind::campusPlace:
        built(_options.campusNavigationPageFactory
                ? _options.campusNavigationPageFactory({ prepared.placeQuery, lease->username() })
                : nullptr,
            QStringLiteral("CampusNavigationPage"), QStringLiteral("校园导航"));
        break;
    case Kind::taCourseManager:
        // The intent is copied into a shared, constant object, so it does not depend on this
        // coroutine's frame. A TA course controller that has gone away is refused like a missing
        // factory.
        built(_options.taCourseManagerPageFactory && _taCourses ? _options.taCourseManagerPageFactory(
                  _taCourses, std::make_shared<const AssistantTaCourseIntent>(*prepared.taCourseIntent))
                                                                : nullptr,
            QStringLiteral("TaCourseManagerPage"), QStringLiteral("TA课管理"));
        break;
    case Kind::mailMutation:
        // Checked here so the refusal comes before the assistant is dismissed, and again after the
        // wait, when either object may have been destroyed.
        if (!_mailIntent || !_shell) {
            refuse(kUnavailableMessage);
        }
        break;
    case Kind::appTab:
        if (!_shell) {
            refuse(kUnavailableMessage);
        }
        break;
    default:
        break;
    }
    // The page is not on screen yet: it goes with this frame unless it is pushed.
    std::unique_ptr<QWidget> pending(page);

    switch (prepared.handoff) {
    case Kind::none:
        co_return;
    case Kind::appTab: {
        auto dismissing = _dismiss();
        co_await std::move(dismissing);
        if (active() && _shell) {
            _shell->selectTab(*prepared.appTab);
        }
        co_return;
    }
    case Kind::officialPage: {
        auto dismissing = _dismiss();
        co_await std::move(dismissing);
        // The page is created only after this check, so a session that ended during the dismissal
        // leaves no page behind.
        if (!active()) {
            co_return;
        }
        auto pushing
            = _pushRoute(navigator, new OfficialWebPage(prepared.pageTitle, prepared.pageUri->toString(), _session),
                QStringLiteral("OfficialWebPage"));
        co_await std::move(pushing);
        co_return;
    }
    case Kind::courseDetail:
        // prepareCoursePack shares the plain course page with openCourse and is told apart only by
        // the action type. Its notice is shown, then the case falls through to the common push.
        if (prepared.action.type == AssistantActionType::prepareCoursePack) {
            _toast(navigator, prepared.notice);
        }
        [[fallthrough]];
    case Kind::assignmentDetail:
    case Kind::assignmentFileUpload:
    case Kind::assignmentOnlineText:
    case Kind::courseBatchDownload:
    case Kind::campusPlace:
    case Kind::taCourseManager: {
        auto dismissing = _dismiss();
        co_await std::move(dismissing);
        // Returning here destroys the unpushed page through pending.
        if (!active()) {
            co_return;
        }
        // The navigator owns it from here.
        auto pushing = _pushRoute(navigator, pending.release(), routeName);
        co_await std::move(pushing);
        co_return;
    }
    case Kind::mailDetail:
    case Kind::mailAttachment: {
        // Has to be read before prepared is moved into the call, because the order in which
        // arguments are evaluated is not fixed.
        const bool attachment = prepared.handoff == Kind::mailAttachment;
        auto opening = _openMail(std::move(prepared), navigator, attachment);
        co_await std::move(opening);
        co_return;
    }
    case Kind::mailMutation: {
        auto dismissing = _dismiss();
        co_await std::move(dismissing);
        if (active() && _mailIntent && _shell) {
            // The intent is set before the tab is switched, so it is already in place when the
            // mail tab comes up.
            _mailIntent->setPendingIntent(*prepared.mailIntent);
            _shell->selectTab(AppTab::mail);
        }
        co_return;
    }
    case Kind::mailCompose: {
        auto composing = _compose(std::move(prepared), navigator);
        co_await std::move(composing);
        co_return;
    }
    // The assistant stays open for reminders; only a toast reports success.
    case Kind::localNotification: {
        auto scheduling = _session->scheduleAssistantReminder(
            prepared.reminderTitle, prepared.reminderBody, *prepared.reminderTime);
        const std::optional<QString> failure = co_await std::move(scheduling);
        // Only the executor's life is tested at this point, so a failure text is still raised if
        // the session ended during the wait. Absent and empty texts both count as success.
        if (!alive) {
            co_return;
        }
        if (failure && !failure->isEmpty()) {
            refuse(*failure);
        }
        if (active()) {
            _toast(navigator, kReminderSetMessage);
        }
        co_return;
    }
    case Kind::quizMutation: {
        auto running = _runQuiz(std::move(prepared), navigator);
        co_await std::move(running);
        co_return;
    }
    }
}

// Checks the reference, dismisses the assistant, reads the message afresh and pushes the detail
// page only if the server's answer is the message that was asked for. The mail service lives for
// this one hand-off and is closed on success, failure and a lost session alike.
QCoro::Task<> AiAssistantActionExecutor::_openMail(
    PreparedAssistantAction prepared, QPointer<OrvuNavigator> navigator, bool attachment)
{
    const LivenessToken alive = _alive.token();
    const std::optional<AppSessionLease> lease = prepared.lease;
    const auto active = [&] { return alive && lease && lease->isActive() && navigator; };
    const AssistantAction& action = prepared.action;

    // The reference once more, as the mail page will read it.
    const std::optional<MailFolder> folder = folderNamed(action.mailFolder);
    if (!action.mailUid || *action.mailUid <= 0 || !action.mailboxUidValidity || *action.mailboxUidValidity <= 0
        || !folder) {
        refuse(kMailReferenceMessage);
    }
    const qint64 uid = *action.mailUid;
    const qint64 uidValidity = *action.mailboxUidValidity;
    const QString partId = action.mailPartId.value_or(QString()).trimmed();
    const QString attachmentName = action.attachmentName.value_or(QString()).trimmed();
    // An attachment action carries a different identity that includes the part id, which prepare()
    // has compared; its part and name are matched against the message below. The folder text can
    // be dereferenced because folderNamed() only resolves a name that is present.
    if (!attachment
        && action.targetIdentity.value_or(QString()).trimmed()
            != AssistantActionRuntime::mailIdentity(action.mailFolder->trimmed(), uid, uidValidity)) {
        refuse(kMailReferenceMessage);
    }
    auto dismissing = _dismiss();
    co_await std::move(dismissing);
    if (!active()) {
        co_return;
    }
    auto loading = _session->loadMailAccessCredentials();
    const std::optional<MailAccessCredentials> credentials = co_await std::move(loading);
    if (!active()) {
        co_return;
    }
    if (!credentials) {
        refuse(kNoMailCredentials);
    }

    const std::shared_ptr<MailService> service(_newMailService());
    // co_await is not allowed inside a catch handler, so the exception is stored, the service is
    // closed, and only then is it rethrown.
    std::exception_ptr failure;
    try {
        auto reading = service->readMessage(*credentials, uidValidity, *folder, uid);
        const MailMessageDetail detail = co_await std::move(reading);
        // An ended session skips the block instead of returning, so that control still reaches the
        // closing of the service.
        if (active()) {
            // When a mailbox's UIDVALIDITY changes, the same UID may name another message, so all
            // three values have to agree.
            if (detail.uid != uid || detail.folder != *folder || detail.mailboxUidValidity != uidValidity) {
                refuse(kMailReferenceMessage);
            }
            if (attachment) {
                // Exactly one match is required: none means the attachment is gone, two would
                // leave open which one was meant.
                int matches = 0;
                for (const MailAttachment& candidate : detail.attachments) {
                    if (candidate.partId.trimmed() == partId && candidate.name.trimmed() == attachmentName) {
                        ++matches;
                    }
                }
                if (matches != 1) {
                    refuse(kAttachmentChanged);
                }
            }
            MailDetailPageOptions options;
            options.mailService = service;
            options.credentials = *credentials;
            options.initialDetail = detail;
            options.formatTime
                = [](const QDateTime& time) { return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")); };
            options.nativeActions = _options.nativeActions;
            if (attachment) {
                options.initialAttachmentPartId = partId;
                options.initialAttachmentName = attachmentName;
            }
            const MailAccessCredentials replyCredentials = *credentials;
            // The reply callback holds the service weakly, so it does not keep it alive by itself;
            // if the service has gone, replying does nothing. The other captures are copies,
            // because the callback can run after this function's locals have gone.
            const std::weak_ptr<MailService> replyService = service;
            options.openReply = [lease, navigator, replyService, replyCredentials](const MailMessageDetail& message) {
                const std::shared_ptr<MailService> borrowed = replyService.lock();
                if (!borrowed || !lease || !lease->isActive() || !navigator) {
                    return;
                }
                ComposeMailPageOptions compose;
                compose.mailService = borrowed;
                compose.credentials = replyCredentials;
                compose.replyTo = message;
                detach(pushDetached(navigator, new ComposeMailPage(std::move(compose))));
            };
            auto* page = new MailDetailPage(std::move(options));
            // Nothing of the message stays on screen, and no attachment opens, once the session
            // it was read with has ended.
            if (_session) {
                // The page is the context object, so the connection ends with it. The lease needs
                // no presence test here, since active() has already required one.
                QObject::connect(_session.data(), &SessionOwnerSource::changed, page, [lease, navigator, page] {
                    if (!lease->isActive() && navigator) {
                        navigator->popRoute(page);
                    }
                });
            }
            auto pushing = _pushRoute(navigator, page, QStringLiteral("MailDetailPage"));
            co_await std::move(pushing);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    auto closing = closeQuietly(service);
    co_await std::move(closing);
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// Ownership of the service changes hands in the middle: until the page exists this function has to
// close it, afterwards the page does.
QCoro::Task<> AiAssistantActionExecutor::_compose(PreparedAssistantAction prepared, QPointer<OrvuNavigator> navigator)
{
    const LivenessToken alive = _alive.token();
    const std::optional<AppSessionLease> lease = prepared.lease;
    const auto active = [&] { return alive && lease && lease->isActive() && navigator; };
    auto dismissing = _dismiss();
    co_await std::move(dismissing);
    if (!active() || !prepared.credentials) {
        co_return;
    }
    const std::shared_ptr<MailService> service(_newMailService());
    QWidget* page = nullptr;
    std::exception_ptr failure;
    // Only the building of the page is guarded. If it throws, no page exists to close the service,
    // so that happens below, outside the handler because of the co_await.
    try {
        ComposeMailPageOptions options;
        options.mailService = service;
        options.credentials = *prepared.credentials;
        options.initialTo = prepared.recipient;
        options.initialSubject = prepared.subject;
        options.initialBody = prepared.body;
        options.ownsMailService = true;
        options.assistantReview = true;
        page = new ComposeMailPage(std::move(options));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        auto closing = closeQuietly(service);
        co_await std::move(closing);
        std::rethrow_exception(failure);
    }
    // From here the page closes the service when it goes.
    auto pushing = _pushRoute(navigator, page, QStringLiteral("ComposeMailPage"));
    co_await std::move(pushing);
}

// Runs the quiz step directly, without dismissing the assistant. Drafts and snapshot come from the
// preparation execute() has just made, and a failure in the session call goes straight up to the
// caller.
QCoro::Task<> AiAssistantActionExecutor::_runQuiz(PreparedAssistantAction prepared, QPointer<OrvuNavigator> navigator)
{
    const LivenessToken alive = _alive.token();
    const std::optional<AppSessionLease> lease = prepared.lease;
    const auto active = [&] { return alive && lease && lease->isActive() && navigator; };
    QString done;
    switch (prepared.action.type) {
    case AssistantActionType::startQuizAttempt: {
        auto starting = _session->startQuizAttempt(*prepared.timelineItem);
        co_await std::move(starting);
        done = QStringLiteral("Quiz 已开始，可继续让Mirel读取题目");
        break;
    }
    case AssistantActionType::saveQuizAnswers: {
        auto saving = _session->saveQuizAttempt(prepared.quizDrafts, *prepared.quizSnapshot);
        co_await std::move(saving);
        done = QStringLiteral("Quiz 答案已保存，尚未交卷");
        break;
    }
    case AssistantActionType::submitQuizAttempt: {
        auto finishing = _session->finishQuizAttempt(prepared.quizDrafts, *prepared.quizSnapshot);
        co_await std::move(finishing);
        done = QStringLiteral("Quiz 已最终提交");
        break;
    }
    default:
        // _prepareKind() gives the quizMutation kind only for the three types above.
        refuse(QStringLiteral("Quiz 操作类型无效。"));
    }
    // The step has already taken effect by now, so a session that ended meanwhile costs only the
    // toast.
    if (active()) {
        _toast(navigator, done);
    }
}

} // namespace orvu
