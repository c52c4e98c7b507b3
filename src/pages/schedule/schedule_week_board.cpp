/*
 * Builds the week view of a schedule, either as a column of day sections or as one painted grid.
 * The constructor settles the visible days first, then the metrics that divide the width among
 * them, and then runs one of the two builders. The grid builder turns headers, background layers,
 * holidays, meetings, deadlines and the current-time pin into items, each with its own paint
 * closure, and hands them to a single canvas. Shaped text and marker images come from caches that
 * outlive a board, so a rebuild can reuse them. A change of time within the same day replaces the
 * pin item and rebuilds nothing else.
 */
#include "pages/schedule/schedule_week_board.h"

#include "pages/schedule/schedule_cards.h"
#include "pages/schedule/schedule_grid_canvas.h"
#include "state/app_theme_mode_controller.h"
#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_icon_view.h"
#include "widgets/orvu_liquid_glass.h"
#include "widgets/orvu_notice.h"
#include "widgets/orvu_status_badge.h"
#include "widgets/orvu_text.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace orvu {

namespace {

// QColor's constructor from a QRgb drops the alpha byte; fromRgba keeps it, so a translucent value
// stays translucent.
[[nodiscard]] QColor rgba(QRgb value) { return QColor::fromRgba(value); }

// Multiplies the alpha the colour already has instead of replacing it: a colour at 0.5 with an
// opacity of 0.48 ends at 0.24.
[[nodiscard]] QColor withAlpha(QColor color, double opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

// The date part of object names and item keys; a full year-month-day keeps two days from sharing
// one.
[[nodiscard]] QString isoDate(QDate date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }

// The contrast of two opaque colours, 1 (the same) to 21, as accessibility guidelines define it.
[[nodiscard]] double contrastRatio(const QColor& a, const QColor& b)
{
    // Turns a gamma-encoded channel into linear light: a straight line near black, a power curve
    // above it.
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    // The three weights add up to 1, so white has a luminance of 1 and black of 0. Alpha is not
    // read.
    const auto luminance = [&](const QColor& c) {
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // Putting the lighter colour on top makes the order of the arguments irrelevant. The 0.05
    // keeps the divisor above zero: white on black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The text colour moved toward `toward` in small steps until it reaches `ratio` on the background;
// unchanged when it reads already.
[[nodiscard]] QColor readableOn(const QColor& text, const QColor& background, const QColor& toward, double ratio)
{
    QColor shown = text;
    // Each step mixes from the original text colour, not from the last result, so the share grows
    // evenly: 0.02, 0.04 and so on up to 1. After 50 steps the loop ends whether or not the ratio
    // was reached.
    for (int step = 1; step <= 50 && contrastRatio(shown, background) < ratio; ++step) {
        shown = scheduleMix(text, toward, step / 50.0);
    }
    return shown;
}

// Takes the family and the other traits from the theme's style for the role, then puts the
// caller's size and weight over them.
[[nodiscard]] QFont styleFont(const QWidget* context, OrvuTextRole role, double pixelSize, QFont::Weight weight)
{
    QFont font = textStyleOf(OrvuTheme::of(context).textTheme, role).font();
    // Pixel sizes are whole numbers and must be positive, so fractions are rounded: 9.8 becomes 10
    // and 6.8 becomes 7. Code that needs the real size should read it back from the font.
    font.setPixelSize(std::max(1, qRound(pixelSize)));
    font.setWeight(weight);
    return font;
}

// The lines a text takes at a width, without any limit.
[[nodiscard]] QStringList wrapLines(const QString& text, const QFont& font, double width)
{
    QStringList lines;
    QTextLayout layout(text, font);
    QTextOption option;
    // Breaks between words where it can, and inside a word when that word alone is wider than the
    // line.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A narrow column less its padding can leave a width of zero or below; the layout is given
        // at least one pixel.
        line.setLineWidth(std::max(1.0, width));
        // Trimming drops the space that a break between words leaves at the end of the line.
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

// Lines of wrapped text cut to maxLines, the last one ellipsised when cut.
[[nodiscard]] QStringList cutLines(QStringList lines, const QFont& font, double width, int maxLines)
{
    // Must be noted before the list is shortened, because afterwards nothing tells that lines were
    // lost.
    const bool cut = lines.size() > maxLines;
    lines = lines.mid(0, maxLines);
    if (cut && !lines.isEmpty()) {
        // The last kept line already fits the width, so eliding it as it stands would leave it
        // unchanged. With the ellipsis added first it either still fits and shows the mark, or is
        // shortened until it does.
        lines.last() = QFontMetricsF(font).elidedText(lines.last() + QStringLiteral("…"), Qt::ElideRight, width);
    }
    return lines;
}

// A meeting block's name and second line broken into the lines that fit its text area.
struct BlockText {
    QFont titleFont;
    QFont secondFont;
    // The two heights are those of one line, not of the whole text.
    double titleHeight = 0;
    double secondHeight = 0;
    // Where the second text starts, measured from the top of the text area.
    double secondTop = 0;
    // The strings after wrapping and cutting; the layouts below hold the same lines in the same
    // order.
    QStringList title;
    QStringList second;
    // The shaped lines, as drawn.
    QList<std::shared_ptr<const QTextLayout>> titleLayouts;
    QList<std::shared_ptr<const QTextLayout>> secondLayouts;
};

// Shaping the blocks' text was most of a paint of the grid, and every build draws the same names at
// the same sizes again: their line breaks and each line's shaped layout are kept across builds (a
// few thousand texts at most; a font or size of their own is a key of its own).
class GridTextCache {
public:
    // Returns the single-line layout of a text in a font, shaping it on the first request. The
    // shared pointer lets a caller keep its layout after the table has been emptied.
    static std::shared_ptr<const QTextLayout> line(const QString& text, const QFont& font)
    {
        QHash<QString, std::shared_ptr<const QTextLayout>>& lines = instance()._lines;
        // The separator character stands between font and text so that the end of one cannot run
        // into the start of the other.
        const QString key = font.key() + QChar(0x1f) + text;
        auto it = lines.constFind(key);
        if (it != lines.constEnd()) {
            return *it;
        }
        // A full table is emptied as a whole instead of dropping its oldest entries. Layouts still
        // held by a BlockText live on through their shared pointers.
        if (lines.size() >= kLimit) {
            lines.clear();
        }
        auto layout = std::make_shared<QTextLayout>(text, font);
        QTextOption option;
        // The text was broken into lines before it came here and must not be broken again.
        option.setWrapMode(QTextOption::ManualWrap);
        layout->setTextOption(option);
        // Without this the layout throws its shaping away at endLayout, and each draw would have
        // to shape the text anew.
        layout->setCacheEnabled(true);
        layout->beginLayout();
        QTextLine first = layout->createLine();
        if (first.isValid()) {
            // A width far beyond that of a block keeps the whole text on one line; drawLine does
            // the clipping.
            first.setLineWidth(0x01000000);
            first.setPosition(QPointF(0, 0));
        }
        layout->endLayout();
        return *lines.insert(key, std::move(layout));
    }

    template <typename Make> static std::shared_ptr<const BlockText> block(const QString& key, Make make)
    {
        // The function passed in runs on a miss alone, so the key has to name everything its
        // result depends on.
        QHash<QString, std::shared_ptr<const BlockText>>& blocks = instance()._blocks;
        auto it = blocks.constFind(key);
        if (it != blocks.constEnd()) {
            return *it;
        }
        if (blocks.size() >= kLimit) {
            blocks.clear();
        }
        return *blocks.insert(key, std::make_shared<const BlockText>(make()));
    }

private:
    // Counts entries, and holds for each of the two tables separately.
    static constexpr int kLimit = 4096;
    // Held fonts and layouts must go before the application's fonts do.
    static inline GridTextCache* _instance = nullptr;
    static void _release()
    {
        // Runs as a post routine when the application object is destroyed. The pointer is cleared
        // so that a later use would make a new cache instead of touching the deleted one.
        delete _instance;
        _instance = nullptr;
    }
    static GridTextCache& instance()
    {
        // Made on first use, and the clean-up is registered along with it. There is no lock around
        // this or the tables, so the cache has to be used from one thread.
        if (!_instance) {
            _instance = new GridTextCache;
            qAddPostRoutine(&GridTextCache::_release);
        }
        return *_instance;
    }
    QHash<QString, std::shared_ptr<const QTextLayout>> _lines;
    // Keyed by both fonts, the layout mode, the area and both texts, as layoutBlockText puts them
    // together.
    QHash<QString, std::shared_ptr<const BlockText>> _blocks;
};

// What painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, text) draws, from a kept layout.
void drawLine(QPainter& painter, const QRectF& rect, const QTextLayout& layout)
{
    if (layout.lineCount() == 0) {
        return;
    }
    // Layouts from the cache have one line at most, so the first is all there is.
    const QTextLine line = layout.lineAt(0);
    // Unrounded, as drawText centres it.
    const double height = line.ascent() + line.descent();
    const double yoff = (rect.height() - height) / 2;
    const bool clip = yoff < 0 || line.naturalTextWidth() > rect.width();
    if (clip) {
        painter.save();
        painter.setClipRect(rect, Qt::IntersectClip);
    }
    layout.draw(&painter, QPointF(rect.x(), rect.y() + yoff));
    if (clip) {
        painter.restore();
    }
}

// Stacks the lines at a fixed pitch from the top left corner. The font comes from each layout and
// the colour from the painter's pen, which the caller must set first.
void drawShapedLines(QPainter& painter, QPointF topLeft, double width,
    const QList<std::shared_ptr<const QTextLayout>>& lines, double lineHeight)
{
    for (int i = 0; i < lines.size(); ++i) {
        drawLine(painter, QRectF(topLeft.x(), topLeft.y() + i * lineHeight, width, lineHeight), *lines[i]);
    }
}

// Gives one layout for each line, in the same order, taken from the shared cache.
[[nodiscard]] QList<std::shared_ptr<const QTextLayout>> shapeLines(const QStringList& lines, const QFont& font)
{
    QList<std::shared_ptr<const QTextLayout>> shaped;
    shaped.reserve(lines.size());
    for (const QString& line : lines) {
        shaped.append(GridTextCache::line(line, font));
    }
    return shaped;
}

// Qt's raster engine hands every fill or stroke of 96 rows or more to its thread pool and waits for
// it; for the grid's tall, narrow boxes the hand-over costs more than the drawing (it was half of a
// paint of a full week). Drawn clipped to strips of fewer rows, the pixels are the same.
template <typename Draw> void drawInStrips(QPainter& painter, double top, double bottom, Draw draw)
{
    constexpr int kStripRows = 40;
    // Rounded outward to whole rows, so that a fractional top or bottom edge still falls inside a
    // strip.
    const int first = int(std::floor(top));
    const int end = int(std::ceil(bottom));
    // Low boxes are drawn in one go. On this path the pen and brush that the function sets stay on
    // the painter, while the strips below restore them, so callers must not count on either
    // afterwards.
    if (end - first < 90) {
        draw();
        return;
    }
    // Rows 0 to 100 are drawn as 0-40, 40-80 and 80-100. The function runs once for each strip and
    // must draw the same thing each time. Strips meet without overlapping, so a translucent fill
    // is not laid twice on the same row.
    for (int y = first; y < end; y += kStripRows) {
        painter.save();
        // The clip is so wide that it limits rows only, and intersecting it keeps any clip the
        // caller has set.
        painter.setClipRect(QRectF(-1e5, y, 2e5, std::min(kStripRows, end - y)), Qt::IntersectClip);
        draw();
        painter.restore();
    }
}

// Shares the height between the two texts. The second text is served first, as long as one title
// line stays free, and the title gets what is left. With a height of 60, title lines of 11.5,
// second lines of 10.35 and a gap of 4, up to 4 second lines fit; if 2 are needed, 35.3 remains,
// which is 3 title lines.
[[nodiscard]] BlockText breakBlockText(const QFont& titleFont, const QFont& secondFont, const QString& name,
    const QString& second, QSizeF area, bool compact)
{
    BlockText text;
    text.titleFont = titleFont;
    text.secondFont = secondFont;
    // Uses the font's rounded pixel size, so the line pitch matches the glyphs as drawn: 10 * 1.15
    // = 11.5 in the regular layout.
    const double tH = text.titleFont.pixelSize() * (compact ? 1.1 : 1.15);
    const double rH = text.secondFont.pixelSize() * 1.15;
    text.titleHeight = tH;
    text.secondHeight = rH;
    const double W = area.width();
    const double H = area.height();
    const QStringList titleWrapped = wrapLines(name, text.titleFont, W);
    // A name standing alone may take up to 8 lines whatever the height is; the block's painter
    // clips those that run past its edge.
    if (second.isEmpty()) {
        text.title = cutLines(titleWrapped, text.titleFont, W, 8);
        text.titleLayouts = shapeLines(text.title, text.titleFont);
        return text;
    }
    const double gapH = compact ? 2 : 4;
    const QStringList secondWrapped = wrapLines(second, text.secondFont, W);
    const int rN = int(secondWrapped.size());
    // One title line and the gap are set aside before the second lines are counted. The lower
    // bound gives the second text one line even when the height left over is negative.
    const int cap = std::clamp(int(std::floor((H - gapH - tH) / rH)), 1, 99);
    const int secondLines = std::clamp(rN, 1, cap);
    // When a single title line is taller than the area, the clamp's lower bound would exceed its
    // upper one, which std::clamp does not allow; that case is taken out first.
    const double titleSpace = tH > H ? tH : std::clamp(H - secondLines * rH - gapH, tH, H);
    const int titleLines = std::clamp(int(std::floor(titleSpace / tH)), 1, 99);
    // The number of lines the name really fills, which can be fewer than it may have.
    const int titleShown = std::min(titleLines, int(titleWrapped.size()));
    text.title = cutLines(titleWrapped, text.titleFont, W, titleLines);
    // Follows the title lines shown, not those allowed, so a short name leaves no hole: 2 lines of
    // 11.5 and a gap of 4 put the second text at 27.
    text.secondTop = titleShown * tH + gapH;
    text.second = cutLines(secondWrapped, text.secondFont, W, secondLines);
    text.titleLayouts = shapeLines(text.title, text.titleFont);
    text.secondLayouts = shapeLines(text.second, text.secondFont);
    return text;
}

// The fonts of the blocks' two lines, and a key naming both.
struct BlockFonts {
    QFont title;
    QFont second;
    QString key;
};

[[nodiscard]] BlockFonts blockFonts(const QWidget* context, bool compact)
{
    BlockFonts fonts;
    // After rounding, the name is set at 8 or 10 pixels and the second text at 7 or 9.
    fonts.title = styleFont(context, OrvuTextRole::labelMedium, compact ? 7.8 : 9.8, QFont::ExtraBold);
    fonts.second = styleFont(context, OrvuTextRole::bodySmall, compact ? 6.8 : 8.8, QFont::Bold);
    // The final letter is needed because the mode also changes the title's line pitch and the gap,
    // which the fonts alone do not tell.
    fonts.key = fonts.title.key() + QChar(0x1f) + fonts.second.key() + (compact ? u'c' : u'r');
    return fonts;
}

[[nodiscard]] std::shared_ptr<const BlockText> layoutBlockText(
    const BlockFonts& fonts, const QString& name, const QString& second, QSizeF area, bool compact)
{
    // Sizes enter the key as whole 64ths of a pixel, 100.5 as 6432, so differences too small to
    // matter share an entry. The texts come last, each behind a separator.
    const QString key = fonts.key + QChar(0x1f) + QString::number(qRound(area.width() * 64)) + u'x'
        + QString::number(qRound(area.height() * 64)) + QChar(0x1f) + name + QChar(0x1f) + second;
    // Capturing by reference is fine here, as the cache calls the function before it returns and
    // does not keep it.
    return GridTextCache::block(
        key, [&] { return breakBlockText(fonts.title, fonts.second, name, second, area, compact); });
}

void drawRoundMarker(QPainter& painter, const QRectF& box, double diameter, const QColor& color, char32_t glyph,
    int glyphSize, bool compact)
{
    const QRectF circle(box.center().x() - diameter / 2, box.center().y() - diameter / 2, diameter, diameter);
    const double blur = compact ? 6 : 8;
    // The shadow is three faint discs drawn from the largest to the smallest, growing by 3, 2 and
    // 1 pixels in compact mode and moved down by 2. Where they overlap their alpha adds up, so the
    // shadow fades outward.
    for (int i = 3; i >= 1; --i) {
        const double grow = blur * i / 6.0;
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(color, 0.28 / 3));
        painter.drawEllipse(circle.translated(0, 2).adjusted(-grow, -grow, grow, grow));
    }
    // The pen is still off from the loop above, so the disc has no outline.
    painter.setBrush(color);
    painter.drawEllipse(circle);
    OrvuIcons::paint(painter, circle, glyph, Qt::white, glyphSize);
}

// A week can hold a hundred markers of a few looks: each look is drawn once into an image and
// copied from then on (the shadow rings are what costs).
void paintRoundMarker(QPainter& painter, const QRectF& box, double diameter, const QColor& color, char32_t glyph,
    int glyphSize, bool compact)
{
    // A screen with another pixel ratio needs an image of its own, which is why the ratio is also
    // part of the key.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize size = box.size().toSize();
    // Must name each input that changes the picture. A new parameter of drawRoundMarker belongs
    // here as well, or markers of different looks would share one image.
    const QString key = QStringLiteral("schedule-marker-%1-%2-%3-%4-%5-%6-%7x%8")
                            .arg(color.rgba(), 0, 16)
                            .arg(diameter)
                            .arg(quint32(glyph))
                            .arg(glyphSize)
                            .arg(compact)
                            .arg(ratio)
                            .arg(size.width())
                            .arg(size.height());
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        // Allocated in device pixels: a box of 48 at a ratio of 2 becomes an image of 96. The
        // ratio is set before painting starts, so that the drawing can go on in logical units.
        pixmap = QPixmap(size * ratio);
        pixmap.setDevicePixelRatio(ratio);
        // A new pixmap has undefined content; the area around the disc has to be cleared.
        pixmap.fill(Qt::transparent);
        QPainter image(&pixmap);
        image.setRenderHint(QPainter::Antialiasing);
        drawRoundMarker(image, QRectF(QPointF(0, 0), box.size()), diameter, color, glyph, glyphSize, compact);
        // The painter must let go of the pixmap before it is copied into the cache.
        image.end();
        // The cache may refuse or later evict the image. The local pixmap is drawn either way, and
        // a lost one is made again at the next paint.
        QPixmapCache::insert(key, pixmap);
    }
    painter.drawPixmap(box.topLeft(), pixmap);
}

// Notices the end of a horizontal drag anywhere over the list and its children.
class SwipeFilter : public QObject {
public:
    SwipeFilter(std::function<void(double)> onSwipe, QObject* parent)
        : QObject(parent)
        , _onSwipe(std::move(onSwipe))
    {
    }

protected:
    // Follows one drag from press to release and reports its final speed. Events are watched and
    // passed on, not swallowed, so taps on the cards keep working.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                // Global positions are used because the filter sits on many widgets, whose local
                // coordinates cannot be compared.
                _startX = _lastX = mouse->globalPosition().x();
                _clock.start();
                _lastMs = 0;
                _velocity = 0;
                _tracking = true;
            }
            break;
        }
        case QEvent::MouseMove:
            if (_tracking) {
                _sample(static_cast<QMouseEvent*>(event)->globalPosition().x());
            }
            break;
        case QEvent::MouseButtonRelease:
            if (_tracking) {
                // Cleared before the callback runs. When a child ignores the release, Qt passes it
                // on to a parent that is filtered too, and this keeps the swipe from being
                // reported twice.
                _tracking = false;
                _sample(static_cast<QMouseEvent*>(event)->globalPosition().x());
                const double distance = _lastX - _startX;
                // Movement of less than 24 pixels counts as a tap or a slip of the hand. The
                // callback receives the speed, not the distance; it is positive toward the right.
                if (std::abs(distance) >= 24 && _onSwipe) {
                    _onSwipe(_velocity);
                }
            }
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Takes the speed between the last two positions, in pixels per second.
    void _sample(double x)
    {
        // At least one millisecond after the previous sample, so that two events within the same
        // tick do not divide by zero.
        const qint64 ms = std::max<qint64>(_clock.elapsed(), _lastMs + 1);
        _velocity = (x - _lastX) / double(ms - _lastMs) * 1000.0;
        // A release usually comes at the place of the last move, which would give a speed of zero.
        // The average since the press stands in: 40 pixels in 200 ms give 200 pixels per second.
        if (x == _lastX) {
            _velocity = (x - _startX) / double(ms) * 1000.0;
        }
        _lastX = x;
        _lastMs = ms;
    }

    std::function<void(double)> _onSwipe;
    QElapsedTimer _clock;
    double _startX = 0;
    double _lastX = 0;
    // Milliseconds since the press, as read from the clock at the latest sample.
    qint64 _lastMs = 0;
    double _velocity = 0;
    // True from a left press to its release; moves outside that span are ignored.
    bool _tracking = false;
};

} // namespace

