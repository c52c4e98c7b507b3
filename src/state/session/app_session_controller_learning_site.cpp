#include "state/session/app_session_controller.h"
#include "state/session/app_session_controller_support.h"

#include "core/detach.h"
#include "core/failure_text.h"
#include "services/moodle/moodle_api_client.h"
#include "services/reminders/deadline_reminder_service.h"
#include "services/session/credential_store.h"
#include "services/session/session_logging.h"

#include <exception>
#include <functional>
#include <utility>

namespace orvu {

using namespace session_support;

// The guarded call of every learning-site operation: a silent re-sign-in for an expired token,
// retries for retryable errors.

template <typename T>
QCoro::Task<T> AppSessionController::_withSessionRetry(std::function<QCoro::Task<T>(AuthSession)> operation)
{
    const AuthOperation op = _beginOperation();
    if (!_session) {
        throw MoodleApiException(kSignInFirst);
    }
    AuthSession current = *_session;
    std::shared_ptr<Delay> delay = _services.delay;
    bool refreshed = false;
    int retries = 0;
    while (true) {
        std::exception_ptr failure;
        bool tokenError = false;
        bool retryable = false;
        try {
            if constexpr (std::is_void_v<T>) {
                co_await operation(current);
                if (!op.holds()) {
                    throw MoodleApiException(kSessionChanged);
                }
                co_return;
            } else {
                T result = co_await operation(current);
                if (!op.holds()) {
                    throw MoodleApiException(kSessionChanged);
                }
                co_return result;
            }
        } catch (const MoodleApiException& error) {
            failure = std::current_exception();
            tokenError = isTokenError(error);
            retryable = error.retryable();
        }
        if (!op.holds()) {
            std::rethrow_exception(failure);
        }
        if (!refreshed && tokenError) {
            refreshed = true;
            std::shared_ptr<const AuthSession> fresh = co_await op.controller->_refreshSessionFromSavedCredentials();
            if (fresh && op.holds()) {
                current = *fresh;
                continue;
            }
            std::rethrow_exception(failure);
        }
        if (!retryable || retries >= 2) {
            std::rethrow_exception(failure);
        }
        ++retries;
        co_await delay->wait(backOff(retries));
        if (!op.holds()) {
            throw MoodleApiException(kSessionChanged);
        }
    }
}

template <typename T>
QCoro::Task<T> AppSessionController::_passThrough(
    QString messageWithoutSession, std::function<QCoro::Task<T>(AuthSession)> operation)
{
    if (!_session) {
        throw MoodleApiException(messageWithoutSession);
    }
    if constexpr (std::is_void_v<T>) {
        co_await _withSessionRetry<T>(std::move(operation));
    } else {
        T result = co_await _withSessionRetry<T>(std::move(operation));
        co_return result;
    }
}

// ---------------------------------------------------------------------------------------------
// Learning-site loads

QCoro::Task<> AppSessionController::_synchronizeReminders(QList<TimelineItem> items)
{
    if (!_deadlineRemindersEnabled || !_services.reminders) {
        co_return;
    }
    std::shared_ptr<DeadlineReminderService> reminders = _services.reminders;
    try {
        co_await reminders->synchronize(std::move(items));
    } catch (...) {
        qCWarning(lcSession) << "synchronizing the deadline reminders failed:" << currentFailureText();
    }
}

template <typename T>
QCoro::Task<> AppSessionController::_refreshList(bool AppSessionController::*busyFlag,
    std::optional<QString> messageWithoutSession, QString fallbackMessage,
    std::function<QCoro::Task<T>(AuthSession)> call, std::function<void(T)> store)
{
    if (!_session) {
        if (messageWithoutSession) {
            _errorMessage = std::move(messageWithoutSession);
            _notify();
        }
        co_return;
    }
    const AuthOperation op = _beginOperation();
    this->*busyFlag = true;
    _errorMessage.reset();
    _notify();
    std::optional<QString> failure;
    try {
        T result = co_await _withSessionRetry<T>(std::move(call));
        if (op.holds()) {
            store(std::move(result));
        }
    } catch (const MoodleApiException& error) {
        failure = error.message();
    } catch (...) {
        qCWarning(lcSession) << "a learning-site load failed:" << currentFailureText();
        failure = fallbackMessage;
    }
    if (failure && op.holds()) {
        _errorMessage = std::move(failure);
        _notify();
    }
    // Only the operation of the current generation clears its flag; a newer one owns it now.
    if (op.ownsGeneration()) {
        this->*busyFlag = false;
        _notify();
    }
}

QCoro::Task<> AppSessionController::refreshTimeline()
{
    std::shared_ptr<MoodleApiClient> moodle = _services.moodle;
    return _refreshList<QList<TimelineItem>>(
        &AppSessionController::_isLoadingTimeline, kSignInFirst, QStringLiteral("Timeline 拉取失败，请稍后重试。"),
        [moodle](AuthSession session) { return moodle->fetchAllTimeline(session.token); },
        [this](QList<TimelineItem> items) {
            _timeline = items;
            _notify();
            detach(_synchronizeReminders(std::move(items)));
        });
}

QCoro::Task<> AppSessionController::refreshCourses()
{
    std::shared_ptr<MoodleApiClient> moodle = _services.moodle;
    return _refreshList<QList<CourseSummary>>(
        &AppSessionController::_isLoadingCourses, std::nullopt, QStringLiteral("课程列表加载失败，请稍后重试。"),
        [moodle](AuthSession session) { return moodle->fetchMyCourses(session.token, session.userId); },
        [this](QList<CourseSummary> courses) {
            _courses = std::move(courses);
            _notify();
        });
}

QCoro::Task<> AppSessionController::refreshRecentCourses()
{
    std::shared_ptr<MoodleApiClient> moodle = _services.moodle;
    // Fetched for its effect on the busy state and the error only; the list is not kept.
    return _refreshList<QList<RecentCourse>>(
        &AppSessionController::_isLoadingRecentCourses, std::nullopt,
        QStringLiteral("最近访问课程加载失败，请稍后重试。"),
        [moodle](AuthSession session) { return moodle->fetchRecentCourses(session.token, session.userId); },
        [](QList<RecentCourse>) {});
}

// ---------------------------------------------------------------------------------------------
// Learning-site pass-through operations: the client call with the session's token as its last
// argument, through the guarded call.

template <typename T, typename... Params, typename... Args>
QCoro::Task<T> AppSessionController::_siteCall(
    QString messageWithoutSession, QCoro::Task<T> (MoodleApiClient::*call)(Params...), Args... args)
{
    std::shared_ptr<MoodleApiClient> moodle = _services.moodle;
    return _passThrough<T>(std::move(messageWithoutSession),
        [moodle, call, args...](AuthSession session) { return ((*moodle).*call)(args..., session.token); });
}

QCoro::Task<QList<CourseContentSection>> AppSessionController::loadCourseContents(qint64 courseId)
{
    return _siteCall(QStringLiteral("请先登录后查看课程内容。"), &MoodleApiClient::fetchCourseContents, courseId);
}

QCoro::Task<QStringList> AppSessionController::loadCourseTeacherNames(qint64 courseId)
{
    return _siteCall(QStringLiteral("请先登录后查看课程教师。"), &MoodleApiClient::fetchCourseTeacherNames, courseId);
}

QString AppSessionController::learningSiteBaseUrl() const
{
    return _services.moodle ? _services.moodle->baseUrl() : QString();
}

QCoro::Task<TimelineDetailData> AppSessionController::loadTimelineDetail(TimelineItem item)
{
    std::shared_ptr<MoodleApiClient> moodle = _services.moodle;
    return _passThrough<TimelineDetailData>(
        QStringLiteral("请先登录后查看详情。"), [moodle, item](AuthSession session) {
            return moodle->fetchTimelineDetail(item, session.token, session.siteFunctions);
        });
}

QCoro::Task<QList<ForumPost>> AppSessionController::loadForumDiscussionPosts(qint64 discussionId)
{
    return _siteCall(
        QStringLiteral("请先登录后查看讨论内容。"), &MoodleApiClient::fetchForumDiscussionPosts, discussionId);
}

QCoro::Task<> AppSessionController::submitAssignmentOnlineText(qint64 assignmentId, QString text)
{
    return _siteCall(QStringLiteral("请先登录后提交作业。"), &MoodleApiClient::submitAssignmentOnlineText, assignmentId,
        std::move(text));
}

QCoro::Task<> AppSessionController::submitAssignmentFiles(qint64 assignmentId, QList<UploadFilePayload> files)
{
    return _siteCall(QStringLiteral("请先登录后提交作业。"), &MoodleApiClient::submitAssignmentFiles, assignmentId,
        std::move(files));
}

QCoro::Task<QuizAttemptSnapshot> AppSessionController::loadQuizAttempt(TimelineItem quiz)
{
    return _siteCall(QStringLiteral("请先登录后读取测验。"), &MoodleApiClient::fetchQuizAttempt, std::move(quiz));
}

QCoro::Task<QuizAttemptSnapshot> AppSessionController::startQuizAttempt(TimelineItem quiz)
{
    return _siteCall(QStringLiteral("请先登录后开始测验。"), &MoodleApiClient::startQuizAttempt, std::move(quiz));
}

QCoro::Task<> AppSessionController::saveQuizAttempt(QList<QuizAnswerDraft> drafts, QuizAttemptSnapshot snapshot)
{
    return _siteCall(QStringLiteral("请先登录后保存测验答案。"), &MoodleApiClient::saveQuizAttempt, std::move(drafts),
        std::move(snapshot));
}

QCoro::Task<> AppSessionController::finishQuizAttempt(QList<QuizAnswerDraft> drafts, QuizAttemptSnapshot snapshot)
{
    return _siteCall(QStringLiteral("请先登录后提交测验。"), &MoodleApiClient::finishQuizAttempt, std::move(drafts),
        std::move(snapshot));
}

// ---------------------------------------------------------------------------------------------
// Web session, mail credentials and assistant reminders

QCoro::Task<WebSessionSnapshot> AppSessionController::prepareWebSession()
{
    const AuthOperation op = _beginOperation();
    if (_isSigningOut()) {
        throw MoodleApiException(kSignOutRunning);
    }
    // A study window builds its web session from the stored credentials alone.
    if (_scope == AppSessionScope::app && !_session) {
        std::shared_ptr<const AuthSession> ignored = co_await _refreshSessionFromSavedCredentials();
        Q_UNUSED(ignored);
    }
    std::optional<Credentials> credentials;
    if (op.holds()) {
        credentials = co_await _currentCredentials();
    }
    if (!credentials || !op.holds()) {
        throw MoodleApiException(QStringLiteral("请先登录后再加载官网页面。"));
    }
    std::shared_ptr<MoodleApiClient> moodle = _services.moodle;
    std::optional<WebSessionSnapshot> snapshot;
    std::exception_ptr failure;
    try {
        WebSessionSnapshot prepared = co_await moodle->prepareWebSession(credentials->username, credentials->password);
        snapshot = std::move(prepared);
    } catch (...) {
        failure = std::current_exception();
    }
    // Whatever the preparation ended with, a page of an older session must not get its cookies.
    if (!op.holds()) {
        moodle->clearWebSession();
        throw MoodleApiException(kSessionChangedReopen);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return std::move(*snapshot);
}

QCoro::Task<std::optional<MailAccessCredentials>> AppSessionController::loadMailAccessCredentials()
{
    if (_scope == AppSessionScope::studyWindow) {
        co_return std::nullopt;
    }
    std::optional<Credentials> credentials = co_await _currentCredentials();
    if (!credentials) {
        co_return std::nullopt;
    }
    co_return MailAccessCredentials::fromUserId(credentials->username, credentials->password);
}

QCoro::Task<std::optional<QString>> AppSessionController::scheduleAssistantReminder(
    QString title, QString body, Instant time)
{
    std::optional<AppSessionLease> lease = captureSessionLease();
    if (!lease) {
        co_return QStringLiteral("请先登录后再让Mirel设置提醒。");
    }
    std::shared_ptr<DeadlineReminderService> reminders = _services.reminders;
    std::optional<QString> refusal;
    try {
        refusal = co_await reminders->scheduleAssistantReminder(title, time, body);
    } catch (...) {
        qCWarning(lcSession) << "scheduling an assistant reminder failed:" << currentFailureText();
        co_return QStringLiteral("提醒设置失败，请稍后重试。");
    }
    if (refusal) {
        co_return refusal;
    }
    if (!lease->isActive()) {
        co_return QStringLiteral("登录状态已变化，请重新设置提醒。");
    }
    co_return std::nullopt;
}

} // namespace orvu
