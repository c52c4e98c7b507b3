#include "widgets/mail_radar_detail_sheet.h"

#include "core/completer.h"
#include "mail_radar_fixtures.h"
#include "platform/file_dialogs.h"
#include "scripted_mail_radar_analyzer.h"
#include "services/session/native_actions.h"
#include "state/mail_radar/mail_radar_controller.h"

#include "fakes/scripted_mail_service.h"
#include "manual_delay.h"
#include "support/async_test.h"
#include "support/in_memory_preferences.h"
#include "support/screenshots.h"
#include "theme/app_theme.h"
#include "widgets/kit_window.h"
#include "widgets/orvu_adaptive_modal.h"
#include "widgets/orvu_modal_frame.h"
#include "widgets/orvu_text.h"
#include "widgets/orvu_toast.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace orvu {
namespace {

using namespace std::chrono_literals;
using test::await;
using test::waitUntil;

// One key for the consent, the stored items, the credentials and the controller. They have to
// agree, or the controller would look under another account than make() filled.
const QString account = QStringLiteral("s2301");
// Both the fixed clock's reading and the point from which radarItem() counts back, so item ages do
// not depend on the day the tests run.
const Instant now = test::radarNow;
constexpr qint64 MiB = 1024 * 1024;

// The real radar, except that a test may hand out link addresses no message would yield.
class LinkRadar final : public MailRadarController {
public:
    using MailRadarController::MailRadarController;
    // Reads the override on each call, so a test can change it between two clicks on the same link
    // button. While it is empty the base class does its normal lookup.
    QCoro::Task<QUrl> resolveActionLink(MailRadarItem item, MailRadarActionLink link) override
    {
        if (resolved) {
            // A copy: the promise may move from what co_return is given.
            const QUrl url = *resolved;
            co_return url;
        }
        auto resolving = MailRadarController::resolveActionLink(std::move(item), std::move(link));
        co_return co_await std::move(resolving);
    }
    // Stays in force until assigned again; it is not used up by a call.
    std::optional<QUrl> resolved;
};

// A save dialog that records what it was asked and answers with a path, or cancels; it can be held open.
class RecordingFileDialogs final : public FileDialogs {
public:
    // Works in a fixed order: record the request, wait at the gate, then look at the path. A
    // recorded request therefore means only that the dialog was asked for; the file may not be
    // written yet.
    QCoro::Task<std::optional<QString>> saveFile(QWidget*, FileSaveRequest request) override
    {
        requests.append(request);
        if (gate) {
            // The future is moved into this coroutine's own frame, so the wait does not refer back
            // into the gate member, which a test resets after completing it.
            auto waiting = gate->future();
            co_await std::move(waiting);
        }
        // Read only after the gate, so the answer is the path as it stands when the dialog is let
        // go. No path means the user cancelled.
        if (!path) {
            co_return std::nullopt;
        }
        writeFileAtomically(*path, request.bytes);
        const std::optional<QString> written = path; // a copy, as above
        co_return written;
    }
    // Always answers as a cancelled choice.
    QCoro::Task<std::optional<ChosenFile>> pickFile(QWidget*, QString, QStringList) override { co_return std::nullopt; }

