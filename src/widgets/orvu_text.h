#pragma once

#include "theme/orvu_typography_tokens.h"
#include "widgets/orvu_token_color.h"

#include <QFont>
#include <QWidget>

#include <array>
#include <optional>

namespace orvu {

// Text in one of the theme's text styles, with the style's line height, an optional line limit
// (the last line ellipsised) and an optional colour or weight of its own. Styles are read from the
// nearest theme, so the text follows a theme change.
class OrvuText : public QWidget {
    Q_OBJECT
public:
    explicit OrvuText(
        const QString& text = {}, OrvuTextRole role = OrvuTextRole::bodyMedium, QWidget* parent = nullptr);

    void setText(const QString& text);
    [[nodiscard]] QString text() const { return _text; }
    void setRole(OrvuTextRole role);
    void setColor(std::optional<QColor> color);
    void setColor(OrvuTokenColor color);
    void setWeight(std::optional<int> weight);
    // 0 means no limit.
    void setMaxLines(int lines);
    [[nodiscard]] int maxLines() const { return _maxLines; }
    // Horizontal, and vertical where the box is taller than its lines.
    void setAlignment(Qt::Alignment alignment);

    [[nodiscard]] OrvuTextStyle style() const;
    [[nodiscard]] QColor color() const { return style().color; }
    // The lines as drawn at the current width (the last one with its ellipsis when cut).
    [[nodiscard]] QStringList visibleLines() const;
    [[nodiscard]] bool isElided() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Laid {
        QStringList lines;
        bool elided = false;
    };
    [[nodiscard]] const Laid& _layout(int width) const;
    [[nodiscard]] Laid _computeLayout(int width, const QFont& font) const;
    void _changed();

    QString _text;
    OrvuTextRole _role;
    OrvuColorChoice _color;
    std::optional<int> _weight;
    int _maxLines = 0;
    Qt::Alignment _alignment = Qt::AlignLeft;
    // Layouts ask for the height at a few widths many times over; shaping is the costly part.
    struct CachedLayout {
        int width = -1;
        QFont font;
        Laid laid;
    };
    mutable std::array<CachedLayout, 3> _cache;
    mutable int _cacheNext = 0;
};

} // namespace orvu
