/*
 * Runs the context builder and the tool executor over a signed-in session controller backed by
 * fake sites, instead of the hand-set session double. The fixture wires the session, a page
 * coordinator and a TA-course controller into one builder. The test first reads loaded courses,
 * deadlines and the current page through build, then calls the exam tool, which brings the
 * timetable into the same session.
 */
#include "assistant_context_test_support.h"
#include "session/session_test_support.h"

#include "state/assistant/assistant_context_builder.h"
#include "state/assistant/assistant_context_coordinator.h"
#include "state/assistant/assistant_context_tool_executor.h"

#include <gtest/gtest.h>

namespace orvu {
namespace {

using S = AssistantContextSource;
using test::await;

// The builder over a real session controller signed in to the fake learning site and campus.
class AssistantContextSessionTest : public test::CampusSessionTest {
protected:
    // The options take plain pointers to the session, the coordinator and the TA-course
    // controller, so the fixture has to outlive the builder. A second call replaces ta and
    // destroys the controller that an earlier builder was given.
    std::shared_ptr<AssistantContextBuilder> builderFor(AppSessionController& session)
    {
        ta = std::make_unique<TaCourseController>(&session, std::make_shared<test::FailableTaCourseStore>());
        AssistantContextBuilder::Options options;
        options.session = std::make_shared<AppSessionContextSource>(&session);
        options.pages = std::make_shared<CoordinatorContextPageSource>(&coordinator);
        options.taCourses = ta.get();
        return std::make_shared<AssistantContextBuilder>(std::move(options));
    }

    AssistantContextCoordinator coordinator;
    std::unique_ptr<TaCourseController> ta;
};

TEST_F(AssistantContextSessionTest, TheSignedInSessionsCoursesDeadlinesAndTimetable)
{
    AppSessionController& session = signedIn();
    const std::shared_ptr<AssistantContextBuilder> builder = builderFor(session);
    // The page is supplied by a callback, and its title must come back unchanged in the payload's
    // currentPage.
    const auto registration = coordinator.registerContribution({ [] {
        return AssistantCurrentPageContext { QStringLiteral("course"), QStringLiteral("高等数学"), {}, {} };
    } });

    const AssistantContextPayload payload = builder->build({ S::courses, S::deadlines, S::currentPage });
    // ASSERT stops the test here on a wrong count, so the indexing below can't run past the list.
    ASSERT_EQ(payload.courses.size(), 1);
    EXPECT_EQ(std::get<AssistantCourseContext>(payload.courses[0]).courseId, QStringLiteral("7"));
    EXPECT_EQ(std::get<AssistantCourseContext>(payload.courses[0]).name, QStringLiteral("高等数学"));
    ASSERT_EQ(payload.deadlines.size(), 1);
    EXPECT_EQ(payload.deadlines[0].itemId, QStringLiteral("501"));
    EXPECT_EQ(payload.deadlines[0].courseId, QStringLiteral("7"));
    EXPECT_EQ(payload.currentPage->title, QStringLiteral("高等数学"));
    // The catalog is offered for this session although the build above didn't ask for it.
    EXPECT_TRUE(builder->availableSources().contains(S::iveltaCourseCatalog));

    // The exam tool loads the timetable through the session first.
    AssistantContextToolExecutor executor(builder, std::make_shared<DeviceAssistantLocationService>());
    const AssistantAgentToolCall call { QStringLiteral("c1"), QStringLiteral("get_exam_timetable"), Json::object() };
    // The false says that the user didn't ask for a location, which this tool doesn't need; the
    // empty braces pass no progress callback.
    const AssistantAgentToolResult exams = await(executor.execute(call, false, {}));
    // Checked before the session's timetable is dereferenced two lines on.
    ASSERT_TRUE(session.timetable().has_value());
    EXPECT_EQ(exams.context.sources, QList<S> { S::examTimetable });
    EXPECT_EQ(exams.context.examTimetable->semesterName, session.timetable()->selectedSemesterName);
    // QString compares null and empty as equal, so this demands a non-empty availability.
    EXPECT_NE(exams.context.examTimetable->availability, QString());
}

} // namespace
} // namespace orvu
