/*
 * Pins the theme's colours, sizes, typography, widget lookup and icon glyphs to literal tables.
 * Pointers to members let one loop read the same field from the light, dark and monochrome token
 * sets, so a new token needs a row in a table rather than new test code. Later tests follow those
 * tokens into the colour scheme, the palette and the style sheet. The font tests compare rendered
 * images, because a missing glyph still draws something.
 */
#include "theme/app_theme.h"
#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace orvu;

namespace {

// The name only labels failures; the member pointer selects the field, and one row serves both
// brightnesses.
struct ColorRow {
    const char* name;
    QRgb OrvuThemeExtension::*field;
    QRgb light;
    QRgb dark;
};

// Brand, success, warning, danger and info are the same in both sets. Their soft variants and the
// neutral colours differ.
const ColorRow kColors[] = {
    { "brand", &OrvuThemeExtension::brand, 0xFF005BAC, 0xFF005BAC },
    { "canvas", &OrvuThemeExtension::canvas, 0xFFF4F7FA, 0xFF0B1119 },
    { "surface", &OrvuThemeExtension::surface, 0xFFFFFFFF, 0xFF121B27 },
    { "surfaceMuted", &OrvuThemeExtension::surfaceMuted, 0xFFE9EEF5, 0xFF182536 },
    { "border", &OrvuThemeExtension::border, 0xFFCBD5E1, 0xFF2B3B50 },
    { "textPrimary", &OrvuThemeExtension::textPrimary, 0xFF0F172A, 0xFFF4F7FB },
    { "textSecondary", &OrvuThemeExtension::textSecondary, 0xFF526174, 0xFFC2CDDA },
    { "textMuted", &OrvuThemeExtension::textMuted, 0xFF69778A, 0xFF93A1B2 },
    { "success", &OrvuThemeExtension::success, 0xFF147D4C, 0xFF147D4C },
    { "successSoft", &OrvuThemeExtension::successSoft, 0xFFE4F6ED, 0xFF123728 },
    { "warning", &OrvuThemeExtension::warning, 0xFF9A6400, 0xFF9A6400 },
    { "warningSoft", &OrvuThemeExtension::warningSoft, 0xFFFFF3D1, 0xFF3D2C0B },
    { "danger", &OrvuThemeExtension::danger, 0xFFC62828, 0xFFC62828 },
    { "dangerSoft", &OrvuThemeExtension::dangerSoft, 0xFFFFE3E3, 0xFF3F1718 },
    { "info", &OrvuThemeExtension::info, 0xFF006B8F, 0xFF006B8F },
    { "infoSoft", &OrvuThemeExtension::infoSoft, 0xFFE0F5FC, 0xFF102F3C },
};

// Rows are matched to kColors by comparing member pointers, so no name is needed and the order is
// free.
struct MonoRow {
    QRgb OrvuThemeExtension::*field;
    QRgb light;
    QRgb dark;
};

// Success, warning, danger and their soft variants are left out on purpose: the monochrome test
// takes an absent row to mean that the base colour stays.
const MonoRow kMono[] = {
    { &OrvuThemeExtension::brand, 0xFF171715, 0xFFF2F2ED },
    { &OrvuThemeExtension::canvas, 0xFFF4F4F1, 0xFF10100E },
    { &OrvuThemeExtension::surface, 0xFFFFFFFF, 0xFF191917 },
    { &OrvuThemeExtension::surfaceMuted, 0xFFECECE8, 0xFF252522 },
    { &OrvuThemeExtension::border, 0xFFD2D2CC, 0xFF3B3B36 },
    { &OrvuThemeExtension::textPrimary, 0xFF171715, 0xFFF3F3EF },
    { &OrvuThemeExtension::textSecondary, 0xFF60605B, 0xFFB7B7AF },
    { &OrvuThemeExtension::textMuted, 0xFF797973, 0xFF91918A },
    { &OrvuThemeExtension::info, 0xFF171715, 0xFFF3F3EF },
    { &OrvuThemeExtension::infoSoft, 0xFFE5E5E0, 0xFF30302C },
};

// The const after the star makes the array entries themselves constant. Entries pair with
// kNumberValues by index.
double OrvuThemeExtension::*const kNumbers[] = {
    &OrvuThemeExtension::spaceXs,
    &OrvuThemeExtension::spaceSm,
    &OrvuThemeExtension::spaceMd,
    &OrvuThemeExtension::spaceLg,
    &OrvuThemeExtension::spaceXl,
    &OrvuThemeExtension::spaceXxl,
    &OrvuThemeExtension::radiusSm,
    &OrvuThemeExtension::radiusMd,
    &OrvuThemeExtension::radiusLg,
    &OrvuThemeExtension::minTouchTarget,
};
// Must keep the order and length of kNumbers: index 6 is radiusSm with 10, index 9 is
// minTouchTarget with 48. The loop takes its bound from kNumbers, so a missing value here would be
// read past the end.
const double kNumberValues[] = { 4, 8, 12, 16, 24, 32, 10, 12, 20, 48 };

} // namespace

