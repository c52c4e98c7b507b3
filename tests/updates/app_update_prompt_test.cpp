/*
 * Drives the update prompt through a real window: the controller checks the fake site, the
 * listener in the navigator's overlay reacts to automatic results, and the modal follows the
 * controller's state while it is open. Some tests insert the listener and let a check raise the
 * modal; others call showAppUpdateModal themselves. Widgets are found by object name and clicked
 * as a user would. After each action the event loop has to run for a moment before the widgets are
 * examined, which settle does.
 */
#include "pages/updates/app_update_modal.h"
#include "pages/updates/app_update_prompt_listener.h"
#include "state/updates/app_update_controller.h"
#include "support/async_test.h"
#include "support/picture_difference.h"
#include "support/screenshots.h"
#include "theme/app_theme.h"
#include "theme/orvu_theme.h"
#include "update_test_support.h"
#include "widgets/orvu_adaptive_modal.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_text.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace orvu {
namespace {

using namespace std::chrono_literals;
using test::FakeUpdateSite;
using test::RecordingUrlLauncher;
using Kind = AppUpdateState::Kind;

using test::kStart;

// The update controller of the application against the fake update site, and a window whose
// navigator carries the prompt listener in its overlay.
class AppUpdatePromptTest : public ::testing::Test, protected test::UpdateSiteFixture {
protected:
    // The theme is installed before the page and the modal are built. Waiting for the window to be
    // exposed matters for the tests that grab pictures, send clicks or examine the focus.
    void SetUp() override
    {
        OrvuTheme::install(&navigator, std::make_shared<OrvuThemeData>(AppTheme::light()));
        navigator.setRootPage(new QLabel(QStringLiteral("page")));
        navigator.resize(900, 700);
        navigator.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&navigator));
    }

    // The listener holds a pointer to the controller, so it goes first. Tests that did not insert
    // one leave a null pointer here, which delete accepts.
    void TearDown() override
    {
        delete listener;
        controller.dispose();
    }

    // An empty provider leaves the listener to find its context by itself; a test passes one to
    // choose the widget from which the navigator is looked up.
    void listen(AppUpdatePromptListener::ContextProvider provider = {})
    {
        listener = new AppUpdatePromptListener(&controller, std::move(provider));
        navigator.insertOverlay(listener, OrvuOverlayLayer::updatePrompt);
    }

    // Runs the event loop for 30ms, so that queued signals, layout and the opening or closing of a
    // modal take effect.
    void settle() { test::spin(30ms); }

    [[nodiscard]] QWidget* modal() const { return navigator.findChild<QWidget*>(QStringLiteral("app-update-modal")); }
    // Gives null both when no modal is open and when the open one lacks that part, so a test that
    // expects a part to be missing has to check the modal separately.
    template <typename T = QWidget> [[nodiscard]] T* inModal(const QString& name) const
    {
        QWidget* m = modal();
        return m ? m->findChild<T*>(name) : nullptr;
    }
    [[nodiscard]] QString status() const
    {
        auto* text = inModal<OrvuText>(QStringLiteral("app-update-status-text"));
        return text ? text->text() : QString();
    }
    // A missing button fails the test, but the assertion leaves just this helper; the test itself
    // goes on with its next step.
    void click(const QString& button)
    {
        auto* b = inModal<QPushButton>(button);
        ASSERT_TRUE(b) << button.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
        settle();
    }
    // Seven hours are more than the six-hour interval, so the call really checks, provided no
    // other check is running.
    void checkAutomaticallyLater()
    {
        clock->advance(7h);
        test::await(controller.checkAutomaticallyIfDue());
        settle();
    }

    // The controller is declared before the navigator and so destroyed after it: the widgets in
    // the window that refer to it are gone by then.
    AppUpdateController controller { [this] { return makeDriver(); }, clock };
    OrvuNavigator navigator;
    AppUpdatePromptListener* listener = nullptr;
};

