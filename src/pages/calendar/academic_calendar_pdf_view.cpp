/*
 * Shows a PDF as a vertical column of pages that can be scrolled, dragged and zoomed. When the
 * engine document stops loading, _layoutPages turns the page sizes into rectangles in content
 * coordinates and sets the scroll ranges from them. Painting shifts those rectangles by
 * _contentOrigin and renders the pages near the viewport, keeping their images in _rendered while
 * they stay there. Zooming and resizing go through _layoutPages as well, so the rectangles, the
 * content size and the scroll ranges change together.
 */
#include "pages/calendar/academic_calendar_pdf_view.h"

#include "platform/pdf_engine.h"
#include "theme/orvu_theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QSet>
#include <QShortcut>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace orvu {

namespace {

// One PDF point is 1/72 inch; a logical pixel 1/96 inch.
constexpr double pixelsPerPoint = 96.0 / 72.0;
// A factor, not an amount to add, so one step in and one out cancel: 1.0 to 1.25 and back to 1.0.
constexpr double zoomStep = 1.25;

// Black at 16 % opacity, 4 pixels down, blurred over 12: layered rectangles that grow and fade.
void paintShadow(QPainter& painter, const QRectF& page)
{
    constexpr int layers = 6;
    constexpr double blur = 12;
    constexpr double opacity = 0.16;
    painter.save();
    painter.setPen(Qt::NoPen);
    const QRectF shadow = page.translated(0, 4);
    // Goes from the widest layer to the narrowest: spread falls from 6 pixels to 1 while alpha
    // rises from about 0.007 to 0.043. The layers overlap near the page, where their alphas add up
    // to about 0.15; the factor 1.6 makes up for what the fade takes away.
    for (int i = layers; i >= 1; --i) {
        const double spread = blur / 2 * i / layers;
        QColor color(0, 0, 0);
        color.setAlphaF(opacity / layers * 1.6 * (1.0 - double(i - 1) / layers));
        painter.setBrush(color);
        painter.drawRoundedRect(shadow.adjusted(-spread, -spread, spread, spread), spread, spread);
    }
    painter.restore();
}

} // namespace

AcademicCalendarPdfView::AcademicCalendarPdfView(QString title, QByteArray bytes, QWidget* parent)
    : QAbstractScrollArea(parent)
    , _title(std::move(title))
    , _bytes(std::move(bytes))
{
    setObjectName(QStringLiteral("academic-calendar-pdf"));
    setAccessibleName(_title);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::OpenHandCursor);
    viewport()->setAutoFillBackground(false);
    // Zoom keys work across the window while the document is shown, not only once it has focus.
    const auto zoomKey = [this](QKeyCombination key, auto action) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    // On many keyboards plus is Shift with the equals key, so Ctrl with equals zooms in without
    // Shift.
    for (const Qt::Key key : { Qt::Key_Plus, Qt::Key_Equal }) {
        zoomKey(Qt::ControlModifier | key, [this] { setZoom(_zoom * zoomStep); });
    }
    zoomKey(Qt::ControlModifier | Qt::Key_Minus, [this] { setZoom(_zoom / zoomStep); });
    zoomKey(Qt::ControlModifier | Qt::Key_0, [this] { setZoom(1.0); });
    PdfEngineModule* engine = pdfEngineModule();
    if (!engine) {
        // Shown as a document that could not be read.
        return;
    }
    _document = engine->createDocument(this);
    // Connected before load is called, so a status change raised during that call is not missed.
    // An error also repaints, which brings up the failure text, but does not emit documentReady.
    connect(_document, &PdfEngineDocument::statusChanged, this, [this] {
        const PdfEngineDocument::Status status = _document->status();
        if (status != PdfEngineDocument::Status::loading) {
            _layoutPages();
            viewport()->update();
            if (status == PdfEngineDocument::Status::ready) {
                Q_EMIT documentReady();
            }
        }
    });
    _document->load(_bytes);
}

