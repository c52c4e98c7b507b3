#pragma once

#include "pages/schedule/schedule_week.h"

#include <QAbstractButton>
#include <QDate>
#include <QWidget>

#include <functional>
#include <initializer_list>

namespace orvu {

class OrvuIconButton;
class OrvuIconView;

// A 24 × 24 glyph with a small label overhanging its lower-right corner ("横表", "DDL", "Now", "TA").
class ScheduleBadgeButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Badge {
        double fontSize;
        QPoint overhang; // how far the label reaches past the icon box, right and down
        bool plate = true;
        // Whether assistive technology reads the label (the button's own name says it all otherwise).
        bool accessible = true;
    };
    ScheduleBadgeButton(const QString& key, char32_t glyph, int glyphSize, Badge badge, QWidget* parent = nullptr);

    void setGlyph(char32_t glyph);
    void setBadgeText(const QString& text);
    void setForeground(QColor icon, QColor badgeText);
    [[nodiscard]] OrvuIconView* icon() const { return _icon; }
    [[nodiscard]] QWidget* badge() const { return _badge; }
    [[nodiscard]] QSize sizeHint() const override { return { 48, 48 }; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void _place();

    OrvuIconView* _icon;
    QWidget* _badge;
    Badge _style;
};

struct ScheduleToolbarActions {
    std::function<void(int)> shiftWeek;
    std::function<void()> pickWeek;
    std::function<void()> toggleLayout;
    std::function<void()> toggleDeadlines;
    std::function<void()> locate;
    std::function<void()> openTaCourses;
};

// The schedule's pinned toolbar ("schedule-toolbar"): week navigation and title, the layout and
// deadline switches, the locate button and the TA course entry. Wide (700 and more) it centres the
// week group; narrower it lays everything in one row.
class ScheduleToolbar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideWidth = 700;

    explicit ScheduleToolbar(ScheduleToolbarActions actions, QWidget* parent = nullptr);

    void setState(QDate monday, ScheduleWeekLayoutMode layout, bool showDeadlines);
    // Under a glass surface the toolbar leaves its background to the glass.
    void setTransparent(bool transparent);
    [[nodiscard]] bool isTransparent() const { return _transparent; }
    [[nodiscard]] bool isWide() const { return width() >= kWideWidth; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void _layout();
    void _followDrawnOrder(std::initializer_list<QWidget*> controls);

    ScheduleToolbarActions _actions;
    OrvuIconButton* _previous;
    OrvuIconButton* _next;
    QAbstractButton* _title;
    QWidget* _group;
    ScheduleBadgeButton* _layoutToggle;
    ScheduleBadgeButton* _deadlineToggle;
    ScheduleBadgeButton* _locate;
    ScheduleBadgeButton* _ta;
    bool _transparent = false;
};

} // namespace orvu
