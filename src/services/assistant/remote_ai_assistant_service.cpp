/*
 * Keeps the assistant's consent and device identity for an account and exchanges bounded HTTP
 * requests with the Mirel backend. A signed-in call runs through authorizedRequest, which checks
 * consent, takes the stored device token or enrols for one, sends, and after a 401 enrols afresh
 * and sends once more. Enrolments in flight are shared per email address, so callers that arrive
 * together wait for one request. The coroutines hold the Impl by shared_ptr, so its state outlives
 * the service object while they are suspended. Activity and consent are checked again after waits,
 * because either may change meanwhile.
 */
#include "services/assistant/remote_ai_assistant_service_impl.h"

#include "config/app_config.h"
#include "core/failure_text.h"
#include "models/assistant/assistant_json.h"
#include "models/assistant/assistant_logging.h"
#include "services/net/network_retry.h"
#include "services/session/installation_id.h"
#include "services/session/usage_sync_service.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>

#include <array>
#include <stdexcept>

namespace orvu {

namespace {

constexpr const char* kPlatform = "macos";
constexpr const char* kDeviceLabel = "Mac device";
constexpr const char* kConsentVersion = "2026-07-28-ai-history-sync-v1";
// A stored token without this prefix counts as missing and leads to a new enrolment, while an
// enrolment answer without it is refused.
constexpr const char* kDeviceTokenPrefix = "dev_";

// The action is the start of the sentence: withStatus("启用Mirel", 500) gives "启用Mirel失败（HTTP
// 500）。".
QString withStatus(const QString& action, int status)
{
    return action + QStringLiteral("失败（HTTP ") + QString::number(status) + QStringLiteral("）。");
}

bool isDeviceToken(const std::optional<QString>& token)
{
    return token && token->startsWith(QLatin1String(kDeviceTokenPrefix));
}

// Chat transport failures get a type of their own. A caller passing false gets the plain network
// type, which is the one the retry loop of runAgentTurn catches.
[[noreturn]] void throwNetwork(const QString& message, bool chatTransport)
{
    if (chatTransport) {
        throw AiAssistantChatNetworkException(message);
    }
    throw AiAssistantNetworkException(message);
}

} // namespace

// Draws 16 random bytes from the system generator and lays them out as a version 4 UUID in lower
// case, the one form isAssistantClientRequestId accepts.
QString createAssistantClientRequestId()
{
    std::array<quint32, 4> words {};
    QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
    QByteArray bytes(reinterpret_cast<const char*>(words.data()), qsizetype(sizeof words));
    // The upper half of byte 6 becomes the version digit 4 and the lower half stays random: 0xAB
    // turns into 0x4B.
    bytes[6] = char((quint8(bytes[6]) & 0x0F) | 0x40);
    // The top two bits of byte 8 become the variant 10, so 0xFF turns into 0xBF and the fourth
    // group starts with 8, 9, a or b.
    bytes[8] = char((quint8(bytes[8]) & 0x3F) | 0x80);
    const QString hex = QString::fromLatin1(bytes.toHex());
    // The 32 hex digits are cut into 8, 4, 4, 4 and 12, which makes 36 characters with the dashes.
    return hex.mid(0, 8) + QLatin1Char('-') + hex.mid(8, 4) + QLatin1Char('-') + hex.mid(12, 4) + QLatin1Char('-')
        + hex.mid(16, 4) + QLatin1Char('-') + hex.mid(20, 12);
}

bool isAssistantClientRequestId(const QString& text)
{
    // The pattern ends in \z because $ would also match before a final line break. Upper-case
    // digits are refused.
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\z"));
    return pattern.match(text).hasMatch();
}

// ---- configuration, consent and cancellation ----

QString RemoteAiAssistantService::Impl::baseUrl() { return AppConfig::syncServiceBaseUrl(); }

QString RemoteAiAssistantService::Impl::consentKey(const QString& email)
{
    return QStringLiteral("orvu.ai_assistant.enabled.") + SecureUsageSyncStore::addressKey(email);
}

// An account with no stored preference counts as not having consented.
bool RemoteAiAssistantService::Impl::consentEnabled(const QString& email) const
{
    return preferences->getBool(consentKey(email)).value_or(false);
}

// A preference that could not be written raises, so setEnabled never goes on as if the choice had
// been kept.
void RemoteAiAssistantService::Impl::storeConsent(const QString& email, bool enabled)
{
    if (!preferences->setBool(consentKey(email), enabled)) {
        throw AiAssistantException(QStringLiteral("无法保存Mirel数据处理偏好。"));
    }
}

AssistantOperationActive RemoteAiAssistantService::Impl::alwaysActive()
{
    return [] { return true; };
}

// An empty check counts as active, so callers without a way to cancel may pass none.
void RemoteAiAssistantService::Impl::requireActive(const AssistantOperationActive& active)
{
    if (active && !active()) {
        throw AiAssistantOperationCancelledException(QStringLiteral("本次Mirel请求已失效。"));
    }
}

void RemoteAiAssistantService::Impl::requireEnabled(const QString& email, const AssistantOperationActive& active) const
{
    // Activity comes first, so a cancelled operation is reported as cancelled and not as lacking
    // consent.
    requireActive(active);
    if (!consentEnabled(email)) {
        throw AiAssistantConsentRequiredException(QStringLiteral("请先阅读说明并启用Mirel。"));
    }
    requireActive(active);
}

// The wait is not cut short by a cancellation, which is noticed when it ends. A zero or negative
// duration skips the wait but still runs both checks.
QCoro::Task<> RemoteAiAssistantService::Impl::delayWithActiveCheck(
    std::shared_ptr<Impl> self, std::chrono::milliseconds duration, AssistantOperationActive active)
{
    requireActive(active);
    if (duration.count() > 0) {
        co_await self->delay->wait(duration);
    }
    requireActive(active);
}

// ---- request core ----

QCoro::Task<AssistantHttpResponse> RemoteAiAssistantService::Impl::request(std::shared_ptr<Impl> self,
    QByteArray method, QString path, std::optional<QString> token, std::optional<Json> body,
    bool retryableChatTransport, std::chrono::milliseconds timeout)
{
    // One exchange with the whole body read into memory. Any HTTP status is returned as a normal
    // result; exceptions stand for transport failures, an oversized body or bad encoding.
    HttpRequest request;
    request.method = method;
    request.url = QUrl(baseUrl() + path);
    request.header("Accept", "application/json");
    if (token) {
        request.header("Authorization", "Bearer " + token->toUtf8());
    }
    if (body) {
        request.header("Content-Type", "application/json");
        request.body = dumpJson(*body);
    }
    request.timeout = timeout;
    // Redirects are switched off, so the bearer token is not carried on to another address.
    request.followSafeRedirects = false;
    // Bounded, so an oversized answer stops at the cap instead of piling up in memory.
    request.readBufferSize = 256 * 1024;
    try {
        HttpStreamedResponse response = co_await self->client->open(request);
        QByteArray bytes;
        for (;;) {
            // The limit is handed over anew for each chunk, so it does not bound the time of the
            // whole body.
            std::optional<QByteArray> chunk = co_await response.nextChunk(timeout);
            if (!chunk) {
                break;
            }
            // Tested before the chunk is appended, so the buffer never grows past the cap. A body
            // of exactly maxResponseBytes is still accepted.
            if (bytes.size() + chunk->size() > maxResponseBytes) {
                response.cancel();
                throw AiAssistantException(QStringLiteral("Mirel服务响应过大，已停止读取。"));
            }
            bytes += *chunk;
        }
        // Decoded in one piece after the last chunk, since a multi-byte character may be split
        // between two chunks. With the Stateless flag a character cut off at the very end counts
        // as an error too.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // The target must be a QString: decode() does its work when its result is converted, so
        // with auto the hasError() check below would run before any decoding.
        QString text = decoder.decode(bytes);
        if (decoder.hasError()) {
            throw FormatException(QStringLiteral("Mirel服务响应编码无效。"));
        }
        AssistantHttpResponse result;
        result.statusCode = response.statusCode;
        result.body = std::move(text);
        co_return result;
    } catch (const AiAssistantException&) {
        // Rethrown before the general handler below can replace its message, such as the one for
        // an oversized body, with the connection message.
        throw;
    } catch (const FormatException&) {
        throw AiAssistantException(QStringLiteral("Mirel服务响应编码无效。"));
    } catch (const TransportError& error) {
        qCInfo(lcAssistant) << "an assistant request failed:" << failureText(error);
        // throwNetwork does not return, so the cases need no break and cannot fall into one
        // another.
        switch (error.kind()) {
        case TransportError::Kind::timeout:
            throwNetwork(QStringLiteral("连接Mirel服务超时。"), retryableChatTransport);
        case TransportError::Kind::socket:
            throwNetwork(QStringLiteral("网络连接出现波动。"), retryableChatTransport);
        default:
            throwNetwork(QStringLiteral("网络传输出现波动。"), retryableChatTransport);
        }
    } catch (const std::logic_error&) {
        throw;
    } catch (const std::exception& error) {
        qCInfo(lcAssistant) << "an assistant request failed:" << failureText(error);
        throw AiAssistantException(QStringLiteral("无法连接Mirel服务，请检查网络后重试。"));
    }
}

// The status must match exactly. Enrolment expects 201, so even a 200 there raises "启用Mirel失败（HTTP
// 200）。".
void RemoteAiAssistantService::Impl::requireSuccess(
    const AssistantHttpResponse& response, const QString& action, int expectedStatus)
{
    if (response.statusCode == expectedStatus) {
        return;
    }
    if (response.statusCode == 401) {
        throw AiAssistantException(QStringLiteral("Mirel设备身份已失效，请重新启用Mirel。"));
    }
    if (response.statusCode == 503) {
        throw AiAssistantException(QStringLiteral("Mirel暂未配置完成，请稍后再试。"));
    }
    throw AiAssistantException(withStatus(action, response.statusCode));
}

// Valid JSON that is not an object, such as an array or a number, counts as undecodable too.
// Callers that can go on without a body use this one, the others decodeObject.
std::optional<Json> RemoteAiAssistantService::Impl::tryDecodeObject(const QString& text)
{
    std::optional<Json> json = tryParseJson(text.toUtf8());
    if (!json || !json->is_object()) {
        return std::nullopt;
    }
    return json;
}

Json RemoteAiAssistantService::Impl::decodeObject(const QString& text)
{
    std::optional<Json> json = tryDecodeObject(text);
    if (!json) {
        throw AiAssistantException(QStringLiteral("Mirel服务响应格式无效。"));
    }
    return std::move(*json);
}

// Reads {"detail": {"code", "stage", "retry_policy"}} from the body. If any of these is missing or
// not a string there is no typed error, and the caller has to judge by the HTTP status alone.
std::optional<AssistantTypedError> RemoteAiAssistantService::Impl::typedErrorFromResponse(
    const AssistantHttpResponse& response)
{
    const std::optional<Json> body = tryDecodeObject(response.body);
    if (!body) {
        return std::nullopt;
    }
    const auto detail = body->find("detail");
    if (detail == body->end() || !detail->is_object()) {
        return std::nullopt;
    }
    // A missing member is read as JSON null, which is no string and so ends in the check below.
    const auto code = jsonString(detail->value("code", Json()));
    const auto stage = jsonString(detail->value("stage", Json()));
    const auto policy = jsonString(detail->value("retry_policy", Json()));
    if (!code || !stage || !policy) {
        return std::nullopt;
    }
    AssistantTypedError error { response.statusCode, *code, *stage, *policy, std::nullopt };
    const auto retryAfter = detail->find("retry_after_ms");
    if (retryAfter != detail->end() && !retryAfter->is_null()) {
        // A missing or null retry_after_ms just leaves the wait unset, but a negative or
        // non-integer value raises, since no wait can be derived from it.
        const auto milliseconds = assistant_json::integerValue(*retryAfter);
        if (!milliseconds || *milliseconds < 0) {
            throw AiAssistantException(QStringLiteral("Mirel服务响应状态格式无效。"));
        }
        error.retryAfter = std::chrono::milliseconds(*milliseconds);
    }
    return error;
}

// Always throws. The order of the tests decides which message wins, as status and code are matched
// side by side: a 503 carrying quota_exceeded is reported as used-up quota.
void RemoteAiAssistantService::Impl::throwForTypedError(const AssistantTypedError& error, const QString& action)
{
    // Keeps the backend's code, stage and retry policy in the exception, so a caller can tell
    // cases apart without reading the message.
    const auto remote = [&](const QString& message) {
        return AiAssistantRemoteStatusException(message, error.statusCode, error.code, error.stage, error.retryPolicy);
    };
    const int status = error.statusCode;
    const QString& code = error.code;
    if (status == 429 || code == u"quota_exceeded") {
        throw AiAssistantQuotaExceededException(QStringLiteral("本月Mirel额度已用完。"));
    }
    if (status == 422 || code == u"invalid_client_request_id") {
        throw AiAssistantException(QStringLiteral("Mirel请求包含不支持或可能敏感的数据。"));
    }
    // Must stand before the general 409 test, which would otherwise report an id conflict as an
    // unconfirmed result.
    if (code == u"client_request_id_conflict") {
        throw remote(QStringLiteral("本次Mirel请求标识已被另一条不同请求使用，请不要重复发送同一请求。"));
    }
    if (status == 409) {
        throw remote(QStringLiteral("本次Mirel请求结果暂时无法确认，请不要重复发送同一请求。"));
    }
    if (status == 410 || code == u"result_not_replayable") {
        throw remote(QStringLiteral("本次Mirel回复已完成，但当前结果已无法安全重放。"));
    }
    if (status == 503) {
        if (code == u"provider_not_configured") {
            throw remote(QStringLiteral("Mirel暂未配置完成，请稍后再试。"));
        }
        if (code == u"provider_auth_error") {
            throw remote(QStringLiteral("Mirel服务配置暂时不可用，请联系管理员处理。"));
        }
        if (code == u"provider_rate_limited") {
            throw remote(QStringLiteral("Mirel服务暂时繁忙，请稍后再试。"));
        }
        throw remote(action + QStringLiteral("暂时不可用，请稍后再试。"));
    }
    throw remote(withStatus(action, status));
}

// ---- device identity ----

QCoro::Task<QString> RemoteAiAssistantService::Impl::ensureDeviceToken(
    std::shared_ptr<Impl> self, QString email, AssistantOperationActive active)
{
    // Returns the stored token if it is usable, else joins a running enrolment for this email,
    // else starts one. The activity check follows each wait, since the caller may have given up
    // meanwhile.
    requireActive(active);
    const std::optional<UsageSyncDeviceRecord> record = co_await self->store->loadDevice(email);
    requireActive(active);
    if (record && isDeviceToken(record->deviceToken)) {
        co_return *record->deviceToken;
    }
    // A caller that joins also receives the exception if the shared enrolment fails. No co_await
    // stands between this lookup and the insert below, so two callers on one thread cannot both
    // start an enrolment.
    if (self->enrolments.contains(email)) {
        const SharedTask<QString> running = self->enrolments.value(email).token;
        QString token = co_await running;
        requireActive(active);
        co_return token;
    }
    requireActive(active);
    const quint64 id = ++self->nextEnrolmentId;
    const SharedTask<QString> enrolment(enroll(self, email, active));
    self->enrolments.insert(email, Enrolment { id, enrolment });
    std::optional<QString> token;
    std::exception_ptr failure;
    try {
        token = co_await enrolment;
    } catch (const std::exception&) {
        // Handed on below, once the in-flight entry is gone.
        failure = std::current_exception();
    }
    // A finished entry has to go even after a failure, or later calls would await the same failed
    // task instead of enrolling again. The id makes sure that a call removes the entry it inserted
    // and no other.
    if (self->enrolments.value(email).id == id) {
        self->enrolments.remove(email);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    requireActive(active);
    co_return *token;
}

// Registers this installation and stores the token it gets. The record is saved twice, first with
// the installation id before the request, then with the token after it.
QCoro::Task<QString> RemoteAiAssistantService::Impl::enroll(
    std::shared_ptr<Impl> self, QString email, AssistantOperationActive active)
{
    requireActive(active);
    const AppPackageInfo package = self->packageInfo();
    const QString version = package.version.trimmed();
    if (version.isEmpty()) {
        throw AiAssistantException(QStringLiteral("无法读取当前 App 版本。"));
    }
    const QString build = package.buildNumber.trimmed();
    // Version "1.4.0" with build "27" is sent as "1.4.0+27"; without a build number the version
    // goes alone.
    QString appVersion = version;
    if (!build.isEmpty()) {
        appVersion += QLatin1Char('+') + build;
    }
    requireActive(active);

    std::optional<UsageSyncDeviceRecord> stored = co_await self->store->loadDevice(email);
    UsageSyncDeviceRecord record;
    if (stored) {
        record = *stored;
    } else {
        record.installationId = self->newInstallationId();
    }
    // Saved first, so the installation id stays the same across failed enrolments.
    co_await self->store->saveDevice(email, record);
    requireActive(active);

    Json body = Json::object();
    body["email"] = email.toStdString();
    body["device_installation_id"] = record.installationId.toStdString();
    body["device_label"] = kDeviceLabel;
    body["platform"] = kPlatform;
    body["app_version"] = appVersion.toStdString();
    body["consent_version"] = kConsentVersion;
    const QByteArray method = "POST";
    const QString path = QStringLiteral("/v1/enrollment");
    // (Every argument of an awaited call is a named value: g++ 12 destroys some temporaries there
    // twice.)
    const std::optional<QString> noToken;
    const std::optional<Json> payload = std::move(body);
    const AssistantHttpResponse response = co_await request(self, method, path, noToken, payload);
    requireSuccess(response, QStringLiteral("启用Mirel"), 201);
    const Json answer = decodeObject(response.body);
    const auto tokenField = answer.find("device_token");
    std::optional<QString> token;
    if (tokenField != answer.end()) {
        token = jsonString(*tokenField);
    }
    if (!isDeviceToken(token)) {
        throw AiAssistantException(QStringLiteral("服务端没有返回有效设备身份。"));
    }
    // Built anew from the installation id and the token, so nothing else is carried over from the
    // earlier record.
    UsageSyncDeviceRecord enrolled;
    enrolled.installationId = record.installationId;
    enrolled.deviceToken = *token;
    // No activity check stands between the answer and this save: a token the backend has issued is
    // kept even if the operation was cancelled. ensureDeviceToken checks afterwards, and
    // setEnabled relies on finding the token when it deletes the identity.
    co_await self->store->saveDevice(email, enrolled);
    co_return *token;
}

// Called after a 401. The refused token must be dropped from the store first, because
// ensureDeviceToken would otherwise return it again.
QCoro::Task<QString> RemoteAiAssistantService::Impl::repairDeviceToken(
    std::shared_ptr<Impl> self, QString email, AssistantOperationActive active)
{
    self->requireEnabled(email, active);
    const std::optional<UsageSyncDeviceRecord> record = co_await self->store->loadDevice(email);
    self->requireEnabled(email, active);
    if (record) {
        UsageSyncDeviceRecord refused = record->withoutToken();
        co_await self->store->saveDevice(email, refused);
    }
    self->requireEnabled(email, active);
    QString token = co_await ensureDeviceToken(self, email, active);
    self->requireEnabled(email, active);
    co_return token;
}

// Calls send at most twice, so it must be repeatable and must use the token it is given. A second
// 401 is returned to the caller like any other status, which keeps a refusing backend from causing
// endless enrolments.
QCoro::Task<AssistantHttpResponse> RemoteAiAssistantService::Impl::authorizedRequest(
    std::shared_ptr<Impl> self, QString username, Send send, AssistantOperationActive active)
{
    if (!active) {
        active = alwaysActive();
    }
    const QString email = schoolEmailForUsername(username);
    self->requireEnabled(email, active);
    QString token = co_await ensureDeviceToken(self, email, active);
    requireActive(active);
    AssistantHttpResponse response = co_await send(token);
    requireActive(active);
    if (response.statusCode != 401) {
        co_return response;
    }
    token = co_await repairDeviceToken(self, email, active);
    AssistantHttpResponse second = co_await send(token);
    requireActive(active);
    co_return second;
}

// ---- the service ----

RemoteAiAssistantService::RemoteAiAssistantService(Options options)
    : _impl(std::make_shared<Impl>())
{
    // The store and the preferences have no fallback and are used without a null check, so the
    // caller must supply both. Each option below falls back to the application's own
    // implementation when empty.
    _impl->store = std::move(options.store);
    _impl->preferences = std::move(options.preferences);
    _impl->client = options.client ? std::move(options.client) : createAppHttpClient();
    _impl->packageInfo = options.packageInfo ? std::move(options.packageInfo) : &AppPackageInfo::current;
    _impl->delay = options.delay ? std::move(options.delay) : Delay::real();
    _impl->newInstallationId = options.newInstallationId ? std::move(options.newInstallationId) : &createInstallationId;
    _impl->clock = options.clock ? std::move(options.clock) : Clock::system();
}

// Suspended requests may still hold the Impl, so the client is closed explicitly rather than left
// to the last owner.
RemoteAiAssistantService::~RemoteAiAssistantService() { _impl->client->close(); }

void RemoteAiAssistantService::dispose() { _impl->client->close(); }

bool RemoteAiAssistantService::isDisposed() const { return _impl->client->isClosed(); }

// Answers from the local preference alone and sends no request.
QCoro::Task<bool> RemoteAiAssistantService::isEnabled(QString username)
{
    const QString email = schoolEmailForUsername(username);
    co_return _impl->consentEnabled(email);
}

// Turning on enrols before it stores consent, so a failed enrolment leaves the assistant off.
// Turning off stores the refusal first, which makes the consent checks of running requests fail
// from then on, and then removes the identity.
QCoro::Task<> RemoteAiAssistantService::setEnabled(QString username, bool enabled)
{
    std::shared_ptr<Impl> self = _impl;
    const QString email = schoolEmailForUsername(username);
    if (enabled) {
        // Uses ensureDeviceToken directly, since authorizedRequest would refuse an account that
        // has not consented yet.
        AssistantOperationActive active = Impl::alwaysActive();
        (void)co_await Impl::ensureDeviceToken(self, email, active);
        self->storeConsent(email, true);
        co_return;
    }
    self->storeConsent(email, false);
    // A running enrolment is awaited because it would otherwise save its token after the record
    // was deleted below. Its failure does not matter here and is only logged.
    if (self->enrolments.contains(email)) {
        const SharedTask<QString> running = self->enrolments.value(email).token;
        try {
            (void)co_await running;
        } catch (const std::exception& error) {
            qCInfo(lcAssistant) << "an enrolment ended while the assistant was turned off:" << failureText(error);
        }
    }
    if (self->store->isSharingEnabled(email)) {
        // Usage sharing still needs the device identity.
        co_return;
    }
    const std::optional<UsageSyncDeviceRecord> record = co_await self->store->loadDevice(email);
    if (record && record->deviceToken) {
        const QByteArray method = "DELETE";
        const QString path = QStringLiteral("/v1/me");
        const std::optional<QString> token = record->deviceToken;
        const std::optional<Json> noBody;
        const AssistantHttpResponse response = co_await Impl::request(self, method, path, token, noBody);
        // 204 confirms the deletion and 401 means the token is no longer accepted; both let the
        // local record go. With any other status, such as 500, the record stays, so turning off
        // again can repeat the request with the same token.
        if (response.statusCode != 204 && response.statusCode != 401) {
            throw AiAssistantException(QStringLiteral("远端Mirel数据删除失败（HTTP ")
                + QString::number(response.statusCode) + QStringLiteral("）。"));
        }
    }
    co_await self->store->deleteDevice(email);
}

} // namespace orvu
