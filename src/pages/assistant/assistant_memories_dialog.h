#pragma once

#include "models/assistant/assistant_memory_entry.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

namespace orvu {

class AiAssistantController;

// The chip beside the memories' title: "仅本机", "等待同步", "同步中" or "已同步", the first that
// holds. Assistive technology reads it as one label, "记忆" and the text, announced while it
// synchronises or waits.
class AssistantMemorySyncBadge : public QWidget {
    Q_OBJECT
public:
    explicit AssistantMemorySyncBadge(QWidget* parent = nullptr);

    void setState(bool available, bool synchronizing, bool waiting);
    [[nodiscard]] QString text() const;
    [[nodiscard]] bool isLiveRegion() const { return _available && (_synchronizing || _waiting); }
    [[nodiscard]] static QString textFor(bool available, bool synchronizing, bool waiting);
    [[nodiscard]] QSize sizeHint() const override;
    // The text and icon colour, and the chip's fill, for the current state and theme.
    [[nodiscard]] QColor foreground() const;
    [[nodiscard]] QColor background() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void _apply();
    [[nodiscard]] QFont _font() const;
    [[nodiscard]] char32_t _glyph() const;

    bool _available = false;
    bool _synchronizing = false;
    bool _waiting = false;
};

// Opens "Mirel记忆" above the context: the sync badge ("assistant-memory-sync-badge"), "添加记忆"
// while fewer than 50 memories are visible, and one row per visible memory with "编辑" and "删除".
// The content follows the controller while it is open. Completes when the dialog closes.
[[nodiscard]] QCoro::Task<> showAssistantMemoriesDialog(QWidget* context, AiAssistantController* controller);

// Opens the memory editor above the context, then adds the text as a memory (no memory given) or
// replaces the given memory's content, while the context still exists.
[[nodiscard]] QCoro::Task<> editAssistantMemory(
    QWidget* context, AiAssistantController* controller, std::optional<AssistantMemoryEntry> memory);

// Asks "删除记忆？" above the context, then deletes the memory on "删除".
[[nodiscard]] QCoro::Task<> confirmDeleteAssistantMemory(
    QWidget* context, AiAssistantController* controller, AssistantMemoryEntry memory);

} // namespace orvu
