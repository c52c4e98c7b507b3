#pragma once

#include "core/exceptions.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

class QNetworkReply;

namespace orvu {

using HttpHeaderList = QList<std::pair<QByteArray, QByteArray>>;

struct HttpClientSettings {
    // From the start of connecting until the request is on the wire.
    std::optional<std::chrono::milliseconds> connectionTimeout;
    // How long an unused pooled connection is kept.
    std::optional<std::chrono::seconds> idleTimeout;
    // Qt's HTTP/1.1 stack opens at most 6 connections per host; Qt 6.4 cannot change it.
    static constexpr int maxConnectionsPerHost = 6;
};

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    HttpHeaderList headers;
    QByteArray body;
    // Whole exchange for send(); until the status and headers arrive for open().
    std::optional<std::chrono::milliseconds> timeout;
    // Body-less GET/HEAD requests without credentials follow redirects (at most 5, never from
    // https to http); everything else returns the redirect as its result. False: never follow.
    bool followSafeRedirects = true;
    // How much of a body read through open() may wait in memory before reading pauses (from the
    // moment the head has arrived); unset: no limit.
    std::optional<qint64> readBufferSize;

    [[nodiscard]] static HttpRequest get(QUrl url, HttpHeaderList headers = {});
    [[nodiscard]] static HttpRequest post(QUrl url, QByteArray body, HttpHeaderList headers = {});
    [[nodiscard]] static HttpRequest deleteResource(QUrl url, HttpHeaderList headers = {});
    HttpRequest& withTimeout(std::chrono::milliseconds limit);
    HttpRequest& header(const QByteArray& name, const QByteArray& value);
};

struct HttpResponse {
    int statusCode = 0;
    QByteArray reasonPhrase;
    HttpHeaderList headers;
    QByteArray body;
    QUrl url; // after any redirects followed

    // First value of a header (case-insensitive), or empty.
    [[nodiscard]] QByteArray header(const QByteArray& name) const;
    // Every value; Set-Cookie lines arrive one per value.
    [[nodiscard]] QList<QByteArray> headerValues(const QByteArray& name) const;
};

// Turns a finished reply's failure into a TransportError, or nothing when the reply carries an
// HTTP status (a status is a result, not a transport error).
[[nodiscard]] std::optional<TransportError> transportErrorOf(const QNetworkReply& reply);

// "a=1&b=2" with every key and value percent-encoded ("+" arrives as "%2B").
[[nodiscard]] QByteArray encodeFormBody(const QList<std::pair<QString, QString>>& fields);

// The low-level client: one network access manager with the connection settings applied to
// every request it starts. Cookies are never stored or sent automatically.
class BaseHttpClient {
public:
    explicit BaseHttpClient(HttpClientSettings settings = {});
    ~BaseHttpClient();
    BaseHttpClient(const BaseHttpClient&) = delete;
    BaseHttpClient& operator=(const BaseHttpClient&) = delete;

    [[nodiscard]] const HttpClientSettings& settings() const { return _settings; }
    [[nodiscard]] QNetworkAccessManager& manager() { return *_manager; }

    // Starts the request; the reply belongs to the caller (deleteLater it). Throws
    // TransportError(client) once closed.
    [[nodiscard]] QNetworkReply* start(const HttpRequest& request);

    // Aborts what is running; later requests fail.
    void close();
    [[nodiscard]] bool isClosed() const { return _closed; }

private:
    HttpClientSettings _settings;
    std::unique_ptr<QNetworkAccessManager> _manager;
    QList<QPointer<QNetworkReply>> _replies;
    bool _closed = false;
};

// A response whose body is read as it arrives (server-sent events, downloads).
class HttpStreamedResponse {
public:
    HttpStreamedResponse(HttpStreamedResponse&&) noexcept;
    HttpStreamedResponse& operator=(HttpStreamedResponse&&) noexcept;
    ~HttpStreamedResponse();

    int statusCode = 0;
    QByteArray reasonPhrase;
    HttpHeaderList headers;
    QUrl url;

    [[nodiscard]] QByteArray header(const QByteArray& name) const;
    // The Content-Length, or nothing.
    [[nodiscard]] std::optional<qint64> declaredLength() const;
    // The next bytes, or nothing at the end of the body. Throws TransportError (timeout when no
    // byte arrived within idleTimeout).
    [[nodiscard]] QCoro::Task<std::optional<QByteArray>> nextChunk(
        std::optional<std::chrono::milliseconds> idleTimeout = std::nullopt);
    // Reads and drops the rest of the body (errors ignored).
    [[nodiscard]] QCoro::Task<> drain(std::optional<std::chrono::milliseconds> idleTimeout = std::nullopt);
    // Stops the transfer.
    void cancel();

private:
    friend class HttpClient;
    explicit HttpStreamedResponse(QNetworkReply* reply);
    QPointer<QNetworkReply> _reply;
};

// The request-level client: send, get, post, delete and close.
class HttpClient {
public:
    explicit HttpClient(std::unique_ptr<BaseHttpClient> base);
    ~HttpClient();

    // The whole response; HTTP statuses are results, failures TransportError.
    [[nodiscard]] QCoro::Task<HttpResponse> send(HttpRequest request);
    [[nodiscard]] QCoro::Task<HttpResponse> get(QUrl url, HttpHeaderList headers = {});
    [[nodiscard]] QCoro::Task<HttpResponse> post(QUrl url, QByteArray body, HttpHeaderList headers = {});
    [[nodiscard]] QCoro::Task<HttpResponse> deleteResource(QUrl url, HttpHeaderList headers = {});
    // Status and headers now, body through the result.
    [[nodiscard]] QCoro::Task<HttpStreamedResponse> open(HttpRequest request);

    void close();
    [[nodiscard]] bool isClosed() const { return _base->isClosed(); }
    [[nodiscard]] BaseHttpClient& base() { return *_base; }

private:
    std::unique_ptr<BaseHttpClient> _base;
};

} // namespace orvu
