/*
 * Checks that the gate hides its content behind a lock screen until the controller has initialised
 * and any lock is lifted. The fixtures place a gate around a plain button or around a whole
 * navigator; the tests then drive the controller and look at visibility, clicks and keyboard
 * focus. A new controller starts out covered, so a test has to await initialize() before it can
 * see the settled state.
 */
#include "kit_window.h"

#include "state/shell/app_protection_controller.h"
#include "support/async_test.h"
#include "support/in_memory_preferences.h"
#include "support/screenshots.h"
#include "support/scripted_authenticator.h"
#include "widgets/app_protection_gate.h"
#include "widgets/orvu_progress_ring.h"
#include "widgets/orvu_text.h"
#include "widgets/orvu_toast.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace orvu;
using orvu::test::InMemoryPreferences;
using orvu::test::KitWindow;

namespace {

// Member order matters: window is declared after controller and so destroyed before it, taking
// along the gate that holds a raw pointer to the controller. gate and inside are owned by the
// widget tree.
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
            // Seeded before the controller is created, so that the stored setting is in place
            // whenever it is read.
            prefs->seed(AppProtectionController::kEnabledKey, QStringLiteral("true"));
        }
        controller = std::make_unique<AppProtectionController>(prefs, std::make_shared<LocalBiometricAuthenticator>());
        auto* content = new QWidget;
        inside = new QPushButton(QStringLiteral("课程"), content);
        inside->setGeometry(10, 10, 200, 60);
        // The handler keeps this, so a GateWindow must stay where it was built.
        QObject::connect(inside, &QPushButton::clicked, [this] { ++insideClicks; });
        gate = new AppProtectionGate(controller.get(), content);
        auto* layout = new QVBoxLayout(window.page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(gate);
        // initialize() is deliberately left to the test, so the fixture is handed over still
        // covered.
        QApplication::processEvents();
    }
};

// The root's arrangement: a themed window whose navigator lies inside the gate.
struct GatedNavigator {
    QWidget window;
    OrvuNavigator* navigator = new OrvuNavigator;
    AppProtectionGate* gate;

    // The gate keeps using the controller, so callers must declare it before this object and let
    // it outlive the window.
    GatedNavigator(AppProtectionController* controller, QWidget* rootPage)
    {
        OrvuTheme::install(&window, std::make_shared<OrvuThemeData>(AppTheme::light()));
        navigator->setRootPage(rootPage);
        // The gate takes the navigator as its content, which puts pages, modals and overlays under
        // one cover.
        gate = new AppProtectionGate(controller, navigator);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(gate);
        window.resize(900, 640);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
    }
};

} // namespace

TEST(AppProtectionGate, CoversWhileInitialisingEvenWithTheLockOff)
{
    GateWindow g(false);
    // The stored setting is not known yet, so the gate covers even though the lock will turn out
    // to be off.
    EXPECT_TRUE(g.gate->isCovering());
    EXPECT_TRUE(g.gate->lockScreen()->isVisible());
    EXPECT_EQ(g.gate->lockScreen()->objectName(), QStringLiteral("app-protection-lock-screen"));
    EXPECT_TRUE(g.gate->progressRing()->isVisible());
    // While initialising there is nothing to unlock, so the ring is shown in place of the button.
    EXPECT_FALSE(g.gate->unlockButton()->isVisible());
    EXPECT_FALSE(g.gate->content()->isVisible());
    EXPECT_TRUE(g.gate->lockScreen()->grab().save(
        orvu::test::screenshotPath(QStringLiteral("kit"), QStringLiteral("lock-initialising"))));

    orvu::test::await(g.controller->initialize());
    EXPECT_FALSE(g.gate->isCovering());
    EXPECT_FALSE(g.gate->lockScreen()->isVisible());
    EXPECT_TRUE(g.gate->content()->isVisible());
    EXPECT_EQ(g.gate->content()->objectName(), QStringLiteral("app-protection-content"));
    // Proves that the uncovered content takes input again, not just that it is visible.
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
    // The stored lock stays in force when biometrics are unavailable: the gate explains why and
    // offers another try instead of opening.
    EXPECT_EQ(g.gate->errorText()->text(), QStringLiteral("Face ID 或 Touch ID 当前不可用。"));
    EXPECT_TRUE(g.gate->errorText()->isVisible());
    EXPECT_EQ(g.gate->unlockButton()->text(), QStringLiteral("验证身份"));
    EXPECT_TRUE(g.gate->unlockButton()->isVisible());
    EXPECT_FALSE(g.gate->progressRing()->isVisible());

    // A click where the content's button is lands on the lock screen.
    const QPoint where = g.inside->mapTo(&g.window.window, g.inside->rect().center());
    // childAt() finds the visible widget at that point, as a real click would; clicking g.inside
    // directly would bypass the cover.
    QTest::mouseClick(g.window.window.childAt(where), Qt::LeftButton);
    EXPECT_EQ(g.insideClicks, 0);
    // The content is still alive and keeps its state.
    EXPECT_EQ(g.inside->text(), QStringLiteral("课程"));

    // Attached after initialize(), so it counts only signals from the unlock attempt below.
    QSignalSpy changed(g.controller.get(), &AppProtectionController::changed);
    QTest::mouseClick(g.gate->unlockButton(), Qt::LeftButton);
    orvu::test::spin(std::chrono::milliseconds(20));
    EXPECT_GE(changed.count(), 1);
    // A failed attempt must leave the cover in place.
    EXPECT_TRUE(g.gate->isCovering());
    EXPECT_TRUE(
        g.window.window.grab().save(orvu::test::screenshotPath(QStringLiteral("kit"), QStringLiteral("lock-screen"))));
}

