#include "pages/mail/compose_mail_page.h"

#include "core/detach.h"
#include "fakes/scripted_mail_service.h"
#include "mail_test_support.h"
#include "services/mail/mail_sender_avatar_service.h"
#include "support/async_test.h"
#include "support/fixed_system_appearance.h"
#include "support/manual_timers.h"
#include "support/screenshots.h"
#include "theme/app_theme.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_text.h"
#include "widgets/orvu_toast.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace orvu::test {
namespace {

using namespace std::chrono_literals;

// The tests rely on these fixed values: uid 41 and validity 7 come back as the draft identity {41,
// 7}, the message id as the reply headers, and the date and the two-line text inside the quoted
// HTML. Changing one here means changing those expectations too.
MailMessageDetail message(const QString& subject)
{
    MailMessageDetail detail;
    detail.uid = 41;
    detail.subject = subject;
    detail.sender = QStringLiteral("张老师 <zhang@orvu.edu>");
    detail.recipients = QStringLiteral("alice@stu.orvu.edu");
    detail.plainText = QStringLiteral("原来的正文\n第二行");
    detail.messageId = QStringLiteral("<m41@orvu.edu>");
    detail.receivedAt = QDateTime(QDate(2026, 12, 1), QTime(9, 30));
    detail.mailboxUidValidity = 7;
    return detail;
}

// The assertions return from this helper only, so after a failure the calling test goes on with
// its next line. A null, hidden or disabled widget is reported here and gets no click.
void click(QWidget* widget)
{
    ASSERT_TRUE(widget);
    ASSERT_TRUE(widget->isVisible()) << widget->objectName().toStdString();
    ASSERT_TRUE(widget->isEnabled()) << widget->objectName().toStdString();
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Staff portraits for the suggestion rows: never one.
class NoPortraits final : public MailSenderAvatarService {
public:
    // The sender is taken by value, so the coroutine frame owns its copy. Answering nullopt means
    // that the suggestion rows have no picture to show.
    QCoro::Task<std::optional<QByteArray>> loadThumbnail(QString sender) override
    {
        asked.append(sender);
        co_return std::nullopt;
    }
    QStringList asked;
};

// Chinese text goes in as the input method commits it (keyClicks handles Latin-1 only).
void typeInto(QWidget* widget, const QString& text)
{
    // The widget must exist: unlike click(), this does not check for null.
    widget->setFocus(Qt::OtherFocusReason);
    QInputMethodEvent event;
    // A commit string goes in at the cursor and replaces a selection. sendEvent delivers it
    // directly, so the text is in place when the helper returns.
    event.setCommitString(text);
    QApplication::sendEvent(widget, &event);
}

// Each test gets its own window, scripted service, timers and file list. Pages opened within one
// test share them, so the service's call list keeps growing from one page to the next.
class ComposeMailPageTest : public ::testing::Test {
protected:
    // The theme is installed before any page exists, and the plain root page gives the navigator
    // something to return to when a compose page closes. The window must be exposed and active
    // before a test starts: without an active window QApplication::focusWidget() is null and the
    // focus checks could not pass.
    void SetUp() override
    {
        OrvuTheme::install(&window, std::make_shared<OrvuThemeData>(AppTheme::light()));
        window.setRootPage(new QWidget);
        window.resize(420, 780);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QApplication::setActiveWindow(&window);
    }

    void TearDown() override
    {
        // The short spin lets work queued by the closing run while the timers, the service and the
        // lists still exist.
        window.close();
        spin(20ms);
    }

    // The mail service, avatar service and recipient directory are filled in only when the test
    // left them empty. Credentials, timers and the file picker are always overwritten, so a test
    // that needs other credentials has to change the fixture's member before calling this.
    ComposeMailPage* open(ComposeMailPageOptions options = {})
    {
        if (!options.mailService) {
            options.mailService = service;
        }
        options.credentials = credentials;
        if (!options.avatarService) {
            options.avatarService = avatars;
        }
        if (!options.recipientDirectory) {
            options.recipientDirectory = std::make_shared<MailRecipientDirectory>(directorySources());
        }
        options.timers = timers.factory();
        // The list is read when the page asks for files, not when it opens, so a test may assign a
        // new list between two clicks on the same page. The flag records which of the two buttons
        // asked last.
        options.pickFiles = [this](bool imagesOnly) -> QCoro::Task<QList<ComposePickedFile>> {
            pickedImagesOnly = imagesOnly;
            // A copy: g++ 12 moves a member named by co_return.
            co_return QList<ComposePickedFile>(picked);
        };
        auto* page = new ComposeMailPage(std::move(options));
        // The navigator and the page are parameters rather than captures because a coroutine
        // copies its parameters into its frame, while captures live in the lambda object, which is
        // gone after this statement. The task is detached, so open() watches the window for the
        // page instead of waiting for the push to finish.
        detach([](OrvuNavigator* navigator, QWidget* pushed) -> QCoro::Task<> {
            auto pushing = navigator->push(pushed);
            co_await std::move(pushing);
        }(&window, page));
        // This is an expectation and not an assertion because a fatal assertion cannot be used in
        // a function that returns a value. The page pointer is returned even when the wait fails.
        EXPECT_TRUE(waitUntil([&] { return window.currentPage() == page && page->isVisible(); }));
        return page;
    }

    // Organizations are read when the directory loads them, so a test sets its list before opening
    // the page. The teacher source always answers with an empty page, which leaves the
    // organizations as the only entries these sources supply.
    MailRecipientDirectory::Sources directorySources()
    {
        MailRecipientDirectory::Sources sources;
        sources.loadOrganizations = [this]() -> QCoro::Task<QList<CampusDirectoryOrganization>> {
            co_return QList<CampusDirectoryOrganization>(organizations);
        };
        sources.loadTeachers
            = [](int, QString) -> QCoro::Task<OfficialTeacherPage> { co_return OfficialTeacherPage {}; };
        return sources;
    }

    // Searches all levels below the page and gives null when no child has this name and type.
    // Dialogs are looked up from the window instead.
    template <typename T = QWidget> T* find(ComposeMailPage* page, const QString& key)
    {
        return page->findChild<T*>(key);
    }

    // Waits for the dialog to appear. If the time runs out, the last lookup is returned, null or
    // still hidden, and click() then reports it.
    QWidget* modalButton(const QString& key)
    {
        QWidget* button = nullptr;
        waitUntil([&] {
            button = window.findChild<QPushButton*>(key);
            return button && button->isVisible();
        });
        return button;
    }

    // An empty string stands both for no toast and for a current toast that is not a plain message
    // card.
    QString toastText() const
    {
        auto* card = qobject_cast<OrvuToastCard*>(OrvuToast::current(&window));
        return card ? card->message() : QString();
    }

    // The page may be deleted while this waits. The QPointer turns null then, which counts as
    // closed just as another current page does, and it is tested first so that a deleted page is
    // never compared.
    bool closed(QPointer<ComposeMailPage> page)
    {
        return waitUntil([&] { return !page || window.currentPage() != page; });
    }

    // The window goes first: its pages hold timers of these and read these lists.
    FixedSystemAppearance appearance { SystemColorScheme::light, false };
    std::shared_ptr<ScriptedMailService> service = std::make_shared<ScriptedMailService>();
    // open() copies these into the options of each page. The test against real servers replaces
    // them with the mailbox's own.
    MailAccessCredentials credentials
        = MailAccessCredentials::fromUserId(QStringLiteral("alice"), QStringLiteral("p+ss word"));
    // Pages take their timers from this object's factory, so the minute between two autosaves
    // passes only through advance().
    ManualTimers timers;
    std::shared_ptr<NoPortraits> avatars = std::make_shared<NoPortraits>();
    QList<CampusDirectoryOrganization> organizations;
    QList<ComposePickedFile> picked;
    bool pickedImagesOnly = false;
    OrvuNavigator window;
};

// Each row names one way to start the page and the texts its fields must then show. The page is
// popped after each row so that the next one starts from the root page again.
TEST_F(ComposeMailPageTest, StartsFromADraftAReplyOrTheGivenTexts)
{
    MailMessageDetail draft = message(QStringLiteral("草稿主题"));
    // Two recipients, the first with a display name and a full-width comma between them. The To
    // field holds a single address, so the row below expects just the first one, without its name.
    draft.recipients = QStringLiteral("Bob <bob@orvu.edu>，carol@orvu.edu");
    draft.cc = QStringLiteral("dave@orvu.edu");
    struct Case {
        const char* what;
        ComposeMailPageOptions options;
        // An empty focused value means that the row makes no claim about the focus.
        QString title, to, cc, subject, body, focused;
        bool ccShown;
    };
    ComposeMailPageOptions fromDraft;
    fromDraft.draft = draft;
    ComposeMailPageOptions reply;
    reply.replyTo = message(QStringLiteral("课程通知"));
    ComposeMailPageOptions replyAgain;
    // The subject already starts with the reply prefix. The expected subject has it once, the same
    // as for the plain reply above.
    replyAgain.replyTo = message(QStringLiteral("Re: 课程通知"));
    ComposeMailPageOptions handOff;
    handOff.initialTo = QStringLiteral("office@orvu.edu");
    handOff.initialSubject = QStringLiteral("请假");
    handOff.initialBody = QStringLiteral("老师您好");
    const QList<Case> cases {
        { "draft", fromDraft, QStringLiteral("编辑草稿"), QStringLiteral("bob@orvu.edu"),
            QStringLiteral("dave@orvu.edu"), QStringLiteral("草稿主题"), draft.plainText, QString(), true },
        { "reply", reply, QStringLiteral("回复邮件"), QStringLiteral("zhang@orvu.edu"), QString(),
            QStringLiteral("Re: 课程通知"), QString(), QStringLiteral("compose-body"), false },
        { "reply to a reply", replyAgain, QStringLiteral("回复邮件"), QStringLiteral("zhang@orvu.edu"), QString(),
            QStringLiteral("Re: 课程通知"), QString(), QStringLiteral("compose-body"), false },
        { "initial texts", handOff, QStringLiteral("新建邮件"), QStringLiteral("office@orvu.edu"), QString(),
            QStringLiteral("请假"), QStringLiteral("老师您好"), QStringLiteral("compose-to"), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComposeMailPage* page = open(c.options);
        EXPECT_EQ(find<OrvuText>(page, QStringLiteral("compose-title"))->text(), c.title);
        EXPECT_EQ(find<QLineEdit>(page, QStringLiteral("compose-to"))->text(), c.to);
        EXPECT_EQ(find<QLineEdit>(page, QStringLiteral("compose-cc"))->text(), c.cc);
        EXPECT_EQ(find<QLineEdit>(page, QStringLiteral("compose-subject"))->text(), c.subject);
        EXPECT_EQ(find<QPlainTextEdit>(page, QStringLiteral("compose-body"))->toPlainText(), c.body);
        EXPECT_EQ(find(page, QStringLiteral("compose-cc-row"))->isVisible(), c.ccShown);
        if (!c.focused.isEmpty()) {
            // Focus may arrive after the page is shown, so it is waited for instead of read once.
            EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == find(page, c.focused); }));
        }
        // Texts filled in at the start are the baseline. If they counted as changes, leaving an
        // untouched reply would ask to save it.
        EXPECT_FALSE(page->hasChanges());
        if (c.options.draft) {
            EXPECT_EQ(page->draftIdentity(), (MailDraftIdentity { 41, 7 }));
        }
        // The original has no references of its own here, so its message id fills both headers.
        // The quote goes into the HTML part and is shown in a card, while the editable body stays
        // empty, as the table expects.
        if (c.options.replyTo) {
            const MailComposeData data = page->composeData();
            EXPECT_EQ(data.inReplyTo, QStringLiteral("<m41@orvu.edu>"));
            EXPECT_EQ(data.references, QStringLiteral("<m41@orvu.edu>"));
            ASSERT_TRUE(data.html);
            EXPECT_TRUE(data.html->contains(QStringLiteral("<b>时 间：</b>2026-12-01 09:30")));
            EXPECT_TRUE(data.html->contains(QStringLiteral("<pre>原来的正文\n第二行</pre>")));
            EXPECT_TRUE(find(page, QStringLiteral("compose-quote-card"))->isVisible());
        }
        window.pop();
        spin(10ms);
    }
}

