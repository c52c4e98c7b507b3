/*
 * Drives the course file selection and confirmation dialogs with real mouse and key events on a
 * shown navigator, and checks the answers they give. Each test starts a coroutine that awaits a
 * dialog's ask() and stores the result in a local optional, turns the event loop with spin, then
 * finds the dialog's widgets by object name. While that optional is empty the dialog is still
 * open; once it is filled, its content is the answer. The coroutines write to the test's locals by
 * reference, so a test brings its dialog to an answer before those locals go out of scope.
 */
#include "pages/learning_site/course_download_dialogs.h"

#include "support/async_test.h"
#include "support/live_theme_check.h"
#include "support/qt_printers.h"
#include "support/screenshots.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_text.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace orvu {
namespace {

using namespace std::chrono_literals;
using test::spin;
using test::waitUntil;
using S = AssistantCourseFileScope;
constexpr qint64 kMiB = 1024 * 1024;

// The name serves both as the file name and as the end of the address, so files with different
// names also have different addresses. A size of 0 stands for a size that is not known.
CourseDownloadFile file(const QString& name, qint64 size)
{
    return CourseDownloadFile { QStringLiteral("https://lms.campus.test/pluginfile.php/1/") + name, name,
        QStringLiteral("第一周"), QStringLiteral("课件"), size };
}

class CourseDownloadDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        navigator.resize(1280, 800);
        navigator.setRootPage(new QWidget);
        navigator.show();
    }

    // Searches the whole tree below the navigator, dialogs included, and gives null when nothing
    // has that name and type. Callers that dereference the result at once rely on the widget being
    // there.
    template <typename T = QWidget> T* find(const QString& name) { return navigator.findChild<T*>(name); }

    // A failed ASSERT in here leaves only this helper; the calling test runs on. The short spin
    // lets work queued by the click finish before the caller looks at the result.
    static void click(QWidget* widget)
    {
        ASSERT_TRUE(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        spin(10ms);
    }

    // Looks the boxes up afresh on each call. The tests index the list by position and count on it
    // following the order of the plan's files.
    QList<QCheckBox*> boxes() { return navigator.findChildren<QCheckBox*>(QStringLiteral("course-file-check")); }

    OrvuNavigator navigator;
};

TEST_F(CourseDownloadDialogsTest, selectionKeepsKnownSizesWithinTheBudgetAndReturnsPlanOrder)
{
    CourseDownloadPlan plan;
    plan.files = { file(QStringLiteral("a.pdf"), 300 * kMiB), file(QStringLiteral("b.pptx"), 300 * kMiB),
        file(QStringLiteral("c.mp4"), 100 * kMiB), file(QStringLiteral("README"), 0) };
    // The counts are set by hand and need not agree with the four files: the dialog only has to
    // report them, so the note can be checked without building a plan.
    plan.duplicateCount = 2;
    plan.ignoredCount = 1;
    plan.hiddenCount = 30;
    test::switchThemeLive(false);
    std::optional<std::optional<QList<CourseDownloadFile>>> answer;
    // The lambda stays in a variable because the coroutine reaches its captures through the
    // closure after it has suspended; a temporary closure would be gone by then. In the answer,
    // the outer optional says whether the dialog has closed and the inner one whether files were
    // chosen or the choice was cancelled.
    auto run = [&]() -> QCoro::Task<> { answer = co_await CourseFileSelectionDialog::ask(&navigator, plan, S::all); };
    auto task = run();
    spin(20ms);

    // Only the step forward is filled.
    {
        const QImage shot = navigator.grab().toImage();
        const auto filled = [&](const char* name) {
            return test::showsFilledFace(shot, &navigator, find(QString::fromLatin1(name)));
        };
        EXPECT_TRUE(filled("course-file-next"));
        EXPECT_FALSE(filled("course-file-clear"));
        EXPECT_FALSE(filled("course-file-cancel"));
    }

    // The starting selection goes through the files in order and leaves out what would pass 512
    // MB: a.pdf makes 300, b.pptx would make 600 and is skipped, c.mp4 makes 400, and README adds
    // nothing. That gives three files and 400 MB.
    EXPECT_EQ(find<QLabel>(QStringLiteral("course-file-count"))->text(), QStringLiteral("已选 3/100 个 · 400.0 MB"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("course-file-note"))->text(),
        QStringLiteral(
            "已去重 2 个重复文件；已忽略 1 个非同源或无效地址；文件较多，本次仅显示前 100 个，另有 30 个未列出"));
    navigator.grab().save(test::screenshotPath(QStringLiteral("learning_site"), QStringLiteral("file_selection_1280")));
    navigator.resize(480, 800);
    spin(20ms);
    navigator.grab().save(test::screenshotPath(QStringLiteral("learning_site"), QStringLiteral("file_selection_480")));

    ASSERT_EQ(boxes().size(), 4);
    // With 400 MB chosen, b.pptx would bring the total to 700 MB, so the press is refused: the box
    // stays unchecked and the reason is shown.
    click(boxes()[1]);
    EXPECT_EQ(
        find<QLabel>(QStringLiteral("course-file-error"))->text(), QStringLiteral("已知文件总大小不能超过 512 MB。"));
    EXPECT_FALSE(boxes()[1]->isChecked());
    click(boxes()[0]); // unchecking clears the error
    EXPECT_EQ(find<QLabel>(QStringLiteral("course-file-error"))->text(), QString());
    // Without a.pdf only 100 MB are left, so b.pptx now fits with 400 MB in all.
    click(boxes()[1]);
    EXPECT_TRUE(boxes()[1]->isChecked());

    // A press on the scrim closes nothing.
    QTest::mouseClick(find(QStringLiteral("course-file-selection-dialog")), Qt::LeftButton, {}, QPoint(5, 5));
    spin(20ms);
    EXPECT_FALSE(answer);

    click(find(QStringLiteral("course-file-clear")));
    EXPECT_FALSE(find(QStringLiteral("course-file-next"))->isEnabled());
    // README is tapped before b.pptx, the reverse of their places in the plan, so the answer's
    // order shows which of the two the dialog follows.
    click(boxes()[3]);
    click(boxes()[1]);
    click(find(QStringLiteral("course-file-next")));
    // Waits for the outer optional first, since reading the inner one before the dialog has
    // answered would dereference an empty optional.
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    ASSERT_TRUE(answer->has_value());
    ASSERT_EQ((*answer)->size(), 2);
    EXPECT_EQ((**answer)[0].fileName, QStringLiteral("b.pptx")) << "plan order, not the order of the taps";
    EXPECT_EQ((**answer)[1].fileName, QStringLiteral("README"));
}

