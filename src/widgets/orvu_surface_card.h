#pragma once

#include "widgets/orvu_token_color.h"

#include <QColor>
#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVariantAnimation;
class QVBoxLayout;

namespace orvu {

struct OrvuSurfaceCardOptions {
    std::optional<QMargins> padding {};
    std::optional<QColor> color {};
    std::optional<QColor> borderColor {};
    std::optional<double> borderRadius {};
    std::function<void()> onTap {};
    // A fill picked from the theme when drawing, for a card tinted other than the surface.
    OrvuTokenColor colorToken {};
};

// A rounded surface with a hairline side around one child. Unset options follow the theme
// (padding spaceLg, colour surface or colorToken, border border, radius radiusMd). Only a card with onTap reacts
// to the pointer and the keyboard.
class OrvuSurfaceCard : public QWidget {
    Q_OBJECT
public:
    using Options = OrvuSurfaceCardOptions;

    explicit OrvuSurfaceCard(QWidget* child = nullptr, Options options = {}, QWidget* parent = nullptr);

    void setChild(QWidget* child);
    [[nodiscard]] QWidget* child() const { return _child; }
    void setColor(std::optional<QColor> color);
    void setBorderColor(std::optional<QColor> color);
    void setOnTap(std::function<void()> onTap);
    [[nodiscard]] bool isTappable() const { return bool(_options.onTap); }
    [[nodiscard]] QColor color() const;
    [[nodiscard]] QColor borderColor() const;
    [[nodiscard]] double borderRadius() const;
    // The fill as drawn now (differs from color() while a change animates).
    [[nodiscard]] QColor shownColor() const { return _shown.isValid() ? _shown : color(); }
    [[nodiscard]] bool isPressed() const { return _pressed; }

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void _applyOptions();
    void _animateTo(const QColor& target);

    Options _options;
    QVBoxLayout* _layout;
    QPointer<QWidget> _child;
    QColor _shown;
    QColor _from;
    QColor _target;
    QVariantAnimation* _animation;
    bool _pressed = false;
    bool _hovered = false;
    // The focus came from the keyboard, not from a click: the ring shows.
    bool _keyboardFocus = false;
};

} // namespace orvu
