/*
 * Drives a course page inside a real navigator against a fake Moodle site, and checks what it
 * displays, where its modules lead and how a batch download ends. SetUp fills course 7; open()
 * signs in if there is no controller, pushes the page and waits for its first load. The tests then
 * click widgets by object name and read the page's state, the current toast and the files in the
 * cache directory. The fixture's fields steer the page: prepare is copied by open() and must be
 * set before it, while library, openAnswer and openFails are read when the page asks. A test that
 * opens a second page drops the navigator first, and after a sign-out also the controller.
 */
#include "core/detach.h"
#include "pages/learning_site/activity_glyph_box.h"
#include "pages/learning_site/course_archive_library.h"
#include "pages/learning_site/course_detail_page.h"
#include "pages/learning_site/course_module_detail_page.h"
#include "pages/learning_site/folder_detail_page.h"
#include "pages/learning_site/learning_site_activity.h"
#include "pages/learning_site/timeline_detail_page.h"
#include "pages/web/web_mirror_page.h"
#include "services/course_archive/secure_course_archive_file_fetcher.h"
#include "services/session/native_actions.h"
#include "state/assistant/assistant_context_coordinator.h"
#include "theme/orvu_icons.h"
#include "widgets/orvu_expandable_card.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_text.h"
#include "widgets/orvu_toast.h"

#include "session/session_test_support.h"
#include "support/live_theme_check.h"
#include "support/screenshots.h"

#include <QAbstractButton>
#include <QDirIterator>
#include <QFontMetrics>
#include <QHash>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <zip.h>

namespace orvu {
namespace {

using namespace std::chrono_literals;
using test::await;
using test::FakeMoodleSite;
using test::FakeResponse;
using test::FakeWsCall;
using test::spin;
using test::waitUntil;

constexpr qint64 kDue = 1773223200; // 2026-03-11 10:00 UTC

// A resource library double that records what it was handed.
class RecordingLibrary final : public CourseArchiveLibrary {
public:
    // Records the call before it refuses, so a refused import is still counted. Each record is a
    // list of texts in parameter order: index 0 is the course name, index 1 the file count.
    QCoro::Task<Stored> importCourseArchive(QString courseName, int fileCount, QString zipFileName,
        QStringList fileNames, QString zipPath, qint64 totalBytes) override
    {
        imports.append({ courseName, QString::number(fileCount), zipFileName, fileNames.join(u','), zipPath,
            QString::number(totalBytes) });
        if (refusal) {
            throw CourseArchiveLibraryException(*refusal);
        }
        co_return Stored { QStringLiteral("/library/") + zipFileName, zipFileName };
    }
    QList<QStringList> imports;
    // When set, the next imports throw with this message; when empty, they succeed with a path
    // under /library/.
    std::optional<QString> refusal;
};

// The real service, with a step of its own after the build has returned.
class WrappingBuilder final : public CourseArchiveBuilder {
public:
    // The callback runs after each build and must not be empty, since calling an empty
    // std::function throws.
    explicit WrappingBuilder(std::function<void()> afterBuild)
        : _service(std::make_shared<SecureCourseArchiveFileFetcher>())
        , _afterBuild(std::move(afterBuild))
    {
    }
    QCoro::Task<CourseArchiveResult> build(QString courseName, QString baseUrl, QString cacheDirectory,
        QString cookieHeader, QList<CourseArchiveEntry> entries,
        std::function<void(const CourseArchiveProgress&)> onProgress, CourseArchiveActivityCheck isActive) override
    {
        auto building = _service.build(
            courseName, baseUrl, cacheDirectory, cookieHeader, entries, std::move(onProgress), std::move(isActive));
        CourseArchiveResult result = co_await std::move(building);
        // Stored before the callback and before the page sees the result, so a test can find the
        // ZIP even when the page discards it.
        lastPath = result.path;
        _afterBuild();
        co_return result;
    }
    void dispose() override { _service.dispose(); }
    QString lastPath;

private:
    CourseArchiveService _service;
    std::function<void()> _afterBuild;
};

// Returns the content of each entry by name, in name order. An archive that does not open adds a
// test failure and gives an empty map, so the caller's size check fails too.
std::map<QString, QByteArray> readZip(const QString& path)
{
    std::map<QString, QByteArray> entries;
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!archive) {
        ADD_FAILURE() << "not a ZIP: " << path.toStdString();
        return entries;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, zip_uint64_t(i), 0, &stat);
        // libzip reports the uncompressed size here, so "lecture!!" needs 9 bytes however well it
        // was packed.
        QByteArray content(qsizetype(stat.size), '\0');
        zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        zip_fread(file, content.data(), stat.size);
        zip_fclose(file);
        // Two entries of one name would fall together here, so a count of the map also notices
        // duplicate names.
        entries[QString::fromUtf8(zip_get_name(archive, zip_uint64_t(i), 0))] = content;
    }
    zip_close(archive);
    return entries;
}

