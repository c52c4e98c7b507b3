/*
 * Tests the assistant's Markdown in two stages: the parser that turns text into blocks, and the
 * widget that shows them. The parser tests compare block lists directly. The widget tests place a
 * view in a KitWindow and read back the text, formats and pixels it produced, mostly through
 * fragments(), which walks the views' documents. They cover which links become clickable, that
 * nothing is fetched, font sizes, list and code layout, and a change of theme, and end with saved
 * pictures.
 */
#include "kit_window.h"

#include "support/screenshots.h"
#include "theme/app_theme.h"
#include "widgets/safe_assistant_markdown.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTcpServer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace orvu;
using orvu::test::KitWindow;

namespace {

using Type = MarkdownBlockType;

// Shorthand for a block with text alone: no list items and level 0, the level being used by
// headings.
MarkdownBlock para(const QString& text) { return { Type::paragraph, text, {}, 0 }; }

// The id is stored just as given, spaces included, which the link test relies on.
AssistantAction action(const QString& id, const QString& title = QStringLiteral("打开"))
{
    AssistantAction a;
    a.title = title;
    a.actionId = id;
    return a;
}

// A stretch of text with one character format. Where the format changes, as from prose to inline
// code, a new one begins.
struct Fragment {
    QString text;
    QTextCharFormat format;
};

// Every run of characters of every view, table cells included, in order.
QList<Fragment> fragments(const SafeAssistantMarkdown& view)
{
    QList<Fragment> out;
    for (AssistantTextView* text : view.textViews()) {
        // Going from block to block covers the whole document, so text inside table cells is
        // visited without treating tables separately.
        for (QTextBlock block = text->document()->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                out.append({ it.fragment().text(), it.fragment().charFormat() });
            }
        }
    }
    return out;
}

// The visible labels of the links, in document order; a label with mixed formats would appear as
// several entries.
QStringList anchors(const SafeAssistantMarkdown& view)
{
    QStringList out;
    for (const Fragment& f : fragments(view)) {
        if (f.format.isAnchor()) {
            out.append(f.text);
        }
    }
    return out;
}

// A code block gets its text view when the pointer reaches it.
void openCodeBlocks(SafeAssistantMarkdown& view)
{
    // Code text is missing from textViews(), and so from fragments(), until its box has been
    // clicked. Call this first when a test needs to read it.
    for (QWidget* box : view.findChildren<QWidget*>(QStringLiteral("assistant-code-block"))) {
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, 4));
    }
}

// Expects a page without a layout and can therefore be called once per window. The page takes over
// the widget, and the returned pointer is the one passed in, so creation and placing fit into one
// expression.
SafeAssistantMarkdown* place(KitWindow& w, SafeAssistantMarkdown* markdown, int width = 520)
{
    auto* layout = new QVBoxLayout(w.page);
    layout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    layout->addWidget(markdown);
    // A fixed width makes the wrapping independent of the window's size, and the top-left
    // alignment keeps the view from being stretched.
    markdown->setFixedWidth(width);
    QApplication::processEvents();
    return markdown;
}

// Shared by the layout, theme and picture tests, which look for parts of it by their exact words.
// The list numbers 3 and 7 are there to be renumbered, and the long Python line is there to
// overflow the code box. Its one action link needs an action with the id open-hw.
const QString kSample = QStringLiteral(
    "# 本周安排\n"
    "你好！这是 **Mirel** 整理的要点，可以直接 [打开作业](assistant-action:open-hw) 查看，\n"
    "或者参考 [教务处](https://jw.example.edu/notice) 的通知。\n"
    "\n"
    "## 待办\n"
    "- 完成 `线性代数` 第三章习题\n"
    "- 复习 **概率论**\n"
    "3. 周三交实验报告\n"
    "7. 周五小组讨论\n"
    "\n"
    "### 引用\n"
    "> 学而不思则罔，\n"
    "> 思而不学则殆。\n"
    "\n"
    "```python\n"
    "def total(scores):\n"
    "    return sum(s for s in scores if s is not None)  # a long line that goes on past the box width\n"
    "```\n"
    "<b>不是加粗</b> ![图](http://127.0.0.1:9/x.png)");

} // namespace

