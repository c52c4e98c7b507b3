#pragma once

#include <QPointer>
#include <QWidget>

class QVariantAnimation;

namespace orvu {

// A slowly turning multi-colour border over a page while it holds something the assistant prepared
// and the user has not confirmed yet. Inactive, it is the page alone; active, a layer that takes no
// input draws the 3-pixel border over the page's outermost pixels.
class AssistantReviewFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTurnMilliseconds = 2400;

    explicit AssistantReviewFrame(QWidget* child, QWidget* parent = nullptr);

    void setActive(bool active);
    [[nodiscard]] bool isActive() const { return _active; }
    [[nodiscard]] QWidget* child() const { return _child; }
    // The colours' turn, 0 to 1.
    [[nodiscard]] double value() const;
    [[nodiscard]] bool isAnimating() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<QWidget> _child;
    QWidget* _layer = nullptr;
    QVariantAnimation* _turn;
    bool _active = false;
};

} // namespace orvu
