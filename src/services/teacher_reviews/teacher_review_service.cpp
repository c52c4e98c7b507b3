/*
 * Loads a teacher's public reviews and loads or saves the student's own review, over HTTP with
 * JSON bodies. Each operation checks the teacher key first, sends its request through one retry
 * wrapper, and judges the status before it decodes the body. Public pages go out without a token,
 * while the student's own requests carry a device token from the stored record for the school
 * email. Only saving may enrol the device to obtain a token. A 401 clears the stored token but
 * keeps the installation id.
 */
#include "services/teacher_reviews/teacher_review_service.h"

#include "config/app_config.h"
#include "core/exceptions.h"
#include "core/json.h"
#include "models/session/usage_sync_device_record.h"
#include "services/net/network_retry.h"
#include "services/session/installation_id.h"
#include "services/session/usage_sync_service.h"

#include <QRegularExpression>
#include <QUrl>

namespace orvu {

namespace {

constexpr const char* kPlatform = "macos";
constexpr const char* kDeviceLabel = "Mac device";
// Goes onto the request itself, and each retry sends that request again, so a whole call can last
// longer than 12 seconds.
constexpr std::chrono::seconds kRequestTimeout { 12 };

void validateTeacherKey(const QString& key)
{
    // The key is put into URL paths without escaping, so callers run this check before they build
    // a path. Forty lowercase hex digits must follow the prefix; 39 digits or an uppercase A are
    // refused.
    static const QRegularExpression form(QStringLiteral("^tchr_[0-9a-f]{40}$"));
    if (!form.match(key).hasMatch()) {
        throw TeacherReviewException(QStringLiteral("教师评价标识无效。"));
    }
}

// Non-JSON text fails with the parser's own format error; JSON of another kind with ours.
Json decodeObject(const HttpResponse& response)
{
    Json json = parseJson(response.body);
    if (!json.is_object()) {
        throw TeacherReviewException(QStringLiteral("教师评价响应格式无效。"));
    }
    return json;
}

// Compares with one exact status, not the whole 2xx range: a 204 fails where 200 is expected.
// Callers that give 401, 403 or 409 a meaning of their own must look at those before calling this.
void requireSuccess(const HttpResponse& response, const QString& action, int expected = 200)
{
    if (response.statusCode != expected) {
        throw TeacherReviewException(
            action + QStringLiteral("失败（HTTP ") + QString::number(response.statusCode) + QStringLiteral("）。"));
    }
}

// An empty token counts as none, so loading reports not enrolled and saving enrols again. Callers
// rely on a true result before they dereference the token.
bool hasToken(const std::optional<UsageSyncDeviceRecord>& record)
{
    return record && record->deviceToken && !record->deviceToken->isEmpty();
}

} // namespace

// The coroutine helpers are static and take the shared pointer by value, so each coroutine frame
// owns a reference to this state. A member coroutine would keep only a bare this pointer across
// its suspensions.
struct RemoteTeacherReviewService::Impl {
    std::unique_ptr<HttpClient> client;
    std::shared_ptr<SecureUsageSyncStore> store;
    std::function<AppPackageInfo()> packageInfo;
    RetryDelay delay;
    std::function<QString()> newInstallationId;
    QString baseUrl;

    // The path is appended to the base URL as it stands, so it must start with a slash and already
    // hold its query. Without a token no Authorization header is sent.
    [[nodiscard]] HttpRequest request(QByteArray method, const QString& path, const std::optional<QString>& token)
    {
        HttpRequest request;
        request.method = std::move(method);
        request.url = QUrl(baseUrl + path);
        if (token) {
            request.header("Authorization", "Bearer " + token->toUtf8());
        }
        request.header("Accept", "application/json");
        request.timeout = kRequestTimeout;
        return request;
    }

    static QCoro::Task<HttpResponse> requestWithRetry(std::shared_ptr<Impl> self, HttpRequest request)
    {
        // The raw pointer stays valid through the retries because self lives in this coroutine's
        // frame. The request is captured by value, so each attempt starts from the same headers
        // and body.
        HttpClient* http = self->client.get();
        std::function<QCoro::Task<HttpResponse>()> operation = [http, request] { return http->send(request); };
        std::function<bool(const HttpResponse&)> retryable
            = [](const HttpResponse& response) { return isRetryableHttpStatus(response.statusCode); };
        // Only TransportError is translated below; other exceptions pass through unchanged. The
        // response is returned whatever its status, which is left to the caller to judge.
        std::optional<HttpResponse> response;
        try {
            response
                = co_await retryNetworkOperation<HttpResponse>(std::move(operation), self->delay, std::move(retryable));
        } catch (const TransportError&) {
            // Only the last attempt's failure gets here: the shared policy retried the others.
            throw TeacherReviewException(QStringLiteral("教师评价网络连接不稳定，请稍后重试。"));
        }
        co_return std::move(*response);
    }

