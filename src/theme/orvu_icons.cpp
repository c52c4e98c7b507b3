/*
 * Finds an icon font at run time and draws its glyphs, or plain symbols when none can be loaded.
 * The static methods share one cached search result, reached through family(), so font() and
 * text() agree on whether glyphs or symbols are in use. paint() combines the two, and icon() calls
 * paint() on a pixmap of its own.
 */
#include "theme/orvu_icons.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>

#include <optional>

namespace orvu {

namespace {

// Tried in this order; the first file that loads and names a family wins.
const char* const kFontPaths[] = {
    "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf",
    "/usr/share/fonts/opentype/material-design-icons-iconfont/MaterialIcons-Regular.otf",
};

struct FontState {
    // Kept apart from family because an empty family is also a result: it records that the search
    // found nothing and need not run again.
    bool resolved = false;
    QString family;
    QString overridePath;
    bool useOverride = false;
};

FontState& state()
{
    static FontState s;
    return s;
}

QString loadFamily()
{
    FontState& s = state();
    QStringList paths;
    // An override replaces the whole list. If its file is missing, neither the environment
    // variable nor the system paths are tried, and the kit draws fallback symbols.
    if (s.useOverride) {
        paths << s.overridePath;
    } else {
        const QString fromEnv = qEnvironmentVariable("ORVU_ICON_FONT");
        if (!fromEnv.isEmpty()) {
            paths << fromEnv;
        }
        for (const char* p : kFontPaths) {
            paths << QString::fromLatin1(p);
        }
    }
    for (const QString& path : paths) {
        if (path.isEmpty() || !QFile::exists(path)) {
            continue;
        }
        const int id = QFontDatabase::addApplicationFont(path);
        // A file that exists but cannot be loaded gives -1, and the search moves on to the next
        // path.
        if (id < 0) {
            continue;
        }
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty()) {
            return families.first();
        }
    }
    return {};
}

QString fallbackSymbol(char32_t codePoint)
{
    switch (codePoint) {
    case OrvuGlyph::success:
        return QStringLiteral("✓");
    case OrvuGlyph::warning:
        return QStringLiteral("!");
    case OrvuGlyph::danger:
        return QStringLiteral("✕");
    case OrvuGlyph::info:
        return QStringLiteral("i");
    case OrvuGlyph::neutral:
        return QStringLiteral("•");
    case OrvuGlyph::empty:
        return QStringLiteral("○");
    case OrvuGlyph::close:
        return QStringLiteral("×");
    case OrvuGlyph::face:
        return QStringLiteral("☺");
    case OrvuGlyph::fingerprint:
        return QStringLiteral("◎");
    case OrvuGlyph::lock:
        return QStringLiteral("▣");
    case OrvuGlyph::back:
        return QStringLiteral("←");
    case OrvuGlyph::chevronRight:
        return QStringLiteral("›");
    case OrvuGlyph::chevronLeft:
        return QStringLiteral("‹");
    default:
        return QStringLiteral("□");
    }
}

} // namespace

bool OrvuIcons::available() { return !family().isEmpty(); }

QString OrvuIcons::family()
{
    FontState& s = state();
    // The font database needs a running application. A call made before that returns an empty
    // family but leaves resolved false, so a later call still searches.
    if (!s.resolved && QGuiApplication::instance()) {
        s.family = loadFamily();
        s.resolved = true;
    }
    return s.family;
}

QFont OrvuIcons::font(int pixelSize)
{
    QFont f = QGuiApplication::font();
    const QString fam = family();
    if (!fam.isEmpty()) {
        f = QFont(fam);
        // Stops Qt from filling a missing glyph from another font. The fallback symbols are drawn
        // in the application font, where merging stays on, so another font may supply them.
        f.setStyleStrategy(QFont::NoFontMerging);
    }
    // Qt rejects pixel sizes of 0 or less.
    f.setPixelSize(std::max(1, pixelSize));
    return f;
}

QString OrvuIcons::text(char32_t codePoint)
{
    if (!available()) {
        return fallbackSymbol(codePoint);
    }
    return QString::fromUcs4(&codePoint, 1);
}

void OrvuIcons::paint(QPainter& painter, const QRectF& rect, char32_t codePoint, const QColor& color, int pixelSize)
{
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font(pixelSize));
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, text(codePoint));
    painter.restore();
}

QIcon OrvuIcons::icon(char32_t codePoint, const QColor& color, int pixelSize)
{
    // A size of 24 gives 48 by 48 device pixels. With the ratio of 2 set before painting starts,
    // the painter still works in coordinates from 0 to 24.
    QPixmap pixmap(pixelSize * 2, pixelSize * 2);
    pixmap.setDevicePixelRatio(2);
    // A new pixmap has undefined contents, so it must be cleared before the glyph is drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(painter, QRectF(0, 0, pixelSize, pixelSize), codePoint, color, pixelSize);
    return QIcon(pixmap);
}

void OrvuIcons::setFontPathForTesting(const QString& path)
{
    FontState& s = state();
    s.useOverride = !path.isEmpty();
    s.overridePath = path;
    // Makes the next family() call search again. Fonts handed out earlier keep their old family.
    s.resolved = false;
    s.family.clear();
}

} // namespace orvu
