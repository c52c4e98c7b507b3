#pragma once

#include "theme/orvu_theme_extension.h"

#include <QColor>

#include <functional>
#include <optional>

namespace orvu {

// A colour picked from the token set when drawing, so a view follows theme changes by itself.
using OrvuTokenColor = std::function<QColor(const OrvuThemeExtension&)>;

[[nodiscard]] inline OrvuTokenColor tokenColor(QRgb OrvuThemeExtension::*field)
{
    return [field](const OrvuThemeExtension& t) { return QColor::fromRgba(t.*field); };
}

// A view's colour: given outright, picked from the token set when drawing, or neither (the view's
// own default). Setting one form drops the other.
class OrvuColorChoice {
public:
    void set(std::optional<QColor> color)
    {
        _color = color;
        _token = nullptr;
    }
    void set(OrvuTokenColor color)
    {
        _token = std::move(color);
        _color.reset();
    }
    [[nodiscard]] std::optional<QColor> resolve(const OrvuThemeExtension& tokens) const
    {
        if (_color) {
            return _color;
        }
        return _token ? std::optional<QColor>(_token(tokens)) : std::nullopt;
    }

private:
    std::optional<QColor> _color;
    OrvuTokenColor _token;
};

} // namespace orvu
