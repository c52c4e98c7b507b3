#pragma once

#include "models/study/pptx_study_document.h"
#include "pages/study/study_document_view.h"

#include <QByteArray>

#include <memory>

namespace orvu {

class PptxPageArea;
class PptxPictureCache;
class StudyThumbnailColumn;
class StudyThumbnailList;

// A slide deck, read on a worker thread once: slide thumbnails on the left, the selected slide
// on the right. Only the slide on screen can give its image.
class PptxStudyDocumentView : public StudyDocumentView {
    Q_OBJECT
public:
    static constexpr qsizetype maxFileBytes = 64LL * 1024 * 1024;

    PptxStudyDocumentView(QString title, QByteArray bytes, int thumbnailWidth, StudyDocumentViewerCallbacks callbacks,
        QWidget* parent = nullptr);

    void setThumbnailWidth(int width) override;
    [[nodiscard]] QCoro::Task<std::optional<StudyPageSnapshot>> loadPage(int pageNumber) override;

    [[nodiscard]] const std::shared_ptr<const PptxStudyDocument>& document() const { return _document; }
    [[nodiscard]] int selectedIndex() const { return _selected; }
    [[nodiscard]] StudyThumbnailList* thumbnailList() const { return _list; }
    [[nodiscard]] PptxPageArea* pageArea() const { return _area; }

    // The slide on screen at one pixel per point; none when it is not on screen.
    [[nodiscard]] std::optional<QImage> _capturePage() const;

private:
    [[nodiscard]] QCoro::Task<> _load(QByteArray bytes);
    void _showSlides();
    void _select(int index);
    [[nodiscard]] StudyPageSnapshot _snapshot(int index, bool withImage);

    int _thumbnailWidth;
    std::shared_ptr<const PptxStudyDocument> _document;
    std::shared_ptr<PptxPictureCache> _pictures;
    StudyThumbnailList* _list = nullptr;
    StudyThumbnailColumn* _column = nullptr;
    PptxPageArea* _area = nullptr;
    int _selected = 0;
    bool _started = false;
};

} // namespace orvu