    QList<FileSaveRequest> requests;
    // Empty lets each dialog answer at once. When set, every dialog asked for waits on this same
    // gate, so one complete() lets them all go.
    std::optional<Completer<bool>> gate;
    std::optional<QString> path;
};

// Builds an analysed, unread, high-priority deadline item that tests then vary. The uid also sets
// the age: uid 3 arrived three hours before the fixed clock, so a larger uid is an older message.
MailRadarItem radarItem(qint64 uid)
{
    MailRadarItem item;
    // The 9 is the mailbox validity. It goes into the key, into the field below and into each
    // message the scripted service returns; changing it in one place would make item and message
    // disagree.
    item.key = MailRadarItem::keyFor(9, uid);
    item.uid = uid;
    item.mailboxUidValidity = 9;
    item.subject = QStringLiteral("关于期末考试安排的通知 %1").arg(uid);
    item.sender = QStringLiteral("教务处 <jw@orvu.test>");
    item.receivedAt = MailRadarTime::utc(now - std::chrono::hours(uid));
    item.analyzedAt = MailRadarTime::utc(now);
    item.summaryZh = QStringLiteral("期末考试安排已发布，请核对考场与时间。");
    item.priority = MailRadarPriority::high;
    item.category = MailRadarCategory::deadline;
    item.isUnread = true;
    return item;
}

// The part id is what ties an entry to its bytes, as the fixture looks them up under that id. The
// size is only what the message declares: an entry can say 2 MiB while the bytes served are a
// small picture.
MailAttachment attachment(const QString& name, qint64 size, const QString& mime, const QString& partId)
{
    return MailAttachment { name, size, mime, partId };
}

// A single-colour picture that really decodes, for attachments that should appear inline.
QByteArray pngBytes(QSize size, QColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return test::encodedImage(image, "PNG");
}

// Checks that the widget exists, is shown and is enabled before clicking, since a click on a
// disabled widget is ignored and would only surface later as an unrelated timeout. A failed ASSERT
// here leaves this helper, not the calling test.
void click(QWidget* widget)
{
    ASSERT_TRUE(widget);
    // A widget added to a shown layout is shown by a queued call: one made just now may not be yet.
    ASSERT_TRUE(waitUntil([&] { return widget->isVisible(); })) << widget->objectName().toStdString();
    ASSERT_TRUE(widget->isEnabled()) << widget->objectName().toStdString();
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

class MailRadarDetailSheetTest : public ::testing::Test {
protected:
    MailRadarDetailSheetTest()
    {
        // Looks the message up when the call comes, not when the fixture is built, so tests may
        // fill the map after make(). An unknown uid yields an empty message.
        mail.onReadMessage = [this](const test::ScriptedMailService::Call& call) {
            MailMessageDetail detail = details.value(call.uids.value(0));
            // Stamped on every answer, so a test sets only the fields it cares about and identity
            // still matches the item's.
            detail.uid = call.uids.value(0);
            detail.mailboxUidValidity = 9;
            return detail;
        };
        mail.onDownloadAttachment = [this](const test::ScriptedMailService::Call& call) {
            // Noted before the lookup, so a part with no scripted bytes is counted as well; it is
            // served as an empty array.
            downloads.append(call.text);
            return parts.value(call.text);
        };
        services.fileDialogs = files;
        NativeActions::Environment environment;
        // Only records the address and reports success; no browser is started.
        environment.openUrl = [this](const QUrl& url) {
            opened.append(url);
            return true;
        };
        services.nativeActions = std::make_shared<const NativeActions>(environment);
    }

    // Lets go of a dialog still held open, then pops every route, then runs the event loop briefly
    // so the waiting coroutines can finish while the members they use still exist.
    ~MailRadarDetailSheetTest() override
    {
        if (files->gate) {
            files->gate->complete(true);
        }
        // The window is checked first because it exists only once make() has run; pop() ends the
        // loop when it returns false.
        while (window && window->navigator->pop()) { }
        test::spin(10ms);
    }

    // Sets up window, stored data and controller. Consent and items are saved before initialize(),
    // so the controller starts with them in the store. It may be called again within a test, which
    // replaces the window and the controller but keeps the store, the mail service and the
    // recorded lists; close the sheet first, because the old window goes before the old controller
    // does.
    void make(QList<MailRadarItem> items, QSize size = { 900, 800 }, OrvuThemeData theme = AppTheme::light())
    {
        window.emplace(size, std::move(theme));
        await(store->grantConsent(account));
        await(store->save(account, std::move(items)));
        MailRadarControllerOptions options;
        options.store = store;
        options.clock = clock;
        options.delay = delay;
        controller = std::make_unique<LinkRadar>(analyzer,
            MailAccessCredentials { account, QStringLiteral("s2301@orvu.test"), QStringLiteral("pw") }, &mail, nullptr,
            account, options);
        await(controller->initialize());
    }

    // Returns a copy of the item as the controller holds it now, so call it again after each
    // action. An unknown uid gives a default item rather than a failure.
    MailRadarItem got(qint64 uid) const
    {
        for (const MailRadarItem& entry : controller->items()) {
            if (entry.uid == uid) {
                return entry;
            }
        }
        return {};
    }

    // Opens the sheet of the stored item and waits until it is up.
    void open(qint64 uid)
    {
        const MailRadarItem item = got(uid);
        // The task is kept because the sheet is still showing when this returns. Emplacing over an
        // earlier one would drop it, so sheetClosed() must have cleared it before.
        showing.emplace(showMailRadarItemDetail(
            controller.get(), item, nullptr,
            [this](MailRadarItem opened) -> QCoro::Task<> {
                // Both callbacks only record what they are given, which shows whether and with
                // what data the sheet handed control back.
                openedItems.append(opened);
                co_return;
            },
            [this](MailMessageDetail detail) -> QCoro::Task<> {
                replies.append(detail);
                co_return;
            },
            window->page, services));
        ASSERT_TRUE(waitUntil([&] { return sheet() && sheet()->isVisible(); }));
    }

    // Null while no sheet is up; open() and sheetClosed() both wait on this.
    QWidget* sheet() const { return window->navigator->findChild<QWidget*>(QStringLiteral("mail-radar-detail-modal")); }
    // Searches the whole navigator by object name, so it also finds dialogs lying above the sheet.
    // With several matches it returns just one, so repeated widgets are read through findChildren.
    template <typename T = QWidget> T* find(const QString& key) const { return window->navigator->findChild<T*>(key); }
    // For buttons the tests know by caption only. Hidden ones are skipped, so null can also mean
    // that the button exists but is not shown yet.
    QPushButton* buttonNamed(const QString& text) const
    {
        for (QPushButton* candidate : window->navigator->findChildren<QPushButton*>()) {
            if (candidate->text() == text && candidate->isVisible()) {
                return candidate;
            }
        }
        return nullptr;
    }
    // The blocks of the sheet body, by heading.
    QStringList blocks() const
    {
        QStringList headings;
        if (QWidget* body = find(QStringLiteral("mail-radar-detail-body"))) {
            for (QWidget* block : body->findChildren<QWidget*>(QStringLiteral("mail-radar-detail-block"))) {
                headings.append(block->accessibleName());
            }
        }
        return headings;
    }
    // Matches the heading by accessible name and returns the text of a label inside that block.
    // The sheet must be open, as it is dereferenced unchecked; an absent heading gives an empty
    // string.
    QString blockText(const QString& heading) const
    {
        for (QWidget* block : sheet()->findChildren<QWidget*>(QStringLiteral("mail-radar-detail-block"))) {
            if (block->accessibleName() == heading) {
                auto* label = block->findChild<QLabel*>();
                return label ? label->text() : QString();
            }
        }
        return {};
    }
    // Empty when no toast is up, so tests wait on it both for a message to appear and for an old
    // one to go.
    QString snackText() const
    {
        auto* card = qobject_cast<OrvuToastCard*>(OrvuToast::current(window->page));
        return card ? card->message() : QString();
    }
    // Waits up to three seconds for the widget to disappear, then awaits the sheet's task and
    // clears it, making room for the next open(). It returns false if the sheet stays up, and true
    // at once if none was opened.
    bool sheetClosed()
    {
        if (!showing) {
            return true;
        }
        if (!waitUntil([&] { return sheet() == nullptr; }, 3s)) {
            return false;
        }
        await(std::move(*showing));
        showing.reset();
        return true;
    }

    // Declaration order matters from here on. Members are destroyed in reverse, so the sheet's
    // task goes first, then the controller, then the window, while the mail service the controller
    // points to lasts longer than all three.
    std::shared_ptr<test::InMemoryPreferences> preferences = std::make_shared<test::InMemoryPreferences>();
    std::shared_ptr<const SharedPreferencesMailRadarStore> store
        = std::make_shared<SharedPreferencesMailRadarStore>(preferences);
    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(now);
    std::shared_ptr<test::ManualDelay> delay = std::make_shared<test::ManualDelay>();
    std::shared_ptr<test::ScriptedAnalyzer> analyzer = std::make_shared<test::ScriptedAnalyzer>();
    test::ScriptedMailService mail;
    // Messages by uid, as the scripted service will return them.
    QHash<qint64, MailMessageDetail> details;
    // Attachment bytes by part id.
    QHash<QString, QByteArray> parts;
    // The part ids asked for, in order and with repeats, so a second download of the same part
    // would show.
    QStringList downloads;
    std::shared_ptr<RecordingFileDialogs> files = std::make_shared<RecordingFileDialogs>();
    QList<QUrl> opened;
    MailRadarDetailServices services;
    QList<MailRadarItem> openedItems;
    QList<MailMessageDetail> replies;
    std::optional<test::KitWindow> window;
    std::unique_ptr<LinkRadar> controller;
    std::optional<QCoro::Task<>> showing;
};

// One item for each state: waiting for analysis, recalled and fully analysed. The fourth is never
// opened; it is there to be found as the related mail of the third.
TEST_F(MailRadarDetailSheetTest, TheSheetShowsWhatTheItemsStateAllows)
{
    MailRadarItem pending = radarItem(1);
    pending.analysisPending = true;
    pending.summaryZh = QStringLiteral("等待Mirel分析");
    MailRadarItem recall = radarItem(2);
    recall.subject = QStringLiteral("撤回：关于期末考试安排的通知");
    recall.isRecallNotice = true;
    MailRadarItem analysed = radarItem(3);
    // Spaces only, so the title has to fall back to the text for a missing subject, not merely
    // test for an empty string.
    analysed.subject = QStringLiteral("  ");
    // The first two entries use names and outcomes the sheet has wording for. The third uses ones
    // it does not, and is expected to appear unchanged as "web_search · failed".
    analysed.toolUses = { { QStringLiteral("official_directory"), QStringLiteral("empty"), {} },
        { QStringLiteral("approved_memory"), QStringLiteral("used"), {} },
        { QStringLiteral("web_search"), QStringLiteral("failed"), {} } };
    analysed.actionZh = QStringLiteral("登录教务系统核对考场。");
    analysed.deadlineText = QStringLiteral("1月10日 18:00");
    analysed.translationZh = QStringLiteral("期末考试通知");
    analysed.relatedThreadKey = QStringLiteral("期末考试");
    analysed.completed = true;
    MailRadarItem earlier = radarItem(4);
    // The same thread key as the analysed item. This alone links them here, as the subjects
    // differ.
    earlier.relatedThreadKey = QStringLiteral("期末考试");
    // Chosen to cross midnight: 16:05 UTC plus eight hours is 00:05 on the next day, so a missing
    // or local-zone conversion changes the date as well as the hour.
    earlier.receivedAt = MailRadarTime::utc(Instant::fromUnixSeconds(1797005100)); // 2026-12-11 16:05 UTC
    earlier.subject = QStringLiteral("期末考试安排（草案）");
    earlier.summaryZh = QStringLiteral("草案已发布。");
    make({ pending, recall, analysed, earlier });

    struct Case {
        qint64 uid;
        QString title;
        QStringList blocks;
        QStringList buttons;
    };
    // The lists are compared in order. A pending item offers neither correction nor completion, a
    // recalled one has no reply button, and a completed one offers the way back instead of marking
    // it done.
    const Case cases[] = {
        { 1, QStringLiteral("关于期末考试安排的通知 1"), { QStringLiteral("Mirel状态") },
            { QStringLiteral("查看原始邮件"), QStringLiteral("回复邮件") } },
        { 2, QStringLiteral("撤回：关于期末考试安排的通知"), {},
            { QStringLiteral("纠正分类"), QStringLiteral("查看原始邮件"), QStringLiteral("标记完成") } },
        { 3, QStringLiteral("无主题邮件"),
            { QStringLiteral("Mirel摘要"), QStringLiteral("调用记录"), QStringLiteral("下一步"),
                QStringLiteral("截止时间"), QStringLiteral("中文翻译"), QStringLiteral("关联邮件") },
            { QStringLiteral("纠正分类"), QStringLiteral("查看原始邮件"), QStringLiteral("回复邮件"),
                QStringLiteral("移回待处理") } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uid);
        open(c.uid);
        EXPECT_EQ(sheet()->accessibleName(), QStringLiteral("邮件雷达详情"));
        EXPECT_EQ(find<OrvuModalFrame>(QStringLiteral("mail-radar-detail-frame"))->titleText()->text(), c.title);
        EXPECT_EQ(find<OrvuText>(QStringLiteral("mail-radar-detail-sender"))->text(),
            QStringLiteral("教务处 <jw@orvu.test>"));
        EXPECT_EQ(blocks(), c.blocks);
        EXPECT_EQ(find(QStringLiteral("mail-radar-detail-recalled")) != nullptr, c.uid == 2);
        QStringList footer;
        for (QPushButton* b : find(QStringLiteral("mail-radar-detail-footer"))->findChildren<QPushButton*>()) {
            footer.append(b->text());
        }
        EXPECT_EQ(footer, c.buttons);
        EXPECT_EQ(find(QStringLiteral("mail-radar-reply-") + MailRadarItem::keyFor(9, c.uid)) != nullptr, c.uid != 2);
        EXPECT_FALSE(got(c.uid).isUnread); // opening marks it read
        window->navigator->pop();
        ASSERT_TRUE(sheetClosed());
    }

    // Opened once more for the texts inside the blocks, which the loop above compares by heading
    // only.
    open(3);
    EXPECT_EQ(blockText(QStringLiteral("调用记录")),
        QStringLiteral("政教信息 · 无匹配\n已批准记忆 · 已使用\nweb_search · failed"));
    // The stored text is "1月10日 18:00"; the sheet itself adds the time zone.
    EXPECT_EQ(blockText(QStringLiteral("截止时间")), QStringLiteral("1月10日 18:00（北京时间 UTC+8）"));
    // Campus time, whatever the machine's zone.
    EXPECT_EQ(blockText(QStringLiteral("关联邮件")), QStringLiteral("12-12 00:05  期末考试安排（草案）\n草案已发布。"));
}

TEST_F(MailRadarDetailSheetTest, SmallImagesAreShownInlineAndEverythingElseIsListedForSaving)
{
    MailRadarItem onlyImage = radarItem(1);
    onlyImage.hasInlineImages = true;
    MailRadarItem mixed = radarItem(2);
    mixed.hasInlineImages = true;
    mixed.attachmentNotes = { QStringLiteral("报告.pdf：期末考试安排表") };
    make({ onlyImage, mixed });
    details[1].attachments
        = { attachment(QStringLiteral("海报.png"), 2 * MiB, QStringLiteral("image/png"), QStringLiteral("2")) };
    // One entry for each path: a 2 MiB picture is shown, a 30 MiB one goes to the list despite its
    // type, a picture that cannot be decoded keeps only name and button, and the two documents are
    // listed.
    details[2].attachments = { attachment(QStringLiteral("海报.png"), 2 * MiB, QStringLiteral("image/png"),
                                   QStringLiteral("2")),
        attachment(QStringLiteral("扫描件.png"), 30 * MiB, QStringLiteral("image/png"), QStringLiteral("3")),
        attachment(QStringLiteral("损坏.jpg"), 900, QStringLiteral("image/jpeg"), QStringLiteral("4")),
        attachment(QStringLiteral("../../报告.pdf"), 4000, QStringLiteral("application/pdf"), QStringLiteral("5")),
        attachment(QStringLiteral("成绩&排名.docx"), 4000, QStringLiteral("application/msword"), QStringLiteral("6")) };
    parts[QStringLiteral("2")] = pngBytes({ 640, 360 }, QColor(30, 110, 220));
    // The length is given by hand: 3 leading bytes plus 21 characters make 24, and it has to
    // follow any change to the text. The start resembles a JPEG, but no picture can be decoded
    // from it.
    parts[QStringLiteral("4")] = QByteArray("\xff\xd8\xff not really a picture", 24);

    open(1);
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("mail-radar-inline-image")) != nullptr; }));
    EXPECT_EQ(find<OrvuText>(QStringLiteral("mail-radar-inline-image-name"))->text(), QStringLiteral("海报.png"));
    EXPECT_TRUE(waitUntil([&] { return buttonNamed(QStringLiteral("保存图片")) != nullptr; }));
    // The checks below are for things that must not appear, so the event loop gets time in which
    // they would have.
    test::spin(30ms);
    // The only attachment is already shown as a picture, so there is no list at all.
    EXPECT_FALSE(find(QStringLiteral("mail-radar-attachments")));
    EXPECT_FALSE(find(QStringLiteral("mail-radar-inline-images-loading")));
    window->navigator->pop();
    ASSERT_TRUE(sheetClosed());

    open(2);
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("mail-radar-attachments")) != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("mail-radar-inline-image")) != nullptr; }));
    QStringList listed;
    for (QPushButton* b : find(QStringLiteral("mail-radar-attachments"))->findChildren<QPushButton*>()) {
        listed.append(b->accessibleName());
    }
    // The accessible name carries the full name from the message, folder dots included; the name
    // offered when saving is a separate matter.
    EXPECT_EQ(listed,
        (QStringList {
            QStringLiteral("扫描件.png"), QStringLiteral("../../报告.pdf"), QStringLiteral("成绩&排名.docx") }));
    // Shown as written, not as a shortcut mark.
    EXPECT_EQ(find<QPushButton>(QStringLiteral("mail-radar-attachment-6"))->text(), QStringLiteral("成绩&&排名.docx"));
    // The undecodable picture keeps its name and its button, and takes no room.
    QStringList names;
    for (OrvuText* name : sheet()->findChildren<OrvuText*>(QStringLiteral("mail-radar-inline-image-name"))) {
        names.append(name->text());
    }
    EXPECT_EQ(names, (QStringList { QStringLiteral("海报.png"), QStringLiteral("损坏.jpg") }));
    // One picture drawn but two save buttons: failing to decode does not stop the bytes from being
    // saved.
    EXPECT_EQ(sheet()->findChildren<QWidget*>(QStringLiteral("mail-radar-inline-image")).size(), 1);
    EXPECT_EQ(sheet()->findChildren<QPushButton*>(QStringLiteral("mail-radar-save-image")).size(), 2);
    EXPECT_EQ(blockText(QStringLiteral("附件")), QStringLiteral("报告.pdf：期末考试安排表"));

    // The process id keeps test programs running at the same time out of each other's folder.
    const QString folder
        = QDir::temp().absoluteFilePath(QStringLiteral("orvu-radar-save-%1").arg(QCoreApplication::applicationPid()));
    QDir().mkpath(folder);
    files->path = folder + QStringLiteral("/chosen.png");
    // The first button belongs to the first picture, part "2", whose name and bytes are checked
    // below.
    click(sheet()->findChildren<QPushButton*>(QStringLiteral("mail-radar-save-image")).first());
    ASSERT_TRUE(waitUntil([&] { return files->requests.size() == 1; }));
    // A separate wait, since the fake records the request before it writes the file.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(*files->path); }));
    EXPECT_EQ(files->requests[0].dialogTitle, QStringLiteral("保存邮件附件"));
    EXPECT_EQ(files->requests[0].fileName, QStringLiteral("海报.png"));
    QFile saved(*files->path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Byte for byte what was downloaded, not the displayed picture encoded again.
    EXPECT_EQ(saved.readAll(), parts[QStringLiteral("2")]);
    QDir(folder).removeRecursively();
}

