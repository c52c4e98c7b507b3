/*
 * Drives a theme settings controller against in-memory stores and checks three things together:
 * the value in memory, the changed signal and the text that ends up stored. Setters apply their
 * value and signal at once, then write asynchronously, so tests hold the returned tasks and await
 * them later. GatedStore delays or fails the opening of the store, which puts setters in the
 * middle of a restore or behind a failing write. Stored values are seeded before restore() runs,
 * and signal spies are attached just before the step they measure.
 */
#include "state/app_theme_mode_controller.h"

#include "core/completer.h"
#include "core/exceptions.h"
#include "support/async_test.h"
#include "support/fixed_system_appearance.h"
#include "support/in_memory_preferences.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace orvu;
using orvu::test::InMemoryPreferences;

namespace {

// A preferences store whose opening waits until the test lets it go, to put setters inside restore().
struct GatedStore {
    std::shared_ptr<InMemoryPreferences> preferences = std::make_shared<InMemoryPreferences>();
    Completer<bool> gate;
    // Openings that fail once the gate lets them through, counted down.
    int failingOpens = 0;

    // The gate starts completed, so a store that is never closed lets openings straight through.
    GatedStore() { gate.complete(true); }
    // A fresh completer makes later openings wait until open(). Call it before the controller call
    // that is to be held up; closing after the controller is built works, because the opener looks
    // up the gate on each call.
    void close() { gate = Completer<bool>(); }
    void open() { gate.complete(true); }

    // The lambda captures this, so the GatedStore has to outlive the controller that holds the
    // opener. Tests declare the store first, so it is destroyed last.
    AppThemeModeController::PreferencesOpener opener()
    {
        return [this]() -> QCoro::Task<std::shared_ptr<Preferences>> {
            auto waiting = gate.future();
            co_await std::move(waiting);
            // Checked after the wait, so a failure surfaces only once the gate opens. With
            // failingOpens at 1, the first opening let through throws and the next one gets the
            // store.
            if (failingOpens > 0) {
                --failingOpens;
                throw PlatformException(QStringLiteral("io"), QStringLiteral("store busy"));
            }
            // A converting co_return of an lvalue moves from it in QCoro 0.8: hand over a copy.
            co_return std::shared_ptr<Preferences>(preferences);
        };
    }
};

QCoro::Task<bool> supported() { co_return true; }

} // namespace

TEST(AppThemeModeController, RestoresEachKeyByItsRule)
{
    struct Case {
        const char* stored;
        AppThemeMode mode;
    };
    // Matching is exact and case-sensitive: "LIGHT" and "Dark" are treated like the unknown
    // "sepia" and give the system mode.
    const Case cases[] = {
        { "light", AppThemeMode::light },
        { "dark", AppThemeMode::dark },
        { "system", AppThemeMode::system },
        { "LIGHT", AppThemeMode::system },
        { "Dark", AppThemeMode::system },
        { "sepia", AppThemeMode::system },
    };
    // Each case gets its own store and controller, so no mode carries over from the previous row.
    for (const auto& c : cases) {
        auto prefs = std::make_shared<InMemoryPreferences>();
        prefs->seed(AppThemeModeController::kThemeModeKey, QString::fromLatin1(c.stored));
        AppThemeModeController controller(prefs);
        orvu::test::await(controller.restore());
        EXPECT_EQ(controller.themeMode(), c.mode) << c.stored;
    }

    auto prefs = std::make_shared<InMemoryPreferences>();
    prefs->seed(AppThemeModeController::kTodayHighlightKey, QStringLiteral("false"));
    prefs->seed(AppThemeModeController::kTodayAccentKey, QStringLiteral("violet"));
    prefs->seed(AppThemeModeController::kLiquidGlassKey, QStringLiteral("true"));
    AppThemeModeController controller(prefs);
    // Attached before restore(), because the restore itself is what should signal.
    QSignalSpy changed(&controller, &AppThemeModeController::changed);
    orvu::test::await(controller.restore());
    EXPECT_FALSE(controller.scheduleTodayHighlightEnabled());
    EXPECT_EQ(controller.scheduleTodayAccent(), ScheduleTodayAccent::violet);
    // Without platform support the stored glass flag is not even read.
    EXPECT_FALSE(controller.liquidGlassEnabled());
    EXPECT_FALSE(controller.liquidGlassSupported());
    // Highlight and accent both moved off their defaults, yet the restore announces them with a
    // single signal.
    EXPECT_EQ(changed.count(), 1);

    auto unknown = std::make_shared<InMemoryPreferences>();
    // An unknown accent name falls back to blue, which is also the default, so the restore has no
    // change to announce.
    unknown->seed(AppThemeModeController::kTodayAccentKey, QStringLiteral("pink"));
    AppThemeModeController defaults(unknown);
    QSignalSpy quiet(&defaults, &AppThemeModeController::changed);
    orvu::test::await(defaults.restore());
    EXPECT_EQ(defaults.scheduleTodayAccent(), ScheduleTodayAccent::blue);
    EXPECT_TRUE(defaults.scheduleTodayHighlightEnabled());
    EXPECT_EQ(quiet.count(), 0) << "nothing differed from the defaults";
}

