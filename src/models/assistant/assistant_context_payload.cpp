/*
 * Writes the context that accompanies a question as JSON. AssistantContextPayload::toJson is the
 * root: it writes the source names, then each section by calling that section's own toJson, which
 * in turn writes its nested lists through listJson. Optional sections and most optional times are
 * left out when absent, whereas lists are written even when empty. The methods are const and build
 * fresh values, so they share no state and can be called in any order. The key strings are the
 * wire format, so renaming a C++ field leaves the output alone and changing a string does not.
 */
#include "models/assistant/assistant_context_payload.h"

#include "models/assistant/assistant_json.h"

namespace orvu {

using assistant_json::dateOnlyString;
using assistant_json::instantJson;

namespace {

// Keeps the braces below short and names the namespace function outright.
Json text(const QString& value) { return orvu::toJson(value); }

// Works for any type with a const toJson member and keeps the list's order. Starting from
// Json::array() makes an empty list come out as [], where a default Json would be null.
template <typename T> Json listJson(const QList<T>& items)
{
    Json list = Json::array();
    for (const T& item : items) {
        list.push_back(item.toJson());
    }
    return list;
}

// An absent time leaves its key out altogether; no null is written. Times that must be present
// bypass this helper and call instantJson directly.
void putInstant(Json& json, const char* key, const std::optional<Instant>& time)
{
    if (time) {
        json[key] = instantJson(*time);
    }
}

} // namespace

// The nested braces become a JSON object only because each element is a pair that starts with a
// string; one element of another shape would turn the whole value into an array.
Json AssistantAcademicProfileContext::toJson() const
{
    return Json { { "programme_code", text(programmeCode) }, { "programme_name", text(programmeName) },
        { "year", text(year) } };
}

// The list of teachers needs the orvu:: prefix: inside a member function a bare toJson finds the
// member and hides the namespace function.
Json AssistantCourseContext::toJson() const
{
    return Json { { "course_id", text(courseId) }, { "name", text(name) }, { "teachers", orvu::toJson(teachers) } };
}

Json AssistantTermContext::toJson() const { return Json { { "label", text(label) }, { "as_of", instantJson(asOf) } }; }

Json AssistantTermCourseContext::toJson() const
{
    // The base must be named here, since an unqualified toJson() would call this same method
    // without end. Its keys come first and the meeting is added to them.
    Json json = AssistantCourseContext::toJson();
    putInstant(json, "next_starts_at", nextStartsAt);
    // Written even when no next start is known, so an empty room can appear without
    // "next_starts_at".
    json["next_room"] = text(nextRoom);
    return json;
}

// The size is written as a number and the author even when empty; the modification time is the one
// key that can be missing.
Json AssistantIveltaFileContext::toJson() const
{
    Json json { { "name", text(name) }, { "mime_type", text(mimeType) }, { "size_bytes", sizeBytes } };
    putInstant(json, "modified_at", modifiedAt);
    json["author"] = text(author);
    return json;
}

// Recurses one level down: each file writes itself, and a module without files still has "files":
// [].
Json AssistantIveltaModuleContext::toJson() const
{
    return Json { { "module_id", text(moduleId) }, { "name", text(name) }, { "module_type", text(moduleType) },
        { "files", listJson(files) } };
}

Json AssistantIveltaSectionContext::toJson() const
{
    return Json { { "section_id", text(sectionId) }, { "name", text(name) }, { "modules", listJson(modules) } };
}

Json AssistantIveltaCourseContext::toJson() const
{
    // The object is built in steps because the two optional times sit between the category and the
    // teachers, and a brace list cannot skip a key.
    Json json { { "course_id", text(courseId) }, { "name", text(name) }, { "short_name", text(shortName) },
        { "category", text(category) } };
    putInstant(json, "start_at", startAt);
    putInstant(json, "end_at", endAt);
    json["teachers"] = orvu::toJson(teachers);
    json["sections"] = listJson(sections);
    // Passed through as the producer set it; nothing is shortened here.
    json["truncated"] = truncated;
    return json;
}

// The counts and flags are copied as they stand and are not derived from the courses list, so
// whoever fills the struct must keep them consistent.
Json AssistantIveltaCourseCatalogContext::toJson() const
{
    return Json { { "courses", listJson(courses) }, { "complete", complete },
        { "omitted_course_count", omittedCourseCount }, { "failed_course_count", failedCourseCount },
        { "truncated", truncated } };
}

Json AssistantIveltaActivityContext::toJson() const
{
    Json json { { "item_id", text(itemId) }, { "course_id", text(courseId) },
        { "course_module_id", text(courseModuleId) }, { "instance_id", text(instanceId) },
        { "activity_type", text(activityType) }, { "title", text(title) }, { "course_name", text(courseName) },
        { "summary", text(summary) } };
    // Each of the three times is tested on its own, so an activity with just a due date gets
    // "due_at" and neither of the others.
    putInstant(json, "open_at", openAt);
    putInstant(json, "due_at", dueAt);
    putInstant(json, "close_at", closeAt);
    json["submission_status"] = text(submissionStatus);
    json["can_edit_submission"] = canEditSubmission;
    json["supports_file_submission"] = supportsFileSubmission;
    json["supports_online_text_submission"] = supportsOnlineTextSubmission;
    // Both limits are written even when they are 0, so a reader sees the number and not a missing
    // key.
    json["max_file_submissions"] = maxFileSubmissions;
    json["max_submission_size_bytes"] = maxSubmissionSizeBytes;
    json["files"] = listJson(files);
    return json;
}

Json AssistantQuizAnswerOptionContext::toJson() const
{
    return Json { { "value", text(value) }, { "label", text(label) } };
}

// The current values are plain strings and go through orvu::toJson, while the options are structs
// and go through listJson.
Json AssistantQuizAnswerFieldContext::toJson() const
{
    return Json { { "name", text(name) }, { "kind", text(kind) }, { "label", text(label) },
        { "current_values", orvu::toJson(currentValues) }, { "options", listJson(options) },
        { "max_length", maxLength }, { "multiple", multiple } };
}

Json AssistantQuizQuestionContext::toJson() const
{
    // "slot" is a JSON number and "number" a JSON string, following the types of their fields.
    return Json { { "slot", slot }, { "number", text(number) }, { "type", text(type) }, { "prompt", text(prompt) },
        { "status", text(status) }, { "fields", listJson(fields) } };
}

// The quiz and attempt ids are JSON numbers, unlike the textual item id beside them. The three
// permission flags are written in every state, false included.
Json AssistantIveltaQuizAttemptContext::toJson() const
{
    return Json { { "item_id", text(itemId) }, { "quiz_id", quizId }, { "attempt_id", attemptId },
        { "state", text(state) }, { "can_start", canStart }, { "can_save", canSave }, { "can_finish", canFinish },
        { "access_message", text(accessMessage) }, { "questions", listJson(questions) }, { "truncated", truncated } };
}

// Here the due time is a plain Instant, so "due_at" is always present, unlike in the activity
// section.
Json AssistantDeadlineContext::toJson() const
{
    return Json { { "item_id", text(itemId) }, { "title", text(title) }, { "course_name", text(courseName) },
        { "activity_type", text(activityType) }, { "due_at", instantJson(dueAt) }, { "course_id", text(courseId) },
        { "course_module_id", text(courseModuleId) }, { "instance_id", text(instanceId) } };
}

Json AssistantScheduleContext::toJson() const
{
    return Json { { "course_id", text(courseId) }, { "course_name", text(courseName) }, { "room", text(room) },
        { "starts_at", instantJson(startsAt) }, { "ends_at", instantJson(endsAt) } };
}

Json AssistantAcademicCalendarEventContext::toJson() const
{
    // Dates are turned into text without passing through an Instant, so no zone conversion can
    // move them to a neighbouring day.
    Json json { { "kind", text(kind) }, { "name", text(name) }, { "starts_on", text(dateOnlyString(startsOn)) },
        { "ends_on", text(dateOnlyString(endsOn)) } };
    // An empty reason means no key, whereas an empty name above is still written as "".
    if (!reason.isEmpty()) {
        json["reason"] = text(reason);
    }
    // Tests for presence, not for a nonzero value, so a stored 0 would be written.
    if (sourceWeekday) {
        json["source_weekday"] = *sourceWeekday;
    }
    return json;
}

Json AssistantAcademicCalendarDocumentContext::toJson() const
{
    return Json { { "kind", text(kind) }, { "title", text(title) }, { "url", text(url) } };
}

// The two dates use the same date-only text as the events, so a reader can compare them directly.
Json AssistantAcademicCalendarContext::toJson() const
{
    return Json { { "semester_title", text(semesterTitle) }, { "timezone", text(timezone) },
        { "applies_to_selected_semester", appliesToSelectedSemester },
        { "semester_starts_on", text(dateOnlyString(semesterStartsOn)) },
        { "last_class_day", text(dateOnlyString(lastClassDay)) }, { "events", listJson(events) },
        { "documents", listJson(documents) } };
}

Json AssistantExamTimetableEntryContext::toJson() const
{
    return Json { { "course_code", text(courseCode) }, { "course_name", text(courseName) },
        { "starts_at", instantJson(startsAt) }, { "ends_at", instantJson(endsAt) }, { "room", text(room) },
        { "seat", text(seat) }, { "remark", text(remark) } };
}

// With no entries the semester and availability are still written, next to an empty list.
Json AssistantExamTimetableContext::toJson() const
{
    return Json { { "semester_id", text(semesterId) }, { "semester_name", text(semesterName) },
        { "availability", text(availability) }, { "entries", listJson(entries) } };
}

namespace {

// The head both mail sections share: UIDVALIDITY sits between the folder and the sender.
Json mailHead(qint64 uid, const QString& folder, const std::optional<qint64>& uidValidity)
{
    // Callers append their own keys to the returned object, so the shared keys stay the same in
    // both mail sections.
    Json json { { "uid", uid }, { "folder", text(folder) } };
    if (uidValidity) {
        json["mailbox_uid_validity"] = *uidValidity;
    }
    return json;
}

} // namespace

// Carries a short preview and no attachments; the selected mail has the body excerpt and the
// attachment list instead.
Json AssistantMailSummaryContext::toJson() const
{
    Json json = mailHead(uid, folder, mailboxUidValidity);
    json["sender_name"] = text(senderName);
    json["sender_email"] = text(senderEmail);
    json["subject"] = text(subject);
    json["received_at"] = instantJson(receivedAt);
    json["preview"] = text(preview);
    return json;
}

Json AssistantMailAttachmentContext::toJson() const
{
    return Json { { "part_id", text(partId) }, { "name", text(name) }, { "size", size },
        { "mime_type", text(mimeType) } };
}

Json AssistantSelectedMailContext::toJson() const
{
    Json json = mailHead(uid, folder, mailboxUidValidity);
    json["sender_name"] = text(senderName);
    json["sender_email"] = text(senderEmail);
    json["subject"] = text(subject);
    json["received_at"] = instantJson(receivedAt);
    json["body_excerpt"] = text(bodyExcerpt);
    json["attachments"] = listJson(attachments);
    return json;
}

// An explicit object gives {}; a default Json would put null in the list.
Json AssistantSchoolActivityContext::toJson() const { return Json::object(); }

Json AssistantTaCourseContext::toJson() const
{
    Json json { { "id", text(id) }, { "title", text(title) }, { "location", text(location) }, { "weekday", weekday },
        { "start_minutes", startMinutes }, { "end_minutes", endMinutes }, { "repeat_type", text(repeatType) } };
    // Added between the repeat type and the revisions, and missing when no week start is set.
    putInstant(json, "week_start", weekStart);
    json["entry_revision"] = entryRevision;
    json["collection_revision"] = collectionRevision;
    return json;
}

Json AssistantCurrentPageContext::toJson() const
{
    return Json { { "page_type", text(pageType) }, { "title", text(title) },
        { "selected_item_id", text(selectedItemId) }, { "summary", text(summary) } };
}

Json AssistantCurrentLocationContext::toJson() const
{
    return Json { { "latitude", latitude }, { "longitude", longitude }, { "accuracy_meters", accuracyMeters },
        { "observed_at", instantJson(observedAt) } };
}

Json AssistantContextPayload::toJson() const
{
    // Repeats are found by enum value before the name is looked up, so sources A, B, A give the
    // words for A and B in that order.
    Json words = Json::array();
    QList<AssistantContextSource> seen;
    for (const AssistantContextSource source : sources) {
        if (!seen.contains(source)) {
            seen.append(source);
            words.push_back(text(wireName(source)));
        }
    }
    // The word list is moved into the object, so it must not be used after this line.
    Json json { { "version", "3" }, { "sources", std::move(words) } };
    if (academicProfile) {
        json["academic_profile"] = academicProfile->toJson();
    }
    Json courseList = Json::array();
    for (const AssistantCourseListItem& item : courses) {
        // listJson cannot serve here because a variant has no toJson. The visit calls the method
        // of the type actually held, so a term course keeps its next meeting instead of being cut
        // down to the base keys.
        courseList.push_back(std::visit([](const auto& course) { return course.toJson(); }, item));
    }
    json["courses"] = std::move(courseList);
    if (term) {
        json["term"] = term->toJson();
    }
    // Like the other lists it is written even when empty; whether a source was covered is told by
    // "sources", not by the presence of a list.
    json["term_courses"] = listJson(termCourses);
    if (iveltaCourseCatalog) {
        json["ivelta_course_catalog"] = iveltaCourseCatalog->toJson();
    }
    if (iveltaActivity) {
        json["ivelta_activity"] = iveltaActivity->toJson();
    }
    if (iveltaQuizAttempt) {
        json["ivelta_quiz_attempt"] = iveltaQuizAttempt->toJson();
    }
    json["deadlines"] = listJson(deadlines);
    json["schedule"] = listJson(schedule);
    if (academicCalendar) {
        json["academic_calendar"] = academicCalendar->toJson();
    }
    if (examTimetable) {
        json["exam_timetable"] = examTimetable->toJson();
    }
    json["mail_summaries"] = listJson(mailSummaries);
    if (selectedMail) {
        json["selected_mail"] = selectedMail->toJson();
    }
    json["school_activities"] = listJson(schoolActivities);
    json["ta_courses"] = listJson(taCourses);
    // A revision of 0 is still written, since the test is on presence.
    if (taCourseCollectionRevision) {
        json["ta_course_collection_revision"] = *taCourseCollectionRevision;
    }
    if (currentPage) {
        json["current_page"] = currentPage->toJson();
    }
    if (currentLocation) {
        json["current_location"] = currentLocation->toJson();
    }
    return json;
}

} // namespace orvu