// The colours that mark today, or nothing when the user has switched the highlight off. Without a
// controller in reach the highlight is on and blue.
std::optional<ScheduleTodayTone> scheduleTodayTone(const QWidget* context)
{
    AppThemeModeController* controller = OrvuLiquidGlassScope::maybeControllerOf(context);
    if (controller && !controller->scheduleTodayHighlightEnabled()) {
        return std::nullopt;
    }
    const ScheduleTodayAccent accent = controller ? controller->scheduleTodayAccent() : ScheduleTodayAccent::blue;
    const ScheduleTodayAccentColors colors = scheduleTodayAccentColors(accent);
    const bool dark = OrvuTheme::of(context).isDark();
    const QColor accentColor = rgba(dark ? colors.accentDark : colors.accentLight);
    // The fill's opacity multiplies the alpha its theme colour brings along, and the border is a
    // thinned accent. Both depend on whether the theme is dark.
    return ScheduleTodayTone { accentColor,
        withAlpha(rgba(dark ? colors.fillDark : colors.fillLight), dark ? 0.82 : 0.90),
        withAlpha(accentColor, dark ? 0.70 : 0.50) };
}

// Picks a day header's background, border, weekday colour and date colour from what the day holds.
// Today's own tone is put over this by the grid builder.
ScheduleHeaderTone scheduleHeaderTone(const QWidget* context, bool hasMeetings, bool hasDeadlines)
{
    const OrvuThemeExtension& t = orvuTheme(context);
    const QColor brand = rgba(t.brand);
    const QColor danger = rgba(t.danger);
    const QColor secondaryText = rgba(t.textSecondary);
    // On the dark washes the brand and danger colours all but vanish as text (the weekday of a day
    // with classes and deadlines stood at 1.8 : 1): the weekday alone is lifted toward the primary
    // text until it reads. In the light theme it reads already and keeps its tone.
    const auto readable = [&](ScheduleHeaderTone tone) {
        // The date colour was mixed before this point, so lifting the weekday does not shift it.
        tone.foreground = readableOn(tone.foreground, tone.background, rgba(t.textPrimary), 4.5);
        return tone;
    };
    // Has to be tested first, since each of the single cases below is true for such a day too.
    if (hasMeetings && hasDeadlines) {
        const QColor foreground = scheduleMix(brand, danger, 0.44);
        return readable({ scheduleMix(rgba(t.infoSoft), rgba(t.dangerSoft), 0.36), withAlpha(foreground, 0.24),
            foreground, scheduleMix(foreground, secondaryText, 0.32) });
    }
    if (hasMeetings) {
        return readable({ rgba(t.infoSoft), withAlpha(brand, 0.22), brand, scheduleMix(brand, secondaryText, 0.36) });
    }
    if (hasDeadlines) {
        return readable(
            { rgba(t.dangerSoft), withAlpha(danger, 0.24), danger, scheduleMix(danger, secondaryText, 0.36) });
    }
    // An empty day skips the contrast step: the measure ignores alpha and would take the
    // transparent background for black.
    return { Qt::transparent, rgba(t.border), rgba(t.textPrimary), rgba(t.textMuted) };
}

