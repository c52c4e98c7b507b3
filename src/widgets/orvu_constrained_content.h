/*
 * Declares a holder that has no layout: it answers size questions from its child's hints, capped
 * in width, and places the child itself.
 */
#pragma once

#include <QPointer>
#include <QWidget>

namespace orvu {

// Keeps its child at the top centre, at most maxWidth wide.
class OrvuConstrainedContent : public QWidget {
    Q_OBJECT
public:
    OrvuConstrainedContent(QWidget* child, int maxWidth, QWidget* parent = nullptr);
    [[nodiscard]] QWidget* child() const { return _child; }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override;
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void _place();
    // Turns null when the child is deleted elsewhere, which the size and placing methods check
    // for.
    QPointer<QWidget> _child;
    int _maxWidth;
};

} // namespace orvu
