/*
 * Exercises the sign-in page in a shown window with simulated mouse, keyboard, clipboard and input
 * method events. The fixture puts a page into a navigator and joins it to the controller, fake
 * site and channels of the base fixture, so a test can script what the site and the keyboard
 * channel answer. The cases follow a user from the form's messages and input filter through
 * signing in or being rejected, and on to layout, keyboard switching, session restore and the
 * policy link. Validation is checked right after the click, while work that ends later is waited
 * for.
 */
#include "shell_test_support.h"

#include "config/app_config.h"
#include "pages/shell/login_page.h"
#include "pages/web/official_web_page.h"
#include "platform/app_lifecycle.h"
#include "services/shell/page_login_input_source_controller.h"
#include "widgets/orvu_loading_state.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_notice.h"
#include "widgets/orvu_text.h"

#include <QCheckBox>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>

using namespace orvu;
using namespace orvu::test;

namespace {

// The login pointer refers to a page inside the navigator and is valid only while that navigator
// lives. A new call to page() replaces both.
class LoginPageTest : public ShellTest {
protected:
    LoginPage& page(QSize size = QSize(1200, 800))
    {
        // The controller is made once per test, so a second page keeps its state. Because this
        // waits for the first call, a test can store credentials or set handlers beforehand.
        if (!controller) {
            make();
        }
        navigator = std::make_unique<OrvuNavigator>();
        login = new LoginPage(controller.get(), std::make_shared<PageLoginInputSourceController>(shellChannels));
        navigator->setRootPage(login);
        showWindow(*navigator, size);
        return *login;
    }

    void TearDown() override
    {
        // The page works with a raw pointer to the controller, so the window has to go before the
        // base class clears up.
        navigator.reset();
        ShellTest::TearDown();
    }

    // Types key by key, because setText() would bypass the validator and would not send
    // textEdited. The field is cleared first, as typed keys are inserted at the cursor.
    static void fill(QLineEdit* field, const QString& text)
    {
        field->clear();
        QTest::keyClicks(field, text);
    }

    // A missing notice reads as an empty text, so a comparison fails with a message instead of
    // crashing on a null pointer.
    static QString noticeText(OrvuNotice* notice) { return notice ? notice->messageText()->text() : QString(); }

    std::unique_ptr<OrvuNavigator> navigator;
    LoginPage* login = nullptr;
};

TEST_F(LoginPageTest, FieldMessagesComeBeforeTheConsentNotice)
{
    LoginPage& p = page();
    QTest::mouseClick(p.signInButton(), Qt::LeftButton);
    EXPECT_TRUE(p.usernameError()->isVisible());
    EXPECT_EQ(p.usernameError()->text(), QStringLiteral("Please enter your user ID"));
    EXPECT_EQ(p.passwordError()->text(), QStringLiteral("Please enter your password"));
    // The notice is null and not merely hidden. Missing consent is not mentioned until both fields
    // pass.
    EXPECT_EQ(p.consentNotice(), nullptr);

    // Blanks only: the user name fails, the password passes.
    fill(p.usernameField(), QStringLiteral("   "));
    fill(p.passwordField(), QStringLiteral("   "));
    QTest::mouseClick(p.signInButton(), Qt::LeftButton);
    EXPECT_TRUE(p.usernameError()->isVisible());
    // A password is taken as typed, so three blanks count as content. The user name is trimmed,
    // which leaves nothing of them.
    EXPECT_FALSE(p.passwordError()->isVisible());
    EXPECT_EQ(p.consentNotice(), nullptr);

    fill(p.usernameField(), kUser);
    QTest::mouseClick(p.signInButton(), Qt::LeftButton);
    EXPECT_FALSE(p.usernameError()->isVisible());
    // An assertion that stops the test, because the lines below go through the pointer.
    ASSERT_NE(p.consentNotice(), nullptr);
    EXPECT_EQ(noticeText(p.consentNotice()), QStringLiteral("请先阅读并接受隐私政策"));
    EXPECT_TRUE(p.consentNotice()->isVisible());
    screenshot(*navigator, QStringLiteral("login_wide_messages"));

    // Ticking the box hides the notice at once; nothing was sent meanwhile.
    QTest::mouseClick(p.privacyCheckbox(), Qt::LeftButton, {}, QPoint(12, p.privacyCheckbox()->height() / 2));
    EXPECT_TRUE(p.privacyCheckbox()->isChecked());
    EXPECT_EQ(p.consentNotice(), nullptr);
    // None of the three clicks on the sign-in button above may have reached the site.
    EXPECT_EQ(tokenRequests(), 0);
}

TEST_F(LoginPageTest, TypedAndPastedTextKeepsOnlyPrintableAscii)
{
    LoginPage& p = page();
    p.passwordField()->setFocus();
    QGuiApplication::clipboard()->setText(QStringLiteral("密码a+b\t &=%c😀\n"));
    QTest::keyClick(p.passwordField(), Qt::Key_V, Qt::ControlModifier);
    // The Chinese characters, the tab, the emoji and the line feed go, while the blank stays. The
    // emoji takes two UTF-16 units, and both have to be dropped.
    EXPECT_EQ(p.passwordField()->text(), QStringLiteral("a+b &=%c"));

    // Chinese from an input method is dropped too.
    p.usernameField()->setFocus();
    QTest::keyClicks(p.usernameField(), QStringLiteral("2023"));
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("张三0001"));
    // An input method delivers its text in one event without key presses, so a filter on keys
    // alone would not see it. Only the foreign characters are dropped: 2023 is followed by 0001
    // from the same commit.
    QApplication::sendEvent(p.usernameField(), &commit);
    EXPECT_EQ(p.usernameField()->text(), QStringLiteral("20230001"));

