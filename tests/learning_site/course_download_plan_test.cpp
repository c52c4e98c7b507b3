/*
 * Checks the planning rules behind a course download on plain values, without widgets or a site.
 * Sections hold modules, modules hold contents, and building a plan takes each content's address
 * through the normaliser, merges repeats, counts foreign addresses and caps the list. The
 * selection rules then choose from a plan by file extension and known size, and the label rules
 * turn a file or a byte count into text.
 */
#include "pages/learning_site/course_download_plan.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace orvu {
namespace {

namespace P = CourseDownloadPlanning;
// The port is spelled out so that the cases can tell the site's own port from the default one: the
// same host without 8443 counts as another site.
const QString kBase = QStringLiteral("https://lms.campus.test:8443");

CourseModuleContent content(const QString& name, const QString& url, qint64 size = 0)
{
    CourseModuleContent c;
    c.fileName = name;
    c.fileUrl = url;
    c.fileSize = size;
    return c;
}

CourseContentSection section(const QString& name, QList<CourseModule> modules)
{
    CourseContentSection s;
    s.name = name;
    s.modules = std::move(modules);
    return s;
}

CourseModule module(const QString& name, QList<CourseModuleContent> contents)
{
    CourseModule m;
    m.name = name;
    m.modName = QStringLiteral("resource");
    m.contents = std::move(contents);
    return m;
}

// The address is only a filler: the selection under test goes by size and gives the files back for
// their names to be compared.
CourseDownloadFile sized(const QString& name, qint64 size)
{
    return CourseDownloadFile { QStringLiteral("u/") + name, name, {}, {}, size };
}

// An accepted address comes back absolute, without the webservice prefix, fragment or token, and
// with forcedownload=1 at its end. In the second case Token and forcedownload=0 go, v=2 stays and
// the host turns to lower case. An empty result means refused: another host, scheme or port, a
// user name in the address, a path that is not pluginfile.php, or blank text.
TEST(CourseDownloadPlan, onlyTheSitesOwnFilesAreNormalised)
{
    struct Case {
        const char* in;
        const char* out;
    };
    for (const Case& c : {
             Case { "/webservice/pluginfile.php/12/mod_resource/content/1/a.pdf?token=x",
                 "https://lms.campus.test:8443/pluginfile.php/12/mod_resource/content/1/a.pdf?forcedownload=1" },
             Case { " https://LMS.campus.test:8443/pluginfile.php/1/a.pdf?Token=x&v=2&forcedownload=0#p3 ",
                 "https://lms.campus.test:8443/pluginfile.php/1/a.pdf?v=2&forcedownload=1" },
             Case { "pluginfile.php/1/a.pdf", "https://lms.campus.test:8443/pluginfile.php/1/a.pdf?forcedownload=1" },
             Case { "https://files.campus.test:8443/pluginfile.php/1/a.pdf", "" },
             Case { "http://lms.campus.test:8443/pluginfile.php/1/a.pdf", "" },
             Case { "https://lms.campus.test/pluginfile.php/1/a.pdf", "" },
             Case { "https://me@lms.campus.test:8443/pluginfile.php/1/a.pdf", "" },
             Case { "https://lms.campus.test:8443/mod/resource/view.php?id=3", "" },
             Case { "   ", "" },
         }) {
        EXPECT_EQ(P::normalizedCourseFileUrl(QString::fromUtf8(c.in), kBase), QString::fromUtf8(c.out)) << c.in;
    }
}

// Five contents go in: two are kept, the second shared.pdf is a duplicate, the foreign address is
// ignored, and the blank one is not counted at all.
TEST(CourseDownloadPlan, planCountsDuplicatesIgnoredAndHiddenFiles)
{
    const QString shared = QStringLiteral("/pluginfile.php/5/shared.pdf");
    const CourseDownloadPlan plan = P::buildBatchDownloadPlan(
        {
            section(QStringLiteral("第一周"),
                { module(QStringLiteral("课件"),
                    { content(QStringLiteral("shared.pdf"), shared, 10),
                        content(QStringLiteral("a/b.pdf"), QStringLiteral("/pluginfile.php/6/b.pdf"), -4),
                        content(
                            QStringLiteral("外站.pdf"), QStringLiteral("https://other.test/pluginfile.php/1/x.pdf")),
                        content(QStringLiteral("无地址"), QStringLiteral("  ")) }) }),
            section(QStringLiteral("第二周"),
                { module(QStringLiteral("复习"), { content(QStringLiteral("again.pdf"), shared) }) }),
        },
        kBase);
    ASSERT_EQ(plan.files.size(), 2);
    EXPECT_EQ(plan.files[0].sectionName, QStringLiteral("第一周")) << "the first occurrence wins";
    EXPECT_EQ(plan.files[0].moduleName, QStringLiteral("课件"));
    EXPECT_EQ(plan.files[0].sizeBytes, 10);
    // Only the part after the last slash of "a/b.pdf" is kept, so a name cannot bring a folder
    // with it.
    EXPECT_EQ(plan.files[1].fileName, QStringLiteral("b.pdf"));
    EXPECT_EQ(plan.files[1].sizeBytes, 0) << "a negative size is unknown";
    EXPECT_EQ(plan.duplicateCount, 1);
    EXPECT_EQ(plan.ignoredCount, 1) << "a blank address counts nowhere";
    EXPECT_EQ(plan.hiddenCount, 0);

    // Each of the 130 files has its own address, so none is merged as a duplicate; 100 are kept
    // and 30 counted as hidden. Their sizes are 0, so the size budget does not shorten the default
    // selection either.
    QList<CourseModuleContent> many;
    for (int i = 0; i < 130; ++i) {
        many.append(content(QStringLiteral("f%1.pdf").arg(i), QStringLiteral("/pluginfile.php/1/f%1.pdf").arg(i)));
    }
    const CourseDownloadPlan big
        = P::buildBatchDownloadPlan({ section(QStringLiteral("S"), { module(QStringLiteral("M"), many) }) }, kBase);
    EXPECT_EQ(big.files.size(), 100);
    EXPECT_EQ(big.hiddenCount, 30);
    EXPECT_EQ(P::defaultSelectionForScope(big, AssistantCourseFileScope::all).size(), 100);
}

TEST(CourseDownloadPlan, theBoundSkipsWhatWouldPassTheBudgetAndGoesOn)
{
    const qint64 mib = 1024 * 1024;
    // Runs through the list as 300, then 600 which passes the limit and is left out, then 300 +
    // 100 = 400, then an unknown size that adds nothing.
    const QList<CourseDownloadFile> taken = P::boundedSafeSelection(
        { sized("a.pdf", 300 * mib), sized("b.pdf", 300 * mib), sized("c.pdf", 100 * mib), sized("d.pdf", 0) });
    QStringList names;
    for (const CourseDownloadFile& f : taken) {
        names << f.fileName;
    }
    EXPECT_EQ(names, QStringList({ "a.pdf", "c.pdf", "d.pdf" }));
    // The limit is inclusive: a file of exactly maxKnownBytes is still taken.
    EXPECT_EQ(P::boundedSafeSelection({ sized("exact.pdf", P::maxKnownBytes) }).size(), 1);
}

TEST(CourseDownloadPlan, scopesAndCategoriesFollowTheExtension)
{
    using S = AssistantCourseFileScope;
    struct Case {
        const char* name;
        const char* label;
        QList<S> scopes;
    };
    // Each row names all the scopes its file belongs to. Case does not matter, and a name with no
    // extension or nothing after its dot falls into the general group. The jpg has no group of its
    // own: its label is its extension and only the widest scope takes it.
    const QList<Case> cases {
        { "Lecture.PDF", "PDF 课件/文档", { S::all, S::presentationsAndPdf, S::documents } },
        { "README", "其他文件", { S::all } },
        { "photo.jpg", "JPG", { S::all } },
        { "slides.pptx", "演示文稿", { S::all, S::presentations, S::presentationsAndPdf } },
        { "data.csv", "文档", { S::all, S::documents } },
        { "talk.webm", "音视频", { S::all, S::media } },
        { "setup.exe", "压缩包/安装文件", { S::all, S::archives } },
        { "trailing.", "其他文件", { S::all } },
    };
    // The loop checks both matches and non-matches, but only for the scopes in this list; a scope
    // added to the enum has to be added here to be checked.
    const QList<S> every { S::all, S::presentations, S::presentationsAndPdf, S::documents, S::media, S::archives };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CourseDownloadFile file { {}, QString::fromUtf8(c.name), {}, {}, 0 };
        EXPECT_EQ(P::courseFileCategoryLabel(file), QString::fromUtf8(c.label));
        for (S scope : every) {
            EXPECT_EQ(P::matchesCourseFileScope(file, scope), c.scopes.contains(scope))
                << P::scopeLabel(scope).toStdString();
        }
    }
    // Units step by 1024: 1023 is still shown in whole bytes, and from 1024 on there is one
    // decimal place.
    for (const auto& [bytes, text] :
        QList<std::pair<qint64, QString>> { { 1023, QStringLiteral("1023 B") }, { 1024, QStringLiteral("1.0 KB") },
            { 1048576, QStringLiteral("1.0 MB") }, { 1073741824, QStringLiteral("1.0 GB") } }) {
        EXPECT_EQ(P::formatBytes(bytes), text);
    }
}

} // namespace
} // namespace orvu
