#pragma once

#include <QColor>
#include <QList>
#include <QScrollArea>
#include <QWidget>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace orvu {

// One page card of a thumbnail column: the picture in a white box of aspect 1.6 and the page
// number under it; the selected card stands out. A tap runs the tap action.
class StudyThumbnailFrame : public QWidget {
    Q_OBJECT
public:
    // Paints the page into the white box (device-independent pixels).
    using Picture = std::function<void(QPainter& painter, const QRectF& box)>;

    StudyThumbnailFrame(int pageNumber, Picture picture, std::function<void()> onTap, QWidget* parent = nullptr);

    [[nodiscard]] int pageNumber() const { return _pageNumber; }
    [[nodiscard]] bool isSelected() const { return _selected; }
    void setSelected(bool selected);
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    // The picture's box inside the card.
    [[nodiscard]] QRectF pictureBox() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int _pageNumber;
    Picture _picture;
    std::function<void()> _onTap;
    bool _selected = false;
    double _selection = 0; // 0 plain .. 1 selected, animated
    QVariantAnimation* _animation;
};

// The scrolling column of cards, 12 apart with a 12-point inset on every side.
class StudyThumbnailList : public QScrollArea {
    Q_OBJECT
public:
    explicit StudyThumbnailList(QWidget* parent = nullptr);
    void setFrames(const QList<StudyThumbnailFrame*>& frames);
    [[nodiscard]] const QList<StudyThumbnailFrame*>& frames() const { return _frames; }
    void select(int pageNumber);
    [[nodiscard]] QWidget* content() const { return _content; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void _layoutFrames();
    void _revealSelected();

    QWidget* _content;
    QList<StudyThumbnailFrame*> _frames;
    int _selected = 0;
    bool _revealPending = false;
};

// The column around a thumbnail list or card: the surface colour with a border line on its right.
class StudyThumbnailColumn : public QWidget {
    Q_OBJECT
public:
    explicit StudyThumbnailColumn(QWidget* child, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The 6-wide handle between the thumbnails and the page: each horizontal drag movement goes to
// the callback, which resizes the column.
class StudyDivider : public QWidget {
    Q_OBJECT
public:
    explicit StudyDivider(std::function<void(double)> onDrag, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void(double)> _onDrag;
    std::optional<double> _lastX;
};

} // namespace orvu
