#include "pages/assistant/assistant_presentation_controller.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace orvu {
namespace {

TEST(AssistantPresentationController, ADisposedControllerNotifiesNoOne)
{
    AssistantPresentationController controller;
    QSignalSpy changed(&controller, &AssistantPresentationController::changed);
    controller.synchronizeAssistantRuntime(true, true, QStringLiteral("s1"), 2);
    EXPECT_EQ(changed.count(), 1);

    controller.dispose();
    controller.synchronizeAssistantRuntime(true, false, QStringLiteral("s2"), 0);
    EXPECT_EQ(changed.count(), 1);
}

} // namespace
} // namespace orvu
