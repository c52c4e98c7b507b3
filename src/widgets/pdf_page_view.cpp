/*
 * Shows a PDF as a scrolling column of pages with zoom, drag panning and page tracking. Once the
 * engine's document leaves the loading state, _layoutPages() builds a rectangle per page in
 * content coordinates at the current zoom; painting, jumping and page lookup read those
 * rectangles. The scroll bars hold the position, and _contentOrigin() maps content to viewport
 * coordinates. A change of zoom or viewport size must lay out again before pages are drawn or
 * reported. Page images are rendered on demand while painting and dropped once their page is away
 * from the viewport.
 */
#include "widgets/pdf_page_view.h"

#include "platform/pdf_engine.h"
#include "theme/orvu_theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QSet>
#include <QShortcut>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace orvu {

namespace {

// One PDF point is 1/72 inch; a logical pixel 1/96 inch.
constexpr double pixelsPerPoint = 96.0 / 72.0;
// Zooming in multiplies by this and zooming out divides, so one step each way returns to the same
// zoom unless a limit cut it short.
constexpr double zoomStep = 1.25;

// Layered rectangles that grow and fade stand in for a blurred shadow.
void paintShadow(QPainter& painter, const QRectF& page, const PdfPageView::Look& look)
{
    constexpr int layers = 6;
    const double blur = look.shadowBlur;
    const double opacity = look.shadowOpacity;
    painter.save();
    painter.setPen(Qt::NoPen);
    const QRectF shadow = page.translated(0, look.shadowOffset);
    // Drawn from the widest, faintest layer inwards. With a blur of 12 the layers spread 6, 5, 4,
    // 3, 2 and 1 pixels, and the innermost is six times as opaque as the outermost. Where all
    // overlap, their alphas sum to about 0.93 of the look's opacity.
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

PdfPageView::Look PdfPageView::calendarLook()
{
    // The values are matched by position, so a change in the order of Look's members has to be
    // followed here and in studyLook().
    return Look { 16, 0.16, 4, 12, QStringLiteral("无法打开此 PDF 文件。") };
}

PdfPageView::Look PdfPageView::studyLook() { return Look { 18, 0.18, 5, 14, QStringLiteral("课件无法预览") }; }

// A page size the engine reports that cannot be laid out: none, negative or not finite.
static bool usableSize(const QSizeF& size)
{
    // The comparisons alone reject NaN but let infinity through, which would push every later page
    // out of reach.
    return std::isfinite(size.width()) && std::isfinite(size.height()) && size.width() > 0 && size.height() > 0;
}

PdfPageView::PdfPageView(QString title, QByteArray bytes, Look look, QWidget* parent)
    : QAbstractScrollArea(parent)
    , _title(std::move(title))
    , _bytes(std::move(bytes))
    , _look(std::move(look))
{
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
    // On many keyboards plus is the shifted equals key, so both are bound.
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
    // Connected before load(), so a status change made during that call is not missed.
    connect(_document, &PdfEngineDocument::statusChanged, this, [this] {
        const PdfEngineDocument::Status status = _document->status();
        if (status != PdfEngineDocument::Status::loading) {
            // An error comes through here too: the repaint then shows the failure text.
            _layoutPages();
            viewport()->update();
            if (status == PdfEngineDocument::Status::ready) {
                // Emitted after the layout, so a slot can already use pageRect() or goToPage(). A
                // jump made there without animation settles _reportedPage before the report that
                // follows.
                Q_EMIT documentReady();
                _reportCurrentPage();
            }
        }
    });
    _document->load(_bytes);
}

PdfPageView::~PdfPageView()
{
    // The document, a child, closes after this view's part is gone and tells of it: not to us.
    if (_document) {
        disconnect(_document, nullptr, this, nullptr);
    }
}

QPdfDocument* PdfPageView::document() { return _document ? _document->engineDocument() : nullptr; }

bool PdfPageView::isReady() const { return _document && _document->status() == PdfEngineDocument::Status::ready; }

// While the document loads, neither this nor isReady() holds, and the view paints just its canvas.
bool PdfPageView::failed() const { return !_document || _document->status() == PdfEngineDocument::Status::error; }

// The zoom at which the widest page and a margin on each side fill the viewport. With a page 600
// points wide (800 pixels at zoom 1), a margin of 16 and a viewport of 1032, it is 1000 / 800 =
// 1.25 before the limits apply. A viewport narrower than the margins gives a negative value, which
// ends up as minZoom.
double PdfPageView::_fitWidthZoom() const
{
    double widest = 0;
    const int pages = _document ? _document->pageCount() : 0;
    for (int page = 0; page < pages; ++page) {
        const QSizeF size = _document->pagePointSize(page);
        if (usableSize(size)) {
            widest = std::max(widest, size.width());
        }
    }
    if (widest <= 0) {
        return 1.0;
    }
    const double available = viewport()->width() - 2.0 * _look.pageMargin;
    return std::clamp(available / (widest * pixelsPerPoint), minZoom, maxZoom);
}

// Rebuilds the page rectangles, the content size and the scroll ranges. Margins do not scale with
// the zoom: two pages of 800 by 1000 pixels with a margin of 16 start at 16 and 1032, in content
// 832 wide and 2048 high. Safe to call without a document, which gives no pages and empty ranges.
void PdfPageView::_layoutPages()
{
    if (_fitWidth) {
        _zoom = _fitWidthZoom();
    }
    _pageRects.clear();
    const int pageMargin = _look.pageMargin;
    double y = pageMargin;
    double widest = 0;
    const int pages = _document ? _document->pageCount() : 0;
    for (int page = 0; page < pages; ++page) {
        const QSizeF points = _document->pagePointSize(page);
        // A page without a usable size keeps its number but takes no room.
        if (!usableSize(points)) {
            // The null rectangle keeps list index and page number equal; code that reads the list
            // has to test for it.
            _pageRects.append(QRectF());
            continue;
        }
        const QSizeF size = points * pixelsPerPoint * _zoom;
        _pageRects.append(QRectF(QPointF(0, y), size));
        widest = std::max(widest, size.width());
        y += size.height() + pageMargin;
    }
    _contentSize = QSizeF(widest + 2.0 * pageMargin, _pageRects.isEmpty() ? 0 : y);
    // Centre each page across the content's width.
    for (QRectF& rect : _pageRects) {
        if (!rect.isNull()) {
            rect.moveLeft((_contentSize.width() - rect.width()) / 2);
        }
    }
    const QSize view = viewport()->size();
    // The ranges come after the rectangles: a smaller range can change a scroll value, which leads
    // through scrollContentsBy() to currentPage(), and that reads the new rectangles.
    horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(_contentSize.width())) - view.width()));
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(_contentSize.height())) - view.height()));
    horizontalScrollBar()->setPageStep(view.width());
    verticalScrollBar()->setPageStep(view.height());
    verticalScrollBar()->setSingleStep(40);
    horizontalScrollBar()->setSingleStep(40);
}

