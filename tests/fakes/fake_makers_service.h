#pragma once

#include "fakes/fake_http_server.h"

#include "core/json.h"

#include <QList>
#include <QString>

namespace orvu::test {

// The makers' service (usage sharing, device enrolment) on the fake HTTPS server: enrolment hands
// out device tokens, heartbeats and deletion need a known token. Every request stays in
// server().requests(); scripted answers go through server().enqueue().
class FakeMakersService {
public:
    struct Device {
        QString email;
        QString installationId;
        QString token;
        QString platform;
        QString appVersion;
        int heartbeats = 0;
    };

    FakeMakersService();

    [[nodiscard]] FakeHttpServer& server() { return _server; }
    // "https://127.0.0.1:port", for SYNC_SERVICE_BASE_URL.
    [[nodiscard]] QString baseUrl() const { return _server.origin(); }

    [[nodiscard]] const QList<Device>& devices() const { return _devices; }
    [[nodiscard]] const Device* deviceWithToken(const QString& token) const;
    // Forgets every token (heartbeats are then answered 401), keeping the devices.
    void revokeTokens();

    // The public campus directory: the organisations document as served, and the teacher objects
    // the search looks through ("q" in a name, e-mail address or unit, "unit" exactly one of the
    // teacher's units), answered a page at a time with "items", "total", "offset", "limit", "units".
    Json directoryOrganizations = Json::object({ { "organizations", Json::array() } });
    QList<Json> directoryTeachers;

protected:
    // The device whose token the request's bearer header carries, or none.
    Device* _authorised(const FakeRequest& request);

private:
    FakeResponse _enrol(const FakeRequest& request);
    FakeResponse _heartbeat(const FakeRequest& request);
    FakeResponse _deleteMe(const FakeRequest& request);
    FakeResponse _directoryTeachers(const FakeRequest& request) const;

    FakeHttpServer _server;
    QList<Device> _devices;
    int _issued = 0;
};

} // namespace orvu::test
