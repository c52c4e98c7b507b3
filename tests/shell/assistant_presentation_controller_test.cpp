/*
 * Checks the state behind a floating assistant launcher: its badges, its anchor and the number of
 * callers that keep it hidden. Badges come from comparing one report of the assistant's runtime
 * with the one before, so the order of the reports matters. The anchor travels as JSON text
 * through the preferences. The count of changed signals shows that a real change is announced
 * once, and that nothing is announced after dispose().
 */
#include "pages/assistant/assistant_presentation_controller.h"

#include "core/json.h"
#include "support/in_memory_preferences.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace orvu {
namespace {

const QString kOwner = QStringLiteral("2023001");

TEST(AssistantPresentationController, BadgesFollowTheSameAccountsTurns)
{
    AssistantPresentationController controller;
    QSignalSpy changed(&controller, &AssistantPresentationController::changed);
    // The first report of an account sets no badge, even while a turn runs.
    controller.synchronizeAssistantRuntime(true, true, QStringLiteral(" 2023001 "), 0);
    // The id was reported with blanks around it and is kept trimmed, so the next report with the
    // plain id counts as the same account.
    EXPECT_EQ(controller.launcherOwner(), kOwner);
    EXPECT_FALSE(controller.busy());
    EXPECT_EQ(changed.count(), 0);
    controller.synchronizeAssistantRuntime(true, true, kOwner, 0);
    EXPECT_TRUE(controller.busy());
    EXPECT_EQ(changed.count(), 1);
    // The turn ends with a reply while the page is closed.
    controller.synchronizeAssistantRuntime(true, false, kOwner, 1);
    EXPECT_FALSE(controller.busy());
    // The last argument rose from 0 to 1 as the turn ended, which marks a reply. In the next pair
    // of reports it stays at 1, so that turn adds none.
    EXPECT_TRUE(controller.hasNewReply());
    // One badge went off and the other came on in the same report, yet only one signal was sent.
    EXPECT_EQ(changed.count(), 2);
    // An ended turn without a reply, and the same report again, change nothing.
    controller.synchronizeAssistantRuntime(true, true, kOwner, 1);
    controller.synchronizeAssistantRuntime(true, false, kOwner, 1);
    EXPECT_TRUE(controller.hasNewReply());
    // Another account, or signing out, clears it.
    controller.synchronizeAssistantRuntime(true, false, QStringLiteral("2023002"), 1);
    EXPECT_FALSE(controller.hasNewReply());
    controller.synchronizeAssistantRuntime(false, false, std::nullopt, 0);
    EXPECT_EQ(controller.launcherOwner(), std::nullopt);

    controller.dispose();
    // Taken after dispose(), so a signal sent by dispose() itself would not count. The two reports
    // that follow are of the kind that raised the busy badge at the start.
    const int before = int(changed.count());
    controller.synchronizeAssistantRuntime(true, false, kOwner, 0);
    controller.synchronizeAssistantRuntime(true, true, kOwner, 0);
    EXPECT_EQ(changed.count(), before);
}

TEST(AssistantPresentationController, StoredAnchorsRestoreClampedOrNotAtAll)
{
    // A null text means that nothing is stored, as opposed to a text that cannot be read.
    struct Case {
        const char* stored;
        QPointF anchor;
    };
    // Numbers are clamped on each axis, so 1.7 becomes 1.0 and -0.2 becomes 0.0. A value that is
    // not an object with two numbers is dropped whole: x "a" with y 0.5 gives (1, 1) and not (1,
    // 0.5).
    const Case cases[] = {
        { R"({"x":1.7,"y":-0.2})", { 1.0, 0.0 } },
        { R"({"x":0.25,"y":0.75})", { 0.25, 0.75 } },
        { R"({"x":"a","y":0.5})", { 1.0, 1.0 } },
        { R"([0.5,0.5])", { 1.0, 1.0 } },
        { R"({"x":0.5})", { 1.0, 1.0 } },
        { "not json", { 1.0, 1.0 } },
        { nullptr, { 1.0, 1.0 } },
    };
    for (const Case& c : cases) {
        auto preferences = std::make_shared<test::InMemoryPreferences>();
        if (c.stored) {
            preferences->setString(AssistantPresentationController::kAnchorKey, QString::fromUtf8(c.stored));
        }
        AssistantPresentationController controller(preferences);
        QCoro::waitFor(controller.restoreFloatingAnchor());
        EXPECT_EQ(controller.floatingAnchor(), c.anchor) << (c.stored ? c.stored : "none");
    }
}

TEST(AssistantPresentationController, AMoveDuringARestoreWinsAndAnchorsPersist)
{
    auto preferences = std::make_shared<test::InMemoryPreferences>();
    preferences->setString(AssistantPresentationController::kAnchorKey, QStringLiteral(R"({"x":0.1,"y":0.1})"));
    AssistantPresentationController controller(preferences);
    // Both restores are started without being awaited, so the move comes before either is known to
    // be done. If one applied the stored value afterwards, the anchor would jump back to (0.1,
    // 0.1).
    auto first = controller.restoreFloatingAnchor();
    auto second = controller.restoreFloatingAnchor();
    // NaN needs a case of its own, since every ordered comparison with it is false and std::clamp
    // would hand it through. Here it ends as 1.0.
    controller.updateFloatingAnchor({ 0.5, std::numeric_limits<double>::quiet_NaN() });
    QCoro::waitFor(std::move(first));
    QCoro::waitFor(std::move(second));
    EXPECT_EQ(controller.floatingAnchor(), QPointF(0.5, 1.0));
    controller.updateFloatingAnchor({ -3, std::numeric_limits<double>::infinity() });
    EXPECT_EQ(controller.floatingAnchor(), QPointF(0.0, 1.0));
    QCoro::waitFor(controller.persistFloatingAnchor());
    // Both sides are parsed first, so only the values count and not how the stored text is spaced.
    EXPECT_EQ(Json::parse(preferences->getString(AssistantPresentationController::kAnchorKey)->toStdString()),
        Json::parse(R"({"x":0.0,"y":1.0})"));
}

TEST(AssistantPresentationController, SuppressionsReleaseOnceAndWaitForTheFrame)
{
    AssistantPresentationController controller;
    QSignalSpy changed(&controller, &AssistantPresentationController::changed);
    // Each call returns a function that lifts its own suppression. A repeated call must do
    // nothing: if the second first() counted, it would lift the suppression that still belongs to
    // second.
    const auto first = controller.suppressFloatingOverlay();
    const auto second = controller.suppressFloatingOverlay();
    EXPECT_EQ(controller.suppressionCount(), 2);
    first();
    first();
    EXPECT_EQ(controller.suppressionCount(), 1);
    // Two suppressions and one effective release make three signals.
    EXPECT_EQ(changed.count(), 3);

    // Raised while the launcher draws: told on the next turn of the event loop.
    controller.setFrameInProgress(true);
    second();
    controller.setFrameInProgress(false);
    // Ending the frame does not send the signal by itself; the event loop has to turn once, which
    // qWait() sees to.
    EXPECT_EQ(changed.count(), 3);
    QTest::qWait(1);
    EXPECT_EQ(changed.count(), 4);
    EXPECT_EQ(controller.suppressionCount(), 0);

    // A deferred one is dropped when the controller is disposed first.
    controller.setFrameInProgress(true);
    const auto third = controller.suppressFloatingOverlay();
    controller.dispose();
    QTest::qWait(1);
    EXPECT_EQ(changed.count(), 4);
    // A caller may still hold its release function after dispose(). Calling it is allowed and
    // leaves the count at 0, not below.
    third();
    EXPECT_EQ(controller.suppressionCount(), 0);
}

} // namespace
} // namespace orvu
