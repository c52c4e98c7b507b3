/*
 * Drives the tool executor with named calls and JSON arguments over the shared doubles. A call is
 * checked, reports a progress line, loads what its source needs, and returns a payload for that
 * one source; a refused call throws an OrvuError whose message the tests compare word for word.
 * The run and failure helpers hide the call object and collect the progress lines. The last test
 * covers merge, which needs no executor at all.
 */
#include "assistant_context_test_support.h"

#include "state/assistant/assistant_context_tool_executor.h"
#include "support/error_message.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace orvu {
namespace {

using namespace std::chrono_literals;
using S = AssistantContextSource;
using test::await;

// A position source that answers with a fixed place and counts the fixes taken.
class CountingLocation final : public AssistantLocationService {
public:
    // Lets a test prove that a refused location call never reached the position source.
    int fixes = 0;
    QCoro::Task<AssistantCurrentLocationContext> currentLocation() override
    {
        ++fixes;
        co_return AssistantCurrentLocationContext { 22.3, 114.2, 15, test::contextNow() };
    }
};

// Base classes are constructed before members, so the fixture's builder is ready when the executor
// member below is initialized with it.
class ToolExecutorTest : public ::testing::Test, public test::ContextBuilderFixture {
protected:
    // Awaits the call and hands back the message of the OrvuError it threw, so that a refusal can
    // be compared in one line.
    QString failure(const char* name, Json arguments = Json::object(), bool locationRequested = false)
    {
        return test::errorMessageOf<OrvuError>(
            [&] { (void)await(run(name, std::move(arguments), locationRequested)); });
    }
    QCoro::Task<AssistantAgentToolResult> run(const char* name, Json arguments = Json::object(), bool location = false)
    {
        AssistantAgentToolCall call { QStringLiteral("call-1"), QString::fromLatin1(name), std::move(arguments) };
        // Here location is the bool parameter, which hides the member of the same name; it tells
        // the executor whether the question asked for a position.
        return executor.execute(call, location, [this](const QString& line) { progress.append(line); });
    }

