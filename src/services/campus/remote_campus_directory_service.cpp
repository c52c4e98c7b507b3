/*
 * Fetches the organisation directory and teacher pages over HTTP, with retries. Both paths go
 * through sendRetried and decodeBody, but treat trouble differently: organisations fall back to
 * the built-in document, while a teacher search reports an error. The client, the settings and the
 * shared organisation task live in one Impl. Each fetch coroutine holds its own reference to that
 * Impl, so it can outlast the service object that started it.
 */
#include "services/campus/remote_campus_directory_service.h"

#include "config/app_config.h"
#include "core/exceptions.h"
#include "core/json.h"
#include "core/shared_task.h"
#include "models/campus/campus_directory_exception.h"
#include "services/campus/campus_logging.h"

#include <QFile>
#include <QStringDecoder>
#include <QUrl>

namespace orvu {

namespace {

constexpr int kMaxQueryLength = 80;
constexpr int kMaxUnitLength = 160;
constexpr int kMaxLimit = 100;

// Form encoding as browsers write queries: unreserved characters stay, a blank is "+".
QByteArray formEncode(const QString& value)
{
    QByteArray encoded = QUrl::toPercentEncoding(value);
    // Unambiguous because a typed plus or percent sign is already escaped at this point: "a b+c"
    // becomes "a%20b%2Bc" and then "a+b%2Bc".
    encoded.replace("%20", "+");
    return encoded;
}

bool isNetworkFailure(const TransportError& error)
{
    switch (error.kind()) {
    case TransportError::Kind::timeout:
    case TransportError::Kind::socket:
    case TransportError::Kind::protocol:
    case TransportError::Kind::client:
        return true;
    // A TLS failure is not counted as an unstable connection, so fetchTeachers rethrows it
    // unchanged instead of advising the user to try again.
    case TransportError::Kind::tls:
        break;
    }
    return false;
}

} // namespace

struct RemoteCampusDirectoryService::Impl {
    std::unique_ptr<HttpClient> client;
    RetryDelay delay;
    QString fallbackAsset;
    std::chrono::milliseconds organizationsTimeout;
    std::chrono::milliseconds teachersTimeout;
    QString baseUrl;
    // Invalid until the first loadOrganizations call, which is how that method knows whether a
    // fetch has been started.
    SharedTask<QList<CampusDirectoryOrganization>> organizations;

    QCoro::Task<HttpResponse> sendRetried(QUrl url, std::chrono::milliseconds timeout)
    {
        HttpRequest request = HttpRequest::get(std::move(url), { { "Accept", "application/json" } });
        // The timeout belongs to the request and so applies to one attempt; several attempts and
        // the delays between them can take longer in total.
        request.timeout = timeout;
        // A plain pointer is enough here because the calling coroutine holds the Impl, and with it
        // the client, until this task has finished.
        HttpClient* http = client.get();
        // Named first: g++ 12 destroys temporaries of an awaited expression twice.
        std::function<QCoro::Task<HttpResponse>()> operation = [http, request] { return http->send(request); };
        // A status that is not retryable comes back as an ordinary response, so both callers still
        // check for 200 themselves.
        std::function<bool(const HttpResponse&)> retryable
            = [](const HttpResponse& r) { return isRetryableHttpStatus(r.statusCode); };
        HttpResponse response
            = co_await retryNetworkOperation<HttpResponse>(std::move(operation), delay, std::move(retryable));
        co_return response;
    }

    QList<CampusDirectoryOrganization> readFallback() const
    {
        QFile file(fallbackAsset);
        if (!file.open(QIODevice::ReadOnly)) {
            // Nothing stands behind the built-in document: this error, or one from parsing the
            // asset, passes through fetchOrganizations to whoever awaits the directory.
            throw PlatformException(QStringLiteral("asset_missing"), QStringLiteral("无法读取内置政教目录。"));
        }
        return parseCampusDirectoryDocument(file.readAll());
    }

