/*
 * Runs planned assistant turns against scripted services and checks which sources are loaded,
 * which progress lines appear and what reaches the chat call. A test shapes the request and
 * session, scripts the plan the service returns, calls run and then inspects the recorded plans,
 * chats and lines. A turn can end in three ways: an answer, an exception whose message is
 * compared, or an empty optional when the turn was dropped. Records build up over repeated runs,
 * so a test that checks the lines of a later run clears them first.
 */
#include "assistant_turn_test_support.h"

#include "state/assistant/assistant_planned_turn.h"
#include "support/error_message.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace orvu {
namespace {

using S = AssistantContextSource;
using test::await;

class PlannedTurnTest : public ::testing::Test, public test::TurnFixture {
protected:
    PlannedTurnTest()
    {
        request.requestId = QStringLiteral("turn-1");
        request.owner = QStringLiteral("s2301");
        request.prompt = QStringLiteral("我这周的课表是什么？");
        request.history = { { QStringLiteral("user"), QStringLiteral("你好") } };
        request.offeredActions = { AssistantActionType::openCourse };
        // Taken from the builder so that the default request restricts nothing further; a test
        // that needs a narrower choice overwrites this field.
        request.planningSources = builder->planningSources();
        request.capabilities.available = true;
        service.onChat = [](const auto&) { return answer(QStringLiteral("好的。")); };
    }

    // The list is captured by value because the handler runs later, after this parameter is gone.
    // The 1200 remaining tokens are the figure the quota check looks for.
    void plan(QList<S> sources)
    {
        service.onPlan = [sources](const auto&) {
            AssistantContextPlan chosen;
            chosen.sources = sources;
            chosen.quota.remainingTokens = 1200;
            return chosen;
        };
    }
    // One course with one meeting is enough for the schedule source to be supplied. With an empty
    // table, choosing that source makes the turn fail.
    void withMeetings()
    {
        session->table = TimetableData {};
        TimetableCourse course;
        course.code = QStringLiteral("PHY101");
        course.name = QStringLiteral("Physics");
        course.meetings = { test::meeting(3, 600, 690, QStringLiteral("A101")) };
        session->table->courses = { course };
    }

    // Builds a new turn for each run, so the fixture alone carries state from one run to the next.
    // The timetable error is read through a callback, so a value set between runs takes effect.
    std::optional<AssistantTurnAnswer> run()
    {
        AssistantPlannedTurn turn(services, hooks, [this] { return timetableError; });
        return await(turn.run(request));
    }
    // Discards the answer and returns the message of the AiAssistantException, for tests that
    // expect run to throw.
    QString failure()
    {
        return test::errorMessageOf<AiAssistantException>([this] { (void)run(); });
    }

    AssistantPlannedTurnRequest request;
    // When set, this text replaces the general message about a timetable that yields nothing for a
    // chosen source.
    std::optional<QString> timetableError;
};

TEST_F(PlannedTurnTest, WithNothingToLoadOneChatCarriesTheTurnsRequestId)
{
    plan({});
    request.attachments
        = { AssistantInputAttachment { QStringLiteral("notes.txt"), QStringLiteral("text/plain"), QByteArray("abc") } };
    const std::optional<AssistantTurnAnswer> result = run();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->answer.answer, QStringLiteral("好的。"));
    EXPECT_EQ(
        lines, (QStringList { QStringLiteral("正在让Mirel选择所需信息"), QStringLiteral("正在向Mirel发送请求") }));

    ASSERT_EQ(service.plans.size(), 1);
    // The planning call has an id of its own, while the chat below carries the turn's id. The two
    // requests must not share one.
    EXPECT_EQ(service.plans[0].clientRequestId, QStringLiteral("id-1"));
    EXPECT_EQ(service.plans[0].sources, request.planningSources);
    EXPECT_EQ(service.plans[0].actions, request.offeredActions);
    EXPECT_EQ(service.plans[0].history, request.history);
    ASSERT_EQ(service.chats.size(), 1);
    EXPECT_EQ(service.chats[0].clientRequestId, QStringLiteral("turn-1"));
    EXPECT_EQ(service.chats[0].attachments, request.attachments);
    EXPECT_EQ(service.chats[0].message, request.prompt);
    EXPECT_EQ(service.chats[0].username, QStringLiteral("s2301"));
    EXPECT_TRUE(service.chats[0].context.sources.isEmpty());
    // One quota notice is expected for the whole turn, and its 1200 tokens are those scripted by
    // plan().
    EXPECT_EQ(quotas.size(), 1);
    EXPECT_EQ(quotas[0].remainingTokens, std::optional<qint64>(1200));
}