TEST_F(MailRadarDetailSheetTest, OneSavePerAttachmentAtATime)
{
    MailRadarItem item = radarItem(1);
    make({ item });
    details[1].attachments = {
        attachment(QStringLiteral("../../报告.pdf"), 4000, QStringLiteral("application/pdf"), QStringLiteral("2")),
        attachment(QStringLiteral("名单.xlsx"), 4000, QStringLiteral("application/vnd.ms-excel"), QStringLiteral("3"))
    };
    parts[QStringLiteral("2")] = "%PDF-1.4 report";
    parts[QStringLiteral("3")] = "PK sheet";
    open(1);
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("mail-radar-attachment-2")) != nullptr; }));
    // The raw pointers are used to the end of the test, which relies on the sheet staying open and
    // keeping these buttons.
    auto* report = find<QPushButton>(QStringLiteral("mail-radar-attachment-2"));
    auto* list = find<QPushButton>(QStringLiteral("mail-radar-attachment-3"));
    files->gate.emplace(); // the save dialog stays open

    click(report);
    ASSERT_TRUE(waitUntil([&] { return files->requests.size() == 1; }));
    EXPECT_FALSE(report->isEnabled());
    // Sent directly because click() insists on an enabled widget.
    QTest::mouseClick(report, Qt::LeftButton); // disabled: ignored
    EXPECT_TRUE(list->isEnabled());
    click(list);
    ASSERT_TRUE(waitUntil([&] { return files->requests.size() == 2; }));
    // Two entries, not three: the extra click on the first button started no download, while the
    // other attachment could be saved alongside it.
    EXPECT_EQ(downloads, (QStringList { QStringLiteral("2"), QStringLiteral("3") }));
    // The message says "../../报告.pdf"; only the last part of the path is offered as the file name.
    EXPECT_EQ(files->requests[0].fileName, QStringLiteral("报告.pdf"));
    EXPECT_EQ(files->requests[0].bytes, "%PDF-1.4 report");
    EXPECT_EQ(files->requests[1].fileName, QStringLiteral("名单.xlsx"));

    // Cancelled: nothing is said, and both can be saved again.
    files->gate->complete(true);
    // Cleared after completing, so that a later dialog would not wait on it. With no path set,
    // both waiting dialogs answer as cancelled.
    files->gate.reset();
    ASSERT_TRUE(waitUntil([&] { return report->isEnabled() && list->isEnabled(); }));
    EXPECT_EQ(snackText(), QString());

    // A failed download is reported once and frees its button.
    mail.failNext(QStringLiteral("downloadAttachment"), MailServiceException(QStringLiteral("连接失败")));
    click(report);
    ASSERT_TRUE(waitUntil([&] { return !snackText().isEmpty(); }));
    EXPECT_EQ(snackText(), QStringLiteral("附件保存失败，请稍后重试。"));
    // Still two: the download comes before the dialog, so when it fails no dialog is asked for.
    EXPECT_EQ(files->requests.size(), 2);
    ASSERT_TRUE(waitUntil([&] { return report->isEnabled(); }));
}