TEST_F(ComposeMailPageTest, ALongFilledSubjectOrAddressShowsItsBeginning)
{
    const QString subject
        = QStringLiteral("关于2027年春季学期本科生选课、补退选及重修报名安排的重要通知（请务必在截止日期前完成）");
    MailMessageDetail original = message(subject);
    original.sender = QStringLiteral("教务处 <undergraduate-teaching-office-general-affairs@orvu.edu>");
    MailMessageDetail draft = message(subject);
    draft.recipients = QStringLiteral("undergraduate-teaching-office-general-affairs@orvu.edu");
    draft.cc = QStringLiteral("student-affairs-office-for-undergraduates@orvu.edu");
    ComposeMailPageOptions reply;
    reply.replyTo = original;
    ComposeMailPageOptions fromDraft;
    fromDraft.draft = draft;
    ComposeMailPageOptions forward;
    forward.initialSubject = QStringLiteral("Fwd: ") + subject;
    // Each case lists only the fields that start with a long text. The forward has no recipient,
    // so its To field is left out.
    const struct {
        const char* what;
        ComposeMailPageOptions options;
        QStringList fields;
    } cases[] = {
        { "reply", reply, { QStringLiteral("compose-to"), QStringLiteral("compose-subject") } },
        { "draft", fromDraft,
            { QStringLiteral("compose-to"), QStringLiteral("compose-cc"), QStringLiteral("compose-subject") } },
        { "forward", forward, { QStringLiteral("compose-subject") } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ComposeMailPage* page = open(c.options);
        spin(30ms);
        for (const QString& key : c.fields) {
            SCOPED_TRACE(key.toStdString());
            auto* field = find<QLineEdit>(page, key);
            ASSERT_TRUE(field->isVisible());
            // The text is wider than its field: the first character sits at the field's left edge.
            ASSERT_GT(field->fontMetrics().horizontalAdvance(field->text()), field->width());
            // Position 0 alone would not show what is visible. The cursor rectangle is in the
            // field's own coordinates, so a left edge below 24 pixels also shows that the text has
            // not been scrolled sideways.
            EXPECT_EQ(field->cursorPosition(), 0);
            EXPECT_LT(field->inputMethodQuery(Qt::ImCursorRectangle).toRect().left(), 24);
        }
        window.pop();
        spin(10ms);
    }
}

TEST_F(ComposeMailPageTest, LeavingAsksToSaveOnlyWhenSomethingChanged)
{
    // Held in a QPointer because closing may delete the page while the test still asks about it.
    QPointer<ComposeMailPage> untouched = open();
    click(find(untouched, QStringLiteral("compose-close")));
    EXPECT_TRUE(closed(untouched));
    // The save button is searched in the whole window: an untouched page must close without having
    // put up the dialog.
    EXPECT_FALSE(window.findChild<QPushButton*>(QStringLiteral("compose-exit-save")));

    // Keep editing, then leave without saving.
    QPointer<ComposeMailPage> page = open();
    typeInto(find(page, QStringLiteral("compose-subject")), QStringLiteral("周报"));
    EXPECT_TRUE(page->hasChanges());
    click(find(page, QStringLiteral("compose-close")));
    click(modalButton(QStringLiteral("compose-exit-keep")));
    // Gives a wrong close time to happen before the page is checked. There is no condition to wait
    // for when nothing should change.
    spin(50ms);
    EXPECT_EQ(window.currentPage(), page);
    click(find(page, QStringLiteral("compose-close")));
    click(modalButton(QStringLiteral("compose-exit-discard")));
    EXPECT_TRUE(closed(page));
    // Neither keeping on nor discarding may reach the mail service.
    EXPECT_TRUE(service->calls().isEmpty());

    // Save and close: a failure keeps the page, the next try closes it.
    page = open();
    typeInto(find(page, QStringLiteral("compose-body")), QStringLiteral("本周进度"));
    // Only the next saveDraft fails, so the second try below goes through. The toast has to carry
    // the service's own message after its prefix.
    service->failNext(QStringLiteral("saveDraft"), MailServiceException(QStringLiteral("邮箱服务返回错误：Quota")));
    click(find(page, QStringLiteral("compose-close")));
    click(modalButton(QStringLiteral("compose-exit-save")));
    EXPECT_TRUE(waitUntil([&] { return toastText() == QStringLiteral("草稿保存失败：邮箱服务返回错误：Quota"); }));
    EXPECT_EQ(window.currentPage(), page);
    service->onSaveDraft = [](const ScriptedMailService::Call&) { return MailDraftIdentity { 5, 9 }; };
    click(find(page, QStringLiteral("compose-close")));
    click(modalButton(QStringLiteral("compose-exit-save")));
    EXPECT_TRUE(closed(page));
    EXPECT_EQ(toastText(), QStringLiteral("草稿已保存"));
    // The failed attempt is recorded as well, hence two entries for one stored draft.
    ASSERT_EQ(service->operations(), (QStringList { QStringLiteral("saveDraft"), QStringLiteral("saveDraft") }));
    EXPECT_EQ(service->calls().last().compose->body, QStringLiteral("本周进度"));
}

TEST_F(ComposeMailPageTest, AutosaveRunsEachMinuteOnlyForChangesAndReplacesItsOwnDraft)
{
    int saves = 0;
    // Every save answers with a new uid, 101 for the first and 102 for the second, so the last
    // part can tell which draft the page asks to replace.
    service->onSaveDraft = [&](const ScriptedMailService::Call&) {
        ++saves;
        return MailDraftIdentity { 100 + saves, 9 };
    };
    ComposeMailPage* page = open();
    // The clock steps in this test add up to 60, 119, 120, 180 and 240 seconds after opening.
    // Saves are expected at 120 and 240 only, since nothing had changed at 60 and at 180.
    timers.advance(60s);
    spin(20ms);
    EXPECT_EQ(saves, 0) << "nothing changed";

    typeInto(find(page, QStringLiteral("compose-subject")), QStringLiteral("请假"));
    timers.advance(59s);
    spin(20ms);
    EXPECT_EQ(saves, 0);
    timers.advance(1s);
    // The counter rises inside the service call, before the page has taken in the answer. Waiting
    // for isSavingDraft() to end as well keeps the checks below from running too early.
    EXPECT_TRUE(waitUntil([&] { return saves == 1 && !page->isSavingDraft(); }));
    EXPECT_FALSE(page->hasChanges()) << "a saved page counts as unchanged";
    // The page has no draft yet, so the first save names none to replace.
    EXPECT_FALSE(service->calls().last().draftUid);
    timers.advance(60s);
    spin(20ms);
    EXPECT_EQ(saves, 1);

    typeInto(find(page, QStringLiteral("compose-body")), QStringLiteral("明天"));
    timers.advance(60s);
    EXPECT_TRUE(waitUntil([&] { return saves == 2; }));
    // The second save hands back the identity the first one returned, uid 101 with validity 9, so
    // the mailbox does not collect one draft per minute.
    EXPECT_EQ(service->calls().last().draftUid, 101);
    EXPECT_EQ(service->calls().last().uidValidity, 9);
}

TEST_F(ComposeMailPageTest, SendingWaitsForTheAutosaveDeletesTheDraftAndShowsFailures)
{
    MailMessageDetail draft = message(QStringLiteral("草稿"));
    draft.recipients = QStringLiteral("bob@orvu.edu");
    ComposeMailPageOptions options;
    options.draft = draft;
    // The page starts from the draft {41, 7} and its autosave answers {42, 7}. The two uids show
    // at the end which draft the page deleted.
    service->onSaveDraft = [](const ScriptedMailService::Call&) { return MailDraftIdentity { 42, 7 }; };
    QPointer<ComposeMailPage> page = open(options);

    // A refusal shows the service's words and keeps the page.
    service->failNext(QStringLiteral("sendEmail"),
        MailServiceException(QStringLiteral("收件人地址无效，每栏只能填写一个邮箱地址。")));
    click(find(page, QStringLiteral("compose-send")));
    EXPECT_TRUE(waitUntil([&] { return toastText().startsWith(QStringLiteral("发送失败：")); }));
    EXPECT_EQ(toastText(), QStringLiteral("发送失败：收件人地址无效，每栏只能填写一个邮箱地址。"));
    EXPECT_EQ(window.currentPage(), page);
    EXPECT_FALSE(page->isSending());

    // An autosave in flight finishes before the send, and its new draft is the one deleted.
    typeInto(find(page, QStringLiteral("compose-body")), QStringLiteral("补充"));
    // The delay runs in real time and holds the autosave open long enough for the click on send to
    // fall into it. The assertion after the timer step makes sure that the overlap really exists.
    service->delayNext(QStringLiteral("saveDraft"), 150ms);
    timers.advance(60s);
    ASSERT_TRUE(page->isSavingDraft());
    click(find(page, QStringLiteral("compose-send")));
    EXPECT_TRUE(find(page, QStringLiteral("compose-send-spinner"))->isVisible());
    // While the send is pending the page cannot be closed, so the user cannot leave before the
    // result is known.
    EXPECT_FALSE(find(page, QStringLiteral("compose-close"))->isEnabled());
    EXPECT_TRUE(closed(page));
    EXPECT_EQ(toastText(), QStringLiteral("邮件已发送"));
    // The first sendEmail is the refused one. After it the order matters: the save ends before the
    // second send, and the draft is deleted only once the mail has gone out.
    EXPECT_EQ(service->operations(),
        (QStringList { QStringLiteral("sendEmail"), QStringLiteral("saveDraft"), QStringLiteral("sendEmail"),
            QStringLiteral("deleteMessages") }));
    const ScriptedMailService::Call& removed = service->calls().last();
    EXPECT_EQ(removed.folder, MailFolder::drafts);
    EXPECT_EQ(removed.uids, (QList<qint64> { 42 }));
    EXPECT_EQ(removed.uidValidity, 7);

    // No recipient: nothing is sent.
    ComposeMailPage* empty = open();
    click(find(empty, QStringLiteral("compose-send")));
    EXPECT_EQ(toastText(), QStringLiteral("请填写收件人"));
    // Both sends come from the page above, as the service is shared. The empty page stops at its
    // own check and adds none.
    EXPECT_EQ(service->operations().count(QStringLiteral("sendEmail")), 2);
}

TEST_F(ComposeMailPageTest, AttachmentsKeepToTheSizeLimits)
{
    auto file = [](const QString& name, qint64 size) {
        return ComposePickedFile { name, size, QByteArray(size, 'a') };
    };
    // Walked through in order: the empty file is refused, the next is one byte over the limit for
    // a file, a.pdf is exactly at it and is taken. The entry without size and content is skipped,
    // b.pdf fits and fills the total, and c.txt is then one byte too many. Two files remain, and a
    // refusal in between does not stop the later ones.
    picked = { file(QStringLiteral("empty.txt"), 0), file(QStringLiteral("big.pdf"), kComposeMaxAttachmentBytes + 1),
        file(QStringLiteral("a.pdf"), kComposeMaxAttachmentBytes), ComposePickedFile { QStringLiteral("gone"), {}, {} },
        file(QStringLiteral("b.pdf"), kComposeMaxAttachmentBytes), file(QStringLiteral("c.txt"), 1) };
    ComposeMailPage* page = open();
    click(find(page, QStringLiteral("compose-add-file")));
    EXPECT_TRUE(waitUntil([&] { return page->attachments().size() == 2; }));
    EXPECT_FALSE(pickedImagesOnly);
    EXPECT_EQ(page->attachments()[0].name, QStringLiteral("a.pdf"));
    EXPECT_EQ(page->attachments()[1].name, QStringLiteral("b.pdf"));
    EXPECT_EQ(toastText(), kComposeAttachmentTooLarge);
    EXPECT_EQ(find<OrvuText>(page, QStringLiteral("compose-footer"))->text(), QStringLiteral("2 个附件"));
    EXPECT_TRUE(page->hasChanges());

    picked = { file(QStringLiteral("photo.png"), 10) };
    // The next refusal shows the same words, so the old toast has to be gone first or the check
    // would pass on it.
    OrvuToast::hide(&window);
    spin(200ms);
    click(find(page, QStringLiteral("compose-add-image")));
    // A refused file leaves the count at two, so there is no change to wait for.
    spin(20ms);
    EXPECT_TRUE(pickedImagesOnly);
    EXPECT_EQ(page->attachments().size(), 2) << "the 20 MB total is full";
    EXPECT_EQ(toastText(), kComposeAttachmentTooLarge);

    click(find(page, QStringLiteral("compose-attachment-remove-0")));
    ASSERT_TRUE(waitUntil([&] { return page->attachments().size() == 1; }));
    // The buttons are numbered by position, so removing the first moves b.pdf to index 0. The
    // photo, still the picked file, now fits in the freed space.
    EXPECT_EQ(page->attachments()[0].name, QStringLiteral("b.pdf"));
    click(find(page, QStringLiteral("compose-add-image")));
    EXPECT_TRUE(waitUntil([&] { return page->attachments().size() == 2; }));
    EXPECT_EQ(find<OrvuText>(page, QStringLiteral("compose-footer"))->text(), QStringLiteral("2 个附件"));
}

// An attachment chip is one line: its name (cut with "…" when long) and a small remove button beside it.
TEST_F(ComposeMailPageTest, AttachmentChipsShowNameAndRemoveButtonOnOneLineAndWrapWhenMany)
{
    window.resize(720, 600);
    picked
        = { ComposePickedFile { QStringLiteral("2026-2027学年第一学期成绩单（盖章版）扫描件最终版本.pdf"), 3, "pdf" },
              ComposePickedFile { QStringLiteral("a.png"), 3, "png" } };
    ComposeMailPage* page = open();
    click(find(page, QStringLiteral("compose-add-file")));
    ASSERT_TRUE(waitUntil([&] { return page->attachments().size() == 2; }));
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        QWidget* chip = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            chip = find(page, QStringLiteral("compose-attachment-%1").arg(i));
            return chip && chip->isVisible();
        }));
        auto* name = chip->findChild<OrvuText*>(QStringLiteral("compose-attachment-name-%1").arg(i));
        QWidget* remove = chip->findChild<QWidget*>(QStringLiteral("compose-attachment-remove-%1").arg(i));
        ASSERT_TRUE(name && remove);
        // Only the first name is too long for its chip; the short one must stay whole.
        EXPECT_EQ(name->isElided(), i == 0);
        EXPECT_EQ(remove->size(), QSize(24, 24));
        EXPECT_TRUE(chip->rect().contains(remove->geometry()));
        EXPECT_LE(chip->height(), 40);
        // One pixel of difference is allowed, since the centers of boxes with odd and even heights
        // cannot meet exactly.
        EXPECT_LE(std::abs(remove->geometry().center().y() - name->geometry().center().y()), 1);
        EXPECT_LE(remove->geometry().left() - name->geometry().right(), 12) << "beside the name";
    }

    // Many attachments wrap onto more rows: every name stays whole and every chip inside the page.
    window.pop();
    spin(10ms);
    picked.clear();
    for (int i = 0; i < 10; ++i) {
        picked.append(ComposePickedFile { QStringLiteral("第%1章-课程报告终稿（修订版）.pdf").arg(i), 3, "pdf" });
    }
    page = open();
    click(find(page, QStringLiteral("compose-add-file")));
    ASSERT_TRUE(waitUntil([&] { return page->attachments().size() == 10; }));
    // Lets the layout spread the chips over rows before their positions are read.
    spin(30ms);
    QWidget* row = find(page, QStringLiteral("compose-attachments"));
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        QWidget* chip = find(page, QStringLiteral("compose-attachment-%1").arg(i));
        ASSERT_TRUE(chip && chip->isVisible());
        EXPECT_FALSE(chip->findChild<OrvuText*>(QStringLiteral("compose-attachment-name-%1").arg(i))->isElided());
        // A chip's geometry is in its parent's coordinates, so this comparison has a meaning only
        // while the chips are direct children of the row.
        EXPECT_TRUE(row->rect().contains(chip->geometry()));
    }
    EXPECT_LE(row->width(), page->width());
}

