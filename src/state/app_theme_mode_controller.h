#pragma once

#include "core/liveness.h"
#include "core/write_chain.h"
#include "theme/orvu_color_scheme.h"

#include <QCoroTask>
#include <QObject>
#include <QRgb>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace orvu {

class Preferences;
class SystemAppearance;

enum class AppThemeMode { system, light, dark };
enum class ScheduleTodayAccent { blue, teal, amber, violet };

// Today's colours in the schedule for one accent: the accent and the day's fill, in a light and a
// dark theme. The schedule's grid and the appearance settings both read this one table.
struct ScheduleTodayAccentColors {
    QRgb accentLight;
    QRgb accentDark;
    QRgb fillLight;
    QRgb fillDark;
};
[[nodiscard]] ScheduleTodayAccentColors scheduleTodayAccentColors(ScheduleTodayAccent accent);

[[nodiscard]] QString appThemeModeName(AppThemeMode mode);
[[nodiscard]] QString scheduleTodayAccentName(ScheduleTodayAccent accent);
// "light" and "dark" exactly; anything else (or nothing) is system.
[[nodiscard]] AppThemeMode appThemeModeFromName(const std::optional<QString>& name);
// The member of that name; blue when absent or unknown.
[[nodiscard]] ScheduleTodayAccent scheduleTodayAccentFromName(const std::optional<QString>& name);

// The user's appearance settings for the whole process, kept under "app.appearance.*".
// Each setting has its own generation, so a setter called while restore() waits wins for its own
// setting only; writes go one at a time through a write chain.
class AppThemeModeController : public QObject {
    Q_OBJECT
public:
    using PreferencesOpener = std::function<QCoro::Task<std::shared_ptr<Preferences>>()>;
    using LiquidGlassSupportTest = std::function<QCoro::Task<bool>()>;

    static inline const QString kThemeModeKey = QStringLiteral("app.appearance.theme_mode");
    static inline const QString kLiquidGlassKey = QStringLiteral("app.appearance.ios_liquid_glass_enabled");
    static inline const QString kTodayHighlightKey = QStringLiteral("app.appearance.schedule_today_highlight_enabled");
    static inline const QString kTodayAccentKey = QStringLiteral("app.appearance.schedule_today_accent");

    explicit AppThemeModeController(
        PreferencesOpener openPreferences, LiquidGlassSupportTest supportsLiquidGlass = {}, QObject* parent = nullptr);
    explicit AppThemeModeController(std::shared_ptr<Preferences> preferences, QObject* parent = nullptr);

    [[nodiscard]] AppThemeMode themeMode() const { return _themeMode; }
    [[nodiscard]] bool liquidGlassEnabled() const { return _liquidGlassEnabled; }
    [[nodiscard]] bool liquidGlassSupported() const { return _liquidGlassSupported; }
    [[nodiscard]] bool scheduleTodayHighlightEnabled() const { return _todayHighlight; }
    [[nodiscard]] ScheduleTodayAccent scheduleTodayAccent() const { return _todayAccent; }

    // The brightness the application shows: the mode, or the desktop's setting for system (light when
    // the desktop has none).
    [[nodiscard]] Brightness effectiveBrightness(const SystemAppearance& system) const;

    [[nodiscard]] QCoro::Task<> restore();
    [[nodiscard]] QCoro::Task<> setThemeMode(AppThemeMode mode);
    // False (and nothing changed or stored) when glass is asked for but not supported.
    [[nodiscard]] QCoro::Task<bool> setLiquidGlassEnabled(bool enabled);
    [[nodiscard]] QCoro::Task<> setScheduleTodayHighlightEnabled(bool enabled);
    [[nodiscard]] QCoro::Task<> setScheduleTodayAccent(ScheduleTodayAccent accent);

Q_SIGNALS:
    void changed();

private:
    // Queues the write behind every earlier one; the task fails when this write fails.
    QCoro::Task<> _write(QString key, std::function<bool(Preferences&)> store);

    PreferencesOpener _openPreferences;
    LiquidGlassSupportTest _supportsLiquidGlass;
    AppThemeMode _themeMode = AppThemeMode::system;
    bool _liquidGlassEnabled = false;
    bool _liquidGlassSupported = false;
    bool _todayHighlight = true;
    ScheduleTodayAccent _todayAccent = ScheduleTodayAccent::blue;
    int _themeModeGeneration = 0;
    int _liquidGlassGeneration = 0;
    int _todayHighlightGeneration = 0;
    int _todayAccentGeneration = 0;
    WriteChain _writes;
    Liveness _alive;
};

} // namespace orvu