// Fixture for the page tests. The controller, the fake site and signedIn() are inherited. The page
// holds raw pointers to the controller and to actions, so the navigator, which holds the page, has
// to go before either of them.
class CourseDetailPageTest : public test::SessionTest {
protected:
    // Builds course 7 with three sections of one, five and no modules. The PDF of module 82 is
    // listed again in folder 83 as again.pdf under the same address, so three listings stand for
    // two distinct files, the count that the batch test expects.
    void SetUp() override
    {
        SessionTest::SetUp();
        ASSERT_TRUE(cache.isValid());
        // The address carries a token and a /webservice prefix; the routes at the end of SetUp are
        // registered without either. The sizes passed in match the bodies served there: 9 for
        // "lecture!!" and 5 for "slide".
        auto file = [this](const QString& path, const QString& name, qint64 size) {
            return Json { { "type", "file" }, { "filename", name.toStdString() },
                { "fileurl",
                    (site.baseUrl() + QStringLiteral("/webservice") + path + QStringLiteral("?token=t"))
                        .toStdString() },
                { "filesize", size }, { "mimetype", "application/octet-stream" } };
        };
        auto module = [](qint64 id, const QString& modName, const QString& name, Json contents = Json::array(),
                          Json dates = Json::array()) {
            Json m = FakeMoodleSite::courseModule(id, modName, 0, 7, name);
            m["contents"] = std::move(contents);
            m["dates"] = std::move(dates);
            return m;
        };
        // The id differs from the section number (section 1 has id 101). The tests look up the
        // cards by number, as in course-section-1.
        auto section = [](qint64 number, const QString& name, Json modules) {
            return Json { { "id", 100 + number }, { "name", name.toStdString() }, { "visible", 1 }, { "summary", "" },
                { "summaryformat", 1 }, { "section", number }, { "uservisible", true },
                { "modules", std::move(modules) } };
        };
        // Module ids run from 80 to 85 and reappear in the tile names, such as course-module-81.
        // The assignment opens one day (86400 s) before it is due, so a mix-up of its two dates
        // would show in the due text.
        site.courseContents.insert(7,
            Json::array({ section(0, QStringLiteral("概述"),
                              Json::array({ module(80, QStringLiteral("forum"), QStringLiteral("公告")) })),
                section(1, QStringLiteral("第一周"),
                    Json::array(
                        { module(81, QStringLiteral("assign"), QStringLiteral("作业一"), Json::array(),
                              Json::array({ Json { { "label", "Opened:" }, { "timestamp", kDue - 86400 },
                                                { "dataid", "allowsubmissionsfromdate" } },
                                  Json { { "label", "Due:" }, { "timestamp", kDue }, { "dataid", "duedate" } } })),
                            module(82, QStringLiteral("resource"), QStringLiteral("讲义"),
                                Json::array({ file(QStringLiteral("/pluginfile.php/12/mod_resource/content/1/讲义.pdf"),
                                    QStringLiteral("讲义.pdf"), 9) })),
                            module(83, QStringLiteral("folder"), QStringLiteral("资料"),
                                Json::array({ file(QStringLiteral("/pluginfile.php/13/mod_folder/content/0/a.pptx"),
                                                  QStringLiteral("a.pptx"), 5),
                                    file(QStringLiteral("/pluginfile.php/12/mod_resource/content/1/讲义.pdf"),
                                        QStringLiteral("again.pdf"), 9) })),
                            module(84, QStringLiteral("quiz"), QStringLiteral("小测")),
                            module(85, QStringLiteral("lesson"), QStringLiteral("课")) })),
                section(2, QStringLiteral("第二周"), Json::array()) }));
        site.server().route("GET", QStringLiteral("/pluginfile.php/12/mod_resource/content/1/讲义.pdf"),
            FakeResponse::ok("lecture!!", "application/pdf"));
        site.server().route("GET", QStringLiteral("/pluginfile.php/13/mod_folder/content/0/a.pptx"),
            FakeResponse::ok("slide", "application/octet-stream"));
    }

    // The navigator goes first, because its page still points at the controller that the base
    // class then tears down.
    void TearDown() override
    {
        navigator.reset();
        SessionTest::TearDown();
    }

