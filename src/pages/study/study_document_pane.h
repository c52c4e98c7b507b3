#pragma once

#include "core/shared_task.h"
#include "models/assistant/assistant_backend_records.h"
#include "models/assistant/assistant_study_document.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QIcon;
class QPushButton;
class QVBoxLayout;

namespace orvu {

// The pane of one document: progress while its preparation runs, the failure with "重试", or the
// viewer the workspace builds from the prepared copy.
class StudyDocumentPane : public QWidget {
    Q_OBJECT
public:
    static inline const QString kProgressLabel = QStringLiteral("正在同步学业文件");
    static inline const QString kUnreadableMessage = QStringLiteral("学业文件无法读取");

    struct Inputs {
        AssistantStudyDocument document;
        // The document's preparation, started when the workspace has none.
        std::function<SharedTask<AssistantStudyDocumentCopy>()> preparation;
        // Drops the preparation so that the next one starts afresh.
        std::function<void()> dropPreparation;
        std::function<QWidget*(const AssistantStudyDocumentCopy& copy, QWidget* parent)> buildViewer;
    };

    enum class Shown { progress, failure, viewer };

    explicit StudyDocumentPane(Inputs inputs, QWidget* parent = nullptr);

    [[nodiscard]] const AssistantStudyDocument& document() const { return _inputs.document; }
    [[nodiscard]] Shown shown() const { return _shown; }
    [[nodiscard]] QString failureText() const { return _failure; }
    [[nodiscard]] QWidget* viewer() const { return _viewer; }
    // Follows the preparation again (after a retry or when the workspace dropped it).
    void refresh();

private:
    void _setBody(QWidget* body);
    void _showProgress();
    void _showFailure(const QString& text);
    [[nodiscard]] QIcon _retryIcon() const;
    [[nodiscard]] QCoro::Task<> _follow(SharedTask<AssistantStudyDocumentCopy> preparation);

    Inputs _inputs;
    QVBoxLayout* _layout;
    QPointer<QWidget> _body;
    QPointer<QWidget> _viewer;
    QPointer<QPushButton> _retry;
    Shown _shown = Shown::progress;
    QString _failure;
    int _generation = 0;
};

} // namespace orvu
