/*
 * Drives the mail detail page inside a real navigator window, with a scripted mail service and
 * native actions that record URLs instead of opening them. A test fills options(), gives a
 * finished message or a loader, opens the page, then finds controls by object name and clicks
 * them. Much of the page's work ends on a later turn of the event loop, so checks after an action
 * wait for their condition. The service, the cache directory and the recorded URLs are shared by
 * the pages of one test.
 */
#include "pages/mail/mail_detail_page.h"

#include "core/clock.h"
#include "core/detach.h"
#include "fakes/scripted_mail_service.h"
#include "pages/mail/compose_mail_page.h"
#include "platform/web_engine.h"
#include "services/mail/mail_message_content.h"
#include "services/session/native_actions.h"
#include "state/assistant/assistant_context_coordinator.h"
#include "support/async_test.h"
#include "support/fixed_system_appearance.h"
#include "support/scoped_app_config.h"
#include "support/screenshots.h"
#include "theme/app_theme.h"
#include "theme/orvu_theme.h"
#include "widgets/native_html_mail_view.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_text.h"
#include "widgets/orvu_toast.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace orvu::test {
namespace {

using namespace std::chrono_literals;

// A complete inbox message from a university sender. Its uid 5 and UIDVALIDITY 7 agree with
// summaryOf(), so the page accepts it for that summary; tests change one field at a time from
// here.
MailMessageDetail message(qint64 uid = 5, MailFolder folder = MailFolder::inbox)
{
    MailMessageDetail detail;
    detail.uid = uid;
    detail.folder = folder;
    detail.mailboxUidValidity = 7;
    detail.subject = QStringLiteral("期末考试安排");
    detail.sender = QStringLiteral("张老师 <zhang@orvu.edu>");
    detail.recipients = QStringLiteral("alice@stu.orvu.edu");
    detail.plainText = QStringLiteral("同学们好：\n\n期末考试定于 1 月 12 日上午举行。");
    detail.messageId = QStringLiteral("<exam@orvu.edu>");
    detail.receivedAt = QDateTime(QDate(2026, 12, 31), QTime(9, 30)); // a Thursday
    detail.attachments
        = { { QStringLiteral("安排.pdf"), 2048, QStringLiteral("application/pdf; name=x"), QStringLiteral("2") },
              { QStringLiteral("座位.png"), 512, QStringLiteral("image/png"), QStringLiteral("3") } };
    return detail;
}

// What the mailbox list knows before the message is loaded. The page compares uid and UIDVALIDITY
// with the loaded message.
MailMessageSummary summaryOf(qint64 uid = 5)
{
    MailMessageSummary summary;
    summary.uid = uid;
    summary.subject = QStringLiteral("期末考试安排");
    summary.sender = QStringLiteral("张老师 <zhang@orvu.edu>");
    summary.mailboxUidValidity = 7;
    return summary;
}

// Checks first, so a control that cannot take the click is reported by name and not as a timeout
// later on. A failed ASSERT leaves just this helper; the calling test goes on.
void click(QWidget* widget)
{
    ASSERT_TRUE(widget);
    ASSERT_TRUE(widget->isVisible()) << widget->objectName().toStdString();
    ASSERT_TRUE(widget->isEnabled()) << widget->objectName().toStdString();
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

class MailDetailPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(cache.isValid());
        // The theme goes in before any page is made, and the empty root page gives later pops
        // something to return to. Visibility checks and grabs need the window to be exposed.
        OrvuTheme::install(&window, std::make_shared<OrvuThemeData>(AppTheme::light()));
        window.setRootPage(new QWidget);
        window.resize(900, 760);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The answer for any attachment, whatever its declared type. Tests that need other bytes
        // replace it.
        service->onDownloadAttachment = [](const ScriptedMailService::Call&) { return QByteArray("%PDF-1.4 exam"); };
    }

    // Lets pending deletions and tasks run while the fixture's members still exist.
    void TearDown() override
    {
        window.close();
        spin(20ms);
    }

    // Options without a message: the caller adds initialDetail, or a summary with a loader. Each
    // call makes new NativeActions, but they share the cache directory, so a file fetched by one
    // page is there for the next.
    MailDetailPageOptions options()
    {
        MailDetailPageOptions o;
        o.mailService = service;
        o.credentials = MailAccessCredentials::fromUserId(QStringLiteral("alice"), QStringLiteral("pw"));
        NativeActions::Environment environment;
        // Returning true reports the file as opened, so the page takes its success path.
        environment.openUrl = [this](const QUrl& url) {
            opened.append(url);
            return true;
        };
        environment.privateCacheDirectory = [this] { return cache.path(); };
        o.nativeActions = std::make_shared<NativeActions>(std::move(environment));
        return o;
    }

