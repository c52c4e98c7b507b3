/*
 * Times how the Moodle client turns web service answers into records, and for several answers also
 * how long a bare parse of the same kind of body takes, so that the cost of the reader itself can
 * be told apart from the cost of the JSON. Builder functions write an answer of the requested size
 * before the timed loop starts. The loop then decodes the same bytes again and again and keeps the
 * result from being optimised away. The benchmarks run independently of one another, and their
 * byte counts give a rate that can be compared across sizes.
 */
#include "models/moodle/course_content_section.h"
#include "models/moodle/moodle_json.h"
#include "models/moodle/timeline_item.h"
#include "services/moodle/moodle_api_client.h"
#include "services/moodle/moodle_assignment_record.h"
#include "services/net/html_document.h"

#include "fakes/fake_moodle_site.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

using orvu::Json;

// Writes one course module with two files. The id drives the rest: module 5 is an assignment with
// instance 105 and context 905, while modules 1 to 4 are resources. Both files of a module share a
// name and address and differ only in their sort order of 0 and 1.
Json module(int id)
{
    Json contents = Json::array();
    for (int f = 0; f < 2; ++f) {
        contents.push_back(Json { { "type", "file" }, { "filename", "第" + std::to_string(id) + "讲.pdf" },
            { "filepath", "/" }, { "filesize", 204800 },
            { "fileurl",
                "https://ivelta.campus.test/webservice/pluginfile.php/90/mod_resource/content/1/"
                "x.pdf?forcedownload=1" },
            { "timecreated", 1764000000 }, { "timemodified", 1764000000 }, { "sortorder", f },
            { "mimetype", "application/pdf" }, { "isexternalfile", false }, { "userid", 5 }, { "author", "张老师" },
            { "license", "unknown" } });
    }
    // A braced list of name and value pairs becomes an object, so the single date is wrapped in
    // Json::array to stay a list of one. The nullptr values are written as JSON null, which a
    // reader meets beside ordinary strings and numbers.
    return Json { { "id", id }, { "url", "https://ivelta.campus.test/mod/resource/view.php?id=" + std::to_string(id) },
        { "name", "课件 " + std::to_string(id) }, { "instance", 100 + id }, { "contextid", 900 + id },
        { "description", "<p>本讲内容</p>" }, { "visible", 1 }, { "uservisible", true }, { "visibleoncoursepage", 1 },
        { "modicon", "https://ivelta.campus.test/theme/image.php/boost/resource/1/monologo" },
        { "modname", id % 5 == 0 ? "assign" : "resource" }, { "modplural", "文件" }, { "availability", nullptr },
        { "indent", 0 }, { "onclick", "" }, { "afterlink", nullptr }, { "customdata", "{}" }, { "noviewlink", false },
        { "completion", 1 }, { "completiondata", Json { { "state", 0 }, { "timecompleted", 0 } } },
        { "dates",
            Json::array({ Json {
                { "label", "开放时间：" }, { "timestamp", 1764547200 }, { "dataid", "allowsubmissionsfromdate" } } }) },
        { "contents", contents } };
}

// A timeline answer of the fake learning site's full event shape: assignments and quizzes over
// twelve courses.
QByteArray timelineAnswer(int events)
{
    Json list = Json::array();
    for (int i = 1; i <= events; ++i) {
        // Events 3, 6, 9 and so on are quizzes and the rest are assignments. The course number and
        // the course name both come from i % 12, so they always agree: events 3 and 15 both belong
        // to course 10, and event 12 wraps round to course 7.
        const bool quiz = i % 3 == 0;
        list.push_back(orvu::test::FakeMoodleSite::event(i, QStringLiteral("实验报告 %1").arg(i),
            quiz ? QStringLiteral("quiz") : QStringLiteral("assign"), 1767225600 + i * 60, 7 + i % 12,
            QStringLiteral("数据结构与算法 %1").arg(i % 12), 300 + i, 5000 + i));
    }
    // The first and last id match the events above, which are numbered from 1 without gaps.
    return orvu::dumpJson(Json { { "events", list }, { "firstid", 1 }, { "lastid", events } });
}