    // Supplies a cache directory that lasts as long as the fixture and an opener that records
    // instead of opening. The address is recorded before the outcome is chosen, so failed attempts
    // are listed too, and openFails takes precedence over openAnswer.
    NativeActions::Environment environment()
    {
        NativeActions::Environment env;
        env.privateCacheDirectory = [this] { return cache.path(); };
        env.openUrl = [this](const QUrl& url) {
            opened.append(url);
            if (openFails) {
                throw PlatformException(QStringLiteral("open"), QString());
            }
            return openAnswer;
        };
        return env;
    }

    // Signs in only if there is no controller; one that has been signed out is used as it is, so a
    // test that needs a new session resets it first. An empty builder leaves the page to use its
    // own.
    CourseDetailPage& open(bool automatic = false, AssistantCourseFileScope scope = AssistantCourseFileScope::all,
        std::shared_ptr<CourseArchiveBuilder> builder = {}, int width = 800)
    {
        if (!controller) {
            signedIn();
        }
        // Replaces the object that an earlier page would still point at, which is why callers
        // reset the navigator before they open again.
        actions = std::make_unique<NativeActions>(environment());
        navigator = std::make_unique<OrvuNavigator>();
        AssistantContextScope::install(navigator.get(), &assistantContext, nullptr);
        navigator->setRootPage(new QWidget);
        navigator->resize(width, 760);
        navigator->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(navigator.get()));
        CourseDetailEnvironment env;
        // Looks up the field on each call, and a null library means that the ZIP stays in the
        // cache directory.
        env.resourceLibrary = [this](const QWidget*) { return library; };
        env.prepareWebSession = prepare;
        page = new CourseDetailPage(
            controller.get(), controller->courses().first(), automatic, scope, actions.get(), std::move(builder), env);
        // The push is not awaited; the page's own loading flag tells when to go on. The page test
        // in the condition covers a page that is deleted meanwhile.
        detach(pushPage());
        EXPECT_TRUE(waitUntil([&] { return page && !page->isLoading(); }));
        spin(20ms);
        return *page;
    }

    QCoro::Task<> pushPage() { (void)co_await navigator->push(page); }

    // The controller's web session, changed as a case needs.
    QCoro::Task<WebSessionSnapshot> preparedSession(int alteration, bool signOut)
    {
        auto preparing = controller->prepareWebSession();
        WebSessionSnapshot session = co_await std::move(preparing);
        // The snapshot is taken before the sign-out, so its origin and cookies are still good and
        // only the controller's state has changed.
        if (signOut) {
            co_await controller->logout();
        }
        // Keeps the real cookies and changes only the origin, so a refusal can come from nothing
        // else.
        if (alteration == 1) {
            co_return WebSessionSnapshot(QStringLiteral("https://other.campus.test"), session.cookies());
        }
        // Keeps the real origin; the cookie has a value, but its name is two spaces.
        if (alteration == 2) {
            co_return WebSessionSnapshot(
                session.baseUrl(), { WebSessionCookie { QStringLiteral("  "), QStringLiteral("x") } });
        }
        co_return session;
    }

    // Gives the first visible widget of that type and name below the navigator, or null. Hidden
    // ones are passed over, so null can be read as "not on screen".
    template <typename W = QWidget> W* shown(const QString& name) const
    {
        for (W* w : navigator->findChildren<W*>(name)) {
            if (w->isVisible()) {
                return w;
            }
        }
        return nullptr;
    }

    // A failed assertion leaves only this helper, not the calling test, which carries on after the
    // recorded failure. The short spin lets the click's effects run before the caller looks.
    void click(const QString& name)
    {
        QWidget* w = shown(name);
        ASSERT_TRUE(w) << name.toStdString();
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        spin(20ms);
    }

    // Empty when there is no toast or the current one is not a toast card, so tests can wait for
    // the text to become non-empty.
    QString toast() const
    {
        auto* card = qobject_cast<OrvuToastCard*>(OrvuToast::current(navigator.get()));
        return card ? card->message() : QString();
    }

    // Through both dialogs with their defaults.
    void confirmDownload(bool withSelection = true)
    {
        // The selection dialog is absent when the file scope was chosen beforehand. Each dialog is
        // waited for, because clicking a widget that is not there yet would fail.
        if (withSelection) {
            ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("course-file-next")) != nullptr; }));
            click(QStringLiteral("course-file-next"));
        }
        ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("course-download-confirm")) != nullptr; }));
        click(QStringLiteral("course-download-confirm"));
    }

    // Hidden files are included, so a temporary file with a leading dot also counts as left
    // behind.
    [[nodiscard]] QStringList archiveFiles() const
    {
        QStringList found;
        QDirIterator it(cache.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            found << QDir(cache.path()).relativeFilePath(it.next());
        }
        return found;
    }

    QTemporaryDir cache;
    std::unique_ptr<NativeActions> actions;
    std::shared_ptr<RecordingLibrary> library;
    // Replaces the page's way of preparing the web session; left empty, the page uses its own.
    std::function<QCoro::Task<WebSessionSnapshot>()> prepare;
    AssistantContextCoordinator assistantContext;
    std::unique_ptr<OrvuNavigator> navigator;
    // Becomes null when the page is deleted, which the waits and the closing test rely on.
    QPointer<CourseDetailPage> page;
    QList<QUrl> opened;
    bool openAnswer = true;
    bool openFails = false;
};

