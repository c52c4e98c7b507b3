/*
 * Lays out and paints plain text by hand, so that line height, line limit and ellipsis follow the
 * theme's text style. style() merges the theme's role with the widget's own colour and weight each
 * time it is asked. _layout() turns a width into lines through a small cache, and size hints,
 * visibleLines() and painting all read from it, so measured and drawn lines agree. A setter that
 * can alter the lines goes through _changed(), while colour and alignment only repaint.
 */
#include "widgets/orvu_text.h"

#include "theme/orvu_theme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace orvu {

OrvuText::OrvuText(const QString& text, OrvuTextRole role, QWidget* parent)
    : QWidget(parent)
    , _text(text)
    , _role(role)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setAccessibleName(text);
}

void OrvuText::setText(const QString& text)
{
    if (text == _text) {
        return;
    }
    _text = text;
    setAccessibleName(text);
    _changed();
}

void OrvuText::setRole(OrvuTextRole role)
{
    _role = role;
    _changed();
}

void OrvuText::setColor(std::optional<QColor> color)
{
    _color.set(color);
    update();
}

void OrvuText::setColor(OrvuTokenColor color)
{
    _color.set(std::move(color));
    update();
}

void OrvuText::setWeight(std::optional<int> weight)
{
    _weight = weight;
    _changed();
}

void OrvuText::setMaxLines(int lines)
{
    // A negative limit becomes 0, which means no limit.
    _maxLines = std::max(0, lines);
    _changed();
}

void OrvuText::setAlignment(Qt::Alignment alignment)
{
    _alignment = alignment;
    update();
}

OrvuTextStyle OrvuText::style() const
{
    OrvuTextStyle s = textStyleOf(OrvuTheme::of(this).textTheme, _role);
    if (const std::optional<QColor> color = _color.resolve(orvuTheme(this))) {
        s.color = *color;
    }
    if (_weight) {
        s.weight = *_weight;
    }
    return s;
}

void OrvuText::_changed()
{
    // Text and line limit are not part of the cache key, so old entries would still match after a
    // change; width -1 marks them as empty.
    for (CachedLayout& entry : _cache) {
        entry.width = -1;
    }
    updateGeometry();
    update();
}

// The reference points into the cache and holds only until its slot is reused or cleared, so a
// caller that keeps the lines for longer needs a copy, as paintEvent() takes.
const OrvuText::Laid& OrvuText::_layout(int width) const
{
    // The font carries everything of the style that shapes the text; the rest resets the cache.
    const QFont font = style().font(this->font());
    for (const CachedLayout& entry : _cache) {
        if (entry.width == width && entry.font == font) {
            return entry.laid;
        }
    }
    // Slots are reused in turn: after widths 200, 300 and 400 have filled the three, a request for
    // 500 replaces the one for 200.
    CachedLayout& slot = _cache[std::size_t(_cacheNext)];
    _cacheNext = (_cacheNext + 1) % int(_cache.size());
    slot.laid = _computeLayout(width, font);
    slot.width = width;
    slot.font = font;
    return slot.laid;
}

OrvuText::Laid OrvuText::_computeLayout(int width, const QFont& font) const
{
    Laid laid;
    // Empty text gives no lines at all; heightForWidth() still counts one, so the widget keeps its
    // height.
    if (_text.isEmpty()) {
        return laid;
    }
    const QFontMetricsF metrics(font);
    const qreal available = std::max(1, width);
    const QStringList paragraphs = _text.split(QLatin1Char('\n'));
    for (const QString& paragraph : paragraphs) {
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        bool any = false;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(available);
            laid.lines << paragraph.mid(line.textStart(), line.textLength());
            any = true;
        }
        layout.endLayout();
        // A paragraph that yields no line still gets an empty one, so a blank line between
        // paragraphs keeps its height.
        if (!any) {
            laid.lines << QString();
        }
    }
    if (_maxLines > 0 && laid.lines.size() > _maxLines) {
        // With a limit of 3 and five lines, the first two stay and lines three to five are joined
        // and cut to one width. Eliding the third line alone would add no ellipsis, because that
        // line already fits.
        QString rest = laid.lines.mid(_maxLines - 1).join(QString());
        laid.lines = laid.lines.mid(0, _maxLines - 1);
        laid.lines << metrics.elidedText(rest.simplified(), Qt::ElideRight, available);
        laid.elided = true;
    } else if (!laid.lines.isEmpty() && metrics.horizontalAdvance(laid.lines.last().trimmed()) > available) {
        // One unbreakable run wider than the line.
        laid.lines.last() = metrics.elidedText(laid.lines.last(), Qt::ElideRight, available);
        laid.elided = true;
    }
    return laid;
}

