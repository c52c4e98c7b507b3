#pragma once

#include "widgets/orvu_surface_card.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QVariantAnimation;

namespace orvu {

class OrvuIconView;
class OrvuText;

// One tile of the quick-access grid.
struct HomeQuickAction {
    char32_t icon = 0;
    QString label;
    std::function<void()> onTap;
    bool highlighted = false;
};

// A rounded tile (key "home-quick-action-" + label): icon box, forward arrow and label; a button
// for assistive technology.
class HomeQuickActionTile : public QWidget {
    Q_OBJECT
public:
    explicit HomeQuickActionTile(HomeQuickAction action, QWidget* parent = nullptr);

    [[nodiscard]] const HomeQuickAction& action() const { return _action; }
    [[nodiscard]] QColor tileColor() const;
    [[nodiscard]] QColor iconBoxColor() const;
    [[nodiscard]] QColor iconColor() const;
    [[nodiscard]] OrvuText* labelText() const { return _label; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void _applyColors();
    void _activate();

    HomeQuickAction _action;
    QWidget* _iconBox;
    OrvuIconView* _icon;
    OrvuIconView* _arrow;
    OrvuText* _label;
    QVariantAnimation* _ripple;
    QPointF _rippleCentre;
    bool _pressed = false;
    // The focus came from the keyboard, not from a click: the ring shows.
    bool _keyboardFocus = false;
};

// The tiles in rows: four columns when the width inside the card is at least 760, else two.
class HomeQuickActionGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideColumnsFrom = 760;

    explicit HomeQuickActionGrid(QWidget* parent = nullptr);

    void setActions(const QList<HomeQuickAction>& actions);
    [[nodiscard]] const QList<HomeQuickActionTile*>& tiles() const { return _tiles; }
    [[nodiscard]] static int columnsForWidth(int width) { return width >= kWideColumnsFrom ? 4 : 2; }
    [[nodiscard]] int columnCount() const { return columnsForWidth(width()); }

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _place();
    [[nodiscard]] int _tileHeight() const;
    [[nodiscard]] int _gap() const;

    QList<HomeQuickActionTile*> _tiles;
};

// The card around the grid (key "home-quick-access-panel").
class HomeQuickAccessPanel : public OrvuSurfaceCard {
    Q_OBJECT
public:
    explicit HomeQuickAccessPanel(QWidget* parent = nullptr);
    [[nodiscard]] HomeQuickActionGrid* grid() const { return _grid; }

private:
    HomeQuickActionGrid* _grid;
};

} // namespace orvu
