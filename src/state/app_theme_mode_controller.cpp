/*
 * Keeps four appearance settings in memory, restores them from preferences and writes each change
 * back. A setter updates the field and emits changed() first, then waits for its queued write, so
 * the interface does not wait for storage and a failed write reaches the caller as an exception
 * while the new value stays in force. Per-setting generation counters let restore() notice a
 * setter that ran while it was waiting. The name functions translate between enum members and the
 * stored text, so both directions must agree.
 */
#include "state/app_theme_mode_controller.h"

#include "core/exceptions.h"
#include "platform/ios_platform_capabilities.h"
#include "platform/preferences.h"
#include "platform/system_appearance.h"

namespace orvu {

// Values are 0xAARRGGBB, all fully opaque. Blue leaves the switch and shares the final return,
// which also serves a value outside the enum.
ScheduleTodayAccentColors scheduleTodayAccentColors(ScheduleTodayAccent accent)
{
    switch (accent) {
    case ScheduleTodayAccent::blue:
        break;
    case ScheduleTodayAccent::teal:
        return { 0xFF087A6A, 0xFF65D7C4, 0xFFE1F7F2, 0xFF113630 };
    case ScheduleTodayAccent::amber:
        return { 0xFF8A5700, 0xFFFFC85A, 0xFFFFF2CE, 0xFF3A2B0E };
    case ScheduleTodayAccent::violet:
        return { 0xFF6741B0, 0xFFC2A3FF, 0xFFF0E8FF, 0xFF2B2042 };
    }
    return { 0xFF075EA8, 0xFF78B9FF, 0xFFE4F2FF, 0xFF102D47 };
}

namespace {

// The order must match ScheduleTodayAccent, because both directions convert by position: "amber"
// is index 2 and so is ScheduleTodayAccent::amber. These texts are also what is stored, so
// renaming one makes a saved choice read back as blue.
const char* const kAccentNames[] = { "blue", "teal", "amber", "violet" };

} // namespace

// The result is stored in preferences, so it has to stay readable by appThemeModeFromName.
QString appThemeModeName(AppThemeMode mode)
{
    switch (mode) {
    case AppThemeMode::light:
        return QStringLiteral("light");
    case AppThemeMode::dark:
        return QStringLiteral("dark");
    case AppThemeMode::system:
        break;
    }
    return QStringLiteral("system");
}

// Indexes the table without a range check, so accent must be a declared member.
QString scheduleTodayAccentName(ScheduleTodayAccent accent) { return QString::fromLatin1(kAccentNames[int(accent)]); }

AppThemeMode appThemeModeFromName(const std::optional<QString>& name)
{
    // An empty optional compares unequal to any text, so an absent setting falls through to
    // system.
    if (name == QStringLiteral("light")) {
        return AppThemeMode::light;
    }
    if (name == QStringLiteral("dark")) {
        return AppThemeMode::dark;
    }
    return AppThemeMode::system;
}

ScheduleTodayAccent scheduleTodayAccentFromName(const std::optional<QString>& name)
{
    if (name) {
        // The bound is the length of kAccentNames and has to grow with it. The comparison is
        // case-sensitive.
        for (int i = 0; i < 4; ++i) {
            if (*name == QLatin1String(kAccentNames[i])) {
                return ScheduleTodayAccent(i);
            }
        }
    }
    return ScheduleTodayAccent::blue;
}

// The opener is kept and called again for restore() and for each write, rather than its result
// being held. An empty support test is replaced by the platform's own.
AppThemeModeController::AppThemeModeController(
    PreferencesOpener openPreferences, LiquidGlassSupportTest supportsLiquidGlass, QObject* parent)
    : QObject(parent)
    , _openPreferences(std::move(openPreferences))
    , _supportsLiquidGlass(supportsLiquidGlass ? std::move(supportsLiquidGlass)
                                               : LiquidGlassSupportTest(&IosPlatformCapabilities::supportsLiquidGlass))
{
}

// Wraps ready preferences in an opener that finishes without waiting; the empty test passed on
// selects the platform's default.
AppThemeModeController::AppThemeModeController(std::shared_ptr<Preferences> preferences, QObject* parent)
    : AppThemeModeController(
        [preferences]() -> QCoro::Task<std::shared_ptr<Preferences>> { co_return preferences; }, {}, parent)
{
}

// A fixed mode wins without asking the desktop.
Brightness AppThemeModeController::effectiveBrightness(const SystemAppearance& system) const
{
    switch (_themeMode) {
    case AppThemeMode::light:
        return Brightness::light;
    case AppThemeMode::dark:
        return Brightness::dark;
    case AppThemeMode::system:
        break;
    }
    return system.prefersDark() ? Brightness::dark : Brightness::light;
}

// Remembers the four generations before waiting and afterwards applies a stored value only where
// the number is unchanged. If setThemeMode runs meanwhile, its counter goes from 0 to 1 and the
// stored mode is ignored, while the stored accent is still applied.
QCoro::Task<> AppThemeModeController::restore()
{
    const LivenessToken alive = _alive.token();
    const int themeGeneration = _themeModeGeneration;
    const int glassGeneration = _liquidGlassGeneration;
    const int highlightGeneration = _todayHighlightGeneration;
    const int accentGeneration = _todayAccentGeneration;

    // Both start before either is awaited.
    auto opening = _openPreferences();
    auto testing = _supportsLiquidGlass();
    const std::shared_ptr<Preferences> preferences = co_await std::move(opening);
    const bool supported = co_await std::move(testing);
    // The controller may have been destroyed during the waits, so no member may be touched before
    // this test.
    if (!alive) {
        co_return;
    }
    if (!preferences) {
        throw PlatformException(QStringLiteral("preferences_unavailable"), QStringLiteral("无法读取设置。"));
    }

    const AppThemeMode mode = appThemeModeFromName(preferences->getString(kThemeModeKey));
    // Without support glass is off whatever is stored, and the stored value is left alone. With
    // support and nothing stored it is on.
    const bool glass = supported ? preferences->getBool(kLiquidGlassKey).value_or(true) : false;
    const bool highlight = preferences->getBool(kTodayHighlightKey).value_or(true);
    const ScheduleTodayAccent accent = scheduleTodayAccentFromName(preferences->getString(kTodayAccentKey));

    bool applied = false;
    if (themeGeneration == _themeModeGeneration && mode != _themeMode) {
        _themeMode = mode;
        applied = true;
    }
    if (glassGeneration == _liquidGlassGeneration
        && (glass != _liquidGlassEnabled || supported != _liquidGlassSupported)) {
        _liquidGlassSupported = supported;
        _liquidGlassEnabled = glass;
        applied = true;
    }
    if (highlightGeneration == _todayHighlightGeneration && highlight != _todayHighlight) {
        _todayHighlight = highlight;
        applied = true;
    }
    if (accentGeneration == _todayAccentGeneration && accent != _todayAccent) {
        _todayAccent = accent;
        applied = true;
    }
    // One signal covers all four settings, and none is sent when the stored values match the
    // current ones.
    if (applied) {
        Q_EMIT changed();
    }
}

namespace {

// One queued write; takes its own copies so it never depends on the caller's objects.
QCoro::Task<> writeStep(
    AppThemeModeController::PreferencesOpener open, QString key, std::function<bool(Preferences&)> store)
{
    auto opening = open();
    const std::shared_ptr<Preferences> preferences = co_await std::move(opening);
    // Preferences that could not be opened count as a failed write, as does a store function that
    // returns false.
    const bool stored = preferences && store(*preferences);
    if (!stored) {
        throw PlatformException(
            QStringLiteral("preferences_write_failed"), QStringLiteral("无法保存设置：%1").arg(key));
    }
}

} // namespace

QCoro::Task<> AppThemeModeController::_write(QString key, std::function<bool(Preferences&)> store)
{
    // The queued function holds copies and no pointer to the controller. It is an ordinary lambda
    // that passes them to writeStep as parameters, so they live in that coroutine's own frame
    // while it waits.
    PreferencesOpener open = _openPreferences;
    return _writes.enqueue([open, key, store] { return writeStep(open, key, store); });
}

QCoro::Task<> AppThemeModeController::setThemeMode(AppThemeMode mode)
{
    // Raised even when the mode is unchanged, so choosing the current mode again still overrides a
    // restore() under way. The write below also happens in that case.
    ++_themeModeGeneration;
    if (mode != _themeMode) {
        _themeMode = mode;
        Q_EMIT changed();
    }
    const QString name = appThemeModeName(mode);
    auto writing = _write(kThemeModeKey, [name](Preferences& p) { return p.setString(kThemeModeKey, name); });
    co_await std::move(writing);
}

QCoro::Task<bool> AppThemeModeController::setLiquidGlassEnabled(bool enabled)
{
    // Refused before the generation is raised, so a refused request does not stop restore() from
    // applying the stored value. Turning glass off is accepted without support.
    if (enabled && !_liquidGlassSupported) {
        co_return false;
    }
    ++_liquidGlassGeneration;
    if (enabled != _liquidGlassEnabled) {
        _liquidGlassEnabled = enabled;
        Q_EMIT changed();
    }
    auto writing = _write(kLiquidGlassKey, [enabled](Preferences& p) { return p.setBool(kLiquidGlassKey, enabled); });
    co_await std::move(writing);
    // Reached only after the write succeeded; a failed one throws from the wait above.
    co_return true;
}

QCoro::Task<> AppThemeModeController::setScheduleTodayHighlightEnabled(bool enabled)
{
    // Follows the same order as setThemeMode: raise the generation, show the change, then store
    // it.
    ++_todayHighlightGeneration;
    if (enabled != _todayHighlight) {
        _todayHighlight = enabled;
        Q_EMIT changed();
    }
    auto writing
        = _write(kTodayHighlightKey, [enabled](Preferences& p) { return p.setBool(kTodayHighlightKey, enabled); });
    co_await std::move(writing);
}

QCoro::Task<> AppThemeModeController::setScheduleTodayAccent(ScheduleTodayAccent accent)
{
    ++_todayAccentGeneration;
    if (accent != _todayAccent) {
        _todayAccent = accent;
        Q_EMIT changed();
    }
    // The name is computed before queueing, so the write stores this call's accent even if another
    // call changes the field before it runs.
    const QString name = scheduleTodayAccentName(accent);
    auto writing = _write(kTodayAccentKey, [name](Preferences& p) { return p.setString(kTodayAccentKey, name); });
    co_await std::move(writing);
}

} // namespace orvu