    // Returns once the page is the current one and visible. The navigator holds the page, so the
    // pointer must not be used after a pop.
    MailDetailPage* open(MailDetailPageOptions o)
    {
        auto* page = new MailDetailPage(std::move(o));
        // The push is detached, because the test has to go on while the page is open. The lambda
        // takes its values as parameters: those are copied into the coroutine, while captures
        // would live in a temporary closure that is gone at the end of this statement.
        detach([](OrvuNavigator* navigator, QWidget* pushed) -> QCoro::Task<> {
            auto pushing = navigator->push(pushed);
            co_await std::move(pushing);
        }(&window, page));
        EXPECT_TRUE(waitUntil([&] { return window.currentPage() == page && page->isVisible(); }));
        return page;
    }

    // Searches the whole window, hidden widgets included, and gives nullptr when there is no
    // match.
    template <typename T = QWidget> T* find(const QString& key) { return window.findChild<T*>(key); }

    // A re-rendered control shows on the next turn of the event loop.
    QWidget* shown(const QString& key)
    {
        QWidget* widget = nullptr;
        // Looked up again on each try, since a re-render can replace the widget and leave an older
        // pointer dangling. After a timeout the last result is returned, null or hidden, and
        // click() reports it.
        waitUntil([&] {
            widget = find(key);
            return widget && widget->isVisible();
        });
        return widget;
    }

    // Empty when no toast is up, so tests can wait for text to appear or check that none did.
    QString toastText() const
    {
        auto* card = qobject_cast<OrvuToastCard*>(OrvuToast::current(&window));
        return card ? card->message() : QString();
    }

    // These domains decide who counts as a university sender, and they complete the account's own
    // address.
    ScopedAppConfig config { [](AppConfigValues& values) {
        values.webDomain = QStringLiteral("orvu.edu");
        values.mailDomain = QStringLiteral("stu.orvu.edu");
    } };
    FixedSystemAppearance appearance { SystemColorScheme::light, false };
    std::shared_ptr<ScriptedMailService> service = std::make_shared<ScriptedMailService>();
    QTemporaryDir cache;
    QList<QUrl> opened;
    // Declared last and so destroyed first, together with its pages, while the service and the
    // cache they use still exist.
    OrvuNavigator window;
};

// A message is identified by uid and UIDVALIDITY together. Each wrong answer has to end in an
// error with no detail shown and, after the first, a disabled delete button, so that no action can
// hit another message.
TEST_F(MailDetailPageTest, ALoadedMessageMustBeTheOneTappedAndRetryLoadsAgain)
{
    MailMessageDetail answer = message(6);
    MailDetailPageOptions o = options();
    o.summary = summaryOf(5);
    // Reads answer by reference on each call and returns a copy. Changing answer below is
    // therefore enough to decide what the next retry loads.
    o.loader = [&answer]() -> QCoro::Task<MailMessageDetail> { co_return MailMessageDetail(answer); };
    MailDetailPage* page = open(std::move(o));
    ASSERT_TRUE(waitUntil([&] { return page->errorText().has_value(); }));
    EXPECT_EQ(*page->errorText(), QStringLiteral("邮件引用已失效，请返回邮箱刷新后重试。"));
    EXPECT_FALSE(page->detail());
    EXPECT_FALSE(find(QStringLiteral("mail-detail-delete"))->isEnabled());

    answer = message(5);
    answer.mailboxUidValidity = 8;
    // The retry button belongs to the error view, which appears after a re-render, hence shown()
    // instead of find().
    click(shown(QStringLiteral("mail-detail-retry")));
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
    EXPECT_FALSE(page->detail()) << "another UIDVALIDITY is another message";

    answer.mailboxUidValidity = 7;
    click(shown(QStringLiteral("mail-detail-retry")));
    ASSERT_TRUE(waitUntil([&] { return page->detail().has_value(); }));
    EXPECT_EQ(find<OrvuText>(QStringLiteral("mail-detail-subject"))->text(), QStringLiteral("期末考试安排"));
    EXPECT_EQ(find<OrvuText>(QStringLiteral("mail-detail-weekday"))->text(), QStringLiteral("周四"));
    EXPECT_FALSE(find(QStringLiteral("mail-detail-external"))) << "a university sender";
    EXPECT_TRUE(find(QStringLiteral("mail-detail-delete"))->isEnabled());
}