    // The blank (0x20) and the tilde (0x7E) are the two ends of the range that is kept. 0x7F is
    // ASCII too, but a control character, so it goes along with the accented letters.
    EXPECT_EQ(AsciiOnlyValidator::filtered(QStringLiteral("é ~ü\x7f!")), QStringLiteral(" ~!"));
}

TEST_F(LoginPageTest, SignsInWithTheTrimmedUserNameAndTheExactPassword)
{
    LoginPage& p = page();
    fill(p.usernameField(), QStringLiteral("  ") + kUser + QStringLiteral(" "));
    fill(p.passwordField(), kPassword);
    // Without a point QTest clicks the centre of the widget, which need not lie on the box or its
    // label, so the click is aimed near the left edge.
    QTest::mouseClick(p.privacyCheckbox(), Qt::LeftButton, {}, QPoint(12, p.privacyCheckbox()->height() / 2));
    QTest::keyClick(p.passwordField(), Qt::Key_Return);
    // The form is locked as soon as the sign-in starts and before any answer arrives, so the
    // values cannot change under it and a second one cannot be started from the button.
    EXPECT_FALSE(p.signInButton()->isEnabled());
    EXPECT_FALSE(p.usernameField()->isEnabled());
    // Waits for both flags, so the sign-in has ended altogether before the values are compared.
    ASSERT_TRUE(waitUntil([&] { return controller->isLoggedIn() && !controller->isLoggingIn(); }));
    EXPECT_EQ(controller->username(), kUser);
    EXPECT_EQ(controller->password(), kPassword);
}

TEST_F(LoginPageTest, RejectedSignInShowsTheSiteMessageUntilAFieldIsEdited)
{
    LoginPage& p = page();
    fill(p.usernameField(), kUser);
    fill(p.passwordField(), QStringLiteral("wrong"));
    QTest::mouseClick(p.privacyCheckbox(), Qt::LeftButton, {}, QPoint(12, p.privacyCheckbox()->height() / 2));
    QTest::mouseClick(p.signInButton(), Qt::LeftButton);
    // The notice alone is not enough to wait for, because the button is expected to be enabled
    // again below, and it is locked while a sign-in runs.
    ASSERT_TRUE(waitUntil([&] { return p.errorNotice() != nullptr && !controller->isBusy(); }));
    EXPECT_EQ(noticeText(p.errorNotice()), QStringLiteral("用户名或密码错误，请重试。"));
    EXPECT_EQ(p.passwordField()->text(), QStringLiteral("wrong"));
    EXPECT_TRUE(p.signInButton()->isEnabled());
    screenshot(*navigator, QStringLiteral("login_wide_rejected"));

    // A single key clears the page's notice and the controller's message together. If the message
    // stayed in the controller, the two would disagree about whether there is an error.
    QTest::keyClick(p.passwordField(), Qt::Key_Backspace);
    EXPECT_EQ(p.errorNotice(), nullptr);
    EXPECT_FALSE(controller->errorMessage().has_value());
}

