/*
 * Drives the real save dialog as a user would, by finding it under the test window, filling in its
 * name field and clicking Save or pressing Escape. The save runs as a coroutine that suspends
 * while the dialog is open, which lets the same test function start it, answer the dialog and then
 * collect the result. A second group of checks calls the atomic file write directly with targets
 * it has to refuse.
 */
#include "platform/file_dialogs.h"

#include "core/exceptions.h"
#include "support/async_test.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace orvu {
namespace {

using namespace std::chrono_literals;

class FileDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(800, 600);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(dir.isValid());
    }

    // Waits for a visible dialog under the window and gives null if none appears in time, so
    // callers must check the result.
    QFileDialog* openDialog() const
    {
        QFileDialog* found = nullptr;
        // A dialog answered before may still wait for its deferred deletion.
        test::waitUntil([&] {
            for (QFileDialog* dialog : window.findChildren<QFileDialog*>()) {
                if (dialog->isVisible()) {
                    found = dialog;
                }
            }
            return found != nullptr;
        });
        return found;
    }

    // Starts the save and answers the dialog; gives the result or rethrows the error.
    std::optional<QString> save(const QString& chosen, bool accept)
    {
        std::optional<QString> result;
        std::exception_ptr error;
        // Set on both paths, success and exception, so the wait below ends either way.
        bool done = false;
        // The closure outlives the coroutine that refers to its captures.
        auto body = [&]() -> QCoro::Task<> {
            try {
                auto saving = files->saveFile(&window,
                    FileSaveRequest { QStringLiteral("导出 TA 课配置"), QStringLiteral("ta_courses.json"),
                        { QStringLiteral("json") }, QByteArray(R"({"version":1,"entries":[]})") });
                result = co_await std::move(saving);
            } catch (...) {
                error = std::current_exception();
            }
            done = true;
        };
        // Runs up to the point where the dialog is open and then returns here. The task stays in a
        // variable until the end of the function.
        auto running = body();
        QFileDialog* dialog = openDialog();
        // A fatal ASSERT cannot be used in a function that returns a value, so this only records
        // the failure and the if below guards the pointer.
        EXPECT_TRUE(dialog);
        if (dialog) {
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("导出 TA 课配置"));
            EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
            EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text(),
                QStringLiteral("ta_courses.json"));
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (accept) {
                // Typed text would open the completer's popup over the dialog.
                name->setText(chosen);
                auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
                EXPECT_TRUE(buttons);
                if (buttons) {
                    QTest::mouseClick(buttons->button(QDialogButtonBox::Save), Qt::LeftButton);
                }
            } else {
                // Escape rejects the dialog, which should reach the caller as an empty result and
                // not as an error.
                QTest::keyClick(name, Qt::Key_Escape);
            }
        }
        // Runs the event loop until the coroutine has finished. The result and the error may be
        // read only after that, and the coroutine refers to locals of this function.
        EXPECT_TRUE(test::waitUntil([&] { return done; }));
        if (error) {
            std::rethrow_exception(error);
        }
        return result;
    }

    // Members are destroyed in reverse order, so the window outlives the dialogs service that used
    // it as parent.
    QWidget window;
    QTemporaryDir dir;
    std::shared_ptr<FileDialogs> files = FileDialogs::system();
};

TEST_F(FileDialogsTest, theSaveDialogWritesTheBytesWhereTheUserChoseAndCancellingWritesNothing)
{
    const QString target = dir.filePath(QStringLiteral("export.json"));
    EXPECT_EQ(save(target, true), target);
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray(R"({"version":1,"entries":[]})"));

    const QString other = dir.filePath(QStringLiteral("other.json"));
    // The name field is left as it was here: chosen is not typed when accept is false.
    EXPECT_EQ(save(other, false), std::nullopt);
    EXPECT_FALSE(QFile::exists(other));
}

TEST_F(FileDialogsTest, aPlaceThatCannotBeWrittenIsAnErrorAndLeavesTheOldFile)
{
    const QString target = dir.filePath(QStringLiteral("keep.json"));
    {
        // The inner scope closes the file, which flushes "old" to disk before the checks that
        // follow.
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    // The parent folder does not exist, and the write must report that instead of creating it.
    EXPECT_THROW(writeFileAtomically(dir.filePath(QStringLiteral("missing/x.json")), "new"), PlatformException);
    // A directory where the file should go.
    EXPECT_THROW(writeFileAtomically(dir.path(), "new"), PlatformException);
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old"));
}

} // namespace
} // namespace orvu
