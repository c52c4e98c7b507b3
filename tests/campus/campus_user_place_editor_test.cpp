/*
 * Drives the place editor inside a real window: a coroutine shows it and stores what it gives
 * back, while the test types and clicks on widgets found by object name. The fixture keeps a done
 * flag beside the result, because an empty result alone could mean either cancelled or still open.
 * open() comes before any lookup, since it resets both and gives the editor time to appear.
 */
#include "pages/campus/campus_user_place_editor.h"

#include "core/detach.h"
#include "support/async_test.h"
#include "support/screenshots.h"
#include "theme/app_theme.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_text.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace orvu {
namespace {

using namespace std::chrono_literals;

class CampusUserPlaceEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OrvuTheme::install(&window, std::make_shared<OrvuThemeData>(AppTheme::light()));
        window.setRootPage(new QWidget());
        window.resize(900, 700);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    void open(std::optional<CampusUserPlace> place)
    {
        done = false;
        result.reset();
        // The lambda captures nothing and takes what it needs as parameters. Parameters are kept
        // in the coroutine's own frame, while captures would die with the closure at the end of
        // this statement, before the editor is closed.
        detach(
            [](QWidget* context, std::optional<CampusUserPlace> p, CampusUserPlaceEditorTest* self) -> QCoro::Task<> {
                auto showing = showCampusUserPlaceEditor(context, std::move(p));
                self->result = co_await std::move(showing);
                // Set after the result is stored, so a test that has seen done may read result.
                self->done = true;
            }(window.rootPage(), std::move(place), this));
        test::spin(50ms);
    }

    template <typename T> T* find(const QString& key) const { return window.findChild<T*>(key); }

    void click(const QString& key)
    {
        auto* button = find<QPushButton>(key);
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton);
        test::spin(30ms);
    }

    OrvuNavigator window;
    bool done = false;
    std::optional<CampusUserPlaceDraft> result;
};

TEST_F(CampusUserPlaceEditorTest, savesATrimmedDraftOnlyWithANameAndCancelGivesNothing)
{
    open(std::nullopt);
    auto* name = find<QLineEdit>(QStringLiteral("campus-user-place-name"));
    ASSERT_TRUE(name);
    EXPECT_TRUE(name->hasFocus());
    EXPECT_EQ(name->maxLength(), 60);
    EXPECT_TRUE(window.findChild<QWidget*>(QStringLiteral("campus-user-place-editor")));
    click(QStringLiteral("campus-user-place-save"));
    EXPECT_FALSE(done);
    EXPECT_EQ(find<OrvuText>(QStringLiteral("campus-user-place-name-error"))->text(), QStringLiteral("请输入地点名称"));
    name->setText(QStringLiteral("  实验室门口 "));
    // 170 characters and a space go in, and the field cuts them to 160 before saving. The space
    // lies past the cut, so trimming takes nothing more and the draft's note is 160 long too.
    find<QPlainTextEdit>(QStringLiteral("campus-user-place-note"))->setPlainText(QString(170, QChar(0x8BB0)) + " ");
    EXPECT_EQ(find<QPlainTextEdit>(QStringLiteral("campus-user-place-note"))->toPlainText().size(), 160);
    EXPECT_TRUE(window.grab().save(test::screenshotPath(QStringLiteral("campus"), QStringLiteral("place-editor"))));
    click(QStringLiteral("campus-user-place-save"));
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->name, QStringLiteral("实验室门口"));
    EXPECT_EQ(result->note.size(), 160);

    CampusUserPlace existing;
    existing.id = QStringLiteral("place-1");
    existing.name = QStringLiteral("南门");
    existing.note = QStringLiteral("快递点");
    open(existing);
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("campus-user-place-name"))->text(), QStringLiteral("南门"));
    EXPECT_EQ(find<QPlainTextEdit>(QStringLiteral("campus-user-place-note"))->toPlainText(), QStringLiteral("快递点"));
    click(QStringLiteral("campus-user-place-cancel"));
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    // With done true, an empty result can only mean the cancel.
    EXPECT_FALSE(result);
}

} // namespace
} // namespace orvu
