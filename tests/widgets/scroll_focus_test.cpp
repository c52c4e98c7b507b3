/*
 * Tests that Tab and Shift+Tab from a button outside a scroll area land on a button inside it and
 * bring that button into view. The two inner buttons stand 1200 px apart in a window 300 px high,
 * so they cannot both be visible. Each case scrolls its target away, focuses the outside button,
 * sends the key, then compares geometry in the viewport.
 */
#include "widgets/orvu_scroll_focus.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace orvu;

namespace {

// Mapping to the viewport takes the scroll offset into account. The whole rectangle must fit, so a
// button cut off at an edge counts as not shown.
bool shownInView(QScrollArea& area, QWidget* control)
{
    const QRect inView(control->mapTo(area.viewport(), QPoint(0, 0)), control->size());
    return area.viewport()->rect().contains(inView);
}

} // namespace

// The focus comes into a scrolled list from a control outside it (a page's navigation bar, a
// search field): the control it lands on is scrolled into view, whichever way the user tabbed.
TEST(KitScrollFocus, AControlTabbedToFromOutsideTheAreaIsScrolledIntoView)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* outside = new QPushButton(QStringLiteral("outside"), &window);
    layout->addWidget(outside);
    auto* area = new QScrollArea(&window);
    area->setWidgetResizable(true);
    leaveTabStopsToContent(area);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    auto* first = new QPushButton(QStringLiteral("first"), content);
    column->addWidget(first);
    column->addSpacing(1200);
    auto* last = new QPushButton(QStringLiteral("last"), content);
    column->addWidget(last);
    area->setWidget(content);
    layout->addWidget(area);
    window.resize(320, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    // Keyboard focus needs an active window, so no key is sent before this succeeds.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    struct Case {
        const char* name;
        bool scrolledDown;
        Qt::KeyboardModifiers modifiers;
        QPushButton* lands;
    };
    for (const Case& c : { Case { "Tab with the list scrolled to its end", true, Qt::NoModifier, first },
             Case { "Shift+Tab with the list at its top", false, Qt::ShiftModifier, last } }) {
        QScrollBar* bar = area->verticalScrollBar();
        bar->setValue(c.scrolledDown ? bar->maximum() : 0);
        outside->setFocus(Qt::MouseFocusReason);
        // Without this check a target that was visible from the start would pass without any
        // scrolling.
        ASSERT_FALSE(shownInView(*area, c.lands)) << c.name;
        QTest::keyClick(outside, Qt::Key_Tab, c.modifiers);
        ASSERT_TRUE(c.lands->hasFocus()) << c.name;
        EXPECT_TRUE(shownInView(*area, c.lands)) << c.name;
    }
}
