#pragma once

#include "models/assistant/assistant_resource.h"

#include <QAbstractButton>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <functional>

class QGraphicsOpacityEffect;

class QPropertyAnimation;

namespace orvu {

class OrvuIconButton;
class OrvuIconView;
class OrvuProgressRing;
class OrvuText;

// One compact shortcut row of the history panel: an 18-pixel icon, the label and an optional count.
// Without an action it looks the same but takes no taps and no focus.
class AssistantHistoryShortcut : public QAbstractButton {
    Q_OBJECT
public:
    AssistantHistoryShortcut(char32_t icon, const QString& key, const QString& label, QWidget* parent = nullptr);

    void setOnTap(std::function<void()> onTap);
    [[nodiscard]] bool isReactive() const { return bool(_onTap); }
    // Empty: no trailing text.
    void setTrailing(const QString& text);
    [[nodiscard]] QString trailing() const;
    [[nodiscard]] QString label() const;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    std::function<void()> _onTap;
    OrvuText* _label;
    OrvuText* _trailing;
    bool _hovered = false;
    bool _keyboardFocus = false;
};

// The title of a conversation tile on one line, cut with an ellipsis, at 0.85 of the body-large size.
class AssistantConversationTitle : public QWidget {
    Q_OBJECT
public:
    explicit AssistantConversationTitle(QWidget* parent = nullptr);
    void setText(const QString& text);
    [[nodiscard]] QString text() const { return _text; }
    void setSelected(bool selected);
    [[nodiscard]] QFont titleFont() const;
    [[nodiscard]] QString visibleText() const;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _text;
    bool _selected = false;
};

// A conversation of the history list. Its menu button ("更多操作") shows while the pointer is over
// the tile, while the button has keyboard focus and while its menu is open, fading in 120 ms.
class AssistantConversationTile : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFadeMilliseconds = 120;

    AssistantConversationTile(
        const QString& id, std::function<void()> onSelect, std::function<void()> onDelete, QWidget* parent = nullptr);

    void setState(const QString& title, bool selected, bool sending);
    [[nodiscard]] const QString& id() const { return _id; }
    [[nodiscard]] bool isSelected() const { return _selected; }
    [[nodiscard]] bool isSending() const { return _sending; }
    [[nodiscard]] bool isHovered() const { return _hovered; }
    [[nodiscard]] bool isFocused() const { return _focused; }
    [[nodiscard]] bool isMenuOpen() const { return _menuOpen; }
    [[nodiscard]] bool showsMenuButton() const { return _hovered || _focused || _menuOpen; }
    [[nodiscard]] OrvuIconButton* menuButton() const { return _menuButton; }
    [[nodiscard]] double menuButtonOpacity() const;
    [[nodiscard]] AssistantConversationTitle* title() const { return _title; }
    [[nodiscard]] OrvuProgressRing* spinner() const { return _spinner; }
    // The open menu, or none.
    [[nodiscard]] QMenu* menu() const { return _menu; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void _openMenu();
    void _updateMenuButton();

    QString _id;
    std::function<void()> _onSelect;
    std::function<void()> _onDelete;
    bool _selected = false;
    bool _sending = false;
    bool _hovered = false;
    bool _focused = false;
    bool _menuOpen = false;
    bool _pressed = false;
    bool _keyboardFocus = false;
    OrvuProgressRing* _spinner;
    AssistantConversationTitle* _title;
    OrvuIconButton* _menuButton;
    QGraphicsOpacityEffect* _opacity;
    QPropertyAnimation* _fade;
    QPointer<QMenu> _menu;
};

// A resource of the library in the panel: its file name, its size and an add button ("添加 " and the
// name). The row and the button both add the resource to the composer.
class AssistantResourcePreviewTile : public QAbstractButton {
    Q_OBJECT
public:
    AssistantResourcePreviewTile(
        const AssistantResourceItem& item, std::function<void()> onAdd, QWidget* parent = nullptr);

    [[nodiscard]] const AssistantResourceItem& item() const { return _item; }
    [[nodiscard]] OrvuIconButton* addButton() const { return _add; }
    [[nodiscard]] OrvuText* nameText() const { return _name; }
    [[nodiscard]] OrvuText* sizeText() const { return _size; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AssistantResourceItem _item;
    OrvuText* _name;
    OrvuText* _size;
    OrvuIconButton* _add;
};

} // namespace orvu