TEST_F(AppUpdatePromptTest, anAutomaticCheckPromptsOncePerVersion)
{
    listen([this] { return navigator.rootPage(); });
    // The listener is a widget in the overlay but takes no room, so it cannot cover the page or
    // catch its clicks.
    EXPECT_EQ(listener->size(), QSize(0, 0));
    test::await(controller.initialize());
    settle();
    ASSERT_TRUE(modal());
    EXPECT_EQ(modal()->accessibleName(), QStringLiteral("软件更新"));
    EXPECT_EQ(inModal<OrvuText>(QStringLiteral("app-update-new-version"))->text(), QStringLiteral("2.1.0+31"));
    // The prompt does not pass an installed version, so that part is left out; it appears when the
    // caller of the modal names one.
    EXPECT_FALSE(inModal(QStringLiteral("app-update-installed-version")));
    EXPECT_EQ(modal()->findChildren<QWidget*>(QStringLiteral("app-update-release-note")).size(), 2);
    EXPECT_EQ(status(), QStringLiteral("新版本将通过系统浏览器从官网下载安装"));
    EXPECT_TRUE(inModal(QStringLiteral("app-update-open-website")));
    const QImage shot = navigator.grab().toImage();
    shot.save(test::screenshotPath(QStringLiteral("updates"), QStringLiteral("update_modal")));
    QDir().mkpath(QStringLiteral("/tmp/shots"));
    shot.save(QStringLiteral("/tmp/shots/update_modal.png"));

    click(QStringLiteral("app-update-later"));
    EXPECT_FALSE(modal());
    // Closing changes nothing of the check.
    EXPECT_EQ(controller.state()->kind(), Kind::available);

    // The same release again: no prompt. A newer build: one prompt.
    checkAutomaticallyLater();
    EXPECT_FALSE(modal());
    // Both the version and the build change, and the listener compares the combined text:
    // "2.1.1+32" differs from the remembered "2.1.0+31", so it prompts again.
    site.manifest = FakeUpdateSite::validManifest(QStringLiteral("2.1.1"), 32);
    checkAutomaticallyLater();
    ASSERT_TRUE(modal());
    EXPECT_EQ(inModal<OrvuText>(QStringLiteral("app-update-new-version"))->text(), QStringLiteral("2.1.1+32"));
    EXPECT_EQ(listener->lastPromptedVersion(), QStringLiteral("2.1.1+32"));
    // The prompt counts as pending for as long as the modal is open, and popping the route ends
    // that just as a button would.
    EXPECT_TRUE(listener->isPromptPending());
    navigator.pop();
    settle();
    EXPECT_FALSE(listener->isPromptPending());
}

TEST_F(AppUpdatePromptTest, aManualCheckNeverPrompts)
{
    *installedBuild = QStringLiteral("31");
    listen();
    test::await(controller.initialize()); // up to date: nothing
    settle();
    EXPECT_FALSE(modal());
    *installedBuild = QStringLiteral("30");
    // Called without an argument, the check counts as manual. It finds the release, yet the
    // listener stays quiet and does not note the version as prompted, so a later automatic check
    // may still offer it.
    EXPECT_EQ(test::await(controller.checkForUpdates()), AppUpdateCheckOutcome::available);
    settle();
    EXPECT_FALSE(modal());
    EXPECT_FALSE(listener->lastPromptedVersion());
}

TEST_F(AppUpdatePromptTest, upToDateOrUnsupportedNeverPrompt)
{
    for (const char* build : { "31", "not-a-number" }) {
        *installedBuild = QString::fromLatin1(build);
        listen();
        // Passing false makes this an automatic check, the kind that may prompt; the result alone
        // has to keep the modal closed.
        test::await(controller.checkForUpdates(false));
        settle();
        EXPECT_FALSE(modal()) << build;
        // The pointer is reset as well, because TearDown deletes it again and the next round
        // inserts a new listener.
        delete listener;
        listener = nullptr;
    }
}

TEST_F(AppUpdatePromptTest, theOpenModalFollowsAFailedCheckAndRetries)
{
    listen();
    test::await(controller.initialize());
    settle();
    ASSERT_TRUE(modal());
    site.server().enqueue("GET", FakeUpdateSite::kManifestPath, test::FakeResponse::withStatus(503));
    // The check runs behind the open modal, which has to follow the new state without being
    // reopened.
    test::await(controller.checkForUpdates(false));
    settle();
    EXPECT_EQ(status(), QStringLiteral("检查更新失败，请重试"));
    EXPECT_FALSE(inModal(QStringLiteral("app-update-later")));
    // The release the modal opened with stays shown.
    EXPECT_EQ(inModal<OrvuText>(QStringLiteral("app-update-new-version"))->text(), QStringLiteral("2.1.0+31"));
    // The count is taken just before the click, so that the retry can be shown to send exactly one
    // request.
    const int before = site.manifestRequests();
    click(QStringLiteral("app-update-retry"));
    // The click merely starts the check, so the test waits for its result, at most five seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return controller.state()->kind() == Kind::available; }, 5000));
    settle();
    EXPECT_EQ(site.manifestRequests(), before + 1);
    EXPECT_TRUE(controller.lastCheckWasManual());
    ASSERT_TRUE(modal());
    EXPECT_EQ(status(), QStringLiteral("新版本将通过系统浏览器从官网下载安装"));
}

