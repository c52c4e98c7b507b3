#include "fakes/fake_makers_service.h"

#include "models/session/usage_sync_device_record.h"

namespace orvu::test {

namespace {

FakeResponse error(int status, const char* code) { return FakeResponse::json({ { "error", code } }, status); }

} // namespace

FakeMakersService::FakeMakersService()
{
    _server.route("POST", "/v1/enrollment", [this](const FakeRequest& r) { return _enrol(r); });
    _server.route("POST", "/v1/devices/current/heartbeat", [this](const FakeRequest& r) { return _heartbeat(r); });
    _server.route("DELETE", "/v1/me", [this](const FakeRequest& r) { return _deleteMe(r); });
}

const FakeMakersService::Device* FakeMakersService::deviceWithToken(const QString& token) const
{
    for (const Device& device : _devices) {
        if (!token.isEmpty() && device.token == token) {
            return &device;
        }
    }
    return nullptr;
}

void FakeMakersService::revokeTokens()
{
    for (Device& device : _devices) {
        device.token.clear();
    }
}

FakeMakersService::Device* FakeMakersService::_authorised(const FakeRequest& request)
{
    const QByteArray authorization = request.header("Authorization");
    if (!authorization.startsWith("Bearer ")) {
        return nullptr;
    }
    const QString token = QString::fromUtf8(authorization.mid(7));
    for (Device& device : _devices) {
        if (!token.isEmpty() && device.token == token) {
            return &device;
        }
    }
    return nullptr;
}

FakeResponse FakeMakersService::_enrol(const FakeRequest& request)
{
    if (!request.header("Content-Type").startsWith("application/json")) {
        return error(415, "unsupported_media_type");
    }
    const auto body = tryParseJson(request.body);
    if (!body || !body->is_object()) {
        return error(400, "invalid_json");
    }
    for (const char* field :
        { "email", "device_installation_id", "device_label", "platform", "app_version", "consent_version" }) {
        if (!body->contains(field) || !(*body)[field].is_string() || (*body)[field].get<std::string>().empty()) {
            return error(400, "invalid_request");
        }
    }
    Device device;
    device.email = QString::fromStdString((*body)["email"].get<std::string>());
    device.installationId = QString::fromStdString((*body)["device_installation_id"].get<std::string>());
    device.platform = QString::fromStdString((*body)["platform"].get<std::string>());
    device.appVersion = QString::fromStdString((*body)["app_version"].get<std::string>());
    device.token = QString::fromLatin1(usageSyncDeviceTokenPrefix) + QStringLiteral("token%1").arg(++_issued);
    _devices.removeIf(
        [&](const Device& d) { return d.email == device.email && d.installationId == device.installationId; });
    _devices.append(device);
    return FakeResponse::json({ { "device_token", device.token.toStdString() }, { "device_id", _issued } }, 201);
}

FakeResponse FakeMakersService::_heartbeat(const FakeRequest& request)
{
    Device* device = _authorised(request);
    if (!device) {
        return error(401, "unauthorized");
    }
    ++device->heartbeats;
    return FakeResponse::withStatus(204, {}, {});
}

FakeResponse FakeMakersService::_deleteMe(const FakeRequest& request)
{
    const Device* device = _authorised(request);
    if (!device) {
        return error(401, "unauthorized");
    }
    const QString email = device->email;
    _devices.removeIf([&](const Device& d) { return d.email == email; });
    return FakeResponse::withStatus(204, {}, {});
}

} // namespace orvu::test