TEST_F(ComposeMailPageTest, ToolbarEditsTheBody)
{
    struct Case {
        const char* what;
        QString text;
        int selectFrom, selectTo; // -1: the body was never touched
        QString tool;
        QString expected;
    };
    // Positions are offsets in the text with a line break counted as one. In the numbers case 3
    // lies after the "f" of "first" and 9 after the "s" of "second", so partly selected lines are
    // numbered from their start. The quote case has only a cursor at 5, inside "two", and marks
    // that line. The divider takes the place of "bc" and brings its own line breaks.
    const QList<Case> cases {
        { "bullets over two lines", QStringLiteral("a\nb\nc"), 0, 3, QStringLiteral("compose-tool-bullets"),
            QStringLiteral("• a\n• b\nc") },
        { "numbers from inside a line", QStringLiteral("x\nfirst\nsecond"), 3, 9,
            QStringLiteral("compose-tool-numbers"), QStringLiteral("x\n1. first\n2. second") },
        { "quote at a cursor", QStringLiteral("one\ntwo"), 5, 5, QStringLiteral("compose-tool-quote"),
            QStringLiteral("one\n> two") },
        { "divider replaces the selection", QStringLiteral("abcd"), 1, 3, QStringLiteral("compose-tool-divider"),
            QStringLiteral("a\n————————\nd") },
        { "divider appended to an untouched body", QStringLiteral("ab"), -1, -1, QStringLiteral("compose-tool-divider"),
            QStringLiteral("ab\n————————\n") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComposeMailPageOptions options;
        options.initialBody = c.text;
        options.initialTo = QStringLiteral("bob@orvu.edu");
        ComposeMailPage* page = open(options);
        auto* body = find<QPlainTextEdit>(page, QStringLiteral("compose-body"));
        // Rows with -1 skip this block, so the body gets neither focus nor keys and the tool has
        // to work without a cursor placed by the user.
        if (c.selectFrom >= 0) {
            body->setFocus(Qt::OtherFocusReason);
            // Starts from the beginning of the text, then plain arrows set the anchor and shifted
            // arrows extend the selection. A step over a line end is one key press, so the counts
            // match the offsets in the table.
            QTest::keyClick(body, Qt::Key_Home, Qt::ControlModifier);
            for (int i = 0; i < c.selectFrom; ++i) {
                QTest::keyClick(body, Qt::Key_Right);
            }
            for (int i = c.selectFrom; i < c.selectTo; ++i) {
                QTest::keyClick(body, Qt::Key_Right, Qt::ShiftModifier);
            }
        }
        click(find(page, c.tool));
        EXPECT_EQ(body->toPlainText(), c.expected);
        window.pop();
        spin(10ms);
    }

    // The emoji menu and the link dialog insert at the cursor.
    ComposeMailPage* page = open();
    auto* body = find<QPlainTextEdit>(page, QStringLiteral("compose-body"));
    typeInto(body, QStringLiteral("见"));
    click(find(page, QStringLiteral("compose-tool-emoji")));
    QMenu* menu = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        menu = page->findChild<QMenu*>(QStringLiteral("compose-emoji-menu"));
        return menu && menu->isVisible();
    }));
    // Picks the fourth entry, so this test depends on the order of the menu. The click goes to the
    // entry's rectangle because a menu action is not a widget of its own.
    QAction* thanks = menu->actions().at(3);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(thanks).center());
    EXPECT_EQ(body->toPlainText(), QStringLiteral("见🙏"));
    click(find(page, QStringLiteral("compose-tool-link")));
    QLineEdit* url = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        url = window.findChild<QLineEdit*>(QStringLiteral("compose-link-url"));
        return url && url->isVisible();
    }));
    EXPECT_EQ(url->placeholderText(), QStringLiteral("https://"));
    url->setFocus();
    // The address is typed with spaces at both ends, and the body must receive it without them.
    QTest::keyClicks(url, QStringLiteral("  https://www.orvu.edu/a "));
    click(modalButton(QStringLiteral("compose-link-insert")));
    EXPECT_TRUE(waitUntil([&] { return body->toPlainText() == QStringLiteral("见🙏https://www.orvu.edu/a"); }));

    // From the keyboard alone: the field has the focus when the dialog opens and Enter inserts.
    QApplication::setActiveWindow(&window); // the emoji menu was the active window
    click(find(page, QStringLiteral("compose-tool-link")));
    // The pointer still refers to the field of the first dialog, so it is looked up again. Waiting
    // for focus matters because the keys below go to whichever widget has it.
    ASSERT_TRUE(waitUntil([&] {
        url = window.findChild<QLineEdit*>(QStringLiteral("compose-link-url"));
        return url && url->isVisible() && url->hasFocus();
    }));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" b"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Only the "b" is added, directly after the earlier address: the leading space is cut off and
    // the text goes in where the cursor was left.
    EXPECT_TRUE(waitUntil([&] { return body->toPlainText() == QStringLiteral("见🙏https://www.orvu.edu/ab"); }));
    EXPECT_TRUE(waitUntil([&] { return !window.findChild<QLineEdit*>(QStringLiteral("compose-link-url")); }));
}

