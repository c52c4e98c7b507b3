#pragma once

#include <QChar>
#include <QRegularExpression>
#include <QString>
#include <QStringView>

namespace orvu {

// White space as the web's regular expressions mean "\s": ASCII blanks, line and paragraph
// separators, the byte-order mark and every space separator (no-break space, ideographic
// space U+3000, ...). std::regex and QChar::isSpace disagree with it on some of these.
[[nodiscard]] constexpr bool isWebWhitespace(char16_t c)
{
    switch (c) {
    case 0x0009:
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0020:
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}
[[nodiscard]] constexpr bool isWebWhitespace(QChar c) { return isWebWhitespace(c.unicode()); }

// Every run of web white space becomes one blank; leading and trailing runs go.
[[nodiscard]] QString collapseWhitespace(QStringView text);

// A pattern written as for the web's regular expressions, compiled so that it means the same:
// "\s" is the set above (PCRE's leaves out U+00A0 and U+3000) and "$" is the end of the text (PCRE's
// also matches before a final newline). \d, \w and \b stay ASCII, as there. The pattern must not
// use "$" or "\s" in any other sense (escaped, inside a class).
[[nodiscard]] QRegularExpression webRegularExpression(QString pattern, QRegularExpression::PatternOptions options = {});

} // namespace orvu
