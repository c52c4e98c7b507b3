#pragma once

#include "core/instant.h"
#include "services/net/set_cookie.h"
#include "services/net/stored_web_cookie.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

namespace orvu {

// The university-systems client's cookie jar: insertion order is kept and is the order in
// which cookies are sent. Which origins may store and receive cookies is the client's decision.
class OrvuMisCookieJar {
public:
    explicit OrvuMisCookieJar(QString cookieDomain = {})
        : _cookieDomain(std::move(cookieDomain))
    {
    }

    // Accepts each cookie by the scope rules; a cookie replaces the stored one of the same
    // name, domain and path, and one that is already expired (Max-Age 0) only deletes.
    void store(const QList<SetCookie>& cookies, const QUrl& requestUri, Instant now);
    // Unexpired cookies that match the URI's host, Secure rule and path, in jar order.
    [[nodiscard]] QList<StoredWebCookie> matching(const QUrl& uri, Instant now) const;
    // The Cookie header value for the URI ("a=1; b=2"), empty when nothing matches.
    [[nodiscard]] QByteArray cookieHeader(const QUrl& uri, Instant now) const;

    [[nodiscard]] const QList<StoredWebCookie>& cookies() const { return _cookies; }
    [[nodiscard]] bool isEmpty() const { return _cookies.isEmpty(); }
    void append(StoredWebCookie cookie) { _cookies.append(std::move(cookie)); }
    void removeIf(const std::function<bool(const StoredWebCookie&)>& predicate);
    void clear() { _cookies.clear(); }

private:
    QString _cookieDomain;
    QList<StoredWebCookie> _cookies;
};

} // namespace orvu
