/*
 * Registers this installation with the usage service, reports that it is active and deletes the
 * shared data on request. The public methods queue their work on one chain, and each queued call
 * holds the Impl, so calls run one after another and can outlive the service object. Each call
 * derives the school address from the user name and uses it as the key for the stored preference
 * and device record. Enrolment obtains the device token that heartbeat and deletion later send; a
 * heartbeat without a usable token falls back to enrolment.
 */
#include "services/session/usage_sync_service.h"

#include "config/app_config.h"
#include "core/failure_text.h"
#include "core/json.h"
#include "core/write_chain.h"
#include "services/session/installation_id.h"
#include "services/session/session_logging.h"

#include "orvu_build_config.h"

#include <QRegularExpression>

namespace orvu {

namespace {

constexpr const char* platformName = "macos";
constexpr const char* deviceLabel = "Mac device";
constexpr const char* consentVersion = "2026-07-20";

UsageSyncException networkUnstable()
{
    return UsageSyncException(QStringLiteral("服务端网络连接不稳定，请稍后重试。"));
}

// The prefix ends inside an open bracket that is closed here: "服务端登记失败（HTTP " with 500 gives
// "服务端登记失败（HTTP 500）。". It is decoded as UTF-8 because the literals are Chinese.
QString withStatus(const char* prefix, int status)
{
    return QString::fromUtf8(prefix) + QString::number(status) + QStringLiteral("）。");
}

} // namespace

QString schoolEmailForUsername(const QString& username)
{
    static const QRegularExpression localPart(QStringLiteral("^[a-z0-9][a-z0-9._-]{0,63}$"));
    const QString trimmed = username.trimmed();
    const QString local = trimmed.left(trimmed.indexOf(QLatin1Char('@'))).toLower();
    if (!localPart.match(local).hasMatch()) {
        throw UsageSyncException(QStringLiteral("无法从当前账号生成有效的学校邮箱。"));
    }
    return local + QLatin1Char('@') + AppConfig::orvuMailDomain();
}

// The state shared by the service object and its queued calls. The static coroutines take it as a
// shared_ptr by value, so it lives until the last of them ends.
struct RemoteUsageSyncService::Impl {
    std::shared_ptr<SecureUsageSyncStore> store;
    std::unique_ptr<HttpClient> client;
    std::function<AppPackageInfo()> packageInfo;
    RetryDelay delay;
    std::function<QString()> newInstallationId;
    std::chrono::milliseconds attemptTimeout;
    QString baseUrl;
    // One call at a time: a switch-off while the sign-in's enrolment runs must see the token that
    // enrolment stores, or the service keeps a device the user asked to delete.
    WriteChain calls;

    QUrl endpoint(const char* path) const { return QUrl(baseUrl + QString::fromLatin1(path)); }

    QString appVersion() const
    {
        const AppPackageInfo info = packageInfo();
        const QString version = info.version.trimmed();
        if (version.isEmpty()) {
            throw UsageSyncException(QStringLiteral("无法读取当前 App 版本。"));
        }
        const QString build = info.buildNumber.trimmed();
        // Version "1.2.0" with build "45" is sent as "1.2.0+45"; an empty build adds no plus sign.
        return build.isEmpty() ? version : version + QLatin1Char('+') + build;
    }

    // One request, retried as the shared policy says; a transport error that survives is the
    // service's network message.
    QCoro::Task<HttpResponse> sendRetried(HttpRequest request)
    {
        request.timeout = attemptTimeout;
        request.followSafeRedirects = false;
        // The plain pointer stays valid because the calling coroutine holds the Impl, and with it
        // the client, while it awaits this one. The request is captured by copy, so each attempt
        // sends the same content.
        HttpClient* http = client.get();
        // Named first: g++ 12 destroys temporaries of an awaited expression twice.
        std::function<QCoro::Task<HttpResponse>()> operation = [http, request] { return http->send(request); };
        std::function<bool(const HttpResponse&)> retryable
            = [](const HttpResponse& r) { return isRetryableHttpStatus(r.statusCode); };
        try {
            HttpResponse response
                = co_await retryNetworkOperation<HttpResponse>(std::move(operation), delay, std::move(retryable));
            co_return response;
        } catch (const TransportError&) {
            throw networkUnstable();
        }
    }

