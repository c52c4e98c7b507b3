#pragma once

#include <QString>
#include <QUrl>

namespace orvu {

// The port a URL talks to: its explicit port, else 80 for http and 443 for https, else -1.
[[nodiscard]] int effectiveUrlPort(const QUrl& url);

// Both trimmed texts are http(s) URLs with a host; schemes and hosts equal ignoring case and
// effective ports equal.
[[nodiscard]] bool urlsHaveSameOrigin(const QString& a, const QString& b);

} // namespace orvu
