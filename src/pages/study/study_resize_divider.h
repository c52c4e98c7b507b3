#pragma once

#include <QWidget>

#include <functional>
#include <optional>

namespace orvu {

// A strip 7 across with a hairline along its centre; every drag update reports the movement
// across it (horizontal for a vertical divider, vertical for a horizontal one).
class StudyResizeDivider : public QWidget {
    Q_OBJECT
public:
    static constexpr int thickness = 7;

    StudyResizeDivider(Qt::Orientation orientation, std::function<void(double)> onDrag, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Qt::Orientation _orientation;
    std::function<void(double)> _onDrag;
    std::optional<QPointF> _last;
};

} // namespace orvu