    std::shared_ptr<CountingLocation> location = std::make_shared<CountingLocation>();
    // Built from location, so it has to stay declared after it.
    AssistantContextToolExecutor executor { builder, location };
    QStringList progress;
};

TEST_F(ToolExecutorTest, EveryToolIsNamedAfterItsSource)
{
    // A new tool changes this count, and the loop then holds its name to the same rule.
    ASSERT_EQ(AssistantContextToolExecutor::tools().size(), 16);
    for (const AssistantAgentTool& tool : AssistantContextToolExecutor::tools()) {
        const QString expected
            = (tool.source == S::iveltaCourseCatalog ? QStringLiteral("search_") : QStringLiteral("get_"))
            + wireName(tool.source);
        EXPECT_EQ(tool.name, expected);
    }
}

TEST_F(ToolExecutorTest, RefusedCallsAndTheirMessages)
{
    // Every row must fail. The argument rows break one rule each: an unwanted key, a blank query,
    // a text that is too long (301 or 121 characters), or a value of the wrong type, such as the
    // number 7 as item_id. The "404" rows are well formed but match nothing, since the session's
    // timeline is empty. The profile row fails because no timetable was set.
    struct Case {
        const char* tool;
        Json arguments;
        QString expected;
    } cases[] = {
        { "get_weather", Json::object(), QStringLiteral("Mirel请求了客户端不支持的工具。") },
        { "get_courses", { { "limit", 5 } }, QStringLiteral("Mirel工具参数无效。") },
        { "search_ivelta_course_catalog", { { "query", " " } }, QStringLiteral("Mirel课程目录工具参数无效。") },
        { "search_ivelta_course_catalog", { { "query", std::string(301, 'a') } },
            QStringLiteral("Mirel课程目录工具参数无效。") },
        { "search_ivelta_course_catalog", { { "query", "ok" }, { "include_details", "yes" } },
            QStringLiteral("Mirel课程目录工具参数无效。") },
        { "get_ivelta_activity", { { "item_id", "7" }, { "more", 1 } }, QStringLiteral("Mirel活动详情工具参数无效。") },
        { "get_ivelta_activity", { { "item_id", 7 } }, QStringLiteral("Mirel活动详情工具参数无效。") },
        { "get_ivelta_quiz_attempt", { { "item_id", std::string(121, '1') } },
            QStringLiteral("Mirel测验工具参数无效。") },
        { "get_ivelta_activity", { { "item_id", "404" } },
            QStringLiteral("该 iVelta 活动已变化，请重新读取活动索引。") },
        { "get_ivelta_quiz_attempt", { { "item_id", "404" } },
            QStringLiteral("该 Quiz 状态已变化，请重新读取活动索引。") },
        { "get_current_location", Json::object(), QStringLiteral("这次问题没有明确请求当前位置，已拒绝定位工具。") },
        { "get_academic_profile", Json::object(), QStringLiteral("课表中暂时没有可识别的专业信息。") },
    };
    for (const Case& c : cases) {
        progress.clear();
        EXPECT_EQ(failure(c.tool, c.arguments), c.expected) << c.tool << " " << c.arguments.dump();
    }
    // The location row ran with the flag at its default of false and was refused before a fix was
    // taken.
    EXPECT_EQ(location->fixes, 0);
    // The unknown tool and the bad arguments of a plain tool are refused before any progress line.
    progress.clear();
    (void)failure("get_courses", { { "x", 1 } });
    EXPECT_TRUE(progress.isEmpty());
    // The profile's timetable load ran before its refusal.
    EXPECT_GE(session->timetableLoads, 1);
}

TEST_F(ToolExecutorTest, AToolBuildsItsOneSource)
{
    // The table is set up front because the fake's load doesn't fill it; the programme alone is
    // enough for a profile.
    session->table = TimetableData {};
    session->table->profile.programme = QStringLiteral("CS");
    const AssistantAgentToolResult profile = await(run("get_academic_profile"));
    EXPECT_EQ(profile.callId, QStringLiteral("call-1"));
    EXPECT_EQ(profile.context.sources, QList<S> { S::academicProfile });
    EXPECT_EQ(profile.context.academicProfile->programmeCode, QStringLiteral("CS"));
    EXPECT_EQ(progress, QStringList { QStringLiteral("Mirel正在调用「专业信息」技能") });

    // The true is what lifts the refusal that the same tool gets in the table above.
    const AssistantAgentToolResult here = await(run("get_current_location", Json::object(), true));
    EXPECT_EQ(here.context.currentLocation->latitude, 22.3);
    EXPECT_EQ(location->fixes, 1);

    // A query alone loads the catalog without details, whatever it mentions.
    session->siteCourses = { CourseSummary { 3, QStringLiteral("Physics"), {}, {}, {}, {}, {} } };
    // The catalog tool accepts the unknown key "extra", whereas the activity tool refuses "more".
    // The query mentions teachers and slides, yet no details are loaded: contents and teachers are
    // unset in the fake session, so such a load would throw.
    const AssistantAgentToolResult catalog
        = await(run("search_ivelta_course_catalog", { { "query", "老师和课件" }, { "extra", true } }));
    EXPECT_EQ(catalog.context.iveltaCourseCatalog->courses.size(), 1);
    EXPECT_TRUE(catalog.context.iveltaCourseCatalog->complete);
}

TEST_F(ToolExecutorTest, UnreadableTaCoursesRefuseTheSchedule)
{
    // Reads are made to fail before the user changes, so the read for the new user s2302 runs into
    // the failure.
    taStore->failReads = true;
    owner.signOut();
    owner.signIn(QStringLiteral("s2302"));
    // The schedule also draws on the TA courses, so it is refused with the same message rather
    // than returned with those courses left out.
    EXPECT_EQ(failure("get_schedule"), QStringLiteral("本机 TA 课程暂时无法读取，请稍后重试。"));
    EXPECT_EQ(failure("get_ta_courses"), QStringLiteral("本机 TA 课程暂时无法读取，请稍后重试。"));
}

TEST_F(ToolExecutorTest, PayloadsAreMergedLastCoverWins)
{
    AssistantContextPayload schedule;
    schedule.sources = { S::schedule };
    schedule.schedule = { { QStringLiteral("11"), QStringLiteral("早课"), QStringLiteral("N1"), test::contextNow(),
        test::contextNow() + 1h } };
    AssistantContextPayload deadlines;
    deadlines.sources = { S::deadlines };
    deadlines.deadlines = { { QStringLiteral("1"), QStringLiteral("Lab"), {}, {}, test::contextNow(), {}, {}, {} } };
    // A full copy, so renaming its course on the next line leaves schedule as it was.
    AssistantContextPayload later = schedule;
    later.schedule[0].courseName = QStringLiteral("晚课");

    // The sources differ, so the result lists both in the order given and takes each section from
    // the payload that names it.
    AssistantContextPayload merged = AssistantContextToolExecutor::merge({ schedule, deadlines });
    EXPECT_EQ(merged.sources, (QList<S> { S::schedule, S::deadlines }));
    EXPECT_EQ(merged.schedule, schedule.schedule);
    EXPECT_EQ(merged.deadlines, deadlines.deadlines);

    // Both payloads cover the schedule. The source is listed once and the later section replaces
    // the earlier one, so the first entry is 晚课 and not 早课.
    merged = AssistantContextToolExecutor::merge({ schedule, later });
    EXPECT_EQ(merged.sources, QList<S> { S::schedule });
    EXPECT_EQ(merged.schedule[0].courseName, QStringLiteral("晚课"));
    // Merging nothing is allowed and gives a payload without sources.
    EXPECT_TRUE(AssistantContextToolExecutor::merge({}).sources.isEmpty());
}

} // namespace
} // namespace orvu
