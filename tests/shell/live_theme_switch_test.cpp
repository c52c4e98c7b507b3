/*
 * Switches the theme under live widgets and checks what they show afterwards. The first case goes
 * the whole way: a fake desktop portal announces a colour scheme, the appearance object signals
 * the change, and the application and a shell page must report the new brightness. The second
 * installs themes directly and measures pixels of the login page, since a text can keep its old
 * colour even when the theme is right. Both spin the event loop after a switch before they look,
 * and both leave screenshots in /tmp/shots.
 */
#include "shell/shell_test_support.h"

#include "fakes/fake_desktop_portal.h"
#include "pages/home/home_page.h"
#include "pages/shell/login_page.h"
#include "pages/shell/root_shell_page.h"
#include "platform/portal_system_appearance.h"
#include "services/shell/page_login_input_source_controller.h"
#include "state/app_theme_mode_controller.h"
#include "state/shell/root_shell_controller.h"
#include "support/async_test.h"
#include "support/in_memory_preferences.h"
#include "support/scoped_app_config.h"
#include "theme/app_theme.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_theme_mode_binding.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace orvu {
namespace {

using namespace std::chrono_literals;

// Namespace of the freedesktop settings portal that holds color-scheme, where 1 asks for dark and
// 2 for light.
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");

// The desktop switches between light and dark while the shell shows every tab it has built: the
// whole application takes the new look, and nothing the switch rebuilds is touched after it goes.
TEST(LiveThemeSwitch, TheShellWithEveryTabBuiltFollowsTheDesktopBothWays)
{
    test::FakeDesktopPortal portal;
    ASSERT_TRUE(portal.start());
    // Set before the appearance object is built, so the test starts from light and the first
    // switch to dark is a real change.
    portal.set(kAppearance, QStringLiteral("color-scheme"), QVariant::fromValue(2u));
    PortalSystemAppearance appearance(portal.serviceName(), nullptr);
    auto preferences = std::make_shared<test::InMemoryPreferences>();
    AppThemeModeController themeMode(preferences);
    // The binding gets pointers to the two objects above. Locals are destroyed in reverse order,
    // so it goes before they do.
    OrvuThemeModeBinding binding(&themeMode, &appearance);
    // The steps of the loop below are only some 30 ms apart, so a switch can arrive while the
    // cross-fade of the one before is still running.
    binding.setTransition(200ms);
    ASSERT_EQ(OrvuTheme::of(nullptr).brightness, Brightness::light);

    test::ScopedAppConfig config { [](AppConfigValues& v) {
        v.publicWebsiteUrl = QStringLiteral("https://www.campus.test");
    } };
    // Declared before the navigator, so the pages, which are given a pointer to it, are destroyed
    // first.
    RootShellController tabs { preferences };
    AppShellInputs inputs;
    inputs.shell = &tabs;
    inputs.themeMode = &themeMode;
    OrvuNavigator navigator;
    auto* shell = new RootShellPage(inputs);
    navigator.setRootPage(shell);
    navigator.resize(1280, 860);
    navigator.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&navigator));
    // Visit every tab once, so that pages which are hidden during the switch have been built as
    // well.
    for (const AppTab tab : kAppTabs) {
        tabs.selectTab(tab);
        test::spin(20ms);
    }
    tabs.selectTab(AppTab::home);
    test::spin(20ms);

    QSignalSpy changed(&appearance, &SystemAppearance::changed);
    for (int round = 0; round < 3; ++round) {
        // Dark comes first because the run starts in light, and each round ends in light again.
        // All six steps therefore change the value, and the wait below has a signal to wait for.
        for (const auto& [scheme, brightness] :
            { std::pair { 1u, Brightness::dark }, std::pair { 2u, Brightness::light } }) {
            portal.set(kAppearance, QStringLiteral("color-scheme"), QVariant::fromValue(scheme), true);
            ASSERT_TRUE(changed.wait(2000)) << round;
            test::spin(30ms);
            EXPECT_EQ(OrvuTheme::of(nullptr).brightness, brightness) << round;
            // The page is looked up anew in each step, as a pointer kept from before a switch
            // could belong to something that was rebuilt.
            EXPECT_EQ(OrvuTheme::of(shell->pageFor(AppTab::home)).brightness, brightness) << round;
        }
    }
    // Past the cross-fade.
    test::spin(300ms);
    QDir().mkpath(QStringLiteral("/tmp/shots"));
    navigator.grab().save(QStringLiteral("/tmp/shots/live_theme_switch_light.png"));
}

