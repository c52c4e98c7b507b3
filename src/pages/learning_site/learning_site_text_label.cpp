#include "pages/learning_site/learning_site_text_label.h"

#include "theme/orvu_theme.h"

#include <QEvent>

namespace orvu {

LearningSiteTextLabel::LearningSiteTextLabel(const QString& text, int pixelSize, bool bold, OrvuTokenColor color)
    : QLabel(text)
    , _color(std::move(color))
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    QFont f = font();
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    setFont(f);
    _applyColor();
    connect(OrvuTheme::instance(), &OrvuTheme::themeChanged, this, [this] { _applyColor(); });
}

void LearningSiteTextLabel::setColor(OrvuTokenColor color)
{
    _color = std::move(color);
    _applyColor();
}

void LearningSiteTextLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // Placed under another scope, the nearest theme may be another one.
    if (event->type() == QEvent::ParentChange) {
        _applyColor();
    }
}

void LearningSiteTextLabel::_applyColor()
{
    // The theme's style sheet gives every label its text colour and wins over a palette, so a colour
    // of the label's own goes into its own sheet.
    QString sheet;
    if (_color) {
        const QColor c = _color(orvuTheme(this));
        sheet = QStringLiteral("QLabel { color: rgba(%1, %2, %3, %4); }")
                    .arg(c.red())
                    .arg(c.green())
                    .arg(c.blue())
                    .arg(c.alpha());
    }
    if (sheet != styleSheet()) {
        setStyleSheet(sheet);
    }
}

LearningSiteTextLabel* learningSiteTextLabel(const QString& text, int pixelSize, bool bold, OrvuTokenColor color)
{
    return new LearningSiteTextLabel(text, pixelSize, bold, std::move(color));
}

} // namespace orvu
