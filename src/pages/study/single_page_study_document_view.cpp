/*
 * Shows a document that has no preview as a single thumbnail card with its title, next to a notice
 * that fills the remaining width. Everything is built in the constructor, and the document counts
 * as one page throughout. A zero timer then reports the access and the page, once control is back
 * in the event loop.
 */
#include "pages/study/single_page_study_document_view.h"

#include "pages/study/study_thumbnail_frame.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_color_fill.h"
#include "widgets/orvu_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace orvu {

SinglePageStudyDocumentView::SinglePageStudyDocumentView(
    QString title, StudyDocumentViewerCallbacks callbacks, QWidget* parent)
    : StudyDocumentView(std::move(title), std::move(callbacks), parent)
{
    setObjectName(QStringLiteral("study-single-page-viewer"));
    auto* content = new QWidget(this);
    auto* list = new StudyThumbnailList(content);
    auto* column = new StudyThumbnailColumn(list, content);
    column->setFixedWidth(columnWidth);
    // Copied so that the paint callback holds its own title and needs no pointer to the view.
    const QString shownTitle = _title;
    auto* frame = new StudyThumbnailFrame(
        1,
        [shownTitle](QPainter& painter, const QRectF& box) {
            painter.setPen(QColor(0x17, 0x17, 0x15));
            QFont font = painter.font();
            font.setPixelSize(12);
            painter.setFont(font);
            // Wraps the title inside an 8-pixel margin: a 100 × 80 box leaves 84 × 64 for text.
            painter.drawText(box.adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, shownTitle);
        },
        [] {});
    list->setFrames({ frame });
    // Matches the number 1 given to the frame above.
    list->select(1);

    auto* notice = new OrvuColorFill(tokenColor(&OrvuThemeExtension::canvas), 0, content);
    auto* noticeText = new OrvuText(QStringLiteral("课件无法预览"), OrvuTextRole::bodyMedium, notice);
    noticeText->setObjectName(QStringLiteral("study-document-unsupported"));
    noticeText->setAlignment(Qt::AlignCenter);
    noticeText->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
    auto* noticeLayout = new QVBoxLayout(notice);
    noticeLayout->setContentsMargins(0, 0, 0, 0);
    noticeLayout->addWidget(noticeText);

    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(column);
    row->addWidget(notice, 1);
    _showContent(content);

    // After the first frame: the host hears of the access, then of page 1.
    QTimer::singleShot(0, this, [this] {
        // Queued with this as context, so nothing is reported if the view is destroyed first.
        _reportAccess();
        _reportPage(_snapshot());
    });
}

StudyPageSnapshot SinglePageStudyDocumentView::_snapshot() const { return StudyPageSnapshot { _title, 1, 1, {} }; }

QCoro::Task<std::optional<StudyPageSnapshot>> SinglePageStudyDocumentView::loadPage(int pageNumber)
{
    // Page numbers start at 1, and any other number has no snapshot.
    if (pageNumber != 1) {
        co_return std::nullopt;
    }
    co_return _snapshot();
}

} // namespace orvu
