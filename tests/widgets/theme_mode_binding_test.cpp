/*
 * Tests how a binding turns the controller's theme mode and the desktop's colour scheme into an
 * installed theme, for one window or for the whole application. A test builds the desktop,
 * preferences and controller, binds them, changes one input and then reads the result mostly from
 * grabbed pixels, so a theme that is installed but not painted fails. Controller changes are
 * asynchronous and are awaited before anything is checked. Tests that touch the application-wide
 * theme put the process back at their end, because the tests share it.
 */
#include "kit_window.h"

#include "state/app_theme_mode_controller.h"
#include "support/async_test.h"
#include "support/fixed_system_appearance.h"
#include "support/in_memory_preferences.h"
#include "widgets/orvu_surface_card.h"
#include "widgets/orvu_text.h"
#include "widgets/orvu_theme_mode_binding.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace orvu;
using orvu::test::FixedSystemAppearance;
using orvu::test::InMemoryPreferences;
using orvu::test::KitWindow;

namespace {

// Pending events run first, so that queued restyling and repaints are in the grab. The pixel near
// the corner lies clear of the page's widgets, and since a grab includes child widgets, an overlay
// on top of the window shows in it too.
QRgb canvasShown(KitWindow& w)
{
    QApplication::processEvents();
    return w.window.grab().toImage().pixelColor(2, 2).rgba();
}

// The text pixel that stands out most from the canvas: light on a dark canvas, dark on a light one.
int inkLightness(QWidget* widget, Brightness under)
{
    const QImage image = widget->grab().toImage();
    // The search starts at the value any pixel can beat: 0 when looking for the lightest, 255 for
    // the darkest. An empty image returns that start value, which fails the thresholds used below
    // instead of passing by accident.
    int ink = under == Brightness::dark ? 0 : 255;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int l = image.pixelColor(x, y).lightness();
            ink = under == Brightness::dark ? std::max(ink, l) : std::min(ink, l);
        }
    }
    return ink;
}

} // namespace

TEST(OrvuThemeModeBinding, ModeChoosesTheThemeAndSystemFollowsTheDesktop)
{
    FixedSystemAppearance desktop(SystemColorScheme::noPreference);
    auto prefs = std::make_shared<InMemoryPreferences>();
    prefs->seed(AppThemeModeController::kThemeModeKey, QStringLiteral("system"));
    AppThemeModeController controller(prefs);
    KitWindow w;
    auto* card = new OrvuSurfaceCard(new OrvuText(QStringLiteral("今日课程")));
    (new QVBoxLayout(w.page))->addWidget(card);
    // The binding is given pointers to the controller, the desktop and the window. Declared after
    // them, it is destroyed before them.
    OrvuThemeModeBinding binding(&controller, &desktop, &w.window);
    // The spy stores signal arguments as QVariant, so a QWidget* argument needs its type
    // registered before the spy is made.
    qRegisterMetaType<QWidget*>();
    // Made after the binding, so the theme installed at construction is not part of the count
    // below.
    QSignalSpy installs(OrvuTheme::instance(), &OrvuTheme::themeChanged);

    // The desktop has no preference: light.
    EXPECT_EQ(binding.brightness(), Brightness::light);
    EXPECT_EQ(canvasShown(w), tokens::light.canvas);

    desktop.set(SystemColorScheme::dark);
    // Read with no event processing since the change: a lookup from a widget inside the scope has
    // to give the new theme at once, before anything is repainted.
    EXPECT_EQ(orvuTheme(card).surface, tokens::dark.surface);
    EXPECT_EQ(canvasShown(w), tokens::dark.canvas);

    orvu::test::await(controller.setThemeMode(AppThemeMode::light));
    EXPECT_EQ(canvasShown(w), tokens::light.canvas) << "an explicit mode beats the desktop";
    desktop.set(SystemColorScheme::light);
    orvu::test::await(controller.setThemeMode(AppThemeMode::dark));
    EXPECT_EQ(canvasShown(w), tokens::dark.canvas);
    const int installed = int(installs.count());
    // The three are the desktop going dark, the explicit light mode and the explicit dark mode.
    // The desktop turning light in between adds none, because the explicit mode already shows
    // light.
    EXPECT_EQ(installed, 3);

    // Settings that are not the theme, and desktop changes while the mode is explicit, install nothing.
    orvu::test::await(controller.setScheduleTodayAccent(ScheduleTodayAccent::teal));
    desktop.set(SystemColorScheme::noPreference);
    EXPECT_EQ(installs.count(), installed);
    EXPECT_EQ(canvasShown(w), tokens::dark.canvas);
}

