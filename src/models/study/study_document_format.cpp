/*
 * Picks a document's format from its MIME type, or from its title when the type is neither of the
 * two it knows.
 */
#include "models/study/study_document_format.h"

namespace orvu {

StudyDocumentFormat resolveStudyDocumentFormat(const QString& mimeType, const QString& title)
{
    const QString type = mimeType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    if (type == QLatin1String("application/pdf")) {
        return StudyDocumentFormat::pdf;
    }
    if (type == QLatin1String("application/vnd.openxmlformats-officedocument.presentationml.presentation")) {
        return StudyDocumentFormat::pptx;
    }
    const QString name = title.trimmed().toLower();
    // Searches anywhere in the title, so "notes.pdf (1)" still counts. A title naming both
    // extensions is taken as PDF, because that test comes first.
    if (name.contains(QLatin1String(".pdf"))) {
        return StudyDocumentFormat::pdf;
    }
    if (name.contains(QLatin1String(".pptx"))) {
        return StudyDocumentFormat::pptx;
    }
    return StudyDocumentFormat::unsupported;
}

} // namespace orvu
