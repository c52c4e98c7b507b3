#pragma once

#include "models/mail/mail_models.h"

#include <QColor>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <optional>

class QTimer;

namespace orvu {

class MailSenderAvatarService;

// The text and the two buttons of the mailbox's confirmation dialogs; "mail-confirm-action" pops
// true, "mail-confirm-cancel" false.
[[nodiscard]] QWidget* buildMailConfirmContent(
    QWidget* context, const QString& title, const QString& text, const QString& action, bool danger);

// A compact list row: portrait (or the selection mark), sender and time, subject and preview.
class _MailListTile : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLongPressMs = 500;

    _MailListTile(const MailMessageSummary& summary, MailSenderAvatarService* avatars, const QString& timeText,
        bool opening, bool multiSelectMode, bool selected, QWidget* parent = nullptr);

    [[nodiscard]] bool isSelected() const { return _selected; }

Q_SIGNALS:
    void tapped();
    void longPressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QPointF _pressedAt;
    bool _opening;
    bool _selected;
    bool _unread;
    bool _longPressFired = false;
    QTimer* _longPress;
};

// A desktop list row: check box, portrait, sender, attachment mark, subject and preview, time.
class _DesktopMailRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinHeight = 54;
    static constexpr int kSenderWidth = 184;
    static constexpr int kTimeWidth = 58;

    _DesktopMailRow(const MailMessageSummary& summary, MailSenderAvatarService* avatars, const QString& timeText,
        bool selected, bool opening, QWidget* parent = nullptr);

Q_SIGNALS:
    void tapped();
    void checkToggled();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool _selected;
    bool _unread;
    bool _opening;
};

// A tile of the desktop folder pane: icon, label and, for the current folder, its total.
class _DesktopMailFolderTile : public QPushButton {
    Q_OBJECT
public:
    _DesktopMailFolderTile(
        char32_t icon, const QString& label, std::optional<qint64> count, bool selected, QWidget* parent = nullptr);
};

// A command of the desktop command bar: icon and label, the label also its tooltip.
class _DesktopMailCommand : public QPushButton {
    Q_OBJECT
public:
    _DesktopMailCommand(char32_t icon, const QString& label, QWidget* parent = nullptr);
    void setCommand(char32_t icon, const QString& label);
    void setActive(bool active);
    void restyle();

private:
    char32_t _icon;
    bool _active = false;
};

// A scope chip of the search area; the chosen one is filled in the brand colour.
class _ScopeChip : public QPushButton {
    Q_OBJECT
public:
    _ScopeChip(const QString& label, bool selected, QWidget* parent = nullptr);
};

// A segment of the compact toolbar: icon and label, with an active look.
class _TopAction : public QPushButton {
    Q_OBJECT
public:
    _TopAction(char32_t icon, const QString& label, QWidget* parent = nullptr);
    void setLabel(const QString& label);
    void setActive(bool active);
    void restyle();

private:
    char32_t _icon;
    bool _active = false;
};

namespace mail_icons {
inline constexpr char32_t folder = 0xE2C7;
inline constexpr char32_t expandMore = 0xE5CF;
inline constexpr char32_t search = 0xE8B6;
inline constexpr char32_t clear = 0xE5CD;
inline constexpr char32_t compose = 0xE3C9;
inline constexpr char32_t radar = 0xE8E1; // track_changes
inline constexpr char32_t unread = 0xE151; // drafts (an envelope)
inline constexpr char32_t multiSelect = 0xE877; // done_all
inline constexpr char32_t attachment = 0xE226;
inline constexpr char32_t refresh = 0xE5D5;
inline constexpr char32_t remove = 0xE872;
inline constexpr char32_t restore = 0xE8B3;
inline constexpr char32_t inbox = 0xE156;
inline constexpr char32_t sent = 0xE163;
inline constexpr char32_t drafts = 0xE254; // insert_drive_file
inline constexpr char32_t trash = 0xE872;
inline constexpr char32_t checked = 0xE86C; // check_circle
inline constexpr char32_t unchecked = 0xE836; // radio_button_unchecked
inline constexpr char32_t filter = 0xE152; // filter_list
} // namespace mail_icons

[[nodiscard]] char32_t mailFolderIcon(MailFolder folder);

} // namespace orvu
