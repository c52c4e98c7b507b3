#pragma once

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QString>

#include <optional>

class QPdfDocument;
class QVariantAnimation;

namespace orvu {

class PdfEngineDocument;

// One PDF document opened from memory and shown page below page on the page background, each page
// with a soft shadow. Zoom (Ctrl + wheel, Ctrl + +/-/0) from 0.1 to 8, panning by dragging, the
// wheel or the scroll bars, and keyboard navigation (arrows, Page Up/Down, Space, Home/End).
// It starts fitted to the width until the user zooms. Pages without a usable size are left out.
class PdfPageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr double minZoom = 0.1;
    static constexpr double maxZoom = 8.0;
    // Pages larger than this (in device pixels) are rendered only where they are on screen.
    static constexpr qint64 maxWholePagePixels = 16'000'000;

    // Margin around pages and the shadow under them (black at the opacity, offset down, blurred).
    struct Look {
        int pageMargin;
        double shadowOpacity;
        double shadowOffset;
        double shadowBlur;
        QString failureText;
    };
    [[nodiscard]] static Look calendarLook();
    [[nodiscard]] static Look studyLook();

    PdfPageView(QString title, QByteArray bytes, Look look, QWidget* parent = nullptr);
    ~PdfPageView() override;

    [[nodiscard]] const QString& title() const { return _title; }
    [[nodiscard]] const QByteArray& bytes() const { return _bytes; }
    // The engine's document; null when the engine could not be loaded.
    [[nodiscard]] QPdfDocument* document();
    [[nodiscard]] bool isReady() const;
    // A document the engine could not read, or no engine to read it.
    [[nodiscard]] bool failed() const;
    [[nodiscard]] int pageCount() const { return _pageRects.size(); }
    [[nodiscard]] const Look& look() const { return _look; }
    // The engine's side of the document; null when the engine could not be loaded.
    [[nodiscard]] PdfEngineDocument* engineDocument() const { return _document; }

    [[nodiscard]] double zoom() const { return _zoom; }
    // Clamped to [minZoom, maxZoom]; the point under `anchor` (viewport coordinates, default the
    // centre) stays where it is.
    void setZoom(double zoom, std::optional<QPoint> anchor = std::nullopt);
    // The page whose area covers the top of the viewport.
    [[nodiscard]] int currentPage() const;
    // With animated, the view scrolls there over 200 ms. The page asked for is not reported by
    // currentPageChanged, nor are the pages passed on the way.
    void goToPage(int page, bool animated = false);
    // A page's place in the scrolled content, in logical pixels.
    [[nodiscard]] QRectF pageRect(int page) const;

Q_SIGNALS:
    void documentReady();
    // The page at the top of the viewport changed (by scrolling, zooming or goToPage).
    void currentPageChanged(int page);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void _layoutPages();
    [[nodiscard]] double _fitWidthZoom() const;
    // The page drawn at pixelSize, or only its clip of it when a clip is given.
    [[nodiscard]] QImage _pageImage(int page, QSize pixelSize, QRect clip);
    [[nodiscard]] QPointF _contentOrigin() const;

    void _reportCurrentPage();
    void _settleReportedPage();

    QString _title;
    QByteArray _bytes;
    Look _look;
    int _reportedPage = -1;
    QVariantAnimation* _scroll = nullptr;
    PdfEngineDocument* _document = nullptr;
    double _zoom = 1.0;
    bool _fitWidth = true;
    QList<QRectF> _pageRects; // at the current zoom
    QSizeF _contentSize;
    struct Rendered {
        QSize size;
        QRect clip;
        QImage image;
    };
    QHash<int, Rendered> _rendered; // pages on screen, at _renderedZoom
    double _renderedZoom = 0;
    std::optional<QPoint> _dragStart;
    QPoint _dragScrollStart;
};

} // namespace orvu
