#pragma once

#include "models/assistant/assistant_conversation.h"
#include "models/study/study_page_snapshot.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QPlainTextEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace orvu {

class OrvuText;
class StudyCompactIconButton;

// One message of the study conversation: the student's on the right as plain text, the
// assistant's on the left through the safe renderer.
class StudyMessageBubble : public QWidget {
    Q_OBJECT
public:
    explicit StudyMessageBubble(const AssistantStoredMessage& message, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool _user;
    QWidget* _content;
};

// The assistant pane of a document: the questions and answers of its study conversation, the
// question field with its send button, and the scope of the next question.
class StudyQuestionPanel : public QWidget {
    Q_OBJECT
public:
    struct State {
        QList<AssistantStoredMessage> messages; // the question messages, in order
        bool pending = false;
        bool asking = false;
        bool sending = false; // the document's conversation is answering
        std::optional<QString> questionError;
        StudyQuestionScope scope = StudyQuestionScope::currentPage;
    };
    struct Handlers {
        std::function<void()> ask;
        std::function<void()> showHistory;
        std::function<void(StudyQuestionScope)> chooseScope;
        std::function<void(const QString&)> textChanged;
    };

    StudyQuestionPanel(Handlers handlers, QString questionText, QWidget* parent = nullptr);

    void apply(const State& state);
    void setQuestionText(const QString& text);
    [[nodiscard]] QString questionText() const;
    [[nodiscard]] QPlainTextEdit* field() const { return _field; }
    [[nodiscard]] StudyCompactIconButton* sendButton() const { return _send; }
    [[nodiscard]] QToolButton* scopeButton(StudyQuestionScope scope) const;
    [[nodiscard]] int bubbleCount() const { return _bubbles; }
    [[nodiscard]] bool showsPending() const { return _pendingShown; }
    [[nodiscard]] std::optional<QString> errorText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] bool _canSend() const;
    void _requestAsk();
    void _fitField();
    void _applyThemeColors();

    Handlers _handlers;
    State _state;
    QScrollArea* _scroll;
    QVBoxLayout* _listLayout;
    QPointer<QWidget> _list;
    QPlainTextEdit* _field;
    StudyCompactIconButton* _send;
    QList<QToolButton*> _scopes;
    QList<char32_t> _scopeGlyphs;
    OrvuText* _error;
    int _bubbles = 0;
    bool _pendingShown = false;
    std::optional<QString> _shownSignature;
};

} // namespace orvu
