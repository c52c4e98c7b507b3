/*
 * Checks the exact JSON that an AssistantContextPayload and its parts write. Each test fills
 * aggregates by position, calls toJson, and compares either the dumped text or just the list of
 * keys, so key order counts as much as the values. The expected texts fix which lists are written
 * even when empty and which optional fields vanish when unset. Instants come from campusMorning,
 * so the UTC times in the expected texts don't depend on the zone of the machine.
 */
#include "models/assistant/assistant_context_payload.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace orvu;

namespace {

// 08:00 on 1 March at the campus offset, whatever zone the test runs in.
Instant campusMorning()
{
    // 8 * 3600 is the offset in seconds, so 08:00 local is midnight UTC. That is why the expected
    // texts read 2024-03-01T00:00:00.000Z wherever this instant is written.
    return Instant::fromDateTime(QDateTime(QDate(2024, 3, 1), QTime(8, 0), QTimeZone(8 * 3600)));
}

// Joins the keys in the order the object yields them, so a comparison catches a moved key as well
// as a missing or extra one. An empty object gives an empty string.
std::string keysOf(const Json& object)
{
    std::string keys;
    for (const auto& [key, value] : object.items()) {
        // The comma goes in front of every key but the first, so two keys a and b give "a,b" with
        // nothing trailing.
        keys += (keys.empty() ? "" : ",") + key;
    }
    return keys;
}

} // namespace

// With just the page set, the optional sections leave no key behind, while the seven lists from
// courses to ta_courses still appear as []. The version is written as text, not as a number.
TEST(AssistantContextPayloadJson, CurrentPageOnlyWritesTheAlwaysWrittenListsAndThePage)
{
    AssistantContextPayload payload;
    payload.sources = { AssistantContextSource::currentPage };
    payload.currentPage = AssistantCurrentPageContext { QStringLiteral("mail"), QStringLiteral("收件箱"),
        QStringLiteral("42"), QStringLiteral("3 封未读") };
    EXPECT_EQ(payload.toJson().dump(),
        R"({"version":"3","sources":["current_page"],"courses":[],"term_courses":[],"deadlines":[],)"
        R"("schedule":[],"mail_summaries":[],"school_activities":[],"ta_courses":[],)"
        R"("current_page":{"page_type":"mail","title":"收件箱","selected_item_id":"42","summary":"3 封未读"}})");
}

TEST(AssistantContextPayloadJson, EverySectionInItsPlace)
{
    AssistantContextPayload payload;
    // Set order is kept, and a repeat is written once.
    payload.sources
        = { AssistantContextSource::taCourses, AssistantContextSource::courses, AssistantContextSource::taCourses };
    // Sections are assigned in an order of their own; the key list further down shows that toJson
    // decides the output order.
    payload.academicProfile = AssistantAcademicProfileContext { "CS", "计算机", "2023" };
    // One list holds both course types. The plain course writes no next_ keys. Of the two term
    // courses, the one without a start time leaves out next_starts_at but still writes its empty
    // room as "next_room":"".
    payload.courses = { AssistantCourseContext { "12", "线性代数", { "王老师" } },
        AssistantTermCourseContext { { "13", "数据结构", {} }, campusMorning(), "T2-101" },
        AssistantTermCourseContext { { "14", "体育", {} }, std::nullopt, "" } };
    payload.term = AssistantTermContext { "2023-2024 春", campusMorning() };
    payload.iveltaCourseCatalog = AssistantIveltaCourseCatalogContext { {}, true, 0, 1, false };
    // A default-constructed value is enough to bring a section's key out: presence of the optional
    // decides, not whether its fields hold anything.
    payload.iveltaActivity = AssistantIveltaActivityContext {};
    payload.iveltaQuizAttempt = AssistantIveltaQuizAttemptContext {};
    payload.deadlines
        = { AssistantDeadlineContext { "7", "作业一", "线性代数", "assign", campusMorning(), "12", "70", "700" } };
    payload.academicCalendar = AssistantAcademicCalendarContext {};
    payload.examTimetable = AssistantExamTimetableContext {};
    payload.selectedMail = AssistantSelectedMailContext {};
    payload.taCourseCollectionRevision = 4;
    payload.currentPage = AssistantCurrentPageContext {};
    payload.currentLocation = AssistantCurrentLocationContext { 22.5, 114.0, 12.0, campusMorning() };
    const Json json = payload.toJson();
    // schedule, mail_summaries, school_activities and ta_courses were never filled here; they show
    // up because those lists are always written.
    EXPECT_EQ(keysOf(json),
        "version,sources,academic_profile,courses,term,term_courses,ivelta_course_catalog,ivelta_activity,"
        "ivelta_quiz_attempt,deadlines,schedule,academic_calendar,exam_timetable,mail_summaries,selected_mail,"
        "school_activities,ta_courses,ta_course_collection_revision,current_page,current_location");
    // Three sources went in and two come out: the second taCourses is dropped and the first keeps
    // its place ahead of courses.
    EXPECT_EQ(json["sources"].dump(), R"(["ta_courses","courses"])");
    EXPECT_EQ(json["courses"].dump(),
        R"([{"course_id":"12","name":"线性代数","teachers":["王老师"]},)"
        R"({"course_id":"13","name":"数据结构","teachers":[],"next_starts_at":"2024-03-01T00:00:00.000Z","next_room":"T2-101"},)"
        R"({"course_id":"14","name":"体育","teachers":[],"next_room":""}])");
    EXPECT_EQ(json["deadlines"][0].dump(),
        R"({"item_id":"7","title":"作业一","course_name":"线性代数","activity_type":"assign",)"
        R"("due_at":"2024-03-01T00:00:00.000Z","course_id":"12","course_module_id":"70","instance_id":"700"})");
    EXPECT_EQ(json["current_location"].dump(),
        R"({"latitude":22.5,"longitude":114.0,"accuracy_meters":12.0,"observed_at":"2024-03-01T00:00:00.000Z"})");
    EXPECT_EQ(json["ta_course_collection_revision"], 4);
    // The activity was left at its defaults, so this key list shows that none of these fields is
    // skipped for being empty or unset.
    EXPECT_EQ(keysOf(json["ivelta_activity"]),
        "item_id,course_id,course_module_id,instance_id,activity_type,title,course_name,summary,submission_status,"
        "can_edit_submission,supports_file_submission,supports_online_text_submission,max_file_submissions,"
        "max_submission_size_bytes,files");
    EXPECT_EQ(keysOf(json["ivelta_quiz_attempt"]),
        "item_id,quiz_id,attempt_id,state,can_start,can_save,can_finish,access_message,questions,truncated");
}

