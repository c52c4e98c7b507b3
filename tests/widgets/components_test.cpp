/*
 * Builds the interface kit's widgets, usually on the page of a KitWindow, runs the event loop so
 * that layout and theme reach them, and then reads back accessors, geometry, accessibility data or
 * grabbed pixels. Qt posts layout work instead of doing it at once, so a test that resizes a
 * window, changes a text or swaps the theme runs events again before it measures. Expected colours
 * come from the theme's token tables, not from literals. Widgets that animate a colour change get
 * extra time before their final pixels are read.
 */
#include "kit_window.h"

#include "state/app_theme_mode_controller.h"
#include "support/async_test.h"
#include "support/in_memory_preferences.h"
#include "support/screenshots.h"
#include "theme/orvu_icons.h"
#include "widgets/orvu_accessibility.h"
#include "widgets/orvu_action_slot.h"
#include "widgets/orvu_constrained_content.h"
#include "widgets/orvu_empty_state.h"
#include "widgets/orvu_error_state.h"
#include "widgets/orvu_expandable_card.h"
#include "widgets/orvu_icon_view.h"
#include "widgets/orvu_liquid_glass.h"
#include "widgets/orvu_loading_state.h"
#include "widgets/orvu_notice.h"
#include "widgets/orvu_progress_ring.h"
#include "widgets/orvu_section_header.h"
#include "widgets/orvu_status_badge.h"
#include "widgets/orvu_surface_card.h"
#include "widgets/orvu_text.h"
#include "widgets/orvu_window_class.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QImage>
#include <QMap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace orvu;
using orvu::test::KitWindow;

namespace {

// Puts a widget on the root page, lays it out at a width and returns it.
template <typename W> W* place(KitWindow& w, W* widget, int width = 420)
{
    // A QWidget holds one layout at most, so this can be called once per KitWindow. Tests that
    // need a second widget give it w.page as its parent and position it themselves.
    auto* layout = new QVBoxLayout(w.page);
    // Aligned this way, the layout takes its size hint instead of the whole page, so the widget
    // gets the height it asks for and is not stretched.
    layout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    layout->addWidget(widget);
    widget->setFixedWidth(width);
    // The new width takes effect through a posted layout request; without this the caller would
    // read geometry from before it.
    QApplication::processEvents();
    return widget;
}

// Renders the widget with its children into a fresh picture, so it tests what is painted and not
// what a getter reports. The point is used directly as an image pixel, which matches widget
// coordinates at a device pixel ratio of 1.
QColor pixelAt(QWidget* widget, QPoint point) { return widget->grab().toImage().pixelColor(point); }

} // namespace

TEST(OrvuWindowClass, Boundaries)
{
    struct Case {
        double width;
        OrvuWindowClass::Value cls;
    };
    // The values sit on both sides of each limit. 699 is still compact but 699.5 is already
    // medium, so a rule of "below 700 is compact" would fail here, as would one that first cuts
    // the width to a whole number.
    const Case cases[] = { { 0, OrvuWindowClass::compact }, { 699, OrvuWindowClass::compact },
        { 699.5, OrvuWindowClass::medium }, { 700, OrvuWindowClass::medium }, { 1099, OrvuWindowClass::medium },
        { 1100, OrvuWindowClass::expanded } };
    for (const auto& c : cases) {
        EXPECT_EQ(OrvuWindowClass::forWidth(c.width), c.cls) << c.width;
    }
}

