#pragma once

#include "models/assistant/assistant_study_document.h"
#include "platform/window_hub.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace orvu {

// Opens course documents in study windows: focuses the window that already holds a document,
// or creates one for it.
class StudyWindowManager {
public:
    explicit StudyWindowManager(std::shared_ptr<WindowHub> hub)
        : _hub(std::move(hub))
    {
    }

    // Focuses the first study window that says it holds the document; else creates one for it.
    // Failures of creating the window reach the caller.
    [[nodiscard]] QCoro::Task<> open(AssistantStudyDocument document) const;
    // Creates a study window with these documents and asks to show it.
    [[nodiscard]] QCoro::Task<WindowId> create(QList<AssistantStudyDocument> documents) const;

    // {"kind": "study", "documents": [...]}.
    [[nodiscard]] static QString encodeArgument(const QList<AssistantStudyDocument>& documents);
    // The documents of a study window's argument; none for anything else.
    [[nodiscard]] static std::optional<QList<AssistantStudyDocument>> decodeDocuments(
        const std::optional<QString>& argument);
    [[nodiscard]] static bool isStudyWindow(const WindowInfo& window);

private:
    std::shared_ptr<WindowHub> _hub;
};

} // namespace orvu
