/*
 * Writes a cookie as a JSON map and builds the snapshot, dropping unfit cookies once at
 * construction, so cookies() may return fewer than were passed in.
 */
#include "models/web/web_session_snapshot.h"

namespace orvu {

Json WebSessionCookie::toMap() const
{
    Json map = Json::object();
    map["name"] = name.toStdString();
    map["value"] = value.toStdString();
    map["domain"] = domain.toStdString();
    map["path"] = path.toStdString();
    map["hostOnly"] = hostOnly;
    map["secure"] = secure;
    map["httpOnly"] = httpOnly;
    // Unset optionals are written as null, so the key is present either way.
    map["sameSite"] = sameSite ? Json(sameSite->toStdString()) : Json(nullptr);
    map["expiresAt"] = expiresAt ? Json(expiresAt->millisecondsSinceEpoch()) : Json(nullptr);
    return map;
}

// The default origin list copies _baseUrl, which must stay declared before _allowedOrigins to be
// initialised by then. An empty list given explicitly stays empty.
WebSessionSnapshot::WebSessionSnapshot(QString baseUrl, QList<WebSessionCookie> cookies, Options options)
    : _baseUrl(std::move(baseUrl))
    , _cookies(std::move(cookies))
    , _allowedOrigins(options.allowedOrigins ? std::move(*options.allowedOrigins) : QStringList { _baseUrl })
    , _allowedDomains(std::move(options.allowedDomains))
    , _useEphemeralSession(options.useEphemeralSession)
{
    // A cookie with a control character in its name or value is never handed to a web view.
    _cookies.removeIf([](const WebSessionCookie& cookie) {
        for (const QString* text : { &cookie.name, &cookie.value }) {
            for (const QChar c : *text) {
                // Tab is the one control character let through; a line feed or 0x7f drops the
                // cookie.
                if ((c.unicode() < 0x20 && c != u'\t') || c.unicode() == 0x7f) {
                    return true;
                }
            }
        }
        return false;
    });
}

} // namespace orvu