TEST(OrvuNotice, KindGlyphAndColours)
{
    KitWindow w;
    auto* notice = place(w, new OrvuNotice(QStringLiteral("课程表暂时无法刷新"), OrvuStatusKind::neutral));
    EXPECT_EQ(notice->iconView()->glyph(), OrvuGlyph::neutral);
    EXPECT_EQ(notice->iconView()->color().rgba(), tokens::light.textSecondary);
    EXPECT_EQ(notice->iconView()->iconSize(), 24);
    EXPECT_EQ(notice->messageText()->color().rgba(), tokens::light.textPrimary);
    // The notice is 420 wide, so this reads the pixel at (210, 4): midway along the top, clear of
    // the corners, where the bare fill is expected.
    EXPECT_EQ(notice->messageText()->maxLines(), 4);
    // The fill a person sees is the neutral grey.
    EXPECT_EQ(pixelAt(notice, QPoint(notice->width() / 2, 4)).rgba(), tokens::light.surfaceMuted);

    struct Case {
        OrvuStatusKind kind;
        char32_t glyph;
        QRgb fg;
        QRgb bg;
    };
    const Case cases[] = {
        { OrvuStatusKind::success, OrvuGlyph::success, tokens::light.success, tokens::light.successSoft },
        { OrvuStatusKind::warning, OrvuGlyph::warning, tokens::light.warning, tokens::light.warningSoft },
        { OrvuStatusKind::danger, OrvuGlyph::danger, tokens::light.danger, tokens::light.dangerSoft },
        { OrvuStatusKind::info, OrvuGlyph::info, tokens::light.info, tokens::light.infoSoft },
    };
    for (const auto& c : cases) {
        // With no glyph given, the kind alone must choose it. The notice is a local with w.page as
        // parent, so it leaves the page at the end of each round, before the window goes.
        OrvuNotice n(QStringLiteral("x"), c.kind, std::nullopt, nullptr, w.page);
        EXPECT_EQ(n.iconView()->glyph(), c.glyph);
        EXPECT_EQ(n.iconView()->color().rgba(), c.fg);
        // The soft fill is checked in the style table here, not in drawn pixels, because these
        // notices are never laid out.
        EXPECT_EQ(statusStyle(c.kind, tokens::light).background.rgba(), c.bg);
    }
    // An explicit glyph wins over the kind's own: info would show the info glyph, yet lock is
    // expected.
    OrvuNotice custom(QStringLiteral("x"), OrvuStatusKind::info, OrvuGlyph::lock, nullptr, w.page);
    EXPECT_EQ(custom.iconView()->glyph(), OrvuGlyph::lock);
}

TEST(OrvuNotice, LongMessageStopsAtFourLinesAndActionGetsATouchSlot)
{
    KitWindow w;
    // The sentence has 22 characters, so this makes 176, which must need more than four lines at
    // the width of 360 for the elision checks below to hold.
    const QString longText = QString(QStringLiteral("学习平台的作业截止时间已经调整，请重新查看。")).repeated(8);
    auto* button = new QPushButton(QStringLiteral("重试"));
    auto* notice = place(w, new OrvuNotice(longText, OrvuStatusKind::warning, std::nullopt, button), 360);
    EXPECT_EQ(notice->messageText()->visibleLines().size(), 4);
    EXPECT_TRUE(notice->messageText()->isElided());
    EXPECT_TRUE(notice->messageText()->visibleLines().last().endsWith(QStringLiteral("…")));
    // The button was handed over bare, so a slot found here was put round it by the notice. The 48
    // pixel minimum is asked of the slot, and the button itself may be smaller.
    auto* slot = notice->findChild<OrvuActionSlot*>();
    ASSERT_NE(slot, nullptr);
    EXPECT_GE(slot->width(), 48);
    EXPECT_GE(slot->height(), 48);
}

