/*
 * Sends form posts to the learning site's sign-in and web-service endpoints and turns the answers
 * into parsed JSON or exceptions. A call flattens its arguments into form fields, goes through
 * _postForm, has its HTTP status checked, is parsed, and then passes _requireAnswer, because the
 * site can report an error inside a 200 answer. Callers get either an owned Json or a JsonDocument
 * read in place. Two HTTP clients live as long as the object, one for services and one for web
 * sessions; dispose closes both, and requests still waiting notice it through a liveness token.
 */
#include "services/moodle/moodle_api_client.h"

#include "config/app_config.h"
#include "core/exceptions.h"
#include "core/json_shape.h"
#include "models/moodle/moodle_json.h"
#include "services/net/network_retry.h"

namespace orvu {

// ---- form fields ----

void MoodleFormFields::set(const QString& key, const QString& value)
{
    // A linear search keeps the sending order: a key set again keeps its first position and takes
    // the new value.
    for (auto& entry : _entries) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    _entries.append({ key, value });
}

std::optional<QString> MoodleFormFields::value(const QString& key) const
{
    for (const auto& entry : _entries) {
        if (entry.first == key) {
            return entry.second;
        }
    }
    return std::nullopt;
}

QByteArray MoodleFormFields::encoded() const { return encodeFormBody(_entries); }

// ---- construction ----

namespace {

// Web sessions get a client of their own because their connection limit comes from the options and
// idle connections are dropped after 15 seconds.
std::unique_ptr<HttpClient> createWebSessionClient(std::chrono::milliseconds connectionLimit)
{
    HttpClientSettings settings = appHttpClientSettings();
    settings.connectionTimeout = connectionLimit;
    settings.idleTimeout = std::chrono::seconds(15);
    return std::make_unique<HttpClient>(std::make_unique<BaseHttpClient>(settings));
}

} // namespace

MoodleApiClient::MoodleApiClient()
    : MoodleApiClient(MoodleApiClientOptions { AppConfig::iveltaBaseUrl(), AppConfig::iveltaCookieDomain() })
{
}

// The URL and cookie domain are normalised before either client is created, so a rejected value
// throws without leaving a client behind.
MoodleApiClient::MoodleApiClient(MoodleApiClientOptions options)
    : _baseUrl(AppConfig::normalizedHttpsBaseUrl(options.baseUrl, QStringLiteral("IVELTA_BASE_URL")))
    , _cookieDomain(AppConfig::normalizedCookieDomain(options.cookieDomain))
    , _formTimeLimit(options.formTimeLimit)
    , _webRequestTimeLimit(options.webRequestTimeLimit)
    , _clock(std::move(options.clock))
    , _serviceClient(createAppHttpClient())
    , _webSessionClient(createWebSessionClient(options.webRequestTimeLimit))
{
}

// Harmless after an explicit dispose, which returns at once the second time.
MoodleApiClient::~MoodleApiClient() { dispose(); }

void MoodleApiClient::dispose()
{
    if (_disposed) {
        return;
    }
    _disposed = true;
    clearWebSession();
    // Coroutines that resume from here on must not touch this object.
    _liveness.kill();
    // Closing comes after the kill, so a request that ends because of it resumes with a dead
    // token.
    _serviceClient->close();
    _webSessionClient->close();
}

// ---- sign-in ----

QCoro::Task<AuthSession> MoodleApiClient::loginWithPassword(QString username, QString password)
{
    // Sign-in takes two requests: the first trades the password for a token, the second uses that
    // token to read the user's id, name and callable functions. If either fails, no session is
    // returned.
    MoodleFormFields fields;
    fields.set(QStringLiteral("username"), username);
    fields.set(QStringLiteral("password"), password);
    fields.set(QStringLiteral("service"), QStringLiteral("moodle_mobile_app"));
    const HttpResponse response
        = co_await _postForm(QUrl(_baseUrl + QStringLiteral("/login/token.php")), fields, QStringLiteral("登录"));
    if (response.statusCode != 200) {
        throw MoodleApiException(QStringLiteral("登录接口失败（HTTP %1）。").arg(response.statusCode),
            _isRetryableStatus(response.statusCode));
    }
    const Json answer = _decodeJsonMap(response.body);
    // A 200 status does not mean success here: a refused sign-in is recognised by the missing or
    // blank token, and the reason is read from the same answer.
    const QString token = jsonString(MoodleJson::member(answer, "token")).value_or(QString()).trimmed();
    if (token.isEmpty()) {
        const QString errorCode
            = jsonString(MoodleJson::member(answer, "errorcode")).value_or(QString()).trimmed().toLower();
        const QString message = _extractWsError(answer, QStringLiteral("未获取到 token，登录失败。"));
        // Wrong credentials get their own exception type, so callers can tell them from other
        // failures of the site.
        if (errorCode == u"invalidlogin") {
            throw MoodleAuthenticationException(message);
        }
        if (errorCode == u"requirecorrectaccess") {
            throw MoodleApiException(QStringLiteral("iVelta 登录地址与学校当前站点不一致，请更新客户端后重试。"));
        }
        throw MoodleApiException(message);
    }
    const Json info = co_await _callWebService(QStringLiteral("core_webservice_get_site_info"), Json::object(), token);
    const Json& site = _asJsonMap(info);
    const QString fullName = MoodleJson::pickText(site, { "fullname" });
    // No conditional operator on QStrings in a co_return: g++ 12 destroys its temporary twice.
    QString displayName = fullName;
    // A site answer without a full name shows the name typed at sign-in.
    if (displayName.isEmpty()) {
        displayName = username;
    }
    QStringList functions;
    for (const Json* function : MoodleJson::objectsOf(site, "functions")) {
        const QString name = MoodleJson::pickText(*function, { "name" });
        if (!name.isEmpty()) {
            functions.append(name);
        }
    }
    co_return AuthSession { token, displayName, _toInt(MoodleJson::member(site, "userid")), functions };
}

// ---- web-service call ----

QCoro::Task<Json> MoodleApiClient::_callWebService(
    QString wsfunction, Json arguments, QString token, const JsonShape* shape)
{
    // wsfunction is copied rather than moved, because the check after the wait still names it in
    // its message.
    const QByteArray body = co_await _callWebServiceBody(wsfunction, std::move(arguments), std::move(token));
    Json answer = _decodeDynamicJson(body, shape);
    _requireAnswer(JsonView(answer), wsfunction);
    co_return answer;
}

QCoro::Task<QByteArray> MoodleApiClient::_callWebServiceBody(QString wsfunction, Json arguments, QString token)
{
    MoodleFormFields fields;
    // These three go in first. Since set replaces by key, an argument with the same top-level name
    // would overwrite one of them.
    fields.set(QStringLiteral("wstoken"), token);
    fields.set(QStringLiteral("moodlewsrestformat"), QStringLiteral("json"));
    fields.set(QStringLiteral("wsfunction"), wsfunction);
    // Anything but an object, such as null, adds no arguments.
    if (arguments.is_object()) {
        for (const auto& [key, value] : arguments.items()) {
            _appendFormField(fields, QString::fromStdString(key), value);
        }
    }
    const HttpResponse response = co_await _postForm(
        QUrl(_baseUrl + QStringLiteral("/webservice/rest/server.php")), fields, QStringLiteral("接口 ") + wsfunction);
    // The status is checked before parsing, so an HTML error page is reported by its HTTP code and
    // carries the matching retry flag.
    if (response.statusCode != 200) {
        throw MoodleApiException(
            QStringLiteral("接口 %1 调用失败（HTTP %2）。").arg(wsfunction).arg(response.statusCode),
            _isRetryableStatus(response.statusCode));
    }
    co_return response.body;
}

void MoodleApiClient::_requireAnswer(JsonView answer, const QString& wsfunction)
{
    if (answer.isObject()) {
        // Only this one member is looked up, and the full Json is built just for the error case,
        // which keeps the check cheap for large answers.
        static const JsonKeys keys { "exception" };
        JsonView exception;
        answer.readMembers(keys, &exception);
        // An object counts as an error only when "exception" is a non-empty string; without one it
        // passes here unchanged.
        if (exception.isString() && !exception.text().empty()) {
            throw _siteError(answer.toJson());
        }
        return;
    }
    // Lists are valid answers too, while a bare null, number or string is refused.
    if (!answer.isArray()) {
        throw MoodleApiException(QStringLiteral("接口 %1 返回格式异常。").arg(wsfunction));
    }
}

JsonDocument MoodleApiClient::_parseAnswer(const QByteArray& body, const QString& wsfunction)
{
    std::optional<JsonDocument> document = JsonDocument::parse(body);
    if (!document) {
        throw MoodleApiException(QStringLiteral("服务端返回了不可解析的 JSON。"));
    }
    _requireAnswer(document->root(), wsfunction);
    // *document is an lvalue, so the explicit move avoids asking for a copy of the parsed answer.
    return std::move(*document);
}

TimelinePage MoodleApiClient::_decodeTimelinePage(const QByteArray& body, const QString& wsfunction)
{
    // The document needs a named local, because the view read on the next line points into it.
    const JsonDocument document = _parseAnswer(body, wsfunction);
    return TimelinePage::fromMoodleJson(_asJsonMap(document.root()));
}

// Flattens nested values into bracketed keys by recursion. {"options": [{"name": "x", "value":
// true}]} becomes options[0][name]=x and options[0][value]=true. An empty object or list adds no
// field at all.
void MoodleApiClient::_appendFormField(MoodleFormFields& fields, const QString& key, const Json& value)
{
    // Null leaves the field out instead of sending an empty value, which is how a caller omits an
    // optional argument.
    if (value.is_null() || value.is_discarded()) {
        return;
    }
    if (value.is_object()) {
        for (const auto& [entryKey, entryValue] : value.items()) {
            _appendFormField(fields, key + u'[' + QString::fromStdString(entryKey) + u']', entryValue);
        }
        return;
    }
    if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i) {
            _appendFormField(fields, key + u'[' + QString::number(i) + u']', value[i]);
        }
        return;
    }
    if (value.is_string()) {
        fields.set(key, QString::fromStdString(value.get_ref<const std::string&>()));
    } else if (value.is_boolean()) {
        fields.set(key, value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false"));
    } else {
        // What remains is a number, sent as its JSON text, so 42 becomes "42".
        fields.set(key, QString::fromStdString(value.dump()));
    }
}

