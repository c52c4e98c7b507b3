/*
 * Exercises the detail page of a timeline item, from its static wording rules to loading, file
 * picking, submitting, forum discussions, keyboard focus and the embedded web view. Most tests
 * share one fixture, which puts an assignment on a fake site, shows a navigator and replaces the
 * file picker with prepared answers. A test signs in, opens the page with or without a ready-made
 * detail, works its widgets by object name, and then reads the page's state, the toast and the
 * calls the site recorded. Signing in is left to each test, because some need a signed-out
 * session.
 */
#include "pages/home/home_page.h"
#include "pages/learning_site/learning_site_document.h"
#include "pages/learning_site/timeline_detail_page.h"

#include "session/session_test_support.h"
#include "state/assistant/assistant_context_coordinator.h"
#include "support/live_theme_check.h"
#include "support/screenshots.h"
#include "widgets/native_mirror_web_view.h"
#include "widgets/orvu_icon_button.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_surface_card.h"
#include "widgets/orvu_text.h"
#include "widgets/orvu_toast.h"

#include <QApplication>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>

namespace orvu {
namespace {

using namespace std::chrono_literals;
using test::await;
using test::FakeMoodleSite;
using test::FakeResponse;
using test::spin;
using test::waitUntil;

// Instance 31 and course 7 match the assignment the fixture puts on the site, so a page opened for
// this item can load it.
TimelineItem assignItem(qint64 id = 501)
{
    TimelineItem item;
    item.id = id;
    item.name = QStringLiteral("实验一");
    item.moduleName = QStringLiteral("assign");
    item.activityType = QStringLiteral("assign");
    item.courseName = QStringLiteral("数据结构");
    item.courseId = 7;
    item.instanceId = 31;
    return item;
}

// A ready-made detail that lets a page be shown without asking the site. The values are chosen for
// their edge cases: a status with spaces and a capital, a file limit of 0 meaning no limit, and
// one submitted file of size 0 next to one of 2048 bytes.
TimelineDetailData assignment(qint64 instanceId = 31, bool canEdit = true, bool files = true)
{
    TimelineDetailData detail;
    detail.type = TimelineDetailType::assignment;
    detail.item = assignItem();
    detail.instanceId = instanceId;
    detail.title = QStringLiteral("实验一");
    detail.dueTime = 1767225600;
    detail.submissionStatus = QStringLiteral(" Submitted ");
    detail.gradingStatus = QStringLiteral("notgraded");
    detail.canEdit = canEdit;
    detail.fileSubmissionEnabled = files;
    detail.onlineTextEnabled = true;
    detail.maxFiles = 0;
    detail.maxBytes = 1048576;
    detail.introText = QStringLiteral("完成实验报告。");
    detail.submittedFiles = { SubmissionFile { QStringLiteral("空.txt"), {}, 0, {}, 0 },
        SubmissionFile { QStringLiteral("报告.pdf"), {}, 2048, {}, 0 } };
    return detail;
}

// How far a button's icon stands out from the button's face (0 when it vanishes into it).
double iconContrast(QAbstractButton* button)
{
    // A format without alpha makes equal colours equal as keys for the count below.
    const QImage face = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < face.height(); ++y) {
        for (int x = 0; x < face.width(); ++x) {
            ++counts[face.pixel(x, y)];
        }
    }
    // The colour that covers the most pixels is taken as the button's face; label and icon cover
    // far less of it.
    const QRgb background
        = std::max_element(counts.constKeyValueBegin(), counts.constKeyValueEnd(), [](auto a, auto b) {
              return a.second < b.second;
          })->first;
    // The icon is rendered on its own, so that its ink can be told apart from the label's text.
    const QImage icon = button->icon().pixmap(button->iconSize()).toImage();
    double most = 0;
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
            const QColor ink = icon.pixelColor(x, y);
            // Only nearly opaque pixels count. Soft edges would blend with whatever lies behind
            // them, and an icon without opaque pixels gives a contrast of 0.
            if (ink.alpha() > 200) {
                most = std::max(
                    most, std::abs(test::themeCheckLuminance(ink.rgb()) - test::themeCheckLuminance(background)));
            }
        }
    }
    return most;
}

// A submission status with the file and online-text plugins.
Json submissionStatus(bool canEdit)
{
    Json status = Json::parse(R"({"lastattempt": {"submission": {"id": 5, "status": "new", "assignment": 31,
        "plugins": [{"type": "file", "name": "文件提交", "fileareas": [{"area": "submission_files", "files": []}]},
          {"type": "onlinetext", "name": "在线文本", "editorfields": [{"name": "onlinetext", "text": "", "format": 1}]}]},
        "submissionsenabled": true, "locked": false, "graded": false, "canedit": true, "cansubmit": false,
        "gradingstatus": "notgraded"}, "warnings": []})");
    // Only the permission varies; the submission stays new and empty, with both plugins present,
    // so a refusal can be traced to this one value.
    status["lastattempt"]["canedit"] = canEdit;
    return status;
}

// Holds the navigator, the last push and a count of picker openings for the tests below.
class TimelineDetailPageTest : public test::SessionTest {
protected:
    // The base set-up comes first because it prepares the site used here. The submission status is
    // stored under the instance id 31, not the module id 44.
    void SetUp() override
    {
        SessionTest::SetUp();
        site.courseModules
            = { FakeMoodleSite::courseModule(44, QStringLiteral("assign"), 31, 7, QStringLiteral("实验一")) };
        site.assignments = { FakeMoodleSite::assignment(31, 44, 7, QStringLiteral("实验一")) };
        site.submissionStatus.insert(31, submissionStatus(true));
        navigator = std::make_unique<OrvuNavigator>();
        navigator->resize(900, 800);
        navigator->setRootPage(new QWidget);
        navigator->show();
    }

    void TearDown() override
    {
        // The pages hold a plain pointer to the controller, so they are destroyed with the
        // navigator before the base class takes the session down.
        navigator.reset();
        SessionTest::TearDown();
    }

