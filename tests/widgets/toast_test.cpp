/*
 * Tests short notices from the text to the card on screen: content is reduced to plain text,
 * keywords in it pick a kind, and a card appears in the window's toast layer until its time is up
 * or it is closed. Callers enter through the snack bar style messenger or through OrvuToast
 * directly, and both end in the same single current card. Since entry, stay and exit run on
 * timers, tests spin the event loop before measuring and wait with a limit for a card to
 * disappear.
 */
#include "kit_window.h"

#include "support/async_test.h"
#include "support/fixed_system_appearance.h"
#include "widgets/orvu_icon_button.h"
#include "widgets/orvu_notice_messenger.h"
#include "widgets/orvu_text.h"
#include "widgets/orvu_toast.h"

#include <QAccessible>
#include <QPointer>

#include <gtest/gtest.h>

using namespace orvu;
using orvu::test::KitWindow;
using Content = OrvuSnackContent;
using namespace std::chrono_literals;

namespace {

// Null when nothing is shown for this context, so tests use it both to reach the card and to see
// that it has gone.
OrvuToastCard* currentCard(QWidget* context) { return qobject_cast<OrvuToastCard*>(OrvuToast::current(context)); }

} // namespace

TEST(OrvuNoticeMessenger, KindFromKeywordsFirstRuleWins)
{
    struct Case {
        const char* text;
        OrvuToastKind kind;
    };
    // Several texts match more than one rule, so the order of the rules matters. The first one
    // speaks of saving, which alone gives success, but also of failure, and is danger; asking to
    // save before leaving is a warning. With no match, as for the empty string, the kind is info.
    const Case cases[] = {
        { "草稿保存失败：网络连接已断开", OrvuToastKind::danger },
        { "请先登录后再写邮件", OrvuToastKind::warning },
        { "邮件已发送", OrvuToastKind::success },
        { "评价已保存", OrvuToastKind::success },
        { "登录已过期", OrvuToastKind::danger },
        { "链接无效", OrvuToastKind::danger },
        { "服务不可用", OrvuToastKind::danger },
        { "会话失效", OrvuToastKind::danger },
        { "发生错误", OrvuToastKind::danger },
        { "暂时没有新通知", OrvuToastKind::warning },
        { "需要重新授权", OrvuToastKind::warning },
        { "不能为空", OrvuToastKind::warning },
        { "同步完成", OrvuToastKind::success },
        { "上传成功", OrvuToastKind::success },
        { "无法连接服务器", OrvuToastKind::danger },
        { "暂时离线", OrvuToastKind::warning },
        { "没有找到课程", OrvuToastKind::warning },
        { "请保存后再退出", OrvuToastKind::warning },
        { "自动保存", OrvuToastKind::success },
        { "登录已失效", OrvuToastKind::danger },
        { "正在同步课程", OrvuToastKind::info },
        { "", OrvuToastKind::info },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OrvuNoticeMessenger::kindForText(QString::fromUtf8(c.text)), c.kind) << c.text;
    }
}

TEST(OrvuNoticeMessenger, PlainTextOfContent)
{
    struct Case {
        Content content;
        const char* text;
    };
    // Rows and columns join their non-empty parts with one space, so the blank middle part leaves
    // no double space. Content of another type adds nothing inside a column, yet on its own it
    // gives the fallback text, even with readable text within. Text content with no text gives an
    // empty string, not the fallback.
    const Case cases[] = {
        { Content::plain(QStringLiteral("邮件已发送")), "邮件已发送" },
        { Content::styled(QStringLiteral("富文本内容")), "富文本内容" },
        { Content { Content::Type::text, std::nullopt, std::nullopt, {} }, "" },
        { Content::rich(QStringLiteral("已复制链接")), "已复制链接" },
        { Content::column({ Content::other(), Content::plain(QStringLiteral("已保存")) }), "已保存" },
        { Content::row({ Content::plain(QStringLiteral("第一行")), Content::plain(QString()),
              Content::column({ Content::rich(QStringLiteral("第二行")) }) }),
            "第一行 第二行" },
        { Content::other({ Content::plain(QStringLiteral("被内边距包着")) }), "操作状态已更新" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OrvuNoticeMessenger::plainTextOf(c.content), QString::fromUtf8(c.text)) << c.text;
    }
    EXPECT_EQ(OrvuNoticeMessenger::kindForText(OrvuNoticeMessenger::kFallbackText), OrvuToastKind::success);
}

