#pragma once

#include <QImage>

#include <algorithm>
#include <cstdlib>

namespace orvu::test {

// The share of pixels of two pictures of one size that differ by more than a little in a channel
// (1 when the sizes differ): a widget switched live to a theme against one opened in it.
inline double differingShare(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull()) {
        return 1.0;
    }
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    qint64 differing = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int column = 0; column < x.width(); ++column) {
            const QRgb p = x.pixel(column, row);
            const QRgb q = y.pixel(column, row);
            const int most = std::max(
                { std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q)) });
            differing += most > 24 ? 1 : 0;
        }
    }
    return double(differing) / double(qint64(x.width()) * x.height());
}

} // namespace orvu::test
