#include "services/unisys/orvu_mis_cookie_jar.h"

namespace orvu {

void OrvuMisCookieJar::store(const QList<SetCookie>& cookies, const QUrl& requestUri, Instant now)
{
    for (const SetCookie& cookie : cookies) {
        auto candidate = StoredWebCookie::fromCookie(cookie, requestUri, now, _cookieDomain);
        if (!candidate) {
            continue;
        }
        _cookies.removeIf([&](const StoredWebCookie& stored) { return stored.hasSameIdentity(*candidate); });
        if (!candidate->isExpired(now)) {
            _cookies.append(std::move(*candidate));
        }
    }
}

QList<StoredWebCookie> OrvuMisCookieJar::matching(const QUrl& uri, Instant now) const
{
    QList<StoredWebCookie> result;
    for (const StoredWebCookie& cookie : _cookies) {
        if (!cookie.isExpired(now) && cookie.matches(uri)) {
            result.append(cookie);
        }
    }
    return result;
}

QByteArray OrvuMisCookieJar::cookieHeader(const QUrl& uri, Instant now) const
{
    QByteArray header;
    for (const StoredWebCookie& cookie : matching(uri, now)) {
        if (!header.isEmpty()) {
            header += "; ";
        }
        header += cookie.toCookie();
    }
    return header;
}

void OrvuMisCookieJar::removeIf(const std::function<bool(const StoredWebCookie&)>& predicate)
{
    _cookies.removeIf(predicate);
}

} // namespace orvu