// Spreads the modules evenly over ten sections. The division drops a remainder, so 205 would give
// the same 200 modules as 200 does.
QByteArray courseAnswer(int modules)
{
    Json sections = Json::array();
    for (int s = 0; s < 10; ++s) {
        Json list = Json::array();
        for (int m = 0; m < modules / 10; ++m) {
            // Section 3 gets the ids 301, 302 and so on. The ids stay unique as long as a section
            // holds no more than 100 modules, that is up to 1,000 modules in all.
            list.push_back(module(s * 100 + m + 1));
        }
        sections.push_back(Json { { "id", s + 1 }, { "name", "第" + std::to_string(s) + "章" }, { "visible", 1 },
            { "summary", "" }, { "summaryformat", 1 }, { "section", s }, { "hiddenbynumsections", 0 },
            { "uservisible", true }, { "modules", list } });
    }
    return orvu::dumpJson(sections);
}

// The sizes a timeline benchmark runs at: cost should grow in step with the events.
void timelineSizes(benchmark::internal::Benchmark* benchmark)
{
    // The sizes span a factor of 640. If the cost grows in step with the events, the bytes per
    // second stay about level from one size to the next, while a step that compares events with
    // each other would make the rate fall.
    for (const int events : { 50, 500, 2000, 8000, 32000 }) {
        benchmark->Arg(events);
    }
    benchmark->Unit(benchmark::kMillisecond);
}

// The whole decode of an answer to records, as the client does it.
void TimelineAnswerToRecords(benchmark::State& state)
{
    // Built once per run and outside the loop, so writing the JSON is not timed.
    const QByteArray body = timelineAnswer(int(state.range(0)));
    const QString function = QStringLiteral("core_calendar_get_action_events_by_timesort");
    for (auto _ : state) {
        // The page is made and destroyed inside the loop, so the time covers releasing the records
        // as well as building them.
        orvu::TimelinePage page = orvu::MoodleApiClient::_decodeTimelinePage(body, function);
        benchmark::DoNotOptimize(page);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * body.size());
}
BENCHMARK(TimelineAnswerToRecords)->Apply(timelineSizes);

// simdjson's own parse of the bytes into its document, nothing built from it: the yardstick beside
// each reader.
void bareParse(benchmark::State& state, const QByteArray& body)
{
    // Kept across iterations, so after the first parse its buffers are reused and the figure is
    // close to parsing alone, without allocation.
    simdjson::dom::parser parser;
    // simdjson reads a little past the end of its input and needs spare bytes there. The copy that
    // adds them is made once, before timing starts.
    const simdjson::padded_string padded(body.constData(), size_t(body.size()));
    for (auto _ : state) {
        simdjson::dom::element root;
        // The root points into memory owned by the parser and is valid only until the next parse,
        // so it is used up within the iteration. It is set only when the parse succeeds, and the
        // error code is kept alive beside it.
        const simdjson::error_code error = parser.parse(padded).get(root);
        benchmark::DoNotOptimize(error);
        benchmark::DoNotOptimize(root);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * body.size());
}

// The yardstick beside the timeline decode.
void TimelineAnswerBareParse(benchmark::State& state) { bareParse(state, timelineAnswer(int(state.range(0)))); }
// Takes the same sizes as the record decode, so the two results can be read in pairs.
BENCHMARK(TimelineAnswerBareParse)->Apply(timelineSizes);

// The whole tree, as a reader without a shape gets it.
void TimelineAnswerWholeTree(benchmark::State& state)
{
    const QByteArray body = timelineAnswer(int(state.range(0)));
    for (auto _ : state) {
        // Works on the same bytes as the record decode. Comparing the two shows what building
        // every value costs against building only the records.
        benchmark::DoNotOptimize(orvu::MoodleApiClient::_decodeDynamicJson(body));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * body.size());
}
BENCHMARK(TimelineAnswerWholeTree)->Apply(timelineSizes);