// Where the content's top left corner lies in the viewport: add it to go from content to viewport,
// subtract it to go back. Content 832 wide in a viewport of 1032 starts at x = 100; vertically it
// is not centred.
QPointF PdfPageView::_contentOrigin() const
{
    // Narrower than the viewport, the content sits in its middle.
    const double x = _contentSize.width() < viewport()->width() ? (viewport()->width() - _contentSize.width()) / 2
                                                                : -horizontalScrollBar()->value();
    return QPointF(x, -verticalScrollBar()->value());
}

// In content coordinates, not viewport ones. Null for a number out of range and for a page without
// a usable size.
QRectF PdfPageView::pageRect(int page) const
{
    return page >= 0 && page < _pageRects.size() ? _pageRects[page] : QRectF();
}

void PdfPageView::setZoom(double zoom, std::optional<QPoint> anchor)
{
    zoom = std::clamp(zoom, minZoom, maxZoom);
    // Cleared before the early return, so asking for the present zoom also ends fitting to the
    // width. It must be off before _layoutPages() too, which would otherwise replace the new zoom.
    _fitWidth = false;
    if (qFuzzyCompare(zoom, _zoom)) {
        return;
    }
    const QPoint at = anchor.value_or(viewport()->rect().center());
    // The content point under the anchor, scaled back to zoom 1; read while the origin still
    // belongs to the old zoom. With an anchor at y = 200 and a scroll of 300 it is content y 500
    // at zoom 1. At zoom 1.25 that becomes 625, so the new scroll value is 425.
    const QPointF before = (QPointF(at) - _contentOrigin()) / _zoom;
    _zoom = zoom;
    _layoutPages();
    const QPointF after = before * _zoom;
    horizontalScrollBar()->setValue(int(std::lround(after.x() - at.x())));
    verticalScrollBar()->setValue(int(std::lround(after.y() - at.y())));
    viewport()->update();
}

