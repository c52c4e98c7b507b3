#include "models/moodle/course_content_section.h"
#include "models/moodle/moodle_json.h"
#include "models/moodle/timeline_item.h"
#include "services/moodle/moodle_api_client.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using orvu::Json;

// An action event with the fields a real site sends.
Json event(int id)
{
    const std::string origin = "https://ivelta.campus.test";
    const std::string view = origin + "/mod/assign/view.php?id=" + std::to_string(5000 + id);
    return Json { { "id", id }, { "name", "实验报告 " + std::to_string(id) + " 截止" },
        { "description", "<p>请在截止前提交&nbsp;<strong>实验报告</strong>，格式为 PDF。</p>" },
        { "descriptionformat", 1 }, { "location", "" }, { "categoryid", nullptr }, { "groupid", nullptr },
        { "userid", 2 }, { "repeatid", nullptr }, { "eventcount", nullptr }, { "component", "mod_assign" },
        { "modulename", "assign" }, { "activityname", "实验报告 " + std::to_string(id) }, { "activitystr", "作业到期" },
        { "instance", 300 + id }, { "eventtype", "due" }, { "timestart", 1767225600 + id * 60 }, { "timeduration", 0 },
        { "timesort", 1767225600 + id * 60 }, { "timeusermidnight", 1767196800 }, { "visible", 1 },
        { "timemodified", 1764547200 }, { "overdue", false },
        { "icon", Json { { "key", "monologo" }, { "component", "assign" }, { "alttext", "作业" } } },
        { "course",
            Json { { "id", 7 + id % 12 }, { "fullname", "数据结构与算法" }, { "shortname", "DS" }, { "idnumber", "" },
                { "summary", "<p>课程简介</p>" }, { "summaryformat", 1 }, { "startdate", 1756656000 },
                { "enddate", 1767196800 }, { "visible", true }, { "viewurl", origin + "/course/view.php?id=7" },
                { "progress", 40 }, { "hasprogress", true }, { "coursecategory", "计算机学院" } } },
        { "subscription", Json { { "displayeventsource", false } } }, { "canedit", false }, { "candelete", false },
        { "deleteurl", origin + "/calendar/delete.php?id=" + std::to_string(id) },
        { "viewurl", origin + "/calendar/view.php?view=day&time=1767225600#event_" + std::to_string(id) },
        { "formattedtime", "<a href=\"" + origin + "/calendar/view.php?view=day\">明天</a>, 23:59" },
        { "isactionevent", true }, { "normalisedeventtype", "course" }, { "normalisedeventtypetext", "课程事件" },
        { "action",
            Json { { "name", "添加提交" }, { "url", view + "&action=editsubmission" }, { "itemcount", 1 },
                { "actionable", true }, { "showitemcount", false } } },
        { "url", view } };
}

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

QByteArray timelineAnswer(int events)
{
    Json list = Json::array();
    for (int i = 1; i <= events; ++i) {
        list.push_back(event(i));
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

void TimelineAnswerOf2000Events(benchmark::State& state)
{
    const QByteArray body = timelineAnswer(2000);
    for (auto _ : state) {
        const Json answer = orvu::MoodleApiClient::_decodeDynamicJson(body);
        QList<orvu::TimelineItem> items;
        for (const Json* e : orvu::MoodleJson::objectsOf(answer, "events")) {
            items.append(orvu::TimelineItem::fromMoodleJson(*e));
        }
        benchmark::DoNotOptimize(items);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * body.size());
}
BENCHMARK(TimelineAnswerOf2000Events)->Unit(benchmark::kMillisecond);

// The JSON decoding alone, to tell it from the record reading.
void TimelineAnswerDecodingOnly(benchmark::State& state)
{
    const QByteArray body = timelineAnswer(2000);
    for (auto _ : state) {
        benchmark::DoNotOptimize(orvu::MoodleApiClient::_decodeDynamicJson(body));
    }
}
BENCHMARK(TimelineAnswerDecodingOnly)->Unit(benchmark::kMillisecond);

void CourseContentsOf200Modules(benchmark::State& state)
{
    const QByteArray body = courseAnswer(200);
    for (auto _ : state) {
        const Json answer = orvu::MoodleApiClient::_decodeDynamicJson(body);
        QList<orvu::CourseContentSection> sections;
        for (const Json* s : orvu::MoodleJson::objects(answer)) {
            sections.append(orvu::CourseContentSection::fromMoodleJson(*s));
        }
        benchmark::DoNotOptimize(sections);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * body.size());
}
BENCHMARK(CourseContentsOf200Modules)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