TEST_F(CourseDownloadDialogsTest, cancellingTheSelectionGivesNothing)
{
    CourseDownloadPlan plan;
    plan.files = { file(QStringLiteral("a.pdf"), 0) };
    std::optional<std::optional<QList<CourseDownloadFile>>> answer;
    auto run = [&]() -> QCoro::Task<> {
        answer = co_await CourseFileSelectionDialog::ask(&navigator, plan, S::presentations);
    };
    auto task = run();
    spin(20ms);
    // A PDF is outside the presentations scope, so nothing is chosen at the start. The label then
    // carries no size part, and there is no step forward until a box is checked.
    EXPECT_EQ(find<QLabel>(QStringLiteral("course-file-count"))->text(), QStringLiteral("已选 0/100 个"));
    EXPECT_FALSE(find(QStringLiteral("course-file-next"))->isEnabled());
    click(find(QStringLiteral("course-file-cancel")));
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(answer->has_value());
}

TEST_F(CourseDownloadDialogsTest, confirmationSaysWhatWillBePacked)
{
    QList<CourseDownloadFile> files;
    for (int i = 1; i <= 8; ++i) {
        // Only the first file has a known size, so the total is 1.0 MB although eight files are
        // counted.
        files.append(file(QStringLiteral("第%1讲.pdf").arg(i), i == 1 ? kMiB : 0));
    }
    EXPECT_EQ(CourseDownloadConfirmDialog::titleFor(true), QStringLiteral("Mirel已选好打包内容"));
    EXPECT_EQ(CourseDownloadConfirmDialog::titleFor(false), QStringLiteral("确认生成 ZIP"));
    EXPECT_EQ(CourseDownloadConfirmDialog::firstLineFor(files, true, S::presentationsAndPdf),
        QStringLiteral("Mirel按“演示文稿与 PDF 课件”匹配了 8 个文件，已知总大小 1.0 MB。"));
    // With the flag false the line does not name the scope, and with no known size it leaves the
    // total out instead of showing zero.
    EXPECT_EQ(CourseDownloadConfirmDialog::firstLineFor({ file(QStringLiteral("x"), 0) }, false, S::all),
        QStringLiteral("将在本机整理 1 个课程文件。"));

    // Cancels in the first round and confirms in the second, on the same navigator, so the second
    // dialog must also open properly after one has closed.
    for (bool confirmByButton : { false, true }) {
        std::optional<bool> answer;
        auto run = [&]() -> QCoro::Task<> {
            answer = co_await CourseDownloadConfirmDialog::ask(&navigator, files, false, S::all);
        };
        auto task = run();
        spin(20ms);
        // Six of the eight files are listed by name, and the remaining 8 - 6 = 2 are summed up in
        // one line.
        EXPECT_EQ(navigator.findChildren<QLabel*>(QStringLiteral("course-download-confirm-file")).size(), 6);
        EXPECT_EQ(
            find<QLabel>(QStringLiteral("course-download-confirm-more"))->text(), QStringLiteral("另有 2 个文件"));
        // The point (5, 5) is in the corner of the dialog widget, which reaches beyond the visible
        // card, so this press lands on the scrim.
        QTest::mouseClick(find(QStringLiteral("course-download-confirm-dialog")), Qt::LeftButton, {}, QPoint(5, 5));
        spin(20ms);
        EXPECT_FALSE(answer) << "a press outside closes nothing";
        if (confirmByButton) {
            navigator.resize(480, 800);
            spin(20ms);
            navigator.grab().save(test::screenshotPath(QStringLiteral("learning_site"), QStringLiteral("confirm_480")));
            navigator.resize(1280, 800);
            spin(20ms);
            navigator.grab().save(
                test::screenshotPath(QStringLiteral("learning_site"), QStringLiteral("confirm_1280")));
        }
        click(find(
            confirmByButton ? QStringLiteral("course-download-confirm") : QStringLiteral("course-download-cancel")));
        ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, confirmByButton);
        // Gives the closed dialog time to leave the widget tree. If its labels were still there,
        // the next round would find them by the same names and count more than six.
        spin(20ms);
    }
}

} // namespace
} // namespace orvu

