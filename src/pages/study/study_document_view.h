#pragma once

#include "models/study/study_page_snapshot.h"

#include <QString>
#include <QWidget>

#include <functional>

class QStackedWidget;

namespace orvu {

class OrvuColorFill;
class OrvuText;
class StudyDocumentAccess;

// What a viewer tells its host: the page the user selected, the access to every page once the
// document is ready, and each drag of the divider.
struct StudyDocumentViewerCallbacks {
    std::function<void(const StudyPageSnapshot&)> pageChanged {};
    std::function<void(StudyDocumentAccess*)> accessReady {};
    std::function<void(double)> thumbnailResize {};
};

// The common frame of the three viewers: a stack of the progress ring, a centred message and the
// document itself.
class StudyDocumentView : public QWidget, public StudyDocumentAccess {
    Q_OBJECT
public:
    StudyDocumentView(QString title, StudyDocumentViewerCallbacks callbacks, QWidget* parent = nullptr);

    [[nodiscard]] const QString& title() const { return _title; }
    virtual void setThumbnailWidth(int width) = 0;
    // The text shown in place of the document (a failure, or the one-page viewer's notice).
    [[nodiscard]] QString message() const;
    [[nodiscard]] bool isLoading() const;

protected:
    void _showProgress();
    void _showMessage(const QString& text);
    void _showContent(QWidget* content);
    void _reportPage(const StudyPageSnapshot& snapshot) const;
    void _reportAccess();
    void _reportDrag(double dx) const;

    QString _title;
    StudyDocumentViewerCallbacks _callbacks;

private:
    QStackedWidget* _stack;
    QWidget* _progress;
    OrvuColorFill* _messagePanel;
    OrvuText* _message;
};

} // namespace orvu