TEST_F(ComposeMailPageTest, RecipientSuggestionsFillTheToFieldAndCcBccFold)
{
    CampusDirectoryOrganization registry;
    registry.nameCn = QStringLiteral("教务处");
    registry.shortName = QStringLiteral("教务");
    registry.emails = { QStringLiteral("registry@orvu.edu") };
    CampusDirectoryOrganization library;
    library.nameCn = QStringLiteral("图书馆");
    library.emails = { QStringLiteral("library@orvu.edu") };
    // Set before open(), as the page's directory reads this list when it loads.
    organizations = { registry, library };
    ComposeMailPage* page = open();
    auto* list = find<QListWidget>(page, QStringLiteral("compose-suggestions"));
    EXPECT_TRUE(waitUntil([&] { return list->isVisible() && list->count() == 2; })) << "the focused To offers all";
    auto* to = find<QLineEdit>(page, QStringLiteral("compose-to"));
    // The library has a Chinese name and no short name, so these letters can match only its mail
    // address.
    QTest::keyClicks(to, QStringLiteral("lib"));
    EXPECT_TRUE(waitUntil([&] { return list->count() == 1; }));
    EXPECT_EQ(list->item(0)->toolTip(), QStringLiteral("library@orvu.edu"));
    // Item rectangles are in the coordinates of the list's viewport, so the click has to go there
    // and not to the list itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    EXPECT_EQ(to->text(), QStringLiteral("library@orvu.edu"));
    EXPECT_EQ(to->cursorPosition(), int(to->text().size()));
    EXPECT_FALSE(list->isVisible());

    // From the keyboard: the first suggestion is highlighted, arrows move the highlight, Enter takes it
    // and Escape closes the list.
    EXPECT_TRUE(to->hasFocus()) << "a click on a suggestion leaves the focus in the field";
    to->clear();
    QTest::keyClicks(to, QStringLiteral("lib"));
    ASSERT_TRUE(waitUntil([&] { return list->isVisible() && list->count() == 1; }));
    EXPECT_EQ(list->currentRow(), 0);
    // With a single suggestion there is no other row to go to, so the highlight must still be on
    // row 0 after both arrows.
    QTest::keyClick(to, Qt::Key_Down);
    QTest::keyClick(to, Qt::Key_Up);
    EXPECT_EQ(list->currentRow(), 0);
    QTest::keyClick(to, Qt::Key_Escape);
    EXPECT_FALSE(list->isVisible());
    // Escape closes the list but leaves the typed text alone. The next letter makes it "libr" and
    // brings the list back.
    EXPECT_EQ(to->text(), QStringLiteral("lib"));
    QTest::keyClicks(to, QStringLiteral("r"));
    ASSERT_TRUE(waitUntil([&] { return list->isVisible() && list->count() == 1; }));
    QTest::keyClick(to, Qt::Key_Return);
    EXPECT_EQ(to->text(), QStringLiteral("library@orvu.edu"));
    EXPECT_FALSE(list->isVisible());

    auto* toggle = find<QPushButton>(page, QStringLiteral("compose-cc-toggle"));
    EXPECT_EQ(toggle->text(), QStringLiteral("抄送密送"));
    click(toggle);
    EXPECT_TRUE(find(page, QStringLiteral("compose-cc"))->isVisible());
    EXPECT_TRUE(find(page, QStringLiteral("compose-bcc"))->isVisible());
    EXPECT_EQ(toggle->text(), QStringLiteral("收起"));
    click(toggle);
    EXPECT_FALSE(find(page, QStringLiteral("compose-cc"))->isVisible());
}