// A link to an attachment may be older than the message. The page opens it only if part id and,
// where given, name pick out a single attachment; otherwise it says that the attachments have
// changed and downloads nothing.
TEST_F(MailDetailPageTest, TheInitialAttachmentOpensOnlyWhenExactlyOneMatches)
{
    struct Case {
        const char* what;
        QString partId;
        QString name;
        bool opens;
    };
    const QList<Case> cases {
        { "no such part", QStringLiteral("9"), {}, false },
        { "the part under another name", QStringLiteral("2"), QStringLiteral("other.pdf"), false },
        { "two parts of that id", QStringLiteral("4"), {}, false },
        { "one match", QStringLiteral(" 2 "), QStringLiteral("安排.pdf"), true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The pages share one window and one list. A toast left from the previous case would
        // satisfy the wait below at once, so it is hidden and given time to go.
        opened.clear();
        OrvuToast::hide(&window);
        spin(200ms);
        MailMessageDetail detail = message();
        // Two attachments with the same part id, so id "4" is ambiguous.
        detail.attachments.append({ QStringLiteral("a.txt"), 1, QStringLiteral("text/plain"), QStringLiteral("4") });
        detail.attachments.append({ QStringLiteral("b.txt"), 1, QStringLiteral("text/plain"), QStringLiteral("4") });
        MailDetailPageOptions o = options();
        o.initialDetail = detail;
        o.initialAttachmentPartId = c.partId;
        o.initialAttachmentName = c.name;
        // The service counts calls over the whole test, so each case compares with the number at
        // its start.
        const int downloadsBefore = int(service->operations().count(QStringLiteral("downloadAttachment")));
        MailDetailPage* page = open(std::move(o));
        if (c.opens) {
            ASSERT_TRUE(waitUntil([&] { return opened.size() == 1; }));
            EXPECT_TRUE(opened[0].toLocalFile().endsWith(QStringLiteral(".pdf")));
        } else {
            ASSERT_TRUE(waitUntil([&] { return !toastText().isEmpty(); }));
            EXPECT_EQ(toastText(), QStringLiteral("附件已变化，请重新打开邮件后再试。"));
            EXPECT_TRUE(opened.isEmpty());
        }
        EXPECT_EQ(service->operations().count(QStringLiteral("downloadAttachment")) - downloadsBefore, c.opens ? 1 : 0);
        EXPECT_FALSE(page->isDownloading(QStringLiteral("2")));
        window.pop();
        spin(10ms);
    }
}

// The first click downloads into the cache directory and opens the file; the second opens the same
// attachment from disk, with the download count still at 1.
TEST_F(MailDetailPageTest, ACachedAttachmentOpensWithoutADownload)
{
    MailDetailPageOptions o = options();
    o.initialDetail = message();
    open(std::move(o));
    click(shown(QStringLiteral("mail-detail-attachment-3")));
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(service->operations().count(QStringLiteral("downloadAttachment")), 1);
    QFile file(opened[0].toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("%PDF-1.4 exam"));
    click(shown(QStringLiteral("mail-detail-attachment-3")));
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 2; }));
    EXPECT_EQ(service->operations().count(QStringLiteral("downloadAttachment")), 1) << "the cached file opens";

    // A failed download says so and leaves the chip usable.
    service->failNext(QStringLiteral("downloadAttachment"), MailServiceException(QStringLiteral("未找到该附件。")));
    // Part 2 has not been fetched in this test. A click on part 3 would open its cached file and
    // never meet the failure.
    click(shown(QStringLiteral("mail-detail-attachment-2")));
    ASSERT_TRUE(waitUntil([&] { return !toastText().isEmpty(); }));
    EXPECT_EQ(toastText(), QStringLiteral("下载失败：未找到该附件。"));
    EXPECT_TRUE(find(QStringLiteral("mail-detail-attachment-2"))->isEnabled());
}

