/*
 * Draws presentation slides from their parsed elements, at any size, for both thumbnails and the
 * full page. pptxCanvasLayout turns each element's fractional rectangle into canvas units, and
 * paintPptxPage draws the results in list order, so later elements cover earlier ones. Pictures
 * are decoded during painting on first use and then come from the PptxPictureCache. PptxPageArea
 * fits a PptxPageCanvas inside its margins and paints the background and shadow that surround it.
 */
#include "pages/study/pptx_page_canvas.h"

#include "models/study/study_logging.h"
#include "theme/orvu_theme.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace orvu {

namespace {

// Text beyond this is never on a slide's box; laying it out would only cost time.
constexpr qsizetype maxDrawnText = 20'000;

// Layered rectangles that grow and fade stand in for a blurred shadow.
void paintShadow(QPainter& painter, const QRectF& page, double opacity, double offset, double blur)
{
    constexpr int layers = 6;
    painter.save();
    painter.setPen(Qt::NoPen);
    const QRectF shadow = page.translated(0, offset);
    // Goes from the widest, faintest layer to the narrowest, strongest one. With blur 18 the
    // spread shrinks from 9 to 1.5; with opacity 0.20 the alpha rises from about 0.009 to 0.053,
    // and the six layers sum to about 0.19 under the page.
    for (int i = layers; i >= 1; --i) {
        const double spread = blur / 2 * i / layers;
        QColor color(0, 0, 0);
        color.setAlphaF(float(opacity / layers * 1.6 * (1.0 - double(i - 1) / layers)));
        painter.setBrush(color);
        painter.drawRoundedRect(shadow.adjusted(-spread, -spread, spread, spread), spread, spread);
    }
    painter.restore();
}

// Scales up as well as down and centres the result: 1600 × 900 into a 400 × 400 square gives 400 ×
// 225, placed 87.5 from the top. An empty input gives an empty rectangle, which avoids scaling
// from a zero side.
QRectF fitted(QSizeF content, const QRectF& into)
{
    if (content.isEmpty() || into.isEmpty()) {
        return {};
    }
    const QSizeF size = content.scaled(into.size(), Qt::KeepAspectRatio);
    return QRectF(into.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

void paintText(QPainter& painter, const PptxStudyElement& element, const PptxCanvasItem& item)
{
    // Painted before the size checks, so a box too small for text still shows its fill.
    if (element.fill) {
        painter.fillRect(item.box, QColor::fromRgba(*element.fill));
    }
    const QRectF inner = item.box.adjusted(item.inset, item.inset, -item.inset, -item.inset);
    if (inner.width() <= 0 || inner.height() <= 0 || item.fontPixels <= 0) {
        return;
    }
    QFont font = painter.font();
    const int dpi = painter.device() ? painter.device()->logicalDpiY() : 96;
    // Converted to points because setPixelSize takes whole pixels only and would lose the
    // fractions of scaled text. At 96 dpi, 20 pixels become 15 points.
    font.setPointSizeF(std::max(0.5, item.fontPixels * 72.0 / dpi));
    font.setWeight(element.bold ? QFont::Bold : QFont::Normal);
    QString text = element.text.value_or(QString()).left(maxDrawnText);
    // QTextLayout does not break a line at a newline character; it does at a line separator.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, font, painter.device());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const double lineHeight = 1.15 * item.fontPixels;
    layout.beginLayout();
    double y = 0;
    int lines = 0;
    // A line is laid out if its top lies inside the inner box, so the last may overrun and is cut
    // by the clip below. With 20 pixel text each line takes 23: an inner height of 50 gets lines
    // at 0, 23 and 46. A maxLines of 0 means no limit.
    while (y < inner.height() && (item.maxLines == 0 || lines < item.maxLines)) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(inner.width());
        // Centres the font's natural line height within the fixed one, so spacing does not depend
        // on the font's own metrics.
        line.setPosition(QPointF(0, y + (lineHeight - line.height()) / 2));
        y += lineHeight;
        ++lines;
    }
    layout.endLayout();
    painter.save();
    painter.setClipRect(item.box, Qt::IntersectClip);
    painter.setPen(QColor::fromRgba(element.color));
    layout.draw(&painter, inner.topLeft());
    painter.restore();
}

} // namespace

QList<PptxCanvasItem> pptxCanvasLayout(const PptxStudyPage& page, QSizeF canvas, bool thumbnail)
{
    QList<PptxCanvasItem> items;
    for (int i = 0; i < page.elements.size(); ++i) {
        const PptxStudyRect& rect = page.elements[i].rect;
        PptxCanvasItem item;
        item.element = i;
        item.box = QRectF(canvas.width() * rect.left, canvas.height() * rect.top, canvas.width() * rect.width(),
            canvas.height() * rect.height());
        // Font sizes are relative to a canvas 960 wide: size 24 on a canvas 480 wide is drawn at
        // 12 pixels. The inset and line limit below do not scale with the canvas.
        item.fontPixels = page.elements[i].fontSize * canvas.width() / 960.0;
        item.inset = thumbnail ? 2 : 6;
        item.maxLines = thumbnail ? 10 : 0;
        items.append(item);
    }
    return items;
}

QImage PptxPictureCache::picture(int page, int element, const QByteArray& bytes)
{
    // The page fills the upper 32 bits and the element the lower ones, so page 2, element 5 gives
    // 0x0000000200000005. The bytes are not part of the key, so one cache must serve a single
    // document.
    const quint64 key = (quint64(quint32(page)) << 32) | quint32(element);
    const auto found = _pictures.constFind(key);
    if (found != _pictures.constEnd()) {
        return *found;
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // The decoder's own memory ceiling in MiB, for pictures that lie about their size.
    QImageReader::setAllocationLimit(128);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    QImage image;
    // The size is read before decoding, so an oversized picture is refused without allocating its
    // pixels. The 64-bit product cannot overflow as an int product could.
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > maxPixels) {
        qCInfo(lcStudy) << "slide picture too large to draw:" << size;
    } else {
        if (size.isValid() && std::max(size.width(), size.height()) > maxSide) {
            reader.setScaledSize(size.scaled(maxSide, maxSide, Qt::KeepAspectRatio));
        }
        image = reader.read();
        if (image.isNull()) {
            qCInfo(lcStudy) << "slide picture not drawn:" << reader.errorString();
        }
    }
    // Null results are stored too, so a picture that is refused or fails to decode is tried and
    // logged once, not on every repaint.
    _pictures.insert(key, image);
    return image;
}

void paintPptxPage(QPainter& painter, const QRectF& canvas, const PptxStudyDocument& document, int page, bool thumbnail,
    PptxPictureCache& pictures)
{
    if (page < 0 || page >= document.pages.size() || canvas.isEmpty()) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The fill and clip use the caller's coordinates and must come before the translation, after
    // which items are placed from the slide's own top left corner. Intersecting keeps any clip the
    // caller has set.
    painter.fillRect(canvas, Qt::white);
    painter.setClipRect(canvas, Qt::IntersectClip);
    painter.translate(canvas.topLeft());
    const PptxStudyPage& slide = document.pages[page];
    for (const PptxCanvasItem& item : pptxCanvasLayout(slide, canvas.size(), thumbnail)) {
        const PptxStudyElement& element = slide.elements[item.element];
        if (!element.isPicture()) {
            paintText(painter, element, item);
            continue;
        }
        const QImage image = pictures.picture(page, item.element, *element.image);
        if (image.isNull()) {
            // A picture we cannot show keeps its place as an empty box.
            painter.setPen(QPen(QColor(0xDD, 0xDD, 0xDD), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(item.box.adjusted(0.5, 0.5, -0.5, -0.5));
            continue;
        }
        painter.drawImage(fitted(image.size(), item.box), image);
    }
    painter.restore();
}

PptxPageCanvas::PptxPageCanvas(
    std::shared_ptr<const PptxStudyDocument> document, std::shared_ptr<PptxPictureCache> pictures, QWidget* parent)
    : QWidget(parent)
    , _document(std::move(document))
    , _pictures(std::move(pictures))
{
    setObjectName(QStringLiteral("study-pptx-page-canvas"));
}

// Pages count from 0 here, but the accessible name counts from 1. An index outside the document is
// accepted and paints nothing.
void PptxPageCanvas::setPage(int page)
{
    _page = page;
    setAccessibleName(QStringLiteral("第 %1 页").arg(page + 1));
    update();
}

void PptxPageCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintPptxPage(painter, QRectF(rect()), *_document, _page, false, *_pictures);
}

// The document is shared by copy with _document and then moved into the canvas, so _document has
// to be declared before _canvas, as members are initialised in declaration order.
PptxPageArea::PptxPageArea(
    std::shared_ptr<const PptxStudyDocument> document, std::shared_ptr<PptxPictureCache> pictures, QWidget* parent)
    : QWidget(parent)
    , _document(document)
    , _canvas(new PptxPageCanvas(std::move(document), std::move(pictures), this))
{
    setObjectName(QStringLiteral("study-pptx-page-area"));
}

void PptxPageArea::resizeEvent(QResizeEvent*)
{
    const QRectF area = QRectF(rect()).adjusted(24, 24, -24, -24);
    // An area of 1008 × 648 leaves 960 × 600 inside the margins; a 16:9 slide then gets 960 × 540
    // at (24, 54).
    _canvas->setGeometry(fitted(_document->slideSize, area).toRect());
}

void PptxPageArea::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), OrvuThemeExtension::color(orvuTheme(this).canvas));
    // The canvas is a child and paints over this, so just the part outside its edges shows. The
    // shadow reaches 9 + 6 = 15 below the slide, within the 24 margin.
    paintShadow(painter, QRectF(_canvas->geometry()), 0.20, 6, 18);
}

} // namespace orvu