TEST(CourseDetailRules, glyphsAndSyntheticItems)
{
    // Every kind of the course page draws a glyph of its own that the shipped icon font has (an
    // assignment had drawn the resource's).
    ASSERT_TRUE(OrvuIcons::available());
    const QFontMetrics metrics(OrvuIcons::font(24));
    QHash<char32_t, QString> owners;
    for (const char* key :
        { "assign", "quiz", "forum", "resource", "folder", "choice", "mediasite", "url", "page", "lesson" }) {
        const char32_t glyph = CourseDetailPage::moduleGlyph(QString::fromLatin1(key));
        EXPECT_TRUE(metrics.inFontUcs4(uint(glyph))) << key << " 0x" << std::hex << uint(glyph);
        // The map remembers which kind took each glyph first, so the message can name both kinds
        // that clash.
        EXPECT_FALSE(owners.contains(glyph)) << key << " shares its glyph with " << owners.value(glyph).toStdString();
        owners.insert(glyph, QString::fromLatin1(key));
    }
    EXPECT_EQ(CourseDetailPage::moduleGlyph(QStringLiteral("forum")),
        LearningSiteActivity::activityIconSpec(QStringLiteral("forum")).glyph);
    // An empty kind gets the same glyph as lesson. As lesson is in the loop above, this fallback
    // glyph is also held apart from the other nine.
    EXPECT_EQ(CourseDetailPage::moduleGlyph(QStringLiteral("lesson")), CourseDetailPage::moduleGlyph(QString()));
    CourseSummary course;
    course.id = 7;
    course.fullName = QStringLiteral("高等数学");
    CourseModule m;
    m.id = 81;
    m.modName = QStringLiteral("assign");
    EXPECT_EQ(CourseDetailPage::syntheticItem(course, m).eventTypeText, QStringLiteral("Assignment is due"));
    EXPECT_EQ(CourseDetailPage::syntheticItem(course, m).instanceId, 81);
    EXPECT_EQ(CourseDetailPage::syntheticItem(course, m).url, QStringLiteral("/mod/assign/view.php?id=81"));
    // Mixed case shows that the kind is lowered, and that a kind without a text of its own is
    // displayed by name.
    m.modName = QStringLiteral("MediaSite");
    EXPECT_EQ(CourseDetailPage::syntheticItem(course, m).eventTypeText, QStringLiteral("mediasite"));
}

