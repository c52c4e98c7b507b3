/*
 * Measures, lays out and paints the face of a schedule card without owning a widget. cardFonts()
 * resolves the fonts, row heights and font keys, layoutCard() turns a model and a width into
 * rectangles plus already shortened texts, and the paint functions draw that geometry as it
 * stands. Text measuring on this path goes through one store shared by the whole process, keyed by
 * text, font key and width. A geometry therefore has to be painted with the model and fonts it was
 * laid out from, since nothing is measured again to fit while the face is painted.
 */
#include "pages/schedule/schedule_card_face.h"

#include "pages/schedule/schedule_cards.h"
#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace orvu::schedule_card_face {

namespace {

// Measurements of card texts, kept across builds: the list shows the same few hundred texts at the
// same widths build after build, and shaping them was most of what a build cost.
class MeasureStore {
public:
    // Only fontKey enters the lookup, not font itself, so the two must describe the same font;
    // otherwise a text gets the lines of another font.
    [[nodiscard]] static QStringList wrapped(
        const QString& value, const QFont& font, const QString& fontKey, double width, int maxLines)
    {
        // Widths are stored in steps of 1/64 pixel, so 200.25 becomes 12816. That gives the key an
        // exact integer to compare and hash instead of a double.
        const Key key { Kind::wrap, maxLines, qRound64(width * 64), fontKey, value };
        if (const Entry* entry = _find(key)) {
            return entry->lines;
        }
        Entry entry;
        entry.lines = _wrap(value, font, width, maxLines);
        return _store(key, std::move(entry)).lines;
    }

    [[nodiscard]] static QString elided(const QString& value, const QFont& font, const QString& fontKey, double width)
    {
        const Key key { Kind::elide, 0, qRound64(width * 64), fontKey, value };
        if (const Entry* entry = _find(key)) {
            return entry->lines.value(0);
        }
        Entry entry;
        entry.lines = QStringList { QFontMetricsF(font).elidedText(value, Qt::ElideRight, width) };
        return _store(key, std::move(entry)).lines.value(0);
    }

    [[nodiscard]] static double advance(const QString& value, const QFont& font, const QString& fontKey)
    {
        // An advance depends on neither a width nor a line limit, so both stay 0 and one entry
        // serves a text in a given font everywhere.
        const Key key { Kind::advance, 0, 0, fontKey, value };
        if (const Entry* entry = _find(key)) {
            return entry->advance;
        }
        Entry entry;
        entry.advance = QFontMetricsF(font).horizontalAdvance(value);
        return _store(key, std::move(entry)).advance;
    }

private:
    enum class Kind : quint8 { wrap, elide, advance };
    // Kind is part of the key because the same text and width can be both wrapped and elided, with
    // different results.
    struct Key {
        Kind kind;
        int maxLines;
        qint64 width;
        QString font;
        QString text;
        bool operator==(const Key&) const = default;
    };
    struct Entry {
        QStringList lines;
        double advance = 0;
    };
    friend size_t qHash(const Key& key, size_t seed)
    {
        return qHashMulti(seed, quint8(key.kind), key.maxLines, key.width, key.font, key.text);
    }
    // A few weeks of a heavy timetable; past that it starts over rather than growing.
    static constexpr qsizetype kCapacity = 8192;

    // One table for all callers, created on first use. It has no lock, so the measuring calls have
    // to stay on one thread.
    [[nodiscard]] static QHash<Key, Entry>& _entries()
    {
        static QHash<Key, Entry> entries;
        return entries;
    }
    // The pointer leads into the hash and holds only until the next _store(); the public methods
    // copy the result out at once.
    [[nodiscard]] static const Entry* _find(const Key& key)
    {
        const auto it = _entries().constFind(key);
        return it == _entries().constEnd() ? nullptr : &*it;
    }
    static const Entry& _store(const Key& key, Entry entry)
    {
        // Checked before inserting, so the table never exceeds 8192 entries: the next store after
        // that empties it and leaves just the new entry. The key belongs to the caller, so
        // clearing does not touch it.
        if (_entries().size() >= kCapacity) {
            _entries().clear();
        }
        return *_entries().insert(key, std::move(entry));
    }

