#pragma once

#include "pages/study/study_document_view.h"

#include <QByteArray>
#include <QHash>
#include <QImage>

namespace orvu {

class PdfPageView;
class StudyThumbnailColumn;
class StudyThumbnailList;

// A PDF: page thumbnails on the left, the whole document page below page on the right. The
// selection follows taps and scrolling; only the latest of several quick selections is reported.
class PdfStudyDocumentView : public StudyDocumentView {
    Q_OBJECT
public:
    // Full page images for the assistant are this wide; their height is capped.
    static constexpr int renderWidth = 1440;
    static constexpr qint64 maxRenderPixels = 16'000'000;
    static constexpr double thumbnailMaxDpi = 96;

    PdfStudyDocumentView(QString title, QByteArray bytes, int thumbnailWidth, StudyDocumentViewerCallbacks callbacks,
        QWidget* parent = nullptr);
    ~PdfStudyDocumentView() override;

    void setThumbnailWidth(int width) override;
    [[nodiscard]] QCoro::Task<std::optional<StudyPageSnapshot>> loadPage(int pageNumber) override;

    [[nodiscard]] int selectedPage() const { return _selectedPage; }
    [[nodiscard]] int pageCount() const;
    [[nodiscard]] PdfPageView* pageView() const { return _view; }
    [[nodiscard]] StudyThumbnailList* thumbnailList() const { return _list; }
    // Thumbnails rendered so far (they are made only when shown).
    [[nodiscard]] int renderedThumbnailCount() const { return int(_thumbnails.size()); }

    // The page (from 1) rendered renderWidth wide on white; null when it does not exist.
    [[nodiscard]] QImage _renderPage(int pageNumber) const;

private:
    void _onStatus();
    void _selectPage(int pageNumber);
    [[nodiscard]] QCoro::Task<> _reportSelection(int pageNumber, quint64 selection);
    void _paintThumbnail(int pageNumber, QPainter& painter, const QRectF& box);

    QByteArray _bytes;
    PdfPageView* _view;
    StudyThumbnailList* _list;
    StudyThumbnailColumn* _column;
    QWidget* _content;
    bool _opened = false;
    int _selectedPage = 1;
    quint64 _selectionCounter = 0;
    struct Thumbnail {
        QSize size;
        QImage image;
    };
    QHash<int, Thumbnail> _thumbnails;
};

} // namespace orvu