// Derives the board's measures from the width, the text scale and the number of days. At a width
// of 360, a scale of 1 and 5 days the axis takes 38 and each column (360 - 38) / 5 = 64.4.
ScheduleBoardMetrics ScheduleBoardMetrics::compute(
    double width, double textScale, ScheduleWeekLayoutMode layout, int visibleDays)
{
    ScheduleBoardMetrics m;
    const bool grid = layout == ScheduleWeekLayoutMode::grid;
    m.compact = width < 480;
    // Text set smaller than normal does not shrink the slots, and beyond double size they stop
    // growing.
    m.scale = std::clamp(textScale, 1.0, 2.0);
    // At least one, because the column width is divided by it.
    m.visibleDayCount = std::max(1, visibleDays);
    m.axisWidth = grid ? (m.compact ? 38 : 48) * m.scale : 0;
    // Tests the scale as given, not the clamped one. The list never scrolls sideways.
    m.horizontalScroll = grid && width < 700 && textScale >= 1.6;
    // Gives each day at least 116 pixels: 7 days at a scale of 1.6 on a width of 360 need 812 +
    // 60.8 = 872.8, so the board becomes wider than its view.
    m.boardWidth = m.horizontalScroll ? std::max(width, m.visibleDayCount * 116 + m.axisWidth) : width;
    m.columnWidth = std::max(0.0, m.boardWidth - m.axisWidth) / m.visibleDayCount;
    m.slotHeight = (m.compact ? 64 : 72) * m.scale;
    m.headerHeight = (m.compact ? 54 : 62) * m.scale;
    m.markerSize = (m.compact ? 18 : 22) * m.scale;
    m.markerGap = (m.compact ? 3 : 4) * m.scale;
    // The pin keeps its size at any text scale, unlike the deadline markers.
    m.currentMarkerSize = m.compact ? 16 : 18;
    return m;
}

