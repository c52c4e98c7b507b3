#pragma once

#include "widgets/orvu_token_color.h"

#include <QLabel>

namespace orvu {

// Plain text of the learning-site pages, wrapping, at a pixel size, optionally bold and in a colour
// of its own. The colour is picked from the nearest theme again whenever a theme is installed.
class LearningSiteTextLabel : public QLabel {
    Q_OBJECT
public:
    LearningSiteTextLabel(const QString& text, int pixelSize, bool bold, OrvuTokenColor color = {});

    void setColor(OrvuTokenColor color);

protected:
    void changeEvent(QEvent* event) override;

private:
    void _applyColor();

    OrvuTokenColor _color;
};

[[nodiscard]] LearningSiteTextLabel* learningSiteTextLabel(
    const QString& text, int pixelSize = 14, bool bold = false, OrvuTokenColor color = {});

} // namespace orvu
