/*
 * Chooses the viewer once, from the MIME type and the title, and stacks it above the host's
 * optional panel. The format never changes afterwards, and later width changes are forwarded to
 * the chosen view.
 */
#include "pages/study/study_document_viewer.h"

#include "pages/study/pdf_study_document_view.h"
#include "pages/study/pptx_study_document_view.h"
#include "pages/study/single_page_study_document_view.h"

#include <QVBoxLayout>

namespace orvu {

// The format is resolved in the initializer list, while the title is still intact; the switch
// below moves it away.
StudyDocumentViewer::StudyDocumentViewer(QString title, QByteArray bytes, QString mimeType, QWidget* bottomPanel,
    int thumbnailWidth, StudyDocumentViewerCallbacks callbacks, QWidget* parent)
    : QWidget(parent)
    , _format(resolveStudyDocumentFormat(mimeType, title))
{
    setObjectName(QStringLiteral("study-document-viewer"));
    switch (_format) {
    case StudyDocumentFormat::pdf:
        _view
            = new PdfStudyDocumentView(std::move(title), std::move(bytes), thumbnailWidth, std::move(callbacks), this);
        break;
    case StudyDocumentFormat::pptx:
        _view
            = new PptxStudyDocumentView(std::move(title), std::move(bytes), thumbnailWidth, std::move(callbacks), this);
        break;
    // The bytes and the thumbnail width are not used for this format.
    case StudyDocumentFormat::unsupported:
        _view = new SinglePageStudyDocumentView(std::move(title), std::move(callbacks), this);
        break;
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The stretch gives the view the height the panel leaves over. Adding the panel also makes it
    // a child of this widget.
    layout->addWidget(_view, 1);
    if (bottomPanel) {
        layout->addWidget(bottomPanel);
    }
}

void StudyDocumentViewer::setThumbnailWidth(int width) { _view->setThumbnailWidth(width); }

} // namespace orvu
