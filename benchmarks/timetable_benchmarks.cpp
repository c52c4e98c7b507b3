#include "models/timetable/exam_timetable.h"
#include "models/timetable/timetable_data.h"

#include <benchmark/benchmark.h>

namespace {

// A timetable page as the MIS serves it, with course rows of two or three meetings each.
QString timetablePage(int courses)
{
    QString html = QStringLiteral(
        "<!DOCTYPE html><html><head><title>Timetable</title></head><body>"
        "<p class='studentid'>ID <span>2430012345</span></p><p class='name'>Name <span>CHAN Tai Man</span></p>"
        "<select id='semesterList'><option value='2025-26-2'>2025-26 Semester 2</option>"
        "<option value='2026-27-1' selected>2026-27 Semester 1</option></select>"
        "<table class='tablestyle-2'><tr><th>Section</th><th>Category</th><th>Code</th><th>Title</th>"
        "<th>Teacher</th><th>Time</th><th>Room</th><th>Units</th><th>Remark</th></tr>");
    static const char* const days[] = { "Mon", "Tue", "Wed", "Thu", "Fri" };
    for (int i = 0; i < courses; ++i) {
        html += QStringLiteral("<tr><th>%1</th><td>Major&nbsp;Elective</td><td>COMP%1</td>"
                               "<td>Course title number %1 with a long\n name</td>"
                               "<td>Dr. Teacher %1<br>Dr. Assistant %1</td>"
                               "<td>%2 8:30-9:50<br>TBA<br>%3 13:30-15:20</td>"
                               "<td>T%1-101<br>T%1-202<br>T%1-303</td><td>3</td><td>Lab</td></tr>")
                    .arg(1000 + i)
                    .arg(QLatin1String(days[i % 5]), QLatin1String(days[(i + 2) % 5]));
    }
    html += QStringLiteral("</table></body></html>");
    return html;
}

// From a short list to far more than any student has: cost should grow in step with the rows.
void TimetablePage(benchmark::State& state)
{
    const QString html = timetablePage(int(state.range(0)));
    for (auto _ : state) {
        auto data = orvu::TimetableData::fromHtml(html);
        benchmark::DoNotOptimize(data);
    }
    state.SetBytesProcessed(state.iterations() * html.size() * 2);
}
BENCHMARK(TimetablePage)->Arg(15)->Arg(60)->Arg(240)->Arg(960)->Unit(benchmark::kMillisecond);

void TimetableCacheJsonRoundTrip(benchmark::State& state)
{
    const auto data = orvu::TimetableData::fromHtml(timetablePage(60));
    for (auto _ : state) {
        auto back = orvu::TimetableData::fromJson(orvu::parseJson(orvu::dumpJson(data.toJson())));
        benchmark::DoNotOptimize(back);
    }
}
BENCHMARK(TimetableCacheJsonRoundTrip)->Unit(benchmark::kMillisecond);

// An exam table at the bottom of n tables nested in one another's cells: the cost must grow with
// the page, not with a power of the nesting.
void ExamPageInNestedTables(benchmark::State& state)
{
    const int depth = int(state.range(0));
    QString html = QStringLiteral("<html><body>");
    for (int i = 0; i < depth; ++i) {
        html += QStringLiteral("<table><tr><td>layout %1").arg(i);
    }
    html += QStringLiteral("<table><tr><th>Course Code</th><th>Course Title</th><th>Exam Date</th><th>Exam Time</th>"
                           "</tr><tr><td>COMP1001</td><td>Programming</td><td>2026-12-16</td><td>9:30 AM - 11:30 AM"
                           "</td></tr></table>");
    for (int i = 0; i < depth; ++i) {
        html += QStringLiteral("</td></tr></table>");
    }
    for (auto _ : state) {
        auto data = orvu::ExamTimetableData::fromHtml(html);
        benchmark::DoNotOptimize(data);
    }
    state.SetComplexityN(depth);
}
BENCHMARK(ExamPageInNestedTables)->RangeMultiplier(2)->Range(50, 800)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace

BENCHMARK_MAIN();
