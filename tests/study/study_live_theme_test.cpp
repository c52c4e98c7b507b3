#include "pages/study/study_document_viewer.h"
#include "pages/study/study_question_history.h"
#include "pages/study/study_question_panel.h"
#include "support/live_theme_check.h"
#include "support/screenshots.h"

#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace orvu {
namespace {

using namespace std::chrono_literals;

// The viewer's notices, the question panel and the question history, built in the light theme and
// switched live to dark and back: every text stays readable and every rule takes the new border.
TEST(StudyLiveThemeTest, ThePanesTakeTheNewColoursBothWays)
{
    struct Pane {
        const char* name;
        std::function<std::unique_ptr<QWidget>()> open;
        std::function<bool(QWidget*)> ready;
    };
    const auto viewer = [](const char* title, QByteArray bytes, const char* type) {
        return [=]() -> std::unique_ptr<QWidget> {
            return std::make_unique<StudyDocumentViewer>(QString::fromUtf8(title), bytes, QString::fromLatin1(type),
                nullptr, 176, StudyDocumentViewerCallbacks {});
        };
    };
    const auto shows = [](const char* text) {
        return [=](QWidget* pane) {
            return static_cast<StudyDocumentViewer*>(pane)->view()->message() == QString::fromUtf8(text);
        };
    };
    const auto unsupported = [](QWidget* pane) {
        auto* notice = pane->findChild<QWidget*>(QStringLiteral("study-document-unsupported"));
        return notice && notice->isVisible();
    };
    const QList<Pane> panes {
        { "unsupported", viewer("第三讲.key", "keynote", "application/x-iwork-keynote-sffkey"), unsupported },
        { "broken", viewer("坏.pdf", "not a pdf", "application/pdf"), shows("课件无法预览") },
        { "questions",
            [] {
                return std::make_unique<StudyQuestionPanel>(StudyQuestionPanel::Handlers {}, QStringLiteral("为什么"));
            },
            {} },
        { "history",
            [] {
                return std::make_unique<StudyQuestionHistory>(
                    QList<StudyQuestionHistory::Row> {
                        { QStringLiteral("a"), QStringLiteral("第一问"), QStringLiteral("刚刚"), true },
                        { QStringLiteral("b"), QStringLiteral("第二问"), QStringLiteral("3 分钟前"), false } },
                    StudyQuestionHistory::Handlers {});
            },
            {} },
    };
    for (const Pane& entry : panes) {
        SCOPED_TRACE(entry.name);
        test::switchThemeLive(false);
        const std::unique_ptr<QWidget> pane = entry.open();
        pane->resize(900, 600);
        pane->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
        if (entry.ready) {
            ASSERT_TRUE(test::waitUntil([&] { return entry.ready(pane.get()); }));
        }
        test::spin(60ms);
        const QStringList built = test::staleThemeColours(pane.get());
        ASSERT_TRUE(built.isEmpty()) << built.join(QStringLiteral("; ")).toStdString();
        for (const bool dark : { true, false }) {
            test::switchThemeLive(dark);
            QImage shot;
            const QStringList faults = test::staleThemeColours(pane.get(), &shot);
            const QString mode = dark ? QStringLiteral("dark") : QStringLiteral("light");
            shot.save(test::screenshotPath(
                QStringLiteral("study"), QStringLiteral("live-%1-%2").arg(QString::fromLatin1(entry.name), mode)));
            EXPECT_TRUE(faults.isEmpty())
                << mode.toStdString() << ": " << faults.join(QStringLiteral("; ")).toStdString();
        }
    }
}

} // namespace
} // namespace orvu