// The first page that still reaches below the viewport's top edge. With a page ending at 1016, a
// scroll of 1014 still gives that page and 1015 the next. Scrolled past them all it is the last
// page with a usable size, and 0 when there is none.
int PdfPageView::currentPage() const
{
    const double top = verticalScrollBar()->value();
    int last = 0;
    for (int page = 0; page < _pageRects.size(); ++page) {
        if (_pageRects[page].isNull()) {
            continue;
        }
        last = page;
        // A page that ends at the top (within a pixel of rounding) is above it.
        if (_pageRects[page].bottom() > top + 1.0) {
            return page;
        }
    }
    return last;
}

void PdfPageView::goToPage(int page, bool animated)
{
    // Before the document is laid out a request is dropped, not kept for later.
    if (_pageRects.isEmpty()) {
        return;
    }
    page = std::clamp(page, 0, int(_pageRects.size()) - 1);
    if (_pageRects[page].isNull()) {
        return;
    }
    // Leaves the margin visible above the page: a top of 1032 with a margin of 16 scrolls to 1016.
    const int target = int(std::ceil(_pageRects[page].top())) - _look.pageMargin;
    // A run still going would keep moving the scroll bar away from the new target.
    if (_scroll) {
        _scroll->stop();
    }
    if (!animated) {
        verticalScrollBar()->setValue(target);
        _settleReportedPage();
        return;
    }
    if (!_scroll) {
        _scroll = new QVariantAnimation(this);
        _scroll->setDuration(200);
        _scroll->setEasingCurve(QEasingCurve::InOutCubic);
        connect(_scroll, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { verticalScrollBar()->setValue(value.toInt()); });
        connect(_scroll, &QVariantAnimation::finished, this, &PdfPageView::_settleReportedPage);
    }
    // The animation is reused, so both ends are set for each run, starting from wherever the view
    // is now.
    _scroll->setStartValue(verticalScrollBar()->value());
    _scroll->setEndValue(target);
    _scroll->start();
}

void PdfPageView::_settleReportedPage()
{
    // A page asked for is not reported back: near the end it may not reach the top, and the page
    // at the top would then overrule the one asked for.
    _reportedPage = currentPage();
}

void PdfPageView::_reportCurrentPage()
{
    // The pages passed on the way to one asked for are not in view for the user.
    if (!isReady() || _pageRects.isEmpty() || (_scroll && _scroll->state() == QAbstractAnimation::Running)) {
        return;
    }
    const int page = currentPage();
    if (page != _reportedPage) {
        // Stored before the signal, so a slot that scrolls the view and comes back in here
        // compares with the new page.
        _reportedPage = page;
        Q_EMIT currentPageChanged(page);
    }
}

// Returns the cached image of a page or renders it. Each page has one entry, valid for one zoom,
// pixel size and clip; a move to a screen with another pixel ratio changes the size and so renders
// anew. Needs a document, which paintEvent() ensures by returning early when failed().
QImage PdfPageView::_pageImage(int page, QSize pixelSize, QRect clip)
{
    if (_renderedZoom != _zoom) {
        _rendered.clear();
        _renderedZoom = _zoom;
    }
    auto found = _rendered.find(page);
    if (found != _rendered.end() && found->size == pixelSize && found->clip == clip) {
        return found->image;
    }
    // With a clip, only the part on screen, at full resolution.
    const QImage image = _document->render(page, pixelSize, clip);
    _rendered.insert(page, Rendered { pixelSize, clip, image });
    return image;
}