    // Lines of text wrapped at a width, at most maxLines, the last one ellipsised when cut.
    [[nodiscard]] static QStringList _wrap(const QString& value, const QFont& font, double width, int maxLines)
    {
        QStringList lines;
        if (value.isEmpty()) {
            return lines;
        }
        const QFontMetricsF metrics(font);
        // A zero or negative width from a very narrow card still gives the layout one pixel to
        // work with.
        const double available = std::max(1.0, width);
        QTextLayout layout(value, font);
        QTextOption option;
        // Breaking anywhere is the fallback for a word longer than the line, which would otherwise
        // run past the width.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        // The width must be set before the length is read, because it decides how much text the
        // line takes; the next createLine() continues from there.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(available);
            lines << value.mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
        if (lines.size() > maxLines) {
            // With maxLines 2 and four lines, the first is kept and the other three are joined and
            // elided into the second. No separator is needed, as the pieces are consecutive slices
            // of the value and still hold their own spaces.
            const QString rest = lines.mid(maxLines - 1).join(QString());
            lines = lines.mid(0, maxLines - 1);
            lines << metrics.elidedText(rest.simplified(), Qt::ElideRight, available);
        } else if (!lines.isEmpty() && metrics.horizontalAdvance(lines.last().trimmed()) > available) {
            // Reached when the line count fits but the last line is still too wide, such as a
            // single glyph wider than the card. The test trims the line so that trailing spaces
            // alone cause no ellipsis.
            lines.last() = metrics.elidedText(lines.last(), Qt::ElideRight, available);
        }
        return lines;
    }
};

} // namespace

QStringList MeasureCache::wrapped(
    const QString& value, const QFont& font, const QString& fontKey, double width, int maxLines)
{
    return MeasureStore::wrapped(value, font, fontKey, width, maxLines);
}

QString MeasureCache::elided(const QString& value, const QFont& font, const QString& fontKey, double width)
{
    return MeasureStore::elided(value, font, fontKey, width);
}

double MeasureCache::advance(const QString& value, const QFont& font, const QString& fontKey)
{
    return MeasureStore::advance(value, font, fontKey);
}

// Row heights come from the text styles rather than from font metrics, and the keys are computed
// here once so that measuring a card need not build them again. The context must not be null.
CardFonts cardFonts(const QWidget* context)
{
    const OrvuTextTheme& theme = OrvuTheme::of(context).textTheme;
    const OrvuTextStyle time = textStyleOf(theme, OrvuTextRole::labelLarge).withWeight(800);
    const OrvuTextStyle title = textStyleOf(theme, OrvuTextRole::titleMedium).withWeight(800);
    const OrvuTextStyle line = textStyleOf(theme, OrvuTextRole::bodySmall);
    CardFonts f;
    f.time = time.font(context->font());
    f.title = title.font(context->font());
    f.line = line.font(context->font());
    f.link = line.font(context->font());
    // Bold changes the advances, so the link needs a font key of its own apart from the last
    // line's.
    f.link.setWeight(QFont::Bold);
    f.link.setUnderline(true);
    f.timeHeight = time.lineHeight();
    f.titleHeight = title.lineHeight();
    f.lineHeight = line.lineHeight();
    f.timeKey = f.time.key();
    f.titleKey = f.title.key();
    f.lineKey = f.line.key();
    f.linkKey = f.link.key();
    return f;
}

// The teacher link's own size: the names whole, the profile icon, at least 44 high.
QSize teacherLinkHint(const QString& text, const QFont& font, const QString& fontKey)
{
    // Whole pixels up, or the painted names come out ellipsised at their own width.
    return { int(std::ceil(MeasureCache::advance(text, font, fontKey))) + 1 + 4 + kLinkIconSize + 4, kLinkHeight };
}

// Counterpart of teacherLinkHint(), and must change with it. Names 80.3 wide ask for 81 + 25 =
// 106, and a link of 106 gives them 106 - 24 = 82, so they fit.
double teacherLinkTextWidth(int linkWidth) { return linkWidth - 2 - 4 - kLinkIconSize - 2; }

// Adds up the same paddings and gaps as layoutCard(), but assumes a one-line title and a chevron.
// Row heights of 20, 24 and 16 with a trailing height of 44 give 12 + 20 + 12 + 24 + 8 + 44 + 12 =
// 132; a second title line makes the real card 156.
int estimatedCardHeight(const ScheduleSummaryCardModel& c, const CardFonts& f, int trailingHeight)
{
    const double rows = std::max({ double(kTimeIconSize), std::ceil(f.timeHeight), double(kChevronSize) }) + 12
        + std::ceil(f.titleHeight) + 8
        + std::max({ double(kLineIconSize), std::ceil(f.lineHeight), double(trailingHeight) });
    return std::max(c.minimumHeight, int(std::ceil(12 + rows + 12)));
}