// Long names and recipient lists end in "…" inside their controls; the marks beside them stay in view.
TEST_F(MailDetailPageTest, LongAttachmentNamesAndRecipientsAreCutWithTheirMarksInView)
{
    // Narrower than the fixture's window, so that the long name and the recipient list do not fit.
    window.resize(720, 600);
    MailMessageDetail detail = message();
    detail.recipients = QStringLiteral(
        "alice@stu.orvu.edu, bob@stu.orvu.edu, carol@stu.orvu.edu, dave@stu.orvu.edu, eve@stu.orvu.edu");
    detail.attachments = {
        { QStringLiteral("2026-2027学年第一学期期末考试安排总表（最终版）.pdf"), 2048,
            QStringLiteral("application/pdf"), QStringLiteral("2") },
        { QStringLiteral("a.zip"), 512, QStringLiteral("application/zip"), QStringLiteral("3") },
    };
    MailDetailPageOptions o = options();
    o.initialDetail = detail;
    open(std::move(o));
    // Gives the layout time to settle before sizes and positions are read.
    spin(50ms);

    // Moves the part's rectangle into the control's coordinates and asks for full containment.
    // isVisible() alone would also accept a mark that is pushed past the edge and clipped.
    const auto inside = [](QWidget* part, QWidget* control) {
        return control->rect().contains(QRect(part->mapTo(control, QPoint(0, 0)), part->size()));
    };
    struct Chip {
        const char* partId;
        bool cut;
    };
    // The short name must stay whole, which shows that the chip cuts for lack of room and not by
    // rule.
    for (const Chip& c : { Chip { "2", true }, Chip { "3", false } }) {
        SCOPED_TRACE(c.partId);
        QWidget* chip = shown(QStringLiteral("mail-detail-attachment-") + QLatin1String(c.partId));
        ASSERT_TRUE(chip);
        EXPECT_LE(chip->width(), 220);
        auto* name = chip->findChild<OrvuText*>(QStringLiteral("mail-detail-attachment-name"));
        ASSERT_TRUE(name);
        EXPECT_EQ(name->isElided(), c.cut);
        for (const char* mark : { "mail-detail-attachment-kind", "mail-detail-attachment-download" }) {
            QWidget* icon = chip->findChild<QWidget*>(QLatin1String(mark));
            ASSERT_TRUE(icon) << mark;
            EXPECT_TRUE(icon->isVisible() && inside(icon, chip)) << mark;
        }
        EXPECT_TRUE(inside(name, chip));
    }

    QWidget* disclosure = find(QStringLiteral("mail-detail-recipients"));
    auto* sentTo = disclosure->findChild<OrvuText*>(QStringLiteral("mail-detail-recipients-text"));
    ASSERT_TRUE(sentTo);
    EXPECT_TRUE(sentTo->isElided());
    QWidget* chevron = disclosure->findChild<QWidget*>(QStringLiteral("mail-detail-recipients-chevron"));
    ASSERT_TRUE(chevron);
    EXPECT_TRUE(chevron->isVisible() && inside(chevron, disclosure));
    QWidget* header = find(QStringLiteral("mail-detail-header"));
    // Takes the right edge of the recipients control in header coordinates: a long list must not
    // push it out of the header.
    EXPECT_LE(disclosure->mapTo(header, QPoint(disclosure->width(), 0)).x(), header->width());

    // A part being fetched shows a spinner in place of the download mark.
    service->delayNext(QStringLiteral("downloadAttachment"), 300ms);
    // The delay set above keeps the download running long enough to look at the chip in its busy
    // state.
    click(shown(QStringLiteral("mail-detail-attachment-3")));
    // Looked up again, as the click can re-render the chip.
    QWidget* busy = shown(QStringLiteral("mail-detail-attachment-3"));
    ASSERT_TRUE(busy);
    EXPECT_FALSE(busy->isEnabled());
    EXPECT_TRUE(busy->findChild<QWidget*>(QStringLiteral("mail-detail-attachment-spinner")));
    EXPECT_FALSE(busy->findChild<QWidget*>(QStringLiteral("mail-detail-attachment-download")));
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 1; }));
    EXPECT_TRUE(shown(QStringLiteral("mail-detail-attachment-3"))
                    ->findChild<QWidget*>(QStringLiteral("mail-detail-attachment-download")));
    // Checks that the picture could be saved, not what it shows; the file is there to be looked
    // at.
    EXPECT_TRUE(window.grab().save(screenshotPath(QStringLiteral("mail"), QStringLiteral("detail-long-names-720"))));
}