TEST(OrvuToast, ShowsACardAtTheTopWithEverythingAPersonSees)
{
    KitWindow w;
    // The spaces around the message are there to be trimmed: the card and its accessible name must
    // both come out without them.
    OrvuMessenger::of(w.page).showSnackBar({ Content::plain(QStringLiteral("  邮件已发送  ")) });
    OrvuToastCard* card = currentCard(w.page);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->objectName(), QStringLiteral("orvu-notice"));
    EXPECT_EQ(card->message(), QStringLiteral("邮件已发送"));
    EXPECT_EQ(card->kind(), OrvuToastKind::success);
    EXPECT_EQ(card->closeButton()->toolTip(), QStringLiteral("关闭通知"));
    EXPECT_EQ(card->messageText()->maxLines(), 3);
    EXPECT_EQ(card->messageText()->style().weight, 600);
    QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(card);
    ASSERT_NE(a11y, nullptr);
    EXPECT_EQ(a11y->text(QAccessible::Name), QStringLiteral("邮件已发送"));
    EXPECT_EQ(a11y->role(), QAccessible::Notification);
    // Lets the entry animation end, since the position checked below is the card's resting place.
    orvu::test::spin(300ms);
    EXPECT_TRUE(card->isVisible());
    // The card sits inside an entry widget, so its own position says little; it is mapped to the
    // navigator to get the distance from the top.
    const QPoint topLeft = card->mapTo(w.navigator, QPoint(0, 0));
    EXPECT_EQ(topLeft.y(), 12);
    EXPECT_GE(card->height(), 64);
}

TEST(OrvuToast, PlacementByWidth)
{
    struct Case {
        int width;
        int left;
        int cardWidth;
    };
    // The layout changes between 599 and 600. Below, the card fills the width less 12 px on each
    // side: 599 - 24 = 575. From 600 on it is 360 wide and 20 px from the right edge, so its left
    // is 220, and 820 at a width of 1200.
    const Case cases[] = { { 599, 12, 599 - 24 }, { 600, 600 - 20 - 360, 360 }, { 1200, 1200 - 20 - 360, 360 } };
    for (const auto& c : cases) {
        KitWindow w(QSize(c.width, 500));
        OrvuToast::show(w.page, QStringLiteral("已复制"));
        orvu::test::spin(260ms);
        OrvuToastCard* card = currentCard(w.page);
        ASSERT_NE(card, nullptr);
        const QRect shown(card->mapTo(w.navigator, QPoint(0, 0)), card->size());
        EXPECT_EQ(shown.left(), c.left) << c.width;
        EXPECT_EQ(shown.width(), c.cardWidth) << c.width;
        EXPECT_EQ(shown.top(), 12) << c.width;
    }
}

TEST(OrvuToast, SecondReplacesFirstAtOnceAndFirstTimerDoesNotTouchIt)
{
    KitWindow w;
    OrvuToast::show(w.page, QStringLiteral("第一条"), OrvuToastKind::info, 120ms);
    // A guarded pointer, because the card is deleted during the test and its deletion is part of
    // what is checked.
    QPointer<OrvuToastCard> first = currentCard(w.page);
    ASSERT_TRUE(first);
    OrvuToast::show(w.page, QStringLiteral("第二条"), OrvuToastKind::warning, 2000ms);
    EXPECT_FALSE(first && first->isVisible()) << "the first goes at once, no exit animation";
    OrvuToastCard* second = currentCard(w.page);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->message(), QStringLiteral("第二条"));
    // Runs well past the first toast's 120 ms but stays far inside the second's 2000 ms, so a
    // leftover timer acting on the wrong card would show.
    orvu::test::spin(400ms);
    EXPECT_FALSE(first);
    EXPECT_EQ(currentCard(w.page), second);
    EXPECT_TRUE(second->isVisible());
    // The replaced entry must have left the layer too, not just be hidden in it.
    EXPECT_EQ(w.navigator->overlayEntries(OrvuOverlayLayer::toast).size(), 1u);
}

