#pragma once

#include <QString>
#include <QStringView>
#include <QUrl>

// Cookie scope rules shared by the learning-site web-session jar and the university-systems jar.
namespace orvu {

// The path a cookie without a usable Path attribute belongs to: the request path up to (not
// including) its last "/", or "/" when that would be empty or the path does not start with "/".
[[nodiscard]] QString cookieDefaultPath(const QUrl& requestUri);

// host equals domain, or host ends with "." followed by domain (both already lower-case).
[[nodiscard]] bool cookieDomainMatches(QStringView host, QStringView domain);

// An empty request path counts as "/"; "/mis" matches "/mis" and "/mis/x" but not "/mist".
[[nodiscard]] bool cookiePathMatches(QStringView requestPath, QStringView cookiePath);

// The path of a URI as a cookie sees it (percent-encoded, as sent on the wire).
[[nodiscard]] QString cookieRequestPath(const QUrl& uri);

} // namespace orvu