TEST_F(ComposeMailPageTest, EnterInAFieldGoesOnToTheNextOne)
{
    ComposeMailPageOptions options;
    options.initialTo = QStringLiteral("bob@orvu.edu");
    ComposeMailPage* page = open(options);
    // Reads the focus anew at each call, so one helper can follow it from field to field.
    const auto focusedKey = [] {
        QWidget* focused = QApplication::focusWidget();
        return focused ? focused->objectName() : QString();
    };
    ASSERT_TRUE(waitUntil([&] { return focusedKey() == QStringLiteral("compose-to"); }));
    // With the list open, Enter would take the highlighted suggestion instead of moving on.
    find(page, QStringLiteral("compose-suggestions"))->hide();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(focusedKey(), QStringLiteral("compose-subject")) << "Cc and Bcc are folded away";
    // This is the Enter key of the number pad, which must act like the Return key used above.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
    EXPECT_EQ(focusedKey(), QStringLiteral("compose-body"));

    click(find(page, QStringLiteral("compose-cc-toggle")));
    find(page, QStringLiteral("compose-to"))->setFocus(Qt::OtherFocusReason);
    // Giving To the focus can open the suggestions again, so they are hidden a second time.
    find(page, QStringLiteral("compose-suggestions"))->hide();
    QStringList reached;
    for (int i = 0; i < 4; ++i) {
        // The key goes to the widget that has the focus at that moment, so each press starts where
        // the one before ended.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        reached.append(focusedKey());
    }
    EXPECT_EQ(reached,
        (QStringList { QStringLiteral("compose-cc"), QStringLiteral("compose-bcc"), QStringLiteral("compose-subject"),
            QStringLiteral("compose-body") }));
    EXPECT_EQ(find<QPlainTextEdit>(page, QStringLiteral("compose-body"))->toPlainText(), QString())
        << "the Enter that moved into the body typed nothing";
}

