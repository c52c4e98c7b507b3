#pragma once

#include "core/liveness.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace orvu {

class Preferences;

// The root shell's tabs, in their order; the index is the position.
enum class AppTab { home, mail, ivelta, schedule, user };

inline constexpr std::array<AppTab, 5> kAppTabs { AppTab::home, AppTab::mail, AppTab::ivelta, AppTab::schedule,
    AppTab::user };

[[nodiscard]] constexpr int appTabIndex(AppTab tab) { return int(tab); }
// The tab at a position, none outside 0 … 4.
[[nodiscard]] std::optional<AppTab> appTabAt(int index);
// "home", "mail", "ivelta", "schedule", "user".
[[nodiscard]] QString appTabName(AppTab tab);

// The selected tab of the root shell and whether its side rail shows labels (stored under
// "shell.navigation_expanded.v1"). Other parts of the application switch tabs through it.
class RootShellController : public QObject {
    Q_OBJECT
public:
    using PreferencesOpener = std::function<QCoro::Task<std::shared_ptr<Preferences>>()>;

    static inline const QString kNavigationExpandedKey = QStringLiteral("shell.navigation_expanded.v1");

    // The process-wide preferences when no opener is given.
    explicit RootShellController(PreferencesOpener openPreferences = {}, QObject* parent = nullptr);
    explicit RootShellController(std::shared_ptr<Preferences> preferences, QObject* parent = nullptr);
    ~RootShellController() override;

    [[nodiscard]] AppTab selectedTab() const { return _selectedTab; }
    [[nodiscard]] bool isNavigationExpanded() const { return _isNavigationExpanded; }

    // Each notifies only when something changes.
    void selectTab(AppTab tab);
    // Positions outside 0 … 4 are ignored.
    void selectIndex(int index);
    void reset() { selectTab(AppTab::home); }
    void toggleNavigationExpanded() { setNavigationExpanded(!_isNavigationExpanded); }
    void setNavigationExpanded(bool value);
    // Adopts the stored value when present; a failing store keeps the rail expanded.
    [[nodiscard]] QCoro::Task<> restoreNavigationPreference();
    void dispose();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> _persistNavigationPreference(bool value);

    PreferencesOpener _openPreferences;
    AppTab _selectedTab = AppTab::home;
    bool _isNavigationExpanded = true;
    // A change made while the stored value is read wins over it.
    int _preferenceGeneration = 0;
    bool _disposed = false;
    Liveness _alive;
};

} // namespace orvu