// Compares whole block lists, so a missing, extra or reordered block fails as well as a wrong
// text. Blank input still yields one empty paragraph, never an empty list. A closing line, a
// heading or a list marker ends the paragraph before it, while a plain line break merely joins two
// lines with a space.
TEST(SafeAssistantMarkdownParser, BlocksOfTheDialect)
{
    struct Case {
        const char* name;
        QString text;
        QList<MarkdownBlock> blocks;
    };
    // Fields are type, text, list items and heading level. For example "3. 甲" and "7. 乙" give one
    // ordered list with the items 甲 and 乙; the written numbers are not kept anywhere in the block.
    const QList<Case> cases = {
        { "blank text", QStringLiteral(" \n\t\r\n"), { para({}) } },
        { "empty text", QString(), { para({}) } },
        { "four hashes", QStringLiteral("#### 标题"), { para(QStringLiteral("#### 标题")) } },
        { "headings", QStringLiteral("# 一\n## 二\n### 三"),
            { { Type::heading, QStringLiteral("一"), {}, 1 }, { Type::heading, QStringLiteral("二"), {}, 2 },
                { Type::heading, QStringLiteral("三"), {}, 3 } } },
        { "soft break joined", QStringLiteral("第一行\n  第二行  "), { para(QStringLiteral("第一行 第二行")) } },
        { "blank line splits", QStringLiteral("第一段\r\n\r\n第二段"),
            { para(QStringLiteral("第一段")), para(QStringLiteral("第二段")) } },
        { "lone CR is a line break", QStringLiteral("甲\r\r乙"),
            { para(QStringLiteral("甲")), para(QStringLiteral("乙")) } },
        { "numbers renumbered", QStringLiteral("3. 甲\n7. 乙"),
            { { Type::orderedList, {}, { QStringLiteral("甲"), QStringLiteral("乙") }, 0 } } },
        { "unclosed fence", QStringLiteral("前言\n```cpp\nint a;\n\n**b**"),
            { para(QStringLiteral("前言")), { Type::code, QStringLiteral("int a;\n\n**b**"), {}, 0 } } },
        { "closed fence keeps indentation", QStringLiteral("  ```\n  x\n```\n后记"),
            { { Type::code, QStringLiteral("  x"), {}, 0 }, para(QStringLiteral("后记")) } },
        { "item ends a paragraph", QStringLiteral("说明\n- item\n* 第二项\n  - 缩进也算同一层"),
            { para(QStringLiteral("说明")),
                { Type::unorderedList, {},
                    { QStringLiteral("item"), QStringLiteral("第二项"), QStringLiteral("缩进也算同一层") }, 0 } } },
        { "quote lines", QStringLiteral("> 甲\n  >乙\n丙"),
            { { Type::quote, QStringLiteral("甲\n乙"), {}, 0 }, para(QStringLiteral("丙")) } },
        { "marker without text is passed", QStringLiteral("- \n正文"), { para(QStringLiteral("正文")) } },
        { "marker without text ends a list", QStringLiteral("- 甲\n- \n- 乙"),
            { { Type::unorderedList, {}, { QStringLiteral("甲") }, 0 },
                { Type::unorderedList, {}, { QStringLiteral("乙") }, 0 } } },
        { "heading ends a paragraph", QStringLiteral("甲\n## 乙"),
            { para(QStringLiteral("甲")), { Type::heading, QStringLiteral("乙"), {}, 2 } } },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseAssistantMarkdownBlocks(c.text), c.blocks) << c.name;
    }
}

TEST(SafeAssistantMarkdownParser, WhatStartsABlock)
{
    // The marker needs a space after it, except for a quote or a fence, and leading spaces are
    // allowed. So "- a" starts a block, while "-a" and "**粗体**" do not.
    const QStringList yes = { QStringLiteral("```"), QStringLiteral("  # a"), QStringLiteral("### a"),
        QStringLiteral("- a"), QStringLiteral("* a"), QStringLiteral("12. a"), QStringLiteral(">a") };
    const QStringList no = { QStringLiteral("#### a"), QStringLiteral("-a"), QStringLiteral("12.a"),
        QStringLiteral("**粗体**"), QStringLiteral("普通") };
    for (const QString& line : yes) {
        EXPECT_TRUE(assistantMarkdownStartsBlock(line)) << line.toStdString();
    }
    for (const QString& line : no) {
        EXPECT_FALSE(assistantMarkdownStartsBlock(line)) << line.toStdString();
    }
}

