/*
 * Drives the teacher detail page through a real window and a fake server: opening it by name,
 * following its links, laying out a profile, loading a portrait and reaching it from the schedule
 * tab. A test first queues or routes the server's answers, then starts the action and turns the
 * event loop until the window depth, a loading flag or a result changes. The window, the session
 * controller and the fake server are inherited from the fixture's base and shared by the steps of
 * one test. Table-driven tests therefore undo each case's traces, such as an open page, a toast or
 * a recorded link, before the next case starts.
 */
#include "pages/campus/official_teacher_detail_page.h"

#include "campus_test_support.h"
#include "core/detach.h"
#include "pages/campus/campus_directory_widgets.h"
#include "pages/home/home_session_source.h"
#include "pages/page_top_bar.h"
#include "pages/schedule/schedule_page.h"
#include "pages/shell/app_shell_inputs.h"
#include "pages/shell/root_shell_page.h"
#include "pages/web/official_web_page.h"
#include "widgets/orvu_text.h"

#include <QBuffer>
#include <QPushButton>

#include <gtest/gtest.h>

namespace orvu {
namespace {

using namespace std::chrono_literals;
using test::click;
using test::directoryTeacher;
using test::FakeResponse;

const QString kTeachers = QStringLiteral("/v1/directory/public/teachers");

// Puts an empty root page into the window, so a depth of 0 means nothing has been opened on top of
// it. The root also serves as the context widget for the calls that open pages or links.
class TeacherDetailPageTest : public test::CampusDirectoryTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, since the window used below belongs to the base.
        CampusDirectoryTest::SetUp();
        make();
        root = new QWidget();
        window.setRootPage(root);
        // A width of 1000 gives the wide identity layout; the layout test later shrinks the window
        // to 520 to get the narrow one.
        showWindow(1000, 800);
    }

    // The total stays 2 however many items are passed. The one-item cases thus also show that the
    // outcome follows from the items and not from the total.
    FakeResponse answer(Json items) { return FakeResponse::json({ { "items", std::move(items) }, { "total", 2 } }); }

    QWidget* root = nullptr;
};

