#pragma once

#include "models/assistant/assistant_study_document.h"
#include "platform/window_hub.h"

#include <QList>
#include <QWidget>

#include <memory>

namespace orvu {

// The content of a study window while the study workspace is not part of the application: it
// names the window's documents and answers the study-window methods, so opening a document that
// a window already holds focuses that window instead of opening another.
class StudyWindowPlaceholder : public QWidget {
    Q_OBJECT
public:
    static inline const QString kUnavailableMessage = QStringLiteral("学业模式暂未开放，敬请期待。");

    StudyWindowPlaceholder(WindowId id, QList<AssistantStudyDocument> documents, std::shared_ptr<WindowHub> hub,
        QWidget* parent = nullptr);
    ~StudyWindowPlaceholder() override;

    [[nodiscard]] const QList<AssistantStudyDocument>& documents() const { return _documents; }

private:
    WindowId _id;
    QList<AssistantStudyDocument> _documents;
    std::weak_ptr<WindowHub> _hub;
};

} // namespace orvu
