#pragma once

#include "pages/study/study_document_view.h"

namespace orvu {

// Anything that is neither PDF nor PPTX: one card with the title and a notice that it cannot be
// shown; the assistant gets page 1 without text or image.
class SinglePageStudyDocumentView : public StudyDocumentView {
    Q_OBJECT
public:
    static constexpr int columnWidth = 220;

    SinglePageStudyDocumentView(QString title, StudyDocumentViewerCallbacks callbacks, QWidget* parent = nullptr);

    void setThumbnailWidth(int) override { }
    [[nodiscard]] QCoro::Task<std::optional<StudyPageSnapshot>> loadPage(int pageNumber) override;

private:
    [[nodiscard]] StudyPageSnapshot _snapshot() const;
};

} // namespace orvu
