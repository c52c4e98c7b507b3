/*
 * Runs Chinese and English questions through AssistantToolPlanner::plan and compares the context
 * sources it picks and whether it asks for the location. The planner is given only the question
 * text and the list of allowed sources, so one table row describes a whole case.
 */
#include "services/assistant/assistant_tool_planner.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace orvu {
namespace {

using S = AssistantContextSource;

TEST(AssistantToolPlanner, QuestionsAndTheSourcesTheyNeed)
{
    const QList<S> all = allAssistantContextSources();
    struct Case {
        const char* question;
        // Narrows the result: the same question about tomorrow's classes yields four sources when
        // all are allowed and schedule alone when only that is. The food question still gets
        // currentLocation although just courses is allowed.
        QList<S> allowed;
        // Compared as a list, so order counts, and it is not one fixed ranking: the question about
        // tomorrow's classes puts schedule before deadlines, while the one about assignments due
        // puts deadlines first.
        QList<S> expected;
        bool location = false;
    } cases[] = {
        { "我明天有什么课", all, { S::schedule, S::deadlines, S::academicCalendar, S::examTimetable } },
        { "我明天有什么课", { S::schedule }, { S::schedule } },
        { "iVelta 课程列表，只列出课程名称", all, { S::courses } },
        { "List my Moodle course names only, do not read deadlines", all, { S::courses } },
        { "把周三的TA课改到周四", all, { S::taCourses } },
        { "附近有什么吃的", { S::courses }, { S::currentLocation }, true },
        { "2025年的课程和老师", all, { S::courses, S::iveltaCourseCatalog } },
        { "上学期的课件打包成 zip", all, { S::courses, S::iveltaCourseCatalog } },
        { "Which courses this semester, and when do they meet?", all,
            { S::courses, S::termCourses, S::schedule, S::deadlines } },
        { "What assignments are due this week on Moodle?", all,
            { S::deadlines, S::schedule, S::academicCalendar, S::examTimetable, S::courses, S::iveltaActivity } },
        { "帮我提交这个测验的答案", all, { S::currentPage, S::deadlines, S::iveltaActivity, S::iveltaQuizAttempt } },
        { "Where am I? Any events near me today?", all,
            { S::schedule, S::deadlines, S::academicCalendar, S::examTimetable, S::schoolActivities,
                S::currentLocation },
            true },
        { "结合我的专业推荐选修课", all, { S::academicProfile } },
        { "回复教务处的邮件", all, { S::selectedMail, S::mailSummaries, S::courses, S::termCourses } },
        { "下载校历 PDF 的链接", all, { S::academicCalendar } },
        { "Official class schedule link for Semester 1 AY2026-27?", all, { S::academicCalendar } },
        { "Do my TA workshops conflict with my schedule? Move them if so", all, { S::schedule, S::taCourses } },
        { "Move my TA workshops to Friday", all, { S::taCourses } },
        { "当前 Qt 页面讲了什么", all, { S::currentPage } },
        { "下周有考试吗", all, { S::schedule, S::deadlines, S::academicCalendar, S::examTimetable } },
        { "张老师的研究方向和办公时间", all, { S::courses, S::termCourses, S::iveltaCourseCatalog } },
        { "补课安排在哪天", all, { S::academicCalendar } },
        { "你好", all, {} },
    };
    for (const Case& c : cases) {
        const AssistantToolPlan plan = AssistantToolPlanner::plan(QString::fromUtf8(c.question), c.allowed);
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the streamed
        // question tells which row failed.
        EXPECT_EQ(plan.sources, c.expected) << c.question;
        EXPECT_EQ(plan.locationRequested, c.location) << c.question;
    }
}

TEST(AssistantToolPlanner, AYearCountsAsPastOnlyAsAWholeNumber)
{
    const QList<S> all = allAssistantContextSources();
    // "120255" names no year: this term's courses come with the list.
    EXPECT_EQ(AssistantToolPlanner::plan(QStringLiteral("课程 120255 有哪些课程"), all).sources,
        (QList<S> { S::courses, S::termCourses, S::schedule, S::deadlines }));
    // Standing alone, 2025 is read as a past year, which drops termCourses, schedule and
    // deadlines. The same digits occur inside 120255 above, where they must not have that effect.
    EXPECT_EQ(
        AssistantToolPlanner::plan(QStringLiteral("课程 2025 有哪些课程"), all).sources, (QList<S> { S::courses }));
}

} // namespace
} // namespace orvu