// linkHint: the link's own size when the card has one; the link gets what it asks for while the
// last line keeps room for one character and an ellipsis.
CardGeometry layoutCard(const ScheduleSummaryCardModel& c, const CardFonts& f, int width, std::optional<QSize> linkHint)
{
    CardGeometry g;
    // At width 360 the content runs from 21 to 348, which leaves 327 for the title.
    const double left = kAccentWidth + 16;
    const double right = width - 12;
    const double inner = std::max(1.0, right - left);
    // y is the top of the current row and moves down by the row's height plus the gap below it.
    double y = 12;

    const double timeHeight = std::ceil(f.timeHeight);
    const double timeRow = std::max({ double(kTimeIconSize), timeHeight, c.chevron ? double(kChevronSize) : 0.0 });
    g.timeIcon = QRectF(left, y + (timeRow - kTimeIconSize) / 2, kTimeIconSize, kTimeIconSize);
    const double timeLeft = left + kTimeIconSize + 8;
    const double timeRight = c.chevron ? right - kChevronSize - 8 : right;
    g.time = QRectF(timeLeft, y + (timeRow - timeHeight) / 2, std::max(0.0, timeRight - timeLeft), timeHeight);
    g.timeText = MeasureCache::elided(c.time, f.time, f.timeKey, std::max(1.0, g.time.width()));
    if (c.chevron) {
        g.chevron = QRectF(right - kChevronSize, y + (timeRow - kChevronSize) / 2, kChevronSize, kChevronSize);
    }
    y += timeRow + 12;

    g.titleLines = MeasureCache::wrapped(c.title, f.title, f.titleKey, inner, 2);
    // An empty title yields no lines but still takes the height of one, so the last row keeps its
    // place.
    const double titleHeight = std::ceil(double(std::max<qsizetype>(1, g.titleLines.size())) * f.titleHeight);
    g.title = QRectF(left, y, inner, titleHeight);
    y += titleHeight + 8;

    const double lineHeight = std::ceil(f.lineHeight);
    const double iconSize = c.lineGlyph != 0 ? kLineIconSize : 0;
    double lineRow = std::max(iconSize, lineHeight);
    double lineLeft = left;
    double lineRight = right;
    if (linkHint) {
        const QSize hint = *linkHint;
        lineRow = std::max(lineRow, double(hint.height()));
        // What is left for the link once the icon, its gap, a minimal text and the link gap are
        // taken off. At width 360 with an icon and a minimal text 24 wide, that is 327 - 16 - 4 -
        // 24 - 12 = 271.
        const double room = right - left - iconSize - (iconSize > 0 ? 4 : 0)
            - MeasureCache::advance(QStringLiteral("中…"), f.line, f.lineKey) - kLinkGap;
        // With a room of 271, a hint of 320 is cut to 271 and one of 106 stays. The lower bound is
        // applied last, so in a very narrow card the link keeps 40 and the text gives way.
        const int linkWidth = std::max(kLinkLeast, std::min(hint.width(), int(room)));
        g.link = QRect(int(right) - linkWidth, int(y + (lineRow - hint.height()) / 2), linkWidth, hint.height());
        lineRight = g.link.left() - kLinkGap;
    }
    if (iconSize > 0) {
        g.lineIcon = QRectF(lineLeft, y + (lineRow - iconSize) / 2, iconSize, iconSize);
        lineLeft += iconSize + 4;
    }
    g.line = QRectF(lineLeft, y + (lineRow - lineHeight) / 2, std::max(0.0, lineRight - lineLeft), lineHeight);
    g.lineText = MeasureCache::elided(c.line, f.line, f.lineKey, std::max(1.0, g.line.width()));
    y += lineRow + 12;
    // y already includes the bottom padding here, added after the last row.
    g.height = std::max(c.minimumHeight, int(std::ceil(y)));
    return g;
}

namespace {

void drawTextLines(
    QPainter& painter, const QRectF& box, const QStringList& lines, const QFont& font, const QColor& color)
{
    // Also keeps the division by the number of lines below from meeting zero.
    if (box.isEmpty() || lines.isEmpty()) {
        return;
    }
    const QFontMetricsF metrics(font);
    const double lineHeight = box.height() / double(lines.size());
    // Glyphs sit in the middle of each line box, as the style's line height spreads the extra space.
    const double baseline = (lineHeight - metrics.height()) / 2.0 + metrics.ascent();
    painter.setFont(font);
    painter.setPen(color);
    for (int i = 0; i < lines.size(); ++i) {
        // Drawing at a point neither wraps nor cuts, so the strings must already fit; layoutCard()
        // has seen to that. In a 24 high line with metrics height 18 and ascent 14, the baseline
        // lies at 3 + 14 = 17.
        painter.drawText(QPointF(box.left(), box.top() + i * lineHeight + baseline), lines[i]);
    }
}

} // namespace

