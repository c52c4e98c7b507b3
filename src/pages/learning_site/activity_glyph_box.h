#pragma once

#include "widgets/orvu_token_color.h"

#include <QColor>
#include <QWidget>

namespace orvu {

// A rounded square in a learning-site activity kind's colours holding its glyph.
class ActivityGlyphBox : public QWidget {
    Q_OBJECT
public:
    ActivityGlyphBox(char32_t glyph, QColor foreground, QColor background, int box, int glyphSize, double radius = -1,
        QWidget* parent = nullptr);

    [[nodiscard]] char32_t glyph() const { return _glyph; }
    [[nodiscard]] QColor foreground() const { return _foreground; }
    [[nodiscard]] QColor background() const;
    // A fill picked from the theme when drawing, so the box follows a live theme switch.
    void setBackground(OrvuTokenColor background);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char32_t _glyph;
    QColor _foreground;
    QColor _background;
    OrvuTokenColor _backgroundToken;
    int _glyphSize;
    double _radius;
};

} // namespace orvu