// A long attachment name is cut in its middle, so its save button fits the narrow sheet and keeps its extension.
TEST_F(MailRadarDetailSheetTest, ALongAttachmentNameFitsItsSaveButtonInsideTheSheet)
{
    make({ radarItem(1) }, QSize(420, 800));
    const QString longName
        = QStringLiteral("2026-2027学年第一学期期末考试安排总表及各学院考场座位分布明细（最终确认版）.pdf");
    details[1].attachments = { attachment(longName, 4000, QStringLiteral("application/pdf"), QStringLiteral("2")) };
    open(1);
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("mail-radar-attachment-2")) != nullptr; }));
    // Lets the layout settle, as the geometry below is only meaningful afterwards.
    test::spin(50ms);
    auto* save = find<QPushButton>(QStringLiteral("mail-radar-attachment-2"));
    QWidget* row = find(QStringLiteral("mail-radar-attachments"));
    // QRect::right() is left plus width minus one, so a button that just fits a row 300 wide ends
    // at 299.
    EXPECT_LE(save->geometry().right(), row->width() - 1);
    EXPECT_TRUE(save->text().contains(QStringLiteral("…")));
    EXPECT_TRUE(save->text().endsWith(QStringLiteral(".pdf")));
    // The shortened text is for display only; the whole name stays available here.
    EXPECT_EQ(save->accessibleName(), longName);
}