    static QCoro::Task<QList<CampusDirectoryOrganization>> fetchOrganizations(std::shared_ptr<Impl> self)
    {
        const QUrl url(self->baseUrl + QStringLiteral("/v1/directory/public/organizations"));
        // Stays empty when the request fails, which lets the code after the try block tell "no
        // answer" from "an answer with a bad status".
        std::optional<HttpResponse> response;
        try {
            HttpResponse answer = co_await self->sendRetried(url, self->organizationsTimeout);
            response.emplace(std::move(answer));
        } catch (const OrvuError& error) {
            qCInfo(lcCampus) << "organisations request failed, using the built-in directory:" << error.message();
        }
        if (response && response->statusCode != 200) {
            qCInfo(lcCampus) << "organisations answered HTTP" << response->statusCode
                             << ", using the built-in directory";
        } else if (response) {
            try {
                // Decoding belongs inside the try block too: a body with invalid bytes raises
                // FormatException and leads to the fallback just as malformed JSON does.
                co_return parseCampusDirectoryDocument(decodeBody(*response).toUtf8());
            } catch (const CampusDirectoryException& error) {
                qCInfo(lcCampus) << "organisations document refused, using the built-in directory:" << error.message();
            } catch (const FormatException& error) {
                qCInfo(lcCampus) << "organisations document refused, using the built-in directory:" << error.message();
            }
        }
        // Reached by a failed request, a status other than 200 and a refused document alike.
        co_return self->readFallback();
    }

