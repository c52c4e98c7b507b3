/*
 * Reads the bytes of a slide deck on a worker thread and turns the result into a thumbnail column
 * beside one full-size slide. The constructor starts _load, which waits for parseDeck and ends in
 * either a message or _showSlides. From then on _select changes the current slide: it updates the
 * list and the canvas together and reports the page. A snapshot carries its text at once but its
 * image as a function to call later, which renders the canvas and then encodes the PNG on a
 * worker.
 */
#include "pages/study/pptx_study_document_view.h"

#include "core/detach.h"
#include "core/exceptions.h"
#include "models/study/study_logging.h"
#include "pages/study/pptx_page_canvas.h"
#include "pages/study/study_thumbnail_frame.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QtConcurrent>

namespace orvu {

namespace {

// A null document means the parse failed; failure then holds the text to show, or stays empty when
// there is only a logged cause and _load falls back to its general message.
struct ParseOutcome {
    std::shared_ptr<const PptxStudyDocument> document;
    QString failure;
};

// Runs on a worker, so it touches no widget and turns standard exceptions into an outcome instead
// of letting them reach the waiting coroutine.
ParseOutcome parseDeck(const QByteArray& bytes)
{
    ParseOutcome outcome;
    try {
        outcome.document = std::make_shared<const PptxStudyDocument>(PptxStudyDocument::parse(bytes));
    } catch (const OrvuError& error) {
        outcome.failure = error.message();
    } catch (const std::exception& error) {
        // Shown as a deck that could not be read.
        qCWarning(lcStudy) << "PPTX parse ended without a result:" << error.what();
    }
    return outcome;
}

// The view may be gone by the time the host asks for the image, hence the weak pointer. It is used
// only before the wait; afterwards just the encoded bytes matter.
QCoro::Task<std::optional<QByteArray>> captureImage(QPointer<const PptxStudyDocumentView> view)
{
    if (!view) {
        co_return std::nullopt;
    }
    const std::optional<QImage> image = view->_capturePage();
    if (!image) {
        co_return std::nullopt;
    }
    // The lambda holds its own QImage, so encoding needs neither the view nor the canvas.
    QFuture<QByteArray> encoding = QtConcurrent::run([image = *image] {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    });
    const QByteArray bytes = co_await encoding;
    // An empty array is how a failed PNG encoding shows up here; it is passed on as no image.
    if (bytes.isEmpty()) {
        co_return std::nullopt;
    }
    co_return bytes;
}

} // namespace

PptxStudyDocumentView::PptxStudyDocumentView(
    QString title, QByteArray bytes, int thumbnailWidth, StudyDocumentViewerCallbacks callbacks, QWidget* parent)
    : StudyDocumentView(std::move(title), std::move(callbacks), parent)
    , _thumbnailWidth(thumbnailWidth)
{
    setObjectName(QStringLiteral("study-pptx-viewer"));
    // Checked before any parsing starts; a file of exactly maxFileBytes is still accepted.
    if (bytes.size() > maxFileBytes) {
        _showMessage(QStringLiteral("PPTX 文件超过 64 MB，无法在学业模式中展开"));
        return;
    }
    _showProgress();
    detach(_load(std::move(bytes)));
}

QCoro::Task<> PptxStudyDocumentView::_load(QByteArray bytes)
{
    // Taken before the wait, because the view can be closed while the worker parses; no member may
    // be touched until it has been checked.
    QPointer<PptxStudyDocumentView> self(this);
    QFuture<ParseOutcome> parsing = QtConcurrent::run([bytes = std::move(bytes)] { return parseDeck(bytes); });
    const ParseOutcome outcome = co_await parsing;
    if (!self) {
        co_return;
    }
    if (!outcome.document) {
        _showMessage(outcome.failure.isEmpty() ? QStringLiteral("PPTX 无法读取") : outcome.failure);
        co_return;
    }
    _document = outcome.document;
    _showSlides();
}

void PptxStudyDocumentView::_showSlides()
{
    // One cache serves the thumbnails and the large slide, so a picture decoded for one is there
    // for the other.
    _pictures = std::make_shared<PptxPictureCache>();
    auto* content = new QWidget(this);
    _list = new StudyThumbnailList(content);
    _column = new StudyThumbnailColumn(_list, content);
    _column->setFixedWidth(_thumbnailWidth);
    auto* divider = new StudyDivider([this](double dx) { _reportDrag(dx); }, content);
    _area = new PptxPageArea(_document, _pictures, content);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(_column);
    row->addWidget(divider);
    row->addWidget(_area, 1);

    QList<StudyThumbnailFrame*> frames;
    for (int i = 0; i < _document->pages.size(); ++i) {
        frames.append(new StudyThumbnailFrame(
            i + 1,
            [this, i](QPainter& painter, const QRectF& box) {
                // The largest slide-shaped rectangle that fits, centred in the box: a 960 × 540
                // slide in a 160 × 120 box becomes 160 × 90, with 15 left above and below.
                const QSizeF size = _document->slideSize.scaled(box.size(), Qt::KeepAspectRatio);
                const QRectF canvas(box.center() - QPointF(size.width() / 2, size.height() / 2), size);
                paintPptxPage(painter, canvas, *_document, i, true, *_pictures);
            },
            [this, i] { _select(i); }));
    }
    _list->setFrames(frames);
    _showContent(content);
    _reportAccess();
    if (!_started) {
        _started = true;
        _select(0);
    }
}

void PptxStudyDocumentView::setThumbnailWidth(int width)
{
    // Kept even while the deck is loading, when there is no column yet; _showSlides applies it on
    // creation.
    _thumbnailWidth = width;
    if (_column) {
        _column->setFixedWidth(width);
    }
}

void PptxStudyDocumentView::_select(int index)
{
    if (!_document || index < 0 || index >= _document->pages.size()) {
        return;
    }
    _selected = index;
    // The list counts from 1, the pages and the canvas from 0.
    _list->select(index + 1);
    _area->canvas()->setPage(index);
    _reportPage(_snapshot(index, true));
}

// The index must already be valid, as nothing is checked here; _select and loadPage do that.
StudyPageSnapshot PptxStudyDocumentView::_snapshot(int index, bool withImage)
{
    StudyPageSnapshot snapshot { _title, index + 1, int(_document->pages.size()), _document->pages[index].text };
    if (withImage) {
        QPointer<const PptxStudyDocumentView> self(this);
        snapshot.loadImage = [self] { return captureImage(self); };
    }
    return snapshot;
}

QCoro::Task<std::optional<StudyPageSnapshot>> PptxStudyDocumentView::loadPage(int pageNumber)
{
    if (!_document || pageNumber < 1 || pageNumber > _document->pages.size()) {
        co_return std::nullopt;
    }
    // Page 3 is index 2. Other pages than the selected one come back with text only, since the
    // canvas does not show them.
    co_return _snapshot(pageNumber - 1, pageNumber - 1 == _selected);
}

std::optional<QImage> PptxStudyDocumentView::_capturePage() const
{
    if (!_area || !_area->canvas()->isVisible() || _area->canvas()->size().isEmpty()) {
        return std::nullopt;
    }
    PptxPageCanvas* canvas = _area->canvas();
    // One pixel per point, whatever the screen's ratio.
    QImage image(canvas->size(), QImage::Format_RGB32);
    image.setDevicePixelRatio(1);
    image.fill(Qt::white);
    canvas->render(&image);
    return image;
}

} // namespace orvu
