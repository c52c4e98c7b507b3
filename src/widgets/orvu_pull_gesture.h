#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

class QAbstractScrollArea;
class QTimer;

namespace orvu {

// Watches a scrolling list for a pull past its top: the wheel turned upwards, or the pointer
// dragged downwards, while the list is at its top. It reports the gesture's start, each step (the
// distance pulled so far and the step's movement, positive downwards) and its release; what a pull
// means (reload, reveal) is the owner's choice. A wheel gesture ends when the wheel rests for a
// moment (or with its end phase where the device reports one).
class OrvuPullGesture : public QObject {
    Q_OBJECT
public:
    static constexpr int kWheelRestMs = 160;

    explicit OrvuPullGesture(QAbstractScrollArea* area, QObject* parent = nullptr);

    [[nodiscard]] bool isPulling() const { return _pulling; }
    [[nodiscard]] double distance() const { return _distance; }
    // Ends a wheel pull now, as the rest timer would (tests, and owners that know better).
    void finishWheel();

Q_SIGNALS:
    void pullStarted();
    void pulled(double distance, double delta);
    // Also after a pull that went back up to nothing.
    void released(double distance);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] bool _atTop() const;
    void _step(double delta);
    void _end();

    QAbstractScrollArea* _area;
    // Kept apart from the area: the viewport still sends events while the area's destructor runs,
    // when the area may no longer be asked for it.
    QPointer<QWidget> _viewport;
    QTimer* _wheelRest;
    bool _pulling = false;
    bool _dragging = false;
    QPoint _lastDrag;
    double _distance = 0;
};

} // namespace orvu
