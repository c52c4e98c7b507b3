/*
 * Turns the review service's JSON into value types and the editor's draft into JSON. Reading
 * passes through the helpers below: member() picks a field or a shared null, a typed reader
 * converts it, and the fromJson functions nest from page to summary and entries, and from entry to
 * course evidence. A missing key and a value of the wrong kind therefore end in the same fallback
 * instead of an error. The exceptions at the end compose their own user-facing messages.
 */
#include "models/teacher_reviews/teacher_review.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvu {

namespace {

// The result refers into object, or to the static null when the key is absent or object is not a
// JSON object, so object must outlive it. Sharing one null lets the readers below handle both
// cases as a value of the wrong kind.
const Json& member(const Json& object, const char* key)
{
    static const Json none;
    if (!object.is_object()) {
        return none;
    }
    const auto found = object.find(key);
    return found == object.end() ? none : *found;
}

QString readString(const Json& value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()).trimmed() : QString();
}

// The integer part, truncated towards zero and held within 64 bits.
std::optional<qint64> readNullableInteger(const Json& value)
{
    // Unsigned comes first because is_number_integer() is also true for unsigned values, and
    // reading one above the signed maximum as int64 would turn it negative.
    if (value.is_number_unsigned()) {
        const auto raw = value.get<std::uint64_t>();
        return raw > std::uint64_t(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                                       : qint64(raw);
    }
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        const double truncated = std::trunc(value.get<double>());
        // Converting a double outside the 64-bit range is undefined in C++, so values saturate
        // from 9.2e18 on, just under 2^63 (about 9.223e18). Smaller ones lose their fraction: 4.9
        // gives 4 and -3.7 gives -3.
        if (truncated >= 9.2e18) {
            return std::numeric_limits<qint64>::max();
        }
        if (truncated <= -9.2e18) {
            return std::numeric_limits<qint64>::min();
        }
        return qint64(truncated);
    }
    return std::nullopt;
}

qint64 readInteger(const Json& value) { return readNullableInteger(value).value_or(0); }

// Integers are accepted too, so an average sent as 4 reads as 4.0. An absent average stays empty
// and is not confused with 0.
std::optional<double> readNullableDouble(const Json& value)
{
    if (value.is_number()) {
        return value.get<double>();
    }
    return std::nullopt;
}

std::optional<Instant> readNullableDateTime(const Json& value)
{
    if (!value.is_string()) {
        return std::nullopt;
    }
    return Instant::parseIso8601(readString(value));
}

Instant readDateTime(const Json& value) { return readNullableDateTime(value).value_or(Instant::fromMilliseconds(0)); }

template <typename T> QList<T> readObjects(const Json& value)
{
    QList<T> result;
    if (!value.is_array()) {
        return result;
    }
    for (const Json& element : value) {
        // Other elements are skipped, so an array of one object, a null and a 3 yields one item;
        // the list can be shorter than the array.
        if (element.is_object()) {
            result.append(T::fromJson(element));
        }
    }
    return result;
}

std::array<qint64, 5> readRatingCounts(const Json& value)
{
    std::array<qint64, 5> counts {};
    // A list of another length is refused whole, because its positions could not be matched to the
    // five star levels.
    if (!value.is_array() || value.size() != counts.size()) {
        return counts;
    }
    constexpr qint64 ceiling = 2147483648LL;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        // Each count falls back on its own: 3, "x", -2, 7.9 and 5000000000 become 3, 0, 0, 7 and
        // 2147483648.
        counts[i] = std::clamp<qint64>(readInteger(value[i]), 0, ceiling);
    }
    return counts;
}

} // namespace

QString TeacherReviewCourseEvidence::displayLabel() const
{
    QStringList parts;
    for (const QString& part : { courseCode, courseName, semesterName }) {
        if (!part.isEmpty()) {
            parts.append(part);
        }
    }
    return parts.join(QStringLiteral(" · "));
}

Json TeacherReviewCourseEvidence::toJson() const
{
    Json json = Json::object();
    json["course_code"] = courseCode.toStdString();
    json["course_name"] = courseName.toStdString();
    json["semester_id"] = semesterId.toStdString();
    json["semester_name"] = semesterName.toStdString();
    return json;
}

TeacherReviewCourseEvidence TeacherReviewCourseEvidence::fromJson(const Json& json)
{
    return { readString(member(json, "course_code")), readString(member(json, "course_name")),
        readString(member(json, "semester_id")), readString(member(json, "semester_name")) };
}