void CourseContentsOf200Modules(benchmark::State& state)
{
    // Gives ten sections of 20 modules. With two files to a module the answer holds 400 file
    // entries, and every fifth module, 40 in all, is an assignment.
    const QByteArray body = courseAnswer(200);
    const QString function = QStringLiteral("core_course_get_contents");
    for (auto _ : state) {
        QList<orvu::CourseContentSection> sections = orvu::MoodleApiClient::_decodeCourseContents(body, function);
        benchmark::DoNotOptimize(sections);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * body.size());
}
// Runs at this one size only, so it gives a single figure and says nothing about growth.
BENCHMARK(CourseContentsOf200Modules)->Unit(benchmark::kMillisecond);

// The sizes of the list benchmarks: 10, 100 and 1,000 records.
void listSizes(benchmark::internal::Benchmark* benchmark)
{
    for (const int records : { 10, 100, 1000 }) {
        benchmark->Arg(records);
    }
    // Reported in microseconds, because these lists are much shorter than the timelines above.
    benchmark->Unit(benchmark::kMicrosecond);
}

// A forum's discussion list as mod_forum_get_forum_discussions writes it.
QByteArray discussionsAnswer(int discussions)
{
    Json list = Json::array();
    for (int i = 1; i <= discussions; ++i) {
        // Each entry carries two ids that must not be confused: the first has id 301 but
        // discussion 201. The changed time is 10,000 seconds after the created time, replies run
        // from 0 to 6, and only the first entry is pinned. The message contains tags and an
        // entity, so it is markup and not plain text.
        list.push_back(Json { { "id", 300 + i }, { "name", "第" + std::to_string(i) + "周答疑" }, { "groupid", -1 },
            { "timemodified", 1764550000 + i }, { "usermodified", 5 }, { "timestart", 0 }, { "timeend", 0 },
            { "discussion", 200 + i }, { "parent", 0 }, { "userid", 5 }, { "created", 1764540000 + i },
            { "modified", 1764550000 + i }, { "mailed", 0 }, { "subject", "第" + std::to_string(i) + "周答疑" },
            { "message", "<p>本周实验的问题请在此&nbsp;回复，<strong>截止</strong>前答复。</p>" },
            { "messageformat", 1 }, { "messagetrust", 0 }, { "attachment", false }, { "totalscore", 0 },
            { "mailnow", 0 }, { "userfullname", "王老师" }, { "usermodifiedfullname", "王老师" },
            { "userpictureurl", "https://ivelta.campus.test/theme/image.php/boost/core/1/u/f2" },
            { "usermodifiedpictureurl", "https://ivelta.campus.test/theme/image.php/boost/core/1/u/f2" },
            { "numreplies", i % 7 }, { "numunread", 0 }, { "pinned", i == 1 }, { "locked", false },
            { "starred", false }, { "canreply", true }, { "canlock", false }, { "canfavourite", true } });
    }
    return orvu::dumpJson(Json { { "discussions", list }, { "warnings", Json::array() } });
}

void ForumDiscussionsToRecords(benchmark::State& state)
{
    // The argument is the number of discussions; the body is written once and then only read.
    const QByteArray body = discussionsAnswer(int(state.range(0)));
    const QString function = QStringLiteral("mod_forum_get_forum_discussions");
    for (auto _ : state) {
        QList<orvu::ForumDiscussion> discussions = orvu::MoodleApiClient::_decodeForumDiscussions(body, function);
        benchmark::DoNotOptimize(discussions);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * body.size());
}
BENCHMARK(ForumDiscussionsToRecords)->Apply(listSizes);

// The answer is a temporary, but it lives until the call returns, which covers the whole timed
// loop.
void ForumDiscussionsBareParse(benchmark::State& state) { bareParse(state, discussionsAnswer(int(state.range(0)))); }
BENCHMARK(ForumDiscussionsBareParse)->Apply(listSizes);

