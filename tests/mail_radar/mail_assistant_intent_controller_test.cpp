/*
 * Checks a one-slot hand-over of a mail intent: a set overwrites what is pending and emits
 * changed, while a take returns the value, empties the slot and stays silent. The tests count
 * signals with a QSignalSpy, because the silence of a take is as much a part of the contract as
 * its result. A last test gives the background coordinator null for both of its arguments and asks
 * for a controller before and after activation.
 */
#include "state/mail_radar/mail_assistant_intent_controller.h"
#include "state/mail_radar/mail_radar_background_coordinator.h"
#include "state/mail_radar/mail_radar_controller.h"

#include "support/async_test.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace orvu;
using orvu::test::await;

namespace {

// The uid is also written into the identity, so uid 8 carries "identity-8" and a mix of two
// intents would show in the fields compared after a take.
AssistantMailIntent intent(AssistantMailIntentKind kind, qint64 uid)
{
    return AssistantMailIntent { kind, MailFolder::trash, uid, 42, QStringLiteral("identity-%1").arg(uid) };
}

TEST(MailAssistantIntentControllerTest, TwoSetsBeforeATakeGiveTheSecond)
{
    MailAssistantIntentController controller;
    QSignalSpy changed(&controller, &MailAssistantIntentController::changed);

    controller.setPendingIntent(intent(AssistantMailIntentKind::restore, 7));
    controller.setPendingIntent(intent(AssistantMailIntentKind::deleteMail, 8));
    EXPECT_EQ(changed.count(), 2);
    // The same intent again is not compared with the pending one: it still notifies.
    controller.setPendingIntent(intent(AssistantMailIntentKind::deleteMail, 8));
    EXPECT_EQ(changed.count(), 3);

    const std::optional<AssistantMailIntent> taken = controller.takePendingIntent();
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->kind, AssistantMailIntentKind::deleteMail);
    EXPECT_EQ(taken->folder, MailFolder::trash);
    EXPECT_EQ(taken->uid, 8);
    EXPECT_EQ(taken->mailboxUidValidity, 42);
    EXPECT_EQ(taken->targetIdentity, QStringLiteral("identity-8"));
    EXPECT_FALSE(controller.pendingIntent().has_value());
    // Still 3 after the take: a listener that takes the intent from within changed is not called
    // again for its own take.
    EXPECT_EQ(changed.count(), 3);
}

TEST(MailAssistantIntentControllerTest, ATakeWithNothingPendingGivesNoneAndNotifiesNobody)
{
    MailAssistantIntentController controller;
    QSignalSpy changed(&controller, &MailAssistantIntentController::changed);

    EXPECT_FALSE(controller.takePendingIntent().has_value());
    controller.setPendingIntent(intent(AssistantMailIntentKind::restore, 7));
    ASSERT_TRUE(controller.takePendingIntent().has_value());
    // Taken once: the second take finds nothing, and neither take notified.
    EXPECT_FALSE(controller.takePendingIntent().has_value());
    EXPECT_EQ(changed.count(), 1);
}

TEST(MailRadarBackgroundCoordinatorTest, WithoutASessionThereIsNeverAController)
{
    MailRadarBackgroundCoordinator coordinator(nullptr, nullptr);
    coordinator.start();
    EXPECT_EQ(coordinator.controller(), nullptr);
    EXPECT_EQ(await(coordinator.ensureReady()), nullptr);
    // Activation is asked for as well, since it must come to an end without a session and leave
    // ensureReady with the same null answer.
    await(coordinator.activateAfterConsent());
    EXPECT_EQ(await(coordinator.ensureReady()), nullptr);
}

} // namespace