TEST_F(AppUpdatePromptTest, openingTheWebsite)
{
    listen();
    test::await(controller.initialize());
    settle();
    ASSERT_TRUE(modal());

    // The browser refuses: the modal stays and offers to try again.
    launcher->answer = RecordingUrlLauncher::Answer::refused;
    click(QStringLiteral("app-update-open-website"));
    ASSERT_TRUE(modal());
    EXPECT_EQ(status(), QStringLiteral("无法打开官网，请重试"));
    EXPECT_EQ(launcher->launched.size(), 1);

    launcher->answer = RecordingUrlLauncher::Answer::opened;
    click(QStringLiteral("app-update-retry"));
    EXPECT_EQ(launcher->launched.size(), 2);
    EXPECT_EQ(
        launcher->launched.last(), QUrl(FakeUpdateSite::siteUrl(QStringLiteral("/downloads/handsorvu-2.1.0.dmg"))));
    // A successful launch closes the modal, while the refused one above left it open with a retry.
    EXPECT_FALSE(modal());
}

TEST_F(AppUpdatePromptTest, withoutANavigatorTheVersionIsNotOfferedAgain)
{
    // This widget lies outside the navigator, so the lookup that starts from it finds nowhere to
    // show the modal.
    QWidget elsewhere;
    listen([&] { return &elsewhere; });
    test::await(controller.initialize());
    settle();
    EXPECT_FALSE(modal());
    EXPECT_FALSE(listener->isPromptPending());
    // The version is noted even though no modal could open, which is why the later check does not
    // try again.
    EXPECT_EQ(listener->lastPromptedVersion(), QStringLiteral("2.1.0+31"));
    checkAutomaticallyLater();
    EXPECT_FALSE(modal());

    // Another controller: versions may prompt again.
    AppUpdateController other { [this] { return makeDriver(); }, clock };
    listener->setController(&other);
    // The remembered version belongs to one controller, so changing the controller clears it.
    EXPECT_FALSE(listener->lastPromptedVersion());
    // The listener goes back to the fixture's controller before the local one is destroyed;
    // otherwise it would keep a pointer to an object that is gone.
    listener->setController(&controller);
    other.dispose();
}

TEST_F(AppUpdatePromptTest, theUserPageNamesTheInstalledVersion)
{
    test::await(controller.initialize());
    // No listener was inserted, so the modal comes from this call alone. The spaces around the
    // version are there to show that it is trimmed.
    auto shown = showAppUpdateModal(navigator.rootPage(), &controller, QStringLiteral(" 2.0.0+30 "));
    settle();
    ASSERT_TRUE(modal());
    EXPECT_EQ(inModal<OrvuText>(QStringLiteral("app-update-installed-version"))->text(), QStringLiteral("2.0.0+30"));
    click(QStringLiteral("app-update-later"));
    EXPECT_FALSE(modal());
}

