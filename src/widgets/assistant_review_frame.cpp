/*
 * Lays a page out without margins and, while active, puts a transparent-to-input child layer over
 * it that paints a turning gradient border. An endless animation from 0 to 1 feeds its value to
 * the layer, which repaints its ring alone. The layer exists only between activation and
 * deactivation, so the animation's handler and the resize handler both check for it.
 */
#include "widgets/assistant_review_frame.h"

#include <QConicalGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace orvu {

namespace {

constexpr double kStroke = 3.0;

// The border layer. It repaints only the ring it draws, so the page under it is never redrawn whole.
class ReviewFrameLayer final : public QWidget {
public:
    explicit ReviewFrameLayer(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("assistant-review-frame"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

    void setValue(double value)
    {
        // The initial -1 lies outside the animation's 0 to 1, so the first value set always gets
        // through this check.
        if (value == _value) {
            return;
        }
        _value = value;
        update(ring());
    }

    [[nodiscard]] QRegion ring() const
    {
        // A 100 by 80 layer gives the full rectangle minus a 94 by 74 one. When a side is 6 pixels
        // or less the inner rectangle is empty and the ring is the whole layer.
        const QRect outer = rect();
        const int s = int(kStroke);
        return QRegion(outer).subtracted(QRegion(outer.adjusted(s, s, -s, -s)));
    }

protected:
    // The mask follows the size; with a stale one the border would be cut along its old outline.
    void resizeEvent(QResizeEvent*) override { setMask(ring()); }

    void paintEvent(QPaintEvent*) override
    {
        const QRectF outer(rect());
        // The stops run clockwise from the right and turn clockwise with the value; Qt's conical
        // gradient runs counter-clockwise, so the stops are mirrored and the start angle negated.
        QConicalGradient gradient(outer.center(), -_value * 360.0);
        // The first and last stops share a colour, so the turn has no seam. The mirrored stops
        // land at 0.28 and 0.64; a value of 0.25 gives a start angle of -90 degrees, which is the
        // bottom, a quarter turn clockwise from the right.
        gradient.setColorAt(0.0, QColor::fromRgba(0xFF2378FF));
        gradient.setColorAt(1.0 - 0.72, QColor::fromRgba(0xFFB64CFF));
        gradient.setColorAt(1.0 - 0.36, QColor::fromRgba(0xFF7357FF));
        gradient.setColorAt(1.0, QColor::fromRgba(0xFF2378FF));
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(QBrush(gradient), kStroke);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so moving the path in by 1.5 puts the 3-pixel stroke
        // exactly on the ring's pixels.
        const double inset = kStroke / 2.0;
        painter.drawRoundedRect(outer.adjusted(inset, inset, -inset, -inset), 3.0, 3.0);
    }

private:
    double _value = -1;
};

} // namespace

AssistantReviewFrame::AssistantReviewFrame(QWidget* child, QWidget* parent)
    : QWidget(parent)
    , _child(child)
    , _turn(new QVariantAnimation(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child) {
        layout->addWidget(child);
    }
    _turn->setStartValue(0.0);
    _turn->setEndValue(1.0);
    _turn->setDuration(kTurnMilliseconds);
    _turn->setLoopCount(-1);
    connect(_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        if (_layer) {
            static_cast<ReviewFrameLayer*>(_layer)->setValue(v.toDouble());
        }
    });
}

void AssistantReviewFrame::setActive(bool active)
{
    // A repeated call changes nothing: the turn does not restart and no second layer is made.
    if (active == _active) {
        return;
    }
    _active = active;
    if (active) {
        _layer = new ReviewFrameLayer(this);
        _layer->setGeometry(rect());
        static_cast<ReviewFrameLayer*>(_layer)->setValue(0.0);
        _layer->show();
        _layer->raise();
        // A paused animation would resume where it stood; stopping it first makes every activation
        // begin at 0, matching the value just given to the layer.
        _turn->stop();
        _turn->start();
        return;
    }
    // Stops where it is; nothing of the frame stays over the page.
    _turn->pause();
    delete _layer;
    _layer = nullptr;
}

double AssistantReviewFrame::value() const { return _turn->currentValue().toDouble(); }

bool AssistantReviewFrame::isAnimating() const { return _turn->state() == QAbstractAnimation::Running; }

void AssistantReviewFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (_layer) {
        _layer->setGeometry(rect());
        // Raised again so the border stays above siblings added or raised since activation.
        _layer->raise();
    }
}

} // namespace orvu
