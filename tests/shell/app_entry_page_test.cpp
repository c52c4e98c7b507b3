/*
 * Follows the entry page as it moves between restoring, the login page and the shell, driven by a
 * session controller from the shared fixture. Each test builds the page through entry(), then acts
 * on the controller, the lifecycle or the page's own fields and waits for shown() to change. Every
 * change after construction is also collected in seen, which reveals states passed through on the
 * way. Heartbeats run on manual timers, so minutes pass without waiting.
 */
#include "shell_test_support.h"

#include "pages/shell/app_entry_page.h"
#include "pages/shell/login_page.h"
#include "pages/shell/root_shell_page.h"
#include "platform/app_lifecycle.h"
#include "state/shell/root_shell_controller.h"
#include "support/manual_timers.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSet>
#include <QSignalSpy>

using namespace orvu;
using namespace orvu::test;

namespace {

using Shown = AppEntryPage::Shown;

class AppEntryPageTest : public ShellTest {
protected:
    // Makes a controller only if the test has none yet, so credentials or a sign-in must be
    // prepared before this call. The recorder is attached after construction and before the window
    // is shown.
    AppEntryPage& entry()
    {
        if (!controller) {
            make();
        }
        AppShellInputs inputs;
        inputs.session = controller.get();
        inputs.shell = &shell;
        page = std::make_unique<AppEntryPage>(inputs, AppEntryPage::Options { shellChannels, timers.factory(), {} });
        connect();
        showWindow(*page, QSize(1200, 800));
        return *page;
    }

    void connect()
    {
        // Qualified because this method's own name would otherwise be found first. The page is
        // also the context object, so the connection ends with it.
        QObject::connect(page.get(), &AppEntryPage::shownChanged, page.get(), [this](Shown s) { seen << s; });
    }

    // The lifecycle is one shared instance, so a test that stops while in the background would
    // pass that state on to the next. The page goes before the base fixture is torn down because
    // it holds a plain pointer to the controller.
    void TearDown() override
    {
        AppLifecycle::instance()->setState(AppLifecycleState::resumed);
        page.reset();
        ShellTest::TearDown();
    }

    std::shared_ptr<InMemoryPreferences> shellPreferences = std::make_shared<InMemoryPreferences>();
    RootShellController shell { shellPreferences };
    ManualTimers timers;
    std::unique_ptr<AppEntryPage> page;
    QList<Shown> seen;
};

TEST_F(AppEntryPageTest, SignedOutShowsTheLoginPageAndASignInReachesTheShell)
{
    AppEntryPage& p = entry();
    ASSERT_TRUE(waitUntil([&] { return p.shown() == Shown::login; }));
    seen.clear();
    LoginPage* login = p.loginPage();
    ASSERT_NE(login, nullptr);

    QTest::keyClicks(login->usernameField(), kUser);
    QTest::keyClicks(login->passwordField(), kPassword);
    // Clicks near the left edge, where the box itself is drawn, as the middle of a wide check box
    // may lie beyond its label.
    QTest::mouseClick(login->privacyCheckbox(), Qt::LeftButton, {}, QPoint(8, login->privacyCheckbox()->height() / 2));
    QTest::mouseClick(login->signInButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return p.shown() == Shown::shell; }));
    // Exactly one change: the sign-in does not lead back through restoring.
    EXPECT_EQ(seen, QList<Shown> { Shown::shell });
    ASSERT_NE(p.shellPage(), nullptr);
    EXPECT_TRUE(p.shellPage()->isVisible());
    EXPECT_EQ(p.normalizedLoggedInOwner(), kUser);
    // The session may still be working when the shell appears; this lets it finish before
    // teardown.
    ASSERT_TRUE(waitUntil([&] { return !controller->isBusy(); }));
}

TEST_F(AppEntryPageTest, RestoreWithStoredCredentialsGoesStraightToTheShell)
{
    storeShellCredentials(kUser, kPassword);
    AppEntryPage& p = entry();
    ASSERT_TRUE(waitUntil([&] { return p.shown() != Shown::restoring; }));
    EXPECT_EQ(p.shown(), Shown::shell);
    // Checking the final state alone would miss a login page that flashed up during the restore.
    EXPECT_FALSE(seen.contains(Shown::login));
}

// The university picture, not the brand colour it falls back to: the fallback's rows are flat.
bool heroShowsThePicture(LoginPage* login)
{
    // A missing login page, a missing hero and a hidden one all count as no picture.
    auto* hero = login ? login->findChild<QWidget*>(QStringLiteral("login-wide-hero")) : nullptr;
    if (!hero || !hero->isVisible()) {
        return false;
    }
    const QImage image = hero->grab().toImage();
    QSet<QRgb> row;
    for (int x = 0; x < image.width(); x += 4) {
        row.insert(image.pixel(x, image.height() / 2));
    }
    // Every fourth pixel of the middle row is sampled, 160 samples for a width of 640. A flat row
    // yields one colour, so more than 16 distinct ones means a picture.
    return row.size() > 16;
}

