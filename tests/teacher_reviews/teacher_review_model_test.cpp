/*
 * Checks how the teacher review models read JSON from the service and write a draft back. Reading
 * is forgiving: a field that is missing or of the wrong type falls back to its own default and
 * leaves its neighbours alone. Writing is strict, with the bytes of a draft compared as a whole.
 * The last test covers the text shown to a suspended user, which depends on the local time zone
 * and therefore sets one.
 */
#include "models/teacher_reviews/teacher_review.h"

#include "support/scoped_time_zone.h"

#include <gtest/gtest.h>

namespace orvu {
namespace {

// A list of exactly five is read number by number: 1.9 is cut to 1, -2 is raised to 0, 1e12 is
// held at 2147483648, and text, null or true counts as 0. With four or six elements, or no list at
// all, the positions cannot be trusted and the result is five zeros.
TEST(TeacherReviewModelTest, RatingCountsAreFiveClampedIntegersOrFiveZeros)
{
    using Counts = std::array<qint64, 5>;
    const struct {
        const char* json;
        // An empty {} in the table stands for five zeros.
        Counts expected;
    } cases[] = {
        { R"([3, -2, 1.9, "x", 7])", { 3, 0, 1, 0, 7 } },
        { R"([1, 2, 3, 4])", {} },
        { R"([1, 2, 3, 4, 5, 6])", {} },
        { R"("12345")", {} },
        { R"([1e12, null, true, 2, 0])", { 2147483648LL, 0, 0, 2, 0 } },
    };
    for (const auto& c : cases) {
        const Json summary = { { "overall_rating_counts", Json::parse(c.json) } };
        EXPECT_EQ(TeacherReviewSummary::fromJson(summary).overallRatingCounts, c.expected) << c.json;
    }
}

TEST(TeacherReviewModelTest, EntriesFallBackFieldByField)
{
    const TeacherReviewEntry sparse = TeacherReviewEntry::fromJson(Json::parse(R"({
        "id": "  r1 ", "overall_rating": 4.7, "teaching_engagement": "5", "moderation_status": " hidden ",
        "course_linked": 1, "comment": 12, "course_evidence": [{"course_code": " CS101 ", "semester_name": "2026 秋"}, 3, "x"],
        "teacher_name": "ignored", "created_at": "2026-01-01T00:00:00Z"})"));
    EXPECT_EQ(sparse.id, QStringLiteral("r1"));
    // A fraction is cut, not rounded: 4.7 gives 4. The text "5" below is no number and gives 0.
    EXPECT_EQ(sparse.overallRating, 4);
    EXPECT_EQ(sparse.teachingEngagement, 0);
    EXPECT_EQ(sparse.moderationStatus, TeacherReviewModerationStatus::hidden);
    EXPECT_FALSE(sparse.courseLinked) << "only JSON true links a course";
    EXPECT_EQ(sparse.comment, QString());
    // Of three elements only the object is kept. Its label joins the trimmed code and the semester
    // name.
    ASSERT_EQ(sparse.courseEvidence.size(), 1);
    EXPECT_EQ(sparse.courseEvidence.first().displayLabel(), QStringLiteral("CS101 · 2026 秋"));
    EXPECT_EQ(sparse.updatedAt.millisecondsSinceEpoch(), 0) << "no update time reads as the epoch";
    EXPECT_FALSE(sparse.courseWorkload.has_value());

    const TeacherReviewEntry full = TeacherReviewEntry::fromJson(Json::parse(
        R"({"course_workload": 0, "course_linked": true, "updated_at": "2026-09-01T00:05:00Z", "version": 3})"));
    // A workload of 0 is a real answer and stays distinct from a missing one, which the sparse
    // entry reads as no value.
    EXPECT_EQ(full.courseWorkload, std::optional<qint64>(0));
    EXPECT_TRUE(full.courseLinked);
    EXPECT_EQ(full.updatedAt.toIso8601(), QStringLiteral("2026-09-01T00:05:00.000Z"));
    EXPECT_EQ(full.version, 3);
}

// A list where an object belongs gives an empty summary without an average, and a review that is
// text counts as none.
TEST(TeacherReviewModelTest, PagesAndStatesReadWhatIsThere)
{
    const TeacherReviewPageData page = TeacherReviewPageData::fromJson(
        Json::parse(R"({"summary": [1], "total": 7, "limit": 50, "offset": 0, "items": [{"id": "a"}, null]})"));
    EXPECT_EQ(page.summary.count, 0);
    EXPECT_FALSE(page.summary.overallAverage.has_value());
    EXPECT_EQ(page.total, 7);
    // The null item is dropped, while total keeps the number the service sent, so the two need not
    // agree.
    ASSERT_EQ(page.items.size(), 1);

    const TeacherReviewMineState mine = TeacherReviewMineState::fromJson(
        Json::parse(R"({"review": "none", "suspended_until": "2026-09-01T00:05:00Z", "can_review": "true"})"));
    EXPECT_FALSE(mine.review.has_value());
    ASSERT_TRUE(mine.suspendedUntil.has_value());
    EXPECT_FALSE(mine.canReview);
}

// Ratings left unset go out as 0 and the comment as an empty string; no key is omitted.
TEST(TeacherReviewModelTest, TheDraftKeepsItsKeyOrderAndConsent)
{
    TeacherReviewDraft draft;
    draft.overallRating = 5;
    draft.courseWorkload = 2;
    draft.courseEvidence = { { QStringLiteral("CS101"), QStringLiteral("程序设计"), QStringLiteral("2026-1"),
        QStringLiteral("2026 秋") } };
    EXPECT_EQ(dumpJson(draft.toJson()),
        QByteArray(R"({"consent_version":"teacher-reviews.2026-08-24","expected_version":0,"overall_rating":5,)"
                   R"("teaching_engagement":0,"grading_generosity":0,"attendance_frequency":0,"course_workload":2,)"
                   R"("comment":"","course_evidence":[{"course_code":"CS101","course_name":"程序设计",)"
                   R"("semester_id":"2026-1","semester_name":"2026 秋"}]})"));
}

TEST(TeacherReviewModelTest, SuspensionsReadInLocalTime)
{
    // The expected text holds a local time: 00:05 UTC is 08:05 in this zone. Without fixing the
    // zone the result would vary by machine.
    const test::ScopedTimeZone zone("Asia/Shanghai");
    const auto until = Instant::parseIso8601(u"2026-09-01T00:05:00Z");
    ASSERT_TRUE(until);
    EXPECT_EQ(TeacherReviewSuspendedException(until).message(), QStringLiteral("评价功能已暂停至 2026-09-01 08:05。"));
    EXPECT_EQ(TeacherReviewSuspendedException(std::nullopt).message(), QStringLiteral("评价功能当前不可用。"));
}

} // namespace
} // namespace orvu