QCoro::Task<HttpResponse> MoodleApiClient::_postForm(QUrl url, MoodleFormFields fields, QString label)
{
    // Taken before the wait, because the object may be disposed or gone when the coroutine
    // resumes. After the co_await only this token, locals and parameters are used.
    const LivenessToken alive = _liveness.token();
    const QString networkFailure = label + QStringLiteral("网络连接失败，请稍后重试。");
    HttpRequest request = HttpRequest::post(
        std::move(url), fields.encoded(), { { "Content-Type", "application/x-www-form-urlencoded" } });
    request.timeout = _formTimeLimit;
    // The body carries the password or the token: a redirect must not take it elsewhere.
    request.followSafeRedirects = false;
    // The failure is kept in a variable so that transport errors and a disposed client share the
    // one switch below.
    std::optional<TransportError::Kind> failure;
    HttpResponse response;
    try {
        response = co_await _serviceClient->send(std::move(request));
    } catch (const TransportError& error) {
        failure = error.kind();
    }
    // An answer that arrives after dispose is discarded and reported as a client failure. A real
    // transport error keeps its own kind.
    if (!alive && !failure) {
        failure = TransportError::Kind::client;
    }
    if (failure) {
        // Timeouts and connection failures are marked retryable. A TLS failure is not, since its
        // message asks for an updated client or the school's help.
        switch (*failure) {
        case TransportError::Kind::timeout:
            throw MoodleApiException(label + QStringLiteral("请求超时，请稍后重试。"), true);
        case TransportError::Kind::tls:
            throw MoodleApiException(QStringLiteral("iVelta 安全证书链暂不可用，请更新客户端或联系学校。"), false);
        case TransportError::Kind::socket:
        case TransportError::Kind::protocol:
        case TransportError::Kind::client:
            throw MoodleApiException(networkFailure, true);
        }
    }
    co_return response;
}

