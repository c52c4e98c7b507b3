#pragma once

#include "core/instant.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace orvu {

// One Set-Cookie header as received, before any scope rule is applied. Qt's own cookie parser
// turns Max-Age into a date at parse time and normalises Domain, so the jars parse the raw
// header themselves.
struct SetCookie {
    QString name;
    QString value;
    std::optional<QString> domain; // the attribute's value as sent (trimmed), when present
    std::optional<QString> path;
    std::optional<qint64> maxAgeSeconds;
    std::optional<Instant> expires;
    bool secure = false;
    bool httpOnly = false;
    std::optional<QString> sameSite; // "lax", "strict" or "none"

    // One cookie line; nothing when it has no "name=value" pair or an empty name.
    [[nodiscard]] static std::optional<SetCookie> parse(QByteArrayView line);
    // Every cookie of the given header values, in order. Qt joins repeated Set-Cookie headers
    // with a line feed, so each value may hold several lines.
    [[nodiscard]] static QList<SetCookie> parseHeaderValues(const QList<QByteArray>& values);
};

// Whether the text holds a control character other than a tab (RFC 6265bis ignores such cookies).
[[nodiscard]] bool holdsControlCharacter(QByteArrayView bytes);

// The cookie date format of RFC 6265 section 5.1.1 (the forms servers actually send).
[[nodiscard]] std::optional<Instant> parseCookieDate(QByteArrayView text);

} // namespace orvu