TEST_F(ComposeMailPageTest, DesktopCommandsSaveAndPreview)
{
    // Resized before the page opens, so the page starts in the wide layout, where the app bar is
    // hidden.
    window.resize(1100, 760);
    service->onSaveDraft = [](const ScriptedMailService::Call&) { return MailDraftIdentity { 3, 4 }; };
    ComposeMailPageOptions options;
    options.initialTo = QStringLiteral("bob@orvu.edu");
    ComposeMailPage* page = open(options);
    EXPECT_TRUE(page->isDesktopLayout());
    EXPECT_FALSE(find(page, QStringLiteral("compose-app-bar"))->isVisible());
    typeInto(find(page, QStringLiteral("compose-body")), QStringLiteral("第一行"));
    click(find(page, QStringLiteral("compose-save-draft")));
    EXPECT_TRUE(waitUntil([&] { return toastText() == QStringLiteral("草稿已保存"); }));
    // A manual save takes over the returned identity and resets the baseline, the same as an
    // autosave.
    EXPECT_EQ(page->draftIdentity(), (MailDraftIdentity { 3, 4 }));
    EXPECT_FALSE(page->hasChanges());

    click(find(page, QStringLiteral("compose-preview")));
    OrvuText* subject = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        subject = window.findChild<OrvuText*>(QStringLiteral("compose-preview-subject"));
        return subject && subject->isVisible();
    }));
    // The subject was left empty, and the preview shows a fixed text in its place.
    EXPECT_EQ(subject->text(), QStringLiteral("无主题"));
    EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("compose-preview-body"))->text(), QStringLiteral("第一行"));
    window.pop();
}