bool MoodleApiClient::_isRetryableStatus(int status) { return isRetryableHttpStatus(status); }

// ---- JSON helpers ----

Json MoodleApiClient::_decodeDynamicJson(const QByteArray& text, const JsonShape* shape)
{
    std::optional<Json> parsed = shape ? tryParseJson(text, *shape) : tryParseJson(text);
    if (!parsed) {
        throw MoodleApiException(QStringLiteral("服务端返回了不可解析的 JSON。"));
    }
    return std::move(*parsed);
}

Json MoodleApiClient::_decodeJsonMap(const QByteArray& text)
{
    // Used for the sign-in answer, whose members are read by name and which therefore has to be an
    // object.
    Json value = _decodeDynamicJson(text);
    if (!value.is_object()) {
        throw MoodleApiException(QStringLiteral("服务端返回结构异常。"));
    }
    return value;
}

// Returns the very reference it was given, so the argument must outlive the result; passing a
// temporary would leave it dangling.
const Json& MoodleApiClient::_asJsonMap(const Json& value)
{
    if (!value.is_object()) {
        throw MoodleApiException(QStringLiteral("接口返回格式异常，预期对象。"));
    }
    return value;
}

JsonView MoodleApiClient::_asJsonMap(JsonView value)
{
    if (!value.isObject()) {
        throw MoodleApiException(QStringLiteral("接口返回格式异常，预期对象。"));
    }
    return value;
}