TEST(SafeAssistantMarkdown, OutsideMarkupStaysTextAndOnlyUniqueActionsLink)
{
    // Anything that would fetch must reach this loopback server; nothing may.
    QTcpServer network;
    // The listener takes a free port, and the text below is built from that port. An attempt to
    // load one of its addresses would therefore arrive here and be counted.
    ASSERT_TRUE(network.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&network, &QTcpServer::newConnection, [&] { ++connections; });
    const QString host = QStringLiteral("http://127.0.0.1:%1").arg(network.serverPort());

    KitWindow w;
    // A single arg() call fills all three places marked %1 with the same host.
    const QString text = QStringLiteral("<b>粗</b><img src=\"%1/a.png\"> ![图片](%1/b.png) "
                                        "[官网](%1/page) [唯一](assistant-action:one) [重复](assistant-action:twice) "
                                        "[没有](assistant-action:none) [空格](assistant-action: one) "
                                        "**加粗 `不是代码`** `代码 **不是加粗**`")
                             .arg(host);
    // Ids are compared without their outer spaces: " one " matches the link to one, while "twice"
    // and "twice " become the same id and so lose their link. A space inside the link's own
    // target, as in the 空格 link, is not forgiven.
    const QList<AssistantAction> actions
        = { action(QStringLiteral(" one ")), action(QStringLiteral("twice")), action(QStringLiteral("twice ")) };
    // Grabbing makes the view paint, so a load that starts during painting would be noticed too.
    auto* view = place(w, new SafeAssistantMarkdown(text, actions, {}));
    (void)view->grab();
    QApplication::processEvents();

    const QString shown = view->plainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("<b>粗</b><img src=\"%1/a.png\">").arg(host))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("![图片](%1/b.png)").arg(host)));
    // Labels stay readable even where the link was dropped: the web link, the doubled id, the
    // unknown id and the one with a space all leave plain text behind.
    EXPECT_TRUE(shown.contains(QStringLiteral(" 官网 唯一 重复 没有 空格 ")));
    EXPECT_FALSE(shown.contains(QStringLiteral("/page")));
    EXPECT_TRUE(shown.contains(QStringLiteral("加粗 `不是代码`")));
    EXPECT_TRUE(shown.contains(QStringLiteral("代码 **不是加粗**")));

    // Of the five bracketed links, one alone remains clickable.
    EXPECT_EQ(anchors(*view), QStringList { QStringLiteral("唯一") });
    for (const Fragment& f : fragments(*view)) {
        EXPECT_FALSE(f.format.isImageFormat()) << f.text.toStdString();
        if (f.text == QStringLiteral("加粗 `不是代码`")) {
            EXPECT_EQ(f.format.fontWeight(), 800);
        }
        // Inside a code span the asterisks are ordinary characters, and inside bold text the
        // backticks are; the outer markup wins in both directions.
        if (f.text == QStringLiteral("代码 **不是加粗**")) {
            EXPECT_EQ(f.format.fontFamilies().toStringList(), QStringList { QStringLiteral("monospace") });
        }
    }
    for (AssistantTextView* text : view->textViews()) {
        EXPECT_EQ(text->resourceRequests(), 0);
        EXPECT_FALSE(text->openLinks());
        EXPECT_FALSE(text->openExternalLinks());
    }
    // Gives the server a chance to report a waiting connection before the count is read.
    QApplication::processEvents();
    EXPECT_EQ(connections, 0);
}

TEST(SafeAssistantMarkdown, ClickingAnActionLinkCallsBackWithThatAction)
{
    KitWindow w;
    QList<AssistantAction> tapped;
    const QList<AssistantAction> actions
        = { action(QStringLiteral("a"), QStringLiteral("甲")), action(QStringLiteral("b"), QStringLiteral("乙")) };
    auto* view = place(w,
        new SafeAssistantMarkdown(
            QStringLiteral("先看 [第二个动作](assistant-action:b) 再说。\n\n- [第一个](assistant-action:a)"), actions,
            [&](const AssistantAction& a) { tapped.append(a); }));

    // Where the link's text is drawn, as a person would aim at it.
    const auto clickOn = [&](const QString& label) {
        // Searches the views in order and clicks the first match, so a label has to be unique in
        // the text to hit the intended spot.
        for (AssistantTextView* text : view->textViews()) {
            const int at = text->document()->toPlainText().indexOf(label);
            if (at < 0) {
                continue;
            }
            QTextCursor cursor(text->document());
            // One character into the label, the cursor stands between its first two characters. At
            // the label's very start it would sit on the edge, where the click could land beside
            // the link.
            cursor.setPosition(at + 1);
            const QPoint point = text->cursorRect(cursor).center();
            QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, point);
            return;
        }
        ADD_FAILURE() << "no link " << label.toStdString();
    };
    clickOn(QStringLiteral("第二个动作"));
    // An assertion that stops the test, because the next line reads the first element.
    ASSERT_EQ(tapped.size(), 1);
    EXPECT_EQ(tapped[0].title, QStringLiteral("乙"));
    clickOn(QStringLiteral("第一个"));
    ASSERT_EQ(tapped.size(), 2);
    EXPECT_EQ(tapped[1].title, QStringLiteral("甲"));
    // Plain text beside the link does nothing.
    clickOn(QStringLiteral("再说"));
    EXPECT_EQ(tapped.size(), 2);
}