    // Builds an environment whose picker hands out the given answers one by one, then empty lists,
    // as if the user had cancelled. The queue is shared, so copies of the function draw from the
    // same answers. The function also counts into this fixture and must not outlive it.
    TimelineDetailEnvironment pickerReturning(QList<QList<TimelinePickedFile>> answers)
    {
        TimelineDetailEnvironment environment;
        auto queue = std::make_shared<QList<QList<TimelinePickedFile>>>(std::move(answers));
        environment.pickFiles = [this, queue](QWidget*) -> QCoro::Task<QList<TimelinePickedFile>> {
            ++pickerOpened;
            co_return queue->isEmpty() ? QList<TimelinePickedFile> {} : queue->takeFirst();
        };
        return environment;
    }

    // Opens a page above the navigator's root. A test that brings no picker gets one that returns
    // nothing, so no real file dialog can appear and block the run. With picker set, the page is
    // asked to open the file picker itself once it has loaded.
    TimelineDetailPage* open(TimelineItem item, std::optional<TimelineDetailData> initial = std::nullopt,
        bool picker = false, TimelineDetailEnvironment environment = {}, QString onlineText = {})
    {
        if (!environment.pickFiles) {
            environment = pickerReturning({});
        }
        auto* page = new TimelineDetailPage(controller.get(), std::move(item), std::move(initial),
            std::move(onlineText), picker, {}, std::move(environment));
        pushed = navigator->push(page);
        spin(20ms);
        return page;
    }

    // Gives null when nothing has that name, which the tests also use to show that a part is
    // absent.
    template <typename T = QWidget> T* find(QWidget* in, const QString& name) { return in->findChild<T*>(name); }