TEST_F(MailRadarDetailSheetTest, NextStepLinksAreCheckedAgainAndOpenOnlyAfterConfirmation)
{
    MailRadarItem item = radarItem(1);
    item.actionZh = QStringLiteral("在报名页面提交材料。");
    // The numbers count the links in the message from 1. The text below holds a single address, so
    // 1 can be found and 3 cannot.
    item.actionLinks = { { QStringLiteral("报名页面"), 1 }, { QStringLiteral("旧链接"), 3 } };
    make({ item });
    details[1].plainText = QStringLiteral("报名：https://apply.orvu.test/form?id=7");
    open(1);

    // The message no longer holds the third link.
    click(find(QStringLiteral("mail-radar-action-link-3")));
    ASSERT_TRUE(waitUntil([&] { return !snackText().isEmpty(); }));
    EXPECT_EQ(snackText(), QStringLiteral("邮件中的外部链接已变化，请刷新后重试。"));
    // Taken down before the next step, or its wait for a message would be met by this old one.
    OrvuToast::hide(window->page);
    ASSERT_TRUE(waitUntil([&] { return snackText().isEmpty(); }));

    struct Case {
        // Empty leaves the lookup to the real controller, which reads the message text.
        std::optional<QUrl> resolved;
        QString refusal; // empty: a dialog is asked
        QString host;
    };
    // The first three are refused for their scheme, for carrying a user name and password, and for
    // having no host. The fourth starts with a Cyrillic letter that looks Latin, so its host must
    // be shown in the ASCII "xn--" form. The last goes through the message itself.
    const Case cases[] = {
        { QUrl(QStringLiteral("ftp://files.orvu.test/a.pdf")), QStringLiteral("该外部链接无效，无法打开。"), {} },
        { QUrl(QStringLiteral("https://alice:pw@apply.orvu.test/")), QStringLiteral("该外部链接无效，无法打开。"), {} },
        { QUrl(QStringLiteral("https:///no-host")), QStringLiteral("该外部链接无效，无法打开。"), {} },
        { QUrl(QStringLiteral("https://аpple.com/login")), {}, QStringLiteral("xn--pple-43d.com") },
        { std::nullopt, {}, QStringLiteral("apply.orvu.test") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resolved ? c.resolved->toString().toStdString() : "from the message");
        controller->resolved = c.resolved;
        click(find(QStringLiteral("mail-radar-action-link-1")));
        if (!c.refusal.isEmpty()) {
            ASSERT_TRUE(waitUntil([&] { return !snackText().isEmpty(); }));
            EXPECT_EQ(snackText(), c.refusal);
            EXPECT_FALSE(find(QStringLiteral("mail-radar-link-confirm")));
            OrvuToast::hide(window->page);
            ASSERT_TRUE(waitUntil([&] { return snackText().isEmpty(); }));
            continue;
        }
        ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("mail-radar-link-confirm")) != nullptr; }));
        EXPECT_TRUE(find<OrvuText>(QStringLiteral("mail-radar-link-confirm-text"))
                        ->text()
                        .startsWith(QStringLiteral("将离开掌上 ORVU 并打开 ") + c.host + QStringLiteral("。外部网站")));
        // Declining opens nothing; confirming opens it, and the sheet stays.
        QPointer<QWidget> cancel = find(QStringLiteral("mail-radar-link-cancel"));
        click(cancel);
        ASSERT_TRUE(waitUntil([&] { return !cancel; }));
        EXPECT_TRUE(opened.isEmpty());
        // The dialog was declined, so the whole way from the link button is taken again, including
        // the lookup.
        click(find(QStringLiteral("mail-radar-action-link-1")));
        ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("mail-radar-link-open")) != nullptr; }));
        click(find(QStringLiteral("mail-radar-link-open")));
        ASSERT_TRUE(waitUntil([&] { return opened.size() == 1; }));
        // EncodeUnicode gives the same ASCII form the dialog shows, so one expected host serves
        // both checks.
        EXPECT_EQ(opened[0].host(QUrl::EncodeUnicode), c.host);
        EXPECT_TRUE(sheet());
        // Emptied so that the next case again starts from none and waits for exactly one.
        opened.clear();
    }
    EXPECT_TRUE(snackText().isEmpty());
}