TEST(ThemeTokens, BaseSetsMatchTheTable)
{
    for (const auto& row : kColors) {
        EXPECT_EQ(tokens::light.*row.field, row.light) << row.name;
        EXPECT_EQ(tokens::dark.*row.field, row.dark) << row.name;
    }
    // Sizes are the same in light and dark, so one list of values serves both sets.
    for (size_t i = 0; i < std::size(kNumbers); ++i) {
        EXPECT_EQ(tokens::light.*kNumbers[i], kNumberValues[i]);
        EXPECT_EQ(tokens::dark.*kNumbers[i], kNumberValues[i]);
    }
    // Ties the ready-made themes to the token sets checked above, so a theme cannot carry altered
    // tokens.
    EXPECT_EQ(AppTheme::light().extension, tokens::light);
    EXPECT_EQ(AppTheme::dark().extension, tokens::dark);
}

TEST(ThemeTokens, MonochromeReplacesTenColoursAndKeepsTheRest)
{
    for (Brightness b : { Brightness::light, Brightness::dark }) {
        const OrvuThemeExtension mono = AppTheme::monochromeTokens(b);
        const OrvuThemeExtension& base = b == Brightness::light ? tokens::light : tokens::dark;
        for (const auto& row : kColors) {
            // Stays null when kMono has no row for the field. In dark, canvas finds its row and
            // expects 0xFF10100E, while danger finds none and expects the base 0xFFC62828.
            const MonoRow* replaced = nullptr;
            for (const auto& m : kMono) {
                if (m.field == row.field) {
                    replaced = &m;
                }
            }
            const QRgb expected
                = replaced ? (b == Brightness::light ? replaced->light : replaced->dark) : base.*row.field;
            EXPECT_EQ(mono.*row.field, expected) << row.name;
        }
        for (auto field : kNumbers) {
            EXPECT_EQ(mono.*field, base.*field);
        }
    }
}

TEST(ThemeTokens, MonochromeSchemeOverrides)
{
    const OrvuThemeData dark = AppTheme::monochrome(Brightness::dark);
    // Primary, secondary and onSurface carry the monochrome values of brand, textSecondary and
    // textPrimary.
    EXPECT_EQ(dark.colorScheme.primary.rgba(), 0xFFF2F2EDu);
    EXPECT_EQ(dark.colorScheme.onPrimary.rgba(), 0xFF171715u);
    EXPECT_EQ(dark.colorScheme.secondary.rgba(), 0xFFB7B7AFu);
    EXPECT_EQ(dark.colorScheme.surface.rgba(), 0xFF191917u);
    EXPECT_EQ(dark.colorScheme.onSurface.rgba(), 0xFFF3F3EFu);
    const OrvuThemeData light = AppTheme::monochrome(Brightness::light);
    EXPECT_EQ(light.colorScheme.primary.rgba(), 0xFF171715u);
    // The text colour on primary flips with the theme: white on the near-black light primary,
    // near-black on the pale dark one.
    EXPECT_EQ(light.colorScheme.onPrimary.rgba(), 0xFFFFFFFFu);
}