TEST_F(PlannedTurnTest, APassingPlanningFailureLeavesTheLocalPlan)
{
    withMeetings();
    // The local plan names the schedule and the table can supply it, so a fallback shows up as
    // that one source in the chat context.
    request.localPlan.sources = { S::schedule };
    // These errors share the status 503 and differ only in their code, so it is the code that
    // decides whether the turn goes on.
    const auto remote = [](const char* code) {
        return std::make_exception_ptr(AiAssistantRemoteStatusException(QStringLiteral("上游失败。"), 503,
            QString::fromLatin1(code), QStringLiteral("planning"), QStringLiteral("new_request")));
    };
    struct Case {
        const char* name;
        std::exception_ptr error;
        bool continues;
    } cases[] = {
        { "network", std::make_exception_ptr(AiAssistantNetworkException(QStringLiteral("网络不可用。"))), true },
        { "chat network", std::make_exception_ptr(AiAssistantChatNetworkException(QStringLiteral("网络不可用。"))),
            true },
        { "provider_timeout", remote("provider_timeout"), true },
        { "provider_unavailable", remote("provider_unavailable"), true },
        { "provider_destination_unresolved", remote("provider_destination_unresolved"), true },
        { "provider_rate_limited", remote("provider_rate_limited"), false },
        { "invalid_request", remote("invalid_request"), false },
        { "quota", std::make_exception_ptr(AiAssistantQuotaExceededException(QStringLiteral("本月Mirel额度已用完。"))),
            false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lines.clear();
        service.chats.clear();
        // Capturing c by reference works because the handler is replaced on each pass and the
        // array outlives the loop.
        service.onPlan = [&c](const auto&) -> AssistantContextPlan { std::rethrow_exception(c.error); };
        // Errors outside the passing kind must end the turn before the chat, even though a usable
        // local plan exists.
        if (!c.continues) {
            EXPECT_THROW((void)run(), AiAssistantException);
            EXPECT_TRUE(service.chats.isEmpty());
            continue;
        }
        ASSERT_TRUE(run());
        // Guards the index below: entry 0 is the planning line and entry 1 the notice that the
        // local plan is used.
        ASSERT_GE(lines.size(), 2);
        EXPECT_EQ(lines[1], QStringLiteral("规划服务暂时不可用，正在使用本机安全规划"));
        ASSERT_EQ(service.chats.size(), 1);
        EXPECT_EQ(service.chats[0].context.sources, QList<S> { S::schedule });
    }
}

TEST_F(PlannedTurnTest, TheScheduleReadsTaCoursesBeforeTheTimetable)
{
    withMeetings();
    plan({ S::schedule });
    ASSERT_TRUE(run());
    EXPECT_EQ(lines,
        (QStringList { QStringLiteral("正在让Mirel选择所需信息"), QStringLiteral("正在读取 TA 课程"),
            QStringLiteral("正在读取课表"), QStringLiteral("正在整理课表信息"),
            QStringLiteral("已读取课表，正在向Mirel发送请求") }));
    EXPECT_EQ(session->timetableLoads, 1);
    EXPECT_EQ(service.chats[0].context.sources, QList<S> { S::schedule });
    EXPECT_EQ(service.chats[0].context.schedule.size() > 0, true);
}

TEST_F(PlannedTurnTest, TheBackendsAndTheLocalChoicesAreJoinedWithinThePlanningSources)
{
    withMeetings();
    session->siteCourses = { CourseSummary { 3, QStringLiteral("Physics"), {}, {}, {}, {}, {} } };
    // The backend picks schedule and examTimetable, the local plan courses and deadlines. Only
    // courses and schedule are allowed here, so one from each side survives, with the backend's
    // choice first although this list names courses first.
    request.planningSources = { S::courses, S::schedule };
    request.localPlan.sources = { S::courses, S::deadlines };
    plan({ S::schedule, S::examTimetable });
    ASSERT_TRUE(run());
    EXPECT_EQ(service.chats[0].context.sources, (QList<S> { S::schedule, S::courses }));
}

TEST_F(PlannedTurnTest, ChosenSourcesTheTimetableCannotSupplyFailTheTurn)
{
    // The table is present but empty: loading it works, and the failure comes from finding nothing
    // usable in it.
    session->table = TimetableData {};
    struct Case {
        QList<S> chosen;
        std::optional<QString> sessionError;
        QString expected;
    } cases[] = {
        { { S::academicProfile }, std::nullopt, QStringLiteral("课表中暂时没有可识别的专业信息。") },
        { { S::academicProfile }, QStringLiteral("课表暂时无法读取。"), QStringLiteral("课表暂时无法读取。") },
        { { S::schedule }, std::nullopt, QStringLiteral("课表中暂时没有可识别的课程时间。") },
        { { S::termCourses }, std::nullopt, QStringLiteral("当前学期暂时没有可识别的课程。") },
        { { S::termCourses, S::schedule }, std::nullopt, QStringLiteral("课表中暂时没有可识别的课程时间。") },
    };
    // The last case chooses two sources that both fail, and the schedule's message wins although
    // termCourses is listed first. Chats are not cleared between cases, so the check after the
    // loop covers them all.
    for (const Case& c : cases) {
        plan(c.chosen);
        timetableError = c.sessionError;
        EXPECT_EQ(failure(), c.expected);
    }
    EXPECT_TRUE(service.chats.isEmpty());
}

TEST_F(PlannedTurnTest, UnreadableTaCoursesFailTheTurn)
{
    // The store is set to fail before the owner changes, so a read made for the new account meets
    // the failure.
    taStore->failReads = true;
    owner.signOut();
    owner.signIn(QStringLiteral("s2302"));
    plan({ S::taCourses });
    EXPECT_EQ(failure(), QStringLiteral("本机 TA 课程暂时无法读取，请稍后重试。"));
}

TEST_F(PlannedTurnTest, TheLocationIsReadOnlyWhenTheQuestionAsksAndTheBackendTakesIt)
{
    // The backend picks the location in all three runs. What changes is whether the local plan
    // says the question asked for it and whether the capabilities list it.
    plan({ S::currentLocation });

    // Not asked for: dropped, whatever the backend chose.
    ASSERT_TRUE(run());
    EXPECT_EQ(
        lines, (QStringList { QStringLiteral("正在让Mirel选择所需信息"), QStringLiteral("正在向Mirel发送请求") }));
    EXPECT_FALSE(service.chats[0].context.sources.contains(S::currentLocation));

    // Now the question asks but the backend does not accept the source, so the turn fails instead
    // of dropping it quietly. The zero fixes show that the refusal comes before the position is
    // read.
    request.localPlan.locationRequested = true;
    EXPECT_EQ(failure(), QStringLiteral("当前位置工具暂时不可用。"));
    EXPECT_EQ(location->fixes, 0);

    // With both conditions met the position is read, and it is also returned in the turn's
    // payload.
    request.capabilities.contextSources = { QStringLiteral("current_location") };
    lines.clear();
    const std::optional<AssistantTurnAnswer> result = run();
    ASSERT_TRUE(result);
    EXPECT_EQ(lines,
        (QStringList { QStringLiteral("正在让Mirel选择所需信息"), QStringLiteral("正在读取本次当前位置"),
            QStringLiteral("已读取本次当前位置，正在向Mirel发送请求") }));
    EXPECT_EQ(result->payload.currentLocation->latitude, 22.3);
}

TEST_F(PlannedTurnTest, AnIncompleteCatalogSaysSoInItsLastLine)
{
    // The boundary lies between 24 and 25 courses: 25 give a partial catalog, and removing one
    // below makes it complete.
    for (int i = 1; i <= 25; ++i) {
        session->siteCourses.append(CourseSummary { i, QStringLiteral("Xq %1").arg(i), {}, {}, {}, {}, {} });
    }
    plan({ S::iveltaCourseCatalog });
    ASSERT_TRUE(run());
    EXPECT_EQ(lines.mid(1),
        (QStringList { QStringLiteral("正在读取 iVelta 课程、教师与课件目录"),
            QStringLiteral("已读取部分 iVelta 课程目录，正在向Mirel发送请求") }));
    EXPECT_FALSE(service.chats[0].context.iveltaCourseCatalog->complete);

    session->siteCourses.removeLast();
    lines.clear();
    ASSERT_TRUE(run());
    EXPECT_EQ(lines.constLast(), QStringLiteral("已读取 iVelta 课程目录，正在向Mirel发送请求"));
}

TEST_F(PlannedTurnTest, ATurnDroppedWhileTheCatalogLoadsSendsNothing)
{
    session->siteCourses = { CourseSummary { 3, QStringLiteral("Physics"), {}, {}, {}, {}, {} } };
    // The turn goes stale in the middle of a load, so the check has to be made again after the
    // loading and not just at the start.
    session->contents = [this](qint64) {
        active = false; // signed out meanwhile
        return QList<CourseContentSection>();
    };
    session->teachers = [](qint64) { return QStringList(); };
    plan({ S::iveltaCourseCatalog });
    // Naming the course in the prompt leads the catalog to ask for its contents, which is where
    // the flag drops.
    request.prompt = QStringLiteral("Physics 的课件有哪些？");
    EXPECT_FALSE(run());
    EXPECT_TRUE(service.chats.isEmpty());
    // The reading line stays last: a dropped turn reports no further progress.
    EXPECT_EQ(lines.constLast(), QStringLiteral("正在读取 iVelta 课程、教师与课件目录"));
}

TEST_F(PlannedTurnTest, ChatWithRetrySendsNothingForADroppedTurn)
{
    // Calls the chat step without run, so that step must check the active flag itself before its
    // first send.
    AssistantPlannedTurn turn(services, hooks, {});
    active = false;
    EXPECT_FALSE(
        await(turn.chatWithRetry({}, {}, {}, QStringLiteral("q"), QStringLiteral("turn-1"), QStringLiteral("s"))));
    EXPECT_TRUE(service.chats.isEmpty());
}

} // namespace
} // namespace orvu