TEST_F(AppUpdatePromptTest, anOpenModalTakesTheNewColoursOnALiveThemeSwitch)
{
    test::await(controller.initialize());
    const auto theme
        = [](bool dark) { return std::make_shared<OrvuThemeData>(dark ? AppTheme::dark() : AppTheme::light()); };
    // The parts of the body as the open modal shows them: the installed version, the box around it
    // with the arrow and the new version, and the status line.
    const QStringList parts { QStringLiteral("app-update-installed-version"),
        QStringLiteral("app-update-version-transition"), QStringLiteral("app-update-status") };
    // A missing part gives a null picture in its place, so the lists stay aligned with the names
    // and the comparison below can use one index for both.
    const auto shown = [&] {
        QList<QImage> pictures;
        for (const QString& part : parts) {
            QWidget* widget = inModal(part);
            pictures << (widget ? widget->grab().toImage() : QImage());
        }
        return pictures;
    };
    for (const bool dark : { true, false }) {
        SCOPED_TRACE(dark ? "to dark" : "to light");
        // Begins in the opposite theme, so that the install below is a real change: for dark the
        // modal opens light and is switched while it is open.
        OrvuTheme::install(&navigator, theme(!dark));
        auto live = showAppUpdateModal(navigator.rootPage(), &controller, QStringLiteral("2.0.0+30"));
        settle();
        ASSERT_TRUE(modal());
        OrvuTheme::install(&navigator, theme(dark));
        settle();
        // The pictures have to be taken before the modal closes, since the same names then belong
        // to the freshly opened one.
        const QList<QImage> switched = shown();
        navigator.grab().save(test::screenshotPath(QStringLiteral("updates"),
            dark ? QStringLiteral("update_switched_dark") : QStringLiteral("update_switched_light")));
        click(QStringLiteral("app-update-later"));
        // The same modal opened in that theme.
        auto fresh = showAppUpdateModal(navigator.rootPage(), &controller, QStringLiteral("2.0.0+30"));
        settle();
        ASSERT_TRUE(modal());
        const QList<QImage> opened = shown();
        for (qsizetype i = 0; i < parts.size(); ++i) {
            // Less than one part in a thousand may differ, which leaves room for tiny drawing
            // differences but not for a part that kept its old colours.
            EXPECT_LT(test::differingShare(switched[i], opened[i]), 0.001) << parts[i].toStdString();
        }
        click(QStringLiteral("app-update-later"));
    }
    OrvuTheme::install(&navigator, theme(false));
}

TEST_F(AppUpdatePromptTest, theKeyboardStaysInTheModalWhileItsButtonsChange)
{
    // Qt reports a focus widget just for the active window, so the window has to be activated
    // before any focus is examined.
    navigator.activateWindow();
    site.server().enqueue("GET", FakeUpdateSite::kManifestPath, test::FakeResponse::withStatus(503));
    test::await(controller.initialize());
    auto shown = showAppUpdateModal(navigator.rootPage(), &controller);
    settle();
    auto* route = navigator.findChild<OrvuModalRoute*>();
    ASSERT_TRUE(route);
    auto* retry = inModal<QPushButton>(QStringLiteral("app-update-retry"));
    ASSERT_TRUE(retry);
    retry->setFocus(Qt::TabFocusReason);
    // The next check fails too, after a while: meanwhile the modal offers no button.
    test::FakeResponse slow = test::FakeResponse::withStatus(503);
    // The delay is ten times as long as settle, so the check is still running when the state is
    // examined after the key press.
    slow.delay = 300ms;
    site.server().enqueue("GET", FakeUpdateSite::kManifestPath, slow);
    QTest::keyClick(retry, Qt::Key_Space);
    settle();
    ASSERT_EQ(controller.state()->kind(), Kind::checking);
    EXPECT_FALSE(inModal(QStringLiteral("app-update-retry")));
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    // The retry button that had the focus is gone during the check. The focus has to stay on the
    // route or inside it, or Tab and Escape would act on the page behind.
    EXPECT_TRUE(focus == route || route->isAncestorOf(focus));
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.state()->kind() == Kind::failed; }, 5000));
    settle();
    // The button is looked up again because the one from before the check was removed; the focus
    // has to move to its successor.
    EXPECT_EQ(QApplication::focusWidget(), inModal<QPushButton>(QStringLiteral("app-update-retry"))) << "back on 重试";
    ASSERT_TRUE(QApplication::focusWidget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(modal());
}

