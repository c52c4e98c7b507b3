/*
 * Keeps the shell's selected tab and rail state in memory and mirrors the rail state to a
 * preferences store, which is opened through a coroutine for each save or restore. A change by the
 * user is applied and announced first, and its write runs on in the background. A restore works
 * the other way round: it reads first and applies the value afterwards, provided nothing has
 * overtaken it. A generation counter, raised with each real change of the rail, tells it so.
 */
#include "state/shell/root_shell_controller.h"

#include "core/failure_text.h"
#include "platform/preferences.h"
#include "platform/shared_preferences.h"
#include "state/shell/shell_logging.h"

namespace orvu {

std::optional<AppTab> appTabAt(int index)
{
    // The check comes before the cast, because -1 as std::size_t would be a huge index. With five
    // tabs, 4 gives the last one and 5 gives none.
    if (index < 0 || index >= int(kAppTabs.size())) {
        return std::nullopt;
    }
    return kAppTabs[std::size_t(index)];
}

QString appTabName(AppTab tab)
{
    switch (tab) {
    case AppTab::home:
        return QStringLiteral("home");
    case AppTab::mail:
        return QStringLiteral("mail");
    case AppTab::ivelta:
        return QStringLiteral("ivelta");
    case AppTab::schedule:
        return QStringLiteral("schedule");
    case AppTab::user:
        return QStringLiteral("user");
    }
    return {};
}

RootShellController::RootShellController(PreferencesOpener openPreferences, QObject* parent)
    : QObject(parent)
    , _openPreferences(std::move(openPreferences))
{
    // Calling an empty std::function throws, so the default opener is put in its place here and
    // the coroutines can call it untested.
    if (!_openPreferences) {
        _openPreferences = []() -> QCoro::Task<std::shared_ptr<Preferences>> { co_return sharedPreferences(); };
    }
}

RootShellController::RootShellController(std::shared_ptr<Preferences> preferences, QObject* parent)
    : RootShellController(
        [preferences]() -> QCoro::Task<std::shared_ptr<Preferences>> { co_return preferences; }, parent)
{
}

RootShellController::~RootShellController() = default;

void RootShellController::selectTab(AppTab tab)
{
    if (tab == _selectedTab) {
        return;
    }
    _selectedTab = tab;
    Q_EMIT changed();
}

void RootShellController::selectIndex(int index)
{
    if (const std::optional<AppTab> tab = appTabAt(index)) {
        selectTab(*tab);
    }
}

void RootShellController::setNavigationExpanded(bool value)
{
    if (value == _isNavigationExpanded) {
        return;
    }
    _isNavigationExpanded = value;
    // Raised before the signal and the write, so a restore waiting for the store finds a different
    // number when it resumes.
    ++_preferenceGeneration;
    Q_EMIT changed();
    // A QCoro task starts running when it is called, and dropping its handle does not cancel it.
    auto persisting = _persistNavigationPreference(value);
    Q_UNUSED(persisting);
}

QCoro::Task<> RootShellController::_persistNavigationPreference(bool value)
{
    // The copy keeps the opener alive in the coroutine's frame. Nothing after the co_await reads a
    // member, so the write can finish after the controller is gone.
    const PreferencesOpener open = _openPreferences;
    try {
        auto opening = open();
        const std::shared_ptr<Preferences> preferences = co_await std::move(opening);
        if (preferences) {
            preferences->setBool(kNavigationExpandedKey, value);
        }
    } catch (...) {
        qCInfo(lcShell) << "saving the navigation preference failed:" << currentFailureText();
        // The choice holds for this run; the store is tried again on the next change.
    }
}

QCoro::Task<> RootShellController::restoreNavigationPreference()
{
    const LivenessToken alive = _alive.token();
    const int generation = _preferenceGeneration;
    const PreferencesOpener open = _openPreferences;
    std::optional<bool> stored;
    try {
        auto opening = open();
        const std::shared_ptr<Preferences> preferences = co_await std::move(opening);
        if (preferences) {
            stored = preferences->getBool(kNavigationExpandedKey);
        }
    } catch (...) {
        qCInfo(lcShell) << "reading the navigation preference failed:" << currentFailureText();
        co_return;
    }
    // The token is tested first, since the other operands read members that a destroyed controller
    // no longer has. If the read began at generation 0 and the user toggled the rail meanwhile,
    // the counter is 1 and the stored value is dropped.
    if (!alive || _disposed || generation != _preferenceGeneration) {
        co_return;
    }
    if (stored && *stored != _isNavigationExpanded) {
        _isNavigationExpanded = *stored;
        Q_EMIT changed();
    }
}

void RootShellController::dispose() { _disposed = true; }

} // namespace orvu
