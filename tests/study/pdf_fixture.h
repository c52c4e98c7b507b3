#pragma once

#include <QByteArray>
#include <QList>
#include <QSizeF>

namespace orvu::test {

// A PDF written by hand: one page per size (points, as the MediaBox gives them), each with the
// text "Page N notes" in Helvetica and a frame.
[[nodiscard]] QByteArray studyPdf(const QList<QSizeF>& pageSizes);
[[nodiscard]] QByteArray studyPdf(int pages);

} // namespace orvu::test