// One page of an attempt with every question on it, in the fake site's shape: short answers,
// single and multiple choices, essays and matching lists in turn.
QByteArray attemptPageAnswer(int questions)
{
    // Picked by slot number, so the order counts: short answer, single choice, multiple choice,
    // essay, matching. The single choice has a third radio button with the value -1, whose label
    // clears the choice. In the multiple choice a hidden field with the value 0 stands before each
    // checkbox of the same name, so a form still sends 0 for a box left unticked. The texts are
    // static, built on the first call and shared by later ones; the {prefix} marks are still in
    // them when they are passed on.
    static const QString answers[] = {
        QStringLiteral("<label for=\"{prefix}answer\">答案：</label><span class=\"answer\"><input type=\"text\" "
                       "name=\"{prefix}answer\" id=\"{prefix}answer\" size=\"80\" class=\"form-control d-inline\" "
                       "value=\"\"/></span><input type=\"hidden\" name=\"{prefix}:flagged\" value=\"0\"/>"),
        QStringLiteral("<div class=\"answer\"><div class=\"r0\"><input type=\"radio\" name=\"{prefix}answer\" "
                       "value=\"0\" id=\"{prefix}answer0\" aria-labelledby=\"{prefix}answer0_label\"/><div "
                       "id=\"{prefix}answer0_label\"><span class=\"answernumber\">a. </span>北京</div></div>"
                       "<div class=\"r1\"><input type=\"radio\" name=\"{prefix}answer\" value=\"1\" "
                       "id=\"{prefix}answer1\" aria-labelledby=\"{prefix}answer1_label\"/><div "
                       "id=\"{prefix}answer1_label\"><span class=\"answernumber\">b. </span>上海</div></div>"
                       "<div class=\"r0\"><input type=\"radio\" name=\"{prefix}answer\" value=\"-1\" "
                       "id=\"{prefix}clear\" class=\"sr-only\"/><label for=\"{prefix}clear\">清除我的选择</label>"
                       "</div></div>"),
        QStringLiteral("<input type=\"hidden\" name=\"{prefix}choice0\" value=\"0\"/><input type=\"checkbox\" "
                       "name=\"{prefix}choice0\" value=\"1\" id=\"{prefix}choice0\"/><label "
                       "for=\"{prefix}choice0\">选项甲</label><input type=\"hidden\" name=\"{prefix}choice1\" "
                       "value=\"0\"/><input type=\"checkbox\" name=\"{prefix}choice1\" value=\"1\" "
                       "id=\"{prefix}choice1\"/><label for=\"{prefix}choice1\">选项乙</label>"),
        QStringLiteral("<textarea name=\"{prefix}answer\" id=\"{prefix}answer_id\" rows=\"15\" cols=\"60\" "
                       "class=\"qtype_essay_plain form-control\"></textarea><label for=\"{prefix}answer_id\" "
                       "class=\"sr-only\">作答内容</label><input type=\"hidden\" name=\"{prefix}answerformat\" "
                       "value=\"2\"/>"),
        QStringLiteral("<table class=\"answer\"><tbody><tr class=\"r0\"><td class=\"text\"><p>中国的首都</p></td>"
                       "<td class=\"control\"><label class=\"accesshide\" for=\"menu{prefix}sub0\">答案 1</label>"
                       "<select id=\"menu{prefix}sub0\" class=\"select custom-select\" name=\"{prefix}sub0\">"
                       "<option value=\"\">选择...</option><option value=\"1\">北京</option><option "
                       "value=\"2\">上海</option></select></td></tr></tbody></table>"),
    };
    Json list = Json::array();
    // Slots count from 1, so the first question is a single choice and slot 5 wraps round to the
    // short answer. Ten questions hold two of each kind.
    for (int slot = 1; slot <= questions; ++slot) {
        list.push_back(orvu::test::FakeMoodleSite::questionHtml(slot, QString::number(slot),
            QStringLiteral("下列关于第 %1 章内容的说法，哪一项是正确的？").arg(slot), answers[slot % 5]));
    }
    // A next page of -1 says that no page follows, in keeping with all questions being on this
    // one.
    return orvu::dumpJson(Json { { "attempt", Json { { "id", 14 }, { "state", "inprogress" } } },
        { "messages", Json::array() }, { "nextpage", -1 }, { "questions", list }, { "warnings", Json::array() } });
}

