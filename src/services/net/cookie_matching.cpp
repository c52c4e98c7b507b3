/*
 * Decides by host and path whether a cookie belongs to a request, and derives the default path for
 * one that names none, with no state kept between calls.
 */
#include "services/net/cookie_matching.h"

namespace orvu {

QString cookieRequestPath(const QUrl& uri) { return uri.path(QUrl::FullyEncoded); }

QString cookieDefaultPath(const QUrl& requestUri)
{
    const QString path = cookieRequestPath(requestUri);
    if (!path.startsWith(QLatin1Char('/')) || path == QLatin1String("/")) {
        return QStringLiteral("/");
    }
    const qsizetype lastSlash = path.lastIndexOf(QLatin1Char('/'));
    return lastSlash > 0 ? path.left(lastSlash) : QStringLiteral("/");
}

bool cookieDomainMatches(QStringView host, QStringView domain)
{
    if (host == domain) {
        return true;
    }
    return host.size() > domain.size() && host.endsWith(domain) && host[host.size() - domain.size() - 1] == u'.';
}

bool cookiePathMatches(QStringView requestPath, QStringView cookiePath)
{
    const QStringView path = requestPath.isEmpty() ? QStringView(u"/") : requestPath;
    if (path == cookiePath) {
        return true;
    }
    if (!path.startsWith(cookiePath)) {
        return false;
    }
    // Here path starts with cookiePath and is not equal to it, so it is longer and the index is in
    // range: "/mist" against "/mis" reads the "t".
    return cookiePath.endsWith(u'/') || path[cookiePath.size()] == u'/';
}

} // namespace orvu
