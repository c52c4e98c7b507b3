#pragma once

#include "pages/schedule/schedule_week.h"

#include <QString>

#include <memory>
#include <optional>

namespace orvu {

class Preferences;

// The schedule's two display preferences of one account: the week layout and whether deadlines are
// shown. Keys end in the owner digest of the user name, or "signed-out" without one; failures of the
// store end a read or write silently.
class SchedulePreferences {
public:
    static inline const QString kWeekLayoutKey = QStringLiteral("schedule.week_layout.v1");
    static inline const QString kShowDeadlinesKey = QStringLiteral("schedule.show_deadlines.v2");
    // The oldest key, shared by every account: removed, never read.
    static inline const QString kSharedShowDeadlinesKey = QStringLiteral("schedule.show_deadlines");

    explicit SchedulePreferences(std::shared_ptr<Preferences> store)
        : _store(std::move(store))
    {
    }

    // Trimmed and lower-cased; "" without a user.
    [[nodiscard]] static QString normalizedUsername(const QString& username);
    [[nodiscard]] static QString owner(const QString& username);
    [[nodiscard]] static QString showDeadlinesKey(const QString& username);
    // The older per-account key (Base64url of the name); none without a user.
    [[nodiscard]] static std::optional<QString> legacyShowDeadlinesKey(const QString& username);
    [[nodiscard]] static QString weekLayoutKey(const QString& username);

    // Reads the current key, else migrates the older per-account one; always removes the shared one.
    [[nodiscard]] std::optional<bool> restoreShowDeadlines(const QString& username) const;
    [[nodiscard]] std::optional<ScheduleWeekLayoutMode> restoreWeekLayout(const QString& username) const;
    void persistShowDeadlines(const QString& username, bool show) const;
    void persistWeekLayout(const QString& username, ScheduleWeekLayoutMode mode) const;

private:
    std::shared_ptr<Preferences> _store;
};

} // namespace orvu