ScheduleWeekBoard::ScheduleWeekBoard(ScheduleBoardInputs inputs, QWidget* parent)
    : QWidget(parent)
    , _inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("schedule-week-board"));
    // Reads the member, because the parameter was moved from in the initialiser list.
    const bool grid = _inputs.layout == ScheduleWeekLayoutMode::grid;
    // A grid too narrow for the whole week leaves the choice of days to resolveVisibleDays; the
    // list and the wide grid take the full week.
    if (grid && !ScheduleBoardMetrics::showsWholeWeek(_inputs.availableWidth)) {
        _visibleDays = ScheduleWeek::resolveVisibleDays(_inputs.week, _inputs.showDeadlines);
    } else {
        _visibleDays = ScheduleWeek::weekDatesForStart(_inputs.week.monday);
    }
    // Needs the final number of days, so it has to follow the choice above.
    _metrics = ScheduleBoardMetrics::compute(
        _inputs.availableWidth, _inputs.textScale, _inputs.layout, int(_visibleDays.size()));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (grid) {
        // The grid shows the week's exams together above it, whereas the list puts them into their
        // day's section.
        if (!_inputs.week.exams.isEmpty()) {
            column->addWidget(buildScheduleExamSection(_inputs.week.exams, true, this));
            column->addSpacing(12);
        }
        column->addWidget(_buildGrid());
        column->addSpacing(24);
    } else {
        column->addWidget(_buildList());
    }
}

QWidget* ScheduleWeekBoard::_buildList()
{
    auto* list = new QWidget(this);
    list->setObjectName(QStringLiteral("schedule-list"));
    list->setAccessibleName(QStringLiteral("课表竖表视图"));
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);
    for (const QDate& date : _visibleDays) {
        // A copy, so that deadlines can be taken out for display without changing the board's
        // inputs.
        ScheduleDayData day = _inputs.week.day(date.dayOfWeek());
        if (!_inputs.showDeadlines) {
            day.deadlines.clear();
        }
        QWidget* section = _buildDaySection(day);
        // Stays unset when the shown week does not contain today.
        if (date == _inputs.currentTime.date()) {
            _todayAnchor = section;
        }
        column->addWidget(section);
    }
    auto* trailing = new QWidget(list);
    trailing->setObjectName(QStringLiteral("schedule-list-trailing-space"));
    // In the current week the extra space lets a day near the end scroll well up the page: a body
    // of 700 pixels gets 434 below the last day.
    trailing->setFixedHeight(_inputs.isCurrentWeek ? std::max(24, int(0.62 * _inputs.bodyHeight)) : 24);
    column->setSpacing(24);
    column->addWidget(trailing);

    auto* filter = new SwipeFilter(_inputs.onSwipe, list);
    list->installEventFilter(filter);
    // Covers the widgets that exist now, at any depth, so it must run after the sections are in.
    // Adding them to the layout has already made them children of the list. A widget added later
    // would not report swipes.
    for (QWidget* child : list->findChildren<QWidget*>()) {
        child->installEventFilter(filter);
    }
    return list;
}