qint64 MoodleApiClient::_toInt(const Json& value) { return MoodleJson::toInt(value); }

QString MoodleApiClient::_extractWsError(const Json& map, const QString& fallback)
{
    // The keys run from readable text to technical detail, and the fallback covers an answer with
    // none of them.
    return MoodleJson::pickText(map, { "message", "error", "errorcode", "debuginfo" }, fallback);
}

MoodleApiException MoodleApiClient::_siteError(const Json& map, const QString& fallback)
{
    // Marked as not retryable. The error code is lower-cased so callers can compare it without
    // minding the site's spelling.
    return MoodleApiException(
        _extractWsError(map, fallback), false, MoodleJson::pickText(map, { "errorcode" }).toLower());
}

void MoodleApiClient::_requireSaved(const Json& answer, std::optional<qint64> itemId)
{
    // A bare list is itself the warnings; otherwise they are looked up in the object.
    const Json& warnings = answer.is_array() ? answer : MoodleJson::member(answer, "warnings");
    if (std::optional<QString> warning = _firstWarning(warnings, itemId)) {
        throw MoodleApiException(std::move(*warning));
    }
}

std::optional<QString> MoodleApiClient::_firstWarning(const Json& warnings, std::optional<qint64> itemId)
{
    for (const Json* warning : MoodleJson::objects(warnings)) {
        // With itemId 7, a warning for item 9 is skipped, while one for item 7 or without an
        // "itemid" is returned. Without an itemId the first warning counts, whatever it is about.
        if (itemId && MoodleJson::present(*warning, "itemid") && MoodleJson::intOf(*warning, "itemid") != *itemId) {
            continue;
        }
        // The first match ends the search, so later warnings about the same item are not reported.
        // A warning without any text still yields the fallback message and so still counts as a
        // failure.
        return MoodleJson::pickText(*warning, { "message", "warningcode" }, QStringLiteral("接口调用失败。"));
    }
    return std::nullopt;
}

} // namespace orvu