void QuizAttemptPageToRecords(benchmark::State& state)
{
    const QByteArray body = attemptPageAnswer(int(state.range(0)));
    const QString function = QStringLiteral("mod_quiz_get_attempt_data");
    for (auto _ : state) {
        // The time covers both layers of the answer, the JSON and the HTML held in its strings,
        // which is why this reader has two yardsticks below.
        orvu::MoodleApiClient::_QuizAttemptPage page = orvu::MoodleApiClient::_decodeQuizAttemptPage(body, function);
        benchmark::DoNotOptimize(page);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * body.size());
}
BENCHMARK(QuizAttemptPageToRecords)->Apply(listSizes);

void QuizAttemptPageBareParse(benchmark::State& state) { bareParse(state, attemptPageAnswer(int(state.range(0)))); }
// Covers only the outer JSON: the HTML of the questions is read as plain strings and is not looked
// into.
BENCHMARK(QuizAttemptPageBareParse)->Apply(listSizes);

// The other yardstick of the attempt reader: the HTML parser's own reading of every question's text.
void QuizAttemptPageBareHtmlParse(benchmark::State& state)
{
    const QByteArray body = attemptPageAnswer(int(state.range(0)));
    // This parse only serves to get at the HTML and stays outside the timing. The strings are
    // copied into their own list, so the loop touches nothing of the JSON tree.
    const Json answer = Json::parse(body.begin(), body.end());
    std::vector<std::string> texts;
    for (const Json& question : answer["questions"]) {
        texts.push_back(question["html"].get<std::string>());
    }
    for (auto _ : state) {
        for (const std::string& text : texts) {
            // Each question is parsed as a fragment of its own, and the fragment is released
            // before the next one is read.
            orvu::HtmlDocument fragment = orvu::HtmlDocument::parseFragmentUtf8(text);
            benchmark::DoNotOptimize(fragment);
        }
    }
    // Counts the whole JSON body and not just the HTML inside it, so that the rate has the same
    // base as that of the record reader.
    state.SetBytesProcessed(int64_t(state.iterations()) * body.size());
}
BENCHMARK(QuizAttemptPageBareHtmlParse)->Apply(listSizes);

// Every assignment of the user's courses (mod_assign_get_assignments without course ids, as the
// second search sends it), ten to a course; the one looked for comes last.
QByteArray assignmentsAnswer(int assignments)
{
    Json courses = Json::array();
    // Rounds up to whole courses: 10 assignments make one course, 1,000 make 100, and 25 would
    // make three, the last holding numbers 21 to 25. With 0 the course list stays empty.
    for (int c = 0; c * 10 < assignments; ++c) {
        Json list = Json::array();
        for (int a = c * 10 + 1; a <= std::min(assignments, c * 10 + 10); ++a) {
            Json assignment
                = orvu::test::FakeMoodleSite::assignment(a, 4000 + a, 7 + c, QStringLiteral("实验 %1").arg(a));
            // Replaces the intro so that each assignment has its own text with markup in it.
            assignment["intro"] = "<p>完成第 " + std::to_string(a) + " 次实验并提交报告，格式见附件。</p>";
            list.push_back(std::move(assignment));
        }
        courses.push_back(Json { { "id", 7 + c }, { "fullname", "课程 " + std::to_string(c) },
            { "shortname", "C" + std::to_string(c) }, { "timemodified", 1764547200 }, { "assignments", list } });
    }
    return orvu::dumpJson(Json { { "courses", courses }, { "warnings", Json::array() } });
}

