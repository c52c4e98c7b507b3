#include "state/assistant/assistant_context_builder.h"

#include <benchmark/benchmark.h>

namespace {

using namespace orvu;

// A full session: 24 learning-site and 24 timetable courses with two meetings each, 60 timeline
// items (40 of them due), the current page.
class FullSession final : public AssistantContextSessionSource {
public:
    FullSession()
    {
        _timetable.selectedSemesterName = QStringLiteral("Semester 2, 2025-26");
        _timetable.profile.programme = QStringLiteral("CS");
        // The index ties the two lists together: course 3 is COMP1003 both as a learning-site
        // course and as a timetable course. Keep the codes equal when changing either one.
        for (int i = 1; i <= 24; ++i) {
            _courses.append(CourseSummary { i, QStringLiteral("COMP%1 程序设计与数据结构").arg(1000 + i),
                QStringLiteral("COMP%1").arg(1000 + i), QStringLiteral("Computer Science"), {}, {}, {} });
            TimetableCourse course;
            course.code = QStringLiteral("COMP%1").arg(1000 + i);
            course.name = QStringLiteral("程序设计与数据结构");
            // Three names in two scripts with two different separators, so the teacher text is not
            // a single plain name.
            course.teacher = QStringLiteral("王老师；Li Ming / 张三");
            for (int m = 0; m < 2; ++m) {
                TimetableMeeting meeting;
                // Stays within 1 to 5 and puts the two meetings on neighbouring days: course 4
                // meets on day 5 and then, wrapped round, on day 1.
                meeting.weekday = 1 + (i + m) % 5;
                // Eight start times from 480 to 900 in steps of 60; course 7 starts at 900 and
                // ends at 950, course 8 is back at 480.
                meeting.startMinutes = 480 + 60 * (i % 8);
                meeting.endMinutes = meeting.startMinutes + 50;
                meeting.room = QStringLiteral("N21-%1").arg(i);
                course.meetings.append(meeting);
            }
            _timetable.courses.append(course);
        }
        for (int i = 0; i < 60; ++i) {
            TimelineItem item;
            item.id = 500 + i;
            item.name = QStringLiteral("Assignment %1：实验报告").arg(i);
            item.courseName = QStringLiteral("程序设计与数据结构");
            item.activityType = QStringLiteral("assign");
            // Maps onto the course ids 1 to 24 above, so each item refers to an existing course;
            // item 24 belongs to course 1 again.
            item.courseId = 1 + i % 24;
            item.url = QStringLiteral("https://lms.test/mod/assign/view.php?id=%1").arg(9000 + i);
            // Items lie two hours apart around the benchmark's fixed clock: item 0 is 20 hours
            // before it, item 10 exactly on it and item 59 is 98 hours after it.
            item.time = Instant::fromUnixSeconds(1794969000 + (i - 10) * 7200);
            _timeline.append(item);
        }
    }

    QString username() const override { return QStringLiteral("s2301"); }
    // Qt lists are implicitly shared, so returning one by value costs a reference count and not a
    // copy of its elements.
    QList<CourseSummary> courses() const override { return _courses; }
    QList<TimelineItem> timeline() const override { return _timeline; }
    std::optional<TimetableData> timetable() const override { return _timetable; }
    std::optional<PortalAccountProfile> portalProfile() const override { return std::nullopt; }
    // This and the loaders below complete without suspending; they are here because the interface
    // asks for them.
    QCoro::Task<> ensureTimetableLoaded() override { co_return; }
    QCoro::Task<QList<CourseContentSection>> loadCourseContents(qint64) override { co_return {}; }
    QCoro::Task<QStringList> loadCourseTeacherNames(qint64) override { co_return {}; }
    QCoro::Task<TimelineDetailData> loadTimelineDetail(TimelineItem) override { co_return {}; }
    QCoro::Task<QuizAttemptSnapshot> loadQuizAttempt(TimelineItem) override { co_return {}; }

private:
    QList<CourseSummary> _courses;
    QList<TimelineItem> _timeline;
    TimetableData _timetable;
};

class OnePage final : public AssistantContextPageSource {
public:
    AssistantContextPageSnapshot snapshot() const override
    {
        // Names the page and leaves the rest of the snapshot empty; with mail summaries reported
        // as not loadable, the page source adds next to nothing to the payload.
        return { AssistantCurrentPageContext { QStringLiteral("home"), QStringLiteral("首页"), {}, {} }, {}, {}, {} };
    }
    bool canLoadMailSummaries() const override { return false; }
    QCoro::Task<QList<AssistantMailSummaryContext>> loadMailSummaries() override { co_return {}; }
};

// A catalog of 24 courses with five modules of two files each, as a loaded section.
AssistantIveltaCourseCatalogContext catalog()
{
    AssistantIveltaCourseCatalogContext catalog;
    for (int i = 1; i <= 24; ++i) {
        AssistantIveltaCourseContext course;
        course.courseId = QString::number(i);
        course.name = QStringLiteral("COMP%1 程序设计与数据结构").arg(1000 + i);
        // Ids are derived from the course number so that they do not collide within their kind:
        // course 3 has section 30 and modules 300 to 304.
        AssistantIveltaSectionContext section { QString::number(i * 10), QStringLiteral("Week 1"), {} };
        for (int m = 0; m < 5; ++m) {
            AssistantIveltaModuleContext module { QString::number(i * 100 + m), QStringLiteral("Slides"),
                QStringLiteral("resource"), {} };
            module.files.append({ QStringLiteral("lecture-%1.pdf").arg(m), QStringLiteral("application/pdf"), 123456,
                Instant::fromUnixSeconds(1790000000), QStringLiteral("王老师") });
            // The second file is a copy of the first, which brings the catalog to 24 * 5 * 2 = 240
            // file entries.
            module.files.append(module.files.first());
            section.modules.append(module);
        }
        course.sections.append(section);
        catalog.courses.append(course);
    }
    catalog.complete = true;
    return catalog;
}

void BuildFullPayload(benchmark::State& state)
{
    AssistantContextBuilder::Options options;
    options.session = std::make_shared<FullSession>();
    options.pages = std::make_shared<OnePage>();
    // The same instant the timeline is laid out around. With the real clock the split between past
    // and coming items would shift from day to day, and the timings with it.
    options.clock = std::make_shared<FixedClock>(Instant::fromUnixSeconds(1794969000));
    // The options are moved into the builder and must not be used after this line.
    const AssistantContextBuilder builder(std::move(options));
    AssistantContextLoadedSections loaded;
    loaded.iveltaCourseCatalog = catalog();
    const QList<AssistantContextSource> sources { AssistantContextSource::academicProfile,
        AssistantContextSource::courses, AssistantContextSource::termCourses,
        AssistantContextSource::iveltaCourseCatalog, AssistantContextSource::deadlines,
        AssistantContextSource::schedule, AssistantContextSource::examTimetable, AssistantContextSource::taCourses,
        AssistantContextSource::currentPage };
    for (auto _ : state) {
        const AssistantContextPayload payload = builder.build(sources, loaded);
        // Serialising is part of the measured time, not just the building of the payload.
        benchmark::DoNotOptimize(dumpJson(payload.toJson()));
    }
}
BENCHMARK(BuildFullPayload)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