TEST_F(TeacherDetailPageTest, openingByNameNeedsExactlyOneExactMatch)
{
    // A case fills either toast or shown. An empty shown means that no page may open, and the loop
    // uses it to choose the failure branch.
    struct Case {
        const char* name;
        FakeResponse response;
        QString toast;
        QString shown;
    };
    // The first case holds a longer name that merely begins with the one searched for, and it must
    // not count as a match. In the second the name is quite different, but the service's own
    // "exact" mark is enough to open the page.
    const QList<Case> cases {
        { "one exact of two",
            answer(
                Json::array({ directoryTeacher("王小明明", "a@orvu.edu"), directoryTeacher("王小明", "b@orvu.edu") })),
            {}, QStringLiteral("b@orvu.edu") },
        { "marked exact by the service",
            answer(Json::array({ directoryTeacher("Wang", "c@orvu.edu", Json::array(), "exact") })), {},
            QStringLiteral("c@orvu.edu") },
        { "two exact",
            answer(Json::array({ directoryTeacher("王小明", "a@orvu.edu"), directoryTeacher("王晓明", "b@orvu.edu") })),
            QStringLiteral("教师姓名存在多个匹配"), {} },
        { "none", answer(Json::array({ directoryTeacher("王小明明", "a@orvu.edu") })),
            QStringLiteral("未找到对应教师档案"), {} },
        { "a failed search", FakeResponse::withStatus(404), QStringLiteral("教师档案加载失败"), {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A toast left from the case before could be read as this one's, so it is hidden and given
        // 200 ms to go.
        OrvuToast::hide(&window);
        test::spin(200ms);
        makers.server().enqueue("GET", kTeachers, c.response);
        std::optional<bool> result;
        // The call finishes only when the opened page is closed, so awaiting it here would block
        // the test. It runs detached and reports through the pointer. The values are passed as
        // parameters because a coroutine keeps its parameters in its own frame, whereas captures
        // would vanish with the temporary lambda. Both branches wait for the result before the
        // variable it points to goes out of scope.
        detach([](QWidget* context, AppSessionController* session, std::optional<bool>* out) -> QCoro::Task<> {
            auto opening = openOfficialTeacherByName(context, session, QStringLiteral(" 王小明 "));
            *out = co_await std::move(opening);
        }(root, controller.get(), &result));
        // A failed opening finishes by itself with false, shows its toast and leaves the window at
        // depth 0.
        if (c.shown.isEmpty()) {
            ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
            EXPECT_FALSE(*result);
            EXPECT_EQ(toastText(), c.toast);
            EXPECT_EQ(window.depth(), 0);
            continue;
        }
        ASSERT_TRUE(test::waitUntil([&] { return window.depth() == 1; }));
        auto* page = qobject_cast<OfficialTeacherDetailPage*>(window.currentPage());
        ASSERT_TRUE(page);
        // The email tells apart teachers whose names are alike, so it proves which item was
        // picked.
        EXPECT_EQ(page->profile().email, c.shown);
        EXPECT_EQ(page->property("routeName").toString(), QStringLiteral("OfficialTeacherDetailPage"));
        // The call ends when the page is closed.
        test::spin(20ms);
        EXPECT_FALSE(result.has_value());
        // Closing the page lets the detached call finish with true, and it returns the window to
        // depth 0 for the next case.
        window.pop();
        ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
        EXPECT_TRUE(*result);
    }
    // The blanks around the name were trimmed before sending: the three characters become nine
    // percent-encoded bytes with no encoded space at either end. The search asks for the first 20
    // entries.
    EXPECT_EQ(makers.server().lastRequest()->rawQuery, "q=%E7%8E%8B%E5%B0%8F%E6%98%8E&offset=0&limit=20");
}

TEST_F(TeacherDetailPageTest, linksOpenInsideForTheUniversityOutsideForOtherHttpsAndNotAtAllOtherwise)
{
    struct Case {
        QString url;
        bool inApp;
        bool external;
    };
    // The host must be orvu.edu itself or lie below it after a dot, so evil-orvu.edu counts as a
    // foreign host although it ends in the same letters. The scheme matters as well: plain http is
    // refused even for a university host.
    const QList<Case> cases {
        { QStringLiteral("https://sci.orvu.edu/people/wang"), true, false },
        { QStringLiteral("https://orvu.edu/"), true, false },
        { QStringLiteral("https://scholar.example.org/wang"), false, true },
        { QStringLiteral("https://evil-orvu.edu/"), false, true },
        { QStringLiteral("http://sci.orvu.edu/people/wang"), false, false },
        { QStringLiteral("file:///etc/passwd"), false, false },
        { QStringLiteral("javascript:alert(1)"), false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        // The list collects addresses across cases, so it is emptied to compare this case's alone.
        externallyOpened.clear();
        test::await(openTeacherLink(root, controller.get(), { QStringLiteral("主页"), c.url }));
        test::spin(20ms);
        auto* web = qobject_cast<OfficialWebPage*>(window.currentPage());
        // With no web page opened the cast gives null, which is the expected result for both
        // external and refused links.
        EXPECT_EQ(web != nullptr, c.inApp);
        if (web) {
            EXPECT_EQ(web->title(), QStringLiteral("主页"));
            EXPECT_EQ(web->url(), c.url);
            // A page left open would be taken for the next case's result.
            window.pop();
            test::spin(20ms);
        }
        // Comparing the whole list also catches a link that is opened twice, or one opened both
        // inside and outside.
        EXPECT_EQ(externallyOpened, c.external ? QList<QUrl> { QUrl(c.url) } : QList<QUrl> {});
    }
}

TEST_F(TeacherDetailPageTest, thePageShowsIdentityLinksTextsAndSections)
{
    // The profile mixes full and missing parts on purpose: an appointment without an address, a
    // section item with neither title nor link, and no cross appointments at all.
    const Json profile = Json::parse(R"({
        "name": "王小明", "name_en": "Xiaoming Wang", "email": "xm.wang@orvu.edu", "title": "教授",
        "position": "系主任", "office": "格物楼 T3-612", "telephone": "0755-8801 2312",
        "unit_names": ["理学院", "物理系"], "photo_url": "file:///etc/hosts",
        "academic_cn": "凝聚态物理，量子材料。", "academic_en": "Condensed matter physics and quantum materials.",
        "education_cn": "物理学博士，2010。", "education_en": "",
        "timetable": {"name": "本学期课表", "url": "https://sci.orvu.edu/timetable/wang"},
        "primary_appointments": [{"name": "物理系主任", "url": ""}],
        "profile_links": [{"name": "课题组主页", "url": "https://lab.example.org"}],
        "sections": [{"name": "代表性论文", "type": "list", "items": [
            {"title": "Topological phases", "content": "Phys. Rev. B 100, 2019.", "link": "https://doi.example.org/1"},
            {"title": "", "content": "Nature Physics 15, 2020.", "link": ""}]}]})");
    auto* page = new OfficialTeacherDetailPage(controller.get(), OfficialTeacherProfile::fromJson(profile), {});
    auto pushed = window.push(page);
    test::spin(50ms);
    EXPECT_EQ(page->topBar()->titleText()->text(), QStringLiteral("王小明"));
    EXPECT_TRUE(page->isIdentityWide());
    EXPECT_EQ(page->findChild<OrvuText*>(QStringLiteral("teacher-name-en"))->text(), QStringLiteral("Xiaoming Wang"));
    // The position is placed before the academic title, and the unit names are joined with the
    // same dot.
    EXPECT_EQ(page->findChild<OrvuText*>(QStringLiteral("teacher-title"))->text(), QStringLiteral("系主任 · 教授"));
    EXPECT_EQ(page->findChild<OrvuText*>(QStringLiteral("teacher-units"))->text(), QStringLiteral("理学院 · 物理系"));
    // A file: photo is never read: the tile stays.
    auto* portrait = page->findChild<TeacherPortrait*>(QStringLiteral("teacher-portrait"));
    ASSERT_TRUE(test::waitUntil([&] { return !portrait->isLoading(); }));
    EXPECT_FALSE(portrait->showsPhoto());
    // Each link group is found by a name that ends in its heading. The timetable forms a group of
    // its own, and a group without entries is not built.
    EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("teacher-links-时间表")));
    EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("teacher-links-主要任职")));
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("teacher-links-交叉任职")));
    // A link without an address is shown but cannot be used.
    for (DirectoryContactChip* chip : page->findChildren<DirectoryContactChip*>()) {
        if (chip->text() == QStringLiteral("物理系主任")) {
            EXPECT_FALSE(chip->isEnabled());
        }
    }
    // Two items are listed but only the first has a link, hence one button.
    EXPECT_EQ(page->findChildren<QPushButton*>(QStringLiteral("teacher-section-link")).size(), 1);
    // The classmates' reviews of this teacher sit in the slot and load at once.
    auto* reviews = page->reviewsSlot()->findChild<TeacherReviewsSection*>();
    ASSERT_TRUE(reviews);
    EXPECT_EQ(reviews->inputs().teacher.reviewKey(), page->profile().reviewKey());
    EXPECT_TRUE(reviews->inputs().username.isEmpty());
    EXPECT_TRUE(test::waitUntil([&] { return !reviews->isLoading(); }));
    // The path is built from the profile's own key, so the count shows that the section asked for
    // this teacher, and did so exactly once.
    EXPECT_EQ(makers.server().requestCount(QStringLiteral("/v1/directory/public/teachers/")
                  + page->profile().reviewKey() + QStringLiteral("/reviews")),
        1);
    shot(page, QStringLiteral("teacher-detail"));

    // Narrow: the portrait goes above the texts.
    window.resize(520, 800);
    test::spin(50ms);
    EXPECT_FALSE(page->isIdentityWide());
    shot(page, QStringLiteral("teacher-detail-narrow"));
    // The wide size is restored before the page is closed, so the second profile is shown under
    // the first one's starting conditions.
    window.resize(1000, 800);
    window.pop();
    test::spin(20ms);

    // An English name only is shown once.
    auto* english = new OfficialTeacherDetailPage(
        controller.get(), OfficialTeacherProfile::fromJson({ { "name_en", "John Smith" } }), {});
    auto second = window.push(english);
    test::spin(30ms);
    EXPECT_EQ(english->topBar()->titleText()->text(), QStringLiteral("John Smith"));
    EXPECT_EQ(english->findChild<OrvuText*>(QStringLiteral("teacher-name"))->text(), QStringLiteral("John Smith"));
    // With no Chinese name the English one moves up to the main line, and the secondary line is
    // not created at all.
    EXPECT_FALSE(english->findChild<OrvuText*>(QStringLiteral("teacher-name-en")));
}