// Starts on the back button and presses Tab nine times, which gives the ten names of the expected
// list. The attachments come before the row of actions, as on the page.
TEST_F(MailDetailPageTest, TabGoesThroughThePageInTheOrderItIsShown)
{
    MailDetailPageOptions o = options();
    o.initialDetail = message();
    // Empty callbacks are enough to bring the two neighbour buttons into the order.
    o.previous = [] {};
    o.next = [] {};
    open(std::move(o));
    spin(30ms);
    find(QStringLiteral("mail-detail-back"))->setFocus(Qt::TabFocusReason);
    QStringList reached { QStringLiteral("mail-detail-back") };
    for (int i = 0; i < 9; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // A lost focus is recorded as an empty name, so the list comparison shows the place where
        // it happened.
        reached.append(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
    }
    EXPECT_EQ(reached,
        (QStringList { QStringLiteral("mail-detail-back"), QStringLiteral("mail-detail-previous"),
            QStringLiteral("mail-detail-next"), QStringLiteral("mail-detail-recipients"),
            QStringLiteral("mail-detail-attachment-2"), QStringLiteral("mail-detail-attachment-3"),
            QStringLiteral("mail-detail-delete"), QStringLiteral("mail-detail-forward"),
            QStringLiteral("mail-detail-reply"), QStringLiteral("mail-detail-assistant") }));
}

// One button with one object name serves both folders; label, question and service call follow the
// message's folder. After success the page closes itself and asks the list to refresh once.
TEST_F(MailDetailPageTest, TheFirstActionRestoresInTheTrashAndDeletesElsewhere)
{
    for (const MailFolder folder : { MailFolder::trash, MailFolder::inbox }) {
        const bool trash = folder == MailFolder::trash;
        SCOPED_TRACE(trash ? "trash" : "inbox");
        int refreshes = 0;
        MailDetailPageOptions o = options();
        o.initialDetail = message(5, folder);
        o.refresh = [&refreshes] { ++refreshes; };
        // The page is deleted when the action succeeds. QPointer then turns null, which is how the
        // wait below sees it.
        QPointer<MailDetailPage> page = open(std::move(o));
        auto* action = find<QPushButton>(QStringLiteral("mail-detail-delete"));
        EXPECT_EQ(action->text(), trash ? QStringLiteral("恢复") : QStringLiteral("删除"));
        click(action);
        OrvuText* question = nullptr;
        // The confirmation appears on a later turn, so the question is searched for until it is
        // visible.
        ASSERT_TRUE(waitUntil([&] {
            question = find<OrvuText>(QStringLiteral("mail-detail-confirm-text"));
            return question && question->isVisible();
        }));
        EXPECT_EQ(question->text(),
            (trash ? QStringLiteral("恢复") : QStringLiteral("删除")) + QStringLiteral("“期末考试安排”？"));
        click(find(QStringLiteral("mail-detail-confirm")));
        ASSERT_TRUE(waitUntil([&] { return !page; }));
        EXPECT_EQ(refreshes, 1);
        const ScriptedMailService::Call& call = service->calls().last();
        EXPECT_EQ(call.operation, trash ? QStringLiteral("restoreMessages") : QStringLiteral("deleteMessages"));
        EXPECT_EQ(call.uids, (QList<qint64> { 5 }));
        // Uids have meaning only within one UIDVALIDITY, so the page must pass on the value of the
        // message it showed.
        EXPECT_EQ(call.uidValidity, 7);
        if (trash) {
            // Restoring also carries the account's address, built from the user id "alice" and the
            // configured mail domain.
            EXPECT_EQ(call.text,
                QStringLiteral("alice@stu.orvu.edu").section(u'@', 0, 0) + u'@' + AppConfig::orvuMailDomain());
        }
    }
}

// Uses a message from outside, without a time and already marked "Fwd:", so each of these has to
// be handled on the page and again in the forwarded text.
TEST_F(MailDetailPageTest, ForwardReplyAndTheAssistant)
{
    MailMessageDetail detail = message();
    detail.subject = QStringLiteral("Fwd: 期末考试安排");
    detail.receivedAt.reset();
    detail.sender = QStringLiteral("Outside <news@example.org>");
    MailDetailPageOptions o = options();
    o.initialDetail = detail;
    std::optional<MailMessageDetail> replied;
    // With this callback set, the reply goes to the test and no compose page is pushed. The detail
    // is copied so that it can be checked afterwards.
    o.openReply = [&replied](const MailMessageDetail& d) { replied = d; };
    open(std::move(o));
    EXPECT_TRUE(find(QStringLiteral("mail-detail-external"))->isVisible());
    EXPECT_TRUE(find<OrvuText>(QStringLiteral("mail-detail-weekday"))->text().isEmpty());
    click(find(QStringLiteral("mail-detail-recipients")));
    bool unknownTime = false;
    // The position of the time line is not fixed by the test; one line with the fallback text is
    // enough.
    for (OrvuText* line : find(QStringLiteral("mail-detail-recipient-lines"))->findChildren<OrvuText*>()) {
        unknownTime = unknownTime || line->text() == QStringLiteral("时间：未知时间");
    }
    EXPECT_TRUE(unknownTime);

    // No assistant scope is installed on this window, so the button can only say that the
    // assistant is unavailable.
    click(find(QStringLiteral("mail-detail-assistant")));
    EXPECT_EQ(toastText(), QStringLiteral("Mirel当前不可用。"));
    click(find(QStringLiteral("mail-detail-reply")));
    ASSERT_TRUE(replied);
    EXPECT_EQ(replied->uid, 5);

    click(find(QStringLiteral("mail-detail-forward")));
    ComposeMailPage* compose = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        compose = qobject_cast<ComposeMailPage*>(window.currentPage());
        return compose != nullptr;
    }));
    // The subject already has the prefix and must not get a second one.
    EXPECT_EQ(
        compose->findChild<QLineEdit*>(QStringLiteral("compose-subject"))->text(), QStringLiteral("Fwd: 期末考试安排"));
    EXPECT_TRUE(compose->findChild<QLineEdit*>(QStringLiteral("compose-to"))->text().isEmpty());
    EXPECT_TRUE(compose->composeData().body.contains(QStringLiteral("\n时间：未知时间\n")));
    // Two empty lines come first and leave room to write above the quoted mail.
    EXPECT_TRUE(compose->composeData().body.startsWith(
        QStringLiteral("\n\n---------- 转发的邮件 ----------\n发件人：Outside")));
    window.pop();
}