// The weights add up to 1, so black gives 0 and white gives 1. The channels are used as stored,
// without undoing gamma, which makes this a rough scale and not a basis for contrast ratios.
double luminance(QRgb pixel) { return (0.2126 * qRed(pixel) + 0.7152 * qGreen(pixel) + 0.0722 * qBlue(pixel)) / 255; }

// How far the most distinct pixel inside `area` is from the background pixel: a text that has kept
// the other theme's colour all but vanishes.
double contrastIn(const QImage& image, const QRect& area, QPoint backgroundAt)
{
    // Widget coordinates are used directly as image pixels, which fits a device pixel ratio of 1.
    const double background = luminance(image.pixel(backgroundAt));
    double most = 0;
    // QRect::bottom() and right() name the last row and column inside the rectangle, hence the <=
    // in both loops.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            // The distance counts in either direction, so light on dark and dark on light measure
            // alike. Text at 0.9 on a background of 0.1 gives 0.8, while an area of one even
            // colour gives 0.
            most = std::max(most, std::abs(luminance(image.pixel(x, y)) - background));
        }
    }
    return most;
}

using LiveThemeSwitchLogin = test::ShellTest;

TEST_F(LiveThemeSwitchLogin, TheHeadlineAndTheHintsTakeTheNewColours)
{
    // Comes first because the page takes the fixture's controller as a raw pointer.
    make();
    OrvuNavigator navigator;
    auto* login = new LoginPage(controller.get(), std::make_shared<PageLoginInputSourceController>(shellChannels));
    navigator.setRootPage(login);
    test::showWindow(navigator, QSize(1280, 800));
    test::spin(20ms);
    QWidget& page = navigator;
    // Looked up once and used after every switch, so the page has to recolour its widgets in
    // place. Replacing them would leave these pointers dangling.
    auto* headline = login->findChild<QLabel*>(QStringLiteral("login-headline"));
    ASSERT_TRUE(headline);
    const QList<QLineEdit*> fields { login->findChild<QLineEdit*>(QStringLiteral("login-username-field")),
        login->findChild<QLineEdit*>(QStringLiteral("login-password-field")) };
    ASSERT_TRUE(fields[0] && fields[1]);

    // Covers both directions, and the return to a theme that was already shown.
    for (const bool dark : { true, false, true }) {
        OrvuTheme::installApplication(
            std::make_shared<const OrvuThemeData>(dark ? AppTheme::dark() : AppTheme::light()));
        test::spin(30ms);
        const QImage shot = page.grab().toImage();
        const QString name = dark ? QStringLiteral("dark") : QStringLiteral("light");
        QDir().mkpath(QStringLiteral("/tmp/shots"));
        shot.save(QStringLiteral("/tmp/shots/login_after_switch_%1.png").arg(name));
        const QRect title(headline->mapTo(&page, QPoint()), headline->size());
        EXPECT_GT(contrastIn(shot, title, title.topLeft() + QPoint(0, 1)), 0.35) << name.toStdString() << " headline";
        for (QLineEdit* field : fields) {
            // A hint is drawn only in an empty field; typed text would be measured in its place.
            ASSERT_TRUE(field->text().isEmpty());
            const QRect box(field->mapTo(&page, QPoint()), field->size());
            // The hint sits after the icon; the background is the field's own, right of the hint.
            const QRect hint(box.left() + 44, box.top() + 8, box.width() / 2 - 44, box.height() - 16);
            const QPoint background(box.right() - 12, box.center().y());
            EXPECT_GT(contrastIn(shot, hint, background), 0.2)
                << name.toStdString() << " " << field->objectName().toStdString();
        }
    }
}

} // namespace
} // namespace orvu
