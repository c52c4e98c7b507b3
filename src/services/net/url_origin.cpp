/*
 * Compares two URL texts by origin, filling in default ports so that an http URL without a port
 * equals one with port 80.
 */
#include "services/net/url_origin.h"

namespace orvu {

namespace {

bool isWebUrlWithHost(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

} // namespace

int effectiveUrlPort(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.port(scheme == u"http" ? 80 : scheme == u"https" ? 443 : -1);
}

bool urlsHaveSameOrigin(const QString& a, const QString& b)
{
    const QUrl first(a.trimmed());
    const QUrl second(b.trimmed());
    // Texts that are no web URL share no origin, even when both are the same.
    if (!isWebUrlWithHost(first) || !isWebUrlWithHost(second)) {
        return false;
    }
    return first.scheme().compare(second.scheme(), Qt::CaseInsensitive) == 0
        && first.host().compare(second.host(), Qt::CaseInsensitive) == 0
        && effectiveUrlPort(first) == effectiveUrlPort(second);
}

} // namespace orvu