TEST_F(MailRadarDetailSheetTest, FooterButtonsCloseTheSheetAndAct)
{
    MailRadarItem item = radarItem(1);
    make({ item });
    details[1].subject = QStringLiteral("关于期末考试安排的通知 1");
    details[1].plainText = QStringLiteral("正文");

    // The current category again: stored as the user's own and the sheet closes.
    open(1);
    click(buttonNamed(QStringLiteral("纠正分类")));
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("mail-radar-category-dialog")) != nullptr; }));
    QStringList offered;
    for (QPushButton* b : find(QStringLiteral("mail-radar-category-dialog"))->findChildren<QPushButton*>()) {
        // Counts only the category choices and leaves out any other button in the dialog.
        if (b->objectName().startsWith(QStringLiteral("mail-radar-category-"))) {
            offered.append(b->text());
        }
    }
    EXPECT_EQ(offered.size(), 7);
    EXPECT_EQ(offered.first(), label(MailRadarCategory::direct));
    click(find(QStringLiteral("mail-radar-category-deadline")));
    ASSERT_TRUE(sheetClosed());
    EXPECT_EQ(got(1).category, MailRadarCategory::deadline);
    // The item already had this category, so this flag is what shows that the choice was stored.
    EXPECT_TRUE(got(1).userCorrectedCategory);

    // Dismissing the category dialog changes nothing and leaves the sheet open.
    open(1);
    click(buttonNamed(QStringLiteral("纠正分类")));
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("mail-radar-category-dialog")) != nullptr; }));
    // Takes away the topmost route only, here the category dialog, and leaves the sheet below it.
    window->navigator->pop();
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("mail-radar-category-dialog")) == nullptr; }));
    EXPECT_TRUE(sheet());

    click(buttonNamed(QStringLiteral("标记完成")));
    ASSERT_TRUE(sheetClosed());
    EXPECT_TRUE(got(1).completed);

    open(1);
    click(buttonNamed(QStringLiteral("查看原始邮件")));
    ASSERT_TRUE(sheetClosed());
    // Waited for on its own, as the callback need not have run by the time the sheet is gone.
    ASSERT_TRUE(waitUntil([&] { return openedItems.size() == 1; }));
    EXPECT_EQ(openedItems[0].key, item.key);

    open(1);
    click(find(QStringLiteral("mail-radar-reply-") + item.key));
    ASSERT_TRUE(sheetClosed());
    ASSERT_TRUE(waitUntil([&] { return replies.size() == 1; }));
    EXPECT_EQ(replies[0].uid, 1);
    EXPECT_EQ(replies[0].subject, QStringLiteral("关于期末考试安排的通知 1"));

    // The message cannot be read for the reply.
    MailRadarItem other = radarItem(2);
    // Starts again with a second item in a new window and controller. The recorded replies are
    // kept, which is why the count at the end is still one.
    make({ item, other });
    // Once for the attachment list the sheet loads, once for the reply.
    mail.failNext(QStringLiteral("readMessage"), MailServiceException(QStringLiteral("连接失败")));
    mail.failNext(QStringLiteral("readMessage"), MailServiceException(QStringLiteral("连接失败")));
    // Earlier openings have read messages too, so the wait below compares with this count, not
    // with zero.
    const qsizetype reads = mail.operations().count(QStringLiteral("readMessage"));
    open(2);
    // The sheet's own read must have used up the first failure and finished before the reply is
    // clicked; otherwise the second failure might not fall on the reply's read.
    ASSERT_TRUE(waitUntil(
        [&] { return mail.operations().count(QStringLiteral("readMessage")) == reads + 1 && mail.running() == 0; }));
    click(find(QStringLiteral("mail-radar-reply-") + other.key));
    ASSERT_TRUE(sheetClosed());
    ASSERT_TRUE(waitUntil([&] { return !snackText().isEmpty(); }));
    EXPECT_EQ(snackText(), QStringLiteral("无法准备回复邮件"));
    // The callback is not called when the message could not be read; the user gets the notice
    // instead.
    EXPECT_EQ(replies.size(), 1);
}