namespace orvu {
namespace {

// From the keyboard: Tab walks the dialog's own controls and never the page below, and Escape
// answers as "取消" does (no files; not confirmed).
TEST_F(CourseDownloadDialogsTest, tabStaysInsideAndEscapeCancels)
{
    // A page with a control that takes focus is needed here: with the plain widget from SetUp, Tab
    // would have nowhere to escape to and the test would prove nothing.
    auto* below = new QPushButton(QStringLiteral("页面按钮"));
    below->setObjectName(QStringLiteral("page-below"));
    navigator.setRootPage(below);
    navigator.activateWindow();
    // Without an active window QApplication::focusWidget() is null, and the key events below would
    // have no receiver.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&navigator));
    CourseDownloadPlan plan;
    plan.files = { file(QStringLiteral("a.pdf"), 0), file(QStringLiteral("b.pdf"), 0) };
    const auto tabAround = [&](const QString& dialogName) {
        QWidget* dialog = find(dialogName);
        ASSERT_TRUE(dialog);
        for (int i = 0; i < 8; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focus = QApplication::focusWidget();
            ASSERT_TRUE(focus);
            // The dialog is compared on its own because isAncestorOf is false for the widget
            // itself, and focus resting on the dialog is allowed too.
            EXPECT_TRUE(focus == dialog || dialog->isAncestorOf(focus)) << focus->objectName().toStdString();
        }
        // Escape goes to whichever control the last Tab reached, so it has to work from inside the
        // dialog and not only when the dialog itself has focus.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    };

    std::optional<std::optional<QList<CourseDownloadFile>>> chosen;
    auto choosing
        = [&]() -> QCoro::Task<> { chosen = co_await CourseFileSelectionDialog::ask(&navigator, plan, S::all); };
    auto task = choosing();
    spin(20ms);
    tabAround(QStringLiteral("course-file-selection-dialog"));
    ASSERT_TRUE(waitUntil([&] { return chosen.has_value(); }));
    EXPECT_FALSE(chosen->has_value());

    std::optional<bool> confirmed;
    auto confirming = [&]() -> QCoro::Task<> {
        confirmed = co_await CourseDownloadConfirmDialog::ask(&navigator, plan.files, false, S::all);
    };
    auto second = confirming();
    spin(20ms);
    tabAround(QStringLiteral("course-download-confirm-dialog"));
    ASSERT_TRUE(waitUntil([&] { return confirmed.has_value(); }));
    EXPECT_FALSE(*confirmed);
}

} // namespace
} // namespace orvu

namespace orvu {
namespace {

// In the smallest window a file name and a subtitle too long for two lines show two whole lines,
// the second ending in an ellipsis, each row as tall as its texts.
TEST_F(CourseDownloadDialogsTest, longNamesShowTwoWholeLines)
{
    navigator.resize(720, 600);
    CourseDownloadPlan plan;
    const QString longName = QStringLiteral(
        "第十二讲 多元函数微分学及其在几何与物理中的应用（含习题讲解、例题分析与课后思考题参考答案）终版.pdf");
    plan.files = { file(longName.repeated(2), 2048) };
    // file() gives a short module name, so it is replaced to make the subtitle overflow as well as
    // the title.
    plan.files[0].moduleName
        = QStringLiteral("第十二周课件与讲义（含录播、板书照片、习题课材料与补充阅读）").repeated(3);
    std::optional<std::optional<QList<CourseDownloadFile>>> answer;
    auto run = [&]() -> QCoro::Task<> { answer = co_await CourseFileSelectionDialog::ask(&navigator, plan, S::all); };
    auto task = run();
    spin(50ms);
    for (const char* name : { "course-file-title", "course-file-subtitle" }) {
        auto* text = find<OrvuText>(QString::fromLatin1(name));
        ASSERT_TRUE(text) << name;
        EXPECT_EQ(text->visibleLines().size(), 2) << name;
        EXPECT_TRUE(text->isElided()) << name;
        // heightForWidth tells how much height the text needs at its present width; a smaller
        // widget would cut through the second line.
        EXPECT_GE(text->height(), text->heightForWidth(text->width())) << name;
    }
    click(find(QStringLiteral("course-file-cancel")));
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
}

} // namespace
} // namespace orvu

namespace orvu {
namespace {

// Enter that no control takes is the dialog's step forward: on a check box it goes on with the files
// chosen (only once one is chosen), on the confirmation it packs them; a focused "取消" still cancels.
TEST_F(CourseDownloadDialogsTest, enterTakesTheStepForward)
{
    navigator.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&navigator));
    CourseDownloadPlan plan;
    plan.files = { file(QStringLiteral("a.pdf"), 0), file(QStringLiteral("b.pdf"), 0) };