// The name and the declared type both say PDF, so the decision has to come from the downloaded
// bytes. Such a file ends in the download error and is not passed to openUrl.
TEST_F(MailDetailPageTest, AnExecutableUnderADocumentNameIsNeverOpened)
{
    // The first string is split after \x7f, because the E of ELF is a hex digit and would be read
    // as part of the escape. Its seven bytes are one plus "ELF" plus three more, followed by 64
    // zero bytes.
    const QList<std::pair<const char*, QByteArray>> cases {
        { "an ELF program",
            QByteArray("\x7f"
                       "ELF\x02\x01\x01",
                7)
                + QByteArray(64, '\0') },
        { "a desktop launcher", QByteArray("[Desktop Entry]\nType=Application\nExec=sh -c 'id'\n") },
    };
    int part = 10;
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        OrvuToast::hide(&window);
        const QByteArray content = bytes;
        // The service keeps this callback after the loop has ended, so the lambda owns its copy of
        // the bytes.
        service->onDownloadAttachment = [content](const ScriptedMailService::Call&) { return content; };
        MailMessageDetail detail = message();
        // A new part id for each case, 11 and then 12, so that no file cached for the other one
        // can be used.
        const QString partId = QString::number(++part);
        detail.attachments = { { QStringLiteral("x.pdf"), 100, QStringLiteral("application/pdf"), partId } };
        MailDetailPageOptions o = options();
        o.initialDetail = detail;
        open(std::move(o));
        click(shown(QStringLiteral("mail-detail-attachment-") + partId));
        ASSERT_TRUE(waitUntil([&] { return !toastText().isEmpty(); }));
        EXPECT_TRUE(toastText().startsWith(QStringLiteral("下载失败："))) << toastText().toStdString();
        EXPECT_TRUE(opened.isEmpty());
        window.pop();
        spin(10ms);
    }
}

