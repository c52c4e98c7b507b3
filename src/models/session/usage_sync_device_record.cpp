/*
 * Converts a device record to JSON text and back; reading is stricter than writing, so a record
 * with a too short installation id can be written but comes back as nothing.
 */
#include "models/session/usage_sync_device_record.h"

namespace orvu {

Json UsageSyncDeviceRecord::toJson() const
{
    Json json = Json::object();
    json["installation_id"] = installationId.toStdString();
    json["device_token"] = deviceToken ? Json(deviceToken->toStdString()) : Json(nullptr);
    return json;
}

QString UsageSyncDeviceRecord::toText() const { return dumpJsonText(toJson()); }

std::optional<UsageSyncDeviceRecord> UsageSyncDeviceRecord::fromText(const QString& text)
{
    if (text.trimmed().isEmpty()) {
        return std::nullopt;
    }
    const auto json = tryParseJson(text.toUtf8());
    if (!json || !json->is_object()) {
        return std::nullopt;
    }
    const auto id = json->find("installation_id");
    if (id == json->end() || !id->is_string()) {
        return std::nullopt;
    }
    UsageSyncDeviceRecord record;
    record.installationId = QString::fromStdString(id->get<std::string>());
    // The id is not trimmed, and size() counts UTF-16 units: 31 are refused, 32 accepted.
    if (record.installationId.size() < minimumInstallationIdLength) {
        return std::nullopt;
    }
    const auto token = json->find("device_token");
    // A missing key and a null both mean no token; a value of another type rejects the whole
    // record, not just the token.
    if (token != json->end() && !token->is_null()) {
        if (!token->is_string()) {
            return std::nullopt;
        }
        record.deviceToken = QString::fromStdString(token->get<std::string>());
    }
    return record;
}

} // namespace orvu
