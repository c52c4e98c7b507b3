/*
 * Reduces a number to a "tel:" URL and passes it to the desktop, or to the test function when one
 * is installed. dial builds the URL through telUri first, so input without a digit or "+" ends
 * there with a log line and nothing is opened.
 */
#include "platform/phone_dialer.h"

#include <QDesktopServices>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPhoneDialer, "orvu.platform.phone")

namespace orvu {

namespace {

std::function<void(const QUrl&)>& testOpener()
{
    static std::function<void(const QUrl&)> opener;
    return opener;
}

} // namespace

QUrl PhoneDialer::telUri(const QString& number)
{
    QString kept;
    // Only ASCII digits count: "+49 (30) 12-34" becomes "+49301234", and full-width digits are
    // dropped.
    for (const QChar c : number) {
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+')) {
            kept.append(c);
        }
    }
    if (kept.isEmpty()) {
        return {};
    }
    QUrl uri;
    uri.setScheme(QStringLiteral("tel"));
    uri.setPath(kept);
    return uri;
}

void PhoneDialer::dial(const QString& number)
{
    const QUrl uri = telUri(number);
    if (uri.isEmpty()) {
        qCInfo(lcPhoneDialer) << "no digits to dial";
        return;
    }
    if (testOpener()) {
        testOpener()(uri);
        return;
    }
    if (!QDesktopServices::openUrl(uri)) {
        qCInfo(lcPhoneDialer) << "the desktop has no handler for telephone links";
    }
}

void PhoneDialer::setOpenerForTesting(std::function<void(const QUrl&)> opener) { testOpener() = std::move(opener); }

} // namespace orvu
