#pragma once

#include "models/study/study_document_format.h"
#include "pages/study/study_document_view.h"

#include <QByteArray>
#include <QString>
#include <QWidget>

namespace orvu {

// The document pane's viewer: the viewer of the document's format over the host's own panel.
class StudyDocumentViewer : public QWidget {
    Q_OBJECT
public:
    StudyDocumentViewer(QString title, QByteArray bytes, QString mimeType, QWidget* bottomPanel, int thumbnailWidth,
        StudyDocumentViewerCallbacks callbacks, QWidget* parent = nullptr);

    [[nodiscard]] StudyDocumentFormat format() const { return _format; }
    [[nodiscard]] StudyDocumentView* view() const { return _view; }
    // The host keeps the width between its bounds and passes it back after each drag.
    void setThumbnailWidth(int width);

private:
    StudyDocumentFormat _format;
    StudyDocumentView* _view;
};

} // namespace orvu