TEST_F(CourseDetailPageTest, sectionsTilesRoutesAndPageContext)
{
    open();
    EXPECT_EQ(page->sections().size(), 3);
    EXPECT_EQ(shown<OrvuText>(QStringLiteral("course-title-counts"))->text(), QStringLiteral("章节 3 · 活动 6"));
    // The section without modules starts folded; the two that have some start open.
    for (const auto& [number, expanded] : QList<std::pair<int, bool>> { { 0, true }, { 1, true }, { 2, false } }) {
        EXPECT_EQ(shown<OrvuExpandableCard>(QStringLiteral("course-section-%1").arg(number))->isExpanded(), expanded);
    }
    EXPECT_EQ(shown<OrvuExpandableCard>(QStringLiteral("course-section-1"))->subtitleText()->text(),
        QStringLiteral("Section 1 · 5 activities"));
    // The expected text goes through the same conversion to local time, so the test holds in any
    // time zone: 10:00 in UTC reads 18:00 at UTC+8.
    auto* assign = shown(QStringLiteral("course-module-81"));
    ASSERT_TRUE(assign);
    EXPECT_EQ(assign->findChild<OrvuText*>(QStringLiteral("course-module-due"))->text(),
        QStringLiteral("Due: ")
            + Instant::fromUnixSeconds(kDue).toLocalDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    EXPECT_EQ(assign->findChild<OrvuText*>(QStringLiteral("course-module-type"))->text(), QStringLiteral("assign"));

    // The contribution reaches the coordinator through the scope that open() installed on the
    // navigator.
    ASSERT_EQ(assistantContext.contributions().size(), 1);
    const AssistantCurrentPageContext context = assistantContext.contributions().first().currentPage().value();
    EXPECT_EQ(context.pageType, QStringLiteral("course"));
    EXPECT_EQ(context.title, QStringLiteral("高等数学"));
    EXPECT_EQ(context.selectedItemId, QStringLiteral("7"));
    navigator->grab().save(test::screenshotPath(QStringLiteral("learning_site"), QStringLiteral("course_page_800")));

    struct Route {
        qint64 module;
        const char* page;
    };
    // Pairs a module of each kind with the class of the page that a click must push. The names
    // come from the meta-object and therefore include the namespace.
    for (const Route& r : { Route { 83, "orvu::FolderDetailPage" }, Route { 81, "orvu::TimelineDetailPage" },
             Route { 80, "orvu::TimelineDetailPage" }, Route { 82, "orvu::WebMirrorPage" },
             Route { 84, "orvu::CourseModuleDetailPage" }, Route { 85, "orvu::CourseModuleDetailPage" } }) {
        SCOPED_TRACE(r.module);
        click(QStringLiteral("course-module-%1").arg(r.module));
        QWidget* top = navigator->currentPage();
        ASSERT_TRUE(top);
        EXPECT_STREQ(top->metaObject()->className(), r.page);
        if (auto* detail = qobject_cast<TimelineDetailPage*>(top)) {
            // An item made from a module has the negated module id, so module 81 gives -81.
            EXPECT_EQ(detail->item().id, -r.module);
            EXPECT_EQ(detail->item().eventTypeText,
                r.module == 81 ? QStringLiteral("Assignment is due") : QStringLiteral("forum"));
        }
        if (auto* web = qobject_cast<WebMirrorPage*>(top)) {
            EXPECT_TRUE(web->offersFileActions());
            // The file's address in SetUp ends in ?token=t, and that must not reach the address
            // offered for actions.
            EXPECT_FALSE(web->actionAddress().contains(QLatin1String("token")));
        }
        if (r.module == 84) {
            navigator->grab().save(
                test::screenshotPath(QStringLiteral("learning_site"), QStringLiteral("course_module_page_800")));
        }
        navigator->pop();
        spin(20ms);
        // Each round has to end on the course page again, or the next tile could not be clicked.
        EXPECT_EQ(navigator->currentPage(), page.data());
    }
    page->close();
    navigator->pop();
    spin(20ms);
    EXPECT_TRUE(assistantContext.contributions().isEmpty()) << "the registration goes with the page";
}

TEST_F(CourseDetailPageTest, aFailedReloadKeepsTheSectionsAndRetries)
{
    open();
    // Queued after open(), so the first load succeeds and the reload meets the error. It serves
    // one request, and the retry gets the normal contents.
    site.enqueueAnswer(QStringLiteral("core_course_get_contents"),
        FakeResponse::json(FakeMoodleSite::exception(QStringLiteral("invalidrecord"), QStringLiteral("找不到课程"))));
    click(QStringLiteral("course-refresh"));
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
    ASSERT_TRUE(page->errorText());
    // The sections of the first load stay beside the error.
    EXPECT_EQ(page->sections().size(), 3);
    ASSERT_TRUE(shown(QStringLiteral("course-detail-retry")));
    click(QStringLiteral("course-detail-retry"));
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
    EXPECT_FALSE(page->errorText());
    EXPECT_TRUE(shown(QStringLiteral("course-section-1")));
}

TEST_F(CourseDetailPageTest, batchDownloadBuildsTheZipAndHandsItOff)
{
    // The field toastStart holds the end of the expected message, as it is compared with endsWith;
    // the beginning is checked separately.
    struct Case {
        const char* what;
        bool withLibrary;
        std::optional<QString> refusal;
        const char* toastStart;
        bool inLibrary;
    };
    // A refusing library must end just like no library at all: same message, and the ZIP remains
    // in the cache directory.
    const QList<Case> cases {
        { "no library", false, std::nullopt, "，可在课程页打开或存储。", false },
        { "stored", true, std::nullopt, "，并保存到Mirel资源库。", true },
        { "refused", true, QStringLiteral("当前登录账号不可用。"), "，可在课程页打开或存储。", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new library for each case keeps its count of imports at one.
        library = c.withLibrary ? std::make_shared<RecordingLibrary>() : nullptr;
        if (library) {
            library->refusal = c.refusal;
        }
        open();
        if (c.withLibrary && c.refusal) {
            navigator->grab().save(
                test::screenshotPath(QStringLiteral("learning_site"), QStringLiteral("course_page_before")));
        }
        click(QStringLiteral("course-batch-download"));
        confirmDownload();
        ASSERT_TRUE(waitUntil([&] { return page->lastArchive().has_value(); }));
        spin(20ms);
        EXPECT_FALSE(page->isBatchRunning());
        const CourseArchiveResult archive = *page->lastArchive();
        EXPECT_EQ(archive.fileCount, 2);
        EXPECT_TRUE(toast().contains(QStringLiteral("已生成 ")));
        EXPECT_TRUE(toast().endsWith(QString::fromUtf8(c.toastStart))) << toast().toStdString();
        // The double answers with a path under /library/, so the prefix tells whether the page
        // took over the library's copy or kept its own.
        EXPECT_EQ(archive.path.startsWith(QStringLiteral("/library/")), c.inLibrary);
        if (library) {
            ASSERT_EQ(library->imports.size(), 1);
            EXPECT_EQ(library->imports.first()[0], QStringLiteral("高等数学"));
            EXPECT_EQ(library->imports.first()[1], QStringLiteral("2"));
        }
        ASSERT_TRUE(shown(QStringLiteral("course-archive-card")));
        // The library path of the double names no real file, so only a ZIP in the cache directory
        // can be read and opened.
        if (!c.inLibrary) {
            const std::map<QString, QByteArray> entries = readZip(archive.path);
            ASSERT_EQ(entries.size(), 2u);
            EXPECT_EQ(entries.begin()->second.isEmpty(), false);
            click(QStringLiteral("open-course-archive"));
            ASSERT_FALSE(opened.isEmpty());
            EXPECT_EQ(opened.last(), QUrl::fromLocalFile(archive.path));
        }
        if (!c.withLibrary) {
            navigator->grab().save(
                test::screenshotPath(QStringLiteral("learning_site"), QStringLiteral("course_archive_800")));
            // The archive's glyph box takes the new tint on a live theme switch, both ways.
            const auto* card = navigator->findChild<QWidget*>(QStringLiteral("course-archive-card"));
            ASSERT_NE(card, nullptr);
            const auto* box = card->findChild<ActivityGlyphBox*>();
            ASSERT_NE(box, nullptr);
            const QColor light = box->background();
            // The expected colour is taken from the theme at the time of the check, before and
            // after the switch; comparing with the first colour proves that it changed at all.
            EXPECT_EQ(light, QColor::fromRgba(orvuTheme(box).infoSoft));
            test::switchThemeLive(true);
            EXPECT_NE(box->background(), light);
            EXPECT_EQ(box->background(), QColor::fromRgba(orvuTheme(box).infoSoft));
            test::switchThemeLive(false);
            EXPECT_EQ(box->background(), light);
        }
        navigator.reset();
        spin(20ms);
    }
}

TEST_F(CourseDetailPageTest, sessionChangesStopTheRun)
{
    // A session gone after the contents loaded: asked first, refused after the confirmation.
    open();
    // Awaited, so the session is gone before the click. The dialogs still appear, and the refusal
    // comes only after the confirmation.
    await(controller->logout());
    click(QStringLiteral("course-batch-download"));
    confirmDownload();
    EXPECT_EQ(toast(), QStringLiteral("登录状态已失效，请重新登录后下载。"));
    EXPECT_TRUE(archiveFiles().isEmpty());
    navigator.reset();
    // open() would keep the signed-out controller, so it is removed and signedIn() makes another.
    controller->dispose();
    controller.reset();

    // A sign-out once the build has returned: the ZIP stays in the cache directory.
    signedIn();
    // The callback may run after the controller has gone, so it holds a guarded pointer and tests
    // it.
    QPointer<AppSessionController> session = controller.get();
    auto wrapping = std::make_shared<WrappingBuilder>([session] {
        if (session) {
            // The callback is an ordinary function and cannot await, so the sign-out is started
            // and left to run.
            detach(session->logout());
        }
    });
    open(false, AssistantCourseFileScope::all, wrapping);
    click(QStringLiteral("course-batch-download"));
    confirmDownload();
    ASSERT_TRUE(waitUntil([&] { return !page->isBatchRunning() && !toast().isEmpty(); }));
    EXPECT_EQ(toast(), QStringLiteral("登录状态已变化，请重新打开课程页面。"));
    EXPECT_FALSE(page->lastArchive());
    // The page offers no archive, yet the finished file is still on disk; lastPath is the only way
    // to find it here.
    EXPECT_TRUE(QFile::exists(wrapping->lastPath));
}

TEST_F(CourseDetailPageTest, aWebSessionThatChangedOrCarriesNoCookieIsRefused)
{
    struct Case {
        const char* what;
        int alteration; // 0 as prepared, 1 another origin, 2 blank cookie names
        bool signOut;
        const char* toast;
    };
    for (const Case& c : { Case { "signed out while preparing", 0, true, "登录状态已变化，请重新打开课程页面。" },
             Case { "entry of another origin", 1, false, "登录状态已变化，请重新打开课程页面。" },
             Case { "blank cookie names", 2, false, "未能建立安全下载会话，请稍后重试。" } }) {
        SCOPED_TRACE(c.what);
        // Only the first case signs out, so the controller is renewed before the second and reused
        // for the third.
        if (controller && !controller->isLoggedIn()) {
            controller->dispose();
            controller.reset();
        }
        // The case is captured by value because the closure is kept beyond this statement, and it
        // is set before open(), which copies it.
        prepare = [this, c] { return preparedSession(c.alteration, c.signOut); };
        open();
        click(QStringLiteral("course-batch-download"));
        confirmDownload();
        ASSERT_TRUE(waitUntil([&] { return !page->isBatchRunning() && !toast().isEmpty(); }));
        EXPECT_EQ(toast(), QString::fromUtf8(c.toast));
        EXPECT_FALSE(page->lastArchive());
        // All three refusals come before the build has put anything in the cache directory.
        EXPECT_TRUE(archiveFiles().isEmpty()) << "nothing written";
        navigator.reset();
        spin(20ms);
    }
}

TEST_F(CourseDetailPageTest, signingOutMidBuildStopsIt)
{
    // Holds back one of the two files for a second, so the build is still waiting for it when the
    // session ends.
    site.server().route("GET", QStringLiteral("/pluginfile.php/13/mod_folder/content/0/a.pptx"),
        FakeResponse::ok("slide", "application/octet-stream").after(1000ms));
    open();
    click(QStringLiteral("course-batch-download"));
    confirmDownload();
    // The status text shows that the build has begun; a sign-out any earlier would test the checks
    // before it.
    ASSERT_TRUE(waitUntil(
        [&] { return page->batchStatusText() && page->batchStatusText()->startsWith(QStringLiteral("正在整理")); }));
    navigator->grab().save(
        test::screenshotPath(QStringLiteral("learning_site"), QStringLiteral("course_batch_status_800")));
    detach(controller->logout());
    ASSERT_TRUE(waitUntil([&] { return !page->isBatchRunning(); }));
    EXPECT_TRUE(toast().startsWith(QStringLiteral("登录状态已变化"))) << toast().toStdString();
    EXPECT_FALSE(page->lastArchive());
    // Leaves time for late writes and for the clean-up before the directory is checked.
    spin(450ms);
    EXPECT_TRUE(archiveFiles().isEmpty()) << archiveFiles().join(u' ').toStdString();
}

// Each progress report rebuilds the list: a module reached with the keyboard keeps the focus.
TEST_F(CourseDetailPageTest, theKeyboardKeepsItsPlaceWhileABatchReportsProgress)
{
    site.server().route("GET", QStringLiteral("/pluginfile.php/13/mod_folder/content/0/a.pptx"),
        FakeResponse::ok("slide", "application/octet-stream").after(600ms));
    open();
    // Qt reports a focus widget only for an active window, so without this the focus check below
    // would find null.
    navigator->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(navigator.get()));
    click(QStringLiteral("course-batch-download"));
    confirmDownload();
    ASSERT_TRUE(waitUntil(
        [&] { return page->batchStatusText() && page->batchStatusText()->startsWith(QStringLiteral("正在整理")); }));
    // The test waits for the text to differ from this one, which proves that another report came
    // in after the focus was set.
    const QString reported = *page->batchStatusText();
    // The digits in the pattern keep out course-module-due and course-module-type, the labels
    // inside a tile.
    const QList<QWidget*> tiles
        = page->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^course-module-\\d+$")));
    ASSERT_FALSE(tiles.isEmpty());
    QWidget* tile = tiles.first();
    // The name is kept because a rebuild may replace the widget; the focus is compared by name,
    // not by pointer.
    const QString name = tile->objectName();
    tile->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return page->batchStatusText() != std::optional<QString>(reported); }));
    spin(30ms);
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    EXPECT_EQ(focus->objectName(), name);
    EXPECT_TRUE(focus->isVisible());
    // The run is allowed to finish, so the test does not end with a download pending.
    ASSERT_TRUE(waitUntil([&] { return !page->isBatchRunning(); }));
}

