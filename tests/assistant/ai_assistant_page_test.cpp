/*
 * Opens the assistant page in a navigator over a controller with a fake backend, acts on it with
 * key, mouse and input-method events, and checks widgets, controller and recorded questions
 * against each other. A typical test seeds history, calls ready(), selects a conversation and
 * calls open() with the width that decides the layout. Gates on the service hold a request so that
 * the busy state can be read, settle() or waitUntil() lets the page catch up, and executed records
 * the actions given to the executor. Widgets are looked up by object name, so renaming one breaks
 * its tests.
 */
#include "assistant/ai_assistant_page_test_support.h"

#include "pages/assistant/ai_assistant_action_executor.h"
#include "pages/assistant/ai_assistant_composer.h"
#include "pages/assistant/ai_assistant_message_rows.h"
#include "pages/assistant/thinking_effort_control.h"
#include "support/live_theme_check.h"
#include "widgets/orvu_drawer.h"
#include "widgets/orvu_text.h"
#include "widgets/safe_assistant_markdown.h"

#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTextBrowser>

#include <functional>
#include <tuple>

using namespace orvu;
using namespace orvu::test;

namespace {

// Sets only the content. With its other fields at their defaults a suggestion counts as pending,
// so the page offers to save or edit it.
AssistantMemorySuggestion suggestion(const QString& content)
{
    AssistantMemorySuggestion s;
    s.content = content;
    return s;
}

class AiAssistantPageLayoutTest : public AiAssistantPageTest { };

TEST_F(AiAssistantPageLayoutTest, WidthsGiveTheDrawerTheButtonOrThePane)
{
    ready();
    // The widths stand on both sides of the two limits: 699 and 700 part the compact layout from
    // the medium one, 1099 and 1100 the medium one from the layout with the history pane. Moving a
    // limit by a single pixel fails one of the four cases.
    struct Case {
        int width;
        bool pane;
        bool historyButton;
        bool back;
    };
    // The page is pushed, so the navigator can pop: outside compact there is a back button.
    for (const Case& c : { Case { 699, false, false, false }, Case { 700, false, true, true },
             Case { 1099, false, true, true }, Case { 1100, true, false, true } }) {
        SCOPED_TRACE(c.width);
        open(c.width);
        EXPECT_EQ(shown(QStringLiteral("assistant-desktop-history-pane")) != nullptr, c.pane);
        EXPECT_EQ(shown(QStringLiteral("assistant-desktop-history")) != nullptr, c.historyButton);
        EXPECT_EQ(shown(QStringLiteral("assistant-desktop-back")) != nullptr, c.back);
        // The drawer button belongs to the compact layout alone, so it is derived from the width
        // instead of having a column in Case.
        EXPECT_EQ(shown(QStringLiteral("assistant-drawer-button")) != nullptr, c.width <= 699);
        if (c.pane) {
            EXPECT_EQ(shown(QStringLiteral("assistant-desktop-history-pane"))->width(), AiAssistantPage::kPaneWidth);
            EXPECT_EQ(
                shown<OrvuText>(QStringLiteral("assistant-conversation-title"))->text(), QStringLiteral("新对话"));
        }
    }
}

// At the default window size (with the history pane) and at the smallest, every line of a long question
// and of a long answer lies inside its row: nothing is cut off or drawn over the next block.
TEST_F(AiAssistantPageLayoutTest, LongMessagesShowAllTheirLinesAtTheDefaultAndTheSmallestSize)
{
    const QString question = QStringLiteral("安排我今天的课程和 DDL，另外帮我查一下本学期所有期末考试的时间地点，"
                                            "并且提醒我哪些作业还没有提交，谢谢你帮我整理。");
    const QString answer = QStringLiteral("## 本周安排\n\n课程、时间与地点：高等数学 09:00-10:40 教一 101，线性代数 "
                                          "14:00 线上提交，大学英语 16:00 外语楼 204。\n\n"
                                          "```\nint main() { return some_really_long_function_name(argument_one, "
                                          "argument_two, argument_three); }\n```\n\n"
                                          "> 请同学们按时完成作业。\n\n需要我帮你写一封请假邮件吗？");
    seedHistory({ conversationOf(QStringLiteral("本周"),
        { message(QStringLiteral("user"), question, minutesAgo(20)),
            message(QStringLiteral("assistant"), answer, minutesAgo(19)) }) });
    AiAssistantController& a = ready();
    for (const QSize size : { QSize(1280, 800), QSize(720, 600) }) {
        SCOPED_TRACE(size.width());
        a.selectConversation(QStringLiteral("本周"));
        AiAssistantPage& p = open(size.width(), size.height());
        settle();
        auto* text = shown<QLabel>(QStringLiteral("assistant-user-text"));
        ASSERT_NE(text, nullptr);
        // heightForWidth() is the height the wrapped text needs at the width the label really got.
        // A smaller height would hide the last lines.
        EXPECT_GE(text->height(), text->heightForWidth(text->width())) << "the question is cut off";
        auto* markdown = p.findChild<SafeAssistantMarkdown*>();
        ASSERT_NE(markdown, nullptr);
        for (auto* view : markdown->findChildren<QTextBrowser*>()) {
            // Views with another wrap mode are passed over: the two checks below compare a fixed
            // wrap width and a wrapped height, which only mean something for views wrapped at a
            // pixel width.
            if (view->lineWrapMode() == QTextEdit::FixedPixelWidth) {
                EXPECT_EQ(view->lineWrapColumnOrWidth(), markdown->width()) << "lines broken for another width";
                // The document's height is fractional and the widget's is a whole number, so one
                // pixel is allowed for rounding.
                EXPECT_LE(view->document()->size().height(), markdown->height() + 1);
            }
        }
    }
}

// A live light/dark switch while the page is open: the page's own background, the logo and the
// history button's glyph follow, so the rebuilt text is never drawn on the old background.
TEST_F(AiAssistantPageLayoutTest, ALiveThemeSwitchRepaintsThePageBackgroundAndItsAppBar)
{
    seedHistory({ conversationOf(
        QStringLiteral("本周"), { message(QStringLiteral("user"), QStringLiteral("你好"), minutesAgo(2)) }) });
    AiAssistantController& a = ready();
    a.selectConversation(QStringLiteral("本周"));
    AiAssistantPage& p = open(900, 700);
    // Dark comes before light, so the second round is a change back and shows that the page
    // follows in both directions, not just once.
    for (const Brightness brightness : { Brightness::dark, Brightness::light }) {
        SCOPED_TRACE(brightness == Brightness::dark ? "to dark" : "to light");
        OrvuTheme::installApplication(
            std::make_shared<OrvuThemeData>(brightness == Brightness::dark ? AppTheme::dark() : AppTheme::light()));
        settle();
        // The application gets the normal theme, but the page is expected to draw with the
        // monochrome variant of the same brightness. Comparing with the installed theme's own
        // palette would test the wrong colours.
        const OrvuThemeData expected = AppTheme::monochrome(brightness);
        EXPECT_EQ(p.palette().color(QPalette::Window), expected.palette().color(QPalette::Window));
        const bool dark = brightness == Brightness::dark;
        EXPECT_NE(shown(dark ? QStringLiteral("mirel-logo-dark") : QStringLiteral("mirel-logo-light")), nullptr);
        auto* history = shown<QPushButton>(QStringLiteral("assistant-desktop-history"));
        ASSERT_NE(history, nullptr);
        const QImage glyph = history->icon().pixmap(18, 18).toImage();
        QColor ink;
        // Finds the first nearly opaque pixel of the glyph. Its softened edges have a low alpha
        // and a blended colour, so pixels with an alpha of 200 or less are skipped. ink starts out
        // as an invalid colour, and the outer loop ends as soon as it holds a valid one.
        for (int y = 0; y < glyph.height() && !ink.isValid(); ++y) {
            for (int x = 0; x < glyph.width(); ++x) {
                if (glyph.pixelColor(x, y).alpha() > 200) {
                    ink = glyph.pixelColor(x, y);
                    break;
                }
            }
        }
        ASSERT_TRUE(ink.isValid());
        // Lightness runs from 0 to 255: the dark theme needs ink above 128, the light theme ink of
        // 128 or below.
        EXPECT_EQ(ink.lightness() > 128, dark) << "the glyph is drawn in the other theme's ink";
    }
    // The installed theme belongs to the whole application, so light is put back for the tests
    // that run after this one in the same process.
    OrvuTheme::installApplication(std::make_shared<OrvuThemeData>(AppTheme::light()));
}

TEST_F(AiAssistantPageLayoutTest, CompactIgnoresEscapeAndOpensTheDrawerWhileMediumGoesBack)
{
    ready();
    AiAssistantPage& compact = open(699);
    compact.setFocus();
    QTest::keyClick(&compact, Qt::Key_Escape);
    settle();
    // The page is still on the navigator: in the compact layout Escape does not pop it. The medium
    // page below ends at depth 0 after the same key.
    EXPECT_EQ(navigator->depth(), 1);
    click(shown(QStringLiteral("assistant-drawer-button")));
    auto* drawer = compact.findChild<OrvuDrawer*>(QStringLiteral("assistant-history-drawer"));
    ASSERT_TRUE(drawer->isOpen());
    // 310 at most, and never more than 85 % of the page.
    EXPECT_EQ(drawer->panel()->width(), std::min(AiAssistantPage::kDrawerWidth, int(699 * 0.85)));
    drawer->close();

    AiAssistantPage& medium = open(900);
    click(shown(QStringLiteral("assistant-desktop-history")));
    EXPECT_TRUE(medium.findChild<OrvuDrawer*>(QStringLiteral("assistant-history-drawer"))->isOpen());
    // Closed before Escape is pressed, because an open drawer would take the key for itself and
    // the page would stay.
    medium.findChild<OrvuDrawer*>(QStringLiteral("assistant-history-drawer"))->close();
    medium.setFocus();
    QTest::keyClick(&medium, Qt::Key_Escape);
    settle();
    EXPECT_EQ(navigator->depth(), 0);
}

TEST_F(AiAssistantPageLayoutTest, TokenTextsAndTheBranchSwitcherAtItsEnds)
{
    // The unit is picked before rounding to one decimal. 999'999 is still below a million, so it
    // is divided by a thousand, and 999.999 rounds to "1000.0K"; 2'345'678 gives 2.345678 and so
    // "2.3M". Below 1000 the number is printed as it is.
    struct Case {
        qint64 remaining;
        const char* text;
    };
    for (const Case& c : { Case { 999, "999" }, Case { 1000, "1.0K" }, Case { 1500, "1.5K" },
             Case { 999'999, "1000.0K" }, Case { 1'000'000, "1.0M" }, Case { 2'345'678, "2.3M" } }) {
        EXPECT_EQ(AiAssistantPage::formatTokens(c.remaining), QString::fromUtf8(c.text));
    }
    EXPECT_EQ(AiAssistantPage::formatTokens(std::nullopt), QStringLiteral("0"));

    AssistantConversation first = conversationOf(QStringLiteral("b1"),
        { message(QStringLiteral("user"), QStringLiteral("问题"), minutesAgo(20)),
            message(QStringLiteral("assistant"), QStringLiteral("回答一"), minutesAgo(19)) });
    first.branchGroupId = QStringLiteral("group");
    // The copy takes over the group id and both messages, which makes b2 a branch of the same
    // group. Changing messages[1] detaches the copied list, so the answer in b1 is untouched. The
    // two part at index 1, the answer, and that is the message the switcher belongs to.
    AssistantConversation second = first;
    second.id = QStringLiteral("b2");
    second.createdAt = minutesAgo(10);
    second.messages[1].content = QStringLiteral("回答二");
    second.branchedFromMessageIndex = 1;
    seedHistory({ first, second });
    // A quota without a number but with the flag set is shown as ∞. The flag decides here, since
    // formatTokens() alone turns a missing number into "0".
    service.quota = AssistantQuota { std::nullopt, true };
    AiAssistantController& a = ready();
    a.selectConversation(QStringLiteral("b1"));
    open(900);
    EXPECT_EQ(shown<OrvuText>(QStringLiteral("assistant-token-count"))->text(), QStringLiteral("∞"));
    EXPECT_EQ(shown<OrvuText>(QStringLiteral("assistant-branch-position"))->text(), QStringLiteral("1/2"));
    // At 1/2 there is nothing before and at 2/2 nothing after: the buttons are switched off at the
    // ends and do not wrap round.
    EXPECT_FALSE(shown(QStringLiteral("assistant-previous-branch"))->isEnabled());
    EXPECT_TRUE(shown(QStringLiteral("assistant-next-branch"))->isEnabled());
    click(shown(QStringLiteral("assistant-next-branch")));
    EXPECT_EQ(a.currentConversationId(), QStringLiteral("b2"));
    EXPECT_EQ(shown<OrvuText>(QStringLiteral("assistant-branch-position"))->text(), QStringLiteral("2/2"));
    EXPECT_TRUE(shown(QStringLiteral("assistant-previous-branch"))->isEnabled());
    EXPECT_FALSE(shown(QStringLiteral("assistant-next-branch"))->isEnabled());
    EXPECT_EQ(
        shown(QStringLiteral("assistant-branch-switcher"))->accessibleName(), QStringLiteral("对话分支 2，共 2 个"));

    // A conversation of one branch has no switcher.
    await(a.startNewConversation());
    settle();
    EXPECT_EQ(shown(QStringLiteral("assistant-branch-switcher")), nullptr);
}

// The rows of the banner's grab that hold ink unlike its fill, as the first and last row.
std::pair<int, int> inkRows(const QImage& image)
{
    // Takes the fill from the right edge at half height, so the text must end before the last
    // column; otherwise ink would be taken for the fill. The image must not be empty.
    const QRgb fill = image.pixel(image.width() - 1, image.height() / 2);
    int first = -1;
    int last = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Adds up the differences of the three channels. A pixel that is off by 50 in each
            // gives 150 and counts as ink; one that is off by 30 in each gives 90 and is passed
            // over, which leaves out faint edge pixels.
            if (std::abs(qRed(pixel) - qRed(fill)) + std::abs(qGreen(pixel) - qGreen(fill))
                    + std::abs(qBlue(pixel) - qBlue(fill))
                > 120) {
                // first is set once, by the topmost row with ink, while last moves on with every
                // further one. Without ink both stay at -1, which the caller checks before using
                // them.
                first = first < 0 ? y : first;
                last = y;
                break;
            }
        }
    }
    return { first, last };
}

// A short error stands on the line of the banner's close button, not at the top of the bar.
TEST_F(AiAssistantPageLayoutTest, AShortErrorSitsOnTheCloseButtonsLine)
{
    AiAssistantController& a = ready();
    open(1280, 800);
    a.reportError(QStringLiteral("网络连接失败"));
    settle();
    auto* text = shown<OrvuText>(QStringLiteral("assistant-error-banner-text"));
    auto* close = shown(QStringLiteral("assistant-error-banner-close"));
    ASSERT_NE(text, nullptr);
    ASSERT_NE(close, nullptr);
    // inkRows() compares plain colour values, so the grab is brought into a format without alpha.
    const QImage ink = text->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const auto [first, last] = inkRows(ink);
    ASSERT_GE(first, 0) << "no text drawn";
    // The middle of the drawn ink is measured, not the middle of the label: a label stretched over
    // the bar's height would be centred even with its text at the top. Both points are mapped to
    // the navigator, because the coordinates of two different widgets cannot be compared directly.
    const int textMiddle = text->mapTo(navigator.get(), QPoint(0, (first + last) / 2)).y();
    const int closeMiddle = close->mapTo(navigator.get(), close->rect().center()).y();
    EXPECT_LE(std::abs(textMiddle - closeMiddle), 3) << "text at " << textMiddle << ", close at " << closeMiddle;
}

// While Mirel wakes up, its spinner and text stand in the middle of the body, in both sizes.
TEST_F(AiAssistantPageLayoutTest, WakingUpIsShownInTheMiddleOfTheBody)
{
    // Not ready(): the controller must still be starting when the page opens. The closed consent
    // gate keeps it there for both window sizes.
    makeAssistant(&signedIn());
    service.consentGate.close();
    for (const QSize size : { QSize(1280, 800), QSize(720, 600) }) {
        SCOPED_TRACE(size.width());
        open(size.width(), size.height());
        auto* body = shown(QStringLiteral("assistant-body"));
        auto* text = shown(QStringLiteral("assistant-loading-state"));
        ASSERT_NE(body, nullptr);
        ASSERT_NE(text, nullptr);
        OrvuText* title = nullptr;
        // The state holds several texts, so the title is picked by its wording. Finding it proves
        // that the waking state is on screen and not some other loading state.
        for (OrvuText* t : text->findChildren<OrvuText*>()) {
            if (t->text() == QStringLiteral("正在唤醒Mirel")) {
                title = t;
            }
        }
        ASSERT_NE(title, nullptr);
        // The state's rectangle in the body's coordinates, so that it can be compared with half
        // the body's height and width.
        const QRect shown(text->mapTo(body, QPoint()), text->size());
        EXPECT_LE(std::abs(shown.center().y() - body->height() / 2), 24)
            << "the state is at " << shown.top() << ".." << shown.bottom() << " of " << body->height();
        EXPECT_LE(std::abs(shown.center().x() - body->width() / 2), 24);
        // A state stretched over the whole body would pass both centring checks without its
        // content being in the middle. Requiring it to be less than half as high rules that out.
        EXPECT_LT(shown.height(), body->height() / 2);
    }
    // Lets the held start of the controller go on before the test ends.
    service.consentGate.open();
}

// In the smallest window three attachments stand whole side by side, with no scroll bar over them.
TEST_F(AiAssistantPageLayoutTest, ThreeAttachmentCardsFitTheSmallestWindow)
{
    ready();
    AiAssistantPage& p = open(720, 600);
    QList<AssistantInputAttachment> three;
    // The names differ much in length on purpose of the layout: a card sized by its text alone
    // would show up here, while the cards must still share one row.
    for (const QString& name : { QStringLiteral("课程表截图_第十七周.png"), QStringLiteral("笔记.md"),
             QStringLiteral("作业报告最终版.docx") }) {
        AssistantInputAttachment attachment;
        attachment.name = name;
        attachment.mimeType
            = name.endsWith(QStringLiteral(".png")) ? QStringLiteral("image/png") : QStringLiteral("text/markdown");
        // 300 filler bytes, also for the .png name, so the card has to be laid out without a
        // picture that can be decoded.
        attachment.bytes = QByteArray(300, 'x');
        three.append(attachment);
    }
    p.addAttachments(three);
    settle();
    auto* row = shown<QScrollArea>(QStringLiteral("assistant-attachment-row"));
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->horizontalScrollBar()->isVisible());
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        QWidget* card = shown(QStringLiteral("assistant-attachment-%1").arg(i));
        ASSERT_NE(card, nullptr);
        // The card's rectangle in the viewport's coordinates. The viewport must contain it
        // completely, so a card that is cut by a single pixel fails.
        const QRect inView(card->mapTo(row->viewport(), QPoint()), card->size());
        EXPECT_TRUE(row->viewport()->rect().contains(inView)) << "the card is cut off";
        EXPECT_TRUE(card->findChild<QWidget*>(QStringLiteral("assistant-attachment-remove"))->isVisible());
    }
}