// Stacks a title row, then the holiday notice, the exams and the cards as far as the day has them,
// or a line saying that nothing is planned.
QWidget* ScheduleWeekBoard::_buildDaySection(const ScheduleDayData& day)
{
    const QString dateText = isoDate(day.date);
    const bool isToday = day.date == _inputs.currentTime.date();
    auto* section = new QWidget(this);
    section->setObjectName(QStringLiteral("schedule-list-day-") + dateText);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(8);
    auto* icon = new OrvuIconView(isToday ? ScheduleGlyph::today : ScheduleGlyph::day, 18, section);
    auto* title
        = new OrvuText(ScheduleWeek::weekdayLabel(day.date.dayOfWeek()) + u' ' + ScheduleWeek::dateLabel(day.date),
            OrvuTextRole::titleMedium, section);
    title->setObjectName(QStringLiteral("schedule-list-day-title"));
    title->setWeight(800);
    if (isToday) {
        // Today's icon and title get names of their own, in the title's case replacing the general
        // one set above.
        icon->setObjectName(QStringLiteral("schedule-list-today-icon"));
        title->setObjectName(QStringLiteral("schedule-list-today-title"));
        // With the highlight switched off, today still stands out in the brand colour.
        const std::optional<ScheduleTodayTone> tone = scheduleTodayTone(this);
        const QColor color = tone ? tone->accent : rgba(orvuTheme(this).brand);
        icon->setColor(color);
        title->setColor(color);
    } else {
        icon->setColor(tokenColor(&OrvuThemeExtension::textMuted));
    }
    titleRow->addWidget(icon);
    titleRow->addWidget(title, 1);
    if (isToday) {
        auto* badge = new OrvuStatusBadge(QStringLiteral("今日"), OrvuStatusKind::info, std::nullopt, section);
        badge->setObjectName(QStringLiteral("schedule-list-today-badge"));
        titleRow->addWidget(badge);
    }
    column->addLayout(titleRow);
    column->addSpacing(12);

    QList<ScheduleMeetingBlock> meetings = day.meetings;
    // Meetings that start at the same minute keep the order they came in.
    std::stable_sort(meetings.begin(), meetings.end(),
        [](const auto& a, const auto& b) { return a.meeting.startMinutes < b.meeting.startMinutes; });
    QList<TimelineItem> deadlines = day.deadlines;
    // The comparison reads the time directly, so a deadline that gets here must have one.
    std::stable_sort(deadlines.begin(), deadlines.end(),
        [](const TimelineItem& a, const TimelineItem& b) { return *a.time < *b.time; });

    // Puts space between blocks but none before the first. It also records that something was
    // added, which decides about the empty-day line at the end, so each new kind of block must
    // call gap().
    bool needsGap = false;
    auto gap = [&] {
        if (needsGap) {
            column->addSpacing(12);
        }
        needsGap = true;
    };
    if (day.holidayLabel) {
        gap();
        column->addWidget(
            new OrvuNotice(*day.holidayLabel, OrvuStatusKind::warning, ScheduleGlyph::holiday, nullptr, section));
    }
    if (!day.exams.isEmpty()) {
        gap();
        column->addWidget(buildScheduleExamSection(day.exams, false, section));
    }
    // The day's cards are drawn by one widget: a heavy week holds hundreds of them.
    const QString prefix = QStringLiteral("schedule-list-") + dateText;
    QList<ScheduleSummaryCardModel> cards;
    cards.reserve(meetings.size() + deadlines.size());
    for (const ScheduleMeetingBlock& block : meetings) {
        // The handler and the meeting are copied into the tap action, which therefore does not
        // reach back into the board.
        auto onCourse = _inputs.onCourse;
        ScheduleCardActions actions;
        actions.showChevron = true;
        actions.onTap = [onCourse, block] {
            if (onCourse) {
                onCourse(block);
            }
        };
        actions.onTeacher = _inputs.onTeacher;
        cards.append(scheduleCourseCardModel(block, prefix, std::move(actions)));
    }
    const OrvuThemeExtension& theme = orvuTheme(this);
    // Deadline cards follow the meetings in the same list; the two kinds are not merged by time.
    for (const TimelineItem& item : deadlines) {
        auto onDeadline = _inputs.onDeadline;
        ScheduleCardActions actions;
        actions.showChevron = true;
        actions.onTap = [onDeadline, item] {
            if (onDeadline) {
                onDeadline(item);
            }
        };
        cards.append(scheduleDeadlineCardModel(item, prefix + QStringLiteral("-deadline-") + QString::number(item.id),
            scheduleDeadlineAccentColor(item, theme), std::move(actions)));
    }
    if (!cards.isEmpty()) {
        gap();
        auto* list = new ScheduleSummaryCardList(std::move(cards), int(_inputs.availableWidth), section);
        list->setObjectName(QStringLiteral("schedule-list-cards-") + dateText);
        column->addWidget(list);
    }
    if (!needsGap) {
        auto* none = new OrvuText(QStringLiteral("无安排"), OrvuTextRole::bodyMedium, section);
        none->setObjectName(QStringLiteral("schedule-list-empty-day"));
        none->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
        column->addWidget(none);
    }
    return section;
}