TEST(SafeAssistantMarkdown, SizesFollowTheTextScale)
{
    KitWindow w;
    struct Case {
        double scale;
        int body, h1, h2, h3, code;
    };
    // Sizes are scaled and rounded to the nearest pixel. At 0.8 the first heading goes from 22 to
    // 17.6 and so to 18, the second from 19 to 15.2 and so to 15, and code from 13 to 10.4 and so
    // to 10.
    for (const Case& c : { Case { 1.0, 15, 22, 19, 17, 13 }, Case { 0.8, 12, 18, 15, 14, 10 } }) {
        // Lives on the stack with the page as its parent. It is destroyed at the end of each
        // round, before the page, so it is not deleted twice.
        SafeAssistantMarkdown view(
            QStringLiteral("# 一\n## 二\n### 三\n正文 `代码`\n```\n块\n```"), {}, {}, c.scale, w.page);
        openCodeBlocks(view);
        // Keyed by the run's text, so the sample gives each size its own word. The key for body
        // text ends in a space because the run stops where the inline code begins.
        QHash<QString, int> sizes;
        for (const Fragment& f : fragments(view)) {
            sizes[f.text] = f.format.property(QTextFormat::FontPixelSize).toInt();
        }
        EXPECT_EQ(sizes.value(QStringLiteral("正文 ")), c.body) << c.scale;
        EXPECT_EQ(sizes.value(QStringLiteral("一")), c.h1) << c.scale;
        EXPECT_EQ(sizes.value(QStringLiteral("二")), c.h2) << c.scale;
        EXPECT_EQ(sizes.value(QStringLiteral("三")), c.h3) << c.scale;
        EXPECT_EQ(sizes.value(QStringLiteral("代码")), c.code) << c.scale;
        EXPECT_EQ(sizes.value(QStringLiteral("块")), c.code) << c.scale;
    }
}

TEST(SafeAssistantMarkdown, ListsShowTheirOwnNumbersAndCodeKeepsItsLines)
{
    KitWindow w;
    auto* view = place(w, new SafeAssistantMarkdown(kSample, { action(QStringLiteral("open-hw")) }, {}));
    const QString shown = view->plainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("1.\t周三交实验报告"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("2.\t周五小组讨论")));
    // The 3 written in the sample must be gone, not merely joined by the new number.
    EXPECT_FALSE(shown.contains(QStringLiteral("3.")));
    EXPECT_TRUE(shown.contains(QStringLiteral("•\t完成 线性代数 第三章习题")));
    EXPECT_TRUE(shown.contains(QStringLiteral("def total(scores):\n    return sum(")));
    EXPECT_FALSE(shown.contains(QStringLiteral("python")));

    // The marker ends at the 24-pixel column and the item's text, wrapped lines too, starts 8 pixels on.
    QTextDocument* prose = view->textViews().at(0)->document();
    const QTextBlock item = prose->find(QStringLiteral("周三交实验报告")).block();
    ASSERT_TRUE(item.isValid());
    const QTextLine line = item.layout()->lineAt(0);
    // The block reads "1.", a tab, then the text, so this index is 3 and the index before it is
    // the tab's position, where the marker ends.
    const int textStart = int(item.text().indexOf(u'周'));
    EXPECT_NEAR(line.cursorToX(textStart - 1), 24, 0.5); // the end of "1."
    EXPECT_NEAR(line.cursorToX(textStart), 32, 0.5);
    EXPECT_NEAR(item.blockFormat().leftMargin(), 32, 0.5);

    // The code box scrolls sideways instead of wrapping; its text view takes over where it was scrolled to.
    auto* box = view->findChild<QWidget*>(QStringLiteral("assistant-code-block"));
    ASSERT_TRUE(box);
    auto* bar = box->findChild<QScrollBar*>();
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->isVisible());
    ASSERT_GT(bar->maximum(), 0);
    // Halfway, so that a text view opening at either end of the line would be caught.
    bar->setValue(bar->maximum() / 2);
    // Must be taken before the click, as it records the box without its text view for the
    // comparison that follows.
    const QImage painted = box->grab().toImage();
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, 4));
    QApplication::processEvents();
    EXPECT_EQ(box->grab().toImage(), painted) << "the box looks the same once its text view is there";
    // The prose view stays at index 0 and the code view, new since the click, is at index 1.
    ASSERT_EQ(view->textViews().size(), 2);
    AssistantTextView* code = view->textViews().at(1);
    EXPECT_EQ(code->lineWrapMode(), QTextEdit::NoWrap);
    EXPECT_TRUE(code->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    EXPECT_GT(code->horizontalScrollBar()->maximum(), 0);
    // Both sides halve the maximum with the same integer division, so an odd maximum does not
    // upset the comparison.
    EXPECT_EQ(code->horizontalScrollBar()->value(), bar->maximum() / 2);
    EXPECT_TRUE(code->document()->toPlainText().startsWith(QStringLiteral("def total(scores):\n")));
    // Its text can be selected and copied.
    code->selectAll();
    EXPECT_TRUE(code->textCursor().selectedText().contains(QStringLiteral("return sum(")));
}