    static QCoro::Task<OfficialTeacherPage> fetchTeachers(std::shared_ptr<Impl> self, QUrl url)
    {
        std::optional<HttpResponse> response;
        try {
            HttpResponse answer = co_await self->sendRetried(url, self->teachersTimeout);
            response.emplace(std::move(answer));
        } catch (const TransportError& error) {
            // The listed network kinds are swallowed here and leave the response empty; the
            // sentence for the user is raised below.
            if (!isNetworkFailure(error)) {
                throw;
            }
        }
        if (!response) {
            throw CampusDirectoryException(QStringLiteral("师资目录网络连接不稳定，请稍后重试。"));
        }
        if (response->statusCode != 200) {
            throw CampusDirectoryException(QStringLiteral("师资目录暂时不可用（HTTP ")
                + QString::number(response->statusCode) + QStringLiteral("）。"));
        }
        const Json document = parseJson(decodeBody(*response).toUtf8());
        // Valid JSON can still be a list or a bare value, which fromJson should not be given.
        if (!document.is_object()) {
            throw CampusDirectoryException(QStringLiteral("师资目录响应格式无效。"));
        }
        co_return OfficialTeacherPage::fromJson(document);
    }
};

RemoteCampusDirectoryService::RemoteCampusDirectoryService()
    : RemoteCampusDirectoryService(Options {})
{
}

RemoteCampusDirectoryService::RemoteCampusDirectoryService(Options options)
    : _impl(std::make_shared<Impl>())
{
    _impl->baseUrl = AppConfig::syncServiceBaseUrl();
    // The defaults are created only for options left empty, so a supplied client or delay replaces
    // the real one entirely.
    _impl->client = options.client ? std::move(options.client) : createAppHttpClient();
    _impl->delay = options.delay ? std::move(options.delay) : retryDelayOf(Delay::real());
    _impl->fallbackAsset = std::move(options.fallbackAsset);
    _impl->organizationsTimeout = options.organizationsAttemptTimeout;
    _impl->teachersTimeout = options.teachersAttemptTimeout;
}

// Closed explicitly because running fetches may keep the Impl, and so the client, alive after this
// object is gone. After dispose() this is a second close of the same client.
RemoteCampusDirectoryService::~RemoteCampusDirectoryService() { _impl->client->close(); }

void RemoteCampusDirectoryService::dispose() { _impl->client->close(); }

const QString& RemoteCampusDirectoryService::baseUrl() const { return _impl->baseUrl; }

QCoro::Task<QList<CampusDirectoryOrganization>> RemoteCampusDirectoryService::loadOrganizations()
{
    if (!_impl->organizations.isValid()) {
        // The task is stored before anyone awaits it, so overlapping first calls share one
        // request. A fallback result is kept as well: if the service was down on the first call,
        // this instance goes on returning the built-in directory.
        _impl->organizations = SharedTask<QList<CampusDirectoryOrganization>>(Impl::fetchOrganizations(_impl));
    }
    return _impl->organizations.get();
}

// Blank filters are left out, while offset and limit are always sent: the query " li ming " with
// no unit, offset 0 and limit 20 gives "q=li+ming&offset=0&limit=20".
QUrl RemoteCampusDirectoryService::teachersUrl(int limit, const TeacherQuery& query) const
{
    QByteArray parameters;
    const auto add = [&parameters](const char* key, const QByteArray& value) {
        if (!parameters.isEmpty()) {
            parameters.append('&');
        }
        parameters.append(key).append('=').append(value);
    };
    const QString q = query.query.trimmed();
    const QString unit = query.unit.trimmed();
    if (!q.isEmpty()) {
        add("q", formEncode(q));
    }
    if (!unit.isEmpty()) {
        add("unit", formEncode(unit));
    }
    add("offset", QByteArray::number(query.offset));
    add("limit", QByteArray::number(limit));
    // The parameters are already encoded, so the address is parsed as encoded bytes. Strict mode
    // yields an invalid QUrl for a malformed address instead of repairing it.
    return QUrl::fromEncoded(
        (_impl->baseUrl + QStringLiteral("/v1/directory/public/teachers")).toUtf8() + '?' + parameters,
        QUrl::StrictMode);
}

QCoro::Task<OfficialTeacherPage> RemoteCampusDirectoryService::loadTeachers(int limit, TeacherQuery query)
{
    const QString q = query.query.trimmed();
    const QString unit = query.unit.trimmed();
    // Lengths are measured on the trimmed text, the same form teachersUrl sends, so surrounding
    // blanks do not count against the limits.
    if (q.size() > kMaxQueryLength || unit.size() > kMaxUnitLength || query.offset < 0 || limit < 1
        || limit > kMaxLimit) {
        // Nothing is sent for arguments out of range.
        return []() -> QCoro::Task<OfficialTeacherPage> {
            throw CampusDirectoryException(QStringLiteral("师资目录请求参数无效。"));
            // Not reached, but it makes the lambda a coroutine: the exception is then stored in
            // the task and surfaces when the caller awaits it, not from the call itself.
            co_return {};
        }();
    }
    return Impl::fetchTeachers(_impl, teachersUrl(limit, query));
}

QString RemoteCampusDirectoryService::decodeBody(const HttpResponse& response)
{
    const QList<QByteArray> parts = response.header("Content-Type").split(';');
    const QByteArray mimeType = parts.value(0).trimmed().toLower();
    QByteArray charset;
    // Part 0 is the MIME type. There is no early exit, so the last charset parameter wins if
    // several are given.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray parameter = parts.at(i).trimmed();
        const qsizetype equals = parameter.indexOf('=');
        if (equals > 0 && parameter.left(equals).trimmed().toLower() == "charset") {
            charset = parameter.mid(equals + 1).trimmed();
            // The length check keeps a single quote character from counting as both the opening
            // and the closing one.
            if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"')) {
                charset = charset.mid(1, charset.size() - 2);
            }
        }
    }
    if (charset.isEmpty() && mimeType == "application/json") {
        charset = "utf-8";
    }
    if (!charset.isEmpty()) {
        // Stateless makes a sequence cut off at the end of the body an error instead of input held
        // back for a later call. A charset name Qt does not know gives an invalid decoder and
        // drops through to Latin-1, even for JSON.
        QStringDecoder decoder(charset.constData(), QStringDecoder::Flag::Stateless);
        if (decoder.isValid()) {
            // The type must be QString: decode() returns a lazy object, and the conversion is what
            // runs the decoder. With auto, hasError() would be asked before any byte was read.
            QString text = decoder.decode(response.body);
            if (decoder.hasError()) {
                throw FormatException(
                    QStringLiteral("响应文本不是有效的 ") + QString::fromLatin1(charset) + QStringLiteral(" 编码。"));
            }
            return text;
        }
    }
    return QString::fromLatin1(response.body);
}

} // namespace orvu
