#pragma once

#include "models/study/pptx_study_document.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QWidget>

#include <memory>

namespace orvu {

// Where one element of a slide goes on a canvas of a given size, and how its text is set.
struct PptxCanvasItem {
    int element = 0; // index into the page's elements
    QRectF box;
    double fontPixels = 0; // font size times canvas width / 960
    double inset = 0;
    int maxLines = 0; // 0: as many as fit
};

[[nodiscard]] QList<PptxCanvasItem> pptxCanvasLayout(const PptxStudyPage& page, QSizeF canvas, bool thumbnail);

// Pictures of one parsed deck, decoded when first drawn and kept. A picture the decoder cannot
// read (vector metafiles, damage) or that is too large stays an empty box.
class PptxPictureCache {
public:
    static constexpr qint64 maxPixels = 40'000'000;
    static constexpr int maxSide = 2400;
    [[nodiscard]] QImage picture(int page, int element, const QByteArray& bytes);

private:
    QHash<quint64, QImage> _pictures;
};

// Draws one slide: white paper with the slide's aspect ratio, then each element in order.
void paintPptxPage(QPainter& painter, const QRectF& canvas, const PptxStudyDocument& document, int page, bool thumbnail,
    PptxPictureCache& pictures);

// The full-size slide on screen; what a capture of the page shows.
class PptxPageCanvas : public QWidget {
    Q_OBJECT
public:
    PptxPageCanvas(std::shared_ptr<const PptxStudyDocument> document, std::shared_ptr<PptxPictureCache> pictures,
        QWidget* parent = nullptr);
    void setPage(int page);
    [[nodiscard]] int page() const { return _page; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<const PptxStudyDocument> _document;
    std::shared_ptr<PptxPictureCache> _pictures;
    int _page = 0;
};

// The page area: the canvas centred with a 24-point inset on the page background, with its shadow.
class PptxPageArea : public QWidget {
    Q_OBJECT
public:
    PptxPageArea(std::shared_ptr<const PptxStudyDocument> document, std::shared_ptr<PptxPictureCache> pictures,
        QWidget* parent = nullptr);
    [[nodiscard]] PptxPageCanvas* canvas() const { return _canvas; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<const PptxStudyDocument> _document;
    PptxPageCanvas* _canvas;
};

} // namespace orvu