TEST(OrvuStatusBadge, LongLabelIsEllipsisedOnOneLine)
{
    KitWindow w;
    auto* badge = place(w,
        new OrvuStatusBadge(QStringLiteral("这是一个非常非常长的状态标签，超过了一百八十像素的宽度限制"),
            OrvuStatusKind::success, OrvuGlyph::success),
        400);
    // place() fixed the width at 400 by setting both minimum and maximum. Both are released so
    // that adjustSize() can give the badge its natural width; the label's own limit is then what
    // cuts the text.
    badge->setMinimumWidth(0);
    badge->setMaximumWidth(QWIDGETSIZE_MAX);
    badge->adjustSize();
    QApplication::processEvents();
    EXPECT_LE(badge->labelText()->width(), OrvuStatusBadge::kMaxLabelWidth);
    EXPECT_EQ(badge->labelText()->visibleLines().size(), 1);
    EXPECT_TRUE(badge->labelText()->isElided());
    EXPECT_GE(badge->height(), 28);
    EXPECT_EQ(badge->labelText()->style().weight, 800);
    EXPECT_EQ(badge->iconView()->iconSize(), 14);
    EXPECT_EQ(badge->labelText()->color().rgba(), tokens::light.success);
}

TEST(OrvuStatePanel, WithoutMessageAndActionShowsLeadingAndTitleOnly)
{
    KitWindow w;
    auto* empty = place(w, new OrvuEmptyState(QStringLiteral("暂无作业")));
    EXPECT_EQ(empty->messageText(), nullptr);
    EXPECT_EQ(empty->action(), nullptr);
    EXPECT_EQ(empty->findChild<OrvuActionSlot*>(), nullptr);
    // leading() is typed loosely enough to hold other widgets, as the loading panel's ring
    // suggests, so the cast also checks that an icon is what stands there.
    auto* glyph = qobject_cast<OrvuIconView*>(empty->leading());
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(glyph->glyph(), OrvuGlyph::empty);
    EXPECT_EQ(glyph->iconSize(), 32);
    EXPECT_EQ(glyph->color().rgba(), tokens::light.textMuted);
    EXPECT_EQ(empty->titleText()->maxLines(), 2);

    auto* retry = new QPushButton(QStringLiteral("重试"));
    // Built directly under w.page because place() has already given the page its layout. Nothing
    // is measured, so the panel needs no layout pass.
    OrvuErrorState error(QStringLiteral("加载失败"), QStringLiteral("网络连接已断开"), retry, w.page);
    auto* danger = qobject_cast<OrvuIconView*>(error.leading());
    EXPECT_EQ(danger->glyph(), OrvuGlyph::danger);
    EXPECT_EQ(danger->color().rgba(), tokens::light.danger);
    ASSERT_NE(error.messageText(), nullptr);
    EXPECT_EQ(error.messageText()->text(), QStringLiteral("网络连接已断开"));
    EXPECT_EQ(error.action(), retry);
}

TEST(OrvuLoadingState, RingSpinsOnlyWhileShown)
{
    KitWindow w;
    auto* loading = place(w, new OrvuLoadingState(QStringLiteral("正在加载课程")));
    EXPECT_EQ(loading->ring()->size(), QSize(28, 28));
    EXPECT_TRUE(loading->ring()->isSpinning());
    // Hiding a visible widget delivers hide events to its children before hide() returns, so the
    // ring must have stopped by the next line without any event processing.
    loading->hide();
    EXPECT_FALSE(loading->ring()->isSpinning());
}

