#pragma once

#include "models/assistant/assistant_enums.h"
#include "models/assistant/assistant_models.h"
#include "pages/assistant/ai_assistant_message_rows.h"

#include <QAbstractButton>
#include <QList>
#include <QPlainTextEdit>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QVBoxLayout;

namespace orvu {

class AiAssistantPage;
class OrvuIconButton;
class ThinkingEffortControl;

// The composer's text field: 1 to 5 lines high, at most maxLength characters. Enter and
// Shift+Enter never reach the text themselves: they go to the two callbacks.
class AiAssistantComposerField : public QPlainTextEdit {
    Q_OBJECT
public:
    AiAssistantComposerField(int maxLength, QWidget* parent = nullptr);
    std::function<void()> onEnter;
    std::function<void()> onShiftEnter;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }
    [[nodiscard]] int shownLines() const;

Q_SIGNALS:
    void focusChanged(bool focused);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void _limit(int position, int added);
    int _maxLength;
    bool _limiting = false;
};

// A follow-up suggestion: a full-width outlined button, label on at most two lines.
class AiAssistantSuggestionButton : public QAbstractButton {
    Q_OBJECT
public:
    AiAssistantSuggestionButton(const AssistantSuggestion& suggestion, QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AssistantSuggestion _suggestion;
};

// The lower half of the page: suggestions, the composer box with attachments, the text field and
// the row of attach, thinking effort and send. It reads everything from the page.
class AiAssistantComposer : public QWidget {
    Q_OBJECT
public:
    explicit AiAssistantComposer(AiAssistantPage* page, QWidget* parent = nullptr);

    // Availability and the controller's state, read again after every notification.
    void refresh();
    void rebuildAttachments();

    [[nodiscard]] AiAssistantComposerField* field() const { return _field; }
    [[nodiscard]] QWidget* surface() const { return _surface; }
    [[nodiscard]] QAbstractButton* attachButton() const;
    [[nodiscard]] QAbstractButton* sendButton() const;
    [[nodiscard]] ThinkingEffortControl* thinkingEffort() const { return _thinking; }
    [[nodiscard]] QWidget* suggestionStrip() const { return _strip; }

private:
    void _rebuildSuggestions(const QList<AssistantSuggestion>& suggestions, bool enabled);

    AiAssistantPage* _page;
    QVBoxLayout* _column;
    QWidget* _strip = nullptr;
    QList<AssistantSuggestion> _shownSuggestions;
    bool _stripEnabled = false;
    AiAssistantPanelBox* _surface;
    QWidget* _attachments = nullptr;
    QVBoxLayout* _surfaceColumn;
    AiAssistantComposerField* _field;
    OrvuIconButton* _attach;
    ThinkingEffortControl* _thinking;
    OrvuIconButton* _send;
};

} // namespace orvu