TEST_F(LoginPageTest, LayoutFollowsTheAvailableSpace)
{
    // The smallest size that still gets the wide layout. The loop below goes one pixel under it on
    // one side at a time: 899 wide or 599 high is enough for the compact layout, however large the
    // other side is.
    LoginPage& p = page(QSize(900, 600));
    EXPECT_TRUE(p.isWideLayout());
    EXPECT_TRUE(p.findChild<QWidget*>(QStringLiteral("login-wide-layout"))->isVisible());
    screenshot(*navigator, QStringLiteral("login_wide"));

    for (const QSize size : { QSize(899, 800), QSize(1200, 599) }) {
        navigator->resize(size);
        QApplication::processEvents();
        EXPECT_FALSE(p.isWideLayout()) << size.width() << "x" << size.height();
    }
    navigator->resize(420, 600);
    QApplication::processEvents();
    // These two are read from the page at a window height of 600. The static functions below are
    // asked for 1000 and 800, heights the compact window does not have here.
    EXPECT_EQ(p.compactHeroHeight(), 200);
    EXPECT_EQ(p.compactFooterGap(), 24);
    EXPECT_EQ(LoginPage::compactHeroHeightFor(1000), 280);
    EXPECT_EQ(LoginPage::compactFooterGapFor(800), 120);
    screenshot(*navigator, QStringLiteral("login_compact"));

    // The typed text and the focus survive a change of layout.
    fill(p.usernameField(), kUser);
    navigator->resize(1200, 800);
    QApplication::processEvents();
    EXPECT_TRUE(p.isWideLayout());
    EXPECT_EQ(p.usernameField()->text(), kUser);
    EXPECT_TRUE(p.usernameField()->isVisible());
}

TEST_F(LoginPageTest, KeyboardSwitchesOnceForBothFieldsAndBackWhenTheFocusLeaves)
{
    // Starts before the page exists, so that the first switch is already in the list.
    recordKeyboardChannel();
    LoginPage& p = page();
    QTest::mouseClick(p.usernameField(), Qt::LeftButton);
    ASSERT_TRUE(p.usernameField()->hasFocus());
    QTest::keyClick(p.usernameField(), Qt::Key_Tab);
    ASSERT_TRUE(p.passwordField()->hasFocus());
    // Leaves time for a delayed switch back to show up. A single entry means that moving from one
    // field to the other caused neither a restore nor a second activation.
    spin(std::chrono::milliseconds(60));
    EXPECT_EQ(keyboardCalls, QStringList { QStringLiteral("activateEnglishKeyboard") });

    // A click on the page's background takes the focus away; the switch back follows a frame later.
    QTest::mouseClick(&p, Qt::LeftButton, {}, QPoint(p.width() - 10, 10));
    EXPECT_FALSE(p.passwordField()->hasFocus());
    // From here on each step adds one call, so the size of the list tells when it has arrived:
    // restore is 2, activate 3, restore 4, activate 5 and the last restore 6.
    ASSERT_TRUE(waitUntil([&] { return keyboardCalls.size() == 2; }));
    EXPECT_EQ(keyboardCalls.last(), QStringLiteral("restorePreviousKeyboard"));

    // Leaving the foreground gives the source back; coming back with a focused field switches again.
    p.usernameField()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return keyboardCalls.size() == 3; }));
    AppLifecycle::instance()->setState(AppLifecycleState::inactive);
    ASSERT_TRUE(waitUntil([&] { return keyboardCalls.size() == 4; }));
    EXPECT_EQ(keyboardCalls.last(), QStringLiteral("restorePreviousKeyboard"));
    AppLifecycle::instance()->setState(AppLifecycleState::resumed);
    // The field got its focus before the application went inactive and no new focus is set, so the
    // switch has to follow from the lifecycle state alone.
    ASSERT_TRUE(waitUntil([&] { return keyboardCalls.size() == 5; }));
    EXPECT_EQ(keyboardCalls.last(), QStringLiteral("activateEnglishKeyboard"));

    // Closing the page while switched hands the source back.
    navigator.reset();
    // The page is already gone at this point, so the call has to reach the channel without it.
    ASSERT_TRUE(waitUntil([&] { return keyboardCalls.size() == 6; }));
    EXPECT_EQ(keyboardCalls.last(), QStringLiteral("restorePreviousKeyboard"));
}

