#pragma once

#include <QString>

namespace orvu {

enum class StudyDocumentFormat { pdf, pptx, unsupported };

// By MIME type first (parameters ignored), then by what the title names.
[[nodiscard]] StudyDocumentFormat resolveStudyDocumentFormat(const QString& mimeType, const QString& title);

} // namespace orvu