    static QCoro::Task<> enrol(std::shared_ptr<Impl> self, QString email)
    {
        // Read first, so an unreadable version ends the call before anything is stored or sent.
        const QString version = self->appVersion();
        std::optional<UsageSyncDeviceRecord> stored = co_await self->store->loadDevice(email);
        // (No ternaries in coroutines: g++ 12 destroys their temporaries twice.)
        UsageSyncDeviceRecord record;
        // An existing record keeps its installation id, and also its token until a new one
        // arrives, so a failed repeat enrolment does not lose a token that may still work.
        if (stored) {
            record = *stored;
        } else {
            record.installationId = self->newInstallationId();
        }
        // Saved first, so the installation id survives a failed enrolment.
        co_await self->store->saveDevice(email, record);

        Json body = Json::object();
        body["email"] = email.toStdString();
        body["device_installation_id"] = record.installationId.toStdString();
        body["device_label"] = deviceLabel;
        body["platform"] = platformName;
        body["app_version"] = version.toStdString();
        body["consent_version"] = consentVersion;
        // (g++ 12 cannot keep string literals in an expression that awaits.)
        HttpRequest request = HttpRequest::post(self->endpoint("/v1/enrollment"), dumpJson(body));
        request.header("Content-Type", "application/json");
        const HttpResponse response = co_await self->sendRetried(std::move(request));
        // Only 201 counts as enrolled; even a 200 is treated as a failure.
        if (response.statusCode != 201) {
            throw UsageSyncException(withStatus("服务端登记失败（HTTP ", response.statusCode));
        }
        const auto answer = tryParseJson(response.body);
        if (!answer || !answer->is_object()) {
            throw UsageSyncException(QStringLiteral("服务端登记响应格式无效。"));
        }
        const auto token = answer->find("device_token");
        std::optional<QString> tokenText;
        if (token != answer->end()) {
            tokenText = jsonString(*token);
        }
        // A missing field, a value that yields no string and a token with the wrong prefix all end
        // here, before the stored record is changed.
        if (!tokenText || !tokenText->startsWith(QLatin1String(usageSyncDeviceTokenPrefix))) {
            throw UsageSyncException(QStringLiteral("服务端没有返回有效设备令牌。"));
        }
        // (Braced temporaries inside an awaited expression are destroyed twice by g++ 12.)
        UsageSyncDeviceRecord enrolled { record.installationId, *tokenText };
        co_await self->store->saveDevice(email, std::move(enrolled));
    }

    static QCoro::Task<> synchronize(std::shared_ptr<Impl> self, QString username)
    {
        const QString email = schoolEmailForUsername(username);
        // The preference is read when the queued call runs, not when it was requested, so
        // switching off in the meantime still prevents the enrolment.
        if (!self->store->isSharingEnabled(email)) {
            co_return;
        }
        co_await enrol(self, email);
    }

    static QCoro::Task<> heartbeat(std::shared_ptr<Impl> self, QString username)
    {
        const QString email = schoolEmailForUsername(username);
        if (!self->store->isSharingEnabled(email)) {
            co_return;
        }
        const std::optional<UsageSyncDeviceRecord> record = co_await self->store->loadDevice(email);
        // A record without a token is left by an enrolment that did not finish, or by a refused
        // token; such a call goes straight to enrolment.
        if (record && record->deviceToken) {
            Json body = Json::object();
            body["platform"] = platformName;
            body["app_version"] = self->appVersion().toStdString();
            const QByteArray authorization = "Bearer " + record->deviceToken->toUtf8();
            HttpRequest request = HttpRequest::post(self->endpoint("/v1/devices/current/heartbeat"), dumpJson(body));
            request.header("Authorization", authorization).header("Content-Type", "application/json");
            const HttpResponse response = co_await self->sendRetried(std::move(request));
            if (response.statusCode == 204) {
                co_return;
            }
            // Only 401 leads to a new enrolment. Other failures keep the token for the next
            // heartbeat.
            if (response.statusCode != 401) {
                throw UsageSyncException(withStatus("活跃状态同步失败（HTTP ", response.statusCode));
            }
            // The service no longer knows the token: enrol again at once, same installation id.
            UsageSyncDeviceRecord refused = record->withoutToken();
            // Stored before enrolling, so if the enrolment fails, the next heartbeat does not send
            // the refused token again.
            co_await self->store->saveDevice(email, std::move(refused));
        }
        co_await enrol(self, email);
    }