TEST(ThemeTokens, SchemeOverridesAndSeedStayBlueForEveryTheme)
{
    const double seedHue = hueOf(QColor::fromRgb(AppTheme::kSeedColor));
    const OrvuThemeData themes[] = { AppTheme::light(), AppTheme::dark(), AppTheme::monochrome(Brightness::light),
        AppTheme::monochrome(Brightness::dark) };
    // The monochrome themes are included because their grey brand must not leak into the roles
    // that come from the seed.
    for (const auto& theme : themes) {
        // Dereferencing needs a theme with tokens, which all four here have.
        const OrvuThemeExtension& t = *theme.extension;
        EXPECT_EQ(theme.colorScheme.error.rgba(), t.danger);
        EXPECT_EQ(theme.colorScheme.errorContainer.rgba(), t.dangerSoft);
        EXPECT_EQ(theme.colorScheme.outline.rgba(), t.border);
        EXPECT_EQ(theme.colorScheme.onError.rgba(), 0xFFFFFFFFu);
        // Roles the build leaves alone come from the blue seed, whatever the tokens say.
        for (const QColor& role : { theme.colorScheme.primaryContainer, theme.colorScheme.secondaryContainer,
                 theme.colorScheme.inversePrimary }) {
            EXPECT_LT(std::abs(hueOf(role) - seedHue), 15.0) << role.name().toStdString();
        }
        // Hue means little for a near-grey colour, so the hue check above needs this lower bound
        // on chroma to prove the container is really coloured.
        EXPECT_GT(chromaOf(theme.colorScheme.primaryContainer), 10.0);
    }
    // Light and monochrome light share the seed and the brightness, so this role must be
    // identical, not just similar.
    EXPECT_EQ(AppTheme::light().colorScheme.primaryContainer,
        AppTheme::monochrome(Brightness::light).colorScheme.primaryContainer);
    EXPECT_GT(AppTheme::light().colorScheme.primaryContainer.lightness(),
        AppTheme::dark().colorScheme.primaryContainer.lightness());
}

TEST(ThemeTokens, CopyWithReplacesOnlyGivenFields)
{
    // Fields not named in the braces keep their old value.
    const OrvuThemeExtension changed = tokens::light.copyWith({ .brand = 0xFF112233, .radiusLg = 30 });
    EXPECT_EQ(changed.brand, 0xFF112233u);
    EXPECT_EQ(changed.radiusLg, 30);
    // Putting the two fields back and comparing whole sets proves that no other field was touched,
    // without listing them.
    EXPECT_EQ(changed.copyWith({ .brand = tokens::light.brand, .radiusLg = 20 }), tokens::light);
    EXPECT_EQ(tokens::light.copyWith({}), tokens::light);
}

TEST(ThemeTokens, LerpEndsAreExactAndMiddleIsChannelwise)
{
    EXPECT_EQ(tokens::light.lerp(tokens::dark, 0.0), tokens::light);
    EXPECT_EQ(tokens::light.lerp(tokens::dark, 1.0), tokens::dark);
    // Without a target there is nothing to blend towards, so the start set comes back whatever the
    // fraction.
    EXPECT_EQ(tokens::light.lerp(std::nullopt, 0.7), tokens::light);
    const OrvuThemeExtension wide = tokens::light.copyWith({ .spaceXs = 10 });
    // Half way from 4 to 10 is 7. The light canvas 0xFFF4F7FA fades to all zeros, so alpha 255
    // gives 127.5, rounded to 128, red 244 gives 122 and blue 250 gives 125. Each channel is
    // halved on its own, not weighted by alpha.
    const OrvuThemeExtension mid = tokens::light.lerp(wide.copyWith({ .canvas = 0x00000000 }), 0.5);
    EXPECT_EQ(mid.spaceXs, 7.0);
    EXPECT_EQ(qAlpha(mid.canvas), 128);
    EXPECT_EQ(qRed(mid.canvas), 122);
    EXPECT_EQ(qBlue(mid.canvas), 125);
}