void PdfPageView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const OrvuThemeExtension& t = orvuTheme(this);
    painter.fillRect(viewport()->rect(), OrvuThemeExtension::color(t.canvas));
    if (failed()) {
        painter.setPen(OrvuThemeExtension::color(t.textSecondary));
        painter.drawText(viewport()->rect(), Qt::AlignCenter, _look.failureText);
        return;
    }
    const QPointF origin = _contentOrigin();
    // The viewport in content coordinates, to compare with the page rectangles.
    const QRectF visible = QRectF(viewport()->rect()).translated(-origin);
    const double dpr = devicePixelRatioF();
    QSet<int> shown;
    const int pageMargin = _look.pageMargin;
    for (int page = 0; page < _pageRects.size(); ++page) {
        const QRectF rect = _pageRects[page];
        // Grown by the margin, so a page just outside the viewport still casts its shadow into it.
        if (rect.isNull() || !rect.adjusted(-pageMargin, -pageMargin, pageMargin, pageMargin).intersects(visible)) {
            continue;
        }
        shown.insert(page);
        const QRectF target = rect.translated(origin);
        paintShadow(painter, target, _look);
        // Rendered pages are transparent where the page is blank: paper goes underneath.
        painter.fillRect(target, Qt::white);
        // Device pixels: a page of 800 by 1000 at a ratio of 1.5 is rendered at 1200 by 1500.
        const QSize pixels(int(std::lround(rect.width() * dpr)), int(std::lround(rect.height() * dpr)));
        // Multiplied in 64 bits, since a page zoomed far in can exceed an int: 50000 by 50000 is
        // 2.5 billion.
        if (qint64(pixels.width()) * pixels.height() <= maxWholePagePixels) {
            painter.drawImage(target, _pageImage(page, pixels, {}));
            continue;
        }
        // A page too large to keep whole (zoomed far in): render what the viewport shows of it.
        const QRectF onScreen = target.intersected(QRectF(viewport()->rect()));
        // Only the margin around the page touches the viewport, so there is nothing to render.
        if (onScreen.isEmpty()) {
            continue;
        }
        // The visible part in the page's own device pixels, rounded outwards to whole ones. The
        // drawing target is computed back from the rounded clip, which keeps the image unscaled:
        // at a ratio of 2, a page top at -300.25 gives 600.5, rounded to 600, and is drawn from
        // -0.25.
        const QRect clip = QRectF((onScreen.topLeft() - target.topLeft()) * dpr, onScreen.size() * dpr).toAlignedRect();
        painter.drawImage(QRectF(target.topLeft() + QPointF(clip.topLeft()) / dpr, QSizeF(clip.size()) / dpr),
            _pageImage(page, pixels, clip));
    }
    // Only pages on screen keep their images.
    for (auto it = _rendered.begin(); it != _rendered.end();) {
        it = shown.contains(it.key()) ? std::next(it) : _rendered.erase(it);
    }
}

void PdfPageView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Fits the zoom again while fitting to the width; otherwise centring and ranges alone change.
    // The page at the top can change without a scroll, hence the report afterwards.
    _layoutPages();
    _reportCurrentPage();
}

void PdfPageView::scrollContentsBy(int, int)
{
    // The deltas are not needed, as painting reads the position from the scroll bars.
    viewport()->update();
    _reportCurrentPage();
}

void PdfPageView::wheelEvent(QWheelEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        // A usual wheel notch is 120, and finer devices send parts of it: 60 zooms by the square
        // root of 1.1, about 1.049. The point under the cursor is the anchor.
        const double steps = event->angleDelta().y() / 120.0;
        setZoom(_zoom * std::pow(1.1, steps), event->position().toPoint());
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

void PdfPageView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Home:
        verticalScrollBar()->setValue(0);
        return;
    case Qt::Key_End:
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
        return;
    case Qt::Key_Space:
        // Moves by the page step, which _layoutPages() sets to the viewport's height.
        verticalScrollBar()->triggerAction(event->modifiers() & Qt::ShiftModifier ? QAbstractSlider::SliderPageStepSub
                                                                                  : QAbstractSlider::SliderPageStepAdd);
        return;
    default:
        break;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void PdfPageView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // A set _dragStart marks a drag in progress; the move and release handlers test it.
        _dragStart = event->position().toPoint();
        _dragScrollStart = QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
        viewport()->setCursor(Qt::ClosedHandCursor);
        event->accept();
        return;
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void PdfPageView::mouseMoveEvent(QMouseEvent* event)
{
    if (_dragStart) {
        const QPoint moved = event->position().toPoint() - *_dragStart;
        // Counted from where the drag began, not from the last move, so going past an end of the
        // range and back adds no offset. From a scroll of 300, moving the pointer down by 40 gives
        // 260.
        horizontalScrollBar()->setValue(_dragScrollStart.x() - moved.x());
        verticalScrollBar()->setValue(_dragScrollStart.y() - moved.y());
        event->accept();
        return;
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void PdfPageView::mouseReleaseEvent(QMouseEvent* event)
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
