/*
 * Decides which https pages the application may open and what kind of session they get. Text from
 * callers passes through parseHttpsPage first, and the resulting URL is then compared with origins
 * rebuilt from AppConfig on each call, so no state is kept here. Pages are admitted by whole
 * origin or by the university's domain, not by path. The require methods and authenticatedEntryFor
 * throw on a mismatch, while targetFor and the tests answer with a value.
 */
#include "services/web/official_url_policy.h"

#include "config/app_config.h"
#include "core/exceptions.h"
#include "services/net/url_origin.h"

namespace orvu {

namespace {

constexpr qsizetype kMaxUrlLength = 4096;

// Trims first, so the length limit counts UTF-16 units of the trimmed text: 4096 pass, 4097 are
// refused. The separate '@' test covers an authority whose user info is present but empty.
QUrl parseHttpsPage(const QString& text)
{
    const QString trimmed = text.trimmed();
    const QUrl url(trimmed);
    if (trimmed.isEmpty() || trimmed.size() > kMaxUrlLength || !url.isValid()
        || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 || url.host().isEmpty()
        || !url.userInfo().isEmpty() || url.authority().contains(QLatin1Char('@'))) {
        throw FormatException(QStringLiteral("只能在应用内打开有效的 HTTPS 页面。"));
    }
    return url;
}

// Configured origins; the values are normalised (and so validated) on every use, which is cheap
// and keeps a replaced configuration in force at once.
QUrl misOrigin() { return QUrl(OfficialUrlPolicy::originOf(QUrl(AppConfig::misBaseUrl()))); }

QUrl portalOrigin() { return QUrl(OfficialUrlPolicy::originOf(QUrl(AppConfig::portalBaseUrl()))); }

QUrl privacyPolicyOrigin() { return QUrl(OfficialUrlPolicy::originOf(QUrl(AppConfig::privacyPolicyUrl()))); }

bool isOrvuPage(const QUrl& url)
{
    return OfficialUrlPolicy::targetFor(url).has_value() || OfficialUrlPolicy::isUniversityHost(url);
}

} // namespace

QString OfficialUrlPolicy::originOf(const QUrl& url)
{
    // The fully encoded form gives an international host name in ASCII, so its Unicode and encoded
    // spellings yield the same text.
    QString host = url.host(QUrl::FullyEncoded).toLower();
    if (host.contains(QLatin1Char(':'))) {
        host = QLatin1Char('[') + host + QLatin1Char(']'); // an IPv6 literal
    }
    QString origin = url.scheme().toLower() + QStringLiteral("://") + host;
    // A written :443 stays in the text, so two addresses that isSameOrigin treats as equal can
    // still have different origin texts.
    if (url.port() != -1) {
        origin += QLatin1Char(':') + QString::number(url.port());
    }
    return origin;
}

bool OfficialUrlPolicy::isSameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host(QUrl::FullyEncoded).compare(b.host(QUrl::FullyEncoded), Qt::CaseInsensitive) == 0
        && effectiveUrlPort(a) == effectiveUrlPort(b);
}

bool OfficialUrlPolicy::isUniversityHost(const QUrl& url)
{
    const QString domain = AppConfig::orvuWebDomain();
    // An empty domain has to stop here, since the suffix below would shrink to a lone dot. The
    // scheme is not tested; the require methods have checked it before they ask.
    if (domain.isEmpty() || effectiveUrlPort(url) != 443) {
        return false;
    }
    const QString host = url.host(QUrl::FullyEncoded).toLower();
    // The added dot keeps the match on a label boundary: for the domain b.c, a.b.c passes and ab.c
    // does not.
    return host == domain || host.endsWith(QLatin1Char('.') + domain);
}

std::optional<OfficialWebTarget> OfficialUrlPolicy::targetFor(const QUrl& url)
{
    if (isSameOrigin(url, misOrigin())) {
        return OfficialWebTarget::mis;
    }
    if (isSameOrigin(url, portalOrigin())) {
        return OfficialWebTarget::portal;
    }
    return std::nullopt;
}

QUrl OfficialUrlPolicy::requireOrvuUrl(const QString& text)
{
    const QUrl url = parseHttpsPage(text);
    if (!isOrvuPage(url)) {
        throw FormatException(QStringLiteral("只能在应用内打开 ORVU 官方 HTTPS 页面。"));
    }
    return url;
}

QUrl OfficialUrlPolicy::requireTrustedPageUrl(const QString& text)
{
    // Decided directly rather than by catching requireOrvuUrl's refusal, so that a configuration
    // error is never mistaken for a refusal and hidden.
    const QUrl url = parseHttpsPage(text);
    // The privacy policy's address is read only when the first test has rejected the page.
    if (isOrvuPage(url) || isSameOrigin(url, privacyPolicyOrigin())) {
        return url;
    }
    throw FormatException(QStringLiteral("该页面不在应用内网页允许列表中。"));
}

QUrl OfficialUrlPolicy::authenticatedEntryFor(OfficialWebTarget target, const QUrl& url)
{
    const QUrl origin = target == OfficialWebTarget::portal ? portalOrigin() : misOrigin();
    if (!isSameOrigin(url, origin)) {
        throw FormatException(QStringLiteral("认证页面与学校系统来源不匹配。"));
    }
    const QString path = url.path();
    const bool bareOrigin = path.isEmpty() || path == QLatin1String("/");
    // For mis, a path of "/" becomes /mis/usr/index.do, but "/" with a query or fragment is
    // returned as it came.
    if (!bareOrigin || url.hasQuery() || url.hasFragment()) {
        return url;
    }
    const QString entryPath
        = target == OfficialWebTarget::portal ? QStringLiteral("/wui/index.html") : QStringLiteral("/mis/usr/index.do");
    return origin.resolved(QUrl(entryPath));
}

WebSessionSnapshot OfficialUrlPolicy::publicSessionFor(const QUrl& url)
{
    const QString origin = originOf(url);
    QStringList domains;
    // Other hosts get an empty domain list and keep only their own origin.
    if (isUniversityHost(url)) {
        domains.append(AppConfig::orvuWebDomain());
    }
    return WebSessionSnapshot(origin, {},
        { .allowedOrigins = QStringList { origin }, .allowedDomains = domains, .useEphemeralSession = true });
}

} // namespace orvu
