#pragma once

#include "core/clock.h"
#include "models/assistant/assistant_context_payload.h"
#include "services/calendar/academic_calendar_service.h"
#include "state/assistant/assistant_context_page_source.h"
#include "state/assistant/assistant_context_session_source.h"
#include "state/ta_courses/ta_course_controller.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace orvu {

// The builder met a state that no longer fits the request (an item id that names no single
// timeline item, an item that is not a quiz).
class AssistantContextStateException : public OrvuError {
public:
    using OrvuError::OrvuError;
};

// Sections loaded by the caller before a build; each may be none.
struct AssistantContextLoadedSections {
    std::optional<AssistantAcademicCalendarContext> academicCalendar;
    std::optional<AssistantCurrentLocationContext> currentLocation;
    std::optional<AssistantIveltaCourseCatalogContext> iveltaCourseCatalog;
    std::optional<AssistantIveltaActivityContext> iveltaActivity;
    std::optional<AssistantIveltaQuizAttemptContext> iveltaQuizAttempt;
    std::optional<QList<AssistantMailSummaryContext>> mailSummaries;
};

// Turns the application's live data into the sections of a question's context. Keeps nothing
// between calls: every call reads the live state again. Every list has a fixed maximum and every
// text is trimmed, its white space collapsed and cut to a fixed length.
class AssistantContextBuilder {
public:
    struct Options {
        std::shared_ptr<AssistantContextSessionSource> session; // required
        std::shared_ptr<AssistantContextPageSource> pages; // required
        QPointer<TaCourseController> taCourses; // none reads as no entries
        OfficialAcademicCalendarRepository::Options calendar;
        std::shared_ptr<Clock> clock; // default: the system clock
    };

    explicit AssistantContextBuilder(Options options);

    [[nodiscard]] AssistantContextPayload build(
        const QList<AssistantContextSource>& sources, const AssistantContextLoadedSections& loaded = {}) const;
    // The sources that have data now, in canonical order of the rules.
    [[nodiscard]] QList<AssistantContextSource> availableSources() const;
    // The available ones and those that can be loaded on demand.
    [[nodiscard]] QList<AssistantContextSource> planningSources() const;

    // Never fails: the repository falls back to its fixed bundle.
    [[nodiscard]] QCoro::Task<AssistantAcademicCalendarContext> loadAcademicCalendar();
    // Fails only when a course load reports that the sign-in is gone.
    [[nodiscard]] QCoro::Task<AssistantIveltaCourseCatalogContext> loadIveltaCourseCatalog(
        QString question, std::optional<bool> includeDetails = std::nullopt);
    [[nodiscard]] QCoro::Task<AssistantIveltaActivityContext> loadIveltaActivity(QString itemId);
    [[nodiscard]] QCoro::Task<AssistantIveltaQuizAttemptContext> loadIveltaQuizAttempt(QString itemId);
    [[nodiscard]] QCoro::Task<QList<AssistantMailSummaryContext>> loadMailSummaries();
    [[nodiscard]] QCoro::Task<TaCourseMutationResult> ensureTaCoursesLoaded();

    [[nodiscard]] AssistantContextSessionSource& session() const { return *_session; }

    // Helpers with rules of their own, public for their tests.
    // Trimmed, white space collapsed, at most n UTF-16 units and never half a surrogate pair.
    [[nodiscard]] static QString limit(const QString& text, qsizetype n);
    [[nodiscard]] static bool courseMatches(
        const TimetableCourse& course, const QString& fullName, const QString& shortName);
    [[nodiscard]] static QStringList teacherNames(const QString& text);
    // The "id" query parameter of a course-module address, or empty.
    [[nodiscard]] static QString courseModuleId(const QString& url);
    // The courses a catalog question is about.
    [[nodiscard]] QList<CourseSummary> selectIveltaCourses(const QString& question) const;
    [[nodiscard]] static bool needsIveltaCourseDetails(const QString& question);

private:
    [[nodiscard]] std::optional<AssistantAcademicProfileContext> _academicProfile() const;
    [[nodiscard]] QList<AssistantCourseListItem> _courses() const;
    [[nodiscard]] std::optional<AssistantTermContext> _term() const;
    [[nodiscard]] QList<AssistantTermCourseContext> _termCourses() const;
    [[nodiscard]] QList<AssistantDeadlineContext> _deadlines() const;
    [[nodiscard]] QList<AssistantScheduleContext> _schedule() const;
    [[nodiscard]] AssistantExamTimetableContext _examTimetable() const;
    [[nodiscard]] QList<AssistantTaCourseContext> _taCourses() const;
    [[nodiscard]] QString _moodleCourseIdFor(const TimetableCourse& course) const;
    [[nodiscard]] TimelineItem _uniqueTimelineItem(const QString& itemId, const QString& failure) const;

    std::shared_ptr<AssistantContextSessionSource> _session;
    std::shared_ptr<AssistantContextPageSource> _pages;
    QPointer<TaCourseController> _taController;
    std::shared_ptr<OfficialAcademicCalendarRepository> _calendar;
    std::shared_ptr<Clock> _clock;
};

} // namespace orvu