AcademicCalendarPdfView::~AcademicCalendarPdfView()
{
    // The document, a child, closes after this view's part is gone and tells of it: not to us.
    if (_document) {
        disconnect(_document, nullptr, this, nullptr);
    }
}

QPdfDocument* AcademicCalendarPdfView::document() { return _document ? _document->engineDocument() : nullptr; }

bool AcademicCalendarPdfView::isReady() const
{
    return _document && _document->status() == PdfEngineDocument::Status::ready;
}

bool AcademicCalendarPdfView::failed() const
{
    // No engine means no document, and that counts as a failure. Code that runs past a failed()
    // check can therefore use _document without a null test.
    return !_document || _document->status() == PdfEngineDocument::Status::error;
}

double AcademicCalendarPdfView::_fitWidthZoom() const
{
    double widest = 0;
    const int pages = _document ? _document->pageCount() : 0;
    for (int page = 0; page < pages; ++page) {
        // The widest page decides, so no page is wider than the view unless the minimum zoom
        // forces it.
        widest = std::max(widest, _document->pagePointSize(page).width());
    }
    // No pages yet, or pages without a width: stay at full size instead of dividing by zero.
    if (widest <= 0) {
        return 1.0;
    }
    const double available = viewport()->width() - 2.0 * pageMargin;
    // Pages 595 points wide take about 793 pixels at zoom 1; with 714 pixels between the margins
    // the result is 0.9, if the limits allow it.
    return std::clamp(available / (widest * pixelsPerPoint), minZoom, maxZoom);
}

void AcademicCalendarPdfView::_layoutPages()
{
    // Holds until the first setZoom call; after that a resize keeps the chosen zoom.
    if (_fitWidth) {
        _zoom = _fitWidthZoom();
    }
    _pageRects.clear();
    // Two pages of 72 by 144 points at zoom 1 are 96 by 192 pixels each. The first starts one
    // margin down, the second at two margins plus 192, and y ends at three margins plus 384, with
    // the bottom margin already counted.
    double y = pageMargin;
    double widest = 0;
    const int pages = _document ? _document->pageCount() : 0;
    for (int page = 0; page < pages; ++page) {
        const QSizeF size = _document->pagePointSize(page) * pixelsPerPoint * _zoom;
        _pageRects.append(QRectF(QPointF(0, y), size));
        widest = std::max(widest, size.width());
        y += size.height() + pageMargin;
    }
    _contentSize = QSizeF(widest + 2.0 * pageMargin, _pageRects.isEmpty() ? 0 : y);
    // Centre each page across the content's width.
    for (QRectF& rect : _pageRects) {
        rect.moveLeft((_contentSize.width() - rect.width()) / 2);
    }
    const QSize view = viewport()->size();
    // Rounded up so the last part of a pixel can still be reached; content that fits gets an empty
    // range.
    horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(_contentSize.width())) - view.width()));
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(_contentSize.height())) - view.height()));
    horizontalScrollBar()->setPageStep(view.width());
    verticalScrollBar()->setPageStep(view.height());
    verticalScrollBar()->setSingleStep(40);
    horizontalScrollBar()->setSingleStep(40);
}

QPointF AcademicCalendarPdfView::_contentOrigin() const
{
    // Narrower than the viewport, the content sits in its middle.
    const double x = _contentSize.width() < viewport()->width() ? (viewport()->width() - _contentSize.width()) / 2
                                                                : -horizontalScrollBar()->value();
    return QPointF(x, -verticalScrollBar()->value());
}

QRectF AcademicCalendarPdfView::pageRect(int page) const
{
    return page >= 0 && page < _pageRects.size() ? _pageRects[page] : QRectF();
}