TEST(OrvuThemeModeBinding, RestoredModeIsShown)
{
    FixedSystemAppearance desktop(SystemColorScheme::light);
    auto prefs = std::make_shared<InMemoryPreferences>();
    prefs->seed(AppThemeModeController::kThemeModeKey, QStringLiteral("dark"));
    AppThemeModeController controller(prefs);
    KitWindow w;
    // The appearance argument is null here, unlike in the other tests with a scope, so the binding
    // has to work without being handed one.
    OrvuThemeModeBinding binding(&controller, nullptr, &w.window);
    // Before restore the defaults hold: system, and the desktop is light.
    EXPECT_EQ(canvasShown(w), tokens::light.canvas);
    // A seeded preference has no effect until it is restored: the canvas above was still light
    // with "dark" already stored. The binding must then follow the restored value as it follows a
    // mode set by hand.
    orvu::test::await(controller.restore());
    EXPECT_EQ(binding.brightness(), Brightness::dark);
    EXPECT_EQ(canvasShown(w), tokens::dark.canvas);
}

// QLabel and QCheckBox are plain Qt widgets that do not ask for the theme themselves, so their
// text colour has to reach them from what the binding installs on the window.
TEST(OrvuThemeModeBinding, PlainTextWidgetsReadableInBothThemes)
{
    FixedSystemAppearance desktop(SystemColorScheme::light);
    auto prefs = std::make_shared<InMemoryPreferences>();
    AppThemeModeController controller(prefs);
    KitWindow w;
    auto* layout = new QVBoxLayout(w.page);
    auto* early = new QLabel(QStringLiteral("课程表"));
    layout->addWidget(early);
    OrvuThemeModeBinding binding(&controller, &desktop, &w.window);
    QApplication::processEvents();
    // Lightness runs from 0 to 255. Below 80 counts as dark ink and above 170 as light ink; the
    // wide gap between leaves room for antialiased strokes that never reach the full text colour.
    EXPECT_LT(inkLightness(early, Brightness::light), 80);

    orvu::test::await(controller.setThemeMode(AppThemeMode::dark));
    // One made after the switch, and one made before it.
    auto* late = new QLabel(QStringLiteral("邮件"));
    layout->addWidget(late);
    auto* box = new QCheckBox(QStringLiteral("提醒"));
    layout->addWidget(box);
    // The new widgets are shown and laid out by queued events, so a grab taken before this could
    // miss their final size and style.
    QApplication::processEvents();
    EXPECT_GT(inkLightness(early, Brightness::dark), 170);
    EXPECT_GT(inkLightness(late, Brightness::dark), 170);
    EXPECT_GT(inkLightness(box, Brightness::dark), 170);
}

TEST(OrvuThemeModeBinding, WithoutAScopeTheWholeApplicationSwitches)
{
    FixedSystemAppearance desktop(SystemColorScheme::dark);
    auto prefs = std::make_shared<InMemoryPreferences>();
    AppThemeModeController controller(prefs);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* label = new QLabel(QStringLiteral("课程表"));
    layout->addWidget(label);
    window.resize(300, 120);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    {
        // With no scope argument the theme goes to the whole application, so a window the binding
        // was never told about must change. The inner block ends the binding before the theme is
        // replaced by hand below.
        OrvuThemeModeBinding binding(&controller, &desktop);
        QApplication::processEvents();
        EXPECT_EQ(window.grab().toImage().pixelColor(2, 2).rgba(), tokens::dark.canvas);
        EXPECT_GT(inkLightness(label, Brightness::dark), 170);
        EXPECT_EQ(orvuTheme(label).canvas, tokens::dark.canvas);

        orvu::test::await(controller.setThemeMode(AppThemeMode::light));
        QApplication::processEvents();
        EXPECT_EQ(window.grab().toImage().pixelColor(2, 2).rgba(), tokens::light.canvas);
        EXPECT_LT(inkLightness(label, Brightness::light), 80);
        EXPECT_EQ(orvuTheme(label).canvas, tokens::light.canvas);
    }
    // Leave the process as other tests expect it: the light theme and no application style sheet.
    OrvuTheme::installApplication(std::make_shared<const OrvuThemeData>(AppTheme::light()));
    // Has to follow the install above, since an application theme brings a style sheet with it; in
    // the other order one would be left behind.
    qApp->setStyleSheet(QString());
}

