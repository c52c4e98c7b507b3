#pragma once

#include "widgets/orvu_adaptive_modal.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class QPlainTextEdit;
class QPushButton;

namespace orvu {

class OrvuText;

// The inside of the memory editor modal ("assistant-memory-editor"): a frame titled "编辑记忆"
// when it starts with text and "添加记忆" when it starts empty, a field of 5 to 8 lines that takes
// at most 1000 characters and new lines, a counter, and "保存", which closes the modal with the
// trimmed text unless it is blank.
class AssistantMemoryEditor : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 1000;

    AssistantMemoryEditor(
        OrvuAdaptiveModalPresentation presentation, const QString& initialText, QWidget* parent = nullptr);

    // "assistant-memory-editor-field", "assistant-memory-editor-counter", "assistant-memory-editor-save".
    [[nodiscard]] QPlainTextEdit* field() const { return _field; }
    [[nodiscard]] OrvuText* counter() const { return _counter; }
    [[nodiscard]] QPushButton* saveButton() const { return _save; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _limitLength();
    void _saveIfNotBlank();

    QPlainTextEdit* _field;
    OrvuText* _counter;
    QPushButton* _save;
};

// Opens the memory editor above the context: the modal is titled "编辑记忆" when editing and
// "添加记忆" otherwise (editing defaults to a non-empty initial text). Gives the trimmed text
// saved, or none when the editor was closed any other way.
[[nodiscard]] QCoro::Task<std::optional<QString>> showAssistantMemoryEditor(
    QWidget* context, QString initialText, std::optional<bool> editing = std::nullopt);

} // namespace orvu
