#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QRectF>
#include <QString>

class QPainter;

namespace orvu {

// Code points of the line-icon font (Material Icons) for the kit's roles; each role has its own glyph.
namespace OrvuGlyph {
inline constexpr char32_t success = 0xE92D; // check_circle_outline
inline constexpr char32_t warning = 0xF083; // warning_amber
inline constexpr char32_t danger = 0xE001; // error_outline
inline constexpr char32_t info = 0xE88F; // info_outline
inline constexpr char32_t neutral = 0xE7F5; // notifications_none
inline constexpr char32_t empty = 0xE156; // inbox
inline constexpr char32_t close = 0xE5CD; // close
inline constexpr char32_t face = 0xE87C; // face
inline constexpr char32_t fingerprint = 0xE90D;
inline constexpr char32_t lock = 0xE899; // lock_outline
inline constexpr char32_t back = 0xE5C4; // arrow_back
inline constexpr char32_t chevronRight = 0xE5CC;
inline constexpr char32_t chevronLeft = 0xE5CB;
} // namespace OrvuGlyph

// The icon font, loaded once at run time from the system's font directory. When it is missing the
// kit still draws: each known glyph falls back to a symbol of the default font.
class OrvuIcons {
public:
    [[nodiscard]] static bool available();
    [[nodiscard]] static QString family();
    [[nodiscard]] static QFont font(int pixelSize);
    // The text to draw for a code point in font(): the glyph itself or its fallback symbol.
    [[nodiscard]] static QString text(char32_t codePoint);
    static void paint(QPainter& painter, const QRectF& rect, char32_t codePoint, const QColor& color, int pixelSize);
    // The glyph as an icon of pixelSize logical pixels (drawn at twice the resolution), for buttons.
    [[nodiscard]] static QIcon icon(char32_t codePoint, const QColor& color, int pixelSize);
    // For tests and the host: use this font file instead of the system's (empty restores the search).
    static void setFontPathForTesting(const QString& path);
};

} // namespace orvu
