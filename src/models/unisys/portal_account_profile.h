#pragma once

#include "core/json.h"

#include <QString>

#include <optional>

namespace orvu {

// The student's data as the portal holds them; every text trimmed, "" when not given.
struct PortalAccountProfile {
    QString userName;
    QString jobs;
    QString subCompany;
    QString department;
    QString photoUrl;
    QString college;
    QString studentLevel;
    QString gender;
    QString dormitory;
    std::optional<qint64> id;

    // The photo and the id do not count.
    [[nodiscard]] bool isEmpty() const;
    [[nodiscard]] QString majorName() const { return department.isEmpty() ? subCompany : department; }

    // `map` is the "data" object of the portal's account list. Never fails.
    [[nodiscard]] static PortalAccountProfile fromPortalJson(const Json& map);
    // `card` is the whole resource-card answer, whose field names vary: college, level of study and
    // gender are searched for by identifier and visible label. Never fails.
    [[nodiscard]] PortalAccountProfile mergeResourceCardJson(const Json& card) const;

    bool operator==(const PortalAccountProfile&) const = default;
};

} // namespace orvu
