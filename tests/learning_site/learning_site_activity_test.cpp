/*
 * Checks how a course module is turned into something the user can see and open: its kind, label
 * and icon, its addresses, the timeline item made up for it, and the page it leads to. The first
 * tests call free functions on hand-built modules. The routing test needs a signed-in session and
 * a real navigator, because openCourseModule is a coroutine that goes on until the page it opened
 * is closed.
 */
#include "pages/learning_site/folder_detail_page.h"
#include "pages/learning_site/learning_site_activity.h"
#include "pages/learning_site/timeline_detail_page.h"
#include "pages/web/web_mirror_page.h"

#include "session/session_test_support.h"
#include "theme/orvu_icons.h"
#include "widgets/orvu_navigator.h"

#include <QFontMetrics>
#include <QHash>

namespace orvu {
namespace {

using namespace std::chrono_literals;
using test::spin;
using test::waitUntil;
namespace A = LearningSiteActivity;

// An instance of 0 stands for a module without an instance id, and an empty url for one without an
// address; both make the code under test fall back to the module id.
CourseModule module(const QString& type, qint64 id = 55, qint64 instance = 0, const QString& url = {})
{
    CourseModule m;
    m.id = id;
    m.instanceId = instance;
    m.name = QStringLiteral("活动 ") + type;
    m.modName = type;
    m.url = url;
    return m;
}

CourseSummary course()
{
    CourseSummary c;
    c.id = 7;
    c.fullName = QStringLiteral("数据结构");
    return c;
}

TEST(LearningSiteActivityKinds, keysLabelsAndLooks)
{
    struct Case {
        const char* type;
        const char* key;
        const char* label;
    };
    // Key and label follow different rules. The key folds variants together: "Assignment " becomes
    // assign and "mod_page" becomes page. The label is translated only when the trimmed,
    // lower-case type is a known name itself, so " QUIZ " gets its Chinese label while "Assignment
    // " is shown as typed, without the space. Compound names show which match wins:
    // "resourcefolder" is a resource, not a folder, and "pageurl" is a page, not a url.
    for (const Case& c : { Case { "assign", "assign", "作业" }, Case { "Assignment ", "assign", "Assignment" },
             Case { " QUIZ ", "quiz", "测验" }, Case { "forum", "forum", "论坛" },
             Case { "resource", "resource", "资源" }, Case { "resourcefolder", "resource", "resourcefolder" },
             Case { "folder", "folder", "文件夹" }, Case { "choice", "choice", "投票" },
             Case { "mediasite", "mediasite", "视频" }, Case { "url", "url", "链接" },
             Case { "mod_page", "page", "mod_page" }, Case { "pageurl", "page", "pageurl" },
             Case { "Lesson", "lesson", "Lesson" }, Case { "  ", "", "活动" } }) {
        EXPECT_EQ(A::normalizeActivityTypeKey(QString::fromUtf8(c.type)), QString::fromUtf8(c.key)) << c.type;
        EXPECT_EQ(A::activityLabel(QString::fromUtf8(c.type)), QString::fromUtf8(c.label)) << c.type;
    }
    EXPECT_EQ(A::activityIconSpec(QStringLiteral("assign")), (ActivityIconSpec { 0xE85D, 0xFFDB2777, 0xFFFCE7F3 }));
    EXPECT_EQ(A::activityIconSpec(QStringLiteral("page")), (ActivityIconSpec { 0xE873, 0xFF334155, 0xFFF1F5F9 }));
    EXPECT_EQ(A::activityIconSpec(QStringLiteral("resource")).glyph, A::activityIconSpec(QStringLiteral("page")).glyph);
    // A kind without a look of its own gets the fallback, which is also what an empty key gets.
    EXPECT_EQ(A::activityIconSpec(QStringLiteral("lesson")), (ActivityIconSpec { 0xE87B, 0xFF166534, 0xFFF0FDF4 }));
    EXPECT_EQ(A::activityIconSpec(QString()), A::activityIconSpec(QStringLiteral("lesson")));
}

// Every kind draws a glyph the shipped icon font has, and only resource and page share one.
TEST(LearningSiteActivityKinds, eachKindHasItsOwnGlyphInTheIconFont)
{
    // Without the font the metrics below would describe some substitute font, so the test stops
    // here.
    ASSERT_TRUE(OrvuIcons::available());
    const QFontMetrics metrics(OrvuIcons::font(24));
    QHash<char32_t, QString> owners;
    // The key "page" is left out because it shares the glyph of "resource" and would fail the
    // uniqueness check; "lesson" stands for the fallback look.
    for (const char* key :
        { "assign", "quiz", "forum", "resource", "folder", "choice", "mediasite", "url", "lesson" }) {
        const char32_t glyph = A::activityIconSpec(QString::fromLatin1(key)).glyph;
        EXPECT_TRUE(metrics.inFontUcs4(uint(glyph))) << key << " 0x" << std::hex << uint(glyph);
        // Looked up before the insert, so the message can name the kind that took the glyph first.
        EXPECT_FALSE(owners.contains(glyph)) << key << " shares its glyph with " << owners.value(glyph).toStdString();
        owners.insert(glyph, QString::fromLatin1(key));
    }
}

TEST(LearningSiteActivityAddresses, viewAbsoluteAndActionUrls)
{
    const QString base = QStringLiteral("https://lms.campus.test");
    // A url of blanks counts as none, and the path is then built from the type and the module id;
    // a real url is only trimmed.
    EXPECT_EQ(A::moduleViewUrl(module(QStringLiteral("quiz"), 9, 0, QStringLiteral("  "))),
        QStringLiteral("/mod/quiz/view.php?id=9"));
    EXPECT_EQ(A::moduleViewUrl(module(QStringLiteral("quiz"), 9, 0, QStringLiteral(" https://lms.campus.test/x "))),
        QStringLiteral("https://lms.campus.test/x"));
    // A relative path is joined to the base with exactly one slash, whether or not it starts with
    // one. A blank address stays empty instead of turning into the site's front page.
    for (const auto& [in, out] : QList<std::pair<QString, QString>> { { QStringLiteral("  "), QString() },
             { QStringLiteral("http://a.test/x"), QStringLiteral("http://a.test/x") },
             { QStringLiteral("/mod/x"), base + QStringLiteral("/mod/x") },
             { QStringLiteral("mod/x"), base + QStringLiteral("/mod/x") } }) {
        EXPECT_EQ(A::resolveAbsoluteUrl(in, base), out) << in.toStdString();
    }

    struct Action {
        QList<QString> files;
        QString moduleUrl;
        QString expected;
    };
    // The first file with a non-blank url wins, then the module's own url, then the view path,
    // which stays relative. A file url loses its "/webservice" part and its token parameter while
    // other parameters stay: "?token=abc&forcedownload=1" becomes "?forcedownload=1", and the
    // question mark goes too when nothing is left. The parameter name is matched by case, so
    // "Token=x" is kept.
    const QList<Action> actions {
        { { QStringLiteral(" "),
              QStringLiteral("/webservice/pluginfile.php/12/mod_resource/content/1/a.pdf?token=abc&forcedownload=1") },
            {}, base + QStringLiteral("/pluginfile.php/12/mod_resource/content/1/a.pdf?forcedownload=1") },
        { { QStringLiteral("/webservice/pluginfile.php/12/a.pdf?token=abc") }, {},
            base + QStringLiteral("/pluginfile.php/12/a.pdf") },
        { { QStringLiteral("https://files.campus.test/webservice/pluginfile.php/1/b.pdf?Token=x") }, {},
            QStringLiteral("https://files.campus.test/pluginfile.php/1/b.pdf?Token=x") },
        { {}, QStringLiteral("https://lms.campus.test/mod/resource/view.php?id=55"),
            QStringLiteral("https://lms.campus.test/mod/resource/view.php?id=55") },
        { {}, {}, QStringLiteral("/mod/resource/view.php?id=55") },
    };
    for (const Action& a : actions) {
        CourseModule m = module(QStringLiteral("resource"), 55, 0, a.moduleUrl);
        for (const QString& url : a.files) {
            CourseModuleContent content;
            content.fileUrl = url;
            m.contents.append(content);
        }
        EXPECT_EQ(A::resourceActionUrl(m, base), a.expected);
    }
}

TEST(LearningSiteActivityItems, syntheticItemsOpenTheActivityPage)
{
    // The capital letter and trailing space show which fields take the type as it came and which
    // take the normalised key.
    CourseModule assign = module(QStringLiteral("Assignment "), 55, 0);
    CourseModuleDate opened;
    opened.dataId = QStringLiteral("allowsubmissionsfromdate");
    opened.timestamp = 1764547200;
    CourseModuleDate due;
    due.dataId = QStringLiteral("duedate");
    due.timestamp = 1767225600;
    assign.dates = { opened, due };
    const TimelineItem item = A::syntheticItem(course(), assign);
    // The item's id is the module id negated: module 55 gives -55.
    EXPECT_EQ(item.id, -55);
    EXPECT_EQ(item.eventTypeText, QStringLiteral("作业截止"));
    EXPECT_EQ(item.moduleName, QStringLiteral("Assignment "));
    EXPECT_EQ(item.activityType, QStringLiteral("Assignment "));
    EXPECT_EQ(item.instanceId, 55) << "no instance id: the course-module id";
    EXPECT_EQ(item.time, Instant::fromUnixSeconds(1764547200)) << "the first date, not the due date";
    // The path carries the raw type, space included, whereas the event text above was chosen by
    // the normalised key.
    EXPECT_EQ(item.url, QStringLiteral("/mod/Assignment /view.php?id=55"));
    EXPECT_EQ(item.courseId, 7);
    EXPECT_EQ(item.courseName, QStringLiteral("数据结构"));

    // Only the assignment gets a worded event text here; a forum shows its normalised key. With an
    // instance id present, 8 is used instead of the module id 3.
    EXPECT_EQ(A::syntheticItem(course(), module(QStringLiteral("Forum"), 3, 8)).eventTypeText, QStringLiteral("forum"));
    EXPECT_EQ(A::syntheticItem(course(), module(QStringLiteral("forum"), 3, 8)).instanceId, 8);

    // This item comes from constants and the base address alone, without a module, and has no
    // time.
    const TimelineItem news = A::siteAnnouncementsItem(QStringLiteral("https://lms.campus.test"));
    EXPECT_EQ(news.id, -78);
    EXPECT_EQ(news.instanceId, 78);
    EXPECT_EQ(news.courseId, 1);
    EXPECT_EQ(news.url, QStringLiteral("https://lms.campus.test/mod/forum/view.php?id=78"));
    EXPECT_EQ(news.moduleName, QStringLiteral("forum"));
    EXPECT_FALSE(news.time);
}

// Adds nothing to the session fixture; it only gives the routing test a suite name of its own.
class LearningSiteRoutingTest : public test::SessionTest { };

TEST_F(LearningSiteRoutingTest, modulesOpenTheirPages)
{
    signedIn();
    OrvuNavigator navigator;
    auto* root = new QWidget;
    navigator.setRootPage(root);
    navigator.resize(600, 700);
    navigator.show();

    const QString site = QStringLiteral("https://lms.campus.test/mod/x/view.php?id=55");
    struct Case {
        QString type;
        const char* page; // class name of the page on top
        bool resourceAction;
    };
    // "resourcefolder" opens the folder page although its key is "resource", so routing does not
    // go by that key alone. Assignment, forum and mediasite open the detail page; the remaining
    // kinds open the web page.
    const QList<Case> cases { { QStringLiteral("folder"), "orvu::FolderDetailPage", false },
        { QStringLiteral("resourcefolder"), "orvu::FolderDetailPage", false },
        { QStringLiteral("assign"), "orvu::TimelineDetailPage", false },
        { QStringLiteral("forum"), "orvu::TimelineDetailPage", false },
        { QStringLiteral("mediasite"), "orvu::TimelineDetailPage", false },
        { QStringLiteral("resource"), "orvu::WebMirrorPage", true },
        { QStringLiteral("quiz"), "orvu::WebMirrorPage", false },
        { QStringLiteral("url"), "orvu::WebMirrorPage", false },
        { QStringLiteral("page"), "orvu::WebMirrorPage", false },
        { QStringLiteral("choice"), "orvu::WebMirrorPage", false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type.toStdString());
        CourseModule m = module(c.type, 55, 0, site);
        CourseModuleContent content;
        content.fileUrl = QStringLiteral("https://lms.campus.test/webservice/pluginfile.php/1/a.pdf?token=t");
        // Each kind gets the same file, which shows that only a resource takes its action address
        // from it; the others keep the module's own address.
        m.contents = { content };
        bool ended = false;
        // The closure needs a name: a lambda coroutine reads its captures from the closure object,
        // which must outlive the suspended coroutine.
        auto run = [&]() -> QCoro::Task<> {
            co_await A::openCourseModule(root, controller.get(), course(), m);
            ended = true;
        };
        auto task = run();
        spin(20ms);
        QWidget* top = navigator.currentPage();
        ASSERT_TRUE(top);
        // The meta-object gives the class name with its namespace, hence the "orvu::" in the
        // table.
        EXPECT_STREQ(top->metaObject()->className(), c.page);
        if (auto* detail = qobject_cast<TimelineDetailPage*>(top)) {
            EXPECT_EQ(detail->pageTitle(), QStringLiteral("活动 ") + c.type + QStringLiteral(" · Timeline"));
        }
        if (auto* web = qobject_cast<WebMirrorPage*>(top)) {
            EXPECT_EQ(web->shownAddress(), site);
            EXPECT_EQ(web->actionAddress(),
                c.resourceAction ? QStringLiteral("https://lms.campus.test/pluginfile.php/1/a.pdf") : site);
        }
        // The coroutine is still waiting while the page is open, and closing the page lets it
        // finish. The wait after the pop matters too: the coroutine refers to locals of this
        // round, which must not go away before it ends.
        EXPECT_FALSE(ended);
        navigator.pop();
        ASSERT_TRUE(waitUntil([&] { return ended; }));
    }
}

} // namespace
} // namespace orvu