TEST(OrvuSurfaceCard, OnlyATappableCardRespondsToTaps)
{
    KitWindow w;
    auto* plain = place(w, new OrvuSurfaceCard(new OrvuText(QStringLiteral("静态卡片"))));
    // Press and release are sent separately because the pressed state can only be seen between
    // them.
    QTest::mousePress(plain, Qt::LeftButton, {}, plain->rect().center());
    EXPECT_FALSE(plain->isPressed());
    EXPECT_EQ(plain->focusPolicy(), Qt::NoFocus);
    // Read while the button is still held down, so it also proves that a plain card takes no
    // pressed tint.
    const QColor fill = pixelAt(plain, QPoint(plain->width() / 2, 3));
    EXPECT_EQ(fill.rgba(), tokens::light.surface);
    // Completes the press above, so the steps that follow do not start with a mouse button still
    // down.
    QTest::mouseRelease(plain, Qt::LeftButton, {}, plain->rect().center());

    int taps = 0;
    // The callback captures taps by reference, so the counter is declared first and outlives the
    // card. The card is outside the page's layout and its parent is already shown, hence the
    // explicit geometry and show() below.
    OrvuSurfaceCard tappable(new OrvuText(QStringLiteral("可点卡片")), { .onTap = [&] { ++taps; } }, w.page);
    tappable.setGeometry(0, 200, 300, 80);
    tappable.show();
    QTest::mouseClick(&tappable, Qt::LeftButton, {}, QPoint(150, 40));
    EXPECT_EQ(taps, 1);
    tappable.setFocus();
    // The space key must run the same callback as a click, taking the count from 1 to 2.
    QTest::keyClick(&tappable, Qt::Key_Space);
    EXPECT_EQ(taps, 2);
    // A press that ends outside is no tap.
    QTest::mousePress(&tappable, Qt::LeftButton, {}, QPoint(150, 40));
    // The release goes to the card itself but at (400, 300), outside its 300 by 80 area. A card
    // that counted a tap on any release would reach 3.
    QTest::mouseRelease(&tappable, Qt::LeftButton, {}, QPoint(400, 300));
    EXPECT_EQ(taps, 2);
}

TEST(OrvuSurfaceCard, ColourChangesAnimate)
{
    KitWindow w;
    auto* card = place(w, new OrvuSurfaceCard(new OrvuText(QStringLiteral("卡片"))));
    card->setColor(QColor(Qt::black));
    // No events run between setting the colour and this check, so a card that jumped straight to
    // black would fail here. The 300 milliseconds that follow must be enough for the change to
    // finish.
    EXPECT_NE(card->shownColor(), QColor(Qt::black));
    orvu::test::spin(std::chrono::milliseconds(300));
    EXPECT_EQ(card->shownColor(), QColor(Qt::black));
}

TEST(OrvuAccessibility, aRoleGivenAfterTheInterfaceExistsHoldsAndCanChange)
{
    QWidget widget;
    widget.setAccessibleName(QStringLiteral("下一节课"));
    // Assistive technology may ask before the role is given.
    ASSERT_NE(QAccessible::queryAccessibleInterface(&widget), nullptr);
    // Qt keeps the interface it first made for an object. A role that was looked up only at that
    // moment would miss this call and the change to Button below.
    setAccessibleRole(&widget, QAccessible::Grouping);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&widget)->role(), QAccessible::Grouping);
    setAccessibleRole(&widget, QAccessible::Button);
    QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(&widget);
    EXPECT_EQ(a11y->role(), QAccessible::Button);
    // Changing the role must leave the name intact, which still comes from the widget's accessible
    // name.
    EXPECT_EQ(a11y->text(QAccessible::Name), QStringLiteral("下一节课"));
}

TEST(OrvuSectionHeader, IsAHeadingWithOneLineTitle)
{
    KitWindow w;
    auto* header = place(w, new OrvuSectionHeader(QStringLiteral("今日课程"), new QPushButton(QStringLiteral("全部"))));
    QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(header);
    ASSERT_NE(a11y, nullptr);
    // The header as a whole is announced as a heading and takes the title as its name, so a screen
    // reader can move to it as one item.
    EXPECT_EQ(a11y->role(), QAccessible::Heading);
    EXPECT_EQ(a11y->text(QAccessible::Name), QStringLiteral("今日课程"));
    EXPECT_EQ(header->titleText()->maxLines(), 1);
    EXPECT_EQ(header->titleText()->style().size, 16);
    auto* slot = header->findChild<OrvuActionSlot*>();
    ASSERT_NE(slot, nullptr);
    EXPECT_GE(slot->height(), 48);
    EXPECT_GT(slot->x(), header->titleText()->x());
}

