/*
 * Builds a small PDF in memory by collecting object bodies in a list, then writing them out with a
 * cross-reference table of their byte offsets. An object's number is its list position plus one,
 * so the order of the appends fixes the references: catalog 1, page tree 2, font 3, then a page
 * and its content stream for each size.
 */
#include "pdf_fixture.h"

namespace orvu::test {

QByteArray studyPdf(const QList<QSizeF>& pageSizes)
{
    const qsizetype count = pageSizes.size();
    QList<QByteArray> objects;
    objects.append("<< /Type /Catalog /Pages 2 0 R >>");
    QByteArray kids;
    for (qsizetype page = 0; page < count; ++page) {
        // Page objects have even numbers from 4 and their streams the odd ones after them: the
        // second page is 6 and its content 7.
        kids += QByteArray::number(4 + 2 * page) + " 0 R ";
    }
    objects.append("<< /Type /Pages /Kids [" + kids.trimmed() + "] /Count " + QByteArray::number(count) + " >>");
    objects.append("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (qsizetype page = 0; page < count; ++page) {
        const QSizeF size = pageSizes[page];
        // Clamped at zero so tiny pages get no negative position; a height of 405 gives 345.
        const QByteArray top = QByteArray::number(std::max(0.0, size.height() - 60));
        QByteArray content = "BT /F1 28 Tf 40 " + top + " Td (Page " + QByteArray::number(page + 1) + " notes) Tj ET\n";
        content += "0.17 0.42 0.69 RG 2 w 30 30 " + QByteArray::number(std::max(0.0, size.width() - 60)) + " "
            + QByteArray::number(std::max(0.0, size.height() - 120)) + " re S\n";
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(size.width()) + " "
            + QByteArray::number(size.height()) + "] /Resources << /Font << /F1 3 0 R >> >> /Contents "
            + QByteArray::number(5 + 2 * page) + " 0 R >>");
        // The length covers the content with its final newline, and endstream follows at once.
        objects.append("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream");
    }
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it points at the object's number.
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets) {
        // Each table entry must be exactly 20 bytes, hence the zero padding and the space before
        // the newline.
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    }
    // Size counts the free entry 0 as well: two pages make 7 objects and a size of 8.
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

QByteArray studyPdf(int pages)
{
    QList<QSizeF> sizes;
    for (int i = 0; i < pages; ++i) {
        sizes.append(QSizeF(720, 405)); // a 16:9 slide
    }
    return studyPdf(sizes);
}

} // namespace orvu::test