    // Clicks the middle of the widget and lets the event loop run briefly. The assertion leaves
    // only this helper, so after a missing widget the test itself carries on.
    void click(QWidget* widget)
    {
        ASSERT_TRUE(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        spin(20ms);
    }

    // Gives an empty string when no toast is up, so the same call can show that nothing was
    // announced.
    QString toastText() const
    {
        auto* card = qobject_cast<OrvuToastCard*>(OrvuToast::current(navigator.get()));
        return card ? card->message() : QString();
    }

    // Collects hidden labels as well as visible ones, since the search goes by name alone.
    static QStringList texts(QWidget* in, const QString& name)
    {
        QStringList found;
        for (QLabel* label : in->findChildren<QLabel*>(name)) {
            found.append(label->text());
        }
        return found;
    }

    std::unique_ptr<OrvuNavigator> navigator;
    // Keeps the task of the latest push; opening another page replaces it.
    std::optional<QCoro::Task<QVariant>> pushed;
    int pickerOpened = 0;
};

TEST(TimelineDetailRules, titlesMirrorsSizesAndStatuses)
{
    // The name in the loaded detail comes before the item's own and is trimmed. When neither has
    // one, the title is the bare word without the separator.
    TimelineItem blank;
    blank.name = QStringLiteral("   ");
    TimelineDetailData unnamed;
    EXPECT_EQ(TimelineDetailPage::pageTitleFor(blank, unnamed), QStringLiteral("Timeline"));
    EXPECT_EQ(TimelineDetailPage::pageTitleFor(assignItem(), std::nullopt), QStringLiteral("实验一 · Timeline"));
    TimelineDetailData named;
    named.item.name = QStringLiteral(" 新名字 ");
    EXPECT_EQ(TimelineDetailPage::pageTitleFor(assignItem(), named), QStringLiteral("新名字 · Timeline"));

    // The mirror needs both a detail of the default type and a url that is not blank. A forum with
    // the same url is drawn natively, and without a detail there is nothing to mirror.
    TimelineDetailData generic;
    generic.item.url = QStringLiteral("   ");
    EXPECT_FALSE(TimelineDetailPage::shouldRenderMirror(generic));
    generic.item.url = QStringLiteral("https://lms.campus.test/mod/page/view.php?id=3");
    EXPECT_TRUE(TimelineDetailPage::shouldRenderMirror(generic));
    TimelineDetailData forum = generic;
    forum.type = TimelineDetailType::forum;
    EXPECT_FALSE(TimelineDetailPage::shouldRenderMirror(forum));
    EXPECT_FALSE(TimelineDetailPage::shouldRenderMirror(std::nullopt));

    // Zero means no limit. Values below 10 of a unit keep one decimal and larger ones none: 1536 /
    // 1024 gives 1.5 KB, 10240 / 1024 gives 10 KB. Gigabytes are the largest unit, so two
    // tebibytes read 2048 GB.
    const QList<std::pair<qint64, QString>> sizes { { 0, QStringLiteral("未限制") }, { 1023, QStringLiteral("1023 B") },
        { 1536, QStringLiteral("1.5 KB") }, { 10240, QStringLiteral("10 KB") }, { 1048576, QStringLiteral("1.0 MB") },
        { 2048LL * 1024 * 1024 * 1024, QStringLiteral("2048 GB") } };
    for (const auto& [bytes, text] : sizes) {
        EXPECT_EQ(TimelineDetailPage::formatBytes(bytes), text) << bytes;
    }

    // Keys are matched without regard to case or outer spaces. An unknown status is shown trimmed
    // instead of being hidden, and an empty one has its own word.
    const QList<std::pair<QString, QString>> submissions { { QString(), QStringLiteral("未知") },
        { QStringLiteral("new"), QStringLiteral("未提交") }, { QStringLiteral("NoAttempt"), QStringLiteral("未提交") },
        { QStringLiteral(" Submitted "), QStringLiteral("已提交") },
        { QStringLiteral("draft"), QStringLiteral("草稿") },
        { QStringLiteral("reopened"), QStringLiteral("已重新开启") },
        { QStringLiteral(" marked "), QStringLiteral("marked") } };
    for (const auto& [key, label] : submissions) {
        EXPECT_EQ(TimelineDetailPage::displaySubmissionStatus(key), label) << key.toStdString();
    }
    // Two different keys share the label for marking in progress.
    const QList<std::pair<QString, QString>> gradings { { QStringLiteral("  "), QStringLiteral("未知") },
        { QStringLiteral("notgraded"), QStringLiteral("未评分") },
        { QStringLiteral("Graded"), QStringLiteral("已评分") },
        { QStringLiteral("inmarking"), QStringLiteral("评分中") },
        { QStringLiteral("grading"), QStringLiteral("评分中") },
        { QStringLiteral("released"), QStringLiteral("released") } };
    for (const auto& [key, label] : gradings) {
        EXPECT_EQ(TimelineDetailPage::displayGradingStatus(key), label) << key.toStdString();
    }
}

TEST(TimelineDetailRules, siteDocumentsAllowNoScriptAndOnlyTheSitesMedia)
{
    // The site's address is cut down to scheme, host and port before it enters the policy; the
    // trailing slash is gone from the result. When no origin can be read, as in the second case,
    // only data: sources remain for images and media.
    EXPECT_EQ(LearningSiteDocument::contentSecurityPolicy(QStringLiteral("https://lms.campus.test:8443/")),
        QStringLiteral("default-src 'none'; img-src data: https://lms.campus.test:8443; media-src data: "
                       "https://lms.campus.test:8443; style-src 'unsafe-inline'; font-src data:; connect-src 'none'; "
                       "frame-src 'none'; form-action 'none'; base-uri 'none'"));
    EXPECT_EQ(LearningSiteDocument::contentSecurityPolicy(QStringLiteral("not a url")),
        QStringLiteral("default-src 'none'; img-src data:; media-src data:; style-src 'unsafe-inline'; font-src data:; "
                       "connect-src 'none'; frame-src 'none'; form-action 'none'; base-uri 'none'"));
    // The text is encoded as UTF-8 bytes, so one Chinese character becomes three escapes, and the
    // slash is escaped as well. The characters ' ( ) ! ~ * stay as they are; the test holds the
    // encoder to this exact set.
    const QString url = LearningSiteDocument::dataUrl(QStringLiteral("<p a='1'>说 (x)!~*</p>"));
    EXPECT_EQ(url, QStringLiteral("data:text/html;charset=utf-8,%3Cp%20a%3D'1'%3E%E8%AF%B4%20(x)!~*%3C%2Fp%3E"));
}

// In the smallest window an assignment with attachments and a forum with several discussions are
// taller than the page: every row keeps the height its text needs and the list scrolls to its end,
// instead of the cards being squeezed into the window with their texts cut through.
TEST_F(TimelineDetailPageTest, cardsTallerThanTheWindowScrollInsteadOfBeingSqueezed)
{
    signedIn();
    TimelineDetailData withFiles = assignment();
    // One attachment has an address and a size, the other neither, so both kinds of row are
    // measured.
    withFiles.introFiles
        = { SubmissionFile { QStringLiteral("说明.pdf"), QStringLiteral("https://x/a.pdf"), 4096, {}, 0 },
              SubmissionFile { QStringLiteral("模板.docx"), {}, 0, {}, 0 } };
    withFiles.feedback = QStringLiteral("第 5 题的推导需要更严谨，下一次作业请注意符号的使用。");
    withFiles.notes = { QStringLiteral("截止后仍可提交，但会被标记为迟交。") };
    TimelineDetailData forum;
    forum.type = TimelineDetailType::forum;
    forum.item = assignItem();
    forum.forumId = 9;
    forum.forumName = QStringLiteral("课程讨论区");
    for (int i = 0; i < 8; ++i) {
        ForumDiscussion discussion;
        discussion.id = 100 + i;
        discussion.subject = QStringLiteral("讨论 %1").arg(i);
        // The message is repeated so that it has to wrap and its row needs several lines.
        discussion.message = QStringLiteral("讨论的正文。").repeated(20);
        discussion.authorName = QStringLiteral("李四");
        discussion.time = 1767225600;
        forum.discussions.append(discussion);
    }
    navigator->resize(720, 600);
    for (const auto& [name, detail] : { std::pair { "assignment", withFiles }, std::pair { "forum", forum } }) {
        SCOPED_TRACE(name);
        TimelineDetailPage* page = open(assignItem(), detail);
        spin(100ms);
        auto* scroll = find<QScrollArea>(page, QStringLiteral("timeline-detail-content"));
        ASSERT_TRUE(scroll);
        for (QLabel* label : page->findChildren<QLabel*>()) {
            // Labels that carry a picture are left out, as their height does not come from text;
            // those that are hidden or do not wrap have no wrapped height to compare.
            if (label->isVisible() && label->wordWrap() && label->pixmap().isNull()) {
                EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
            }
        }
        // OrvuText is searched for separately and measured by the same rule: it must be at least
        // as high as its text needs at the width it was given.
        for (OrvuText* text : page->findChildren<OrvuText*>()) {
            if (text->isVisible()) {
                EXPECT_GE(text->height(), text->heightForWidth(text->width())) << text->text().toStdString();
            }
        }
        QScrollBar* bar = scroll->verticalScrollBar();
        // Without something to scroll, the check of the last card would pass without proving
        // anything.
        ASSERT_GT(bar->maximum(), 0);
        bar->setValue(bar->maximum());
        spin(20ms);
        QWidget* content = scroll->widget();
        QWidget* last = nullptr;
        // The last card is found by its position in the content, because the order of child
        // objects need not be the order on screen.
        for (auto* card : content->findChildren<OrvuSurfaceCard*>()) {
            if (card->isVisible()
                && (!last || card->mapTo(content, QPoint()).y() > last->mapTo(content, QPoint()).y())) {
                last = card;
            }
        }
        ASSERT_TRUE(last);
        // With the bar at its end, the lower edge of the last card has to lie inside the visible
        // area.
        EXPECT_LE(last->mapTo(scroll->viewport(), QPoint(0, last->height())).y(), scroll->viewport()->height());
        navigator->pop();
        spin(20ms);
    }
}

// The buttons that carry an icon beside their label show it: the file picker and the media link's
// copy button are outlined, so their icons in the primary colour stand out.
TEST_F(TimelineDetailPageTest, buttonIconsStandOutFromTheButton)
{
    signedIn();
    TimelineDetailData media;
    media.type = TimelineDetailType::mediasite;
    media.item = assignItem();
    // This address is what gives the media card a link to copy, and so its copy button.
    media.entryUrl = QStringLiteral("https://media.campus.test/Play/1");
    for (const bool dark : { true, false }) {
        // Switched before the page is opened, so each page is built in the theme it is checked in.
        // Light comes last.
        test::switchThemeLive(dark);
        for (const auto& [detail, name] :
            { std::pair { assignment(), "assignment-pick-files" }, std::pair { media, "mediasite-copy-link" } }) {
            TimelineDetailPage* page = open(assignItem(), detail);
            spin(50ms);
            auto* button = find<QPushButton>(page, QString::fromLatin1(name));
            ASSERT_TRUE(button) << name;
            ASSERT_FALSE(button->icon().isNull()) << name;
            // The value is a difference in luminance; an icon in the colour of the face would give
            // 0.
            EXPECT_GT(iconContrast(button), 0.2) << name << (dark ? " dark" : " light");
            navigator->pop();
            spin(20ms);
        }
    }
}

TEST_F(TimelineDetailPageTest, anInitialDetailIsShownWithoutAskingTheSiteUntilRefresh)
{
    signedIn();
    // Signing in makes calls of its own, so the log is emptied to leave only what the page asks
    // for.
    site.clearLog();
    TimelineDetailPage* page = open(assignItem(), assignment());

    EXPECT_TRUE(site.calls().isEmpty());
    EXPECT_FALSE(page->isLoading());
    ASSERT_TRUE(find(page, QStringLiteral("assignment-card")));
    EXPECT_EQ(find<QLabel>(page, QStringLiteral("assignment-submission-status"))->text(), QStringLiteral("已提交"));
    EXPECT_EQ(find<QLabel>(page, QStringLiteral("assignment-file-limits"))->text(),
        QStringLiteral("最大文件数：未限制，单文件大小：1.0 MB"));
    // A size of 0 counts as unknown and gets no brackets, while 2048 bytes are shown as 2.0 KB.
    EXPECT_EQ(texts(page, QStringLiteral("assignment-submitted-file")),
        QStringList({ QStringLiteral("• 空.txt"), QStringLiteral("• 报告.pdf (2.0 KB)") }));
    EXPECT_EQ(find<QLabel>(page, QStringLiteral("assignment-intro-text"))->text(), QStringLiteral("完成实验报告。"));
    EXPECT_FALSE(find(page, QStringLiteral("assignment-intro-panel"))) << "no HTML: no web panel";
    EXPECT_EQ(pickerOpened, 0);

    // Refreshing goes to the site even though a detail was handed over at the start.
    click(find(page, QStringLiteral("timeline-detail-refresh")));
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
    EXPECT_FALSE(site.calls(QStringLiteral("mod_assign_get_assignments")).isEmpty());
}

TEST_F(TimelineDetailPageTest, aRequestedPickerOpensOnceAfterTheLoadOrIsRefused)
{
    signedIn();
    // The detail is loaded first even when one is given.
    TimelineDetailPage* page = open(assignItem(), assignment(), true);
    ASSERT_TRUE(waitUntil([&] { return pickerOpened == 1; }));
    EXPECT_FALSE(site.calls(QStringLiteral("mod_assign_get_assignments")).isEmpty());
    // A second load gives the page another chance to open the picker; the request must already
    // have been used up.
    click(find(page, QStringLiteral("timeline-detail-refresh")));
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
    spin(50ms);
    EXPECT_EQ(pickerOpened, 1) << "at most once per page";
    navigator->pop();

    // The loaded detail decides; each of these refuses.
    struct Case {
        const char* name;
        std::function<void()> change;
        TimelineItem item;
    };
    TimelineItem forumItem = assignItem();
    forumItem.moduleName = QStringLiteral("forum");
    forumItem.activityType = QStringLiteral("forum");
    // The cases build on each other, as nothing is put back between them. The last one empties the
    // site and therefore has to stay last. The middle one refuses because of the item's own kind.
    const QList<Case> cases {
        { "cannot edit", [&] { site.submissionStatus.insert(31, submissionStatus(false)); }, assignItem() },
        { "a forum", [] {}, forumItem },
        { "no such assignment (instance id 0)",
            [&] {
                site.assignments.clear();
                site.courseModules.clear();
            },
            assignItem() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        // Starts from zero, because the first half of the test has already opened the picker once.
        pickerOpened = 0;
        TimelineDetailPage* refused = open(c.item, std::nullopt, true);
        ASSERT_TRUE(waitUntil([&] { return !refused->isLoading(); }));
        ASSERT_TRUE(waitUntil([&] { return toastText() == QStringLiteral("该作业当前不支持文件提交。"); }));
        EXPECT_EQ(pickerOpened, 0);
        // All cases expect the same wording, so the toast has to be gone before the next round, or
        // that round would be satisfied by the old one.
        OrvuToast::hide(navigator.get());
        spin(200ms);
        navigator->pop();
        spin(20ms);
    }
}

TEST_F(TimelineDetailPageTest, loadFailuresShowTheirMessageAndRetryLoadsAgain)
{
    // Signed out: the controller's own message, and the picker is refused.
    make();
    // The picker is requested as well, to show that a failed load ends in the refusal toast and
    // not in an open picker.
    TimelineDetailPage* page = open(assignItem(), std::nullopt, true);
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
    EXPECT_EQ(find<QLabel>(page, QStringLiteral("timeline-detail-error-text"))->text(),
        QStringLiteral("请先登录后查看详情。"));
    ASSERT_TRUE(waitUntil([&] { return toastText() == QStringLiteral("该作业当前不支持文件提交。"); }));
    EXPECT_EQ(pickerOpened, 0);
    navigator->pop();

    // The site refuses: its message unchanged. Retry loads again.
    controller.reset();
    signedIn();
    // Only the status call is refused; the steps before it still succeed, so the message shown
    // must be the one from this answer.
    site.setHandler(QStringLiteral("mod_assign_get_submission_status"), [](const test::FakeWsCall&) {
        return FakeResponse::json(
            FakeMoodleSite::exception(QStringLiteral("nopermissions"), QStringLiteral("没有权限。")));
    });
    page = open(assignItem());
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
    EXPECT_EQ(find<QLabel>(page, QStringLiteral("timeline-detail-error-text"))->text(), QStringLiteral("没有权限。"));
    // The retry fails with the same message, so the text cannot show that it ran; a growing number
    // of calls can.
    const int before = int(site.calls().size());
    click(find(page, QStringLiteral("timeline-detail-retry")));
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
    EXPECT_GT(site.calls().size(), before);
}

TEST_F(TimelineDetailPageTest, aLateResultAfterClosingChangesNothing)
{
    signedIn();
    // The answer is held back for 200 ms, which leaves time to close the page while it is still
    // loading.
    site.setHandler(QStringLiteral("core_course_get_course_module"), [](const test::FakeWsCall&) {
        return FakeResponse::json(FakeMoodleSite::exception(QStringLiteral("invalidrecord"), QStringLiteral("x")))
            .after(200ms);
    });
    // The guarded pointer turns null when the page is deleted, which is how the wait below sees
    // the end of it. The picker is requested so that a late result would have something visible to
    // do.
    QPointer<TimelineDetailPage> page = open(assignItem(), std::nullopt, true);
    EXPECT_TRUE(page->isLoading());
    navigator->pop();
    ASSERT_TRUE(waitUntil([&] { return page.isNull(); }));
    // Waits longer than the answer's delay, so the result has arrived before the checks and its
    // lack of effect means something.
    spin(400ms);
    EXPECT_EQ(toastText(), QString());
    EXPECT_EQ(pickerOpened, 0);
}

TEST_F(TimelineDetailPageTest, submissionButtonsFollowTheAssignmentAndTheSelection)
{
    signedIn();
    struct Case {
        const char* name;
        TimelineDetailData detail;
        bool pick;
        bool submitFiles;
        bool online;
    };
    // Without an instance id files can still be picked, but online text is closed. A detail that
    // cannot be edited closes neither of the two buttons, although a picker requested on opening
    // is refused for it. Submitting files is off in all three cases because nothing is selected.
    const QList<Case> cases {
        { "instance id 0", assignment(0), true, false, false },
        { "cannot edit", assignment(31, false), true, false, true },
        { "editable, nothing selected", assignment(), true, false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimelineDetailPage* page = open(assignItem(), c.detail);
        EXPECT_EQ(find(page, QStringLiteral("assignment-pick-files"))->isEnabled(), c.pick);
        EXPECT_EQ(find(page, QStringLiteral("assignment-submit-files"))->isEnabled(), c.submitFiles);
        EXPECT_EQ(find(page, QStringLiteral("assignment-online-text"))->isEnabled(), c.online);
        navigator->pop();
    }
    // When the assignment takes no files, the pick button is not merely disabled but absent, and a
    // notice stands in its place.
    TimelineDetailData closed = assignment(31, true, false);
    TimelineDetailPage* page = open(assignItem(), closed);
    EXPECT_FALSE(find(page, QStringLiteral("assignment-pick-files")));
    EXPECT_TRUE(find(page, QStringLiteral("assignment-no-file-submission")));
}

TEST_F(TimelineDetailPageTest, filesArePickedThenSubmittedOnlyOnPress)
{
    signedIn();
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.txt"));
    const QString b = dir.filePath(QStringLiteral("b.txt"));
    // The files have to exist on disk, since a picked path is checked for being readable. Each one
    // is closed at the end of its round.
    for (const QString& path : { a, b }) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("content");
    }
    // Three answers for three presses: a plain file, one with a blank path and no bytes, and a
    // pair made of a path padded with spaces and a file held only in memory.
    TimelineDetailPage* page = open(assignItem(), assignment(), false,
        pickerReturning({ { TimelinePickedFile { QStringLiteral("a.txt"), a, {} } },
            { TimelinePickedFile { QStringLiteral("gone"), QStringLiteral("  "), {} } },
            { TimelinePickedFile { QStringLiteral("b.txt"), QStringLiteral(" ") + b + QStringLiteral(" "), {} },
                TimelinePickedFile { QStringLiteral("mem.bin"), {}, "bytes" } } }));

    click(find(page, QStringLiteral("assignment-pick-files")));
    EXPECT_EQ(texts(page, QStringLiteral("assignment-selected-file")), QStringList({ QStringLiteral("• a.txt") }));
    // The unreadable answer is reported and dropped; the file chosen before it stays selected.
    click(find(page, QStringLiteral("assignment-pick-files")));
    EXPECT_EQ(toastText(), QStringLiteral("选择的文件不可读取，请重试。"));
    EXPECT_EQ(page->selectedFiles().size(), 1);
    click(find(page, QStringLiteral("assignment-pick-files")));
    ASSERT_EQ(page->selectedFiles().size(), 2) << "a second pick replaces the first";
    // The padded path arrives trimmed, while the file in memory keeps its bytes and needs no path.
    EXPECT_EQ(page->selectedFiles()[0].path, b);
    EXPECT_EQ(page->selectedFiles()[1].bytes, QByteArray("bytes"));
    EXPECT_TRUE(site.savedSubmissions.isEmpty()) << "nothing is sent without a press";

    click(find(page, QStringLiteral("assignment-submit-files")));
    // The click has already let the event loop run, so the submission is under way when this wait
    // begins.
    ASSERT_TRUE(waitUntil([&] { return !page->isSubmittingFiles(); }));
    // Both files go out in one saved submission, not one each.
    EXPECT_EQ(site.savedSubmissions.size(), 1);
    EXPECT_TRUE(page->selectedFiles().isEmpty()) << "the reload empties the selection";
    // The reload's own detail replaced the given one; the toast was shown before it.
    EXPECT_FALSE(site.calls(QStringLiteral("mod_assign_get_submission_status")).isEmpty());
}

// The online-text dialog takes the typing at once; Escape closes it and sends nothing.
TEST_F(TimelineDetailPageTest, theOnlineTextDialogTakesTheKeyboardAndEscapeSendsNothing)
{
    signedIn();
    // Qt reports a focus widget only while one of the application's windows is active, so the
    // window has to be brought up first.
    navigator->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(navigator.get()));
    TimelineDetailPage* page = open(assignItem(), assignment());
    spin(50ms);
    click(find(page, QStringLiteral("assignment-online-text")));
    QPlainTextEdit* field = nullptr;
    // The dialog hangs on the navigator, not on the page, and may appear a moment after the click.
    ASSERT_TRUE(waitUntil([&] {
        field = navigator->findChild<QPlainTextEdit*>(QStringLiteral("online-text-field"));
        return field != nullptr;
    }));
    spin(20ms);
    EXPECT_EQ(QApplication::focusWidget(), field);
    // The keys go to whichever widget has the focus instead of straight to the field; sent to the
    // field they would arrive even if the dialog had failed to take the focus.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("answer"));
    EXPECT_EQ(field->toPlainText(), QStringLiteral("answer"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !navigator->findChild<QPlainTextEdit*>(QStringLiteral("online-text-field")); }));
    spin(50ms);
    EXPECT_TRUE(site.savedSubmissions.isEmpty());
    EXPECT_FALSE(page->isSubmittingOnlineText());
}