// The inside of a card: the accent bar (unless a widget of its own draws it), the time row (icon,
// time in the accent, chevron), the title of up to two lines and the last line (place or course).
void paintCardFace(QPainter& painter, const ScheduleSummaryCardModel& c, const CardGeometry& g, const CardFonts& f,
    const OrvuThemeExtension& t, int height, bool accentBar)
{
    if (accentBar) {
        painter.fillRect(QRectF(0, 0, kAccentWidth, c.accentHeight.value_or(height)), c.accent);
    }
    OrvuIcons::paint(painter, g.timeIcon, c.timeGlyph, c.accent, kTimeIconSize);
    drawTextLines(painter, g.time, { g.timeText }, f.time, c.accent);
    if (c.chevron) {
        OrvuIcons::paint(painter, g.chevron, ScheduleGlyph::chevron, QColor::fromRgba(t.textMuted), kChevronSize);
    }
    drawTextLines(painter, g.title, g.titleLines, f.title, QColor::fromRgba(t.textPrimary));
    if (c.lineGlyph != 0) {
        OrvuIcons::paint(painter, g.lineIcon, c.lineGlyph, QColor::fromRgba(t.textMuted), kLineIconSize);
    }
    drawTextLines(painter, g.line, { g.lineText }, f.line, QColor::fromRgba(t.textSecondary));
}

// The underlined teacher names and a profile icon in box; hot while pressed or under the pointer.
void paintTeacherLink(QPainter& painter, const QRect& box, const QString& text, bool elided, const QFont& font,
    const OrvuThemeExtension& t, bool hot)
{
    // The translation, font, pen and brush set below must not leak into whatever the caller paints
    // next with the same painter.
    painter.save();
    painter.translate(box.topLeft());
    const QColor brand = QColor::fromRgba(t.brand);
    if (hot) {
        QColor tint = brand;
        tint.setAlphaF(0.08f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawRoundedRect(QRect(QPoint(0, 0), box.size()), t.radiusSm, t.radiusSm);
    }
    painter.setFont(font);
    painter.setPen(brand);
    const QRect textRect(2, 0, int(teacherLinkTextWidth(box.width())), box.height());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
        elided ? QFontMetricsF(font).elidedText(text, Qt::ElideRight, textRect.width()) : text);
    // The icon starts 18 from the right edge, which leaves 2 beyond it and 4 between it and the
    // end of the text box.
    OrvuIcons::paint(painter,
        QRectF(box.width() - 18, (box.height() - kLinkIconSize) / 2.0, kLinkIconSize, kLinkIconSize),
        ScheduleGlyph::profileLink, brand, kLinkIconSize);
    painter.restore();
}

// The card's surface: square, hairline border, a light veil while hovered, pressed or focused.
// Whole-pixel rectangles: the same pixels as the surface card's outline, at a fraction of its cost.
void paintCardSurface(QPainter& painter, const QRect& card, const OrvuThemeExtension& t, bool hot, bool pressed)
{
    // The veil is translucent, so it stays within the border; over it, it would tint the outline
    // as well.
    const QRect inside = card.adjusted(1, 1, -1, -1);
    painter.fillRect(inside, QColor::fromRgba(t.surface));
    if (hot || pressed) {
        painter.fillRect(inside, OrvuThemeExtension::withOpacity(t.textPrimary, pressed ? 0.10 : 0.04));
    }
    const QColor border = QColor::fromRgba(t.border);
    painter.fillRect(QRect(card.left(), card.top(), card.width(), 1), border);
    painter.fillRect(QRect(card.left(), card.bottom(), card.width(), 1), border);
    // The sides leave out the corner pixels that the top and bottom rows already cover: a card 100
    // high gets sides of 98.
    painter.fillRect(QRect(card.left(), card.top() + 1, 1, card.height() - 2), border);
    painter.fillRect(QRect(card.right(), card.top() + 1, 1, card.height() - 2), border);
}

} // namespace orvu::schedule_card_face
