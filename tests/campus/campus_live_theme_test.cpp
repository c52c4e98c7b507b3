/*
 * Checks that two campus pages recolour themselves while they are on screen. Each page is opened
 * in the light theme inside one navigator window, then the theme is switched and staleThemeColours
 * lists the colours on the page that do not fit; the test wants an empty list each time. The
 * fixture is the one from campus_test_support.h under another name.
 */
#include "campus_test_support.h"
#include "pages/campus/campus_directory_page.h"
#include "pages/campus/official_teacher_detail_page.h"
#include "support/live_theme_check.h"

#include <gtest/gtest.h>

#include <functional>

namespace orvu {
namespace {

using namespace std::chrono_literals;

using CampusLiveThemeTest = test::CampusDirectoryTest;

// The directory and a teacher's profile, built in the light theme, switched live to dark and back:
// every text stays readable and every rule takes the new border colour.
TEST_F(CampusLiveThemeTest, thePagesTakeTheNewColoursBothWays)
{
    make();
    // A window that follows the application's theme, as the main window does.
    OrvuNavigator host;
    host.resize(1100, 1000);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    const Json profile = Json::parse(R"({
        "name": "王小明", "name_en": "Xiaoming Wang", "email": "xm.wang@orvu.edu", "title": "教授",
        "office": "格物楼 T3-612", "unit_names": ["理学院"],
        "academic_cn": "凝聚态物理，量子材料。", "academic_en": "Condensed matter physics.",
        "sections": [{"name": "代表性论文", "type": "list", "items": [
            {"title": "Topological phases", "content": "Phys. Rev. B 100, 2019.", "link": ""},
            {"title": "", "content": "Nature Physics 15, 2020.", "link": ""}]}]})");
    // Holds the opener rather than a finished page, so each page is built only after the loop has
    // switched the theme to light.
    struct Page {
        const char* name;
        std::function<QWidget*()> open;
    };
    const QList<Page> pages {
        { "directory",
            [&]() -> QWidget* {
                auto* page = new CampusDirectoryPage(controller.get(), service());
                host.setRootPage(page);
                // EXPECT, not ASSERT: the lambda returns a widget, and ASSERT's bare return does
                // not compile there. The wait comes first because the category is clicked on the
                // loaded page.
                EXPECT_TRUE(test::waitUntil([&] { return page->state() == CampusDirectoryPage::State::ready; }));
                // The registry's card has a rule above its contact chips.
                test::click(page->categorySegment(CampusDirectoryCategory::administration));
                return page;
            } },
        { "teacher",
            [&]() -> QWidget* {
                auto* page
                    = new OfficialTeacherDetailPage(controller.get(), OfficialTeacherProfile::fromJson(profile), {});
                host.setRootPage(page);
                return page;
            } },
    };
    for (const Page& entry : pages) {
        SCOPED_TRACE(entry.name);
        test::switchThemeLive(false);
        QWidget* page = entry.open();
        test::spin(60ms);
        // A colour already wrong at build time ends the test here, so a fault found later comes
        // from the switch.
        const QStringList built = test::staleThemeColours(page);
        ASSERT_TRUE(built.isEmpty()) << built.join(QStringLiteral("; ")).toStdString();
        // Dark comes first because the page was built light; in this order both steps are real
        // changes.
        for (const bool dark : { true, false }) {
            test::switchThemeLive(dark);
            QImage shot;
            const QStringList faults = test::staleThemeColours(page, &shot);
            const QString mode = dark ? QStringLiteral("dark") : QStringLiteral("light");
            shot.save(test::screenshotPath(
                QStringLiteral("campus"), QStringLiteral("live-%1-%2").arg(QString::fromLatin1(entry.name), mode)));
            EXPECT_TRUE(faults.isEmpty())
                << mode.toStdString() << ": " << faults.join(QStringLiteral("; ")).toStdString();
        }
    }
}

} // namespace
} // namespace orvu
