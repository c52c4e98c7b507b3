#include "models/moodle/course_content_section.h"
#include "models/moodle/moodle_json.h"
#include "models/moodle/timeline_item.h"
#include "services/moodle/moodle_api_client.h"

#include "fakes/fake_moodle_site.h"

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <string>

namespace {

using orvu::Json;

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
        const bool quiz = i % 3 == 0;
        list.push_back(orvu::test::FakeMoodleSite::event(i, QStringLiteral("实验报告 %1").arg(i),
            quiz ? QStringLiteral("quiz") : QStringLiteral("assign"), 1767225600 + i * 60, 7 + i % 12,
            QStringLiteral("数据结构与算法 %1").arg(i % 12), 300 + i, 5000 + i));
    }
    return orvu::dumpJson(Json { { "events", list }, { "firstid", 1 }, { "lastid", events } });
}

QByteArray courseAnswer(int modules)
{
    Json sections = Json::array();
    for (int s = 0; s < 10; ++s) {
        Json list = Json::array();
        for (int m = 0; m < modules / 10; ++m) {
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
    for (const int events : { 50, 500, 2000, 8000, 32000 }) {
        benchmark->Arg(events);
    }
    benchmark->Unit(benchmark::kMillisecond);
}

// The whole decode of an answer to records, as the client does it.
void TimelineAnswerToRecords(benchmark::State& state)
{
    const QByteArray body = timelineAnswer(int(state.range(0)));
    const QString function = QStringLiteral("core_calendar_get_action_events_by_timesort");
    for (auto _ : state) {
        orvu::TimelinePage page = orvu::MoodleApiClient::_decodeTimelinePage(body, function);
        benchmark::DoNotOptimize(page);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * body.size());
}
BENCHMARK(TimelineAnswerToRecords)->Apply(timelineSizes);

// The yardstick: simdjson's own parse of the same bytes into its document, nothing built from it.
void TimelineAnswerBareParse(benchmark::State& state)
{
    const QByteArray body = timelineAnswer(int(state.range(0)));
    simdjson::dom::parser parser;
    const simdjson::padded_string padded(body.constData(), size_t(body.size()));
    for (auto _ : state) {
        simdjson::dom::element root;
        const simdjson::error_code error = parser.parse(padded).get(root);
        benchmark::DoNotOptimize(error);
        benchmark::DoNotOptimize(root);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * body.size());
}
BENCHMARK(TimelineAnswerBareParse)->Apply(timelineSizes);

// The whole tree, as a reader without a shape gets it.
void TimelineAnswerWholeTree(benchmark::State& state)
{
    const QByteArray body = timelineAnswer(int(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(orvu::MoodleApiClient::_decodeDynamicJson(body));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * body.size());
}
BENCHMARK(TimelineAnswerWholeTree)->Apply(timelineSizes);

void CourseContentsOf200Modules(benchmark::State& state)
{
    const QByteArray body = courseAnswer(200);
    const QString function = QStringLiteral("core_course_get_contents");
    for (auto _ : state) {
        QList<orvu::CourseContentSection> sections = orvu::MoodleApiClient::_decodeCourseContents(body, function);
        benchmark::DoNotOptimize(sections);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * body.size());
}
BENCHMARK(CourseContentsOf200Modules)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