// Collects the items in painting order and gives them to one canvas. That canvas is returned as it
// is, or inside a sideways scroll area when the board is wider than the view.
QWidget* ScheduleWeekBoard::_buildGrid()
{
    const ScheduleBoardMetrics& m = _metrics;
    const ScheduleWeekData& week = _inputs.week;
    const QList<ScheduleSlot>& timeSlots = week.timeSlots;
    const double gridHeight = timeSlots.size() * m.slotHeight;
    const double A = m.columnWidth;
    const double c = m.axisWidth;
    const bool compact = m.compact;
    // Maps a weekday to its column. Days that are not shown are missing here, and a lookup gives
    // -1 for them.
    QHash<int, int> indexByWeekday;
    for (int i = 0; i < _visibleDays.size(); ++i) {
        indexByWeekday.insert(_visibleDays[i].dayOfWeek(), i);
    }
    const std::optional<ScheduleTodayTone> todayTone = scheduleTodayTone(this);
    const QDate today = _inputs.currentTime.date();
    const int todayIndex = indexByWeekday.value(today.dayOfWeek(), -1);
    // The weekday alone would match in any week, so the column's date has to be today's as well.
    const bool todayVisible = _inputs.isCurrentWeek && todayIndex >= 0 && _visibleDays[todayIndex] == today;

    auto* canvas = new ScheduleGridCanvas(this);
    canvas->setObjectName(QStringLiteral("schedule-week-grid"));
    // Rounded up, so that a fractional width or height does not cost the last pixel.
    canvas->setFixedSize(int(std::ceil(m.boardWidth)), int(std::ceil(m.headerHeight + gridHeight)));
    // Set here, together with the grid rectangle just below, because _pinItem reads that rectangle
    // through this member.
    _grid = canvas;
    const QRect canvasRect(QPoint(0, 0), canvas->size());
    const QRect gridRect(0, int(m.headerHeight), canvas->width(), int(std::ceil(gridHeight)));
    canvas->setGridRect(gridRect);
    QList<ScheduleGridItem> items;
    items.reserve(_visibleDays.size() + week.meetings.size() + week.deadlines.size() + 8);
    // Items of the header row and the background layers stand in the canvas; holidays, blocks,
    // markers and the pin in the grid below the headers (places are given in the grid).
    auto add = [&](ScheduleGridItem::Kind kind, QString key, QRect place, bool inGrid,
                   ScheduleGridItem::Painter paint) -> ScheduleGridItem& {
        ScheduleGridItem item;
        item.kind = kind;
        item.key = std::move(key);
        item.rect = inGrid ? place.translated(gridRect.topLeft()) : place;
        // The part of the item inside its own area. A hit area that reaches past the grid's edge
        // is cut here and does not spill into the header row.
        item.clip = item.rect & (inGrid ? gridRect : canvasRect);
        item.paint = std::move(paint);
        items.append(std::move(item));
        // Appending may move the list's storage, so the reference is good only until the next item
        // is added; callers fill in the remaining fields at once.
        return items.last();
    };

    // Header row.
    for (int i = 0; i < _visibleDays.size(); ++i) {
        const QDate date = _visibleDays[i];
        const ScheduleDayData& day = week.day(date.dayOfWeek());
        const bool hasMeetings = !day.meetings.isEmpty();
        // Hidden deadlines must not colour the header either.
        const bool hasDeadlines = _inputs.showDeadlines && !day.deadlines.isEmpty();
        ScheduleHeaderTone tone = scheduleHeaderTone(this, hasMeetings, hasDeadlines);
        // Today's tone replaces the one for meetings and deadlines as a whole. With the highlight
        // off, today's header looks like that of any other day.
        if (date == today && todayTone) {
            tone = { todayTone->fill, todayTone->border, todayTone->accent,
                scheduleMix(todayTone->accent, rgba(orvuTheme(this).textSecondary), 0.28) };
        }
        const QString weekday = ScheduleWeek::weekdayLabel(date.dayOfWeek());
        const QString dateText = ScheduleWeek::dateLabel(date);
        ScheduleGridItem& header = add(ScheduleGridItem::Kind::header,
            QStringLiteral("schedule-day-header-") + isoDate(date), QRectF(c + i * A, 0, A, m.headerHeight).toRect(),
            false, [tone, weekday, dateText, compact](QPainter& p, const QWidget* w, QSize s) {
                const double margin = compact ? 1.5 : 3;
                // The half pixel puts the one-pixel border on pixel centres, where it is drawn
                // sharp.
                const QRectF frame = QRectF(QPointF(0, 0), s).adjusted(margin + 0.5, 0.5, -margin - 0.5, -0.5);
                p.setPen(QPen(tone.border, 1));
                p.setBrush(tone.background);
                p.drawRect(frame);
                const QRectF inner
                    = frame.adjusted(compact ? 4 : 8, compact ? 3 : 8, compact ? -4 : -8, compact ? -3 : -8);
                const QFont top = styleFont(w, OrvuTextRole::labelLarge, compact ? 11 : 13, QFont::ExtraBold);
                const QFont bottom = styleFont(w, OrvuTextRole::bodySmall, compact ? 10 : 11, QFont::Normal);
                const double topHeight = QFontMetricsF(top).height();
                // Cuts a label that is too long or too tall at the padding. The date's box below
                // is higher than the room left and relies on this.
                p.setClipRect(inner, Qt::IntersectClip);
                p.setFont(top);
                p.setPen(tone.foreground);
                p.drawText(
                    QRectF(inner.left(), inner.top(), inner.width(), topHeight), Qt::AlignLeft | Qt::AlignTop, weekday);
                p.setFont(bottom);
                p.setPen(tone.secondary);
                p.drawText(QRectF(inner.left(), inner.top() + topHeight + 2, inner.width(), inner.height()),
                    Qt::AlignLeft | Qt::AlignTop, dateText);
            });
        header.name = weekday + u' ' + dateText;
        header.tone = tone.foreground;
    }

    // The grid's background layers, bottom to top: bands, today's column, lines and the time axis.
    const int dayCount = int(_visibleDays.size());
    const QRect gridPlace(QPoint(0, 0), gridRect.size());
    // Shades each second slot, starting with the second, and leaves the axis free. The closure
    // copies the metrics and slots behind the local references, so it can run long after this
    // function has returned.
    add(ScheduleGridItem::Kind::layer, QStringLiteral("schedule-grid-bands"), gridPlace, true,
        [=](QPainter& p, const QWidget* w, QSize s) {
            const OrvuThemeExtension& t = orvuTheme(w);
            for (int i = 1; i < int(timeSlots.size()); i += 2) {
                p.fillRect(
                    QRectF(c, i * m.slotHeight, s.width() - c, m.slotHeight), withAlpha(rgba(t.surfaceMuted), 0.48));
            }
        });
    if (todayVisible && todayTone) {
        const ScheduleTodayTone tone = *todayTone;
        add(ScheduleGridItem::Kind::layer, QStringLiteral("schedule-grid-today-highlight"),
            QRectF(c + todayIndex * A, 0, A, gridHeight).toRect(), true, [tone](QPainter& p, const QWidget*, QSize s) {
                drawInStrips(p, 0, s.height(), [&] {
                    p.fillRect(QRect(QPoint(0, 0), s), tone.fill);
                    p.setPen(QPen(tone.border, 1.5));
                    p.drawLine(QPointF(0.75, 0), QPointF(0.75, s.height()));
                    p.drawLine(QPointF(s.width() - 0.75, 0), QPointF(s.width() - 0.75, s.height()));
                });
            });
    }
    add(ScheduleGridItem::Kind::layer, QStringLiteral("schedule-grid-background"), gridPlace, true,
        [=](QPainter& p, const QWidget* w, QSize s) {
            const OrvuThemeExtension& t = orvuTheme(w);
            p.setRenderHint(QPainter::Antialiasing, false);
            // Set before the strips because the horizontal lines after them use the same pen.
            p.setPen(QPen(rgba(t.border), 1));
            drawInStrips(p, 0, s.height(), [&] {
                for (int i = 0; i < dayCount; ++i) {
                    p.drawLine(QPointF(c + i * A, 0), QPointF(c + i * A, s.height()));
                }
                // One pixel inside, since a line on the far edge itself would fall outside the
                // layer.
                p.drawLine(QPointF(c + dayCount * A - 1, 0), QPointF(c + dayCount * A - 1, s.height()));
            });
            for (int i = 0; i <= int(timeSlots.size()); ++i) {
                // The line below the last slot would fall just outside too: 12 slots of 72 end at
                // 864, and it is drawn at 863.
                const double y = std::min(i * m.slotHeight, double(s.height() - 1));
                p.drawLine(QPointF(0, y), QPointF(s.width(), y));
            }
            if (c <= 0) {
                return;
            }
            // Switched off above for crisp lines and on again here for the labels.
            p.setRenderHint(QPainter::Antialiasing);
            p.setFont(styleFont(w, OrvuTextRole::bodySmall, compact ? 9.5 : 10.5, QFont::Bold));
            p.setPen(rgba(t.textMuted));
            for (int i = 0; i < int(timeSlots.size()); ++i) {
                // Six pixels are kept free at both ends; the slot's start time stands at the top
                // of the cell and its end time at the bottom.
                const QRectF cell(0, i * m.slotHeight + 6, c - (compact ? 4 : 6), m.slotHeight - 12);
                p.drawText(cell, Qt::AlignRight | Qt::AlignTop, timeSlots[i].startLabel());
                p.drawText(cell, Qt::AlignRight | Qt::AlignBottom, timeSlots[i].endLabel());
            }
        });

    // Holidays.
    for (int j = 0; j < dayCount; ++j) {
        const QDate date = _visibleDays[j];
        const std::optional<QString> label = week.day(date.dayOfWeek()).holidayLabel;
        if (!label) {
            continue;
        }
        // This one label is broken by hand before its second part. The item's name further down
        // keeps the text as it came.
        const QString shown
            = *label == QStringLiteral("Reading Week 假期") ? QStringLiteral("Reading Week\n假期") : *label;
        ScheduleGridItem& holiday = add(ScheduleGridItem::Kind::holiday,
            QStringLiteral("schedule-holiday-block-") + isoDate(date), QRectF(c + j * A, 0, A, gridHeight).toRect(),
            true, [shown, compact](QPainter& p, const QWidget* w, QSize s) {
                const OrvuThemeExtension& t = orvuTheme(w);
                // The box reaches over the full height of the grid, so it is drawn in strips; the
                // icon and text after it are not.
                drawInStrips(p, 0, s.height(), [&] {
                    p.setPen(QPen(withAlpha(rgba(t.warning), 0.48), 1));
                    p.setBrush(withAlpha(rgba(t.warningSoft), 0.92));
                    p.drawRect(QRectF(QPointF(0, 0), s).adjusted(0.5, 0.5, -0.5, -0.5));
                });
                const double pad = compact ? 3 : 8;
                const int iconSize = compact ? 16 : 20;
                const QFont font = styleFont(w, OrvuTextRole::labelMedium,
                    textStyleOf(OrvuTheme::of(w).textTheme, OrvuTextRole::labelMedium).size, QFont::Black);
                const QFontMetricsF metrics(font);
                const QRectF textBox(pad, 0, s.width() - 2 * pad, s.height());
                // Measured with the width and wrapping used for drawing, so that the height
                // matches what appears.
                const QRectF bounds = metrics.boundingRect(textBox, Qt::AlignHCenter | Qt::TextWordWrap, shown);
                // Icon, gap and text are centred as one group: 16 + 8 + 30 = 54 in a height of 768
                // puts the icon at 357.
                const double total = iconSize + 8 + bounds.height();
                const double top = (s.height() - total) / 2;
                OrvuIcons::paint(p, QRectF((s.width() - iconSize) / 2.0, top, iconSize, iconSize),
                    ScheduleGlyph::holiday, rgba(t.warning), iconSize);
                p.setFont(font);
                p.setPen(rgba(t.textPrimary));
                p.drawText(QRectF(pad, top + iconSize + 8, s.width() - 2 * pad, bounds.height() + 2),
                    Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, shown);
            });
        holiday.name = ScheduleWeek::dateLabel(date) + u' ' + *label;
    }

    // Meetings.
    const BlockFonts fonts = blockFonts(this, compact);
    for (const ScheduleMeetingBlock& block : week.meetings) {
        // A meeting on a day that is not shown has no column and is left out.
        const int k = indexByWeekday.value(block.meeting.weekday, -1);
        if (k < 0) {
            continue;
        }
        const double y0
            = ScheduleWeek::verticalOffsetForScheduleMinutes(timeSlots, block.meeting.startMinutes, m.slotHeight);
        const double y1
            = ScheduleWeek::verticalOffsetForScheduleMinutes(timeSlots, block.meeting.endMinutes, m.slotHeight);
        const double f = std::max(1.0, y1 - y0);
        // The hit area is at least 48 high, however short the meeting. From 100 to 130 the block
        // is 30 high, its area starts at 91 and the visible part is inset by 9, which brings it
        // back to 100.
        const double g = std::max(f, 48.0);
        const double top = std::max(0.0, y0 - (g - f) / 2);
        const double inset = (g - f) / 2; // the visible block is centred in its hit area
        const QString second = block.secondLine();
        const QString name = block.course.name;
        const QColor color = block.color;
        // The lines are broken once, at the first paint, when the block has its final size.
        auto text = std::make_shared<std::shared_ptr<const BlockText>>();
        ScheduleGridItem& tap = add(ScheduleGridItem::Kind::block,
            QStringLiteral("schedule-course-block-%1-%2-%3")
                .arg(block.meeting.weekday)
                .arg(block.meeting.startMinutes)
                .arg(block.course.code),
            QRectF(c + k * A, top, A, g).toRect(), true, [=](QPainter& p, const QWidget* w, QSize s) {
                // In the item's own coordinates: the rows above and below belong to the hit area
                // and stay unpainted.
                const QRectF visible(0, inset, s.width(), f);
                p.save();
                p.setClipRect(visible, Qt::IntersectClip);
                drawInStrips(p, visible.top(), visible.bottom(), [&] {
                    p.fillRect(visible, withAlpha(color, 0.14));
                    p.setPen(QPen(withAlpha(color, 0.48), 1));
                    p.setBrush(Qt::NoBrush);
                    p.drawRect(visible.adjusted(0.5, 0.5, -0.5, -0.5));
                    p.fillRect(QRectF(visible.left(), visible.top(), 3, visible.height()), color);
                });
                // Leaves room for the 3-pixel bar on the left and the padding: a compact block 64
                // wide has 53 left for text.
                const QRectF textArea
                    = visible.adjusted(3 + (compact ? 4 : 7), compact ? 5 : 7, compact ? -4 : -7, compact ? -4 : -7);
                // The holder is shared by all copies of this closure, so the lines found by one
                // are there for the others too.
                if (!*text) {
                    *text = layoutBlockText(fonts, name, second, textArea.size(), compact);
                }
                const BlockText& lines = **text;
                p.setPen(rgba(orvuTheme(w).textPrimary));
                drawShapedLines(p, textArea.topLeft(), textArea.width(), lines.titleLayouts, lines.titleHeight);
                // The second text takes the course's own colour and starts at the offset worked
                // out along with the line breaks.
                p.setPen(color);
                drawShapedLines(p, textArea.topLeft() + QPointF(0, lines.secondTop), textArea.width(),
                    lines.secondLayouts, lines.secondHeight);
                p.restore();
            });
        tap.name = QStringLiteral("课程：") + name;
        QString value = ScheduleWeek::weekdayLabel(block.meeting.weekday) + u' ' + block.meeting.startLabel + u'-'
            + block.meeting.endLabel;
        // A meeting without a second text gets no trailing comma.
        if (!second.isEmpty()) {
            value += QStringLiteral("，") + second;
        }
        tap.description = value;
        tap.visibleTop = inset;
        tap.visibleHeight = f;
        // Narrower than the item's rectangle: it covers the visible block without the added rows
        // of the hit area.
        tap.shape = QRectF(0, inset, tap.rect.width(), f);
        auto onCourse = _inputs.onCourse;
        tap.onTap = [onCourse, block] {
            if (onCourse) {
                onCourse(block);
            }
        };
    }

    // Deadlines.
    if (_inputs.showDeadlines) {
        const QList<ScheduleDeadlineMarker> markers
            = ScheduleWeek::buildDeadlineMarkers(_visibleDays, week, m.markerSize, m.markerGap, gridHeight);
        for (const ScheduleDeadlineMarker& marker : markers) {
            const QColor accent = scheduleDeadlineAccentColor(marker.item, orvuTheme(this));
            const double d = marker.size;
            // Centres the 48-pixel box on the column, and it may reach over the sides of a
            // narrower one.
            const double left = c + marker.dayIndex * A + (A - 48) / 2;
            // The marker's top is that of the disc, so the box starts higher: a disc of 22 at 200
            // gets a box from 187, whose centre is the disc's centre at 211.
            const double top = std::max(0.0, marker.top - (48 - d) / 2);
            ScheduleGridItem& tap = add(ScheduleGridItem::Kind::marker,
                QStringLiteral("schedule-deadline-marker-") + QString::number(marker.item.id),
                QRectF(left, top, 48, 48).toRect(), true, [accent, d, compact](QPainter& p, const QWidget*, QSize s) {
                    paintRoundMarker(
                        p, QRectF(QPointF(0, 0), s), d, accent, ScheduleGlyph::deadline, compact ? 10 : 12, compact);
                });
            const QString label = ScheduleWeek::deadlineLabel(marker.item);
            tap.toolTip = marker.item.name + u'\n' + label;
            tap.name = QStringLiteral("DDL：") + marker.item.name;
            tap.description = QStringLiteral("截止时间 ") + label;
            // Kept in grid coordinates, while the shape below is relative to the item's box.
            tap.markerTop = marker.top;
            const QSizeF box = tap.rect.size();
            // The disc with 4 pixels more on each side: for a disc of 22 in a box of 48 the shape
            // starts at 9 and is 30 wide.
            tap.shape = QRectF((box.width() - d) / 2 - 4, (box.height() - d) / 2 - 4, d + 8, d + 8);
            tap.round = true;
            auto onDeadline = _inputs.onDeadline;
            const TimelineItem item = marker.item;
            tap.onTap = [onDeadline, item] {
                if (onDeadline) {
                    onDeadline(item);
                }
            };
        }
    }

    // The current-time pin.
    if (todayVisible && !timeSlots.isEmpty()) {
        // Must be set before _pinItem, which works out the column from it.
        _todayIndex = todayIndex;
        // Taken before the append, so it is the pin's own position. moveCurrentTime replaces the
        // item by this index, so the order of the items must not change afterwards.
        _pinIndex = int(items.size());
        items.append(_pinItem());
        // The page scrolls to this stand-in of the pin; it is never shown.
        auto* anchor = new QWidget(canvas);
        anchor->hide();
        anchor->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The item's rectangle is already in canvas coordinates, which are those of the anchor's
        // parent.
        anchor->setGeometry(items.last().rect);
        _currentTimeAnchor = anchor;
    }
    canvas->setItems(std::move(items));

    if (!m.horizontalScroll) {
        canvas->setAccessibleName(QStringLiteral("课表横表视图"));
        return canvas;
    }
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("schedule-week-grid-horizontal-scroll"));
    scroll->setAccessibleName(QStringLiteral("课表横表视图"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidget(canvas);
    // Adds the height of the horizontal bar, so that it does not cover the last rows; the vertical
    // bar is switched off and could not bring them into view.
    scroll->setFixedHeight(canvas->height() + scroll->horizontalScrollBar()->sizeHint().height());
    return scroll;
}

// Moves the pin without a rebuild. A different date returns false and changes nothing, because
// headers, today's column and the list depend on the date and need a new board.
bool ScheduleWeekBoard::moveCurrentTime(const CampusDateTime& time)
{
    if (time.date() != _inputs.currentTime.date()) {
        return false;
    }
    // Stored first, because _pinItem takes the time from here.
    _inputs.currentTime = time;
    // In the list, or in a week without today, there is no pin; the new time is still stored and
    // the call succeeds.
    if (_grid && _pinIndex >= 0) {
        ScheduleGridItem pin = _pinItem();
        if (_currentTimeAnchor) {
            // Read before the item is moved into the canvas on the next line.
            _currentTimeAnchor->setGeometry(pin.rect);
        }
        _grid->replaceItem(_pinIndex, std::move(pin));
    }
    return true;
}

// Builds the pin from the stored time, column and metrics, both for the first build and for each
// later move. _grid and _todayIndex must be set by then.
ScheduleGridItem ScheduleWeekBoard::_pinItem() const
{
    const ScheduleBoardMetrics& m = _metrics;
    const QList<ScheduleSlot>& timeSlots = _inputs.week.timeSlots;
    const double gridHeight = timeSlots.size() * m.slotHeight;
    const double d = m.currentMarkerSize;
    const bool compact = m.compact;
    const int minutes = _inputs.currentTime.minutesAfterMidnight();
    // Centres the disc on the current time but keeps it whole inside the grid: a disc of 16 in a
    // height of 768 stays between 0 and 752. The inner maximum keeps the bounds in order when the
    // grid is lower than the disc.
    const double markerTop
        = std::clamp(ScheduleWeek::verticalOffsetForScheduleMinutes(timeSlots, minutes, m.slotHeight) - d / 2, 0.0,
            std::max(0.0, gridHeight - d));
    const double left = m.axisWidth + _todayIndex * m.columnWidth + (m.columnWidth - 48) / 2;
    const QRect gridRect = _grid ? _grid->gridRect() : QRect();
    ScheduleGridItem pin;
    pin.kind = ScheduleGridItem::Kind::pin;
    pin.key = QStringLiteral("schedule-current-time-pin");
    // Worked out in grid coordinates and then moved below the headers; a disc of 18 has its box
    // starting 15 pixels above it.
    pin.rect = QRectF(left, std::max(0.0, markerTop - (48 - d) / 2), 48, 48).toRect().translated(gridRect.topLeft());
    pin.clip = pin.rect & gridRect;
    pin.takesPointer = true;
    pin.name = QStringLiteral("当前时间 ") + TaCourseEntry::formatMinutes(minutes);
    pin.toolTip = pin.name;
    pin.markerTop = markerTop;
    // The brand colour is looked up at each paint, not captured, so the pin takes its colour from
    // the theme in force at that moment.
    pin.paint = [d, compact](QPainter& p, const QWidget* w, QSize s) {
        paintRoundMarker(p, QRectF(QPointF(0, 0), s), d, rgba(orvuTheme(w).brand), ScheduleGlyph::currentTime,
            compact ? 10 : 12, compact);
    };
    return pin;
}

} // namespace orvu
