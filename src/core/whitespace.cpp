/*
 * Collapses white space in one pass over the text, and adapts web patterns by plain text
 * replacement before compiling them.
 */
#include "core/whitespace.h"

namespace orvu {

QString collapseWhitespace(QStringView text)
{
    QString result;
    result.reserve(text.size());
    bool pendingBlank = false;
    for (const QChar c : text) {
        if (isWebWhitespace(c)) {
            // Only noted here and written before the next kept character, so leading and trailing
            // runs vanish: " a  b " gives "a b".
            pendingBlank = !result.isEmpty();
            continue;
        }
        if (pendingBlank) {
            result.append(QLatin1Char(' '));
            pendingBlank = false;
        }
        result.append(c);
    }
    return result;
}

QRegularExpression webRegularExpression(QString pattern, QRegularExpression::PatternOptions options)
{
    static const QLatin1String whitespaceClass(
        "[\\x{0009}-\\x{000D}\\x{0020}\\x{00A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}"
        "\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]");
    pattern.replace(QLatin1String("\\s"), whitespaceClass);
    // Escapes are not parsed: "\$" would turn into "\\z", a literal backslash and a z.
    pattern.replace(QLatin1String("$"), QLatin1String("\\z"));
    return QRegularExpression(pattern, options);
}

} // namespace orvu
