/*
 * Wraps supplied HTML into a complete page with a restrictive policy. mediaSources reduces the
 * base URL to an origin, contentSecurityPolicy builds the policy from it, and build writes that
 * policy ahead of the body. dataUrl then turns the finished text into an address.
 */
#include "pages/learning_site/learning_site_document.h"

#include <QUrl>

namespace orvu::LearningSiteDocument {

// Path and user info are dropped, so media from anywhere on the host is allowed. port() is -1 when
// the URL names none.
QString mediaSources(const QString& baseUrl)
{
    const QUrl base(baseUrl.trimmed());
    if (!base.isValid() || base.scheme().isEmpty() || base.host().isEmpty()) {
        return QStringLiteral("data:");
    }
    QString origin = base.scheme() + QStringLiteral("://") + base.host();
    if (base.port() >= 0) {
        origin += QLatin1Char(':') + QString::number(base.port());
    }
    return QStringLiteral("data: ") + origin;
}

// Scripts have no directive of their own and fall under default-src 'none'. form-action and
// base-uri do not inherit from it and must be spelled out.
QString contentSecurityPolicy(const QString& baseUrl)
{
    const QString sources = mediaSources(baseUrl);
    return QStringLiteral("default-src 'none'; img-src ") + sources + QStringLiteral("; media-src ") + sources
        + QStringLiteral("; style-src 'unsafe-inline'; font-src data:; connect-src 'none'; frame-src 'none'; "
                         "form-action 'none'; base-uri 'none'");
}

QString build(const QString& bodyHtml, const QString& baseUrl)
{
    QString document;
    document += QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
                               "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                               "<meta http-equiv=\"Content-Security-Policy\" content=\"");
    // The policy covers only what follows it, so it must precede the body. Escaping keeps a double
    // quote from ending the attribute.
    document += contentSecurityPolicy(baseUrl).toHtmlEscaped();
    document += QStringLiteral(
        "\">\n<style>\n"
        "body { margin: 0; padding: 10px; color: #1E293B; font-family: -apple-system, BlinkMacSystemFont, "
        "\"Segoe UI\", \"PingFang SC\", \"Hiragino Sans GB\", \"Microsoft YaHei\", sans-serif; font-size: 14px; "
        "line-height: 1.45; background: #FFFFFF; }\n"
        "img, video, iframe { max-width: 100%; height: auto; }\n"
        "table { width: 100%; max-width: 100%; border-collapse: collapse; }\n"
        "a { color: #1D4E89; }\n"
        "pre, code { white-space: pre-wrap; }\n"
        "</style>\n</head>\n<body>");
    document += bodyHtml;
    document += QStringLiteral("</body>\n</html>\n");
    return document;
}

// Encoding also covers "#", which the style colours contain and which would otherwise start a
// fragment and cut the document off.
QString dataUrl(const QString& document)
{
    // encodeURIComponent keeps letters, digits and -_.!~*'().
    return QStringLiteral("data:text/html;charset=utf-8,")
        + QString::fromLatin1(document.toUtf8().toPercentEncoding(QByteArrayLiteral("!~*'()")));
}

} // namespace orvu::LearningSiteDocument
