#pragma once

#include "core/exceptions.h"
#include "core/instant.h"
#include "core/json.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace orvu {

// Sent with every enrolment of the review feature and every saved review.
inline constexpr const char* teacherReviewConsentVersion = "teacher-reviews.2026-08-24";

enum class TeacherReviewModerationStatus { visible, hidden };

// A course of the student's timetable that the reviewed teacher teaches.
struct TeacherReviewCourseEvidence {
    QString courseCode;
    QString courseName;
    QString semesterId;
    QString semesterName;

    bool operator==(const TeacherReviewCourseEvidence&) const = default;

    // Code, name and semester name, the empty ones left out, joined by " · ".
    [[nodiscard]] QString displayLabel() const;
    [[nodiscard]] Json toJson() const;
    [[nodiscard]] static TeacherReviewCourseEvidence fromJson(const Json& json);
};

// One review as the service returns it. The JSON readers never fail: a malformed field falls back.
struct TeacherReviewEntry {
    QString id;
    qint64 overallRating = 0;
    qint64 teachingEngagement = 0;
    qint64 gradingGenerosity = 0;
    qint64 attendanceFrequency = 0;
    std::optional<qint64> courseWorkload;
    QString comment;
    bool courseLinked = false;
    QList<TeacherReviewCourseEvidence> courseEvidence;
    TeacherReviewModerationStatus moderationStatus = TeacherReviewModerationStatus::visible;
    QString hiddenReason;
    qint64 version = 0;
    Instant updatedAt; // the epoch when the service sent none

    [[nodiscard]] static TeacherReviewEntry fromJson(const Json& json);
};

// The visible reviews of a teacher in the requested scope.
struct TeacherReviewSummary {
    qint64 count = 0;
    qint64 courseLinkedCount = 0;
    std::optional<double> overallAverage;
    std::optional<double> teachingEngagementAverage;
    std::optional<double> gradingGenerosityAverage;
    std::optional<double> attendanceFrequencyAverage;
    // Reviews with 1 to 5 overall stars; five zeros for anything but a list of five.
    std::array<qint64, 5> overallRatingCounts {};

    [[nodiscard]] static TeacherReviewSummary fromJson(const Json& json);
};

struct TeacherReviewPageData {
    TeacherReviewSummary summary;
    qint64 total = 0;
    qint64 limit = 0;
    QList<TeacherReviewEntry> items;

    [[nodiscard]] static TeacherReviewPageData fromJson(const Json& json);
};

// The signed-in student's standing towards one teacher.
struct TeacherReviewMineState {
    std::optional<TeacherReviewEntry> review;
    std::optional<Instant> suspendedUntil;
    bool canReview = false;

    // This device has no usable device token: nothing to show, writing allowed.
    [[nodiscard]] static TeacherReviewMineState notEnrolled() { return { std::nullopt, std::nullopt, true }; }
    [[nodiscard]] static TeacherReviewMineState signedOut() { return { std::nullopt, std::nullopt, false }; }
    [[nodiscard]] static TeacherReviewMineState fromJson(const Json& json);
};

// What the editor saves.
struct TeacherReviewDraft {
    qint64 expectedVersion = 0; // the replaced review's version, 0 for a new one
    qint64 overallRating = 0;
    qint64 teachingEngagement = 0;
    qint64 gradingGenerosity = 0;
    qint64 attendanceFrequency = 0;
    qint64 courseWorkload = 0;
    QString comment;
    QList<TeacherReviewCourseEvidence> courseEvidence;

    [[nodiscard]] Json toJson() const;
};

class TeacherReviewException : public OrvuError {
public:
    using OrvuError::OrvuError;
};

// The review changed on another device since it was loaded.
class TeacherReviewConflictException : public TeacherReviewException {
public:
    TeacherReviewConflictException();
};

// The student may not write reviews for now.
class TeacherReviewSuspendedException : public TeacherReviewException {
public:
    explicit TeacherReviewSuspendedException(std::optional<Instant> until);
    [[nodiscard]] const std::optional<Instant>& until() const { return _until; }

    // Local time as "yyyy-MM-dd HH:mm".
    [[nodiscard]] static QString formatSuspendedUntil(Instant time);

private:
    std::optional<Instant> _until;
};

} // namespace orvu
