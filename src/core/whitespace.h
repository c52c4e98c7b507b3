#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

namespace orvu {

// White space as the web's regular expressions mean "\s": ASCII blanks, line and paragraph
// separators, the byte-order mark and every space separator (no-break space, ideographic
// space U+3000, ...). std::regex and QChar::isSpace disagree with it on some of these.
[[nodiscard]] constexpr bool isWebWhitespace(char16_t c)
{
    switch (c) {
    case 0x0009: case 0x000A: case 0x000B: case 0x000C: case 0x000D: case 0x0020:
    case 0x00A0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F:
    case 0x3000: case 0xFEFF:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}
[[nodiscard]] constexpr bool isWebWhitespace(QChar c) { return isWebWhitespace(c.unicode()); }

// Every run of web white space becomes one blank; leading and trailing runs go.
[[nodiscard]] QString collapseWhitespace(QStringView text);

// The same class spelled for QRegularExpression patterns ("[...]"), so patterns say "\s" exactly.
inline constexpr char webWhitespaceClass[] =
    "[\\x{0009}-\\x{000D}\\x{0020}\\x{00A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}"
    "\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]";

} // namespace orvu
