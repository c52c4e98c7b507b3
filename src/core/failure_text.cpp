/*
 * Builds log text from exceptions, passing their messages through withoutUrlQueries.
 */
#include "core/failure_text.h"

#include "core/exceptions.h"

#include <QRegularExpression>

namespace orvu {

QString withoutUrlQueries(QString text)
{
    // The capture stops at the first ? or #, so an address ending in /f?t=1#x then ends in /f?….
    static const QRegularExpression address(
        QStringLiteral(R"((https?://[^\s?#"'<>]*)[?#][^\s"'<>]*)"), QRegularExpression::CaseInsensitiveOption);
    return text.replace(address, QStringLiteral("\\1?…"));
}

QString failureText(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const OrvuError*>(&error)) {
        return withoutUrlQueries(own->message());
    }
    return withoutUrlQueries(QString::fromLocal8Bit(error.what()));
}

QString currentFailureText()
{
    try {
        // Rethrows the exception being handled to recover its type; with none active this would
        // terminate the program.
        throw;
    } catch (const std::exception& error) {
        return failureText(error);
    } catch (...) {
        return QStringLiteral("an exception of an unknown type");
    }
}

} // namespace orvu