TEST_F(TeacherDetailPageTest, portraitsLoadOverHttpsAndFallBackToTheTile)
{
    // A real picture is encoded in memory, so the good case needs no file on disk.
    QImage photo(40, 60, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "PNG");
    makers.server().route("GET", QStringLiteral("/photos/wang.png"), FakeResponse::withStatus(200, png, "image/png"));
    makers.server().route(
        "GET", QStringLiteral("/photos/broken.png"), FakeResponse::withStatus(200, "not an image", "image/png"));
    struct Case {
        QString url;
        bool photo;
    };
    // The broken picture has a good status and an image content type, so only decoding can reveal
    // it. The data: address carries the very bytes that succeed in the first case, which means it
    // is turned down for its scheme and not for its content.
    const QList<Case> cases {
        { makers.baseUrl() + QStringLiteral("/photos/wang.png"), true },
        { makers.baseUrl() + QStringLiteral("/photos/broken.png"), false },
        { makers.baseUrl() + QStringLiteral("/photos/missing.png"), false },
        { QStringLiteral("file:///etc/hosts"), false },
        { QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64()), false },
    };
    for (const Case& c : cases) {
        // The data: address holds the whole picture in base64, so the trace is cut to 60
        // characters.
        SCOPED_TRACE(c.url.left(60).toStdString());
        OfficialTeacherProfile profile;
        profile.name = QStringLiteral("王小明");
        profile.photoUrl = c.url;
        TeacherPortrait portrait(profile, 64);
        // Loading also ends when the photo is refused or fails, so the flag tells nothing about
        // success; showsPhoto() does.
        ASSERT_TRUE(test::waitUntil([&] { return !portrait.isLoading(); }));
        EXPECT_EQ(portrait.showsPhoto(), c.photo);
    }
}

TEST_F(TeacherDetailPageTest, theScheduleTabsTeacherLinkOpensTheDetailPageThroughTheShell)
{
    makers.server().enqueue("GET", kTeachers, answer(Json::array({ directoryTeacher("李雷", "li.lei@orvu.edu") })));
    AppShellInputs inputs;
    inputs.session = controller.get();
    auto* schedule = qobject_cast<SchedulePage*>(RootShellPage::buildTabPage(AppTab::schedule, inputs));
    ASSERT_TRUE(schedule);
    // The schedule page takes the place of the fixture's root, so the teacher page is pushed on
    // top of it and the depth becomes 1.
    window.setRootPage(schedule);
    test::spin(30ms);
    // The call is detached so that the test can go on and look at the page it opens.
    detach(schedule->openTeacherProfile(QStringLiteral("李雷")));
    ASSERT_TRUE(test::waitUntil([&] { return window.depth() == 1; }));
    auto* page = qobject_cast<OfficialTeacherDetailPage*>(window.currentPage());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->profile().email, QStringLiteral("li.lei@orvu.edu"));
    window.pop();
    test::spin(20ms);
}

} // namespace
} // namespace orvu
