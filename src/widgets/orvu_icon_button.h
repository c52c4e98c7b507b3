#pragma once

#include "widgets/orvu_key_activation.h"

#include <QAbstractButton>
#include <QColor>

class QKeyEvent;

namespace orvu {

// An icon button drawing one glyph of the icon font: at least 48 × 48 by default, with a hover and
// press tint. The tooltip is also its accessible name.
class OrvuIconButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit OrvuIconButton(char32_t glyph, int iconSize = 24, const QString& tooltip = {}, QWidget* parent = nullptr);

    void setGlyph(char32_t glyph);
    [[nodiscard]] char32_t glyph() const { return _glyph; }
    [[nodiscard]] int iconSize() const { return _iconSize; }
    void setTooltipText(const QString& tooltip);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    [[nodiscard]] virtual QColor foreground() const;
    [[nodiscard]] bool hovered() const { return _hovered; }

private:
    char32_t _glyph;
    int _iconSize;
    bool _hovered = false;
};

} // namespace orvu