void AcademicCalendarPdfView::setZoom(double zoom, std::optional<QPoint> anchor)
{
    zoom = std::clamp(zoom, minZoom, maxZoom);
    // Cleared before the comparison, so asking for the zoom already in use still ends fitting to
    // the width.
    _fitWidth = false;
    // Also ends repeated zooming at either limit, where clamping gives the same value again.
    if (qFuzzyCompare(zoom, _zoom)) {
        return;
    }
    const QPoint at = anchor.value_or(viewport()->rect().center());
    // The content point under the anchor, with the zoom divided out. It has to be read before
    // _zoom and the layout change. For wide content scrolled to 200 with the anchor at 100, zoom 1
    // gives 300; at zoom 2 that point is at 600, so the bar moves to 500 and the point stays under
    // the anchor.
    const QPointF before = (QPointF(at) - _contentOrigin()) / _zoom;
    _zoom = zoom;
    _layoutPages();
    const QPointF after = before * _zoom;
    horizontalScrollBar()->setValue(int(std::lround(after.x() - at.x())));
    verticalScrollBar()->setValue(int(std::lround(after.y() - at.y())));
    // Needed even though scrolling repaints: the zoom can change while both scroll values stay as
    // they were.
    viewport()->update();
}

int AcademicCalendarPdfView::currentPage() const
{
    const double top = verticalScrollBar()->value();
    for (int page = 0; page < _pageRects.size(); ++page) {
        if (_pageRects[page].bottom() + pageMargin > top) {
            return page;
        }
    }
    return std::max(0, int(_pageRects.size()) - 1);
}

void AcademicCalendarPdfView::goToPage(int page)
{
    if (_pageRects.isEmpty()) {
        return;
    }
    page = std::clamp(page, 0, int(_pageRects.size()) - 1);
    // Leaves the margin visible above the page. The scroll bar limits the value, so a short last
    // page may stop lower in the view.
    verticalScrollBar()->setValue(int(_pageRects[page].top()) - pageMargin);
}

QImage AcademicCalendarPdfView::_pageImage(int page, QSize pixelSize, QRect clip)
{
    // Images from another zoom are of no use at this one, so all of them go at once.
    if (_renderedZoom != _zoom) {
        _rendered.clear();
        _renderedZoom = _zoom;
    }
    auto found = _rendered.find(page);
    // Size is compared as well as zoom, because moving to a screen with another pixel ratio
    // changes the size alone. An empty clip stands for the whole page.
    if (found != _rendered.end() && found->size == pixelSize && found->clip == clip) {
        return found->image;
    }
    // With a clip, only the part on screen, at full resolution.
    const QImage image = _document->render(page, pixelSize, clip);
    // Replaces the page's earlier entry, so a clipped page keeps just its latest part and is
    // rendered again when scrolling changes the clip.
    _rendered.insert(page, Rendered { pixelSize, clip, image });
    return image;
}