TEST_F(LoginPageTest, KeyboardChannelAnswers)
{
    // Used here without a page. A missing handler, an empty answer and a platform error all come
    // out as false, so a caller needs no handling of its own for them; of the answers tried, only
    // true counts as switched.
    PageLoginInputSourceController keyboard(shellChannels);
    EXPECT_FALSE(await(keyboard.activateEnglishKeyboard())); // no handler
    shellChannels->setHandler(
        QStringLiteral("ivelta/login_input_source"), [](QString method, Json) -> QCoro::Task<Json> {
            // One handler serves both methods: restoring throws, and activating falls through to
            // the empty answer.
            if (method == QLatin1String("restorePreviousKeyboard")) {
                throw PlatformException(QStringLiteral("input_source"), QStringLiteral("no source"));
            }
            co_return Json(nullptr);
        });
    EXPECT_FALSE(await(keyboard.activateEnglishKeyboard())); // empty answer
    EXPECT_FALSE(await(keyboard.restorePreviousKeyboard())); // platform error
    shellChannels->setHandler(
        QStringLiteral("ivelta/login_input_source"), [](QString, Json) -> QCoro::Task<Json> { co_return Json(true); });
    EXPECT_TRUE(await(keyboard.activateEnglishKeyboard()));
}

TEST_F(LoginPageTest, RestoreOverlayCoversTheFormWhileASavedSessionIsRestored)
{
    // Stored before page() makes the controller, so the saved session is there when the restore
    // looks for it.
    storeShellCredentials(kUser, kPassword);
    // The delay of 600 ms keeps the restore running while the overlay is checked. With an answer
    // at once it could be over before the first check.
    site.setTokenHandler([this](const FakeRequest&) { return tokenAnswer(kUser, std::chrono::milliseconds(600)); });
    LoginPage& p = page();
    // Kept as a task and awaited at the end; awaiting it here would skip the very state this case
    // looks at.
    auto restoring = controller->restoreSessionIfPossible();
    ASSERT_TRUE(controller->isRestoringSession());
    ASSERT_TRUE(waitUntil([&] { return p.restoreOverlay()->isVisible(); }));
    EXPECT_FALSE(p.usernameField()->isEnabled());
    // The click lands where the field is, but with the overlay shown and the field disabled it
    // must not bring the focus there.
    QTest::mouseClick(p.usernameField(), Qt::LeftButton);
    EXPECT_FALSE(p.usernameField()->hasFocus());
    // The notice reads in full, in the wide layout and in the smallest window.
    for (const QSize size : { QSize(1200, 800), QSize(720, 600) }) {
        navigator->resize(size);
        spin(std::chrono::milliseconds(20));
        auto* loading = p.restoreOverlay()->findChild<OrvuLoadingState*>();
        ASSERT_NE(loading, nullptr);
        // Joins the lines that are really shown, so the full title comes out only if no part of it
        // was cut off.
        EXPECT_EQ(loading->titleText()->visibleLines().join(QString()), QStringLiteral("Restoring previous session"))
            << size.width();
        EXPECT_FALSE(loading->titleText()->isElided()) << size.width();
    }
    navigator->resize(1200, 800);
    screenshot(*navigator, QStringLiteral("login_restoring"));
    await(std::move(restoring));
    EXPECT_FALSE(p.restoreOverlay()->isVisible());
}

TEST_F(LoginPageTest, PrivacyLinkOpensThePolicyPage)
{
    LoginPage& p = page();
    QTest::mouseClick(p.privacyLink(), Qt::LeftButton);
    // The cast gives null for any other kind of page, so the assertion also fails if the navigator
    // is still on the login page.
    auto* policy = qobject_cast<OfficialWebPage*>(navigator->currentPage());
    ASSERT_NE(policy, nullptr);
    EXPECT_EQ(policy->title(), QStringLiteral("隐私政策"));
    EXPECT_EQ(policy->url(), AppConfig::privacyPolicyUrl());
}

// Tabbed to, the sign-in button and the policy link take Return and the keypad's Enter as they take
// Space.
TEST_F(LoginPageTest, TheFocusedButtonAndLinkTakeReturnAndEnter)
{
    // Each key gets a new page, because a pass ends with the policy page on top of the form.
    for (const Qt::Key key : { Qt::Key_Return, Qt::Key_Enter }) {
        LoginPage& p = page();
        p.signInButton()->setFocus(Qt::TabFocusReason);
        // Nothing has been typed, so the message for the user name shows that the key set off the
        // sign-in just as a click does.
        QTest::keyClick(p.signInButton(), key);
        EXPECT_TRUE(p.usernameError()->isVisible()) << key;
        EXPECT_EQ(p.usernameError()->text(), QStringLiteral("Please enter your user ID")) << key;

        p.privacyLink()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(p.privacyLink(), key);
        EXPECT_TRUE(qobject_cast<OfficialWebPage*>(navigator->currentPage())) << key;
    }
}

} // namespace