TEST_F(TimelineDetailPageTest, onlineTextIsSentTrimmedAndABlankOneSendsNothing)
{
    signedIn();
    TimelineDetailPage* page = open(assignItem(), assignment(), false, {}, QStringLiteral("草稿文本"));
    // Plays one full round: wait for the old editor to go, find a usable button, open the dialog,
    // replace the text and press submit. Assertions inside it end only the round, not the test.
    const auto submitText = [&](const QString& text) {
        // The editor of the previous round goes first: under load its closing can still be under way.
        const auto editor = [&] { return navigator->findChild<QPlainTextEdit*>(QStringLiteral("online-text-field")); };
        ASSERT_TRUE(waitUntil([&] { return !editor(); }));
        // A sign-out rebuilds the card: the old button may still be there, hidden, until it is deleted.
        QWidget* button = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            button = nullptr;
            for (QWidget* candidate : page->findChildren<QWidget*>(QStringLiteral("assignment-online-text"))) {
                // Takes only a button that can really be pressed, because two with the same name
                // can exist for a while.
                if (candidate->isVisible() && candidate->isEnabled()) {
                    button = candidate;
                }
            }
            return button != nullptr;
        }));
        click(button);

        ASSERT_TRUE(waitUntil([&] { return editor() != nullptr; }));
        QPlainTextEdit* field = editor();
        // Holds for the later rounds too: what was typed or sent before does not become the new
        // starting text.
        EXPECT_EQ(field->toPlainText(), QStringLiteral("草稿文本")) << "the initial text every time";
        field->setPlainText(text);
        click(navigator->findChild<QPushButton*>(QStringLiteral("online-text-submit")));
    };
    submitText(QStringLiteral(" \n \t "));
    spin(50ms);
    // Neither a submission nor a toast follows: blank text is treated as nothing to send, not as
    // an error.
    EXPECT_TRUE(site.savedSubmissions.isEmpty());
    EXPECT_EQ(toastText(), QString());

    submitText(QStringLiteral("  我的答案 \n"));
    // Both conditions are needed. Not submitting is also true before the press has taken effect,
    // and a saved submission can be there before the page has finished its part.
    ASSERT_TRUE(waitUntil([&] { return !page->isSubmittingOnlineText() && !site.savedSubmissions.isEmpty(); }));
    EXPECT_EQ(toastText(), QStringLiteral("提交请求已发送，请稍后刷新查看状态。"));
    // The dump writes non-ASCII text as plain UTF-8, so the answer can be searched for directly
    // without knowing where in the call it sits.
    EXPECT_NE(QString::fromStdString(site.savedSubmissions[0].dump()).indexOf(QStringLiteral("我的答案")), -1);

    // Signed out meanwhile: the controller's message after "提交失败：".
    await(controller->logout());
    submitText(QStringLiteral("再来一次"));
    // Waits for the prefix first, because the success toast of the round before may still be
    // showing.
    ASSERT_TRUE(waitUntil([&] { return toastText().startsWith(QStringLiteral("提交失败：")); }));
    EXPECT_EQ(toastText(), QStringLiteral("提交失败：请先登录后提交作业。"));
    EXPECT_FALSE(page->isSubmittingOnlineText());
}