    static QCoro::Task<> deleteRemoteData(std::shared_ptr<Impl> self, QString username)
    {
        const QString email = schoolEmailForUsername(username);
        // The sharing preference is not consulted, because deletion must also work after sharing
        // has been switched off.
        const std::optional<UsageSyncDeviceRecord> record = co_await self->store->loadDevice(email);
        if (record && record->deviceToken) {
            HttpRequest request = HttpRequest::deleteResource(
                self->endpoint("/v1/me"), { { "Authorization", "Bearer " + record->deviceToken->toUtf8() } });
            request.timeout = self->attemptTimeout;
            request.followSafeRedirects = false;
            std::optional<int> status;
            try {
                // Sent once, without the retry policy used by the other calls.
                const HttpResponse response = co_await self->client->send(request);
                status = response.statusCode;
            } catch (const TransportError& error) {
                qCInfo(lcSession) << "deleting the shared usage data failed:" << failureText(error);
            }
            if (!status) {
                throw UsageSyncException(QStringLiteral("远端数据删除网络连接不稳定，请稍后重试。"));
            }
            // 401 counts as done: the service does not accept the token, so nothing more can be
            // deleted with it.
            if (*status != 204 && *status != 401) {
                throw UsageSyncException(withStatus("远端数据删除失败（HTTP ", *status));
            }
        }
        // Reached only when there was no token or the service answered 204 or 401. After any other
        // outcome the local record remains, so the deletion can be tried again with the same
        // token.
        co_await self->store->deleteDevice(email);
    }
};

// Client, package information, delay and id generator have defaults; the store has none and must
// be supplied, since every call uses it.
RemoteUsageSyncService::RemoteUsageSyncService(Options options)
    : _impl(std::make_shared<Impl>())
{
    _impl->baseUrl = AppConfig::syncServiceBaseUrl();
    _impl->store = std::move(options.store);
    _impl->client = options.client ? std::move(options.client) : createAppHttpClient();
    _impl->packageInfo = options.packageInfo ? std::move(options.packageInfo) : &AppPackageInfo::current;
    _impl->delay = options.delay ? std::move(options.delay) : retryDelayOf(Delay::real());
    _impl->newInstallationId = options.newInstallationId ? std::move(options.newInstallationId) : &createInstallationId;
    _impl->attemptTimeout = options.attemptTimeout;
}

// Queued calls may still hold the Impl, so closing the client is explicit and does not wait for
// the last reference to go.
RemoteUsageSyncService::~RemoteUsageSyncService() { _impl->client->close(); }

void RemoteUsageSyncService::dispose() { _impl->client->close(); }

bool RemoteUsageSyncService::isSharingEnabled(const QString& username) const
{
    // An unusable user name throws here instead of reading as "not shared".
    return _impl->store->isSharingEnabled(schoolEmailForUsername(username));
}

void RemoteUsageSyncService::setSharingEnabled(const QString& username, bool enabled)
{
    // Changes only the local preference. It bypasses the queue and contacts no server; enrolment
    // and deletion are separate calls.
    if (!_impl->store->setSharingEnabled(schoolEmailForUsername(username), enabled)) {
        throw UsageSyncException(QStringLiteral("无法保存使用状态共享偏好。"));
    }
}

QCoro::Task<> RemoteUsageSyncService::synchronize(QString username)
{
    std::shared_ptr<Impl> self = _impl;
    // The user name is checked inside the queued coroutine, so an invalid one is reported through
    // the returned task. The coroutine takes its arguments by value and does not depend on the
    // lambda's lifetime.
    return _impl->calls.enqueue([self, username = std::move(username)] { return Impl::synchronize(self, username); });
}

QCoro::Task<> RemoteUsageSyncService::heartbeat(QString username)
{
    std::shared_ptr<Impl> self = _impl;
    return _impl->calls.enqueue([self, username = std::move(username)] { return Impl::heartbeat(self, username); });
}

QCoro::Task<> RemoteUsageSyncService::deleteRemoteData(QString username)
{
    std::shared_ptr<Impl> self = _impl;
    // Queued behind a running enrolment, the deletion loads the record only after that enrolment
    // has stored its token.
    return _impl->calls.enqueue(
        [self, username = std::move(username)] { return Impl::deleteRemoteData(self, username); });
}

const QString& RemoteUsageSyncService::baseUrl() const { return _impl->baseUrl; }

} // namespace orvu
