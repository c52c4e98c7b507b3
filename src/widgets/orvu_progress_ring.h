/*
 * Declares a fixed-size ring that its own show and hide events start and stop, so an owner only
 * shows or hides it.
 */
#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace orvu {

// An indeterminate circular progress indicator; it turns only while shown.
class OrvuProgressRing : public QWidget {
    Q_OBJECT
public:
    explicit OrvuProgressRing(int size = 28, double strokeWidth = 3, QWidget* parent = nullptr);
    void setColor(std::optional<QColor> color);
    [[nodiscard]] bool isSpinning() const;
    [[nodiscard]] QSize sizeHint() const override { return QSize(_size, _size); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int _size;
    double _stroke;
    // Empty means the theme's brand colour, looked up at each paint.
    std::optional<QColor> _color;
    // Owned through Qt's parent link.
    QVariantAnimation* _spin;
};

} // namespace orvu