TEST(SafeAssistantMarkdown, AChangeOfThemeShowsTheNewColours)
{
    KitWindow w({ 600, 900 }, AppTheme::monochrome(Brightness::light));
    auto* view = place(w, new SafeAssistantMarkdown(kSample, { action(QStringLiteral("open-hw")) }, {}), 560);
    // An ASSERT in here leaves just the lambda; the test then carries on with the next theme.
    const auto check = [&](Brightness brightness) {
        const OrvuThemeExtension tokens = AppTheme::monochromeTokens(brightness);
        // Starts as an invalid colour, so the comparison fails if the heading is not found at all.
        QColor heading;
        for (const Fragment& f : fragments(*view)) {
            if (f.text == QStringLiteral("本周安排")) {
                heading = f.format.foreground().color();
            }
        }
        EXPECT_EQ(heading, QColor::fromRgba(tokens.textPrimary));
        // The quote box as drawn: its left edge in the border colour, its padding in the muted surface.
        const QTextBlock quote = view->textViews().at(0)->document()->find(QStringLiteral("学而不思则罔")).block();
        ASSERT_TRUE(quote.isValid());
        const QImage image = view->grab().toImage();
        // Four pixels below the top of the first quoted line. On that row x = 1 falls on the left
        // border and x = 8 in the padding before the text.
        const int y = int(quote.layout()->position().y()) + 4;
        EXPECT_EQ(image.pixelColor(1, y), QColor::fromRgba(tokens.border));
        EXPECT_EQ(image.pixelColor(8, y), QColor::fromRgba(tokens.surfaceMuted));
        // The code box keeps its own colours.
        auto* box = view->findChild<QWidget*>(QStringLiteral("assistant-code-block"));
        ASSERT_TRUE(box);
        // Sampled near the top edge of the box, above the code text. The expected value is the
        // same for the light and the dark round.
        EXPECT_EQ(box->grab().toImage().pixelColor(box->width() / 2, 4), QColor(0xFF0F172A));
    };
    check(Brightness::light);
    // Installs the new theme on the same window and keeps the same view, so the second check
    // passes only if the view recolours what it already shows.
    OrvuTheme::install(&w.window, std::make_shared<OrvuThemeData>(AppTheme::monochrome(Brightness::dark)));
    QApplication::processEvents();
    check(Brightness::dark);
}

// Two themes at two text scales make four pictures, each from its own window and with its own
// name, such as "markdown-light-0.8".
TEST(SafeAssistantMarkdownScreenshots, SampleAnswerInBothMonochromeThemes)
{
    for (const auto brightness : { Brightness::light, Brightness::dark }) {
        for (const double scale : { 1.0, 0.8 }) {
            KitWindow w({ 600, 900 }, AppTheme::monochrome(brightness));
            auto* view
                = place(w, new SafeAssistantMarkdown(kSample, { action(QStringLiteral("open-hw")) }, {}, scale), 560);
            QApplication::processEvents();
            const QString name
                = QStringLiteral("markdown-%1-%2")
                      .arg(brightness == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light"))
                      .arg(scale == 1.0 ? QStringLiteral("1.0") : QStringLiteral("0.8"));
            EXPECT_TRUE(w.window.grab().save(orvu::test::screenshotPath(QStringLiteral("assistant"), name)));
            // A lower bound on the height, to notice a view that collapsed and would still save as
            // a valid picture.
            EXPECT_GT(view->height(), 300);
        }
    }
}