// As a monochrome page inside the application: the scope's own theme shows, and follows every switch,
// even though the application's theme (a style sheet on the whole process) stays as it is.
TEST(OrvuThemeModeBinding, AScopeUnderTheApplicationThemeFollowsItsOwnMode)
{
    OrvuTheme::installApplication(std::make_shared<const OrvuThemeData>(AppTheme::light()));
    {
        FixedSystemAppearance desktop(SystemColorScheme::light);
        AppThemeModeController controller(std::make_shared<InMemoryPreferences>());
        KitWindow w;
        auto* label = new QLabel(QStringLiteral("课程表"));
        (new QVBoxLayout(w.page))->addWidget(label);
        OrvuThemeModeBinding binding(&controller, &desktop, &w.window);
        EXPECT_EQ(canvasShown(w), tokens::light.canvas);
        // Each step is a real change, as the scope starts out light. The middle step returns to
        // the look of the application theme, and the last one shows that leaving it works a second
        // time.
        for (AppThemeMode mode : { AppThemeMode::dark, AppThemeMode::light, AppThemeMode::dark }) {
            orvu::test::await(controller.setThemeMode(mode));
            const bool dark = mode == AppThemeMode::dark;
            EXPECT_EQ(canvasShown(w), dark ? tokens::dark.canvas : tokens::light.canvas) << int(mode);
            if (dark) {
                EXPECT_GT(inkLightness(label, Brightness::dark), 170);
            } else {
                EXPECT_LT(inkLightness(label, Brightness::light), 80);
            }
        }
    }
    qApp->setStyleSheet(QString());
}

TEST(OrvuThemeModeBinding, SwitchCrossFadesWithoutBlockingInputUnlessAnimationsAreOff)
{
    using namespace std::chrono_literals;
    // The same switch runs with animations on and off. The second pass stops early, since without
    // a fade the new canvas must be there at once.
    for (bool animations : { true, false }) {
        FixedSystemAppearance desktop(SystemColorScheme::light, animations);
        AppThemeModeController controller(std::make_shared<InMemoryPreferences>());
        KitWindow w;
        auto* button = new QPushButton(QStringLiteral("课程"));
        (new QVBoxLayout(w.page))->addWidget(button);
        int clicks = 0;
        QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
        OrvuThemeModeBinding binding(&controller, &desktop, &w.window);
        binding.setTransition(200ms);
        EXPECT_EQ(w.window.findChild<QWidget*>(QStringLiteral("orvu-theme-transition")), nullptr)
            << "the first theme is shown without a fade";

        orvu::test::await(controller.setThemeMode(AppThemeMode::dark));
        // The overlay is known only by its object name, and a null result means that no fade is
        // running.
        QWidget* fade = w.window.findChild<QWidget*>(QStringLiteral("orvu-theme-transition"));
        if (!animations) {
            EXPECT_EQ(fade, nullptr);
            EXPECT_EQ(canvasShown(w), tokens::dark.canvas);
            continue;
        }
        ASSERT_NE(fade, nullptr);
        // The geometry is relative to the overlay's parent, so this asks for a cover over the
        // whole window, starting at its origin.
        EXPECT_EQ(fade->geometry(), w.window.rect());
        // At the start the old look is still what one sees.
        EXPECT_EQ(canvasShown(w), tokens::light.canvas);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(clicks, 1) << "the fade takes no input";

        // Switching back during the fade starts one new fade from what is shown; the page stays.
        orvu::test::await(controller.setThemeMode(AppThemeMode::light));
        EXPECT_EQ(w.window.findChildren<QWidget*>(QStringLiteral("orvu-theme-transition")).size(), 1);
        EXPECT_EQ(w.window.findChild<QPushButton*>(), button);
        // The fade removes itself after it ends: waited for, as a stalled machine ends it late.
        EXPECT_TRUE(orvu::test::waitUntil(
            [&] { return w.window.findChild<QWidget*>(QStringLiteral("orvu-theme-transition")) == nullptr; }, 3s));
        EXPECT_EQ(canvasShown(w), tokens::light.canvas);

        // Ending on light could also come from a switch that never took hold. This one runs
        // undisturbed to its end and must arrive at dark.
        orvu::test::await(controller.setThemeMode(AppThemeMode::dark));
        EXPECT_TRUE(orvu::test::waitUntil(
            [&] { return w.window.findChild<QWidget*>(QStringLiteral("orvu-theme-transition")) == nullptr; }, 3s));
        EXPECT_EQ(canvasShown(w), tokens::dark.canvas);
    }
}