TEST(OrvuConstrainedContent, KeepsTheChildAtTopCentreWithinMaxWidth)
{
    KitWindow w(QSize(1000, 600));
    auto* child = new QWidget;
    // The child is willing to take all the height on offer, so its top position is checked with no
    // spare height forcing the matter.
    child->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto* content = new OrvuConstrainedContent(child, 600);
    auto* layout = new QVBoxLayout(w.page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    QApplication::processEvents();
    EXPECT_EQ(child->width(), 600);
    // Equal space on both sides: a container 1000 wide puts the 600 wide child at x = 200.
    EXPECT_EQ(child->x(), (content->width() - 600) / 2);
    EXPECT_EQ(child->y(), 0);
    // Now narrower than the 600 limit, so the limit no longer applies and the child must take the
    // container's whole width.
    w.window.resize(500, 600);
    QApplication::processEvents();
    EXPECT_EQ(child->width(), content->width());
}

TEST(OrvuConstrainedContent, WrappingChildGetsTheHeightItNeedsAtItsWidth)
{
    KitWindow w(QSize(900, 600));
    auto* text
        = new OrvuText(QStringLiteral("居中内容最宽 320，窄窗口里换成更多行，既不留空白也不被裁掉。").repeated(2));
    auto* content = new OrvuConstrainedContent(text, 320);
    auto* layout = new QVBoxLayout(w.page);
    layout->addWidget(content);
    auto* below = new QWidget;
    below->setFixedHeight(20);
    layout->addWidget(below);
    // The stretch absorbs the spare window height. Without it the container could be given more
    // than it needs, and the equal height check below would not be a fair one.
    layout->addStretch(1);
    for (int windowWidth : { 900, 240 }) {
        w.window.resize(windowWidth, 600);
        QApplication::processEvents();
        // In the wide window the limit decides and gives 320. In the 240 wide one the container is
        // narrower than that, so its own width decides and the text wraps into more lines.
        const int width = std::min(content->width(), 320);
        EXPECT_EQ(text->width(), width) << windowWidth;
        // An exact match rules out both faults at once: a smaller height would clip lines, a
        // larger one would leave a gap.
        EXPECT_EQ(text->height(), text->heightForWidth(width)) << windowWidth;
        EXPECT_EQ(content->height(), text->height()) << windowWidth;
        EXPECT_FALSE(text->isElided());
    }
    // A child that grows later takes the container along.
    const int before = content->height();
    text->setText(text->text().repeated(2));
    // Two rounds, because resizing the container for the longer text can itself ask for another
    // layout of the page.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_GT(content->height(), before);
    EXPECT_EQ(content->height(), text->height());
    // Both values are in the page's coordinates. bottom() is the last row inside the container, so
    // one at y = 10 and 100 tall gives 109, and the widget below may not start before that.
    EXPECT_GE(below->y(), content->geometry().bottom());
}

// In a scroll area that resizes its widget, wrapping content taller than the view keeps the height
// it needs and scrolls to its end, at a width below and above the limit.
TEST(OrvuConstrainedContent, ScrollsWrappingContentTallerThanTheView)
{
    KitWindow w(QSize(900, 300));
    auto* column = new QWidget;
    auto* columnLayout = new QVBoxLayout(column);
    QList<OrvuText*> texts;
    for (int i = 0; i < 12; ++i) {
        // The number is filled in before the repeat, so each of the three copies in a paragraph
        // carries it. Twelve such paragraphs are far taller than the 300 pixel window.
        texts.append(
            new OrvuText(QStringLiteral("第 %1 段：窄窗口里换成更多行，既不被压扁也不被裁掉。").arg(i).repeated(3)));
        columnLayout->addWidget(texts.last());
    }
    columnLayout->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    // With no sideways scrolling, text that failed to wrap would simply be cut off.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(new OrvuConstrainedContent(column, 600));
    auto* layout = new QVBoxLayout(w.page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    // 900 leaves the column at its limit of 600, while 360 forces it below. Each width goes
    // through the full set of checks.
    for (int windowWidth : { 900, 360 }) {
        w.window.resize(windowWidth, 300);
        QApplication::processEvents();
        QApplication::processEvents();
        for (OrvuText* text : texts) {
            // Squeezing the column into the view would show up here as a text shorter than its own
            // lines need.
            EXPECT_EQ(text->height(), text->heightForWidth(text->width())) << windowWidth;
        }
        EXPECT_GE(column->height(), texts.last()->geometry().bottom()) << windowWidth;
        EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0) << windowWidth;
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QApplication::processEvents();
        // Maps the bottom edge of the last paragraph into the viewport after scrolling fully down.
        // If the scroll range were too short, this point would lie below the visible area.
        const QPoint end = texts.last()->mapTo(scroll->viewport(), QPoint(0, texts.last()->height()));
        EXPECT_LE(end.y(), scroll->viewport()->height()) << windowWidth;
    }
}

TEST(OrvuConstrainedContent, FollowsAChildThatGrowsWhileTheBoxKeepsItsSize)
{
    KitWindow w(QSize(1000, 600));
    auto* child = new QWidget;
    auto* childLayout = new QVBoxLayout(child);
    childLayout->setContentsMargins(0, 0, 0, 0);
    auto* block = new QWidget;
    block->setFixedHeight(100);
    childLayout->addWidget(block);
    auto* content = new OrvuConstrainedContent(child, 600);
    auto* layout = new QVBoxLayout(w.page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    QApplication::processEvents();
    EXPECT_EQ(child->height(), 100);
    // The container is the only item on a page without margins, so its size is set by the window
    // and not by its child. That size is kept to compare after the child has grown.
    const QSize box = content->size();

    block->setFixedHeight(250);
    QApplication::processEvents();
    // An unchanged size shows that no resize prompted the new child height; the container has to
    // react to the child's own layout change.
    EXPECT_EQ(content->size(), box);
    EXPECT_EQ(child->height(), 250);
    EXPECT_EQ(block->height(), 250);
}

// A long title wraps inside a narrow scrolling page instead of widening the card past it, so the
// arrow and the body stay on screen.
TEST(OrvuExpandableCard, LongTitleWrapsWithinANarrowPage)
{
    KitWindow w(QSize(360, 500));
    auto* column = new QWidget;
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(16, 16, 16, 16);
    auto* body = new QWidget;
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->addWidget(new OrvuText(QStringLiteral("章节里的一个活动")));
    auto* card = new OrvuExpandableCard(
        QStringLiteral("第一章 极限 —— 一个很长很长的章节名称，在窄窗口里应当换行而不是把卡片撑宽"),
        QStringLiteral("第 1 节 · 1 个活动"), body, true);
    columnLayout->addWidget(card);
    columnLayout->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(column);
    auto* layout = new QVBoxLayout(w.page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    QApplication::processEvents();
    QApplication::processEvents();
    // The rightmost x allowed, after the column's margin of 16. A viewport 360 wide gives 344.
    const int right = scroll->viewport()->width() - 16;
    EXPECT_LE(card->mapTo(scroll->viewport(), QPoint(card->width(), 0)).x(), right);
    // Checks every visible descendant and not just the card, since a child can stick out of a card
    // that fits. Hidden parts are skipped because their geometry may not be up to date.
    for (QWidget* part : card->findChildren<QWidget*>()) {
        if (part->isVisible()) {
            EXPECT_LE(part->mapTo(scroll->viewport(), QPoint(part->width(), 0)).x(), right)
                << part->metaObject()->className();
        }
    }
    // Takes the first text found as the title, so it depends on the title coming before the card's
    // other texts. value(0) returns null on an empty list, which the assertion then reports.
    auto* title = card->findChildren<OrvuText*>().value(0);
    ASSERT_TRUE(title);
    EXPECT_EQ(title->visibleLines().size(), 2);
    EXPECT_GE(title->height(), title->heightForWidth(title->width()));

    // The head shows the keyboard's place.
    w.window.activateWindow();
    // A widget has keyboard focus only in the active window, so the focus checks below would mean
    // nothing before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
    const QImage plain = card->head()->grab().toImage();
    // The reason is passed as if the Tab key had been used, since a widget may draw focus
    // differently for mouse and keyboard.
    card->head()->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(card->head()->hasFocus());
    EXPECT_NE(card->head()->grab().toImage(), plain);
}

TEST(OrvuLiquidGlass, InertOnThisDesktop)
{
    KitWindow w;
    auto prefs = std::make_shared<orvu::test::InMemoryPreferences>();
    AppThemeModeController controller(prefs);
    OrvuLiquidGlassScope::install(&w.window, &controller);
    // The scope was installed on the window and is looked up from the page inside it, so the
    // search must go up through the parents. Finding a controller is not enough to enable the
    // effect, as the next check shows.
    EXPECT_EQ(OrvuLiquidGlassScope::maybeControllerOf(w.page), &controller);
    EXPECT_FALSE(OrvuLiquidGlassScope::isEnabled(w.page));
    auto* child = new QWidget(w.page);
    // When the effect is off, wrap() hands back the very widget it was given, with no surface
    // added round it.
    EXPECT_EQ(OrvuLiquidGlassSurface::wrap(child, 20, Qt::blue, QStringLiteral("k"), w.page), child);

    // On iOS without a scope above: still off.
    QWidget orphan;
    OrvuThemeData ios = AppTheme::light();
    // Only the platform differs from the plain light theme, so this case shows that the platform
    // alone does not turn the effect on.
    ios.platform = OrvuTargetPlatform::iOS;
    OrvuTheme::install(&orphan, std::make_shared<OrvuThemeData>(ios));
    EXPECT_FALSE(OrvuLiquidGlassScope::isEnabled(&orphan));
}

TEST(InterfaceKitTheme, ComponentsFollowTheThemeTheyAreShownUnder)
{
    // Built before they have a parent, then placed under the light theme and switched to dark.
    auto* notice = new OrvuNotice(QStringLiteral("课程表已同步"), OrvuStatusKind::success);
    auto* empty = new OrvuEmptyState(QStringLiteral("暂无作业"));
    auto* error = new OrvuErrorState(QStringLiteral("加载失败"));
    auto* badge = new OrvuStatusBadge(QStringLiteral("进行中"), OrvuStatusKind::info, OrvuGlyph::info);
    auto* card = new OrvuSurfaceCard(new OrvuText(QStringLiteral("卡片")));
    // The window starts dark and is switched to the monochrome light theme further down, so the
    // same widgets must pick up their colours twice.
    KitWindow w(QSize(600, 700), AppTheme::dark());
    auto* layout = new QVBoxLayout(w.page);
    for (QWidget* widget : std::initializer_list<QWidget*> { notice, empty, error, badge, card }) {
        layout->addWidget(widget);
    }
    QApplication::processEvents();

    // Run once for each theme on the same widgets. The tokens are passed in, and the label tells
    // which of the two runs a failure belongs to.
    const auto expect = [&](const OrvuThemeExtension& t, const char* when) {
        EXPECT_EQ(notice->iconView()->color().rgba(), t.success) << when;
        EXPECT_EQ(notice->messageText()->color().rgba(), t.textPrimary) << when;
        EXPECT_EQ(qobject_cast<OrvuIconView*>(empty->leading())->color().rgba(), t.textMuted) << when;
        EXPECT_EQ(qobject_cast<OrvuIconView*>(error->leading())->color().rgba(), t.danger) << when;
        EXPECT_EQ(badge->labelText()->color().rgba(), t.info) << when;
        EXPECT_EQ(badge->iconView()->color().rgba(), t.info) << when;
        // What is drawn, not only what is asked for.
        EXPECT_EQ(pixelAt(card, QPoint(card->width() / 2, 3)).rgba(), t.surface) << when;
        EXPECT_EQ(pixelAt(notice, QPoint(notice->width() / 2, 4)).rgba(), t.successSoft) << when;
    };
    expect(tokens::dark, "dark");
    OrvuTheme::install(&w.window, std::make_shared<OrvuThemeData>(AppTheme::monochrome(Brightness::light)));
    QApplication::processEvents();
    // A card's colour change is animated, so its drawn fill reaches the new surface colour only
    // after a while; read at once, the pixel would still be a blend.
    orvu::test::spin(std::chrono::milliseconds(260));
    expect(AppTheme::monochromeTokens(Brightness::light), "monochrome light");
}

// The button variants of the theme's style sheet as they are drawn, in both themes: filled in the
// primary colour, tonal as a light brand wash over the page, outlined and text on the page itself.
TEST(InterfaceKitTheme, ButtonVariantsFillAsNamed)
{
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(dark ? "dark" : "light");
        KitWindow w(QSize(600, 300), dark ? AppTheme::dark() : AppTheme::light());
        auto* layout = new QHBoxLayout(w.page);
        QMap<QString, QPushButton*> buttons;
        for (const char* variant : { "filled", "tonal", "outlined", "text", "danger" }) {
            auto* button = new QPushButton(QStringLiteral("提交"));
            // Filled is what a button gets with no variant set. The property is set before the
            // button joins the page because style sheet rules on properties are matched when a
            // widget is styled, and a later change would need a restyle.
            if (QLatin1String(variant) != QLatin1String("filled")) {
                button->setProperty("orvuVariant", QString::fromLatin1(variant));
            }
            layout->addWidget(button);
            buttons.insert(QString::fromLatin1(variant), button);
        }
        layout->addStretch(1);
        QApplication::processEvents();
        // One picture serves all five buttons, so the page colour and the fills are compared from
        // the same drawing.
        const QImage shot = w.window.grab().toImage();
        shot.save(orvu::test::screenshotPath(
            QStringLiteral("kit"), dark ? QStringLiteral("button_variants_dark") : QStringLiteral("button_variants")));
        // The stretch keeps the buttons to the left, so a point 10 pixels from the right edge,
        // (590, 150) in this window, shows bare page.
        const QColor page = shot.pixelColor(w.window.width() - 10, w.window.height() / 2);
        const auto fill = [&](const QString& variant) {
            QPushButton* button = buttons.value(variant);
            // Inside the button, clear of its rounded corner and its label.
            return shot.pixelColor(button->mapTo(&w.window, QPoint(6, button->height() / 2)));
        };
        const OrvuThemeExtension& t = orvuTheme(w.page);
        const QColor brand = QColor::fromRgba(t.brand);
        // Allows 3 steps per channel, because the drawn blend and the one worked out below may
        // round differently.
        const auto near = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3
                && std::abs(a.blue() - b.blue()) <= 3;
        };
        // One tenth brand over nine tenths page, cut to whole numbers: a page channel of 255 with
        // a brand channel of 0 gives 229.
        const QColor wash(int(page.red() * 0.9 + brand.red() * 0.1), int(page.green() * 0.9 + brand.green() * 0.1),
            int(page.blue() * 0.9 + brand.blue() * 0.1));
        EXPECT_TRUE(near(fill(QStringLiteral("tonal")), wash)) << fill(QStringLiteral("tonal")).name().toStdString();
        // A wash too weak to tell from the page could pass the check above, so it must also differ
        // from the page by more than the tolerance.
        EXPECT_FALSE(near(fill(QStringLiteral("tonal")), page));
        EXPECT_FALSE(near(fill(QStringLiteral("filled")), page));
        EXPECT_TRUE(near(fill(QStringLiteral("outlined")), page));
        EXPECT_TRUE(near(fill(QStringLiteral("text")), page));
        EXPECT_TRUE(near(fill(QStringLiteral("danger")), QColor::fromRgba(t.danger)))
            << fill(QStringLiteral("danger")).name().toStdString();
    }
}