TEST(AssistantContextPayloadJson, CalendarDatesStayTheirOwnDatesAndEventsWriteOnlyWhatTheyHave)
{
    // These fields are QDate, with no time or zone, so 1 March is written as 2024-03-01 and can't
    // slip a day the way an instant converted to UTC could. The first event has an empty reason
    // and no weekday, and both keys are left out; the second has both and writes them.
    AssistantAcademicCalendarContext calendar { "2024 春季学期", "Asia/Shanghai", true, QDate(2024, 3, 1),
        QDate(2024, 6, 28),
        { AssistantAcademicCalendarEventContext { "holiday", "清明节", QDate(2024, 4, 4), QDate(2024, 4, 6), "", {} },
            AssistantAcademicCalendarEventContext {
                "makeup", "调课", QDate(2024, 4, 7), QDate(2024, 4, 7), "清明调休", 5 } },
        { AssistantAcademicCalendarDocumentContext { "calendar", "校历", "https://www.campus.test/c.pdf" } } };
    EXPECT_EQ(calendar.toJson().dump(),
        R"({"semester_title":"2024 春季学期","timezone":"Asia/Shanghai","applies_to_selected_semester":true,)"
        R"("semester_starts_on":"2024-03-01","last_class_day":"2024-06-28","events":[)"
        R"({"kind":"holiday","name":"清明节","starts_on":"2024-04-04","ends_on":"2024-04-06"},)"
        R"({"kind":"makeup","name":"调课","starts_on":"2024-04-07","ends_on":"2024-04-07","reason":"清明调休","source_weekday":5}],)"
        R"("documents":[{"kind":"calendar","title":"校历","url":"https://www.campus.test/c.pdf"}]})");
}

TEST(AssistantContextPayloadJson, UidValiditySitsBetweenFolderAndSenderOrIsAbsent)
{
    // The third field is the optional validity number. Left unset, its key is absent from the text
    // rather than written as null.
    AssistantMailSummaryContext summary { 42, "inbox", std::nullopt, "教务处", "jwc@campus.test", "通知",
        campusMorning(), "请查收" };
    EXPECT_EQ(summary.toJson().dump(),
        R"({"uid":42,"folder":"inbox","sender_name":"教务处","sender_email":"jwc@campus.test","subject":"通知",)"
        R"("received_at":"2024-03-01T00:00:00.000Z","preview":"请查收"})");
    // Setting it afterwards puts the key right after folder, not at the end.
    summary.mailboxUidValidity = 7;
    EXPECT_EQ(keysOf(summary.toJson()),
        "uid,folder,mailbox_uid_validity,sender_name,sender_email,subject,received_at,preview");

    // A selected mail follows the same key order up to received_at, then carries body_excerpt and
    // attachments where the summary has preview.
    AssistantSelectedMailContext selected { 42, "inbox", 7, "教务处", "jwc@campus.test", "通知", campusMorning(),
        "正文", { AssistantMailAttachmentContext { "2", "a.pdf", 1024, "application/pdf" } } };
    EXPECT_EQ(selected.toJson().dump(),
        R"({"uid":42,"folder":"inbox","mailbox_uid_validity":7,"sender_name":"教务处","sender_email":"jwc@campus.test",)"
        R"("subject":"通知","received_at":"2024-03-01T00:00:00.000Z","body_excerpt":"正文",)"
        R"("attachments":[{"part_id":"2","name":"a.pdf","size":1024,"mime_type":"application/pdf"}]})");
}

TEST(AssistantContextPayloadJson, TaCoursesAndMicrosecondInstants)
{
    AssistantTaCourseContext entry { "ta-1", "助教课", "T3", 2, 600, 690, "singleWeek", campusMorning(), 3, 9 };
    EXPECT_EQ(entry.toJson().dump(),
        R"({"id":"ta-1","title":"助教课","location":"T3","weekday":2,"start_minutes":600,"end_minutes":690,)"
        R"("repeat_type":"singleWeek","week_start":"2024-03-01T00:00:00.000Z","entry_revision":3,"collection_revision":9})");
    // Once reset, the week start takes its key with it; a reader must test for the key instead of
    // expecting null.
    entry.weekStart.reset();
    EXPECT_FALSE(entry.toJson().contains("week_start"));

    // 1500 microseconds is 1 millisecond and 500 microseconds, so the fraction grows to six
    // digits, .001500. Whole-millisecond instants elsewhere keep three digits, .000.
    const AssistantTermContext term { "春", campusMorning().addMicroseconds(1500) };
    EXPECT_EQ(term.toJson().dump(), R"({"label":"春","as_of":"2024-03-01T00:00:00.001500Z"})");
}