TEST_F(ComposeMailPageTest, SendingAnEditedDraftAgainstTheRealServers)
{
    // The mailbox and the sink are locals of this test, and the sink is built from the mailbox's
    // address and password so that one set of credentials works for both.
    DovecotMailbox box;
    TestSmtpSink sink(box.credentials.email, box.credentials.password);
    IoMailService::Options serviceOptions;
    serviceOptions.imapHost = QStringLiteral("127.0.0.1");
    serviceOptions.imapPort = box.server.port();
    serviceOptions.smtpHost = QStringLiteral("127.0.0.1");
    serviceOptions.smtpPort = sink.port();
    auto real = std::make_shared<IoMailService>(serviceOptions);
    // Has to happen before open(), which always puts the fixture's credentials into the options.
    credentials = box.credentials;
    MailComposeData first;
    first.to = QStringLiteral("bob@orvu.edu");
    first.subject = QStringLiteral("初稿");
    first.body = QStringLiteral("草稿正文");
    // Without a uid to replace, this stores a new draft, and its uid is used to read the message
    // back below.
    const std::optional<MailDraftIdentity> saved
        = await(real->saveDraft(first, credentials, std::nullopt, std::nullopt));
    ASSERT_TRUE(saved);
    const MailFolderSnapshot drafts = await(real->fetchFolder(credentials, MailFolder::drafts, 1, std::nullopt));
    // A uid is valid only together with the mailbox's validity value, so the folder is fetched
    // first to learn it.
    const MailMessageDetail draft
        = await(real->readMessage(credentials, drafts.mailboxUidValidity, MailFolder::drafts, saved->uid));

    ComposeMailPageOptions options;
    options.mailService = real;
    options.draft = draft;
    options.ownsMailService = true;
    QPointer<ComposeMailPage> page = open(options);
    EXPECT_EQ(find<QLineEdit>(page, QStringLiteral("compose-to"))->text(), QStringLiteral("bob@orvu.edu"));
    typeInto(find(page, QStringLiteral("compose-body")), QStringLiteral("，已修改"));
    click(find(page, QStringLiteral("compose-send")));
    EXPECT_TRUE(closed(page));
    EXPECT_TRUE(waitUntil([&] { return toastText() == QStringLiteral("邮件已发送"); }));
    ASSERT_EQ(sink.deliveries().size(), 1);
    EXPECT_EQ(sink.deliveries()[0].recipients, (QStringList { QStringLiteral("bob@orvu.edu") }));
    spin(50ms);
    // The check uses a service of its own, so it does not depend on what the page did on closing
    // with the one it was told it owns. No message may be left among the drafts.
    IoMailService check(serviceOptions);
    EXPECT_EQ(await(check.fetchFolder(credentials, MailFolder::drafts, 1, std::nullopt)).totalMessages, 0);
}