class AiAssistantPageConversationTest : public AiAssistantPageTest { };

TEST_F(AiAssistantPageConversationTest, EmptyStateChipsFillTheComposerAndSendNothing)
{
    ready();
    AiAssistantPage& p = open(900);
    EXPECT_NE(shown(QStringLiteral("assistant-empty-state")), nullptr);
    EXPECT_EQ(shown<OrvuText>(QStringLiteral("assistant-empty-headline"))->text(), QStringLiteral("今天想做什么？"));
    click(shown(QStringLiteral("assistant-starter-3")));
    auto* field = shown<QPlainTextEdit>(QStringLiteral("assistant-composer-input"));
    EXPECT_EQ(field->toPlainText(), QStringLiteral("我现在在哪里？"));
    // The cursor stands behind the filled-in text, so the user can go on typing at its end.
    EXPECT_EQ(field->textCursor().position(), field->toPlainText().size());
    EXPECT_TRUE(service.questions.isEmpty());
    EXPECT_TRUE(p.messageRows().isEmpty());

    // From the keyboard, Return and Enter take a chip as Space does.
    for (const auto& [key, chip, text] : { std::tuple(Qt::Key_Return, 0, QStringLiteral("安排我今天的课程和 DDL")),
             std::tuple(Qt::Key_Enter, 1, QStringLiteral("帮我写一封课程邮件")),
             std::tuple(Qt::Key_Space, 2, QStringLiteral("查看 iVelta 最近作业")) }) {
        QWidget* starter = shown(QStringLiteral("assistant-starter-%1").arg(chip));
        ASSERT_NE(starter, nullptr);
        // Focus is given as if by Tab, and the key goes to the chip itself, so this part runs
        // without the mouse.
        starter->setFocus(Qt::TabFocusReason);
        QTest::keyClick(starter, key);
        settle();
        // An exact comparison: the chip's text replaces what the chip before it left in the field
        // and is not appended to it.
        EXPECT_EQ(field->toPlainText(), text);
    }
    EXPECT_TRUE(service.questions.isEmpty());
}

