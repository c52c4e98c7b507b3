#pragma once

#include "services/unisys/orvu_mis_client.h"

#include <memory>
#include <optional>

namespace orvu::test {

// Reaches the client's internal steps, each run as one serialised operation as the public
// operations do.
class OrvuMisClientPeer {
public:
    using Response = OrvuMisClient::Response;
    using Headers = OrvuMisClient::Headers;

    explicit OrvuMisClientPeer(OrvuMisClient& client)
        : _client(client)
    {
    }

    QCoro::Task<> serialized(std::function<QCoro::Task<>()> operation)
    {
        return _client._serializeSessionOperation<void>(std::move(operation));
    }

    QCoro::Task<Response> request(QByteArray method, QUrl uri, Headers headers = {},
        std::optional<QString> body = std::nullopt, std::optional<qint64> maxResponseBytes = std::nullopt)
    {
        // Named locals only: g++ 12 mishandles temporaries inside a co_await expression.
        std::optional<Response> result;
        OrvuMisClient* client = &_client;
        std::function<QCoro::Task<>()> operation
            = [&result, client, method, uri, headers, body, maxResponseBytes]() -> QCoro::Task<> {
            Response response = co_await client->_request(method, uri, headers, body, maxResponseBytes);
            result = std::move(response);
        };
        co_await serialized(std::move(operation));
        Response out = std::move(*result);
        co_return out;
    }

    // Only inside an operation of serialized().
    QCoro::Task<Response> requestInside(QByteArray method, QUrl uri)
    {
        return _client._request(method, uri, Headers {});
    }

    QCoro::Task<Json> requestJson(QByteArray method, QUrl uri, std::optional<Json> body = std::nullopt)
    {
        Json result;
        OrvuMisClient* client = &_client;
        std::function<QCoro::Task<>()> operation = [&result, client, method, uri, body]() -> QCoro::Task<> {
            Json answer = co_await client->_requestJson(method, uri, body);
            result = std::move(answer);
        };
        co_await serialized(std::move(operation));
        Json out = std::move(result);
        co_return out;
    }

    QCoro::Task<> loginToSso(QString password, QString userName)
    {
        OrvuMisClient* client = &_client;
        return serialized([=]() -> QCoro::Task<> { co_await client->_loginToSso(password, userName); });
    }

    QCoro::Task<> ensureMis(QString password, QString userName, bool forceRebuild = false)
    {
        OrvuMisClient* client = &_client;
        return serialized(
            [=]() -> QCoro::Task<> { co_await client->_ensureMisSession(password, userName, forceRebuild); });
    }

    QCoro::Task<> ensurePortal(QString password, QString userName, bool forceRebuild = false)
    {
        OrvuMisClient* client = &_client;
        return serialized(
            [=]() -> QCoro::Task<> { co_await client->_ensurePortalSession(password, userName, forceRebuild); });
    }

    QCoro::Task<Response> followHtmlRedirectPages(QUrl uri)
    {
        std::optional<Response> result;
        OrvuMisClient* client = &_client;
        std::function<QCoro::Task<>()> operation = [&result, client, uri]() -> QCoro::Task<> {
            Response first = co_await client->_request(QByteArrayLiteral("GET"), uri, Headers {});
            Response last = co_await client->_followHtmlRedirectPages(std::move(first));
            result = std::move(last);
        };
        co_await serialized(std::move(operation));
        Response out = std::move(*result);
        co_return out;
    }

    [[nodiscard]] QString randomPayload() const { return _client._randomPayload(); }
    [[nodiscard]] QString encryptPassword(const QString& password, const QString& key) const
    {
        return _client._encryptPassword(password, key);
    }
    [[nodiscard]] QUrl serviceSignInUrl(const QString& id, const QString& user) const
    {
        return _client._serviceSignInUrl(id, user);
    }

    // Puts a cookie at the end of the jar as if a response had set it.
    void addCookie(StoredWebCookie cookie) { _client._cookies.append(std::move(cookie)); }

    [[nodiscard]] WebSessionSnapshot officialWebSession(OfficialWebTarget target) const
    {
        return _client._officialWebSession(target);
    }
    [[nodiscard]] bool hasTargetHostCookie(OfficialWebTarget target) const
    {
        return _client._hasTargetHostCookie(target);
    }
    [[nodiscard]] std::optional<QUrl> findExamTimetableUri(const QString& html, const QUrl& base) const
    {
        return _client._findExamTimetableUri(html, base);
    }
    [[nodiscard]] std::optional<QUrl> resolvePortalAvatarUri(const QString& text) const
    {
        return _client._resolvePortalAvatarUri(text);
    }

private:
    OrvuMisClient& _client;
};

} // namespace orvu::test