TEST_F(TimelineDetailPageTest, forumCardShowsSiteTextAsTypedAndOpensTheDiscussion)
{
    signedIn();
    TimelineDetailData forum;
    forum.type = TimelineDetailType::forum;
    forum.item = assignItem();
    forum.forumId = 9;
    // The name looks like markup on purpose, to show that text from the site is not taken as
    // formatting.
    forum.forumName = QStringLiteral("<b>x</b>");
    // The first discussion has no time, no replies and no flags; the second has all of them and an
    // empty message. Between them they cover both forms of the lines below.
    forum.discussions = { ForumDiscussion { 77, QStringLiteral("第一帖"), QStringLiteral("正文"),
                              QStringLiteral("张三"), 0, 0, false, false },
        ForumDiscussion { 78, QStringLiteral("置顶"), {}, QStringLiteral("李四"), 1767225600, 3, true, true } };
    navigator->resize(480, 800);
    TimelineDetailPage* page = open(assignItem(), forum);

    bool typed = false;
    // These rows are rich text, and text() returns their source. The name must therefore appear in
    // its escaped form, and the raw tag in none of them.
    for (QLabel* row : page->findChildren<QLabel*>(QStringLiteral("detail-kv"))) {
        if (row->text().contains(QStringLiteral("&lt;b&gt;x&lt;/b&gt;"))) {
            typed = true;
        }
        EXPECT_FALSE(row->text().contains(QStringLiteral("<b>x"))) << row->text().toStdString();
    }
    EXPECT_TRUE(typed);
    // The reply count is shown even at 0, while pinned and locked appear only when set and stand
    // before it.
    EXPECT_EQ(texts(page, QStringLiteral("forum-discussion-tags")),
        QStringList({ QStringLiteral("回复 0"), QStringLiteral("Pinned · Locked · 回复 3") }));
    EXPECT_EQ(texts(page, QStringLiteral("forum-discussion-meta"))[0], QStringLiteral("张三 · 未知时间"));

    // Set before the click, since the discussion page loads as soon as it opens. One post has an
    // empty message and no time; the other has a paragraph tag that must not show in the text.
    site.setAnswer(QStringLiteral("mod_forum_get_discussion_posts"), Json::parse(R"({"posts": [
            {"id": 1, "subject": "第一帖", "message": "", "userfullname": "王五", "timecreated": 0, "isprivatereply": true},
            {"id": 2, "subject": "Re: 第一帖", "message": "<p>好的，谢谢</p>", "userfullname": "李四",
             "timecreated": 1767225600, "isprivatereply": false}], "forumid": 9, "courseid": 7, "warnings": []})"));
    click(page->findChildren<OrvuSurfaceCard*>(QStringLiteral("forum-discussion-tile"))[0]);
    auto* discussion = qobject_cast<ForumDiscussionPage*>(navigator->currentPage());
    ASSERT_TRUE(discussion);
    ASSERT_TRUE(waitUntil([&] { return !discussion->isLoading(); }));
    EXPECT_EQ(texts(discussion, QStringLiteral("forum-post-message")),
        QStringList({ QStringLiteral("（无正文）"), QStringLiteral("好的，谢谢") }));
    EXPECT_EQ(texts(discussion, QStringLiteral("forum-post-meta"))[0], QStringLiteral("王五 · 未知时间"));
    navigator->grab().save(test::screenshotPath(QStringLiteral("learning_site"), QStringLiteral("discussion_480")));

    // Replaces the earlier answer, so a refresh has to remove the old posts and show the empty
    // notice instead of leaving them in place.
    site.setAnswer(QStringLiteral("mod_forum_get_discussion_posts"),
        Json { { "posts", Json::array() }, { "forumid", 9 }, { "courseid", 7 }, { "warnings", Json::array() } });
    click(find(discussion, QStringLiteral("forum-discussion-refresh")));
    ASSERT_TRUE(waitUntil([&] { return !discussion->isLoading(); }));
    EXPECT_EQ(
        find<QLabel>(discussion, QStringLiteral("forum-discussion-empty"))->text(), QStringLiteral("暂无帖子内容"));
    // The button has to be usable again after an empty result too.
    EXPECT_TRUE(find(discussion, QStringLiteral("forum-discussion-refresh"))->isEnabled());
}