TEST(AppProtectionGate, AroundTheNavigatorItCoversToastsModalsAndOverlays)
{
    // The root wraps its navigator: everything the navigator shows lies under the cover.
    auto prefs = std::make_shared<InMemoryPreferences>();
    prefs->seed(AppProtectionController::kEnabledKey, QStringLiteral("true"));
    AppProtectionController controller(prefs, std::make_shared<LocalBiometricAuthenticator>());
    auto* page = new QWidget;
    GatedNavigator root(&controller, page);
    QWidget& window = root.window;
    OrvuNavigator* navigator = root.navigator;
    AppProtectionGate* gate = root.gate;
    orvu::test::await(controller.initialize());
    ASSERT_TRUE(gate->isCovering());

    // The toast, launcher and modal are all added while the gate already covers, so none of them
    // may appear above it.
    OrvuToast::show(page, QStringLiteral("邮件已发送"), OrvuToastKind::success);
    auto* launcher = new QPushButton(QStringLiteral("助手"));
    navigator->insertOverlay(launcher, OrvuOverlayLayer::launcher);
    auto* modal = new QPushButton(QStringLiteral("确定"));
    auto pending = navigator->pushModal(modal);
    QApplication::processEvents();

    auto* toast = window.findChild<QWidget*>(QStringLiteral("orvu-notice"));
    ASSERT_NE(toast, nullptr);
    for (QWidget* covered :
        { static_cast<QWidget*>(navigator), toast, static_cast<QWidget*>(launcher), static_cast<QWidget*>(modal) }) {
        // isVisible() is false as soon as an ancestor is hidden, so hiding the navigator accounts
        // for everything inside it.
        EXPECT_FALSE(covered->isVisible()) << covered->objectName().toStdString();
    }
    const QPoint onToast = toast->mapTo(&window, toast->rect().center());
    EXPECT_TRUE(
        gate->lockScreen()->isAncestorOf(window.childAt(onToast)) || window.childAt(onToast) == gate->lockScreen());
    // Keys typed now do not reach the covered modal.
    int modalClicks = 0;
    QObject::connect(modal, &QPushButton::clicked, [&] { ++modalClicks; });
    // With the content hidden there may be no focus widget at all, in which case the window gets
    // the key. Space would click the modal's button if it had the focus.
    QWidget* keys = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
    QTest::keyClick(keys, Qt::Key_Space);
    EXPECT_EQ(modalClicks, 0);
    EXPECT_NE(QApplication::focusWidget(), modal);
    // Popping completes the pending result, which is awaited before the window goes away.
    navigator->pop();
    (void)orvu::test::await(std::move(pending));
}

TEST(AppProtectionGate, ModalOpenedWhileLockedTakesTheFocusOnceUnlocked)
{
    auto prefs = std::make_shared<InMemoryPreferences>();
    // A scripted device lets the lock be switched on and later lifted, which the tests above
    // cannot do.
    auto device = std::make_shared<orvu::test::ScriptedAuthenticator>();
    AppProtectionController controller(prefs, device);
    auto* field = new QLineEdit;
    GatedNavigator root(&controller, field);
    OrvuNavigator* navigator = root.navigator;
    AppProtectionGate* gate = root.gate;
    orvu::test::await(controller.initialize());
    // An empty optional means that the lock was switched on without an error.
    EXPECT_EQ(orvu::test::await(controller.setEnabled(true)), std::nullopt);
    field->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), field);

    controller.lockForBackground();
    EXPECT_TRUE(gate->isCovering());
    EXPECT_NE(QApplication::focusWidget(), field) << "the hidden field loses the focus";
    // A page under the cover asking for the focus does not get it either.
    field->setFocus();
    EXPECT_NE(QApplication::focusWidget(), field);
    auto* modal = new QPushButton(QStringLiteral("立即更新"));
    auto pending = navigator->pushModal(modal);
    EXPECT_NE(QApplication::focusWidget(), modal);

    orvu::test::await(controller.handleResumed());
    EXPECT_FALSE(gate->isCovering());
    // The focus goes to the modal opened meanwhile, not back to the field that held it before
    // locking, as that now lies beneath the modal.
    EXPECT_EQ(QApplication::focusWidget(), modal);
    navigator->pop();
    (void)orvu::test::await(std::move(pending));
}
