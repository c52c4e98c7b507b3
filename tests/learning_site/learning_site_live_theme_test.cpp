/*
 * Opens each of the learning site's surfaces under the light theme, switches the theme while it is
 * on screen, and looks for colours left over from the old one. A table of openers feeds one loop,
 * so each surface goes through the same steps: build, check, dark, check, light, check. The pages
 * stay stacked on one navigator, and the session, the site's data and the fixed clock are shared
 * by the whole run. Each check also saves a screenshot.
 */
#include "core/clock.h"
#include "pages/learning_site/course_detail_page.h"
#include "pages/learning_site/course_download_dialogs.h"
#include "pages/learning_site/folder_detail_page.h"
#include "pages/learning_site/ivelta_page.h"
#include "pages/learning_site/timeline_detail_page.h"
#include "state/assistant/assistant_context_coordinator.h"
#include "widgets/orvu_navigator.h"

#include "session/session_test_support.h"
#include "support/live_theme_check.h"
#include "support/screenshots.h"

#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace orvu {
namespace {

using namespace std::chrono_literals;
using test::FakeMoodleSite;
using test::spin;

// 2026-03-10 10:00 UTC, a day before the site's assignment is due.
constexpr qint64 kNow = 1773136800;

using LearningSiteLiveThemeTest = test::SessionTest;

// The learning site's tab, an assignment's details, a course, a folder and the course download's
// choice, built in the light theme and switched live to dark and back: every text stays readable and
// every rule takes the new border.
TEST_F(LearningSiteLiveThemeTest, thePagesTakeTheNewColoursBothWays)
{
    // The event, the course module and the assignment describe one thing, so their ids have to
    // agree: instance 31, module 71, course 7. If one is changed alone, the details page can no
    // longer find its assignment.
    site.events = { FakeMoodleSite::event(
        501, QStringLiteral("作业一"), QStringLiteral("assign"), kNow + 86400, 7, QStringLiteral("高等数学"), 31, 71) };
    site.courseModules
        = { FakeMoodleSite::courseModule(71, QStringLiteral("assign"), 31, 7, QStringLiteral("作业一")) };
    site.assignments = { FakeMoodleSite::assignment(31, 71, 7, QStringLiteral("作业一")) };
    // Starts from the plain module answer and sets its contents and dates to empty lists.
    const auto module = [](qint64 id, const char* modName, const char* name) {
        Json m = FakeMoodleSite::courseModule(id, QString::fromLatin1(modName), 0, 7, QString::fromUtf8(name));
        m["contents"] = Json::array();
        m["dates"] = Json::array();
        return m;
    };
    // A single section with two modules gives the course page a heading and rows whose colours can
    // be checked.
    site.courseContents.insert(7,
        Json::array({ Json { { "id", 101 }, { "name", "第一周" }, { "visible", 1 }, { "summary", "" },
            { "summaryformat", 1 }, { "section", 1 }, { "uservisible", true },
            { "modules", Json::array({ module(80, "forum", "公告"), module(84, "quiz", "小测") }) } } }));
    // The site's answers are in place before this, so what is loaded at sign-in or later already
    // sees them.
    signedIn();
    OrvuNavigator navigator;
    AssistantContextCoordinator assistantContext;
    // Installed before the first page is opened, so that pages can find the coordinator from the
    // moment they are shown.
    AssistantContextScope::install(&navigator, &assistantContext, nullptr);
    navigator.setRootPage(new QWidget);
    navigator.resize(1280, 860);
    navigator.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&navigator));
    // With the clock held at kNow the assignment stays one day ahead, whatever the real date is.
    auto clock = std::make_shared<FixedClock>(Instant::fromUnixSeconds(kNow));

    // Repeats the site's event 501 by hand, because the details page is opened directly and not
    // from the list.
    TimelineItem item;
    item.id = 501;
    item.name = QStringLiteral("作业一");
    item.moduleName = QStringLiteral("assign");
    item.activityType = QStringLiteral("assign");
    item.courseName = QStringLiteral("高等数学");
    item.courseId = 7;
    item.instanceId = 31;
    item.time = Instant::fromUnixSeconds(kNow + 86400);
    CourseSummary course;
    course.id = 7;
    course.fullName = QStringLiteral("高等数学");
    CourseModule folder;
    folder.id = 57;
    folder.instanceId = 12;
    folder.name = QStringLiteral("讲义");
    folder.modName = QStringLiteral("folder");
    for (const char* name : { "第一讲.pdf", "第二讲.pdf" }) {
        CourseModuleContent file;
        file.fileName = QString::fromUtf8(name);
        file.fileUrl = QStringLiteral("/webservice/pluginfile.php/9/mod_folder/content/0/x.pdf?forcedownload=1");
        file.fileSize = 2048;
        file.mimeType = QStringLiteral("application/pdf");
        folder.contents.append(file);
    }

    struct Page {
        const char* name;
        std::function<QWidget*()> open;
    };
    // Both tasks are kept outside the loop because the pages and the dialog stay open after their
    // opener has returned.
    std::optional<QCoro::Task<QVariant>> pushed;
    std::optional<QCoro::Task<std::optional<QList<CourseDownloadFile>>>> asking;
    // Each opener returns the widget that is to be searched for stale colours, not necessarily the
    // one it created.
    const QList<Page> pages {
        { "ivelta",
            [&]() -> QWidget* {
                IveltaPageOptions options;
                options.preferences = preferences;
                options.clock = clock;
                auto* page = new IveltaPage(
                    controller.get(), [] {}, options);
                // This page becomes the root; the later ones are pushed above it and are not
                // popped between rounds.
                navigator.setRootPage(page);
                return page;
            } },
        { "timeline",
            [&]() -> QWidget* {
                auto* page = new TimelineDetailPage(controller.get(), item, std::nullopt, {}, false, {}, {});
                pushed = navigator.push(page);
                return page;
            } },
        { "course",
            [&]() -> QWidget* {
                auto* page = new CourseDetailPage(controller.get(), controller->courses().first());
                pushed = navigator.push(page);
                // Checked only after loading, since the rows that come with the answer are what
                // should be tested.
                EXPECT_TRUE(test::waitUntil([&] { return !page->isLoading(); }));
                return page;
            } },
        { "folder",
            [&]() -> QWidget* {
                // Without a description the page asks the site, which does not hold it: the error box.
                auto* page = new FolderDetailPage(controller.get(), course, folder, {});
                pushed = navigator.push(page);
                return page;
            } },
        { "download",
            [&]() -> QWidget* {
                // One file and one duplicate are enough to fill the dialog with a row and a count.
                CourseDownloadPlan plan;
                plan.files = { CourseDownloadFile { QStringLiteral("https://lms.campus.test/pluginfile.php/1/a.pdf"),
                    QStringLiteral("a.pdf"), QStringLiteral("第一周"), QStringLiteral("课件"), 2048 } };
                plan.duplicateCount = 1;
                asking = CourseFileSelectionDialog::ask(&navigator, plan, AssistantCourseFileScope::all);
                // The dialog belongs to the navigator and is not returned by ask, so the whole
                // navigator is checked.
                return &navigator;
            } },
    };
    for (const Page& entry : pages) {
        SCOPED_TRACE(entry.name);
        // The starting point has to be light for each entry, or the first switch below would
        // change nothing.
        test::switchThemeLive(false);
        QWidget* page = entry.open();
        spin(400ms);
        // A check before any switch separates a page that is built with wrong colours from one
        // that fails to follow the change. Only the first ends the test.
        const QStringList built = test::staleThemeColours(page);
        ASSERT_TRUE(built.isEmpty()) << built.join(QStringLiteral("; ")).toStdString();
        // Going back to light is a test of its own: it catches colours that were taken over for
        // dark and then kept.
        for (const bool dark : { true, false }) {
            test::switchThemeLive(dark);
            QImage shot;
            const QStringList faults = test::staleThemeColours(page, &shot);
            const QString mode = dark ? QStringLiteral("dark") : QStringLiteral("light");
            shot.save(test::screenshotPath(QStringLiteral("learning_site"),
                QStringLiteral("live-%1-%2").arg(QString::fromLatin1(entry.name), mode)));
            EXPECT_TRUE(faults.isEmpty())
                << mode.toStdString() << ": " << faults.join(QStringLiteral("; ")).toStdString();
        }
    }
    // The choice is left unanswered.
    navigator.pop();
    // Closing the dialog must complete the question even without an answer; waiting for it also
    // keeps the coroutine from running on past the locals it was given.
    ASSERT_TRUE(test::waitUntil([&] { return asking && asking->isReady(); }));
}

} // namespace
} // namespace orvu