TEST_F(TimelineDetailPageTest, theAssistantRegistrationIsMadeOnceAndGoesWithThePage)
{
    signedIn();
    AssistantContextCoordinator coordinator;
    AssistantContextScope::install(navigator.get(), &coordinator, nullptr);
    // A made-up item has a negative id, and the registration must pass it on as text with its
    // sign.
    TimelineItem item = assignItem(-78);
    QPointer<TimelineDetailPage> page = open(item, assignment());
    // Showing the page a second time sends another show event, which must not add a second
    // registration.
    page->hide();
    page->show();
    ASSERT_EQ(coordinator.contributions().size(), 1);
    // The kind, the title, the item's id and the course name make up what the assistant is told.
    EXPECT_EQ(coordinator.contributions()[0].currentPage(),
        (AssistantCurrentPageContext { QStringLiteral("assignment"), QStringLiteral("实验一"), QStringLiteral("-78"),
            QStringLiteral("数据结构") }));
    navigator->pop();
    // The registration ends with the page object, so the list is looked at only once the page has
    // been deleted.
    ASSERT_TRUE(waitUntil([&] { return page.isNull(); }));
    EXPECT_TRUE(coordinator.contributions().isEmpty());
}

TEST_F(TimelineDetailPageTest, theHomeTabsDeadlineCardOpensThisPageForItsItem)
{
    signedIn();
    const auto factory = HomePage::applicationPages(controller.get());
    HomeDestinationRequest request { HomeDestination::timelineDetail, QStringLiteral("作业详情") };
    request.item = assignItem();
    // The page is created but never pushed, so the test owns it and has to delete it.
    std::unique_ptr<QWidget> page(factory(request));
    // The factory promises only a widget; the cast shows that this destination leads to the
    // timeline detail page.
    auto* detail = qobject_cast<TimelineDetailPage*>(page.get());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->pageTitle(), QStringLiteral("实验一 · Timeline"));
}

