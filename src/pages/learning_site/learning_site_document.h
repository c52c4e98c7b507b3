#pragma once

#include <QString>

namespace orvu {

// HTML that the learning site supplies (assignment instructions, folder descriptions), wrapped
// into a small styled document for the in-app web view. The document's content-security policy
// lets no script run and loads images and media only inline or from the site itself.
namespace LearningSiteDocument {

// "data: <origin>" for a base URL with a scheme and a host, else "data:".
[[nodiscard]] QString mediaSources(const QString& baseUrl);
[[nodiscard]] QString contentSecurityPolicy(const QString& baseUrl);
[[nodiscard]] QString build(const QString& bodyHtml, const QString& baseUrl);
// "data:text/html;charset=utf-8," and the document percent-encoded as a URI component.
[[nodiscard]] QString dataUrl(const QString& document);

} // namespace LearningSiteDocument

} // namespace orvu
