/*
 * Shows a PDF as a thumbnail column beside a scrolling page view, and reports the selected page
 * with its text. Once the engine document is ready, one frame is built per page and page 1 is
 * selected. Thumbnail taps and scrolling both end in _selectPage, which moves the two sides
 * together and starts a coroutine that loads the text on a worker thread. Pages are rendered on
 * the calling thread; text extraction and PNG encoding run in the thread pool. Page numbers here
 * start at 1, while the page view and engine count from 0.
 */
#include "pages/study/pdf_study_document_view.h"

#include "core/detach.h"
#include "pages/study/study_thumbnail_frame.h"
#include "platform/pdf_engine.h"
#include "widgets/pdf_page_view.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QCoroTimer>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QtConcurrent>

#include <cmath>

namespace orvu {

namespace {

// Callers divide by these sides and round the result to int, so a zero, negative, infinite or NaN
// side has to be stopped here.
bool usable(const QSizeF& size)
{
    return std::isfinite(size.width()) && std::isfinite(size.height()) && size.width() > 0 && size.height() > 0;
}

// A failed save is not signalled separately: the bytes stay empty, and renderPageImage turns that
// into nullopt.
QByteArray encodePng(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Transparent parts of a rendering become white. The fill is required because a new QImage starts
// with uninitialised pixels, and RGB32 keeps no alpha.
QImage onWhite(const QImage& rendered)
{
    QImage page(rendered.size(), QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.drawImage(0, 0, rendered);
    return page;
}

// The view is passed as a QPointer by value, so the coroutine frame holds its own copy and sees
// null if the view has been destroyed before the image is asked for.
QCoro::Task<std::optional<QByteArray>> renderPageImage(QPointer<PdfStudyDocumentView> view, int pageNumber)
{
    if (!view) {
        co_return std::nullopt;
    }
    const QImage image = view->_renderPage(pageNumber);
    if (image.isNull()) {
        co_return std::nullopt;
    }
    // The worker gets its own QImage handle and never touches the view, which may therefore be
    // destroyed while encoding runs.
    QFuture<QByteArray> encoding = QtConcurrent::run([image] { return encodePng(image); });
    const QByteArray bytes = co_await encoding;
    if (bytes.isEmpty()) {
        co_return std::nullopt;
    }
    co_return bytes;
}

} // namespace

PdfStudyDocumentView::PdfStudyDocumentView(
    QString title, QByteArray bytes, int thumbnailWidth, StudyDocumentViewerCallbacks callbacks, QWidget* parent)
    : StudyDocumentView(std::move(title), std::move(callbacks), parent)
    , _bytes(std::move(bytes))
    , _content(new QWidget(this))
{
    setObjectName(QStringLiteral("study-pdf-viewer"));
    _list = new StudyThumbnailList(_content);
    _column = new StudyThumbnailColumn(_list, _content);
    _column->setFixedWidth(thumbnailWidth);
    auto* divider = new StudyDivider([this](double dx) { _reportDrag(dx); }, _content);
    // The title parameter was already moved into the base class and bytes into _bytes, so the
    // members are used here.
    _view = new PdfPageView(_title, _bytes, PdfPageView::studyLook(), _content);
    _view->setObjectName(QStringLiteral("study-pdf-page-view"));
    auto* row = new QHBoxLayout(_content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(_column);
    row->addWidget(divider);
    row->addWidget(_view, 1);
    _showProgress();

    connect(_view, &PdfPageView::currentPageChanged, this, [this](int page) {
        // The signal counts from 0: page 2 here is selected page 3. Changes before opening are
        // ignored, and so is arrival at the page _selectPage has just chosen.
        if (_opened && page + 1 != _selectedPage) {
            _selectPage(page + 1);
        }
    });
    if (PdfEngineDocument* document = _view->engineDocument()) {
        connect(document, &PdfEngineDocument::statusChanged, this, &PdfStudyDocumentView::_onStatus);
    }
    // The engine may have read a document from memory before anyone listened.
    QMetaObject::invokeMethod(this, &PdfStudyDocumentView::_onStatus, Qt::QueuedConnection);
}

PdfStudyDocumentView::~PdfStudyDocumentView()
{
    // The page view and its document go after this part of us, and tell of it on the way: not to us.
    if (PdfEngineDocument* document = _view->engineDocument()) {
        disconnect(document, nullptr, this, nullptr);
    }
    disconnect(_view, nullptr, this, nullptr);
}

// Zero until the view is ready, which also makes loadPage refuse every page number until then.
int PdfStudyDocumentView::pageCount() const { return _view->isReady() ? _view->pageCount() : 0; }

void PdfStudyDocumentView::setThumbnailWidth(int width) { _column->setFixedWidth(width); }

// Runs on each status change and once from the queued call in the constructor. The _opened flag
// makes the repeated calls harmless, so the frames are built once.
void PdfStudyDocumentView::_onStatus()
{
    if (_opened) {
        return;
    }
    if (_view->failed()) {
        // What the engine cannot open is said so, rather than a spinner that never ends.
        _showMessage(_view->look().failureText);
        return;
    }
    if (!_view->isReady()) {
        return;
    }
    _opened = true;
    QList<StudyThumbnailFrame*> frames;
    for (int n = 1; n <= _view->pageCount(); ++n) {
        frames.append(new StudyThumbnailFrame(
            n, [this, n](QPainter& painter, const QRectF& box) { _paintThumbnail(n, painter, box); },
            [this, n] { _selectPage(n); }));
    }
    // The frames must be in the list before one of them can be selected.
    _list->setFrames(frames);
    _list->select(_selectedPage);
    _showContent(_content);
    _reportAccess();
    if (_selectionCounter == 0) {
        _selectPage(1);
    }
}

void PdfStudyDocumentView::_selectPage(int pageNumber)
{
    if (pageNumber < 1) {
        return;
    }
    // Set before goToPage, so that the page view's change signal for this page finds it already
    // selected and does not start a second selection.
    _selectedPage = pageNumber;
    _list->select(pageNumber);
    if (_view->isReady() && _view->currentPage() + 1 != pageNumber) {
        _view->goToPage(pageNumber - 1, true);
    }
    // Each selection takes a new number, even for the same page. A running report compares its
    // number with the counter and gives up once a newer one exists.
    const quint64 selection = ++_selectionCounter;
    detach(_reportSelection(pageNumber, selection));
}

QCoro::Task<> PdfStudyDocumentView::_reportSelection(int pageNumber, quint64 selection)
{
    QPointer<PdfStudyDocumentView> self(this);
    // A page's text may be ready at once; the next turn comes first, so of taps handled in one turn
    // only the last is reported.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    // Checked after each wait, as the view may be gone or another page chosen meanwhile; self is
    // tested first because the counter is a member.
    if (!self || _selectionCounter != selection) {
        co_return;
    }
    QCoro::Task<std::optional<StudyPageSnapshot>> loading = loadPage(pageNumber);
    const std::optional<StudyPageSnapshot> snapshot = co_await std::move(loading);
    if (!self || _selectionCounter != selection || !snapshot) {
        co_return;
    }
    _reportPage(*snapshot);
}

QCoro::Task<std::optional<StudyPageSnapshot>> PdfStudyDocumentView::loadPage(int pageNumber)
{
    QPointer<PdfStudyDocumentView> self(this);
    const int count = pageCount();
    if (pageNumber < 1 || pageNumber > count) {
        co_return std::nullopt;
    }
    PdfEngineModule* engine = pdfEngineModule();
    if (!engine) {
        co_return std::nullopt;
    }
    // Title, count and bytes are copied before the wait. The worker's QByteArray shares the data
    // and keeps it alive even if the view is destroyed during extraction.
    const QString title = _title;
    QFuture<QString> extracting
        = QtConcurrent::run([engine, bytes = _bytes, pageNumber] { return engine->pageText(bytes, pageNumber - 1); });
    const QString text = co_await extracting;
    if (!self) {
        co_return std::nullopt;
    }
    // Only the text is loaded now. The image is rendered when the snapshot's function is called,
    // and yields nullopt if the view no longer exists.
    co_return StudyPageSnapshot { title, pageNumber, count, text,
        [self, pageNumber] { return renderPageImage(self, pageNumber); } };
}

QImage PdfStudyDocumentView::_renderPage(int pageNumber) const
{
    PdfEngineDocument* document = _view->engineDocument();
    if (!document || !_view->isReady() || pageNumber < 1 || pageNumber > document->pageCount()) {
        return {};
    }
    const QSizeF points = document->pagePointSize(pageNumber - 1);
    if (!usable(points)) {
        return {};
    }
    // A page of 595 × 842 points becomes 1440 × 2038 pixels. The lower bound of 1 keeps an
    // extremely flat page from rounding to no height.
    QSize size(renderWidth, std::max(1, int(std::lround(points.height() * renderWidth / points.width()))));
    if (qint64(size.width()) * size.height() > maxRenderPixels) {
        // A page far taller than wide: narrower, so the image stays within the cap.
        const int height = int(maxRenderPixels / renderWidth);
        size = QSize(std::max(1, int(std::lround(points.width() * height / points.height()))), height);
    }
    const QImage rendered = document->render(pageNumber - 1, size);
    if (rendered.isNull()) {
        return {};
    }
    return onWhite(rendered);
}

void PdfStudyDocumentView::_paintThumbnail(int pageNumber, QPainter& painter, const QRectF& box)
{
    PdfEngineDocument* document = _view->engineDocument();
    if (!document || !_view->isReady()) {
        return;
    }
    const QSizeF points = document->pagePointSize(pageNumber - 1);
    if (!usable(points) || box.isEmpty()) {
        return;
    }
    // The box is in logical units; multiplying by the device pixel ratio renders enough pixels for
    // a sharp result on high-density screens.
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Pixels per point: fit the box, and never finer than 96 dots per inch.
    const double scale
        = std::min({ box.width() * dpr / points.width(), box.height() * dpr / points.height(), thumbnailMaxDpi / 72 });
    // A 600 × 800 point page in a 120 × 160 box at ratio 2 gives scale 0.4, hence 240 × 320
    // pixels, drawn back at 120 × 160.
    const QSize pixels(
        std::max(1, int(std::lround(points.width() * scale))), std::max(1, int(std::lround(points.height() * scale))));
    auto found = _thumbnails.find(pageNumber);
    // One image is kept per page, and a new pixel size replaces it. A failed rendering is stored
    // as a null image, so it is not retried on every repaint at the same size.
    if (found == _thumbnails.end() || found->size != pixels) {
        const QImage rendered = document->render(pageNumber - 1, pixels);
        found = _thumbnails.insert(pageNumber, Thumbnail { pixels, rendered.isNull() ? QImage() : onWhite(rendered) });
    }
    if (found->image.isNull()) {
        return;
    }
    const QSizeF shown = QSizeF(pixels) / dpr;
    painter.drawImage(QRectF(box.center() - QPointF(shown.width() / 2, shown.height() / 2), shown), found->image);
}

} // namespace orvu
