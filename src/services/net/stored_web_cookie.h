#pragma once

#include "core/instant.h"
#include "services/net/set_cookie.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace orvu {

// One accepted cookie of a client-side jar (learning site or university systems): the scope
// rules decided once when the Set-Cookie arrived.
struct StoredWebCookie {
    QString name;
    QString value;
    QString domain; // lower-case, without leading dots
    QString path; // always begins with "/"
    bool hostOnly = true;
    bool secure = false;
    bool httpOnly = false;
    std::optional<QString> sameSite; // "lax", "strict" or "none"
    std::optional<Instant> expiresAt;

    // Applies the acceptance rules: a Domain attribute must cover the request host, and a
    // parent domain is accepted only inside the configured cookie domain; a Domain ending in
    // "." is refused. Max-Age wins over Expires.
    [[nodiscard]] static std::optional<StoredWebCookie> fromCookie(
        const SetCookie& cookie, const QUrl& requestUri, Instant now, const QString& cookieDomain);

    [[nodiscard]] bool isExpired(Instant now) const { return expiresAt && *expiresAt <= now; }
    // Host rule (exact host for host-only, domain match otherwise) and the Secure rule.
    [[nodiscard]] bool matchesHost(const QUrl& uri) const;
    // matchesHost and the path rule; expiry is checked separately.
    [[nodiscard]] bool matches(const QUrl& uri) const;
    [[nodiscard]] bool hasSameIdentity(const StoredWebCookie& other) const
    {
        return name == other.name && domain == other.domain && path == other.path;
    }
    // "name=value" for a Cookie header.
    [[nodiscard]] QByteArray toCookie() const;

    // Rank when handing one cookie per (name, path) to a web view for host: a host-only cookie
    // of exactly host first, then a domain cookie of exactly host, then longer domains first.
    [[nodiscard]] qint64 exportPriority(QStringView host) const;
    // One cookie per (name, path) for a web view of host: the best ranked, the earlier on equal
    // rank, in the order each pair was first met.
    [[nodiscard]] static QList<StoredWebCookie> onePerNameAndPath(
        const QList<StoredWebCookie>& cookies, QStringView host);
};

} // namespace orvu