QByteArray submissionStatusAnswer()
{
    // Parsing the text and writing it out again removes the layout, and a slip in the literal
    // would throw here, before anything is timed. It covers a submitted file, an online text that
    // is empty, a plugin with neither files nor text, and feedback in HTML.
    return orvu::dumpJson(Json::parse(R"({
      "gradingsummary": null,
      "lastattempt": {
        "submission": {"id": 5, "userid": 42, "attemptnumber": 0, "timecreated": 1764547200,
          "timemodified": 1764550000, "status": "submitted", "groupid": 0, "assignment": 31, "latest": 1,
          "plugins": [
            {"type": "file", "name": "文件提交", "fileareas": [{"area": "submission_files", "files": [
               {"filename": "报告.pdf", "filepath": "/", "filesize": 2048,
                "fileurl": "https://ivelta.campus.test/webservice/pluginfile.php/9/assignsubmission_file/submission_files/5/a.pdf",
                "timemodified": 1764550000, "mimetype": "application/pdf", "isexternalfile": false}]}]},
            {"type": "onlinetext", "name": "在线文本", "editorfields": [{"name": "onlinetext", "description": "在线文本", "text": "", "format": 1}]},
            {"type": "comments", "name": "提交评论"}]},
        "submissiongroupmemberswhoneedtosubmit": [], "submissionsenabled": true, "locked": false,
        "graded": false, "canedit": true, "caneditowner": true, "cansubmit": false, "extensionduedate": null,
        "timelimit": 0, "blindmarking": false, "gradingstatus": "notgraded", "usergroups": []},
      "feedback": {"plugins": [{"type": "comments", "name": "反馈评语",
        "editorfields": [{"name": "comments", "description": "反馈评语", "text": "<p>思路清楚</p>", "format": 1}]}]},
      "warnings": []})"));
}

// Finding the assignment in the list and reading its detail with the submission status.
void AssignmentDetailToRecords(benchmark::State& state)
{
    const int assignments = int(state.range(0));
    const QByteArray body = assignmentsAnswer(assignments);
    // The status has the same length at every size, so it adds a fixed cost that weighs most with
    // 10 assignments and hardly at all with 1,000.
    const QByteArray status = submissionStatusAnswer();
    const QString function = QStringLiteral("mod_assign_get_assignments");
    // Only the detail reader needs a client object; the search is called on the class. Making the
    // client once keeps its setup out of the loop.
    orvu::MoodleApiClient client(orvu::MoodleApiClientOptions { QStringLiteral("https://ivelta.campus.test"), {} });
    for (auto _ : state) {
        // Looks for the highest number, which the builder puts last: with 100 assignments it is
        // number 100, the tenth in the tenth course. The search therefore cannot end early and
        // goes through the whole list.
        const std::optional<orvu::MoodleApiClient::_AssignmentRecord> found
            = orvu::MoodleApiClient::_findAssignmentIn(body, function, assignments);
        // A new detail each time, so nothing filled in by one iteration is carried into the next.
        orvu::TimelineDetailData detail;
        // The pointer leads into the optional above and is good only for this iteration. A missing
        // assignment is passed as null.
        client._readAssignmentDetail(
            detail, found ? &*found : nullptr, status, QStringLiteral("实验"), QStringLiteral("token"));
        benchmark::DoNotOptimize(detail);
    }
    // Both bodies are read in each iteration, so both are counted.
    state.SetBytesProcessed(int64_t(state.iterations()) * (body.size() + status.size()));
}
BENCHMARK(AssignmentDetailToRecords)->Apply(listSizes);

// Parses the assignment list without the submission status, so at the smallest size it covers
// noticeably fewer bytes than the reader it stands beside.
void AssignmentDetailBareParse(benchmark::State& state) { bareParse(state, assignmentsAnswer(int(state.range(0)))); }
BENCHMARK(AssignmentDetailBareParse)->Apply(listSizes);

} // namespace

// The assignment reader's client wants an application object (its HTTP clients); nothing is sent.
int main(int argc, char** argv)
{
    // Made before any benchmark runs and destroyed after the last, so it outlives the client
    // created inside one.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
