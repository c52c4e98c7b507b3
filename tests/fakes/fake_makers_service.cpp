/*
 * Answers enrolment, heartbeat, account deletion and public directory requests from memory,
 * through handlers that a fake HTTP server calls. Enrolment puts a device with a freshly numbered
 * token into a shared device list. Heartbeat and deletion find their caller in that list by bearer
 * token and answer 401 when nothing matches, so a client must enrol first. Directory requests need
 * no token and read their JSON data when the request arrives, not when the routes are set up.
 */
#include "fakes/fake_makers_service.h"

#include "models/session/usage_sync_device_record.h"

#include <QMap>
#include <QSet>

#include <QUrl>
#include <algorithm>

namespace orvu::test {

namespace {

FakeResponse error(int status, const char* code) { return FakeResponse::json({ { "error", code } }, status); }

// A form-encoded query ("+" is a blank) as key -> value.
QMap<QString, QString> formQuery(const QByteArray& raw)
{
    // A repeated key keeps its last value, since insert() replaces: "q=a&q=b" gives q = "b".
    QMap<QString, QString> values;
    for (const QByteArray& pair : raw.split('&')) {
        if (pair.isEmpty()) {
            continue;
        }
        const qsizetype equals = pair.indexOf('=');
        QByteArray key = equals < 0 ? pair : pair.left(equals);
        QByteArray value = equals < 0 ? QByteArray() : pair.mid(equals + 1);
        // Plus signs become blanks before percent-decoding. In the other order an encoded plus
        // would be lost: "a%2Bb+c" must give "a+b c".
        key.replace('+', ' ');
        value.replace('+', ' ');
        values.insert(QString::fromUtf8(QByteArray::fromPercentEncoding(key)),
            QString::fromUtf8(QByteArray::fromPercentEncoding(value)));
    }
    return values;
}

// A missing key and a value that is not a string both give an empty text, so callers can search
// the result without checking first.
QString jsonText(const Json& object, const char* key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? QString::fromStdString(found->get<std::string>()) : QString();
}

// Items that are not strings are skipped; a missing key or a value that is not an array gives an
// empty list.
QStringList jsonTexts(const Json& object, const char* key)
{
    QStringList texts;
    const auto found = object.find(key);
    if (found != object.end() && found->is_array()) {
        for (const Json& item : *found) {
            if (item.is_string()) {
                texts.append(QString::fromStdString(item.get<std::string>()));
            }
        }
    }
    return texts;
}

} // namespace

// The handlers capture this, so the object must stay at the same address while the server can
// still receive requests.
FakeMakersService::FakeMakersService()
{
    _server.route("POST", "/v1/enrollment", [this](const FakeRequest& r) { return _enrol(r); });
    _server.route("POST", "/v1/devices/current/heartbeat", [this](const FakeRequest& r) { return _heartbeat(r); });
    _server.route("DELETE", "/v1/me", [this](const FakeRequest& r) { return _deleteMe(r); });
    _server.route("GET", "/v1/directory/public/organizations",
        [this](const FakeRequest&) { return FakeResponse::json(directoryOrganizations); });
    _server.route(
        "GET", "/v1/directory/public/teachers", [this](const FakeRequest& r) { return _directoryTeachers(r); });
}

// The pointer leads into the device list, so don't keep it across an enrolment or a deletion.
const FakeMakersService::Device* FakeMakersService::deviceWithToken(const QString& token) const
{
    for (const Device& device : _devices) {
        if (!token.isEmpty() && device.token == token) {
            return &device;
        }
    }
    return nullptr;
}

// Devices stay in the list with an empty token, so their requests get 401 until they enrol again.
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
        // The empty check keeps a bare "Bearer " header from matching a device whose token was
        // revoked.
        if (!token.isEmpty() && device.token == token) {
            return &device;
        }
    }
    return nullptr;
}

