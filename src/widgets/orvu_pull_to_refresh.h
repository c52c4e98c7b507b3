#pragma once

#include <QCoroTask>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;

namespace orvu {

class OrvuProgressRing;

// Pull-to-refresh over a scroll area: dragging its content down by kPullDistance while it is at its
// top, or turning the wheel upwards there by kWheelPull, runs the refresh. A ring (stroke 2.5)
// follows the pull and stays until the refresh completes; nothing new starts while one runs.
//
//     auto* pull = new OrvuPullToRefresh(scroll, [this] { return refreshAll(); });
//     pull->setObjectName("home-refresh-indicator");
//
// The indicator is a child of the scroll area, drawn over its top edge.
class OrvuPullToRefresh : public QWidget {
    Q_OBJECT
public:
    // How far the content must be pulled down at its top.
    static constexpr int kPullDistance = 72;
    // Three notches of an ordinary wheel upwards at the top count as a pull.
    static constexpr int kWheelPull = 360;
    // Wheel events further apart than this start a new count.
    static constexpr qint64 kWheelGestureMs = 400;
    static constexpr int kSize = 40;
    static constexpr double kStrokeWidth = 2.5;

    using Refresh = std::function<QCoro::Task<>()>;

    OrvuPullToRefresh(QScrollArea* scroll, Refresh refresh);
    ~OrvuPullToRefresh() override;

    // Runs the refresh as a pull would (keyboard shortcuts); does nothing while one runs.
    void refresh();
    [[nodiscard]] bool isRefreshing() const { return _refreshing; }
    // The distance of the drag under way, 0 when none.
    [[nodiscard]] int pullDistance() const { return _pullDistance; }
    [[nodiscard]] OrvuProgressRing* ring() const { return _ring; }

Q_SIGNALS:
    void refreshingChanged(bool refreshing);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] bool _atTop() const;
    [[nodiscard]] bool _handleWheel(QObject* watched, QEvent* event);
    [[nodiscard]] bool _handleMouse(QWidget* widget, QEvent* event);
    void _setPull(int distance);
    void _place();
    [[nodiscard]] QCoro::Task<> _run();

    QPointer<QScrollArea> _scroll;
    Refresh _refresh;
    OrvuProgressRing* _ring;
    std::optional<QPointF> _pullStart;
    int _pullDistance = 0;
    int _wheelPull = 0;
    qint64 _lastWheelAt = -1;
    bool _refreshing = false;
};

} // namespace orvu
