#pragma once

#include "models/web/web_session_snapshot.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace orvu {

// The university system an authenticated official page belongs to.
enum class OfficialWebTarget { mis, portal };

// Which web pages may open inside the application, and how their web sessions look.
// Every refusal is a FormatException whose message callers show unchanged; a malformed
// configuration value raises its own FormatException when the policy first needs it.
class OfficialUrlPolicy {
public:
    OfficialUrlPolicy() = delete;

    // An https page of the MIS, the portal or any university host (port 443), else refused.
    [[nodiscard]] static QUrl requireOrvuUrl(const QString& text);
    // requireOrvuUrl, or else a page of the privacy policy's origin.
    [[nodiscard]] static QUrl requireTrustedPageUrl(const QString& text);
    // mis for the MIS origin, portal for the portal origin (MIS tested first), else nothing.
    [[nodiscard]] static std::optional<OfficialWebTarget> targetFor(const QUrl& url);
    // The page to open for url on target: a bare origin becomes the system's entry page.
    [[nodiscard]] static QUrl authenticatedEntryFor(OfficialWebTarget target, const QUrl& url);
    // A cookie-less, ephemeral session for a page that needs no sign-in, limited to its origin.
    [[nodiscard]] static WebSessionSnapshot publicSessionFor(const QUrl& url);

    // Origin text: lower-case scheme and host, and the port only when written.
    [[nodiscard]] static QString originOf(const QUrl& url);
    // Same scheme and host ignoring case, same port with a missing port as the scheme's default.
    [[nodiscard]] static bool isSameOrigin(const QUrl& a, const QUrl& b);
    // Port 443 and the host is the university's web domain or below it.
    [[nodiscard]] static bool isUniversityHost(const QUrl& url);
};

} // namespace orvu