QStringList OrvuText::visibleLines() const { return _layout(width()).lines; }

bool OrvuText::isElided() const { return _layout(width()).elided; }

int OrvuText::heightForWidth(int width) const
{
    const OrvuTextStyle s = style();
    const int lines = std::max<qsizetype>(1, _layout(width).lines.size());
    // Rounded up so the last line is not clipped: three lines of 19.6 make 58.8, hence 59.
    return int(std::ceil(lines * s.lineHeight()));
}

QSize OrvuText::sizeHint() const
{
    const QFontMetricsF metrics(style().font(font()));
    qreal natural = 0;
    for (const QString& paragraph : _text.split(QLatin1Char('\n'))) {
        natural = std::max(natural, metrics.horizontalAdvance(paragraph));
    }
    // Rounding up and adding a pixel keeps the longest paragraph from wrapping at its own natural
    // width through a rounding difference.
    const int w = int(std::ceil(natural)) + 1;
    return QSize(w, heightForWidth(w));
}

QSize OrvuText::minimumSizeHint() const
{
    const OrvuTextStyle s = style();
    const QFontMetricsF metrics(s.font(font()));
    // Narrow enough to wrap or ellipsise; never narrower than one character and the ellipsis.
    const int w = int(std::ceil(metrics.horizontalAdvance(QStringLiteral("中…"))));
    return QSize(std::min(w, sizeHint().width()), int(std::ceil(s.lineHeight())));
}

void OrvuText::paintEvent(QPaintEvent*)
{
    const OrvuTextStyle s = style();
    const QFont font = s.font(this->font());
    const QFontMetricsF metrics(font);
    const Laid laid = _layout(width());
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(s.color);
    const qreal lineHeight = s.lineHeight();
    // Glyphs sit in the middle of each line box, as the style's line height spreads the extra space.
    const qreal baselineOffset = (lineHeight - metrics.height()) / 2.0 + metrics.ascent();
    // A box taller than the text places the lines by the vertical alignment (top by default).
    const qreal spare = std::max<qreal>(0, height() - laid.lines.size() * lineHeight);
    qreal y = 0;
    // In a box 60 high, two lines of 24 leave 12 to spare: centred text starts at 6, bottom text
    // at 12.
    if (_alignment & Qt::AlignVCenter) {
        y = spare / 2.0;
    } else if (_alignment & Qt::AlignBottom) {
        y = spare;
    }
    for (const QString& line : laid.lines) {
        const QString shown = line;
        const qreal advance = metrics.horizontalAdvance(shown);
        qreal x = 0;
        if (_alignment & Qt::AlignHCenter) {
            x = (width() - advance) / 2.0;
        } else if (_alignment & Qt::AlignRight) {
            x = width() - advance;
        }
        // A line wider than the box starts at the left edge whatever the alignment, so its
        // beginning stays visible.
        painter.drawText(QPointF(std::max<qreal>(0, x), y + baselineOffset), shown);
        y += lineHeight;
    }
}

void OrvuText::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::ApplicationPaletteChange:
    case QEvent::StyleChange:
    case QEvent::FontChange:
        // These events can change the font or the theme behind style(), so the lines and the size
        // hints have to be worked out again, not just repainted.
        _changed();
        break;
    default:
        break;
    }
}

} // namespace orvu