TEST(AppThemeModeController, GlassWhereSupportedDefaultsToOn)
{
    GatedStore store;
    // The second argument answers whether the platform supports glass. With no stored flag and a
    // yes, glass ends up on.
    AppThemeModeController controller(store.opener(), &supported);
    orvu::test::await(controller.restore());
    EXPECT_TRUE(controller.liquidGlassSupported());
    EXPECT_TRUE(controller.liquidGlassEnabled());
    // The awaited bool tells whether the request was accepted, not the new value: switching off
    // gives true here.
    EXPECT_TRUE(orvu::test::await(controller.setLiquidGlassEnabled(false)));
    EXPECT_EQ(store.preferences->getBool(AppThemeModeController::kLiquidGlassKey), false);
}

TEST(AppThemeModeController, GlassOnThisDesktopIsRefusedAndNothingStored)
{
    auto prefs = std::make_shared<InMemoryPreferences>();
    AppThemeModeController controller(prefs);
    orvu::test::await(controller.restore());
    QSignalSpy changed(&controller, &AppThemeModeController::changed);
    // Switching on without support returns false and leaves the store and the signal untouched.
    // Switching off is still accepted and written, though the value does not change.
    EXPECT_FALSE(orvu::test::await(controller.setLiquidGlassEnabled(true)));
    EXPECT_EQ(prefs->writeCount(), 0);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(orvu::test::await(controller.setLiquidGlassEnabled(false)));
    EXPECT_EQ(prefs->getString(AppThemeModeController::kLiquidGlassKey), QStringLiteral("false"));
    EXPECT_EQ(changed.count(), 0) << "false was already the value";
}

TEST(AppThemeModeController, QuickSettersNotifyInOrderAndStoreTheLast)
{
    auto prefs = std::make_shared<InMemoryPreferences>();
    AppThemeModeController controller(prefs);
    std::vector<AppThemeMode> seen;
    // The slot reads the mode back from the controller, so the list also proves that the value is
    // set before the signal goes out.
    QObject::connect(&controller, &AppThemeModeController::changed, [&] { seen.push_back(controller.themeMode()); });
    // Both setters start before either is awaited. Awaiting the first at once would hide a mistake
    // in the order of the writes.
    auto first = controller.setThemeMode(AppThemeMode::dark);
    auto second = controller.setThemeMode(AppThemeMode::light);
    orvu::test::await(std::move(first));
    orvu::test::await(std::move(second));
    EXPECT_EQ(seen, (std::vector<AppThemeMode> { AppThemeMode::dark, AppThemeMode::light }));
    EXPECT_EQ(prefs->getString(AppThemeModeController::kThemeModeKey), QStringLiteral("light"));

    // The same mode again still writes, but does not notify.
    const int writes = prefs->writeCount();
    orvu::test::await(controller.setThemeMode(AppThemeMode::light));
    EXPECT_EQ(prefs->writeCount(), writes + 1);
    EXPECT_EQ(seen.size(), 2u);
}

// The stored amber must not overwrite the teal picked meanwhile, but the stored dark mode and the
// disabled highlight must still arrive. A restore that dropped everything after a setter call
// would fail the last two.
TEST(AppThemeModeController, SetterDuringRestoreWinsForItsOwnKeyOnly)
{
    GatedStore store;
    store.preferences->seed(AppThemeModeController::kTodayAccentKey, QStringLiteral("amber"));
    store.preferences->seed(AppThemeModeController::kThemeModeKey, QStringLiteral("dark"));
    store.preferences->seed(AppThemeModeController::kTodayHighlightKey, QStringLiteral("false"));
    AppThemeModeController controller(store.opener());
    store.close();
    auto restoring = controller.restore();
    // While restore waits for the store, the user picks teal.
    auto picking = controller.setScheduleTodayAccent(ScheduleTodayAccent::teal);
    // Checked while the gate is still closed: the setter changes memory without waiting for the
    // store.
    EXPECT_EQ(controller.scheduleTodayAccent(), ScheduleTodayAccent::teal);
    store.open();
    orvu::test::await(std::move(restoring));
    orvu::test::await(std::move(picking));
    EXPECT_EQ(controller.scheduleTodayAccent(), ScheduleTodayAccent::teal);
    EXPECT_EQ(controller.themeMode(), AppThemeMode::dark);
    EXPECT_FALSE(controller.scheduleTodayHighlightEnabled());
    EXPECT_EQ(store.preferences->getString(AppThemeModeController::kTodayAccentKey), QStringLiteral("teal"));
}