    // Version 1.4.0 with build 27 gives 1.4.0+27, and with a blank build just 1.4.0. It throws
    // only when both are blank.
    [[nodiscard]] QString appVersion() const
    {
        const AppPackageInfo package = packageInfo();
        const QString version = package.version.trimmed();
        const QString build = package.buildNumber.trimmed();
        const QString joined = build.isEmpty() ? version : version + QLatin1Char('+') + build;
        if (joined.isEmpty()) {
            throw TeacherReviewException(QStringLiteral("无法读取当前 App 版本。"));
        }
        return joined;
    }

    // Returns the stored token if there is one; otherwise enrols the device, stores the new token
    // and returns it.
    static QCoro::Task<QString> ensureDeviceToken(std::shared_ptr<Impl> self, QString email)
    {
        const std::optional<UsageSyncDeviceRecord> stored = co_await self->store->loadDevice(email);
        // Whichever feature obtained it.
        if (hasToken(stored)) {
            co_return *stored->deviceToken;
        }
        // Read before anything is saved or sent, so an unreadable version stops the enrolment
        // without leaving a new record behind.
        const QString appVersion = self->appVersion();
        UsageSyncDeviceRecord record;
        if (stored) {
            // A known device whose token was dropped enrols again under its old installation id.
            record = stored->withoutToken();
        } else {
            record.installationId = self->newInstallationId();
            // Saved before asking, so a later enrolment reuses the same installation id.
            co_await self->store->saveDevice(email, record);
        }

        Json body = Json::object();
        body["email"] = email.toStdString();
        body["device_installation_id"] = record.installationId.toStdString();
        body["device_label"] = kDeviceLabel;
        body["platform"] = kPlatform;
        body["app_version"] = appVersion.toStdString();
        body["consent_version"] = teacherReviewConsentVersion;
        HttpRequest request = self->request("POST", QStringLiteral("/v1/enrollment"), std::nullopt);
        request.header("Content-Type", "application/json");
        request.body = dumpJson(body);
        const HttpResponse response = co_await requestWithRetry(self, request);
        // Enrolment must answer 201; even a 200 is treated as a failure.
        requireSuccess(response, QStringLiteral("建立评价身份"), 201);
        const Json answer = decodeObject(response);
        const auto field = answer.find("device_token");
        const std::optional<QString> token = field == answer.end() ? std::nullopt : jsonString(*field);
        // Checked before saving, so an unusable answer leaves the record without a token and the
        // next save tries to enrol again.
        if (!token || !token->startsWith(QLatin1String(usageSyncDeviceTokenPrefix))) {
            throw TeacherReviewException(QStringLiteral("服务端没有返回有效设备身份。"));
        }
        UsageSyncDeviceRecord enrolled { record.installationId, *token };
        // Stored before it is returned, so later calls find it and do not enrol again.
        co_await self->store->saveDevice(email, enrolled);
        co_return *token;
    }

    // Hands back the response unjudged, because saveReview treats 401, 403 and 409 each in its own
    // way. PUT is idempotent, so a repeated attempt has the same intended effect as one.
    static QCoro::Task<HttpResponse> writeReview(
        std::shared_ptr<Impl> self, QString teacherKey, QString token, QByteArray body)
    {
        HttpRequest request = self->request("PUT", QStringLiteral("/v1/teacher-reviews/") + teacherKey, token);
        request.header("Content-Type", "application/json");
        request.body = std::move(body);
        HttpResponse response = co_await requestWithRetry(self, request);
        co_return response;
    }