TEST(ThemeTokens, TypographyTable)
{
    // Two colours that cannot be confused show which of the two arguments each style picked up.
    const OrvuTextTheme t = OrvuTypographyTokens::textTheme(Qt::red, Qt::blue);
    struct Row {
        const OrvuTextStyle* style;
        int size, weight;
        // Empty means the style sets no letter spacing at all, which does not compare equal to a
        // spacing of 0.
        std::optional<double> spacing;
        double height;
        bool primary;
    };
    const std::optional<double> none;
    // The last column is true for styles in the first colour. Only bodyMedium, bodySmall and
    // labelSmall take the second.
    const Row rows[] = {
        { &t.displaySmall, 28, 700, -0.4, 1.16, true },
        { &t.headlineSmall, 24, 700, -0.2, 1.18, true },
        { &t.titleLarge, 22, 700, -0.1, 1.22, true },
        { &t.titleMedium, 18, 700, none, 1.28, true },
        { &t.titleSmall, 16, 700, none, 1.32, true },
        { &t.bodyLarge, 16, 400, none, 1.45, true },
        { &t.bodyMedium, 14, 400, none, 1.45, false },
        { &t.bodySmall, 12, 400, none, 1.4, false },
        { &t.labelLarge, 14, 700, none, 1.25, true },
        { &t.labelMedium, 12, 700, none, 1.25, true },
        { &t.labelSmall, 12, 700, 0.2, 1.25, false },
    };
    for (const auto& r : rows) {
        EXPECT_EQ(r.style->size, r.size);
        EXPECT_EQ(r.style->weight, r.weight);
        EXPECT_EQ(r.style->letterSpacing, r.spacing);
        EXPECT_DOUBLE_EQ(r.style->height, r.height);
        EXPECT_EQ(r.style->color, r.primary ? QColor(Qt::red) : QColor(Qt::blue));
        const QFont f = r.style->font();
        // Sizes are set in pixels; a font sized in points would report -1 here.
        EXPECT_EQ(f.pixelSize(), r.size);
        EXPECT_EQ(f.weight(), r.weight);
        // No family is ever chosen: the platform default stays.
        EXPECT_EQ(f.family(), QFont().family());
    }
}

TEST(ThemeLookup, NearestThemeAndLightFallback)
{
    // The children belong to root, which sits on the stack and deletes them when the test ends.
    QWidget root;
    auto* child = new QWidget(&root);
    auto* grandChild = new QWidget(child);
    // With no theme installed on any ancestor, the lookup falls back to the light tokens.
    EXPECT_EQ(orvuTheme(grandChild), tokens::light);

    OrvuTheme::install(&root, std::make_shared<OrvuThemeData>(AppTheme::dark()));
    EXPECT_EQ(orvuTheme(grandChild), tokens::dark);
    // Comparing addresses shows that both widgets read one shared token set and not equal copies.
    EXPECT_EQ(&orvuTheme(grandChild), &orvuTheme(child));

    // A bare theme without tokens, even a dark one, reads the light set.
    OrvuThemeData bare = AppTheme::dark();
    bare.extension.reset();
    OrvuTheme::install(child, std::make_shared<OrvuThemeData>(bare));
    // The nearest theme wins even without tokens: the lookup does not go on to the dark tokens on
    // root but uses the light fallback.
    EXPECT_EQ(orvuTheme(grandChild), tokens::light);
    // The full theme lookup still returns the bare theme, so its brightness says dark while the
    // tokens read light.
    EXPECT_TRUE(OrvuTheme::of(grandChild).isDark());
    // Installing on the child leaves its parent's lookup unchanged.
    EXPECT_EQ(orvuTheme(&root), tokens::dark);
}