TEST_F(ComposeMailPageTest, Screenshots)
{
    ComposeMailPageOptions options;
    options.replyTo = message(QStringLiteral("期末考试安排"));
    options.assistantReview = true;
    options.initialBody = QString();
    picked = { ComposePickedFile { QStringLiteral("成绩单.pdf"), 3, QByteArray("pdf") } };
    // Two themes and two sizes give four images. The theme is installed again before the pages of
    // each pass open, so they are built with the right colors.
    for (const bool dark : { false, true }) {
        OrvuTheme::install(&window, std::make_shared<OrvuThemeData>(dark ? AppTheme::dark() : AppTheme::light()));
        for (const QSize size : { QSize(420, 780), QSize(1100, 760) }) {
            window.resize(size);
            ComposeMailPage* page = open(options);
            typeInto(find(page, QStringLiteral("compose-body")), QStringLiteral("老师您好，\n附件是我的成绩单。"));
            click(find(page, QStringLiteral("compose-add-file")));
            click(find(page, QStringLiteral("compose-cc-toggle")));
            // Leaves time for the attachment chip and the unfolded rows to settle before the
            // window is captured.
            spin(80ms);
            const QString name = QStringLiteral("compose-%1-%2")
                                     .arg(size.width() < 880 ? QStringLiteral("compact") : QStringLiteral("desktop"),
                                         dark ? QStringLiteral("dark") : QStringLiteral("light"));
            EXPECT_TRUE(window.grab().save(screenshotPath(QStringLiteral("mail"), name)));
            window.pop();
            spin(10ms);
        }
    }
}

} // namespace
} // namespace orvu::test