TEST(AppThemeModeController, FailedWriteFailsItsSetterButNotTheChain)
{
    auto prefs = std::make_shared<InMemoryPreferences>();
    AppThemeModeController controller(prefs);
    prefs->setFailWrites(true);
    QSignalSpy changed(&controller, &AppThemeModeController::changed);
    EXPECT_THROW(orvu::test::await(controller.setScheduleTodayHighlightEnabled(false)), PlatformException);
    // Applied and announced before the write failed.
    EXPECT_FALSE(controller.scheduleTodayHighlightEnabled());
    // The failed write is not rolled back, neither in memory nor by a second signal.
    EXPECT_EQ(changed.count(), 1);
    prefs->setFailWrites(false);
    orvu::test::await(controller.setScheduleTodayAccent(ScheduleTodayAccent::amber));
    EXPECT_EQ(prefs->getString(AppThemeModeController::kTodayAccentKey), QStringLiteral("amber"));
    // The failed highlight write is not retried by the later accent write, so its key stays
    // absent.
    EXPECT_FALSE(prefs->containsKey(AppThemeModeController::kTodayHighlightKey));
}

TEST(AppThemeModeController, WritesQueuedBehindAFailingOneStillRun)
{
    GatedStore store;
    AppThemeModeController controller(store.opener());
    store.close();
    // Set before open(), since the count is read as soon as an opening passes the gate. The
    // highlight setter uses up the one failure, and the mode and accent setters then find a store
    // that opens.
    store.failingOpens = 1;
    // All three are queued while the first still waits for the store.
    auto failing = controller.setScheduleTodayHighlightEnabled(false);
    auto mode = controller.setThemeMode(AppThemeMode::dark);
    auto accent = controller.setScheduleTodayAccent(ScheduleTodayAccent::amber);
    EXPECT_EQ(store.preferences->writeCount(), 0);
    store.open();
    EXPECT_THROW(orvu::test::await(std::move(failing)), PlatformException);
    orvu::test::await(std::move(mode));
    orvu::test::await(std::move(accent));
    EXPECT_EQ(store.preferences->getString(AppThemeModeController::kThemeModeKey), QStringLiteral("dark"));
    EXPECT_EQ(store.preferences->getString(AppThemeModeController::kTodayAccentKey), QStringLiteral("amber"));
    EXPECT_FALSE(store.preferences->containsKey(AppThemeModeController::kTodayHighlightKey));
    EXPECT_FALSE(controller.scheduleTodayHighlightEnabled()) << "applied in memory before the write failed";
}

TEST(AppThemeModeController, UnopenableStoreFailsRestoreAndKeepsDefaults)
{
    AppThemeModeController controller([]() -> QCoro::Task<std::shared_ptr<Preferences>> {
        throw PlatformException(QStringLiteral("io"), QStringLiteral("broken"));
        // Never reached, but the co_return makes the lambda a coroutine, so the exception travels
        // through the task instead of leaving the call directly.
        co_return std::shared_ptr<Preferences>();
    });
    EXPECT_THROW(orvu::test::await(controller.restore()), PlatformException);
    EXPECT_EQ(controller.themeMode(), AppThemeMode::system);
    EXPECT_TRUE(controller.scheduleTodayHighlightEnabled());
}

TEST(AppThemeModeController, SystemModeFollowsTheDesktop)
{
    // No restore() is needed: a new controller is already in system mode.
    AppThemeModeController controller(std::make_shared<InMemoryPreferences>());
    orvu::test::FixedSystemAppearance desktop(SystemColorScheme::dark);
    EXPECT_EQ(controller.effectiveBrightness(desktop), Brightness::dark);
    desktop.set(SystemColorScheme::noPreference);
    // A desktop without a preference counts as light.
    EXPECT_EQ(controller.effectiveBrightness(desktop), Brightness::light);
    orvu::test::await(controller.setThemeMode(AppThemeMode::dark));
    desktop.set(SystemColorScheme::light);
    // An explicit mode ignores the desktop: dark stays dark although the desktop now says light.
    EXPECT_EQ(controller.effectiveBrightness(desktop), Brightness::dark);
}
