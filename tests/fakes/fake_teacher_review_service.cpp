/*
 * Serves a public page of reviews for each teacher and lets an authorised device read and save its
 * own review. A save goes to two places: _own, keyed by email and teacher, which holds the version
 * for the next save, and the teacher's list in reviews, which the public page filters, sums up and
 * cuts into pages. Reading and saving one's own review both answer with the object built by
 * _state. A suspension stops saving but not reading.
 */
#include "fakes/fake_teacher_review_service.h"

#include <QUrlQuery>

namespace orvu::test {

namespace {

FakeResponse error(int status, const char* code) { return FakeResponse::json({ { "detail", code } }, status); }

// "/v1/teacher-reviews/<key>[/mine]" or "/v1/directory/public/teachers/<key>/reviews" -> key.
QString keyBetween(const QString& path, const QString& prefix, const QString& suffix)
{
    // An empty key stands for a path that does not match. The callers choose the error: 400 in
    // _page and _save, 404 in _mine.
    if (!path.startsWith(prefix) || !path.endsWith(suffix)) {
        return {};
    }
    // "/v1/teacher-reviews/abc/mine" with the suffix "/mine" gives "abc". With an empty suffix the
    // rest is taken whole, "abc/mine", which is why _save also refuses keys with a slash.
    return path.mid(prefix.size(), path.size() - prefix.size() - suffix.size());
}

// Null for an empty list, so that no reviews is distinct from an average of 0. An item without the
// key adds 0 but still counts in the divisor: 4 and a missing value average 2.
Json averageOf(const QList<Json>& items, const char* key)
{
    if (items.isEmpty()) {
        return nullptr;
    }
    double sum = 0;
    for (const Json& item : items) {
        sum += item.value(key, 0.0);
    }
    return sum / double(items.size());
}

} // namespace

FakeTeacherReviewService::FakeTeacherReviewService()
{
    server().route("GET", "/v1/directory/public/teachers/*", [this](const FakeRequest& r) { return _page(r); });
    server().route("GET", "/v1/teacher-reviews/*", [this](const FakeRequest& r) { return _mine(r); });
    server().route("PUT", "/v1/teacher-reviews/*", [this](const FakeRequest& r) { return _save(r); });
}

// Null when this account has not saved a review for the teacher; _save tells the cases apart with
// is_object().
Json FakeTeacherReviewService::ownReview(const QString& email, const QString& teacherKey) const
{
    return _own.value(email + u'|' + teacherKey, Json());
}

FakeResponse FakeTeacherReviewService::_page(const FakeRequest& request) const
{
    const QString key
        = keyBetween(request.path, QStringLiteral("/v1/directory/public/teachers/"), QStringLiteral("/reviews"));
    const QUrlQuery query = request.query();
    bool offsetOk = false;
    bool limitOk = false;
    const int offset = query.queryItemValue(QStringLiteral("offset")).toInt(&offsetOk);
    const int limit = query.queryItemValue(QStringLiteral("limit")).toInt(&limitOk);
    const QString linked = query.queryItemValue(QStringLiteral("course_linked_only"));
    // All three parameters are required: a missing number fails toInt() and a missing flag is
    // neither "true" nor "false".
    if (key.isEmpty() || !offsetOk || !limitOk || offset < 0 || limit < 1 || limit > 100
        || (linked != u"true" && linked != u"false")) {
        return error(400, "invalid_request");
    }
    QList<Json> visible;
    for (const Json& item : reviews.value(key)) {
        // Filtering comes before counting and paging, so the summary, total and offset all refer
        // to the filtered list. An item without a status counts as visible, one without
        // course_linked as not linked.
        if (item.value("moderation_status", std::string("visible")) != "hidden"
            && (linked == u"false" || item.value("course_linked", false))) {
            visible.append(item);
        }
    }
    Json counts = Json::array({ 0, 0, 0, 0, 0 });
    qint64 linkedCount = 0;
    for (const Json& item : visible) {
        const int rating = item.value("overall_rating", 0);
        // Slot 0 holds the ones and slot 4 the fives. A rating outside 1 to 5 is left out of the
        // counts but still enters the average.
        if (rating >= 1 && rating <= 5) {
            counts[std::size_t(rating - 1)] = counts[std::size_t(rating - 1)].get<int>() + 1;
        }
        linkedCount += item.value("course_linked", false) ? 1 : 0;
    }
    Json summary = { { "count", visible.size() }, { "course_linked_count", linkedCount },
        { "overall_average", averageOf(visible, "overall_rating") },
        { "teaching_engagement_average", averageOf(visible, "teaching_engagement") },
        { "grading_generosity_average", averageOf(visible, "grading_generosity") },
        { "attendance_frequency_average", averageOf(visible, "attendance_frequency") },
        { "feedback_quality_average", nullptr }, { "course_workload_average", averageOf(visible, "course_workload") },
        { "overall_rating_counts", counts } };
    Json items = Json::array();
    // With 25 visible items, offset 20 and limit 10 give items 20 to 24; an offset past the end
    // gives an empty list with the same total. The sum is made in qsizetype so that a very large
    // offset does not overflow int.
    for (qsizetype i = offset; i < visible.size() && i < qsizetype(offset) + limit; ++i) {
        items.push_back(visible.at(i));
    }
    return FakeResponse::json({ { "summary", summary }, { "total", visible.size() }, { "offset", offset },
        { "limit", limit }, { "items", items } });
}

Json FakeTeacherReviewService::_state(const QString& email, const QString& teacherKey) const
{
    // Being in the map is what suspends an account. An empty value means no end is given:
    // can_review is false while suspended_until is null.
    const bool suspended = suspendedUntil.contains(email);
    const QString until = suspendedUntil.value(email);
    return { { "review", ownReview(email, teacherKey) },
        { "suspended_until", until.isEmpty() ? Json() : Json(until.toStdString()) }, { "can_review", !suspended } };
}

FakeResponse FakeTeacherReviewService::_mine(const FakeRequest& request)
{
    const QString key = keyBetween(request.path, QStringLiteral("/v1/teacher-reviews/"), QStringLiteral("/mine"));
    // Authorisation is checked before the key, so an unauthorised request gets 401 whatever its
    // path.
    const Device* device = _authorised(request);
    if (!device) {
        return error(401, "unauthorized");
    }
    if (key.isEmpty()) {
        return error(404, "not_found");
    }
    return FakeResponse::json(_state(device->email, key));
}

FakeResponse FakeTeacherReviewService::_save(const FakeRequest& request)
{
    const QString key = keyBetween(request.path, QStringLiteral("/v1/teacher-reviews/"), QString());
    const Device* device = _authorised(request);
    if (!device) {
        return error(401, "unauthorized");
    }
    if (key.isEmpty() || key.contains(u'/') || !request.header("Content-Type").startsWith("application/json")) {
        return error(400, "invalid_request");
    }
    const std::optional<Json> body = tryParseJson(request.body);
    if (!body || !body->is_object() || body->value("consent_version", std::string()) != "teacher-reviews.2026-08-24") {
        return error(400, "invalid_request");
    }
    const QString email = device->email;
    // Checked before the version, so a suspended account gets 403 even when its version is out of
    // date. Here detail is an object, unlike the plain string from error().
    if (suspendedUntil.contains(email)) {
        const QString until = suspendedUntil.value(email);
        Json detail = { { "code", "teacher_review_suspended" } };
        if (!until.isEmpty()) {
            detail["suspended_until"] = until.toStdString();
        }
        return FakeResponse::json({ { "detail", detail } }, 403);
    }
    // The writer must name the version it last saw, 0 for a first review. If the stored version is
    // 2, a save expecting 1 gets 409 and changes nothing. A missing expected_version becomes -1,
    // which does not match a first save.
    const Json stored = ownReview(email, key);
    const qint64 current = stored.is_object() ? stored.value("version", qint64(0)) : 0;
    if (body->value("expected_version", qint64(-1)) != current) {
        return error(409, "version_conflict");
    }
    // An edit keeps the stored id, which the removal from the feed below relies on; only a first
    // review draws a new number.
    Json review = stored.is_object() ? stored : Json { { "id", "rev_own" + std::to_string(++_written) } };
    // A save replaces rather than merges: a field left out of the body becomes null even if the
    // stored review had a value.
    for (const char* field : { "overall_rating", "teaching_engagement", "grading_generosity", "attendance_frequency",
             "course_workload", "comment", "course_evidence" }) {
        review[field] = body->value(field, Json());
    }
    // Follows from the evidence sent with this save, so saving again without any makes the review
    // unlinked.
    review["course_linked"] = body->value("course_evidence", Json::array()).size() > 0;
    review["moderation_status"] = "visible";
    review["hidden_reason"] = "";
    review["version"] = current + 1;
    review["updated_at"] = "2026-09-01T08:00:00Z";
    _own.insert(email + u'|' + key, review);
    QList<Json>& feed = reviews[key];
    // The earlier copy is removed before the new one goes to the front; otherwise an edited review
    // would be listed and counted twice by _page.
    feed.removeIf([&](const Json& item) { return item.value("id", std::string()) == review["id"]; });
    feed.prepend(review);
    return FakeResponse::json(_state(email, key));
}

} // namespace orvu::test