// The document panels in the real web view: the policy holds scripts and foreign images back.
TEST_F(TimelineDetailPageTest, siteDocumentsLoadWithoutScriptsOrForeignImages)
{
    site.server().route("GET", "/pix/ok.png", FakeResponse::ok("png", "image/png"));
    const QString base = site.baseUrl();
    // The foreign address leads to the same test server under another host name, so a request that
    // slipped through would be recorded there and found below.
    const QString foreign
        = site.server().urlOnHost(QStringLiteral("files.campus.test"), QStringLiteral("/pix/x.png")).toString();
    // The script would change the title if it ran, which makes the title a visible trace of it.
    const QString html = QStringLiteral("<title>说明文档</title><p>正文</p><img src=\"") + foreign
        + QStringLiteral("\"><img src=\"") + base + QStringLiteral("/pix/ok.png\">")
        + QStringLiteral("<script>document.title = 'ran';</script>");
    NativeMirrorWebViewOptions options;
    options.initialUrl = LearningSiteDocument::dataUrl(LearningSiteDocument::build(html, base));
    // A session for the site's address without cookies; nothing in this document needs a signed-in
    // user.
    options.session = std::make_shared<const WebSessionSnapshot>(base, QList<WebSessionCookie> {});
    NativeMirrorWebView view(options);
    view.resize(400, 300);
    view.show();
    // The long limit allows for the web engine starting up for the first time.
    ASSERT_TRUE(waitUntil([&] { return view.browser() && !view.isLoading(); }, 20s));
    ASSERT_TRUE(waitUntil([&] { return view.browser()->title() == QStringLiteral("说明文档"); }));
    // The site's own image must be fetched. This proves that the page loads images at all, so a
    // missing request for the other one is due to the policy.
    ASSERT_TRUE(waitUntil([&] { return site.server().requestCount(QStringLiteral("/pix/ok.png")) == 1; }));
    // Leaves time for a blocked script or image to show up before its absence is checked.
    spin(200ms);
    EXPECT_EQ(view.browser()->title(), QStringLiteral("说明文档")) << "the script never ran";
    for (const test::FakeRequest& request : site.server().requests()) {
        EXPECT_NE(request.host, QStringLiteral("files.campus.test"));
    }
}

