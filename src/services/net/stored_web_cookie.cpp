/*
 * Decides once whether a received cookie may be kept and later which requests it goes to.
 * fromCookie checks the Domain attribute against the request host, fills in the default path and
 * turns Max-Age into a fixed expiry time; the matching methods then read only those stored fields.
 * They do not look at expiry, so callers combine matches with isExpired. exportPriority ranks
 * cookies for onePerNameAndPath, which keeps one for each name and path.
 */
#include "services/net/stored_web_cookie.h"

#include "services/net/cookie_matching.h"

#include <algorithm>

namespace orvu {
namespace {

QString stripLeadingDots(QString text)
{
    qsizetype dots = 0;
    while (dots < text.size() && text[dots] == QLatin1Char('.')) {
        ++dots;
    }
    return text.mid(dots);
}

// Keeps now + Max-Age inside the range of an Instant.
constexpr qint64 kMaxAgeLimitSeconds = 1000000000000LL;

} // namespace

std::optional<StoredWebCookie> StoredWebCookie::fromCookie(
    const SetCookie& cookie, const QUrl& requestUri, Instant now, const QString& cookieDomain)
{
    const QString host = requestUri.host().trimmed().toLower();
    if (host.isEmpty()) {
        return std::nullopt;
    }
    const QString configured = cookieDomain.trimmed().toLower();

    StoredWebCookie stored;
    QString domain = stripLeadingDots(cookie.domain.value_or(QString()).trimmed().toLower());
    stored.hostOnly = domain.isEmpty();
    if (stored.hostOnly) {
        // Without a Domain attribute the cookie belongs to the request host alone.
        domain = host;
    }
    if (domain.endsWith(QLatin1Char('.'))) {
        return std::nullopt;
    }
    if (!stored.hostOnly) {
        // An empty configured domain accepts no parent domain, only a Domain equal to the host.
        const bool inConfigured
            = !configured.isEmpty() && cookieDomainMatches(host, configured) && cookieDomainMatches(domain, configured);
        if (!cookieDomainMatches(host, domain) || (domain != host && !inConfigured)) {
            return std::nullopt;
        }
    }
    stored.domain = domain;

    const QString path = cookie.path.value_or(QString()).trimmed();
    // A missing, empty or relative Path falls back to the one derived from the request.
    stored.path = path.startsWith(QLatin1Char('/')) ? path : cookieDefaultPath(requestUri);

    if (cookie.maxAgeSeconds) {
        // Clamping comes before the addition, so a huge Max-Age cannot overflow. Zero or less
        // gives a time isExpired already counts as past.
        stored.expiresAt = now.addSeconds(std::clamp(*cookie.maxAgeSeconds, -kMaxAgeLimitSeconds, kMaxAgeLimitSeconds));
    } else {
        stored.expiresAt = cookie.expires;
    }
    stored.name = cookie.name;
    stored.value = cookie.value;
    stored.secure = cookie.secure;
    stored.httpOnly = cookie.httpOnly;
    stored.sameSite = cookie.sameSite;
    return stored;
}

bool StoredWebCookie::matchesHost(const QUrl& uri) const
{
    const QString host = uri.host().toLower();
    const bool hostMatches = hostOnly ? host == domain : cookieDomainMatches(host, domain);
    return hostMatches && (!secure || uri.scheme().toLower() == QLatin1String("https"));
}

bool StoredWebCookie::matches(const QUrl& uri) const
{
    return matchesHost(uri) && cookiePathMatches(cookieRequestPath(uri), path);
}

QByteArray StoredWebCookie::toCookie() const { return name.toLatin1() + '=' + value.toLatin1(); }

qint64 StoredWebCookie::exportPriority(QStringView host) const
{
    if (domain == host) {
        // Both ranks are far above a domain length, the rank of the remaining cookies.
        return hostOnly ? (qint64(1) << 30) : (qint64(1) << 29);
    }
    return domain.size();
}

QList<StoredWebCookie> StoredWebCookie::onePerNameAndPath(const QList<StoredWebCookie>& cookies, QStringView host)
{
    QList<StoredWebCookie> kept;
    for (const StoredWebCookie& cookie : cookies) {
        const auto same = std::find_if(kept.begin(), kept.end(),
            [&](const StoredWebCookie& other) { return other.name == cookie.name && other.path == cookie.path; });
        if (same == kept.end()) {
            kept.append(cookie);
        } else if (cookie.exportPriority(host) > same->exportPriority(host)) {
            *same = cookie;
        }
    }
    return kept;
}

} // namespace orvu