TEST(ThemeLookup, PaletteAndStyleSheetComeFromTokens)
{
    const OrvuThemeData theme = AppTheme::dark();
    const QPalette p = theme.palette();
    EXPECT_EQ(p.color(QPalette::Window).rgba(), tokens::dark.canvas);
    EXPECT_EQ(p.color(QPalette::Base).rgba(), tokens::dark.surface);
    EXPECT_EQ(p.color(QPalette::WindowText).rgba(), tokens::dark.textPrimary);
    EXPECT_EQ(p.color(QPalette::PlaceholderText).rgba(), tokens::dark.textMuted);
    const QString sheet = theme.styleSheet();
    // Brand 0xFF005BAC written in decimal: 0x5B is 91 and 0xAC is 172. The match is on exact text,
    // so spacing and the three decimals count too.
    EXPECT_TRUE(sheet.contains(QStringLiteral("rgba(0, 91, 172, 1.000)"))) << "brand focus outline";
    EXPECT_TRUE(sheet.contains(QStringLiteral("#orvu-navigation-rail")));
    EXPECT_TRUE(sheet.contains(QStringLiteral("QScrollBar:vertical { background: transparent; width: 7px;")));
    // The scrollbar thumb: text muted at 34 %, 62 % while hovered.
    EXPECT_NEAR(theme.scrollbar.thumb.alphaF(), 0.34, 0.01);
    // The tolerance leaves room for alpha being stored in steps: with 8 bits, 0.62 becomes 158 /
    // 255, about 0.6196.
    EXPECT_NEAR(theme.scrollbar.thumbHovered.alphaF(), 0.62, 0.01);
    EXPECT_NEAR(theme.dialog.barrierColor.alphaF(), 0.52, 0.01);
    // A family in the sheet would override the platform font that the text styles leave in place.
    EXPECT_FALSE(sheet.contains(QStringLiteral("font-family")));
}

namespace {

// Size, format and colours are fixed, so two results differ only through the font and the text,
// and comparing the images compares the glyphs.
QImage renderText(const QFont& font, const QString& text)
{
    QImage image(48, 48, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so without the fill even two equal glyphs could compare
    // as different.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignCenter, text);
    return image;
}

} // namespace

TEST(ThemeFonts, ChineseGlyphsAreReal)
{
    QFont font;
    font.setPixelSize(32);
    // Without a Chinese font both characters would usually be drawn as the same placeholder box,
    // and the images would be equal.
    EXPECT_NE(renderText(font, QStringLiteral("中")), renderText(font, QStringLiteral("课")));
}

TEST(ThemeFonts, IconFontGivesEachRoleItsOwnGlyph)
{
    // Stops the test at once, since without the icon font the roles turn into fallback symbols and
    // the checks below would say nothing about icons.
    ASSERT_TRUE(OrvuIcons::available()) << "fonts-material-design-icons-iconfont is not installed";
    const char32_t roles[] = { OrvuGlyph::success, OrvuGlyph::warning, OrvuGlyph::danger, OrvuGlyph::info,
        OrvuGlyph::neutral, OrvuGlyph::empty, OrvuGlyph::close, OrvuGlyph::face, OrvuGlyph::fingerprint };
    const QFontMetricsF metrics(OrvuIcons::font(24));
    std::vector<QImage> images;
    for (char32_t role : roles) {
        // Checks the font itself for the code point, because drawing could quietly take a glyph
        // from another font.
        EXPECT_TRUE(metrics.inFontUcs4(uint(role))) << std::hex << uint(role);
        images.push_back(renderText(OrvuIcons::font(32), OrvuIcons::text(role)));
    }
    for (size_t i = 0; i < images.size(); ++i) {
        // Starting at i + 1 compares each pair once and never an image with itself: nine roles
        // make 36 pairs.
        for (size_t j = i + 1; j < images.size(); ++j) {
            EXPECT_NE(images[i], images[j]) << i << " and " << j;
        }
    }
}

TEST(ThemeFonts, MissingIconFontFallsBackToSymbols)
{
    // The path is state shared by the whole process, so it has to be put back before the test
    // ends.
    OrvuIcons::setFontPathForTesting(QStringLiteral("/nonexistent/icons.ttf"));
    EXPECT_FALSE(OrvuIcons::available());
    EXPECT_EQ(OrvuIcons::text(OrvuGlyph::success), QStringLiteral("✓"));
    // Danger and close could easily share a cross as their symbol, so the fallback has to keep
    // them apart.
    EXPECT_NE(OrvuIcons::text(OrvuGlyph::danger), OrvuIcons::text(OrvuGlyph::close));
    // An empty path returns to the normal font lookup. Left out, icon tests that run later in the
    // same process would find no font.
    OrvuIcons::setFontPathForTesting({});
    EXPECT_TRUE(OrvuIcons::available());
}
