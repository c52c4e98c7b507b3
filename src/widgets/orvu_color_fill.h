#pragma once

#include "widgets/orvu_token_color.h"

#include <QColor>
#include <QWidget>

namespace orvu {

// A plain block of one colour over its contents rectangle (margins inset it), with rounded
// corners when given a radius. A token colour is picked when drawing, so it follows the theme.
class OrvuColorFill : public QWidget {
public:
    explicit OrvuColorFill(QColor color = {}, QWidget* parent = nullptr);
    OrvuColorFill(OrvuTokenColor color, double radius, QWidget* parent = nullptr);

    void setColor(QColor color);
    [[nodiscard]] QColor color() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OrvuColorChoice _color;
    double _radius = 0;
};

// A one-pixel line in the theme's border colour across its row, starting leadingIndent in.
[[nodiscard]] OrvuColorFill* orvuDivider(QWidget* parent, int leadingIndent = 0);
// The same line standing up: one pixel wide, as tall as its layout makes it.
[[nodiscard]] OrvuColorFill* orvuVerticalDivider(QWidget* parent);

} // namespace orvu