TEST_F(CourseDetailPageTest, closingThePageMidBuildLeavesNothing)
{
    // The delay is far longer than all the waits below together, so the page closes in the middle
    // of the build.
    site.server().route("GET", QStringLiteral("/pluginfile.php/13/mod_folder/content/0/a.pptx"),
        FakeResponse::ok("slide", "application/octet-stream").after(2000ms));
    open();
    click(QStringLiteral("course-batch-download"));
    confirmDownload();
    ASSERT_TRUE(waitUntil([&] { return page->isBatchRunning(); }));
    spin(50ms);
    OrvuToast::hide(navigator.get());
    spin(200ms);
    // A guarded pointer, as the toast may be deleted during the wait. Both sides are then null and
    // the comparison still holds; only a new toast would break it.
    QPointer<QWidget> before = OrvuToast::current(navigator.get());
    navigator->pop();
    spin(20ms);
    // Popping has to delete the page itself, not just hide it.
    EXPECT_FALSE(page);
    spin(400ms);
    EXPECT_EQ(OrvuToast::current(navigator.get()), before.data()) << toast().toStdString();
    EXPECT_TRUE(archiveFiles().isEmpty()) << archiveFiles().join(u' ').toStdString();
}

TEST_F(CourseDetailPageTest, automaticStartWaitsForASuccessfulLoadAndStillAsks)
{
    // open() then finds a controller and does not sign in again, so the page's first load meets
    // the queued error.
    signedIn();
    site.enqueueAnswer(QStringLiteral("core_course_get_contents"),
        FakeResponse::json(FakeMoodleSite::exception(QStringLiteral("invalidrecord"), QStringLiteral("找不到课程"))));
    open(true, AssistantCourseFileScope::presentations);
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->errorText());
    spin(30ms);
    // A failed load must not use up the automatic start, which the retry then triggers.
    EXPECT_FALSE(shown(QStringLiteral("course-download-confirm")));
    click(QStringLiteral("course-detail-retry"));
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("course-download-confirm")) != nullptr; }));
    EXPECT_FALSE(shown(QStringLiteral("course-file-next"))) << "no selection dialog";
    EXPECT_EQ(
        shown<QLabel>(QStringLiteral("course-download-confirm-title"))->text(), QStringLiteral("Mirel已选好打包内容"));
    click(QStringLiteral("course-download-cancel"));
    EXPECT_TRUE(archiveFiles().isEmpty());
    // The automatic start has been used, although it was cancelled, so a later successful load
    // must not ask again.
    click(QStringLiteral("course-refresh"));
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
    spin(50ms);
    EXPECT_FALSE(shown(QStringLiteral("course-download-confirm"))) << "once";

    navigator.reset();
    // The course holds a PDF and a presentation but no media, so a message naming the scope takes
    // the place of the dialog.
    open(true, AssistantCourseFileScope::media);
    ASSERT_TRUE(waitUntil([&] { return !toast().isEmpty(); }));
    EXPECT_TRUE(toast().contains(QStringLiteral("“音视频”"))) << toast().toStdString();
}

TEST_F(CourseDetailPageTest, openingTheZipReportsRefusals)
{
    open();
    CourseArchiveResult result { cache.filePath(QStringLiteral("x.zip")), QStringLiteral("x.zip"), 1, 1024 };
    QFile zip(result.path);
    ASSERT_TRUE(zip.open(QIODevice::WriteOnly));
    // The 4 bytes of signature and 18 zeros make 22 bytes, the length of the end record that alone
    // forms an empty ZIP.
    zip.write("PK\x05\x06", 4);
    zip.write(QByteArray(18, '\0'));
    zip.close();
    // The opener reads both flags at the time of the call, so they take effect on the page already
    // open. An answer of false and a thrown exception lead to different messages.
    openAnswer = false;
    page->openArchive(result);
    EXPECT_EQ(toast(), QStringLiteral("系统无法打开这个文件。"));
    openFails = true;
    page->openArchive(result);
    EXPECT_EQ(toast(), QStringLiteral("无法打开 ZIP 文件。"));
}

} // namespace
} // namespace orvu
