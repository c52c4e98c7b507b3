/*
 * Keeps a button's icon in step with the theme through a helper object that lives as a child of
 * the button. The helper remembers glyph, colour choice and size, and draws the icon again on a
 * theme change or a new parent.
 */
#include "widgets/orvu_themed_icon.h"

#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"

#include <QAbstractButton>
#include <QEvent>

namespace orvu {

namespace {

class ThemedIcon final : public QObject {
public:
    explicit ThemedIcon(QAbstractButton* button)
        : QObject(button)
        , _button(button)
    {
        setObjectName(QStringLiteral("orvu-themed-icon"));
        button->installEventFilter(this);
        connect(OrvuTheme::instance(), &OrvuTheme::themeChanged, this, [this] { paint(); });
    }

    void set(char32_t glyph, OrvuTokenColor color, int pixelSize)
    {
        _glyph = glyph;
        _color = std::move(color);
        _size = pixelSize;
        paint();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::ParentChange) {
            paint();
        }
        return false;
    }

private:
    void paint()
    {
        // Without a colour function the button keeps the icon it has.
        if (_color) {
            _button->setIcon(OrvuIcons::icon(_glyph, _color(orvuTheme(_button)), _size));
        }
    }

    QAbstractButton* _button;
    char32_t _glyph = 0;
    OrvuTokenColor _color;
    int _size = 0;
};

} // namespace

void setThemedIcon(QAbstractButton* button, char32_t glyph, OrvuTokenColor color, int pixelSize)
{
    // The helper is found by its object name, so no other direct child may use that name: the cast
    // is unchecked. Reusing it avoids a second filter and connection.
    auto* icon = static_cast<ThemedIcon*>(
        button->findChild<QObject*>(QStringLiteral("orvu-themed-icon"), Qt::FindDirectChildrenOnly));
    if (!icon) {
        icon = new ThemedIcon(button);
    }
    icon->set(glyph, std::move(color), pixelSize);
}

} // namespace orvu
