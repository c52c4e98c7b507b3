#pragma once

#include "models/assistant/assistant_action.h"
#include "models/assistant/assistant_conversation.h"
#include "models/assistant/assistant_models.h"
#include "theme/orvu_theme_extension.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace orvu {

class OrvuIconButton;
class OrvuIconView;
class OrvuProgressRing;
class OrvuText;

// A box drawn with a fill and a hairline border picked from the theme when painting.
class AiAssistantPanelBox : public QWidget {
    Q_OBJECT
public:
    using Colors = std::function<std::pair<QColor, std::optional<QColor>>(const OrvuThemeExtension&)>;
    AiAssistantPanelBox(Colors colors, double radius, QWidget* parent = nullptr);
    void setColors(Colors colors);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Colors _colors;
    double _radius;
};

// One progress line: a status mark, a gap and the label in bold.
class AiAssistantActivityRow : public QWidget {
    Q_OBJECT
public:
    AiAssistantActivityRow(const AssistantActivity& activity, bool spinner, QWidget* parent = nullptr);
    void set(const AssistantActivity& activity, bool spinner);
    // None: no chevron; true: pointing up.
    void setChevron(std::optional<bool> expanded);
    [[nodiscard]] QString label() const;
    [[nodiscard]] bool showsSpinner() const { return _spinner; }
    [[nodiscard]] bool showsChevron() const;

private:
    AssistantActivity _activity;
    bool _spinner = false;
    OrvuProgressRing* _ring;
    OrvuIconView* _mark;
    OrvuText* _text;
    OrvuIconView* _chevron;
};

// Progress lines, collapsed to the last one; with two or more lines a tap toggles all of them.
// A live disclosure spins on its last line. Lines are updated in place.
class AiAssistantActivityDisclosure : public AiAssistantPanelBox {
    Q_OBJECT
public:
    static inline const QString kProcessingLabel = QStringLiteral("Mirel正在处理");

    AiAssistantActivityDisclosure(QList<AssistantActivity> activities, bool live, QWidget* parent = nullptr);
    void setActivities(QList<AssistantActivity> activities);
    [[nodiscard]] bool isExpanded() const { return _expanded; }
    [[nodiscard]] QList<AiAssistantActivityRow*> lines() const;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void _render();
    [[nodiscard]] bool _toggles() const { return _activities.size() >= 2; }

    QList<AssistantActivity> _activities;
    bool _live;
    bool _expanded = false;
    QVBoxLayout* _column;
    QList<AiAssistantActivityRow*> _rows;
};

// The live progress of the running turn.
class AiAssistantThinkingRow : public QWidget {
    Q_OBJECT
public:
    explicit AiAssistantThinkingRow(QList<AssistantActivity> activities, QWidget* parent = nullptr);
    void setActivities(QList<AssistantActivity> activities);
    [[nodiscard]] AiAssistantActivityDisclosure* disclosure() const { return _disclosure; }

private:
    AiAssistantActivityDisclosure* _disclosure;
};

// What a message row offers besides copying; recomputed on every update.
struct AiAssistantRowOffers {
    bool edit = false;
    bool regenerate = false;
    bool feedback = false;
    bool retry = false;
    bool operator==(const AiAssistantRowOffers&) const = default;
};

// What the page does for a row. Messages are named by their place in the current conversation:
// the page looks the message up again from the controller when it calls it.
struct AiAssistantRowCallbacks {
    std::function<void(const AssistantAction&)> action;
    std::function<void(const QString& text)> copy;
    std::function<void(int index)> edit;
    std::function<void(int index)> regenerate;
    std::function<void(int index, std::optional<AssistantMessageFeedback>)> feedback;
    std::function<void(int index)> retry;
    std::function<void(int index, int suggestion, bool editFirst)> saveSuggestion;
    std::function<void(int index, int suggestion)> dismissSuggestion;
};

// Memory suggestions of a reply: the pending ones, each with save, edit and ignore.
class AiAssistantMemorySuggestionPanel : public AiAssistantPanelBox {
    Q_OBJECT
public:
    // Pairs of (index among the message's suggestions, suggestion).
    AiAssistantMemorySuggestionPanel(const QList<std::pair<int, AssistantMemorySuggestion>>& pending,
        std::function<void(int, bool)> onSave, std::function<void(int)> onDismiss, QWidget* parent = nullptr);
};

// One user or assistant message. The row is built once per message value; what it offers changes
// in place.
class AiAssistantMessageRow : public QWidget {
    Q_OBJECT
public:
    AiAssistantMessageRow(const AssistantStoredMessage& message, int index, AiAssistantRowOffers offers,
        std::shared_ptr<const AiAssistantRowCallbacks> callbacks, QWidget* parent = nullptr);

    [[nodiscard]] const AssistantStoredMessage& message() const { return _message; }
    [[nodiscard]] int index() const { return _index; }
    void setIndex(int index) { _index = index; }
    [[nodiscard]] const AiAssistantRowOffers& offers() const { return _offers; }
    void setOffers(AiAssistantRowOffers offers);

    // The height at a width is kept until something inside the row changes: a progress
    // notification relays the list out, and the rows above it are not measured again.
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void _buildUser();
    void _buildAssistant();
    QWidget* _toolButton(char32_t glyph, const QString& tooltip, const QString& key, QWidget* parent);

    AssistantStoredMessage _message;
    // The row's content: the row itself has no layout, so the list asks the row (and its kept
    // heights) rather than the content's layout.
    QWidget* _body;
    int _index;
    AiAssistantRowOffers _offers;
    std::shared_ptr<const AiAssistantRowCallbacks> _callbacks;
    QWidget* _edit = nullptr;
    QWidget* _regenerate = nullptr;
    QWidget* _like = nullptr;
    QWidget* _dislike = nullptr;
    QWidget* _retry = nullptr;
    mutable std::array<std::pair<int, int>, 3> _heights { { { -1, 0 }, { -1, 0 }, { -1, 0 } } };
    mutable int _nextHeight = 0;
};

// The glyph of an action kind's button.
[[nodiscard]] char32_t assistantActionGlyph(AssistantActionType type);

} // namespace orvu