TEST(OrvuToast, BlankMessageShowsNothingAndKeepsTheCurrentOne)
{
    KitWindow w;
    OrvuToast::show(w.page, QStringLiteral("已保存"));
    OrvuToastCard* shown = currentCard(w.page);
    OrvuToast::show(w.page, QStringLiteral("   \n "));
    OrvuMessenger::of(w.page).showSnackBar({ Content::plain(QStringLiteral(" ")) });
    // The same pointer, not just an equal text: a blank message must be turned away before the
    // current card is replaced.
    EXPECT_EQ(currentCard(w.page), shown);
    // A widget with no navigator above it has nowhere to show a toast, so the call does nothing
    // and there is no current card.
    QWidget detached;
    OrvuToast::show(&detached, QStringLiteral("没有窗口覆盖层"));
    EXPECT_EQ(OrvuToast::current(&detached), nullptr);
}

TEST(OrvuToast, GoesAwayAfterItsDurationAndCloseActsOnce)
{
    KitWindow w;
    OrvuToast::show(w.page, QStringLiteral("已删除"), OrvuToastKind::success, 150ms);
    ASSERT_NE(currentCard(w.page), nullptr);
    orvu::test::spin(100ms);
    EXPECT_NE(currentCard(w.page), nullptr);
    // Its timer, then the exit animation: waited for, since a stalled machine starts the exit late.
    EXPECT_TRUE(orvu::test::waitUntil([&] { return currentCard(w.page) == nullptr; }, 3s));

    OrvuToast::show(w.page, QStringLiteral("已删除"));
    OrvuToastCard* card = currentCard(w.page);
    // The card's parent is the entry that runs the exit and counts how often it was started.
    auto* entry = qobject_cast<OrvuToastEntry*>(card->parentWidget());
    orvu::test::spin(250ms);
    QTest::mouseClick(card->closeButton(), Qt::LeftButton);
    QTest::mouseClick(card->closeButton(), Qt::LeftButton);
    OrvuToast::hide(w.page);
    // Two clicks and a hide follow each other with no spin between them, so the later two meet an
    // exit already under way and must not start another.
    EXPECT_EQ(entry->exitCount(), 1);
    // Well inside its 4 s: gone by the close, not by its own timer.
    EXPECT_TRUE(orvu::test::waitUntil([&] { return currentCard(w.page) == nullptr; }, 2s));
}

TEST(OrvuToast, HideCurrentSnackBarDismisses)
{
    KitWindow w;
    // The 10 s duration is far beyond the 3 s wait below, so only the hide call can explain the
    // card going away.
    OrvuMessenger::of(w.page).showSnackBar({ Content::plain(QStringLiteral("请稍候")), 10000ms });
    EXPECT_EQ(currentCard(w.page)->kind(), OrvuToastKind::warning);
    OrvuMessenger::of(w.page).hideCurrentSnackBar();
    EXPECT_TRUE(orvu::test::waitUntil([&] { return currentCard(w.page) == nullptr; }, 3s));
}

TEST(OrvuToast, WithoutAnimationsStillStaysForItsDuration)
{
    // The second argument turns animations off. Declared before the window, it outlives everything
    // shown there.
    orvu::test::FixedSystemAppearance desktop(SystemColorScheme::noPreference, false);
    KitWindow w;
    OrvuToast::show(w.page, QStringLiteral("已发送"), OrvuToastKind::success, 200ms);
    orvu::test::spin(20ms);
    OrvuToastCard* card = currentCard(w.page);
    ASSERT_NE(card, nullptr);
    auto* entry = qobject_cast<OrvuToastEntry*>(card->parentWidget());
    // Already at rest, fully shown.
    EXPECT_EQ(entry->pos().y() + card->y(), 12);
    // About 120 of the 200 ms have passed by now. Turning animations off must take away the
    // movement, not the time the message can be read.
    orvu::test::spin(100ms);
    EXPECT_NE(currentCard(w.page), nullptr);
    EXPECT_TRUE(orvu::test::waitUntil([&] { return currentCard(w.page) == nullptr; }, 3s));
}