void AcademicCalendarPdfView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const OrvuThemeExtension& t = orvuTheme(this);
    painter.fillRect(viewport()->rect(), OrvuThemeExtension::color(t.canvas));
    if (failed()) {
        painter.setPen(OrvuThemeExtension::color(t.textSecondary));
        painter.drawText(viewport()->rect(), Qt::AlignCenter, QStringLiteral("无法打开此 PDF 文件。"));
        return;
    }
    // While the document is loading there are no page rectangles, so just the background is
    // painted.
    const QPointF origin = _contentOrigin();
    const QRectF visible = QRectF(viewport()->rect()).translated(-origin);
    const double dpr = devicePixelRatioF();
    QSet<int> shown;
    for (int page = 0; page < _pageRects.size(); ++page) {
        const QRectF rect = _pageRects[page];
        // Widened by the margin because a shadow reaches past its page and may show while the page
        // itself is off screen.
        if (!rect.adjusted(-pageMargin, -pageMargin, pageMargin, pageMargin).intersects(visible)) {
            continue;
        }
        shown.insert(page);
        const QRectF target = rect.translated(origin);
        paintShadow(painter, target);
        // Rendered pages are transparent where the page is blank: paper goes underneath.
        painter.fillRect(target, Qt::white);
        // Device pixels, to stay sharp on dense screens: 800 by 1131 at ratio 2 is rendered as
        // 1600 by 2262.
        const QSize pixels(int(std::lround(rect.width() * dpr)), int(std::lround(rect.height() * dpr)));
        // Multiplied in 64 bits: 50000 by 50000 is 2.5 billion, more than a 32-bit int holds.
        if (qint64(pixels.width()) * pixels.height() <= maxWholePagePixels) {
            painter.drawImage(target, _pageImage(page, pixels, {}));
            continue;
        }
        // A page too large to keep whole (zoomed far in): render what the viewport shows of it.
        const QRectF onScreen = target.intersected(QRectF(viewport()->rect()));
        // Possible because the test above let in pages that lie just outside the viewport.
        if (onScreen.isEmpty()) {
            continue;
        }
        // Rounds outwards to whole pixels so no edge is left uncovered. The target below is worked
        // out from the clip, not from onScreen, to match that rounding: at ratio 1.5 an offset of
        // 101 becomes 151.5, then 151, and is drawn from about 100.67.
        const QRect clip = QRectF((onScreen.topLeft() - target.topLeft()) * dpr, onScreen.size() * dpr).toAlignedRect();
        painter.drawImage(QRectF(target.topLeft() + QPointF(clip.topLeft()) / dpr, QSizeF(clip.size()) / dpr),
            _pageImage(page, pixels, clip));
    }
    // Only pages on screen keep their images.
    for (auto it = _rendered.begin(); it != _rendered.end();) {
        it = shown.contains(it.key()) ? std::next(it) : _rendered.erase(it);
    }
}

void AcademicCalendarPdfView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    _layoutPages();
}

// Runs on each scroll bar change, so code that just moves a bar needs no update of its own.
void AcademicCalendarPdfView::scrollContentsBy(int, int) { viewport()->update(); }

void AcademicCalendarPdfView::wheelEvent(QWheelEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        // A usual wheel notch is 120; finer devices send less and zoom by a fraction, so 60 gives
        // a factor of about 1.05. The pointer is the anchor, so the spot under it stays put.
        const double steps = event->angleDelta().y() / 120.0;
        setZoom(_zoom * std::pow(1.1, steps), event->position().toPoint());
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

void AcademicCalendarPdfView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Home:
        goToPage(0);
        return;
    case Qt::Key_End:
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
        return;
    case Qt::Key_Space:
        // The page step is the viewport size that _layoutPages set.
        verticalScrollBar()->triggerAction(event->modifiers() & Qt::ShiftModifier ? QAbstractSlider::SliderPageStepSub
                                                                                  : QAbstractSlider::SliderPageStepAdd);
        return;
    default:
        break;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void AcademicCalendarPdfView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        _dragStart = event->position().toPoint();
        _dragScrollStart = QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
        viewport()->setCursor(Qt::ClosedHandCursor);
        event->accept();
        return;
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void AcademicCalendarPdfView::mouseMoveEvent(QMouseEvent* event)
{
    if (_dragStart) {
        // Measured from the press, not from the last move, so dragging past an end adds up no
        // error. Pressed at y 300 with the bar at 500, a move to 250 scrolls to 550.
        const QPoint moved = event->position().toPoint() - *_dragStart;
        horizontalScrollBar()->setValue(_dragScrollStart.x() - moved.x());
        verticalScrollBar()->setValue(_dragScrollStart.y() - moved.y());
        event->accept();
        return;
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void AcademicCalendarPdfView::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing another button during a drag does not end it.
    if (_dragStart && event->button() == Qt::LeftButton) {
        _dragStart.reset();
        viewport()->setCursor(Qt::OpenHandCursor);
        event->accept();
        return;
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

} // namespace orvu