TEST_F(AppEntryPageTest, TheLoginPageShowsTheUniversityPictureAtStartAndAfterASignOut)
{
    AppEntryPage& p = entry();
    ASSERT_TRUE(waitUntil([&] { return p.shown() == Shown::login; }));
    EXPECT_TRUE(heroShowsThePicture(p.loginPage()));

    // The shell lets the decoded picture go; the next login page decodes it again.
    await(controller->login(kUser, kPassword));
    ASSERT_TRUE(waitUntil([&] { return p.shown() == Shown::shell && !controller->isBusy(); }));
    await(controller->logout());
    ASSERT_TRUE(waitUntil([&] { return p.shown() == Shown::login; }));
    EXPECT_TRUE(heroShowsThePicture(p.loginPage()));
}

TEST_F(AppEntryPageTest, TheShellGoesBackHomeOnlyWhenTheOwnerChanges)
{
    signedIn();
    AppEntryPage& p = entry();
    ASSERT_TRUE(waitUntil([&] { return p.shown() == Shown::shell; }));
    // Moves off the home tab first, otherwise the reset after the logout could not be told from no
    // change.
    shell.selectTab(AppTab::schedule);

    // A notice that keeps the owner (a timeline refresh, a busy flag) keeps the tab.
    await(controller->refreshTimeline());
    EXPECT_EQ(shell.selectedTab(), AppTab::schedule);

    await(controller->logout());
    ASSERT_TRUE(waitUntil([&] { return p.shown() == Shown::login; }));
    EXPECT_EQ(shell.selectedTab(), AppTab::home);
    EXPECT_EQ(p.normalizedLoggedInOwner(), std::nullopt);
}

// The first beat comes at once, even with nobody signed in. Beats then fall at 120, 240 and 360 s,
// so 119 + 1 + 240 s make four in all. The 600 s in the background would have brought five more,
// and they are not made up for on return.
TEST_F(AppEntryPageTest, HeartbeatNowAndEvery120SecondsWhileInFront)
{
    AppEntryPage& p = entry();
    EXPECT_EQ(p.heartbeatCount(), 1);
    EXPECT_EQ(timers.activeCount(), 1);
    timers.advance(std::chrono::seconds(119));
    EXPECT_EQ(p.heartbeatCount(), 1);
    timers.advance(std::chrono::seconds(1));
    EXPECT_EQ(p.heartbeatCount(), 2);
    timers.advance(std::chrono::seconds(240));
    EXPECT_EQ(p.heartbeatCount(), 4);

    // In the background: no timer, no heartbeat.
    AppLifecycle::instance()->setState(AppLifecycleState::inactive);
    EXPECT_FALSE(p.isHeartbeatRunning());
    EXPECT_EQ(timers.activeCount(), 0);
    timers.advance(std::chrono::seconds(600));
    EXPECT_EQ(p.heartbeatCount(), 4);

    // Back in front: one at once, the next 120 s later, and never two timers.
    AppLifecycle::instance()->setState(AppLifecycleState::resumed);
    EXPECT_EQ(p.heartbeatCount(), 5);
    AppLifecycle::instance()->setState(AppLifecycleState::hidden);
    AppLifecycle::instance()->setState(AppLifecycleState::resumed);
    EXPECT_EQ(p.heartbeatCount(), 6);
    EXPECT_EQ(timers.activeCount(), 1);
    timers.advance(std::chrono::seconds(120));
    EXPECT_EQ(p.heartbeatCount(), 7);
}

// Handing over another controller restarts the restore and resets the tab, even though nobody is
// signed in on either.
TEST_F(AppEntryPageTest, AnotherSessionControllerRestoresAgain)
{
    AppEntryPage& p = entry();
    ASSERT_TRUE(waitUntil([&] { return p.shown() == Shown::login; }));
    shell.selectTab(AppTab::user);

    auto other = std::make_unique<AppSessionController>(services(), AppSessionScope::app);
    AppShellInputs inputs;
    inputs.session = other.get();
    inputs.shell = &shell;
    seen.clear();
    p.setInputs(inputs);
    EXPECT_EQ(seen.value(0), Shown::restoring);
    EXPECT_EQ(shell.selectedTab(), AppTab::home);
    ASSERT_TRUE(waitUntil([&] { return p.shown() == Shown::login; }));
    // The page has to go before the local controller it points to, which is destroyed at the end
    // of this test and thus ahead of TearDown.
    page.reset();
    other->dispose();
}

} // namespace
