#pragma once

#include "core/instant.h"
#include "core/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvu {

// One cookie handed to or reported by a web view.
struct WebSessionCookie {
    QString name {};
    QString value {};
    QString domain {};
    QString path {};
    bool hostOnly = false;
    bool secure = false;
    bool httpOnly = false;
    std::optional<QString> sameSite {}; // "lax", "strict" or "none"
    std::optional<Instant> expiresAt {};

    // {"name", "value", "domain", "path", "hostOnly", "secure", "httpOnly", "sameSite", "expiresAt"}
    // in that order; "expiresAt" in whole milliseconds since the epoch (floored) or null.
    [[nodiscard]] Json toMap() const;

    bool operator==(const WebSessionCookie&) const = default;
};

// The named parameters of a WebSessionSnapshot.
struct WebSessionSnapshotOptions {
    std::optional<QStringList> allowedOrigins {}; // default: the entry URL alone
    QStringList allowedDomains {}; // carried for native web views; not read here
    bool useEphemeralSession = false; // no cache; cookies go when the view goes
};

// What a web view needs to show a page as the user: the entry page, the cookies to set before
// the first load, and the origins its main frame may show. Immutable.
class WebSessionSnapshot {
public:
    using Options = WebSessionSnapshotOptions;

    WebSessionSnapshot(QString baseUrl, QList<WebSessionCookie> cookies, Options options = {});

    [[nodiscard]] const QString& baseUrl() const { return _baseUrl; }
    [[nodiscard]] const QList<WebSessionCookie>& cookies() const { return _cookies; }
    [[nodiscard]] const QStringList& allowedOrigins() const { return _allowedOrigins; }
    [[nodiscard]] const QStringList& allowedDomains() const { return _allowedDomains; }
    [[nodiscard]] bool useEphemeralSession() const { return _useEphemeralSession; }

    bool operator==(const WebSessionSnapshot&) const = default;

private:
    QString _baseUrl;
    QList<WebSessionCookie> _cookies;
    QStringList _allowedOrigins;
    QStringList _allowedDomains;
    bool _useEphemeralSession;
};

} // namespace orvu