TeacherReviewEntry TeacherReviewEntry::fromJson(const Json& json)
{
    TeacherReviewEntry entry;
    entry.id = readString(member(json, "id"));
    entry.overallRating = readInteger(member(json, "overall_rating"));
    entry.teachingEngagement = readInteger(member(json, "teaching_engagement"));
    entry.gradingGenerosity = readInteger(member(json, "grading_generosity"));
    entry.attendanceFrequency = readInteger(member(json, "attendance_frequency"));
    // Unlike the four ratings above, which fall back to 0, a missing workload stays empty.
    entry.courseWorkload = readNullableInteger(member(json, "course_workload"));
    entry.comment = readString(member(json, "comment"));
    // Compares with the JSON value true, so 1 or the text "true" counts as false.
    entry.courseLinked = member(json, "course_linked") == Json(true);
    entry.courseEvidence = readObjects<TeacherReviewCourseEvidence>(member(json, "course_evidence"));
    // Anything but the exact lower-case word, including a missing status, reads as visible.
    entry.moderationStatus = readString(member(json, "moderation_status")) == u"hidden"
        ? TeacherReviewModerationStatus::hidden
        : TeacherReviewModerationStatus::visible;
    entry.hiddenReason = readString(member(json, "hidden_reason"));
    entry.version = readInteger(member(json, "version"));
    entry.updatedAt = readDateTime(member(json, "updated_at"));
    return entry;
}

TeacherReviewSummary TeacherReviewSummary::fromJson(const Json& json)
{
    TeacherReviewSummary summary;
    summary.count = readInteger(member(json, "count"));
    summary.courseLinkedCount = readInteger(member(json, "course_linked_count"));
    summary.overallAverage = readNullableDouble(member(json, "overall_average"));
    summary.teachingEngagementAverage = readNullableDouble(member(json, "teaching_engagement_average"));
    summary.gradingGenerosityAverage = readNullableDouble(member(json, "grading_generosity_average"));
    summary.attendanceFrequencyAverage = readNullableDouble(member(json, "attendance_frequency_average"));
    summary.overallRatingCounts = readRatingCounts(member(json, "overall_rating_counts"));
    return summary;
}

TeacherReviewPageData TeacherReviewPageData::fromJson(const Json& json)
{
    TeacherReviewPageData page;
    // A summary that is not an object reads as an empty one.
    page.summary = TeacherReviewSummary::fromJson(member(json, "summary"));
    page.total = readInteger(member(json, "total"));
    page.limit = readInteger(member(json, "limit"));
    page.items = readObjects<TeacherReviewEntry>(member(json, "items"));
    return page;
}

TeacherReviewMineState TeacherReviewMineState::fromJson(const Json& json)
{
    TeacherReviewMineState state;
    const Json& review = member(json, "review");
    // Without this check a null review would become an entry full of defaults, and the student
    // would seem to have written one.
    if (review.is_object()) {
        state.review = TeacherReviewEntry::fromJson(review);
    }
    state.suspendedUntil = readNullableDateTime(member(json, "suspended_until"));
    state.canReview = member(json, "can_review") == Json(true);
    return state;
}

Json TeacherReviewDraft::toJson() const
{
    Json json = Json::object();
    json["consent_version"] = teacherReviewConsentVersion;
    json["expected_version"] = expectedVersion;
    json["overall_rating"] = overallRating;
    json["teaching_engagement"] = teachingEngagement;
    json["grading_generosity"] = gradingGenerosity;
    json["attendance_frequency"] = attendanceFrequency;
    json["course_workload"] = courseWorkload;
    json["comment"] = comment.toStdString();
    // Starts as an array so that a draft without courses sends [] and not null.
    Json evidence = Json::array();
    for (const TeacherReviewCourseEvidence& course : courseEvidence) {
        evidence.push_back(course.toJson());
    }
    json["course_evidence"] = std::move(evidence);
    return json;
}

TeacherReviewConflictException::TeacherReviewConflictException()
    : TeacherReviewException(QStringLiteral("评价已在其他设备修改，请刷新后重试。"))
{
}

// The base class is initialised before _until, so the message has to be built from the parameter.
// Without an end time it says just that reviews are currently unavailable.
TeacherReviewSuspendedException::TeacherReviewSuspendedException(std::optional<Instant> until)
    : TeacherReviewException(until
            ? QStringLiteral("评价功能已暂停至 ") + formatSuspendedUntil(*until) + QStringLiteral("。")
            : QStringLiteral("评价功能当前不可用。"))
    , _until(until)
{
}

QString TeacherReviewSuspendedException::formatSuspendedUntil(Instant time)
{
    return time.toLocalDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

} // namespace orvu
