#pragma once

#include "models/moodle/course_content_section.h"
#include "models/moodle/course_summary.h"
#include "models/moodle/quiz_attempt_snapshot.h"
#include "models/moodle/timeline_detail_data.h"
#include "models/moodle/timeline_item.h"
#include "models/timetable/timetable_data.h"
#include "models/unisys/portal_account_profile.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

namespace orvu {

class AppSessionController;

// What the assistant's context builder reads of the session and asks of it. In the application
// this is the session controller (AppSessionContextSource); tests give doubles.
class AssistantContextSessionSource {
public:
    virtual ~AssistantContextSessionSource() = default;

    // Empty when nobody is signed in.
    [[nodiscard]] virtual QString username() const = 0;
    [[nodiscard]] virtual QList<CourseSummary> courses() const = 0;
    [[nodiscard]] virtual QList<TimelineItem> timeline() const = 0;
    [[nodiscard]] virtual std::optional<TimetableData> timetable() const = 0;
    [[nodiscard]] virtual std::optional<PortalAccountProfile> portalProfile() const = 0;

    [[nodiscard]] virtual QCoro::Task<> ensureTimetableLoaded() = 0;
    [[nodiscard]] virtual QCoro::Task<QList<CourseContentSection>> loadCourseContents(qint64 courseId) = 0;
    [[nodiscard]] virtual QCoro::Task<QStringList> loadCourseTeacherNames(qint64 courseId) = 0;
    [[nodiscard]] virtual QCoro::Task<TimelineDetailData> loadTimelineDetail(TimelineItem item) = 0;
    [[nodiscard]] virtual QCoro::Task<QuizAttemptSnapshot> loadQuizAttempt(TimelineItem quiz) = 0;
};

// The session controller as the builder's source (not owned). Once the controller is gone it
// reads as signed out and every load fails.
class AppSessionContextSource final : public AssistantContextSessionSource {
public:
    explicit AppSessionContextSource(AppSessionController* controller);

    [[nodiscard]] QString username() const override;
    [[nodiscard]] QList<CourseSummary> courses() const override;
    [[nodiscard]] QList<TimelineItem> timeline() const override;
    [[nodiscard]] std::optional<TimetableData> timetable() const override;
    [[nodiscard]] std::optional<PortalAccountProfile> portalProfile() const override;

    [[nodiscard]] QCoro::Task<> ensureTimetableLoaded() override;
    [[nodiscard]] QCoro::Task<QList<CourseContentSection>> loadCourseContents(qint64 courseId) override;
    [[nodiscard]] QCoro::Task<QStringList> loadCourseTeacherNames(qint64 courseId) override;
    [[nodiscard]] QCoro::Task<TimelineDetailData> loadTimelineDetail(TimelineItem item) override;
    [[nodiscard]] QCoro::Task<QuizAttemptSnapshot> loadQuizAttempt(TimelineItem quiz) override;

private:
    [[nodiscard]] AppSessionController& _require() const;
    QPointer<AppSessionController> _controller;
};

} // namespace orvu
