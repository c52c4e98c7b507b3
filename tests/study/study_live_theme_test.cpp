/*
 * Opens study widgets in real windows, changes the application theme while they are on screen, and
 * checks that the colours they draw follow. One test hands whole panes to a shared checker that
 * looks for stale theme colours; the other reads the pixels of a button's icon and compares them
 * with the theme's onPrimary. Both keep their subjects as table rows with a function that builds
 * the widget, because each widget has to be created after the starting theme is installed. The
 * order per row is theme, build, show, wait until settled, then switch.
 */
#include "core/exceptions.h"
#include "pages/study/study_document_pane.h"
#include "pages/study/study_document_viewer.h"
#include "pages/study/study_organization_panel.h"
#include "pages/study/study_question_history.h"
#include "pages/study/study_question_panel.h"
#include "support/live_theme_check.h"
#include "support/screenshots.h"

#include <QPushButton>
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
    // An empty ready function means the pane needs no further waiting once its window is exposed;
    // the loop tests for that before calling it.
    struct Pane {
        const char* name;
        std::function<std::unique_ptr<QWidget>()> open;
        std::function<bool(QWidget*)> ready;
    };
    // The inner lambda captures by value because it runs after this one has returned. The captured
    // title and type pointers stay good since the rows pass string literals.
    const auto viewer = [](const char* title, QByteArray bytes, const char* type) {
        return [=]() -> std::unique_ptr<QWidget> {
            return std::make_unique<StudyDocumentViewer>(QString::fromUtf8(title), bytes, QString::fromLatin1(type),
                nullptr, 176, StudyDocumentViewerCallbacks {});
        };
    };
    // The cast is unchecked, so this predicate belongs only to rows built by the viewer lambda.
    const auto shows = [](const char* text) {
        return [=](QWidget* pane) {
            return static_cast<StudyDocumentViewer*>(pane)->view()->message() == QString::fromUtf8(text);
        };
    };
    // The notice may not exist yet on the first polls, so a missing child counts as not ready.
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
        // A baseline before any switch: a pane that already shows stale colours ends the test
        // here, so a later fault can be put down to the switch.
        const QStringList built = test::staleThemeColours(pane.get());
        ASSERT_TRUE(built.isEmpty()) << built.join(QStringLiteral("; ")).toStdString();
        // The pane was built in light, so dark comes first to make a real change, and light then
        // proves the way back.
        for (const bool dark : { true, false }) {
            test::switchThemeLive(dark);
            QImage shot;
            const QStringList faults = test::staleThemeColours(pane.get(), &shot);
            const QString mode = dark ? QStringLiteral("dark") : QStringLiteral("light");
            // The picture is saved before the expectation is checked, so a failing mode leaves one
            // too, with a name such as live-broken-dark.
            shot.save(test::screenshotPath(
                QStringLiteral("study"), QStringLiteral("live-%1-%2").arg(QString::fromLatin1(entry.name), mode)));
            EXPECT_TRUE(faults.isEmpty())
                << mode.toStdString() << ": " << faults.join(QStringLiteral("; ")).toStdString();
        }
    }
}

// The icons drawn on filled buttons ("重试" of a document that could not be read, the redo badge of
// "重新整理本页") take the new colour on the button's new fill after a live switch of the study
// window's black-and-white theme, where that fill turns from black to white.
TEST(StudyLiveThemeTest, IconsOnFilledButtonsFollowTheSwitch)
{
    const auto switchTo = [](bool dark) {
        OrvuTheme::installApplication(
            std::make_shared<const OrvuThemeData>(AppTheme::monochrome(dark ? Brightness::dark : Brightness::light)));
        test::spin(std::chrono::milliseconds(50));
    };
    // Takes the first fully opaque pixel, row by row from the top. Softened edge pixels have a
    // lower alpha and are passed over, so they cannot blur the comparison.
    const auto iconColour = [](const QPushButton* button) {
        const QImage image = button->icon().pixmap(button->iconSize()).toImage();
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qAlpha(image.pixel(x, y)) == 255) {
                    return QColor(image.pixel(x, y));
                }
            }
        }
        return QColor();
    };
    struct Case {
        const char* name;
        std::function<std::unique_ptr<QWidget>()> open;
        const char* button;
    };
    const QList<Case> cases {
        { "retry",
            [] {
                StudyDocumentPane::Inputs inputs;
                inputs.preparation = [] {
                    return SharedTask<AssistantStudyDocumentCopy>([]() -> QCoro::Task<AssistantStudyDocumentCopy> {
                        throw OrvuError(QStringLiteral("课件读取失败（HTTP 404）。"));
                        // Never reached, but its presence makes the lambda a coroutine: the error
                        // is then kept in the task for whoever awaits it, instead of leaving the
                        // call at once.
                        co_return AssistantStudyDocumentCopy {};
                    }());
                };
                return std::make_unique<StudyDocumentPane>(inputs);
            },
            "study-document-retry" },
        { "reorganise",
            [] {
                auto panel = std::make_unique<StudyOrganizationPanel>(StudyOrganizationPanel::Handlers {});
                StudyOrganizationPanel::State state;
                state.pageLabel = QStringLiteral("第 1 页 / 共 3 页");
                state.text = QStringLiteral("## 熵");
                panel->apply(state);
                return std::unique_ptr<QWidget>(std::move(panel));
            },
            "study-organization-button" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        switchTo(false);
        const std::unique_ptr<QWidget> pane = c.open();
        pane->resize(600, 300);
        pane->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
        QPushButton* button = nullptr;
        // The button may appear only after the pane has dealt with its failed preparation, so it
        // is polled for and its pointer kept for the checks below.
        ASSERT_TRUE(test::waitUntil([&] {
            button = pane->findChild<QPushButton*>(QString::fromLatin1(c.button));
            return button != nullptr;
        }));
        for (const bool dark : { true, false }) {
            switchTo(dark);
            // The same button is measured after both switches, and the expected colour is read
            // from its current theme, so no colour value is fixed here.
            EXPECT_EQ(iconColour(button).name(), OrvuTheme::of(button).colorScheme.onPrimary.name())
                << (dark ? "dark" : "light");
        }
    }
}

} // namespace
} // namespace orvu