TEST_F(AppUpdatePromptTest, onANarrowWindowTheModalIsABottomSheetWithoutAHandle)
{
    navigator.resize(390, 760);
    settle();
    site.server().enqueue("GET", FakeUpdateSite::kManifestPath, test::FakeResponse::withStatus(503));
    test::await(controller.initialize());
    auto shown = showAppUpdateModal(navigator.rootPage(), &controller, QStringLiteral("2.0.0+30"));
    settle();
    ASSERT_TRUE(modal());
    OrvuModalRoute* route = navigator.findChild<OrvuModalRoute*>();
    ASSERT_TRUE(route);
    EXPECT_EQ(route->presentation(), OrvuAdaptiveModalPresentation::bottomSheet);
    // Passes both when the route has no handle at all and when it has one that is hidden.
    EXPECT_FALSE(route->dragHandle() && route->dragHandle()->isVisible());
    // A failed check with nothing found shows no version, only the failure and its retry.
    EXPECT_FALSE(inModal(QStringLiteral("app-update-version-transition")));
    EXPECT_EQ(status(), QStringLiteral("检查更新失败，请重试"));
    EXPECT_TRUE(inModal(QStringLiteral("app-update-retry")));
    // The sheet is as tall as its short body needs: no empty space below the status line.
    QWidget* body = inModal(QStringLiteral("app-update-body"));
    // The body has exactly the height its text needs at this width, and the viewport of the scroll
    // area matches it, so there is neither a gap nor anything to scroll.
    EXPECT_EQ(body->height(), body->heightForWidth(body->width()));
    EXPECT_EQ(inModal<QScrollArea>(QStringLiteral("app-update-body-scroll"))->viewport()->height(), body->height());
    const QImage shot = navigator.grab().toImage();
    shot.save(test::screenshotPath(QStringLiteral("updates"), QStringLiteral("update_sheet_failed")));
    shot.save(QStringLiteral("/tmp/shots/update_sheet_failed.png"));
    click(QStringLiteral("app-update-retry"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return controller.state()->kind() == Kind::available; }, 5000));
    settle();
    // The versions were absent while nothing had been found; the open sheet adds them once the
    // retry succeeds, including the installed one passed when it was opened.
    EXPECT_EQ(inModal<OrvuText>(QStringLiteral("app-update-new-version"))->text(), QStringLiteral("2.1.0+31"));
    EXPECT_EQ(inModal<OrvuText>(QStringLiteral("app-update-installed-version"))->text(), QStringLiteral("2.0.0+30"));
    const QImage found = navigator.grab().toImage();
    found.save(QStringLiteral("/tmp/shots/update_sheet_available.png"));
    click(QStringLiteral("app-update-later"));
    EXPECT_FALSE(modal());
}

TEST_F(AppUpdatePromptTest, longReleaseNotesScrollWhileTheButtonsStayInView)
{
    // The notes are replaced before the controller is initialized, because the check during
    // initialization is what reads the manifest. Eight notes of 200 wide characters are more than
    // either window can show at once.
    site.manifest["release_notes"] = Json::array();
    for (int i = 0; i < 8; ++i) {
        site.manifest["release_notes"].push_back(QString(200, u'新').toStdString());
    }
    test::await(controller.initialize());
    // The same release is shown in a wide window and in one narrow enough for the bottom sheet, as
    // both have to keep their buttons in view.
    for (const QSize window : { QSize(900, 700), QSize(390, 760) }) {
        navigator.resize(window);
        settle();
        auto shown = showAppUpdateModal(navigator.rootPage(), &controller);
        settle();
        OrvuModalRoute* route = navigator.findChild<OrvuModalRoute*>();
        ASSERT_TRUE(route);
        const QRect surface = route->surface()->geometry();
        EXPECT_TRUE(QRect(QPoint(0, 0), window).contains(surface)) << window.width();
        EXPECT_LE(surface.height(), 620) << window.width();
        auto* open = inModal<QPushButton>(QStringLiteral("app-update-open-website"));
        ASSERT_TRUE(open);
        EXPECT_TRUE(open->isVisible());
        // mapTo turns the button's position into coordinates of the route, the same ones the
        // surface geometry uses; without that the two rectangles could not be compared.
        EXPECT_TRUE(surface.contains(QRect(open->mapTo(route, QPoint(0, 0)), open->size()))) << window.width();
        auto* scroll = inModal<QScrollArea>(QStringLiteral("app-update-body-scroll"));
        // A maximum above zero means that the notes do overflow; otherwise the checks on the
        // buttons would pass without testing anything.
        EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0) << window.width();
        if (window.width() < 700) {
            navigator.grab().save(QStringLiteral("/tmp/shots/update_sheet_long_notes.png"));
        }
        // The modal has to be closed before the next window size, or the lookups by name could
        // find the old one.
        click(QStringLiteral("app-update-later"));
        EXPECT_FALSE(modal());
    }
}

} // namespace
} // namespace orvu
