#include "kit_window.h"

#include "state/app_protection_controller.h"
#include "support/async_test.h"
#include "support/in_memory_preferences.h"
#include "support/screenshots.h"
#include "widgets/app_protection_gate.h"
#include "widgets/orvu_progress_ring.h"
#include "widgets/orvu_text.h"

#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace orvu;
using orvu::test::InMemoryPreferences;
using orvu::test::KitWindow;

namespace {

struct GateWindow {
    std::shared_ptr<InMemoryPreferences> prefs = std::make_shared<InMemoryPreferences>();
    std::unique_ptr<AppProtectionController> controller;
    KitWindow window;
    AppProtectionGate* gate = nullptr;
    QPushButton* inside = nullptr;
    int insideClicks = 0;

    explicit GateWindow(bool storedOn)
    {
        if (storedOn) {
            prefs->seed(AppProtectionController::kEnabledKey, QStringLiteral("true"));
        }
        controller = std::make_unique<AppProtectionController>(prefs, std::make_shared<LocalBiometricAuthenticator>());
        auto* content = new QWidget;
        inside = new QPushButton(QStringLiteral("课程"), content);
        inside->setGeometry(10, 10, 200, 60);
        QObject::connect(inside, &QPushButton::clicked, [this] { ++insideClicks; });
        gate = new AppProtectionGate(controller.get(), content);
        auto* layout = new QVBoxLayout(window.page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(gate);
        QApplication::processEvents();
    }
};

} // namespace

TEST(AppProtectionGate, CoversWhileInitialisingEvenWithTheLockOff)
{
    GateWindow g(false);
    EXPECT_TRUE(g.gate->isCovering());
    EXPECT_TRUE(g.gate->lockScreen()->isVisible());
    EXPECT_EQ(g.gate->lockScreen()->objectName(), QStringLiteral("app-protection-lock-screen"));
    EXPECT_TRUE(g.gate->progressRing()->isVisible());
    EXPECT_FALSE(g.gate->unlockButton()->isVisible());
    EXPECT_FALSE(g.gate->content()->isVisible());
    EXPECT_TRUE(g.gate->lockScreen()->grab().save(orvu::test::screenshotPath(QStringLiteral("kit"), QStringLiteral("lock-initialising"))));

    orvu::test::await(g.controller->initialize());
    EXPECT_FALSE(g.gate->isCovering());
    EXPECT_FALSE(g.gate->lockScreen()->isVisible());
    EXPECT_TRUE(g.gate->content()->isVisible());
    EXPECT_EQ(g.gate->content()->objectName(), QStringLiteral("app-protection-content"));
    QTest::mouseClick(g.inside, Qt::LeftButton);
    EXPECT_EQ(g.insideClicks, 1);
}

TEST(AppProtectionGate, StoredLockWithoutBiometricsHidesTheContent)
{
    GateWindow g(true);
    orvu::test::await(g.controller->initialize());
    EXPECT_TRUE(g.gate->isCovering());
    EXPECT_FALSE(g.gate->content()->isVisible()) << "not painted";
    EXPECT_FALSE(g.inside->isVisible());
    EXPECT_EQ(g.gate->errorText()->text(), QStringLiteral("Face ID 或 Touch ID 当前不可用。"));
    EXPECT_TRUE(g.gate->errorText()->isVisible());
    EXPECT_EQ(g.gate->unlockButton()->text(), QStringLiteral("验证身份"));
    EXPECT_TRUE(g.gate->unlockButton()->isVisible());
    EXPECT_FALSE(g.gate->progressRing()->isVisible());

    // A click where the content's button is lands on the lock screen.
    const QPoint where = g.inside->mapTo(&g.window.window, g.inside->rect().center());
    QTest::mouseClick(g.window.window.childAt(where), Qt::LeftButton);
    EXPECT_EQ(g.insideClicks, 0);
    // The content is still alive and keeps its state.
    EXPECT_EQ(g.inside->text(), QStringLiteral("课程"));

    QSignalSpy changed(g.controller.get(), &AppProtectionController::changed);
    QTest::mouseClick(g.gate->unlockButton(), Qt::LeftButton);
    orvu::test::spin(std::chrono::milliseconds(20));
    EXPECT_GE(changed.count(), 1);
    EXPECT_TRUE(g.gate->isCovering());
    EXPECT_TRUE(g.window.window.grab().save(orvu::test::screenshotPath(QStringLiteral("kit"), QStringLiteral("lock-screen"))));
}
