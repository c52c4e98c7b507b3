/*
 * Answers session reads and load requests by passing them to the session controller, held through
 * a QPointer that turns null when the controller is destroyed. Plain reads then fall back to empty
 * values, while the loads go through _require() and fail. The timetable wait differs from both:
 * without a controller it completes with nothing done.
 */
#include "state/assistant/assistant_context_session_source.h"

#include "core/exceptions.h"
#include "state/session/app_session_controller.h"

namespace orvu {

AppSessionContextSource::AppSessionContextSource(AppSessionController* controller)
    : _controller(controller)
{
}

// Turns a missing controller into an exception. Called inside the load coroutines, it reaches the
// caller when the task is awaited, not when the load is called.
AppSessionController& AppSessionContextSource::_require() const
{
    if (!_controller) {
        throw OrvuError(QStringLiteral("请先登录"));
    }
    return *_controller;
}

QString AppSessionContextSource::username() const { return _controller ? _controller->username() : QString(); }

QList<CourseSummary> AppSessionContextSource::courses() const
{
    return _controller ? _controller->courses() : QList<CourseSummary>();
}

QList<TimelineItem> AppSessionContextSource::timeline() const
{
    return _controller ? _controller->timeline() : QList<TimelineItem>();
}

std::optional<TimetableData> AppSessionContextSource::timetable() const
{
    return _controller ? _controller->timetable() : std::nullopt;
}

std::optional<PortalAccountProfile> AppSessionContextSource::portalProfile() const
{
    return _controller ? _controller->portalProfile() : std::nullopt;
}

QCoro::Task<> AppSessionContextSource::ensureTimetableLoaded()
{
    // Completion does not prove that a timetable exists, so callers still have to check the
    // optional from timetable().
    if (_controller) {
        co_await _controller->ensureTimetableLoaded();
    }
}

QCoro::Task<QList<CourseContentSection>> AppSessionContextSource::loadCourseContents(qint64 courseId)
{
    QList<CourseContentSection> sections = co_await _require().loadCourseContents(courseId);
    co_return sections;
}

QCoro::Task<QStringList> AppSessionContextSource::loadCourseTeacherNames(qint64 courseId)
{
    QStringList names = co_await _require().loadCourseTeacherNames(courseId);
    co_return names;
}

QCoro::Task<TimelineDetailData> AppSessionContextSource::loadTimelineDetail(TimelineItem item)
{
    TimelineDetailData detail = co_await _require().loadTimelineDetail(std::move(item));
    co_return detail;
}

QCoro::Task<QuizAttemptSnapshot> AppSessionContextSource::loadQuizAttempt(TimelineItem quiz)
{
    QuizAttemptSnapshot attempt = co_await _require().loadQuizAttempt(std::move(quiz));
    co_return attempt;
}

} // namespace orvu
