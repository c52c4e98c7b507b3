#pragma once

#include "core/json.h"

#include <QString>

#include <optional>

namespace orvu {

// Every device token the makers' service hands out begins with this.
inline constexpr const char* usageSyncDeviceTokenPrefix = "odt_";
inline constexpr int minimumInstallationIdLength = 32;

// This installation as the makers' service knows it, per school e-mail address.
struct UsageSyncDeviceRecord {
    QString installationId; // made once per address and kept
    std::optional<QString> deviceToken; // none before enrolment or after the service refused it

    bool operator==(const UsageSyncDeviceRecord&) const = default;

    // {"installation_id": text, "device_token": text or null}
    [[nodiscard]] Json toJson() const;
    [[nodiscard]] QString toText() const;
    // Nothing for anything that is not a usable record (also text that is not JSON).
    [[nodiscard]] static std::optional<UsageSyncDeviceRecord> fromText(const QString& text);
    [[nodiscard]] UsageSyncDeviceRecord withoutToken() const { return { installationId, std::nullopt }; }
};

} // namespace orvu