// The open page contributes a description of itself to the coordinator. The message is made to
// break each limit once, and the checks below show how the values are trimmed, cut or clamped.
TEST_F(MailDetailPageTest, TellsTheAssistantWhichMessageIsOpen)
{
    AssistantContextCoordinator coordinator;
    int asked = 0;
    AssistantContextScopeValues scope;
    scope.coordinator = &coordinator;
    scope.openAssistant = AssistantOpener([&asked]() -> QCoro::Task<> {
        ++asked;
        co_return;
    });
    // Installed before the page opens, so that the page finds the coordinator on its window.
    AssistantContextScope::install(&window, scope);

    MailMessageDetail detail = message();
    // With blanks folded to one space this is 2 + 1 + 2 + 1 + 300 = 306 units, longer than both
    // cuts: 240 for the page title and 300 for the mail's subject.
    detail.subject = QStringLiteral("  期末\n\t考试  ") + QString(300, u'安');
    detail.sender = QStringLiteral(" 张  老师 <Zhang@ORVU.edu> ");
    // An emoji straddles the 8000th unit: it is left out whole.
    detail.plainText = QStringLiteral("  ") + QString(7999, u'a') + QStringLiteral("😀") + QStringLiteral("tail");
    detail.receivedAt.reset();
    detail.attachments.clear();
    // Twenty named attachments with part ids from "2" on, the first with a negative size and the
    // rest with two billion bytes. The nameless one inserted after the loop takes the second
    // place.
    for (int i = 0; i < 20; ++i) {
        detail.attachments.append({ QStringLiteral("附件%1.pdf").arg(i), i == 0 ? -5 : 2'000'000'000,
            QStringLiteral("application/pdf"), QString::number(i + 2) });
    }
    detail.attachments.insert(1, { QStringLiteral("  "), 1, QStringLiteral("text/plain"), QStringLiteral("99") });
    MailDetailPageOptions o = options();
    o.initialDetail = detail;
    // The message has no time of its own, so the context falls back to this clock.
    o.clock = std::make_shared<FixedClock>(Instant::fromUnixSeconds(1'800'000'000));
    MailDetailPage* page = open(std::move(o));

    ASSERT_EQ(coordinator.contributions().size(), 1);
    const AssistantContextSnapshot snapshot = coordinator.snapshot();
    ASSERT_TRUE(snapshot.currentPage);
    EXPECT_EQ(snapshot.currentPage->pageType, QStringLiteral("mail_detail"));
    EXPECT_EQ(snapshot.currentPage->title.size(), 240);
    EXPECT_TRUE(snapshot.currentPage->title.startsWith(QStringLiteral("期末 考试 安")));
    EXPECT_EQ(snapshot.currentPage->selectedItemId, QStringLiteral("5"));
    // The summary keeps the address as written, with just the blanks folded; senderEmail below is
    // the same address in lower case.
    EXPECT_EQ(snapshot.currentPage->summary, QStringLiteral("张 老师 <Zhang@ORVU.edu>"));
    ASSERT_TRUE(snapshot.selectedMail);
    const AssistantSelectedMailContext& mail = *snapshot.selectedMail;
    // The leading blanks go before the cut. Cutting at 8000 first would leave 7998 letters after
    // the two blanks.
    EXPECT_EQ(mail.bodyExcerpt, QString(7999, u'a'));
    // Twenty have a name and 16 are kept.
    ASSERT_EQ(mail.attachments.size(), 16);
    // Sizes are clamped to the range from 0 to one billion: -5 becomes 0, two billion becomes one.
    EXPECT_EQ(mail.attachments[0].size, 0);
    EXPECT_EQ(mail.attachments[1].partId, QStringLiteral("3")) << "a nameless attachment is left out";
    EXPECT_EQ(mail.attachments[1].size, 1'000'000'000);
    EXPECT_EQ(mail.senderName, QStringLiteral("张 老师"));
    EXPECT_EQ(mail.senderEmail, QStringLiteral("zhang@orvu.edu"));
    EXPECT_EQ(mail.subject.size(), 300);
    EXPECT_EQ(mail.receivedAt, Instant::fromUnixSeconds(1'800'000'000)) << "now, without a time";
    EXPECT_EQ(mail.folder, QStringLiteral("INBOX"));
    EXPECT_EQ(mail.mailboxUidValidity, 7);

    click(find(QStringLiteral("mail-detail-assistant")));
    // The scope provides an opener this time, so the click calls it and shows no toast.
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(toastText().isEmpty());

    // A message with neither text nor attachments gives no selected mail, but still its page.
    window.pop();
    // Closing the page withdraws its contribution. Waiting for that keeps the old message out of
    // the snapshot taken for the next page.
    ASSERT_TRUE(waitUntil([&] { return coordinator.contributions().isEmpty(); }));
    Q_UNUSED(page);
    MailMessageDetail empty = message();
    // Blanks and a line end alone count as no text, both for the assistant and for the body, which
    // shows its placeholder.
    empty.plainText = QStringLiteral("  \n ");
    empty.attachments.clear();
    MailDetailPageOptions e = options();
    e.initialDetail = empty;
    open(std::move(e));
    EXPECT_TRUE(coordinator.snapshot().currentPage);
    EXPECT_FALSE(coordinator.snapshot().selectedMail);
    EXPECT_EQ(
        find<QLabel>(QStringLiteral("mail-detail-body"))->text(), QStringLiteral("这封邮件没有可解析的正文内容。"));
}

// The header folds once the body is scrolled past 18 pixels: 19 folds it, and going back to 18
// opens it.
TEST_F(MailDetailPageTest, TheHeaderFoldsAwayWhileThePlainBodyIsScrolled)
{
    MailMessageDetail detail = message();
    // Two hundred lines make the body much taller than the window, so the scroll bar can reach
    // these values.
    detail.plainText = QStringList(200, QStringLiteral("期末考试定于 1 月 12 日上午举行。")).join(u'\n');
    MailDetailPageOptions o = options();
    o.initialDetail = detail;
    MailDetailPage* page = open(std::move(o));
    auto* scroll = find<QScrollArea>(QStringLiteral("mail-detail-scroll"));
    ASSERT_TRUE(scroll);
    scroll->verticalScrollBar()->setValue(19);
    EXPECT_TRUE(page->isContentCollapsed());
    // The page's state changes at once, but the header needs some time to fold away, so its
    // visibility is waited for.
    ASSERT_TRUE(waitUntil([&] { return !find(QStringLiteral("mail-detail-header"))->isVisible(); }));
    EXPECT_TRUE(find(QStringLiteral("mail-detail-top-divider"))->isVisible());
    EXPECT_EQ(find<OrvuText>(QStringLiteral("mail-detail-top-title"))->text(), QStringLiteral("期末考试安排"));
    spin(60ms);
    EXPECT_TRUE(window.grab().save(screenshotPath(QStringLiteral("mail"), QStringLiteral("detail-collapsed-light"))));
    scroll->verticalScrollBar()->setValue(18);
    EXPECT_FALSE(page->isContentCollapsed());
    // Waits for a height over 40, which shows the header is opening again without depending on its
    // exact final size.
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("mail-detail-header"))->height() > 40; }));
    EXPECT_FALSE(find(QStringLiteral("mail-detail-top-divider"))->isVisible());
}

// The same folding for an HTML body, where the scrolling happens inside the web view. The loop
// repeats it in both themes.
TEST_F(MailDetailPageTest, AnHtmlMailShowsItsDocumentAndFoldsTheHeaderWhenScrolled)
{
    for (const bool dark : { false, true }) {
        // Installed before the page is opened, so page and document are built with this theme.
        OrvuTheme::install(&window, std::make_shared<OrvuThemeData>(dark ? AppTheme::dark() : AppTheme::light()));
        MailMessageDetail detail = message();
        // The tall empty block makes the document longer than the view; without it there would be
        // nothing to scroll.
        detail.renderableHtml = mail_text::buildRenderableHtml(QStringLiteral(
            "<html><head><style>h2 { letter-spacing: 1px; }</style></head><body><h2>期末考试安排</h2>"
            "<p>同学们好：</p><p>期末考试定于 <b>1 月 12 日</b>上午举行，请查看<a href=\"https://www.orvu.edu/exam\">"
            "考场安排</a>。</p><blockquote>请携带学生证。</blockquote><div style=\"height: 1600px\"></div>"
            "</body></html>"));
        MailDetailPageOptions o = options();
        o.initialDetail = detail;
        MailDetailPage* page = open(std::move(o));
        // The HTML view scrolls by itself, so the plain body's scroll area must not be there
        // around it.
        EXPECT_FALSE(find(QStringLiteral("mail-detail-scroll")));
        auto* view = find<NativeHtmlMailView>(QStringLiteral("mail-detail-html"));
        ASSERT_TRUE(view);
        // The first page may have to start the web engine, hence the long limit.
        ASSERT_TRUE(waitUntil([&] { return view->isLoaded(); }, 20s));
        // Loaded does not yet mean painted; the pause lets the picture reach the window before the
        // grab.
        spin(300ms);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        EXPECT_TRUE(window.grab().save(screenshotPath(QStringLiteral("mail"), QStringLiteral("detail-html-") + theme)));
        ASSERT_TRUE(view->engineView());
        view->engineView()->scrollTo(19);
        // The scroll position comes back from the web view later, so the folded state is waited
        // for, unlike with the plain body's scroll bar.
        ASSERT_TRUE(waitUntil([&] { return page->isContentCollapsed(); }));
        if (!dark) {
            ASSERT_TRUE(waitUntil([&] { return !find(QStringLiteral("mail-detail-header"))->isVisible(); }));
            spin(300ms);
            EXPECT_TRUE(window.grab().save(
                screenshotPath(QStringLiteral("mail"), QStringLiteral("detail-html-collapsed-light"))));
        }
        view->engineView()->scrollTo(0);
        ASSERT_TRUE(waitUntil([&] { return !page->isContentCollapsed(); }));
        window.pop();
        spin(50ms);
    }
}

// Saves the page in both themes in three states: a message, the skeleton while loading, and a
// failed load. Nothing compares the pictures.
TEST_F(MailDetailPageTest, Screenshots)
{
    for (const bool dark : { false, true }) {
        OrvuTheme::install(&window, std::make_shared<OrvuThemeData>(dark ? AppTheme::dark() : AppTheme::light()));
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        MailDetailPageOptions o = options();
        o.initialDetail = message();
        o.previous = [] {};
        open(std::move(o));
        spin(60ms);
        EXPECT_TRUE(
            window.grab().save(screenshotPath(QStringLiteral("mail"), QStringLiteral("detail-plain-") + theme)));
        window.pop();
        spin(10ms);

        MailDetailPageOptions loading = options();
        loading.summary = summaryOf();
        // Not completed anywhere, so the loader stays suspended and the page keeps its skeleton.
        // The lambda holds its own copy, and its co_return is not reached.
        Completer<bool> never;
        loading.loader = [never]() -> QCoro::Task<MailMessageDetail> {
            co_await never.future();
            co_return MailMessageDetail {};
        };
        open(std::move(loading));
        spin(60ms);
        EXPECT_TRUE(
            window.grab().save(screenshotPath(QStringLiteral("mail"), QStringLiteral("detail-skeleton-") + theme)));
        window.pop();
        spin(10ms);

        MailDetailPageOptions failing = options();
        failing.summary = summaryOf();
        failing.loader = []() -> QCoro::Task<MailMessageDetail> {
            throw MailServiceException(QStringLiteral("邮箱服务器连接失败，请检查网络后重试。"), true);
            // Cannot be reached, but it makes the lambda a coroutine. Without it the exception
            // would leave the call itself instead of arriving through the task, as a failed load
            // does.
            co_return MailMessageDetail {};
        };
        MailDetailPage* page = open(std::move(failing));
        // The grab has to wait for the error, or it would catch the skeleton again.
        ASSERT_TRUE(waitUntil([&] { return page->errorText().has_value(); }));
        spin(60ms);
        EXPECT_TRUE(
            window.grab().save(screenshotPath(QStringLiteral("mail"), QStringLiteral("detail-error-") + theme)));
        window.pop();
        spin(10ms);
    }
}

} // namespace
} // namespace orvu::test