// Only saves pictures for looking at. Apart from the wait for the failed load, nothing here can
// fail over how a page looks.
TEST_F(TimelineDetailPageTest, screenshots)
{
    signedIn();
    TimelineDetailData forum;
    forum.type = TimelineDetailType::forum;
    forum.item = assignItem();
    forum.forumId = 9;
    forum.forumName = QStringLiteral("课程讨论区");
    forum.forumIntro = QStringLiteral("关于课程的任何问题都可以在这里讨论。");
    forum.discussions = { ForumDiscussion { 77, QStringLiteral("第三章习题答疑"),
        QStringLiteral("请问第 5 题的边界条件怎么处理？我试了好几种方法都不对。"), QStringLiteral("张三"), 1767225600,
        2, true, false } };
    TimelineDetailData media;
    media.type = TimelineDetailType::mediasite;
    media.item = assignItem();
    media.item.name = QStringLiteral("第一讲录像");
    media.entryUrl = QStringLiteral("https://lms.campus.test/mod/mediasite/view.php?id=5");
    media.notes = { QStringLiteral("已支持识别 Mediasite 活动并展示基础信息。") };
    TimelineDetailData generic;
    generic.item = assignItem();
    generic.notes = { QStringLiteral("该事件类型暂未完全原生化，后续会继续搬运。") };
    const QList<std::pair<QString, TimelineDetailData>> kinds { { QStringLiteral("assignment"), assignment() },
        { QStringLiteral("forum"), forum }, { QStringLiteral("mediasite"), media },
        { QStringLiteral("generic"), generic } };
    // One narrow and one wide window, so that both layouts of each kind are on record.
    for (int width : { 480, 1280 }) {
        navigator->resize(width, 900);
        for (const auto& [name, detail] : kinds) {
            open(assignItem(), detail);
            spin(100ms);
            navigator->grab().save(test::screenshotPath(
                QStringLiteral("learning_site"), QStringLiteral("detail_%1_%2").arg(name).arg(width)));
            navigator->pop();
        }
    }
    // A new controller without a sign-in makes the load fail, which is how the error view gets
    // into the pictures.
    controller.reset();
    make();
    navigator->resize(480, 700);
    TimelineDetailPage* failed = open(assignItem());
    ASSERT_TRUE(waitUntil([&] { return !failed->isLoading(); }));
    navigator->grab().save(test::screenshotPath(QStringLiteral("learning_site"), QStringLiteral("detail_error_480")));
}

} // namespace
} // namespace orvu

namespace orvu {
namespace {

// Picking files from the keyboard rebuilds the card: the focus stays on "选择文件", and Tab goes on
// to "提交文件" from there.
TEST_F(TimelineDetailPageTest, theKeyboardKeepsItsPlaceWhenTheCardIsRebuilt)
{
    signedIn();
    navigator->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(navigator.get()));
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.txt"));
    QFile file(a);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("content");
    // Closed here so that the content is on disk before the page looks at the file.
    file.close();
    TimelineDetailPage* page = open(assignItem(), assignment(), false,
        pickerReturning({ { TimelinePickedFile { QStringLiteral("a.txt"), a, {} } } }));
    QWidget* pick = find(page, QStringLiteral("assignment-pick-files"));
    ASSERT_TRUE(pick);
    // Focus is given as if by Tab and the button is pressed with Space, so the mouse plays no part
    // in where the focus ends up.
    pick->setFocus(Qt::TabFocusReason);
    QTest::keyClick(pick, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return page->selectedFiles().size() == 1; }));
    spin(30ms);
    // The focus is asked for afresh, because the rebuild replaces the button and the old pointer
    // may no longer be valid.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    EXPECT_EQ(focus->objectName(), QStringLiteral("assignment-pick-files"));
    EXPECT_TRUE(focus->isVisible());
    // Tab passes over disabled buttons, so reaching the submit button also shows that picking a
    // file has enabled it.
    QTest::keyClick(focus, Qt::Key_Tab);
    focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    EXPECT_EQ(focus->objectName(), QStringLiteral("assignment-submit-files"));
}

} // namespace
} // namespace orvu