// A held key opens or closes Mirel's steps once, not once per repeat.
TEST_F(AiAssistantPageConversationTest, AHeldKeyTogglesTheStepsOnce)
{
    for (const Qt::Key key : { Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space }) {
        // The widget is built by itself, without a page, and anew for each key, so that every
        // round starts closed.
        AiAssistantActivityDisclosure steps({ AssistantActivity { QStringLiteral("读取课程"), true, false },
                                                AssistantActivity { QStringLiteral("读取作业"), true, false } },
            false);
        steps.resize(300, 80);
        steps.show();
        steps.setFocus(Qt::TabFocusReason);
        ASSERT_FALSE(steps.isExpanded());
        QTest::sendKeyEvent(QTest::KeyAction::Press, &steps, key, QString(), Qt::NoModifier);
        // These events carry the auto-repeat flag, the last constructor argument, as a held key
        // does. If repeats toggled too, the press and three repeats would make four toggles, and
        // an even number would end closed again.
        for (int i = 0; i < 3; ++i) {
            QKeyEvent repeat(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
            QApplication::sendEvent(&steps, &repeat);
        }
        QTest::sendKeyEvent(QTest::KeyAction::Release, &steps, key, QString(), Qt::NoModifier);
        EXPECT_TRUE(steps.isExpanded()) << QKeySequence(key).toString().toStdString();
        EXPECT_EQ(steps.lines().size(), 2);
    }
}

TEST_F(AiAssistantPageConversationTest, RowsOfferTheirControlsAndRetryOnlyOnTheLastMessage)
{
    AssistantStoredMessage failed
        = message(QStringLiteral("assistant"), QStringLiteral("网络连接失败"), minutesAgo(18));
    failed.isError = true;
    failed.retryMessage = QStringLiteral("明天有课吗");
    // A copy of the first failure, so it is also an error with the same retry text. What differs
    // is the compact form, the later time and a progress line.
    AssistantStoredMessage compact = failed;
    compact.compactError = true;
    compact.createdAt = minutesAgo(16);
    compact.activities = { AssistantActivity { QStringLiteral("Mirel正在生成回复"), true, false } };
    // Two questions that both failed, the second with the compact notice. Only this order lets one
    // conversation show a failure in the middle and one at the end.
    seedHistory({ conversationOf(QStringLiteral("c"),
        { message(QStringLiteral("user"), QStringLiteral("明天有课吗"), minutesAgo(20)), failed,
            message(QStringLiteral("user"), QStringLiteral("明天有课吗"), minutesAgo(17)), compact }) });
    AiAssistantController& a = ready();
    a.selectConversation(QStringLiteral("c"));
    AiAssistantPage& p = open(900);
    const QList<AiAssistantMessageRow*> rows = p.messageRows();
    ASSERT_EQ(rows.size(), 4);
    // The first failure is not the last message: no retry there.
    EXPECT_EQ(rows[1]->findChild<QWidget*>(QStringLiteral("assistant-message-retry"))->isVisible(), false);
    EXPECT_NE(rows[1]->findChild<QWidget*>(QStringLiteral("assistant-error-message")), nullptr);
    EXPECT_TRUE(rows[0]->findChild<QWidget*>(QStringLiteral("assistant-user-edit"))->isVisible());
    // A compact error: no text and no tools, only its progress lines and the retry button.
    AiAssistantMessageRow* last = rows[3];
    EXPECT_EQ(last->findChild<SafeAssistantMarkdown*>(), nullptr);
    EXPECT_EQ(last->findChild<QWidget*>(QStringLiteral("assistant-response-copy")), nullptr);
    EXPECT_NE(last->findChild<QWidget*>(QStringLiteral("assistant-activity-disclosure")), nullptr);
    QWidget* retry = last->findChild<QWidget*>(QStringLiteral("assistant-message-retry"));
    ASSERT_TRUE(retry->isVisible());

    // Closed before the click, so the turn that the retry starts is still running while the rows
    // are checked.
    service.chatGate.close();
    click(retry);
    // The retry sends the notice's retryMessage, not its visible content.
    EXPECT_EQ(service.questions, QStringList { QStringLiteral("明天有课吗") });
    // While the turn runs: edit and regenerate go, the thinking row appears.
    ASSERT_NE(p.thinkingRow(), nullptr);
    EXPECT_FALSE(p.messageRows()[0]->findChild<QWidget*>(QStringLiteral("assistant-user-edit"))->isVisible());
    service.chatGate.open();
    EXPECT_TRUE(waitUntil([&] { return !a.sending(); }));
    settle();
    EXPECT_EQ(p.thinkingRow(), nullptr);
    // The answer has taken the compact notice's place as the last row, and with it come the usual
    // tools such as regenerate.
    EXPECT_EQ(p.messageRows().constLast()->message().content, QStringLiteral("好的"));
    EXPECT_TRUE(
        p.messageRows().constLast()->findChild<QWidget*>(QStringLiteral("assistant-response-regenerate"))->isVisible());
}

TEST_F(AiAssistantPageConversationTest, LikeTwiceSendsUpThenNoneAndDislikeAfterLikeSendsDown)
{
    seedHistory({ conversationOf(QStringLiteral("c"),
        { message(QStringLiteral("user"), QStringLiteral("你好"), minutesAgo(20)),
            message(QStringLiteral("assistant"), QStringLiteral("**你好**"), minutesAgo(19)) }) });
    AiAssistantController& a = ready();
    a.selectConversation(QStringLiteral("c"));
    AiAssistantPage& p = open(900);
    // Both lambdas look their object up again on every call. A click on like or dislike builds the
    // answer's row anew, so a row pointer kept from before the click must not be used after it.
    const auto feedback = [&] { return a.currentConversation()->messages.at(1).feedback; };
    const auto row = [&] { return p.messageRows().at(1); };
    click(row()->findChild<QWidget*>(QStringLiteral("assistant-response-like")));
    EXPECT_EQ(feedback(), AssistantMessageFeedback::up);
    // Only the changed row was built again.
    AiAssistantMessageRow* question = p.messageRows().at(0);
    // The second like takes the first one back. The next two clicks go from none to up and from up
    // straight to down, without a stop at none.
    click(row()->findChild<QWidget*>(QStringLiteral("assistant-response-like")));
    EXPECT_EQ(feedback(), std::nullopt);
    click(row()->findChild<QWidget*>(QStringLiteral("assistant-response-like")));
    click(row()->findChild<QWidget*>(QStringLiteral("assistant-response-dislike")));
    EXPECT_EQ(feedback(), AssistantMessageFeedback::down);
    // The same pointer as before the last three clicks: the question's row was kept while the
    // answer's row changed.
    EXPECT_EQ(p.messageRows().at(0), question);

    // Copy puts the raw text on the clipboard.
    click(row()->findChild<QWidget*>(QStringLiteral("assistant-response-copy")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("**你好**"));
}

TEST_F(AiAssistantPageConversationTest, ADisclosureOfOneLineDoesNotToggleAndOfTwoShowsAllOnATap)
{
    // With a single line there is nothing more to show, so a click leaves it closed and it has no
    // chevron.
    AiAssistantActivityDisclosure one({ AssistantActivity { QStringLiteral("读取课程"), true, false } }, false);
    one.resize(300, 60);
    QTest::mouseClick(&one, Qt::LeftButton);
    EXPECT_FALSE(one.isExpanded());
    EXPECT_FALSE(one.lines().constFirst()->showsChevron());

    // Closed, the disclosure shows one line, the last activity, which is the one still running. A
    // click shows both in order: the first line carries the chevron, and the spinner stays with
    // the running step.
    AiAssistantActivityDisclosure two({ AssistantActivity { QStringLiteral("读取课程"), true, false },
                                          AssistantActivity { QStringLiteral("读取作业"), false, true } },
        true);
    two.resize(300, 80);
    two.show();
    ASSERT_EQ(two.lines().size(), 1);
    EXPECT_EQ(two.lines().constFirst()->label(), QStringLiteral("读取作业"));
    EXPECT_TRUE(two.lines().constFirst()->showsSpinner());
    QTest::mouseClick(&two, Qt::LeftButton);
    ASSERT_EQ(two.lines().size(), 2);
    EXPECT_TRUE(two.lines().constFirst()->showsChevron());
    EXPECT_FALSE(two.lines().constFirst()->showsSpinner());
    EXPECT_TRUE(two.lines().constLast()->showsSpinner());

    // Without any activity there is still one line, with a general text, so callers can rely on
    // lines() not being empty here.
    AiAssistantActivityDisclosure none({}, true);
    EXPECT_EQ(none.lines().constFirst()->label(), QStringLiteral("Mirel正在处理"));
}

TEST_F(AiAssistantPageConversationTest, EditingSendsFromTheMessageAndBlankOrClosedChangesNothing)
{
    seedHistory({ conversationOf(QStringLiteral("c"),
        { message(QStringLiteral("user"), QStringLiteral("旧问题"), minutesAgo(20)),
            message(QStringLiteral("assistant"), QStringLiteral("旧回答"), minutesAgo(19)) }) });
    AiAssistantController& a = ready();
    a.selectConversation(QStringLiteral("c"));
    AiAssistantPage& p = open(900);
    click(p.messageRows().at(0)->findChild<QWidget*>(QStringLiteral("assistant-user-edit")));
    ASSERT_NE(shown(QStringLiteral("assistant-edit-message-modal")), nullptr);
    auto* field = shown<QPlainTextEdit>(QStringLiteral("assistant-edit-message-field"));
    EXPECT_EQ(field->toPlainText(), QStringLiteral("旧问题"));
    // Spaces alone count as blank: send leaves the dialog open and starts nothing. Closing the
    // dialog then throws the edit away, and there is still one conversation.
    field->setPlainText(QStringLiteral("   "));
    click(shown(QStringLiteral("assistant-edit-message-send")));
    ASSERT_NE(shown(QStringLiteral("assistant-edit-message-modal")), nullptr);
    click(shown(QStringLiteral("assistant-edit-message-close")));
    EXPECT_EQ(shown(QStringLiteral("assistant-edit-message-modal")), nullptr);
    EXPECT_EQ(a.conversations().size(), 1);

    click(p.messageRows().at(0)->findChild<QWidget*>(QStringLiteral("assistant-user-edit")));
    shown<QPlainTextEdit>(QStringLiteral("assistant-edit-message-field"))->setPlainText(QStringLiteral(" 新问题 "));
    click(shown(QStringLiteral("assistant-edit-message-send")));
    // Both conditions are needed. sending() is also false before the turn has started, so only the
    // change to another conversation shows that the edit went through.
    EXPECT_TRUE(waitUntil([&] { return !a.sending() && a.currentConversationId() != QStringLiteral("c"); }));
    settle();
    // The spaces around the new text are cut off before it is sent. The edit goes into a new
    // branch, so the old conversation stays as 1/2 and the page shows 2/2.
    EXPECT_EQ(service.questions.constLast(), QStringLiteral("新问题"));
    EXPECT_EQ(shown<OrvuText>(QStringLiteral("assistant-branch-position"))->text(), QStringLiteral("2/2"));
}

TEST_F(AiAssistantPageConversationTest, MemorySuggestionsSaveEditFirstAndGoWhenNoneArePending)
{
    AssistantStoredMessage answer = message(QStringLiteral("assistant"), QStringLiteral("记住了"), minutesAgo(19));
    // Two suggestions, one for each way out: the first is saved as it stands, the second is edited
    // before it is saved.
    answer.memorySuggestions
        = { suggestion(QStringLiteral("我是数学系的")), suggestion(QStringLiteral("我喜欢早上学习")) };
    seedHistory({ conversationOf(QStringLiteral("c"),
        { message(QStringLiteral("user"), QStringLiteral("我是数学系的"), minutesAgo(20)), answer }) });
    AiAssistantController& a = ready();
    a.selectConversation(QStringLiteral("c"));
    AiAssistantPage& p = open(900);
    ASSERT_NE(shown(QStringLiteral("assistant-memory-suggestion-panel")), nullptr);
    EXPECT_EQ(allShown(QStringLiteral("assistant-memory-suggestion-save")).size(), 2);

    click(allShown(QStringLiteral("assistant-memory-suggestion-save")).at(0));
    EXPECT_TRUE(waitUntil([&] { return a.memories().size() == 1; }));
    EXPECT_EQ(a.memories().constFirst().content, QStringLiteral("我是数学系的"));
    settle();
    EXPECT_EQ(allShown(QStringLiteral("assistant-memory-suggestion-save")).size(), 1);

    // The saved suggestion no longer offers its buttons, so the one edit button left belongs to
    // the second suggestion. The field's text below confirms that.
    click(shown(QStringLiteral("assistant-memory-suggestion-edit")));
    ASSERT_NE(shown(QStringLiteral("assistant-memory-suggestion-editor")), nullptr);
    auto* field = shown<QPlainTextEdit>(QStringLiteral("assistant-memory-editor-field"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->toPlainText(), QStringLiteral("我喜欢早上学习"));
    field->setPlainText(QStringLiteral("我喜欢早上七点学习"));
    click(shown(QStringLiteral("assistant-memory-editor-save")));
    EXPECT_TRUE(waitUntil([&] { return a.memories().size() == 2; }));
    settle();
    // With both suggestions dealt with the panel goes, but the message that carried them keeps its
    // row.
    EXPECT_EQ(shown(QStringLiteral("assistant-memory-suggestion-panel")), nullptr);
    EXPECT_EQ(p.messageRows().size(), 2);
}

// The save and edit buttons of a memory suggestion stand on one line at one height.
TEST_F(AiAssistantPageConversationTest, AMemorySuggestionsButtonsShareTheirHeight)
{
    AssistantStoredMessage answer = message(QStringLiteral("assistant"), QStringLiteral("记住了"), minutesAgo(19));
    answer.memorySuggestions = { suggestion(QStringLiteral("我是数学系的")) };
    seedHistory({ conversationOf(QStringLiteral("c"),
        { message(QStringLiteral("user"), QStringLiteral("我是数学系的"), minutesAgo(20)), answer }) });
    AiAssistantController& a = ready();
    a.selectConversation(QStringLiteral("c"));
    open(900);
    QWidget* save = shown(QStringLiteral("assistant-memory-suggestion-save"));
    QWidget* edit = shown(QStringLiteral("assistant-memory-suggestion-edit"));
    ASSERT_NE(save, nullptr);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(save->height(), edit->height());
    // Equal heights and equal centres, taken in the navigator's coordinates, together mean that
    // the top and bottom edges line up as well.
    EXPECT_EQ(save->mapTo(navigator.get(), save->rect().center()).y(),
        edit->mapTo(navigator.get(), edit->rect().center()).y());
}

// With the drawer open, Tab goes round its own controls only, and closing it gives the keys back.
TEST_F(AiAssistantPageConversationTest, TabStaysInTheOpenDrawerAndEscapeGivesTheKeysBack)
{
    seedHistory({ stored(QStringLiteral("a"), 5), stored(QStringLiteral("b"), 6) });
    ready();
    AiAssistantPage& p = open(900);
    auto* history = shown(QStringLiteral("assistant-desktop-history"));
    ASSERT_NE(history, nullptr);
    // The drawer is opened from the keyboard with the focus on this button, because closing it
    // must return the focus to exactly this widget.
    history->setFocus(Qt::TabFocusReason);
    QTest::keyClick(history, Qt::Key_Space);
    settle();
    auto* drawer = p.findChild<OrvuDrawer*>(QStringLiteral("assistant-history-drawer"));
    ASSERT_TRUE(drawer->isOpen());
    QSet<QString> visited;
    // Checks the focus before each key, then moves on. Every fifth key goes backwards: of the 20
    // keys 16 are Tab and 4 are Backtab, so the focus ends 12 steps further and both directions
    // are tried.
    for (int i = 0; i < 20; ++i) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        ASSERT_TRUE(focused == drawer || drawer->isAncestorOf(focused))
            << "Tab reached " << focused->objectName().toStdString() << " under the scrim";
        visited.insert(focused->objectName());
        QTest::keyClick(focused, i % 5 == 4 ? Qt::Key_Backtab : Qt::Key_Tab);
    }
    // Proves that the focus really moved through the drawer. A focus stuck on one widget would
    // pass the loop above as well.
    EXPECT_TRUE(visited.contains(QStringLiteral("assistant-memory-heading")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(drawer->isOpen());
    EXPECT_EQ(QApplication::focusWidget(), history);
}

// From the keyboard, Return and Enter press the page's focused buttons as Space does.
TEST_F(AiAssistantPageConversationTest, ReturnAndEnterPressTheFocusedButtonsOfThePage)
{
    AssistantStoredMessage answer = message(QStringLiteral("assistant"), QStringLiteral("可以"), minutesAgo(19));
    // One conversation has to show all the buttons of the cases below: an answer with an action
    // and a memory suggestion, and after it a failure as the last message, since retry is offered
    // only there.
    AssistantAction timetable;
    timetable.type = AssistantActionType::openAppTab;
    timetable.title = QStringLiteral("打开课表");
    answer.actions = { timetable };
    answer.memorySuggestions = { suggestion(QStringLiteral("周三下午有实验课")) };
    AssistantStoredMessage failed
        = message(QStringLiteral("assistant"), QStringLiteral("网络连接失败"), minutesAgo(17));
    failed.isError = true;
    failed.retryMessage = QStringLiteral("明天呢");
    seedHistory({ conversationOf(QStringLiteral("c"),
        { message(QStringLiteral("user"), QStringLiteral("帮我"), minutesAgo(20)), answer,
            message(QStringLiteral("user"), QStringLiteral("明天呢"), minutesAgo(18)), failed }) });
    AiAssistantController& a = ready();
    a.selectConversation(QStringLiteral("c"));
    AiAssistantPage& p = open(900, 700);
    auto* drawer = p.findChild<OrvuDrawer*>(QStringLiteral("assistant-history-drawer"));
    struct Case {
        const char* button;
        Qt::Key key;
        std::function<bool()> pressed;
    };
    // Each case names a button, a key and the effect that proves the press. The effects are
    // lambdas over live state and run after the key. Retry comes last because it starts a turn,
    // which changes the rows the other buttons stand in.
    const Case cases[] = {
        { "assistant-action-button", Qt::Key_Return, [&] { return executed.size() == 1; } },
        { "assistant-memory-suggestion-edit", Qt::Key_Enter,
            [&] { return shown(QStringLiteral("assistant-memory-suggestion-editor")) != nullptr; } },
        { "assistant-desktop-history", Qt::Key_Return, [&] { return drawer->isOpen(); } },
        { "assistant-message-retry", Qt::Key_Enter, [&] { return service.questions.size() == 1; } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        QWidget* button = shown(QString::fromLatin1(c.button));
        ASSERT_NE(button, nullptr);
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, c.key);
        EXPECT_TRUE(waitUntil(c.pressed));
        // Only the edit case opens this editor. It is closed with Escape, sent to whatever has the
        // focus, so that it does not cover the button of the next case.
        if (QWidget* editor = shown(QStringLiteral("assistant-memory-suggestion-editor"))) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : editor, Qt::Key_Escape);
            settle();
        }
        drawer->close();
        settle();
    }
    // The last case left a turn running; it has to end before the test does.
    EXPECT_TRUE(waitUntil([&] { return !a.sending(); }));
}

// A control that goes once pressed (retry with its failed turn, the banner's close button, a sent
// suggestion) hands the keys to the composer, not to the back button where the next Enter would
// leave the page.
TEST_F(AiAssistantPageConversationTest, WhenAPressedControlGoesTheKeysGoToTheComposer)
{
    AssistantStoredMessage failed
        = message(QStringLiteral("assistant"), QStringLiteral("网络连接失败"), minutesAgo(17));
    failed.isError = true;
    failed.retryMessage = QStringLiteral("明天呢");
    seedHistory({ conversationOf(
        QStringLiteral("c"), { message(QStringLiteral("user"), QStringLiteral("明天呢"), minutesAgo(18)), failed }) });
    AiAssistantController& a = ready();
    a.selectConversation(QStringLiteral("c"));
    open(900, 700);
    auto* field = shown<QPlainTextEdit>(QStringLiteral("assistant-composer-input"));
    // Puts up the banner whose close button is the first control of the loop.
    a.reportError(QStringLiteral("网络连接失败"));
    settle();
    // This suggestion arrives with the answer to the retry, so the third control exists only
    // because the second round has run. The order of the names is therefore fixed.
    service.answerSuggestions = { AssistantSuggestion { QStringLiteral("再说说"), QStringLiteral("再说说"), false } };
    for (const char* name : { "assistant-error-banner-close", "assistant-message-retry", "assistant-suggestion-0" }) {
        SCOPED_TRACE(name);
        QWidget* control = shown(QString::fromLatin1(name));
        ASSERT_NE(control, nullptr);
        control->setFocus(Qt::TabFocusReason);
        // Closed before the key, so the turn started by retry or by the suggestion is still
        // running when the focus is checked. Closing the banner starts no turn, and the gate makes
        // no difference to that round.
        service.chatGate.close();
        QTest::keyClick(control, Qt::Key_Space);
        settle();
        // The pressed control must be gone, or the focus check after it would say nothing about
        // where the keys go when their widget disappears.
        EXPECT_EQ(shown(QString::fromLatin1(name)), nullptr);
        EXPECT_EQ(QApplication::focusWidget(), field)
            << "the keys are on "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                            : std::string("nothing"));
        service.chatGate.open();
        EXPECT_TRUE(waitUntil([&] { return !a.sending(); }));
        settle();
    }
    // The page was not left by any of the three presses.
    EXPECT_EQ(navigator->depth(), 1);
}

class AiAssistantPageComposerTest : public AiAssistantPageTest {
protected:
    QPlainTextEdit* field() const { return shown<QPlainTextEdit>(QStringLiteral("assistant-composer-input")); }
};

// Tab walks the composer's row as it reads, left to right, and the page is no stop of its own.
TEST_F(AiAssistantPageComposerTest, TabWalksTheComposerRowLeftToRight)
{
    ready();
    AiAssistantPage& p = open(1280, 800);
    QPlainTextEdit* f = field();
    f->setFocus(Qt::TabFocusReason);
    QStringList order;
    // Notes the focused widget before each Tab, so the field itself is the first of the four
    // names.
    for (int i = 0; i < 4; ++i) {
        order << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(order,
        QStringList({ QStringLiteral("assistant-composer-input"), QStringLiteral("assistant-composer-attach"),
            QStringLiteral("assistant-thinking-mode-button"), QStringLiteral("assistant-composer-send") }));
    // Another 40 Tabs go well past the composer, through the rest of the focus chain. The page
    // widget itself must not be a stop on the way.
    for (int i = 0; i < 40; ++i) {
        ASSERT_NE(QApplication::focusWidget(), &p) << "Tab stopped on the page itself, showing no focus";
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
}

// Choosing a thinking effort on the page closes its menu for good, by a tap or from the keyboard
// (the controller's change reached the control while the closed menu still existed and opened
// it again).
TEST_F(AiAssistantPageComposerTest, ChoosingAThinkingEffortClosesTheMenu)
{
    AiAssistantController& a = ready();
    AiAssistantPage& p = open(900, 700);
    ThinkingEffortControl* control = p.findChild<ThinkingEffortControl*>();
    ASSERT_NE(control, nullptr);
    struct Case {
        const char* how;
        std::function<void(QWidget* track)> choose;
        AssistantThinkingMode chosen;
    };
    // The rounds share one control, and each starts from the mode the round before it left: high,
    // then low, then medium. Each choice is thus a real change that travels through the controller
    // and back to the control.
    const Case cases[] = {
        { "Right arrow", [](QWidget* track) { QTest::keyClick(track, Qt::Key_Right); }, AssistantThinkingMode::high },
        { "Home", [](QWidget* track) { QTest::keyClick(track, Qt::Key_Home); }, AssistantThinkingMode::low },
        { "tap",
            [](QWidget* track) {
                QWidget* target = track->findChild<QWidget*>(QStringLiteral("assistant-thinking-mode-drag-target"));
                // Half the target's width is the middle of the track, where medium lies between
                // low and high.
                QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(target->width() / 2, 22));
            },
            AssistantThinkingMode::medium },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        QTest::mouseClick(control->button(), Qt::LeftButton);
        settle();
        ASSERT_TRUE(control->isMenuOpen());
        QWidget* track = control->menu()->findChild<QWidget*>(QStringLiteral("assistant-thinking-mode-track"));
        ASSERT_NE(track, nullptr);
        c.choose(track);
        // First the controller must have taken the mode, then settle() lets its notification reach
        // the control. Checking the menu earlier would miss one that opens again because of that
        // notification.
        EXPECT_TRUE(waitUntil([&] { return a.thinkingMode() == c.chosen; }));
        settle();
        EXPECT_FALSE(control->isMenuOpen());
        EXPECT_EQ(control->mode(), c.chosen);
    }
}

TEST_F(AiAssistantPageComposerTest, ShiftEnterStopsAtTheLimitAndReplacesASelection)
{
    ready();
    open(900);
    QPlainTextEdit* f = field();
    f->setFocus();
    // One character below the limit of 4000: the first Shift+Enter still fits, and the second must
    // change nothing.
    f->setPlainText(QString(3999, QLatin1Char('a')));
    f->moveCursor(QTextCursor::End);
    QTest::keyClick(f, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(f->toPlainText().size(), 4000);
    EXPECT_EQ(f->toPlainText().back(), QLatin1Char('\n'));
    QTest::keyClick(f, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(f->toPlainText().size(), 4000);

    f->setPlainText(QString(4000, QLatin1Char('b')));
    // textCursor() returns a copy, so the selection takes effect only through setTextCursor(). It
    // covers positions 100 to 109, ten characters.
    QTextCursor cursor = f->textCursor();
    cursor.setPosition(100);
    cursor.setPosition(110, QTextCursor::KeepAnchor);
    f->setTextCursor(cursor);
    QTest::keyClick(f, Qt::Key_Return, Qt::ShiftModifier);
    // At the limit a line break is still allowed if it replaces a selection: 4000 less 10 plus 1
    // is 3991. The break stands at 100 and the cursor right behind it at 101.
    EXPECT_EQ(f->toPlainText().size(), 3991);
    EXPECT_EQ(f->toPlainText().at(100), QLatin1Char('\n'));
    EXPECT_EQ(f->textCursor().position(), 101);

    // Typing stops at the limit too.
    f->moveCursor(QTextCursor::End);
    // Thirteen keys with room for nine: 3991 and 9 make 4000, and the last four keys are dropped.
    QTest::keyClicks(f, QStringLiteral("0123456789xyz"));
    EXPECT_EQ(f->toPlainText().size(), 4000);
    EXPECT_TRUE(service.questions.isEmpty());
}

TEST_F(AiAssistantPageComposerTest, EnterOnSpacesDoesNothingAndChineseFromAnInputMethodIsSent)
{
    AiAssistantController& a = ready();
    AiAssistantPage& p = open(900);
    QPlainTextEdit* f = field();
    f->setFocus();
    QTest::keyClicks(f, QStringLiteral("   "));
    QTest::keyClick(f, Qt::Key_Return);
    // The spaces stay in the field: Enter on blank text neither sends nor clears.
    EXPECT_EQ(f->toPlainText(), QStringLiteral("   "));
    EXPECT_TRUE(service.questions.isEmpty());

    f->clear();
    // The first event is text still being composed, the second commits the final characters. Only
    // the committed text may end up in the field and be sent, without the letters typed on the
    // way.
    QInputMethodEvent composing(QStringLiteral("mingtian"), {});
    QApplication::sendEvent(f, &composing);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("明天有课吗"));
    QApplication::sendEvent(f, &commit);
    EXPECT_EQ(f->toPlainText(), QStringLiteral("明天有课吗"));
    service.chatGate.close();
    QTest::keyClick(f, Qt::Key_Return);
    settle();
    EXPECT_EQ(service.questions, QStringList { QStringLiteral("明天有课吗") });
    // The field is emptied when the question goes out, not when the answer comes: the gate is
    // still closed here.
    EXPECT_TRUE(f->toPlainText().isEmpty());
    // While it sends, Enter leaves a new text in place and the send button is off.
    QTest::keyClicks(f, QStringLiteral("next"));
    QTest::keyClick(f, Qt::Key_Return);
    EXPECT_EQ(f->toPlainText(), QStringLiteral("next"));
    EXPECT_FALSE(shown(QStringLiteral("assistant-composer-send"))->isEnabled());
    ASSERT_NE(p.thinkingRow(), nullptr);
    service.chatGate.open();
    EXPECT_TRUE(waitUntil([&] { return !a.sending(); }));
}

TEST_F(AiAssistantPageComposerTest, WithoutCapabilitiesTheFieldTypesButNothingElseReacts)
{
    // Set before ready(), so the controller comes up without capabilities and with an error
    // message, which the banner shows further down.
    service.capabilitiesError = std::make_exception_ptr(AiAssistantException(QStringLiteral("Mirel暂时不可用。")));
    AiAssistantController& a = ready();
    ASSERT_FALSE(a.capabilities().has_value());
    open(900);
    QPlainTextEdit* f = field();
    EXPECT_TRUE(f->isEnabled());
    EXPECT_FALSE(shown(QStringLiteral("assistant-composer-attach"))->isEnabled());
    EXPECT_FALSE(shown(QStringLiteral("assistant-composer-send"))->isEnabled());
    f->setFocus();
    QTest::keyClicks(f, QStringLiteral("hello"));
    QTest::keyClick(f, Qt::Key_Return);
    // Enter neither sends nor clears, so the typed text is not lost while the service is
    // unavailable.
    EXPECT_EQ(f->toPlainText(), QStringLiteral("hello"));
    EXPECT_TRUE(service.questions.isEmpty());
    // The banner shows the error and closes through the controller.
    ASSERT_NE(shown(QStringLiteral("assistant-error-banner")), nullptr);
    click(shown(QStringLiteral("assistant-error-banner-close")));
    EXPECT_FALSE(a.errorMessage().has_value());
    EXPECT_EQ(shown(QStringLiteral("assistant-error-banner")), nullptr);
}

TEST_F(AiAssistantPageComposerTest, SuggestionsSendFillOrOnlyFocus)
{
    // The label and the text to send differ, so the checks below can tell which of them ends up in
    // the field or in the question. The second entry has no text to send, and its flag makes it
    // the one for the user's own input.
    service.answerSuggestions
        = { AssistantSuggestion { QStringLiteral("看作业"), QStringLiteral("列出本周作业"), false },
              AssistantSuggestion { QStringLiteral("其他"), QString(), true } };
    AiAssistantController& a = ready();
    AiAssistantPage& p = open(900);
    await(a.send(QStringLiteral("你好")));
    settle();
    QWidget* strip = shown(QStringLiteral("assistant-suggestion-strip"));
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->accessibleName(), QStringLiteral("Mirel提供了2个选项"));
    EXPECT_EQ(shown(QStringLiteral("assistant-suggestion-0"))->accessibleName(), QStringLiteral("选择看作业"));
    EXPECT_EQ(shown(QStringLiteral("assistant-suggestion-1"))->accessibleName(), QStringLiteral("其他，自行输入"));

    // Text in the composer stays; the "other" entry only focuses.
    field()->setPlainText(QStringLiteral("草稿"));
    click(shown(QStringLiteral("assistant-suggestion-0")));
    // With a draft in the field the click does nothing: it neither overwrites the draft nor sends.
    // The count of one question below is the one sent at the start.
    EXPECT_EQ(field()->toPlainText(), QStringLiteral("草稿"));
    click(shown(QStringLiteral("assistant-suggestion-1")));
    EXPECT_TRUE(field()->hasFocus());
    EXPECT_EQ(service.questions.size(), 1);

    // With attachments waiting it fills the composer.
    field()->clear();
    p.addAttachments({ AssistantInputAttachment { QStringLiteral("a.txt"), QStringLiteral("text/plain"), "a" } });
    click(shown(QStringLiteral("assistant-suggestion-0")));
    EXPECT_EQ(field()->toPlainText(), QStringLiteral("列出本周作业"));
    EXPECT_EQ(service.questions.size(), 1);

    // An empty composer without attachments sends at once.
    field()->clear();
    // The field was cleared above and the only attachment goes here. Both have to be empty for a
    // suggestion to be sent directly.
    p.removeAttachment(0);
    click(shown(QStringLiteral("assistant-suggestion-0")));
    EXPECT_TRUE(waitUntil([&] { return !a.sending(); }));
    EXPECT_EQ(service.questions.constLast(), QStringLiteral("列出本周作业"));
    EXPECT_TRUE(field()->toPlainText().isEmpty());
}

TEST_F(AiAssistantPageComposerTest, RemovingTheMiddleAttachmentKeepsTheOthersInOrder)
{
    ready();
    AiAssistantPage& p = open(900);
    p.addAttachments({ AssistantInputAttachment { QStringLiteral("a.txt"), QStringLiteral("text/plain"), "a" },
        AssistantInputAttachment { QStringLiteral("b.txt"), QStringLiteral("text/plain"), "b" },
        AssistantInputAttachment { QStringLiteral("c.txt"), QStringLiteral("text/plain"), "c" } });
    settle();
    // The remove button has the same name on each card, so it is looked up inside the middle card.
    click(shown(QStringLiteral("assistant-attachment-1"))
              ->findChild<QWidget*>(QStringLiteral("assistant-attachment-remove")));
    ASSERT_EQ(p.attachments().size(), 2);
    EXPECT_EQ(p.attachments()[0].name, QStringLiteral("a.txt"));
    EXPECT_EQ(p.attachments()[1].name, QStringLiteral("c.txt"));
    // Cards are named by position: after b.txt is gone, c.txt moves up to index 1 and no card with
    // index 2 is left.
    EXPECT_NE(shown(QStringLiteral("assistant-attachment-1")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("assistant-attachment-2")), nullptr);

    // Enter with attachments and no text sends them.
    service.chatGate.close();
    field()->setFocus();
    QTest::keyClick(field(), Qt::Key_Return);
    settle();
    // The attachments leave the composer once the turn starts, while the gate still holds the
    // answer.
    EXPECT_TRUE(p.attachments().isEmpty());
    EXPECT_EQ(shown(QStringLiteral("assistant-attachment-0")), nullptr);
    service.chatGate.open();
    EXPECT_TRUE(waitUntil([&] { return !assistant->sending(); }));
}

class AiAssistantPageActionTest : public AiAssistantPageTest {
protected:
    // declared is what the reply itself says about confirmation, which the page checks against the
    // kind of action. The title also serves as the id, so actions with different titles have
    // different ids.
    static AssistantAction action(AssistantActionType type, const QString& title, bool declared)
    {
        AssistantAction a;
        a.type = type;
        a.title = title;
        a.requiresConfirmation = declared;
        a.actionId = title;
        return a;
    }
};

TEST_F(AiAssistantPageActionTest, UndeclaredConfirmationIsRefusedAndQuizNeedsTheDialog)
{
    AssistantStoredMessage answer = message(QStringLiteral("assistant"), QStringLiteral("可以"), minutesAgo(19));
    AssistantAction submit = action(AssistantActionType::submitQuizAttempt, QStringLiteral("交卷"), true);
    submit.quizResponses = { AssistantQuizResponse { 1, QStringLiteral("q1:answer"), QStringLiteral("A") },
        AssistantQuizResponse { 2, QStringLiteral("q2:answer"), QStringLiteral("B") } };
    // Three cases in one answer: a mail that does not declare its confirmation, a quiz submission
    // that does, and opening a tab, a kind that needs none.
    answer.actions = { action(AssistantActionType::composeEmail, QStringLiteral("写信"), false), submit,
        action(AssistantActionType::openAppTab, QStringLiteral("打开课表"), false) };
    seedHistory({ conversationOf(
        QStringLiteral("c"), { message(QStringLiteral("user"), QStringLiteral("帮我"), minutesAgo(20)), answer }) });
    AiAssistantController& a = ready();
    a.selectConversation(QStringLiteral("c"));
    open(900);
    const QList<QWidget*> buttons = allShown(QStringLiteral("assistant-action-button"));
    ASSERT_EQ(buttons.size(), 3);

    click(buttons[0]);
    // A kind that needs confirmation but does not declare it is stopped before the executor. The
    // third action is not declared either and still runs, so the kind decides, not the missing
    // flag alone.
    EXPECT_EQ(a.errorMessage(), QStringLiteral("Mirel返回了未声明确认要求的操作，已阻止执行。"));
    EXPECT_TRUE(executed.isEmpty());

    click(buttons[1]);
    ASSERT_NE(shown(QStringLiteral("assistant-quiz-confirm-dialog")), nullptr);
    EXPECT_EQ(shown<OrvuText>(QStringLiteral("assistant-quiz-confirm-title"))->text(), QStringLiteral("确认最终交卷"));
    // The 2 in the text is the number of quizResponses set above.
    EXPECT_EQ(shown<OrvuText>(QStringLiteral("assistant-quiz-confirm-text"))->text(),
        QStringLiteral("将提交 2 个答案字段并结束本次 attempt。提交后不可撤回。"));
    click(shown(QStringLiteral("assistant-quiz-confirm-cancel")));
    EXPECT_EQ(shown(QStringLiteral("assistant-quiz-confirm-dialog")), nullptr);
    // Opening and cancelling the dialog hands nothing to the executor. Only accepting it does, and
    // then with userConfirmed set.
    EXPECT_TRUE(executed.isEmpty());
    click(buttons[1]);
    click(shown(QStringLiteral("assistant-quiz-confirm-accept")));
    ASSERT_EQ(executed.size(), 1);
    EXPECT_EQ(executed[0].action.type, AssistantActionType::submitQuizAttempt);
    EXPECT_TRUE(executed[0].userConfirmed);

    // A kind without the need goes at once, unconfirmed.
    click(buttons[2]);
    ASSERT_EQ(executed.size(), 2);
    EXPECT_FALSE(executed[1].userConfirmed);
}

TEST_F(AiAssistantPageActionTest, OneComposeActionOfAFreshReplyOpensOnce)
{
    // The reply's only mail action, with its confirmation declared. This one is opened by the page
    // itself when the turn ends, without a click.
    service.answerActions = { action(AssistantActionType::composeEmail, QStringLiteral("写信"), true) };
    service.answerActions[0].recipient = QStringLiteral("teacher@example.edu");
    service.answerActions[0].subject = QStringLiteral("请假");
    AiAssistantController& a = ready();
    open(900);
    await(a.send(QStringLiteral("帮我写封请假邮件")));
    settle();
    ASSERT_EQ(executed.size(), 1);
    EXPECT_EQ(executed[0].action.type, AssistantActionType::composeEmail);
    EXPECT_TRUE(executed[0].userConfirmed);
    // Later notifications do not open it again; the button still does.
    a.reportError(QStringLiteral("x"));
    a.clearError();
    a.selectConversation(a.currentConversationId().value());
    settle();
    EXPECT_EQ(executed.size(), 1);
    click(shown(QStringLiteral("assistant-action-button")));
    EXPECT_EQ(executed.size(), 2);

    // A reply with two mails waits for the user.
    service.answerActions.append(service.answerActions[0]);
    service.answerActions[1].actionId = QStringLiteral("second");
    await(a.send(QStringLiteral("再写两封")));
    settle();
    EXPECT_EQ(executed.size(), 2);
}

TEST_F(AiAssistantPageActionTest, AnExecutorFailureReachesTheBanner)
{
    AssistantStoredMessage answer = message(QStringLiteral("assistant"), QStringLiteral("可以"), minutesAgo(19));
    answer.actions = { action(AssistantActionType::openAppTab, QStringLiteral("打开课表"), false) };
    seedHistory({ conversationOf(
        QStringLiteral("c"), { message(QStringLiteral("user"), QStringLiteral("帮我"), minutesAgo(20)), answer }) });
    AiAssistantController& a = ready();
    a.selectConversation(QStringLiteral("c"));
    // The page is built directly, not through open(), so that it gets an executor that fails.
    AiAssistantPage p(&a,
        [](AssistantAction, bool) -> QCoro::Task<> {
            // The co_return behind the throw is never reached, but it makes the lambda a
            // coroutine. The exception is then kept in the returned task and comes out where the
            // page awaits it, not at the call.
            throw AiAssistantActionException(QStringLiteral("这个操作已过期，请让Mirel重新生成。"));
            co_return;
        },
        nullptr, {});
    await(p.previewAction(answer.actions[0]));
    EXPECT_EQ(a.errorMessage(), QStringLiteral("这个操作已过期，请让Mirel重新生成。"));
    // An exception without a text must not leave an empty banner: the page falls back to a general
    // message.
    AiAssistantPage empty(&a,
        [](AssistantAction, bool) -> QCoro::Task<> {
            throw AiAssistantActionException(QString());
            co_return;
        },
        nullptr, {});
    await(empty.previewAction(answer.actions[0]));
    EXPECT_EQ(a.errorMessage(), QStringLiteral("Mirel暂时不可用。"));
}

class AiAssistantPageLifecycleTest : public AiAssistantPageTest { };

TEST_F(AiAssistantPageLifecycleTest, ThePageStartsTheInitialisationAndFollowsAnotherController)
{
    // makeAssistant() instead of ready(): the controller is not initialised yet, so the load
    // counted below can only come from opening the page.
    AiAssistantController& a = makeAssistant(&signedIn());
    // Closed before the page opens, so the load of the capabilities is caught while it is still
    // under way.
    service.capabilitiesGate.close();
    open(900);
    // Initialising: the body says so and "新对话" waits.
    EXPECT_TRUE(a.loading() || service.capabilityLoads > 0);
    EXPECT_TRUE(waitUntil([&] { return service.capabilityLoads > 0; }));
    service.capabilitiesGate.open();
    // Waits for the end of the loading and for the capabilities themselves, because an
    // initialisation that failed would also stop loading.
    EXPECT_TRUE(waitUntil([&] { return !a.loading() && a.capabilities().has_value(); }));
    settle();
    EXPECT_TRUE(shown(QStringLiteral("assistant-new-conversation"))->isEnabled());
    EXPECT_NE(shown(QStringLiteral("assistant-empty-state")), nullptr);
}

TEST_F(AiAssistantPageLifecycleTest, ProgressNotificationsKeepEveryRowAndUpdateTheThinkingRow)
{
    QList<AssistantStoredMessage> messages;
    // Ten questions with their answers, 20 messages, each a minute after the one before: from 60
    // minutes ago for the first to 41 for the last.
    for (int i = 0; i < 10; ++i) {
        messages.append(message(QStringLiteral("user"), QStringLiteral("问题 %1").arg(i), minutesAgo(60 - 2 * i)));
        messages.append(message(QStringLiteral("assistant"), QStringLiteral("## 回答 %1\n- **要点**\n- `code`").arg(i),
            minutesAgo(59 - 2 * i)));
    }
    seedHistory({ conversationOf(QStringLiteral("c"), messages) });
    AiAssistantController& a = ready();
    a.selectConversation(QStringLiteral("c"));
    AiAssistantPage& p = open(900);
    ASSERT_EQ(p.messageRows().size(), 20);
    service.chatGate.close();
    auto turn = a.send(QStringLiteral("再问一个"));
    settle();
    // The list now holds 21 rows: the 20 from the history and the new question. The rows and the
    // build counter are noted here to be compared after the progress reports.
    const QList<AiAssistantMessageRow*> rows = p.messageRows();
    const int built = p.rowsBuilt();
    ASSERT_TRUE(service.progress);
    AiAssistantThinkingRow* thinking = p.thinkingRow();
    ASSERT_NE(thinking, nullptr);
    // Five reports through the callback that the running request left with the fake service. Each
    // one notifies the page, which must change the thinking row's text and nothing else.
    for (int i = 1; i <= 5; ++i) {
        service.progress(AiAssistantRemoteProgress { std::nullopt, QString(), i, 5 });
    }
    settle();
    // Compares the widgets themselves by pointer, so a row that was replaced by an equal one fails
    // too. The counter also catches rows that were built and thrown away.
    EXPECT_EQ(p.messageRows(), rows);
    EXPECT_EQ(p.rowsBuilt(), built);
    EXPECT_EQ(p.thinkingRow(), thinking);
    EXPECT_EQ(thinking->disclosure()->lines().constLast()->label(), QStringLiteral("重试中…5/5"));
    service.chatGate.open();
    await(std::move(turn));
    settle();
    // The end of the turn costs one new row, the answer. The first 21 are still the same widgets.
    EXPECT_EQ(p.rowsBuilt(), built + 1);
    EXPECT_EQ(p.messageRows().mid(0, 21), rows);
}

class AiAssistantPageScreenshotTest : public AiAssistantPageTest { };

TEST_F(AiAssistantPageScreenshotTest, screenshots)
{
    // One conversation that shows many kinds of content at once: formatted text, steps, two
    // actions and a given like, then a memory suggestion, and at the end a compact failure with
    // its retry button.
    AssistantStoredMessage answer = message(QStringLiteral("assistant"),
        QStringLiteral("## 今天的安排\n- **09:00** 高等数学（教一 101）\n- **14:00** 线性代数作业截止\n\n"
                       "需要我帮你写一封请假邮件吗？"),
        minutesAgo(19));
    answer.activities = { AssistantActivity { QStringLiteral("读取课表"), true, false },
        AssistantActivity { QStringLiteral("读取作业截止时间"), true, false } };
    AssistantAction compose;
    compose.type = AssistantActionType::composeEmail;
    compose.title = QStringLiteral("写请假邮件");
    compose.requiresConfirmation = true;
    AssistantAction timetable;
    timetable.type = AssistantActionType::openAppTab;
    timetable.title = QStringLiteral("打开课表");
    answer.actions = { compose, timetable };
    answer.feedback = AssistantMessageFeedback::up;
    AssistantStoredMessage memory
        = message(QStringLiteral("assistant"), QStringLiteral("好的，我记下了。"), minutesAgo(15));
    memory.memorySuggestions = { suggestion(QStringLiteral("周三下午有实验课，不安排其他事")) };
    AssistantStoredMessage failed
        = message(QStringLiteral("assistant"), QStringLiteral("网络连接失败"), minutesAgo(13));
    failed.isError = true;
    failed.compactError = true;
    failed.retryMessage = QStringLiteral("明天呢？");
    failed.activities = { AssistantActivity { AssistantActivity::networkLostLabel(), true, true } };
    seedHistory({ conversationOf(QStringLiteral("今天的课程和 DDL"),
        { message(QStringLiteral("user"), QStringLiteral("安排我今天的课程和 DDL"), minutesAgo(20)), answer,
            message(QStringLiteral("user"), QStringLiteral("记住：周三下午有实验课"), minutesAgo(16)), memory,
            message(QStringLiteral("user"), QStringLiteral("明天呢？"), minutesAgo(14)), failed }) });
    AiAssistantController& a = ready();
    for (const Brightness brightness : { Brightness::light, Brightness::dark }) {
        const QString suffix = brightness == Brightness::light ? QStringLiteral("light") : QStringLiteral("dark");
        OrvuTheme::installApplication(
            std::make_shared<OrvuThemeData>(brightness == Brightness::light ? AppTheme::light() : AppTheme::dark()));
        // One width for each layout: 420 is compact, 900 has the history button and 1280 the
        // history pane. Two themes, three widths and the page, page-end and empty pictures make
        // 18, and the drawer at the two narrower widths adds 4, so 22 in all.
        for (const int width : { 420, 900, 1280 }) {
            // Selected again in every round, since each round ends in a new, empty conversation.
            a.selectConversation(QStringLiteral("今天的课程和 DDL"));
            AiAssistantPage& p = open(width, 820);
            p.setFocus();
            screenshot(QStringLiteral("page-%1-%2").arg(width).arg(suffix));
            QScrollBar* bar = p.findChild<QScrollArea*>(QStringLiteral("assistant-conversation"))->verticalScrollBar();
            // Scrolls to the end, because the failure and the memory suggestion can lie below the
            // first picture's view.
            bar->setValue(bar->maximum());
            screenshot(QStringLiteral("page-end-%1-%2").arg(width).arg(suffix));
            // From 1100 on the history has its own pane, so the drawer is pictured only below that
            // width. It is closed again before the empty page is pictured.
            if (width < 1100) {
                p.findChild<OrvuDrawer*>(QStringLiteral("assistant-history-drawer"))->open();
                screenshot(QStringLiteral("drawer-%1-%2").arg(width).arg(suffix));
                p.findChild<OrvuDrawer*>(QStringLiteral("assistant-history-drawer"))->close();
            }
            await(a.startNewConversation());
            screenshot(QStringLiteral("empty-%1-%2").arg(width).arg(suffix));
        }
    }
    // The loop ends on dark, and the theme is shared by the application, so light is installed
    // again for the tests that follow.
    OrvuTheme::installApplication(std::make_shared<OrvuThemeData>(AppTheme::light()));
}

} // namespace

// Derives from the action fixture to use its action() helper; the tests of that fixture are not
// run a second time by this.
class AiAssistantPageLiveThemeTest : public AiAssistantPageActionTest { };

// A live light/dark switch while Mirel's answer is on screen: the tonal action buttons and an
// open confirmation take the new theme's colours in place, and the keyboard's place stays.
TEST_F(AiAssistantPageLiveThemeTest, ActionButtonsAndAnOpenConfirmationFollowALiveSwitch)
{
    AssistantStoredMessage answer = message(QStringLiteral("assistant"), QStringLiteral("可以"), minutesAgo(19));
    answer.actions = { action(AssistantActionType::openAppTab, QStringLiteral("打开课表"), false),
        action(AssistantActionType::submitQuizAttempt, QStringLiteral("交卷"), true) };
    seedHistory({ conversationOf(
        QStringLiteral("c"), { message(QStringLiteral("user"), QStringLiteral("帮我"), minutesAgo(20)), answer }) });
    AiAssistantController& a = ready();
    a.selectConversation(QStringLiteral("c"));
    open(900, 700);
    // A QPointer turns null when its button is deleted, which is how the loop below notices a
    // rebuilt row; a plain pointer would dangle. The name hides the fixture's open(), so the page
    // has to be opened before this line.
    const QPointer<QPushButton> open
        = qobject_cast<QPushButton*>(allShown(QStringLiteral("assistant-action-button")).at(0));
    ASSERT_NE(open, nullptr);
    open->setFocus(Qt::TabFocusReason);
    for (const bool dark : { true, false }) {
        SCOPED_TRACE(dark ? "to dark" : "to light");
        switchThemeLive(dark);
        ASSERT_NE(open, nullptr) << "the row was built again";
        EXPECT_TRUE(open->hasFocus());
        // inkContrast() also hands back the button's fill through this variable. The contrast
        // alone would pass a button left in the old theme's colours, so the fill's luminance is
        // checked as well: below 0.5 in dark, not below it in light.
        QRgb fill = 0;
        EXPECT_GT(inkContrast(open, navigator.get(), &fill), 0.3);
        EXPECT_EQ(themeCheckLuminance(fill) < 0.5, dark) << qPrintable(QColor(fill).name());
    }

    // The dialog is opened in the dark theme. The first round below checks it as it was opened,
    // and the next two switch it to light and back while it stays open.
    switchThemeLive(true);
    click(allShown(QStringLiteral("assistant-action-button")).at(1));
    auto* accept = shown<QPushButton>(QStringLiteral("assistant-quiz-confirm-accept"));
    // accept is looked up once and used in all three rounds: the dialog has to change its colours
    // in place, without building its button again.
    ASSERT_NE(accept, nullptr);
    for (const bool dark : { true, false, true }) {
        SCOPED_TRACE(dark ? "dialog in dark" : "dialog in light");
        switchThemeLive(dark);
        EXPECT_GT(inkContrast(accept, navigator.get()), 0.3);
    }
    click(shown(QStringLiteral("assistant-quiz-confirm-cancel")));
    // Back to light, so that the dark theme does not carry over into later tests.
    switchThemeLive(false);
}
