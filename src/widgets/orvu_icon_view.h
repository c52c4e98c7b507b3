#pragma once

#include "widgets/orvu_token_color.h"

#include <QColor>
#include <QWidget>

#include <optional>

namespace orvu {

// One glyph of the icon font at a fixed size; the colour defaults to the theme's icon colour.
class OrvuIconView : public QWidget {
    Q_OBJECT
public:
    explicit OrvuIconView(char32_t glyph, int size = 24, QWidget* parent = nullptr);

    void setGlyph(char32_t glyph);
    [[nodiscard]] char32_t glyph() const { return _glyph; }
    void setColor(std::optional<QColor> color);
    void setColor(OrvuTokenColor color);
    [[nodiscard]] QColor color() const;
    void setIconSize(int size);
    [[nodiscard]] int iconSize() const { return _size; }
    [[nodiscard]] QSize sizeHint() const override { return QSize(_size, _size); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char32_t _glyph;
    int _size;
    OrvuColorChoice _color;
};

} // namespace orvu