FakeResponse FakeMakersService::_enrol(const FakeRequest& request)
{
    // A prefix test, so "application/json; charset=utf-8" passes too; a request without the header
    // gets 415.
    if (!request.header("Content-Type").startsWith("application/json")) {
        return error(415, "unsupported_media_type");
    }
    const auto body = tryParseJson(request.body);
    if (!body || !body->is_object()) {
        return error(400, "invalid_json");
    }
    // This check must come before the fields are read below, where each one is taken as a string
    // without further tests.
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
    // The assistant's consent gets assistant device tokens; usage sharing its own kind.
    const bool assistant = (*body)["consent_version"] == "2026-07-28-ai-history-sync-v1";
    const QString prefix = assistant ? QStringLiteral("dev_") : QString::fromLatin1(usageSyncDeviceTokenPrefix);
    device.token = prefix + QStringLiteral("token%1").arg(++_issued);
    // Enrolling the same email and installation again replaces the old device, so its earlier
    // token stops working: after "token1", a second enrolment leaves only "token2". The removal
    // comes before the append, or it would take out the new device as well.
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
    // Copied because the device pointer leads into the list that removeIf() changes. All devices
    // with this email go, not just the caller's.
    const QString email = device->email;
    _devices.removeIf([&](const Device& d) { return d.email == email; });
    return FakeResponse::withStatus(204, {}, {});
}

FakeResponse FakeMakersService::_directoryTeachers(const FakeRequest& request) const
{
    const QMap<QString, QString> query = formQuery(request.rawQuery);
    bool offsetOk = false;
    bool limitOk = false;
    const int offset = query.value(QStringLiteral("offset")).toInt(&offsetOk);
    const int limit = query.value(QStringLiteral("limit")).toInt(&limitOk);
    // Both parameters are required, since toInt() reports failure on the empty text of a missing
    // one. A limit of 100 is accepted, 101 gets 400.
    if (!offsetOk || !limitOk || offset < 0 || limit < 1 || limit > 100) {
        return error(400, "invalid_request");
    }
    const QString q = query.value(QStringLiteral("q")).trimmed().toLower();
    const QString unit = query.value(QStringLiteral("unit")).trimmed();
    QList<Json> matched;
    for (const Json& teacher : directoryTeachers) {
        const QStringList units = jsonTexts(teacher, "unit_names");
        // The unit must equal a whole name, including case, while q below matches any part of a
        // name, email or unit regardless of case. A teacher must pass both filters when both are
        // given.
        if (!unit.isEmpty() && !units.contains(unit)) {
            continue;
        }
        if (!q.isEmpty()) {
            QStringList haystack
                = { jsonText(teacher, "name"), jsonText(teacher, "name_en"), jsonText(teacher, "email") };
            haystack.append(units);
            const bool found = std::any_of(
                haystack.begin(), haystack.end(), [&q](const QString& text) { return text.toLower().contains(q); });
            if (!found) {
                continue;
            }
        }
        matched.append(teacher);
    }
    Json items = Json::array();
    QSet<QString> unitSet;
    QStringList unitOrder;
    // With 5 matches, offset 3 and limit 2 give indexes 3 and 4, while total stays 5. An offset
    // past the end gives an empty page, not an error. Widening offset first keeps a huge value
    // from overflowing int in the sum.
    for (qsizetype i = offset; i < matched.size() && i < qsizetype(offset) + limit; ++i) {
        items.push_back(matched.at(i));
        for (const QString& name : jsonTexts(matched.at(i), "unit_names")) {
            // The set finds repeats and the list keeps the order of first appearance. Only
            // teachers on this page contribute units.
            if (!unitSet.contains(name)) {
                unitSet.insert(name);
                unitOrder.append(name);
            }
        }
    }
    Json units = Json::array();
    for (const QString& name : unitOrder) {
        units.push_back(name.toStdString());
    }
    return FakeResponse::json({ { "items", items }, { "total", matched.size() }, { "offset", offset },
        { "limit", limit }, { "units", units } });
}

} // namespace orvu::test
