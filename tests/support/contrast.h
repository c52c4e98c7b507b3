#pragma once

#include <QColor>

#include <algorithm>
#include <cmath>

namespace orvu::test {

// The contrast ratio of two colours as accessibility guidelines define it: 1 (the same) to 21.
inline double contrastRatio(QColor a, QColor b)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    const auto luminance = [&](QColor c) {
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace orvu::test