    // Loads the record afresh, since ensureDeviceToken may have written it after the caller began.
    // Without a record there is nothing to clear.
    static QCoro::Task<> dropToken(std::shared_ptr<Impl> self, QString email)
    {
        const std::optional<UsageSyncDeviceRecord> record = co_await self->store->loadDevice(email);
        if (record) {
            const UsageSyncDeviceRecord refused = record->withoutToken();
            co_await self->store->saveDevice(email, refused);
        }
    }
};

RemoteTeacherReviewService::RemoteTeacherReviewService(Options options)
    : _impl(std::make_shared<Impl>())
{
    _impl->baseUrl = AppConfig::syncServiceBaseUrl();
    _impl->store = std::move(options.store);
    _impl->client = options.client ? std::move(options.client) : createAppHttpClient();
    _impl->packageInfo = options.packageInfo ? std::move(options.packageInfo) : &AppPackageInfo::current;
    _impl->delay = retryDelayOf(options.delay ? std::move(options.delay) : Delay::real());
    _impl->newInstallationId = options.newInstallationId ? std::move(options.newInstallationId) : &createInstallationId;
}

RemoteTeacherReviewService::~RemoteTeacherReviewService() { _impl->client->close(); }

// Closes the client but keeps the state, so the destructor closes the same client a second time;
// close() has to accept that.
void RemoteTeacherReviewService::dispose() { _impl->client->close(); }

QCoro::Task<TeacherReviewPageData> RemoteTeacherReviewService::loadReviews(
    QString teacherKey, bool courseLinkedOnly, qint64 offset)
{
    // This runs inside a coroutine, so a refused key or offset reaches the caller when the task is
    // awaited, not at the call.
    validateTeacherKey(teacherKey);
    if (offset < 0) {
        throw TeacherReviewException(QStringLiteral("教师评价分页参数无效。"));
    }
    // Taken before the first suspension. The service object may be gone when the coroutine
    // resumes, so the code after an await uses self and not the members.
    const std::shared_ptr<Impl> self = _impl;
    // With offset 50 and all reviews wanted, the query ends in
    // course_linked_only=false&offset=50&limit=50.
    const QString path = QStringLiteral("/v1/directory/public/teachers/") + teacherKey
        + QStringLiteral("/reviews?course_linked_only=")
        + (courseLinkedOnly ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral("&offset=")
        + QString::number(offset) + QStringLiteral("&limit=") + QString::number(pageSize);
    const HttpRequest request = self->request("GET", path, std::nullopt);
    const HttpResponse response = co_await Impl::requestWithRetry(self, request);
    requireSuccess(response, QStringLiteral("加载教师评价"));
    co_return TeacherReviewPageData::fromJson(decodeObject(response));
}

QCoro::Task<TeacherReviewMineState> RemoteTeacherReviewService::loadMine(QString username, QString teacherKey)
{
    validateTeacherKey(teacherKey);
    const QString email = schoolEmailForUsername(username);
    const std::shared_ptr<Impl> self = _impl;
    const std::optional<UsageSyncDeviceRecord> record = co_await self->store->loadDevice(email);
    // Reading never enrols.
    if (!hasToken(record)) {
        co_return TeacherReviewMineState::notEnrolled();
    }
    const HttpRequest request = self->request(
        "GET", QStringLiteral("/v1/teacher-reviews/") + teacherKey + QStringLiteral("/mine"), record->deviceToken);
    const HttpResponse response = co_await Impl::requestWithRetry(self, request);
    if (response.statusCode == 401) {
        // The token is gone for every feature that shares the record; the installation id stays.
        const UsageSyncDeviceRecord refused = record->withoutToken();
        // Saved before answering, so the next load stops at the token check above and sends no
        // request. Unlike saving, loading does not try again with a new token.
        co_await self->store->saveDevice(email, refused);
        co_return TeacherReviewMineState::notEnrolled();
    }
    requireSuccess(response, QStringLiteral("加载我的评价"));
    co_return TeacherReviewMineState::fromJson(decodeObject(response));
}

QCoro::Task<TeacherReviewMineState> RemoteTeacherReviewService::saveReview(
    QString username, QString teacherKey, TeacherReviewDraft draft)
{
    validateTeacherKey(teacherKey);
    const QString email = schoolEmailForUsername(username);
    const std::shared_ptr<Impl> self = _impl;
    const QByteArray body = dumpJson(draft.toJson());
    QString token = co_await Impl::ensureDeviceToken(self, email);
    HttpResponse response = co_await Impl::writeReview(self, teacherKey, token, body);
    // A second 401 is not handled again; it falls through to requireSuccess and ends as a plain
    // HTTP 401 failure.
    if (response.statusCode == 401) {
        // Once: the refused token goes, a new enrolment, the same body again.
        co_await Impl::dropToken(self, email);
        token = co_await Impl::ensureDeviceToken(self, email);
        response = co_await Impl::writeReview(self, teacherKey, token, body);
    }
    // This and the 409 check must stay ahead of requireSuccess, which would turn both into a
    // general failure. A 403 with another code does end there.
    if (response.statusCode == 403) {
        // A refusal without the service's JSON (a proxy's page) is still the plain HTTP 403.
        const Json answer = tryParseJson(response.body).value_or(Json::object());
        const auto detail = answer.is_object() ? answer.find("detail") : answer.end();
        // The order of the tests matters: detail may be dereferenced only once it is known to
        // exist, and value() throws on JSON that is not an object.
        if (answer.is_object() && detail != answer.end() && detail->is_object()
            && detail->value("code", Json()) == "teacher_review_suspended") {
            // Stays empty when the end of the suspension is missing or not a string; the
            // suspension is reported all the same.
            std::optional<Instant> until;
            const auto field = detail->find("suspended_until");
            if (field != detail->end() && field->is_string()) {
                until = Instant::parseIso8601(QString::fromStdString(field->get<std::string>()).trimmed());
            }
            throw TeacherReviewSuspendedException(until);
        }
    }
    if (response.statusCode == 409) {
        throw TeacherReviewConflictException();
    }
    requireSuccess(response, QStringLiteral("保存教师评价"));
    co_return TeacherReviewMineState::fromJson(decodeObject(response));
}

} // namespace orvu
