#pragma once

#include "widgets/orvu_accessible_items.h"

#include <QAccessible>
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace orvu {

// One summary card as the list draws it, with the keys, names and actions its widget form has.
struct ScheduleSummaryCardModel {
    QString key;
    QString accessibleName;
    QString accessibleDescription;
    QColor accent;
    // The accent bar's height; none runs it down the whole card.
    std::optional<int> accentHeight;
    char32_t timeGlyph = 0;
    QString time;
    bool chevron = false;
    QString title;
    // The last line's icon; 0 for none.
    char32_t lineGlyph = 0;
    QString line;
    int minimumHeight = 0;
    std::function<void()> onTap {};
    // The teacher link at the end of the last line, when linkText is not empty.
    QString linkKey;
    QString linkText;
    QString linkAccessibleName;
    QStringList teacherNames;
    std::function<void(QStringList names)> onTeacher {};
};

// A column of summary cards 12 apart, drawn by one widget: a list day holds dozens of them. Each
// card and each teacher link is a hit area of its own with the pointer, the keyboard (Tab moves
// between them, Enter and Space activate) and for assistive technology (one child per area).
class ScheduleSummaryCardList : public QWidget, private OrvuAccessibleItems::Source {
    Q_OBJECT
public:
    static constexpr int kGap = 12;

    struct Area {
        QString key;
        // The card's key, for a card and for its link alike.
        QString cardKey;
        bool link = false;
        QRect rect;
        // The link's names as shown.
        QString text;
        QString accessibleName;
        QString accessibleDescription;
        QString toolTip;
        // The link's names do not fit and end in an ellipsis.
        bool textElided = false;
    };

    // expectedWidth: the width the list will be laid out at, so hints need no other measurement.
    ScheduleSummaryCardList(QList<ScheduleSummaryCardModel> cards, int expectedWidth, QWidget* parent = nullptr);

    [[nodiscard]] const QList<ScheduleSummaryCardModel>& cards() const { return _cards; }
    // The hit areas in focus order at the current width: each card, then its link.
    [[nodiscard]] int areaCount() const;
    [[nodiscard]] Area area(int index) const;
    [[nodiscard]] QList<Area> areas() const;
    [[nodiscard]] int indexOfArea(const QString& key, const QString& cardKey = {}) const;
    [[nodiscard]] int areaAt(const QPoint& point) const;
    // The area with the keyboard focus, -1 when the list has none.
    [[nodiscard]] int focusedArea() const { return hasFocus() ? _focus : -1; }
    void focusArea(int index, Qt::FocusReason reason = Qt::OtherFocusReason);
    // What a tap does: opens the card or the teacher's profile.
    void activateArea(int index);
    // The area as assistive technology sees it (the list's accessible children).
    [[nodiscard]] QAccessibleInterface* accessibleArea(int index);

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    [[nodiscard]] int accessibleChildCount() const override;
    [[nodiscard]] bool hasAccessibleItem(int index) const override;
    [[nodiscard]] OrvuAccessibleItem accessibleItemInfo(int index) const override;
    [[nodiscard]] int accessibleItemAt(const QPoint& point) const override;
    [[nodiscard]] int accessibleFocusItem() const override;
    void pressAccessibleItem(int index) override;
    void focusAccessibleItem(int index) override;

    struct Layout;
    [[nodiscard]] const Layout& _layout(int width) const;
    [[nodiscard]] const Layout& _current() const { return _layout(width()); }
    void _setHover(int index);
    void _updateArea(int index);
    void _revealArea(int index);
    void _notifyFocus();

    QList<ScheduleSummaryCardModel> _cards;
    int _expectedWidth = 0;
    mutable QList<std::shared_ptr<const Layout>> _layouts;
    int _hover = -1;
    int _pressed = -1;
    QPoint _pressedAt;
    int _focus = 0;
    // The focus came from the keyboard, so the ring shows.
    bool _keyboardFocus = false;
    // Last, so it goes first.
    OrvuAccessibleItems _accessibleItems;
};

} // namespace orvu