    std::optional<std::optional<QList<CourseDownloadFile>>> chosen;
    auto choosing = [&]() -> QCoro::Task<> {
        // PDF files do not match the presentations scope, so both boxes start unchecked, which the
        // first Enter below depends on.
        chosen = co_await CourseFileSelectionDialog::ask(&navigator, plan, S::presentations);
    };
    auto task = choosing();
    spin(20ms);
    ASSERT_EQ(boxes().size(), 2);
    QCheckBox* second = boxes()[1];
    second->setFocus(Qt::TabFocusReason);
    QTest::keyClick(second, Qt::Key_Return);
    spin(20ms);
    EXPECT_FALSE(chosen.has_value()) << "nothing chosen yet: Enter must not go on";
    click(second);
    ASSERT_TRUE(second->isChecked());
    second->setFocus(Qt::TabFocusReason);
    QTest::keyClick(second, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return chosen.has_value(); }));
    ASSERT_TRUE(chosen->has_value());
    ASSERT_EQ((*chosen)->size(), 1);
    EXPECT_EQ((*chosen)->first().fileName, QStringLiteral("b.pdf"));

    struct Case {
        const char* focus;
        bool confirmed;
    };
    // Enter confirms with focus on the dialog itself or on its confirm button, and cancels only
    // where the cancel button holds focus.
    for (const Case& c : { Case { "course-download-confirm-dialog", true }, Case { "course-download-cancel", false },
             Case { "course-download-confirm", true } }) {
        std::optional<bool> confirmed;
        auto confirming = [&]() -> QCoro::Task<> {
            confirmed = co_await CourseDownloadConfirmDialog::ask(&navigator, plan.files, false, S::all);
        };
        auto asking = confirming();
        spin(20ms);
        QWidget* target = find(QString::fromLatin1(c.focus));
        ASSERT_TRUE(target) << c.focus;
        target->setFocus(Qt::TabFocusReason);
        // Uses the keypad's Enter, a different key code from the Return pressed above, so between
        // them both keys are covered.
        QTest::keyClick(target, Qt::Key_Enter, Qt::KeypadModifier);
        ASSERT_TRUE(waitUntil([&] { return confirmed.has_value(); })) << c.focus;
        EXPECT_EQ(*confirmed, c.confirmed) << c.focus;
        spin(20ms);
    }
}

} // namespace
} // namespace orvu
