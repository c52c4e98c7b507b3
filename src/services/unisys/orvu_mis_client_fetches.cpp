#include "services/unisys/orvu_mis_client.h"

#include "core/whitespace.h"
#include "services/net/html_document.h"
#include "services/net/network_retry.h"
#include "services/net/set_cookie.h"
#include "services/unisys/orvu_mis_client_support.h"
#include "services/unisys/unisys_logging.h"

#include <QCoroFuture>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace orvu {

using namespace mis_support;

namespace {

const QString kTimetableExpired = QStringLiteral("MIS 登录状态已失效，请稍后重试。");
const QString kTimetableUnparsable = QStringLiteral("MIS 课表解析失败，请稍后重试。");
const QString kExamPageExpired = QStringLiteral("MIS 考试时间登录状态已失效，请稍后重试。");
const QString kPortalProfileFailed = QStringLiteral("统一门户用户信息加载失败。");
const QString kPortalProfileEmpty = QStringLiteral("未获取到统一门户账号信息。");
const QString kPhotoFormat = QStringLiteral("统一门户学生照片格式异常。");
const QString kExamPageUnparsable = QStringLiteral("MIS 考试时间页面解析失败，请稍后重试。");
const QString kWebSessionFailed = QStringLiteral("学校系统会话建立失败，请稍后重试。");
constexpr qint64 kMaxPhotoBytes = 5'242'880;
constexpr qsizetype kMaxPhotoUrlLength = 2048;
constexpr qsizetype kMaxReportedNameLength = 256;
constexpr qsizetype kMaxReportedValueLength = 8192;

// Pages are parsed on a worker thread: a large or tangled one must not stall the window. Nothing
// when the page cannot be read (it nests too deep).
template <typename T> QCoro::Task<std::optional<T>> parsedOffThread(std::function<T()> parse)
{
    QFuture<std::optional<T>> done = QtConcurrent::run([parse = std::move(parse)]() -> std::optional<T> {
        try {
            return parse();
        } catch (const FormatException& error) {
            qCInfo(lcUnisys) << "a page could not be read:" << error.message();
            return std::nullopt;
        }
    });
    std::optional<T> result = co_await done;
    co_return result;
}

QString stripLeadingDots(QString text)
{
    while (text.startsWith(QLatin1Char('.'))) {
        text.remove(0, 1);
    }
    return text;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Timetable

QCoro::Task<OrvuMisClient::Response> OrvuMisClient::_requestTimetable()
{
    Headers headers { { QByteArrayLiteral("X-Requested-With"), QByteArrayLiteral("XMLHttpRequest") },
        { QByteArrayLiteral("referer"), (_options.misBaseUrl + QStringLiteral("/mis/usr/index.do")).toUtf8() },
        { QByteArrayLiteral("accept"), QByteArrayLiteral("*/*") } };
    const QUrl uri(_options.misBaseUrl + QStringLiteral("/mis/student/tts/timetable_min.do"));
    Response response = co_await _request(QByteArrayLiteral("GET"), uri, headers);
    const int status = response.statusCode;
    if (!isSuccessStatus(status)) {
        throw OrvuMisException(QStringLiteral("课表请求失败（HTTP %1）。").arg(status), isTransientHttpStatus(status),
            status == 401 || status == 403);
    }
    co_return response;
}

QCoro::Task<TimetableData> OrvuMisClient::_fetchTimetable(QString password, QString userName)
{
    co_await _ensureMisSession(password, userName);
    std::optional<Response> page;
    bool rebuild = false;
    try {
        Response first = co_await _requestTimetable();
        page = std::move(first);
    } catch (const OrvuMisException& error) {
        if (!error.requiresReauthentication()) {
            throw;
        }
        rebuild = true;
    }
    if (page && _timetableResponseNeedsSessionRebuild(*page)) {
        rebuild = true;
    }
    if (rebuild) {
        _misSessionReady = false;
        co_await _ensureMisSession(password, userName, true);
        Response second = co_await _requestTimetable();
        if (_timetableResponseNeedsSessionRebuild(second)) {
            _misSessionReady = false;
            throw OrvuMisException(kTimetableExpired, true, true);
        }
        page = std::move(second);
    }
    const QString html = page->body;
    // The task is bound first: g++ 12 frees a lambda's captures twice when it is a temporary inside
    // the co_await expression.
    auto parsing = parsedOffThread<TimetableData>([html] { return TimetableData::fromHtml(html); });
    std::optional<TimetableData> timetable = co_await std::move(parsing);
    if (!timetable || timetable->courses.isEmpty()) {
        throw OrvuMisException(kTimetableUnparsable, true);
    }
    co_return std::move(*timetable);
}

// ---------------------------------------------------------------------------------------------
// Exam timetable

std::optional<OrvuMisException> OrvuMisClient::_examTimetableStatusError(int status, const QString& label)
{
    if (isSuccessStatus(status)) {
        return std::nullopt;
    }
    return OrvuMisException(QStringLiteral("考试时间%1请求失败（HTTP %2）。").arg(label).arg(status),
        isTransientHttpStatus(status), status == 401 || status == 403);
}

QStringList OrvuMisClient::_uriCandidates(const QString& value)
{
    static const QRegularExpression plain = webRegularExpression(QStringLiteral("^[A-Za-z0-9_./?&=%:-]+$"));
    static const QRegularExpression quoted(QStringLiteral(R"(['"]([^'"]+)['"])"));
    QStringList candidates;
    const QString trimmed = value.trimmed();
    if (!trimmed.startsWith(QLatin1String("javascript:"), Qt::CaseInsensitive) && !trimmed.startsWith(QLatin1Char('#'))
        && plain.match(trimmed).hasMatch()) {
        candidates.append(trimmed);
    }
    auto matches = quoted.globalMatch(value);
    while (matches.hasNext()) {
        const QString text = matches.next().captured(1).trimmed();
        if (!text.isEmpty()) {
            candidates.append(text);
        }
    }
    return candidates;
}

bool OrvuMisClient::_isAllowedExamTimetableUri(const QUrl& uri) const
{
    return _hasSameOrigin(uri, _misBase) && uri.scheme().toLower() == QLatin1String("https") && uri.userInfo().isEmpty()
        && uri.path().startsWith(QLatin1String("/mis/"));
}

std::optional<QUrl> OrvuMisClient::_findExamTimetableUri(const QString& html, const QUrl& baseUri) const
{
    return _findExamTimetableUri(HtmlDocument::parse(html), baseUri);
}

std::optional<QUrl> OrvuMisClient::_findExamTimetableUri(const HtmlDocument& document, const QUrl& baseUri) const
{
    static const QRegularExpression label
        = webRegularExpression(QStringLiteral(R"(exam(?:ination)?\s*time\s*table|exam\s*schedule|考试时间表|考试安排)"),
            QRegularExpression::CaseInsensitiveOption);
    for (const HtmlElement& element : document.querySelectorAll(QStringLiteral("a, area, form"))) {
        QStringList parts { element.text() };
        for (const char16_t* name : { u"title", u"aria-label", u"name", u"id" }) {
            parts.append(element.attribute(QStringView(name)));
        }
        if (!label.match(parts.join(QLatin1Char(' '))).hasMatch()) {
            continue;
        }
        for (const char16_t* name : { u"href", u"action", u"onclick" }) {
            const QString value = element.attribute(QStringView(name));
            if (value.trimmed().isEmpty()) {
                continue;
            }
            for (const QString& candidate : _uriCandidates(value)) {
                const QUrl resolved = baseUri.resolved(QUrl(candidate));
                if (_isAllowedExamTimetableUri(resolved)) {
                    return resolved;
                }
            }
        }
    }
    return std::nullopt;
}

bool OrvuMisClient::_examResponseAsksForRebuild(
    const Response& response, const QString& label, const QString& expiredMessage, bool lastAttempt)
{
    if (_timetableResponseNeedsSessionRebuild(response)) {
        _misSessionReady = false;
        if (lastAttempt) {
            throw OrvuMisException(expiredMessage, true, true);
        }
        return true;
    }
    if (auto error = _examTimetableStatusError(response.statusCode, label)) {
        if (!error->requiresReauthentication() || lastAttempt) {
            throw *error;
        }
        _misSessionReady = false;
        return true;
    }
    return false;
}

QCoro::Task<ExamTimetableData> OrvuMisClient::_fetchExamTimetable(QString password, QString userName)
{
    const QUrl indexUri(_options.misBaseUrl + QStringLiteral("/mis/usr/index.do"));
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool last = attempt == 1;
        co_await _ensureMisSession(password, userName, last);

        const Response index = co_await _request(QByteArrayLiteral("GET"), indexUri, htmlAcceptHeaders());
        if (_examResponseAsksForRebuild(index, QStringLiteral("入口"), kTimetableExpired, last)) {
            continue;
        }

        const QString indexHtml = index.body;
        auto parsingIndex = parsedOffThread<HtmlDocument>([indexHtml] { return HtmlDocument::parse(indexHtml); });
        const std::optional<HtmlDocument> indexPage = co_await std::move(parsingIndex);
        if (!indexPage) {
            throw OrvuMisException(kExamPageUnparsable, true);
        }
        const auto examUri = _findExamTimetableUri(*indexPage, index.uri);
        if (!examUri) {
            co_return ExamTimetableData { ExamTimetableAvailability::unavailable, {} };
        }
        const Headers headers { { QByteArrayLiteral("X-Requested-With"), QByteArrayLiteral("XMLHttpRequest") },
            { QByteArrayLiteral("referer"), index.uri.toString().toUtf8() },
            { QByteArrayLiteral("accept"), kHtmlAccept } };
        const Response page = co_await _request(QByteArrayLiteral("GET"), *examUri, headers);
        if (_examResponseAsksForRebuild(page, QStringLiteral("页面"), kExamPageExpired, last)) {
            continue;
        }
        const QString examHtml = page.body;
        auto parsingExams
            = parsedOffThread<ExamTimetableData>([examHtml] { return ExamTimetableData::fromHtml(examHtml); });
        std::optional<ExamTimetableData> exams = co_await std::move(parsingExams);
        if (!exams) {
            throw OrvuMisException(kExamPageUnparsable, true);
        }
        co_return std::move(*exams);
    }
    throw OrvuMisException(kTimetableExpired, true, true);
}

// ---------------------------------------------------------------------------------------------
// Portal profile

QCoro::Task<PortalAccountProfile> OrvuMisClient::_fetchPortalAccountProfile(QString password, QString userName)
{
    co_await _ensurePortalSession(password, userName);
    const Json accounts = co_await _requestPortalAccountList();
    if (_stringOf(accounts.contains("status") ? accounts["status"] : Json()) != QLatin1String("1")) {
        throw OrvuMisException(kPortalProfileFailed);
    }
    PortalAccountProfile profile = PortalAccountProfile::fromPortalJson(_objectField(accounts, "data"));
    if (profile.isEmpty()) {
        throw OrvuMisException(kPortalProfileEmpty);
    }
    if (!profile.id) {
        co_return profile;
    }
    QUrl cardUri(_options.portalBaseUrl + QStringLiteral("/api/hrm/resource/getResourceCard"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("operation"), QStringLiteral("getResourceBaseView"));
    query.addQueryItem(QStringLiteral("id"), QString::number(*profile.id));
    query.addQueryItem(QStringLiteral("cmd"), QStringLiteral("getResourceBaseData"));
    cardUri.setQuery(query);
    // The card only adds details: the profile stands without it.
    std::optional<Json> card;
    try {
        Json answer = co_await _requestJson(QByteArrayLiteral("GET"), cardUri, std::nullopt, _portalJsonHeaders());
        card = std::move(answer);
    } catch (const OrvuMisException&) {
    } catch (const FormatException&) {
    } catch (const TransportError& error) {
        if (error.kind() != TransportError::Kind::timeout && error.kind() != TransportError::Kind::socket
            && error.kind() != TransportError::Kind::protocol) {
            throw;
        }
    }
    if (card) {
        profile = profile.mergeResourceCardJson(*card);
    }
    co_return profile;
}

// ---------------------------------------------------------------------------------------------
// Portal photo

std::optional<QUrl> OrvuMisClient::_resolvePortalAvatarUri(const QString& text) const
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > kMaxPhotoUrlLength) {
        return std::nullopt;
    }
    QUrl uri(trimmed, QUrl::StrictMode);
    if (!uri.isValid() || !uri.userInfo().isEmpty()) {
        return std::nullopt;
    }
    if (uri.scheme().isEmpty()) {
        uri = trimmed.startsWith(QLatin1String("//")) ? QUrl(QStringLiteral("https:") + trimmed, QUrl::StrictMode)
                                                      : _portalBase.resolved(uri);
    }
    if (uri.scheme().toLower() == QLatin1String("http") && uri.host().toLower() == _portalBase.host().toLower()
        && (uri.port() == -1 || uri.port() == 80)) {
        uri.setScheme(QStringLiteral("https"));
        uri.setPort(-1);
    }
    if (!uri.isValid() || !uri.userInfo().isEmpty() || !_hasSameOrigin(uri, _portalBase)) {
        return std::nullopt;
    }
    return uri;
}

QCoro::Task<std::optional<QByteArray>> OrvuMisClient::_fetchPortalAccountAvatar(
    QString photoUrl, QString password, QString userName)
{
    const auto uri = _resolvePortalAvatarUri(photoUrl);
    if (!uri) {
        co_return std::nullopt;
    }
    co_await _ensurePortalSession(password, userName);
    const Headers headers { { QByteArrayLiteral("accept"),
                                QByteArrayLiteral("image/avif,image/webp,image/*,*/*;q=0.8") },
        { QByteArrayLiteral("referer"), (_options.portalBaseUrl + QStringLiteral("/wui/index.html")).toUtf8() } };
    const Response response = co_await _request(QByteArrayLiteral("GET"), *uri, headers, std::nullopt, kMaxPhotoBytes);
    const int status = response.statusCode;
    if (!isSuccessStatus(status)) {
        throw OrvuMisException(
            QStringLiteral("统一门户学生照片加载失败（HTTP %1）。").arg(status), isTransientHttpStatus(status));
    }
    if (!response.mimeType.value_or(QString()).toLower().startsWith(QLatin1String("image/"))
        || response.bytes.isEmpty()) {
        throw OrvuMisException(kPhotoFormat);
    }
    std::optional<QByteArray> photo = response.bytes;
    co_return photo;
}

// ---------------------------------------------------------------------------------------------
// Official web sessions

QString OrvuMisClient::_targetBaseUrl(OfficialWebTarget target) const
{
    return target == OfficialWebTarget::mis ? _options.misBaseUrl : _options.portalBaseUrl;
}

bool OrvuMisClient::_hasTargetHostCookie(OfficialWebTarget target) const
{
    const QUrl entry = _targetEntryUri(target);
    const QString host = entry.host().toLower();
    const Instant now = _now();
    return std::any_of(_cookies.cookies().begin(), _cookies.cookies().end(), [&](const StoredWebCookie& cookie) {
        return !cookie.isExpired(now) && cookie.domain == host && cookie.matches(entry);
    });
}

WebSessionSnapshot OrvuMisClient::_officialWebSession(OfficialWebTarget target) const
{
    const QUrl entry = _targetEntryUri(target);
    const QString host = entry.host().toLower();
    const Instant now = _now();
    QList<StoredWebCookie> matching;
    for (const StoredWebCookie& cookie : _cookies.cookies()) {
        if (!cookie.isExpired(now) && cookie.matches(entry)) {
            matching.append(cookie);
        }
    }
    QList<WebSessionCookie> cookies;
    for (const StoredWebCookie& cookie : StoredWebCookie::onePerNameAndPath(matching, host)) {
        // Handed over as host-only cookies of the target host: the web view gets nothing wider.
        cookies.append(WebSessionCookie { cookie.name, cookie.value, host, cookie.path, true, cookie.secure,
            cookie.httpOnly, cookie.sameSite, cookie.expiresAt });
    }
    const QString base = _targetBaseUrl(target);
    WebSessionSnapshot::Options options;
    options.allowedOrigins = QStringList { base };
    options.useEphemeralSession = true;
    return WebSessionSnapshot(base, cookies, options);
}

QCoro::Task<WebSessionSnapshot> OrvuMisClient::_prepareOfficialWebSession(
    QString password, OfficialWebTarget target, QString userName)
{
    co_await _ensureTargetSession(target, password, userName, false);
    WebSessionSnapshot snapshot = _officialWebSession(target);
    if (!_hasTargetHostCookie(target)) {
        co_await _ensureTargetSession(target, password, userName, true);
        snapshot = _officialWebSession(target);
    }
    if (snapshot.cookies().isEmpty() || !_hasTargetHostCookie(target)) {
        throw OrvuMisException(kWebSessionFailed, true);
    }
    co_return snapshot;
}

void OrvuMisClient::_reconcileOfficialWebSession(const QList<WebSessionCookie>& cookies, OfficialWebTarget target)
{
    const QString host = _targetEntryUri(target).host().toLower();
    const Instant now = _now();
    for (const WebSessionCookie& reported : cookies) {
        const QString domain = stripLeadingDots(reported.domain.trimmed().toLower());
        const QString path = reported.path.trimmed();
        const bool acceptable = !reported.name.isEmpty() && reported.name.size() <= kMaxReportedNameLength
            && reported.value.size() <= kMaxReportedValueLength && domain == host && reported.hostOnly
            && reported.secure && path.startsWith(QLatin1Char('/')) && !path.contains(QLatin1Char(';'))
            && (!reported.expiresAt || *reported.expiresAt > now) && !holdsControlCharacter(reported.name.toUtf8())
            && !holdsControlCharacter(reported.value.toUtf8());
        if (!acceptable) {
            continue;
        }
        bool samePairExists = false;
        bool samePairOnHost = false;
        for (const StoredWebCookie& stored : _cookies.cookies()) {
            if (stored.name == reported.name && stored.path == path) {
                samePairExists = true;
                samePairOnHost = samePairOnHost || stored.domain == host;
            }
        }
        // A shared university-domain cookie is never shadowed by a host copy.
        if (samePairExists && !samePairOnHost) {
            continue;
        }
        if (samePairOnHost) {
            _cookies.removeIf([&](const StoredWebCookie& stored) {
                return stored.name == reported.name && stored.domain == host && stored.path == path;
            });
        }
        std::optional<QString> sameSite;
        if (reported.sameSite) {
            const QString text = reported.sameSite->trimmed().toLower();
            if (text == QLatin1String("lax") || text == QLatin1String("strict") || text == QLatin1String("none")) {
                sameSite = text;
            }
        }
        _cookies.append(StoredWebCookie {
            reported.name, reported.value, host, path, true, true, reported.httpOnly, sameSite, reported.expiresAt });
    }
}

} // namespace orvu