// Takes two pictures for each layout and theme, one at the top and one scrolled to the end. The
// 1000-wide window gives the dialog form and the 420-wide one the sheet form.
TEST_F(MailRadarDetailSheetTest, Screenshots)
{
    struct Case {
        QString name;
        QSize size;
        OrvuThemeData theme;
    };
    const Case cases[] = {
        { QStringLiteral("detail-dialog-light"), { 1000, 800 }, AppTheme::light() },
        { QStringLiteral("detail-dialog-dark"), { 1000, 800 }, AppTheme::dark() },
        { QStringLiteral("detail-sheet-light"), { 420, 860 }, AppTheme::light() },
        { QStringLiteral("detail-sheet-dark"), { 420, 860 }, AppTheme::dark() },
    };
    for (const Case& c : cases) {
        MailRadarItem item = radarItem(1);
        item.subject = QStringLiteral("【重要】2026-2027学年第一学期期末考试安排");
        item.toolUses = { { QStringLiteral("official_directory"), QStringLiteral("used"), {} } };
        item.actionZh = QStringLiteral("1月5日前登录教务系统核对考场与座位号，如有冲突联系学院教务员。");
        item.actionLinks = { { QStringLiteral("教务系统"), 1 }, { QStringLiteral("考场查询"), 2 } };
        item.deadlineText = QStringLiteral("1月5日 17:00");
        item.hasInlineImages = true;
        item.attachmentNotes = { QStringLiteral("考试安排.pdf：各课程考试时间与考场") };
        // Builds a new window for each size and theme. The previous sheet was closed at the end of
        // the loop, so nothing still uses the window being replaced.
        make({ item }, c.size, c.theme);
        details[1].attachments = { attachment(QStringLiteral("考场示意.png"), 40000, QStringLiteral("image/png"),
                                       QStringLiteral("2")),
            attachment(QStringLiteral("考试安排.pdf"), 80000, QStringLiteral("application/pdf"), QStringLiteral("3")) };
        parts[QStringLiteral("2")] = pngBytes({ 800, 300 }, QColor(70, 140, 90));
        open(1);
        // The list and the picture arrive after the sheet itself, and both have to be there before
        // it is captured.
        ASSERT_TRUE(waitUntil([&] {
            return find(QStringLiteral("mail-radar-attachments")) && find(QStringLiteral("mail-radar-inline-image"));
        }));
        test::spin(50ms);
        EXPECT_TRUE(window->window.grab().save(test::screenshotPath(QStringLiteral("mail_radar"), c.name)));
        auto* scroll = find<QScrollArea>(QStringLiteral("mail-radar-detail-scroll"));
        // The content can be taller than the window, so the second picture shows what the first
        // cuts off.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        test::spin(20ms);
        EXPECT_TRUE(window->window.grab().save(
            test::screenshotPath(QStringLiteral("mail_radar"), c.name + QStringLiteral("-end"))));
        window->navigator->pop();
        ASSERT_TRUE(sheetClosed());
    }
}

} // namespace
} // namespace orvu
