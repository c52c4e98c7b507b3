/*
 * Runs the mail service against a Dovecot server and, for sending, an SMTP sink, then checks what
 * it returns, what the IMAP input log holds and what was delivered. Tests put messages into a
 * folder from the server's side or through the service, then list the folder to learn its uids and
 * its uid validity. Later reads, downloads, deletes and restores pass that validity back, because
 * a uid means something only together with it. await runs a task to its result, while errorOf
 * hands back the expected MailServiceException so that its text can be compared. The sending tests
 * build their own IoMailService, since it has to know the port of their sink.
 */
#include "mail_test_support.h"

#include "support/async_test.h"
#include "support/error_message.h"

#include <gtest/gtest.h>

namespace orvu::test {
namespace {

using namespace std::chrono_literals;

// The given headers must end in CRLF: the line break added after them then forms the empty line
// that closes the header block. Without that final CRLF the body would be read as more headers.
// Date and Message-ID are fixed, so messages built here can't be told apart by either.
QByteArray mimeMessage(const QByteArray& headers, const QByteArray& body)
{
    return "From: =?UTF-8?B?5byg6ICB5biI?= <zhang@orvu.edu>\r\nTo: alice@orvu.edu\r\nDate: Tue, 01 Dec 2026 10:00:00 "
           "+0800\r\nMessage-ID: <read@orvu.edu>\r\nMIME-Version: 1.0\r\n"
        + headers + "\r\n" + body;
}

// Lists the inbox afresh to read the flag as the server holds it now. Only page one is searched,
// so the message must be among the newest 25. An absent uid records a failure and yields false, so
// a caller that expects false still fails.
bool isSeenInInbox(DovecotMailbox& box, qint64 uid)
{
    const MailFolderSnapshot snapshot
        = await(box.service->fetchFolder(box.credentials, MailFolder::inbox, 1, std::nullopt));
    for (const MailMessageSummary& message : snapshot.messages) {
        if (message.uid == uid) {
            return message.isSeen;
        }
    }
    ADD_FAILURE() << "no message " << uid;
    return false;
}

// Pages hold 25 messages, so 60 messages make pages of 25, 25 and 10.
TEST(MailListing, PagesCountFromTheNewestEndAndNeedTheFoldersIdentityPastPageOne)
{
    DovecotMailbox box;
    for (int i = 1; i <= 60; ++i) {
        // Each message is a minute later than the one before, from 08:01 for message 1 to 09:00
        // for message 60 (8 + 60 / 60 hours, 60 % 60 minutes), so date order and save order agree.
        box.server.save(box.credentials.email,
            rawMessage(QStringLiteral("message %1").arg(i),
                QStringLiteral("Tue, 01 Dec 2026 %1:%2:00 +0800")
                    .arg(8 + i / 60)
                    .arg(i % 60, 2, 10, QLatin1Char('0'))));
    }
    const MailFolderSnapshot first
        = await(box.service->fetchFolder(box.credentials, MailFolder::inbox, 1, std::nullopt));
    EXPECT_EQ(first.totalMessages, 60);
    ASSERT_EQ(first.messages.size(), 25);
    EXPECT_EQ(first.messages.first().subject, QStringLiteral("message 60"));
    EXPECT_EQ(first.messages.last().subject, QStringLiteral("message 36"));
    // The count covers the messages on the loaded page, not the whole folder, hence 25 and not 60.
    EXPECT_EQ(first.unreadCount(), 25);

    // Page one may be asked for without an identity because it supplies one. A later page must
    // name the identity it continues from, or its messages could belong to a different state of
    // the folder.
    const auto withoutIdentity
        = errorOf<MailServiceException>(box.service->fetchFolder(box.credentials, MailFolder::inbox, 2, std::nullopt));
    ASSERT_TRUE(withoutIdentity);
    EXPECT_EQ(withoutIdentity->message(), QStringLiteral("收件箱身份不可用，请刷新后重试。"));

    const MailFolderSnapshot second
        = await(box.service->fetchFolder(box.credentials, MailFolder::inbox, 2, first.mailboxUidValidity));
    const MailFolderSnapshot third
        = await(box.service->fetchFolder(box.credentials, MailFolder::inbox, 3, first.mailboxUidValidity));
    EXPECT_EQ(second.messages.size(), 25);
    EXPECT_EQ(third.messages.size(), 10);
    EXPECT_EQ(third.messages.last().subject, QStringLiteral("message 1"));
    // IMAP sequence numbers start at the oldest message. Page 1 is therefore 36:60, page 2 is
    // 11:35, and page 3 would start at -14 and is cut off at 1. The spaces around each range keep
    // 1:10 from matching the start of a longer range such as 1:100.
    for (const QByteArray& range :
        { QByteArray(" FETCH 36:60 "), QByteArray(" FETCH 11:35 "), QByteArray(" FETCH 1:10 ") }) {
        EXPECT_TRUE(box.server.rawlogInput().contains(range)) << range.toStdString();
    }

    // Gives the inbox a new uid validity behind the service's back; adding 7 merely makes it
    // differ from the one page one returned.
    box.server.doveadm({ QStringLiteral("mailbox"), QStringLiteral("update"), QStringLiteral("-u"),
        box.credentials.email, QStringLiteral("--uid-validity"), QString::number(*first.mailboxUidValidity + 7),
        QStringLiteral("INBOX") });
    // A server reports the uid validity when a mailbox is selected, so the service is closed first
    // and the next fetch begins with a new session.
    await(box.service->close());
    const auto changed = errorOf<MailServiceException>(
        box.service->fetchFolder(box.credentials, MailFolder::inbox, 2, first.mailboxUidValidity));
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->message(), QStringLiteral("收件箱已更新，请刷新后重试。"));
}

TEST(MailSearch, MatchesByScopeAndSearchesBodiesOnlyOfOpenedMessages)
{
    DovecotMailbox box;
    // Saved first, so it is the older message and comes last in the listing. The word Friday
    // stands only in its body, which the search for "friday" relies on.
    box.server.save(box.credentials.email,
        mimeMessage("Subject: =?UTF-8?B?6K++56iL6YCa55+l?=\r\nContent-Type: text/plain; charset=utf-8\r\n",
            "The exam moves to Friday.\r\n"));
    box.server.save(box.credentials.email,
        rawMessage(QStringLiteral("Lunch"), QStringLiteral("Wed, 02 Dec 2026 10:00:00 +0800"),
            QStringLiteral("Bob Li <bob@example.org>")));
    // Keeps the subjects in the order the search returns them, so the comparisons below check
    // order as well as content.
    auto subjects = [&](const QString& query, MailSearchScope scope) {
        QStringList found;
        for (const MailMessageSummary& summary :
            await(box.service->searchFolder(box.credentials, MailFolder::inbox, query, scope))) {
            found.append(summary.subject);
        }
        return found;
    };
    // This comes before the searches with real text, because the next check needs box.sent to be
    // still empty. Saving the two messages went through box.server and not through the service.
    EXPECT_TRUE(subjects(QStringLiteral("   "), MailSearchScope::allText).isEmpty());
    EXPECT_TRUE(box.sent.isEmpty()) << "a blank query asks no server";

    // Subject and sender name are stored as base64 encoded words, so a match on the Chinese text
    // shows that the decoded form is searched. "BOB LI" finding "Bob Li" shows that case is
    // ignored.
    EXPECT_EQ(subjects(QStringLiteral("课程"), MailSearchScope::subject), (QStringList { QStringLiteral("课程通知") }));
    EXPECT_EQ(subjects(QStringLiteral("BOB LI"), MailSearchScope::from), (QStringList { QStringLiteral("Lunch") }));
    EXPECT_EQ(subjects(QStringLiteral("张老师"), MailSearchScope::from), (QStringList { QStringLiteral("课程通知") }));
    EXPECT_EQ(subjects(QStringLiteral("alice@"), MailSearchScope::to).size(), 2);
    // The same query is repeated after readMessage below and then finds the message, so the pair
    // shows that opening a message is what makes its body searchable.
    EXPECT_TRUE(subjects(QStringLiteral("friday"), MailSearchScope::allText).isEmpty()) << "not opened yet";

    const MailFolderSnapshot inbox
        = await(box.service->fetchFolder(box.credentials, MailFolder::inbox, 1, std::nullopt));
    const qint64 courseUid = inbox.messages.last().uid;
    const MailMessageDetail opened
        = await(box.service->readMessage(box.credentials, inbox.mailboxUidValidity, MailFolder::inbox, courseUid));
    EXPECT_EQ(opened.subject, QStringLiteral("课程通知"));
    EXPECT_EQ(
        subjects(QStringLiteral("friday"), MailSearchScope::allText), (QStringList { QStringLiteral("课程通知") }));
}

TEST(MailReading, SmallAndLargeMessagesAndTheSeenChoice)
{
    DovecotMailbox box;
    // The four line breaks between the paragraphs must come out as two, and the 70000 letters make
    // this the large message of the pair.
    const QByteArray largeText = QByteArray("第一段。\r\n\r\n\r\n\r\n第二段 ") + QByteArray(70000, 'x') + "\r\n";
    box.server.save(box.credentials.email,
        mimeMessage(
            "Subject: =?GB18030?B?v86zzM2o1qo=?=\r\nCc: Carol <carol@orvu.edu>\r\nList-Id: <course.orvu.edu>\r\n"
            "Content-Type: text/plain; charset=gb18030\r\nContent-Transfer-Encoding: base64\r\n",
            // "你好", two no-break spaces, "世界", blanks, four line breaks, " 再见" in GB18030.
            "xOO6w4EwhDKBMIQyysC95yAgDQoNCg0KDQog1Nm8+w==\r\n"));
    box.server.save(box.credentials.email,
        mimeMessage("Subject: large\r\nContent-Type: multipart/mixed; boundary=b\r\n",
            "--b\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + largeText
                + "--b\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; "
                  "filename=\"data.bin\"\r\n"
                  "Content-Transfer-Encoding: base64\r\n\r\n"
                + QByteArray(30000, 'A').toBase64() + "\r\n--b--\r\n"));
    const MailFolderSnapshot inbox
        = await(box.service->fetchFolder(box.credentials, MailFolder::inbox, 1, std::nullopt));
    ASSERT_EQ(inbox.messages.size(), 2);
    // Both messages carry the same Date, so the test goes by uid and not by list position. Uids
    // rise in the order of saving, which makes the smaller one the first message; nothing was
    // saved in between, so the second is one higher.
    const qint64 smallUid
        = inbox.messages[0].uid < inbox.messages[1].uid ? inbox.messages[0].uid : inbox.messages[1].uid;
    const qint64 largeUid = smallUid + 1;

    // The final false asks the service not to mark the message as seen, which the isSeenInInbox
    // check below confirms on the server.
    const MailMessageDetail small = await(
        box.service->readMessage(box.credentials, inbox.mailboxUidValidity, MailFolder::inbox, smallUid, false));
    EXPECT_EQ(small.subject, QStringLiteral("课程通知"));
    EXPECT_EQ(small.sender, QStringLiteral("张老师 <zhang@orvu.edu>"));
    EXPECT_EQ(small.recipients, QStringLiteral("alice@orvu.edu"));
    EXPECT_EQ(small.cc, QStringLiteral("Carol <carol@orvu.edu>"));
    // Two no-break spaces shrink to one space, the blanks before the line breaks and before the
    // last word vanish, and four line breaks become two.
    EXPECT_EQ(small.plainText, QStringLiteral("你好 世界\n\n再见"));
    EXPECT_EQ(small.listId, QStringLiteral("<course.orvu.edu>"));
    EXPECT_EQ(small.messageId, QStringLiteral("<read@orvu.edu>"));
    // The message has no References header and no HTML part, and both must show up as absent
    // rather than as empty text.
    EXPECT_FALSE(small.references);
    EXPECT_FALSE(small.renderableHtml);
    EXPECT_FALSE(isSeenInInbox(box, smallUid)) << "reading without marking leaves \\Seen unset";

    // Leaving out the last argument marks the message as seen, as the check after this read shows.
    const MailMessageDetail large
        = await(box.service->readMessage(box.credentials, inbox.mailboxUidValidity, MailFolder::inbox, largeUid));
    EXPECT_TRUE(large.plainText.startsWith(QStringLiteral("第一段。\n\n第二段 xxx")));
    ASSERT_EQ(large.attachments.size(), 1);
    EXPECT_EQ(large.attachments[0].name, QStringLiteral("data.bin"));
    // Part ids are IMAP section numbers: in this multipart message the text is part 1 and the file
    // is part 2. The same id is what downloadAttachment takes.
    EXPECT_EQ(large.attachments[0].partId, QStringLiteral("2"));
    EXPECT_TRUE(isSeenInInbox(box, largeUid));
    // The closing parenthesis matters: it shows that nothing follows BODY[1] in the request, so
    // reading the message does not pull in the attachment.
    EXPECT_TRUE(box.server.rawlogInput().contains("BODY[HEADER] BODY[1])")) << "only the header and inline text";
    // The file was stored as base64, and the download must return the decoded bytes.
    EXPECT_EQ(await(box.service->downloadAttachment(
                  box.credentials, inbox.mailboxUidValidity, MailFolder::inbox, QStringLiteral("2"), largeUid)),
        QByteArray(30000, 'A'));

    const auto missing = errorOf<MailServiceException>(
        box.service->readMessage(box.credentials, inbox.mailboxUidValidity, MailFolder::inbox, largeUid + 50));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->message(), QStringLiteral("未找到这封邮件，请先刷新后重试。"));
}

TEST(MailReading, HtmlOnlyMessagesAndASinglePartPdf)
{
    DovecotMailbox box;
    // The message has no text part, so its plain text must be made from the HTML. Paragraphs and
    // list items end up separated by an empty line and br by a single break, while the contents of
    // style and script must not appear.
    box.server.save(box.credentials.email,
        mimeMessage("Subject: html\r\nContent-Type: text/html; charset=utf-8\r\n",
            "<html><head><style>p{color:red}</style><script>alert(1)</script></head><body><p>One</p><ul><li>A</li>"
            "<li>B</li></ul><iframe "
            "src=\"https://x.test\"></iframe><form><input></form>Two<br>Three</body></html>\r\n"));
    // Control bytes and bare line feeds make the later comparison strict: any text conversion on
    // the way would change the file.
    const QByteArray pdf = "%PDF-1.4\n" + QByteArray(5000, '\x01') + "\n%%EOF\n";
    box.server.save(box.credentials.email,
        mimeMessage("Subject: report\r\nContent-Type: application/pdf; name=\"report.pdf\"\r\nContent-Disposition: "
                    "attachment; filename=\"report.pdf\"\r\nContent-Transfer-Encoding: base64\r\n",
            pdf.toBase64() + "\r\n"));
    const MailFolderSnapshot inbox
        = await(box.service->fetchFolder(box.credentials, MailFolder::inbox, 1, std::nullopt));
    // The two messages share one Date, so the smaller uid identifies the HTML message and the next
    // uid the PDF.
    const qint64 htmlUid = std::min(inbox.messages[0].uid, inbox.messages[1].uid);
    const MailMessageDetail html
        = await(box.service->readMessage(box.credentials, inbox.mailboxUidValidity, MailFolder::inbox, htmlUid));
    EXPECT_EQ(html.plainText, QStringLiteral("One\n\nA\n\nB\n\nTwo\nThree"));
    ASSERT_TRUE(html.renderableHtml);
    // The tags are looked for without their closing bracket so that one with attributes, such as
    // the iframe with its src, is caught too. The style element has to stay, as the last check
    // here requires.
    EXPECT_FALSE(html.renderableHtml->contains(QStringLiteral("<script")));
    EXPECT_FALSE(html.renderableHtml->contains(QStringLiteral("<iframe")));
    EXPECT_FALSE(html.renderableHtml->contains(QStringLiteral("<form")));
    EXPECT_TRUE(html.renderableHtml->contains(QStringLiteral("<style>p{color:red}</style>")));

    const MailMessageDetail report
        = await(box.service->readMessage(box.credentials, inbox.mailboxUidValidity, MailFolder::inbox, htmlUid + 1));
    ASSERT_EQ(report.attachments.size(), 1);
    // A message that is not multipart has its whole body as part 1, so here the attachment itself
    // is part 1.
    EXPECT_EQ(report.attachments[0].partId, QStringLiteral("1"));
    EXPECT_EQ(report.attachments[0].mimeType, QStringLiteral("application/pdf"));
    EXPECT_GT(report.attachments[0].size, 0);
    EXPECT_EQ(await(box.service->downloadAttachment(
                  box.credentials, inbox.mailboxUidValidity, MailFolder::inbox, QStringLiteral("1"), htmlUid + 1)),
        pdf);
    // A blank id is rejected as a bad parameter, whereas "2" is well formed but names a part this
    // single-part message does not have.
    for (const auto& [partId, message] : { std::pair { QStringLiteral(" "), QStringLiteral("附件参数错误。") },
             std::pair { QStringLiteral("2"), QStringLiteral("未找到该附件。") } }) {
        const auto error = errorOf<MailServiceException>(box.service->downloadAttachment(
            box.credentials, inbox.mailboxUidValidity, MailFolder::inbox, partId, htmlUid + 1));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message(), message);
    }
}

TEST(MailChanges, EmptyListsFinishWithoutTheServer)
{
    DovecotMailbox box;
    // With a wrong password, an operation that has to log in fails. Calls that finish normally
    // with these credentials therefore did not need the server.
    const MailAccessCredentials wrong = [&] {
        MailAccessCredentials c = box.credentials;
        c.password = QStringLiteral("wrong");
        return c;
    }();
    // The task is kept and not awaited yet: it has to be still pending when the mark-seen call
    // below is queued behind it.
    QCoro::Task<MailFolderSnapshot> failing = box.service->fetchFolder(wrong, MailFolder::inbox, 1, std::nullopt);
    await(box.service->deleteMessages(wrong, std::nullopt, MailFolder::inbox, {}));
    await(box.service->restoreMessages(wrong, std::nullopt, {}, box.credentials.email));
    // Records whether the failing fetch has been seen to end; markAfter reads it when the
    // mark-seen call completes.
    bool failed = false;
    // The coroutine uses the lambda's captures after it has been suspended, so the lambda must
    // outlive the task. Keeping it in a named variable ensures that; calling a temporary one would
    // leave the captures dangling.
    auto markAfter = [&]() -> QCoro::Task<bool> {
        co_await box.service->markMessagesSeen(wrong, std::nullopt, MailFolder::inbox, {});
        co_return failed;
    };
    QCoro::Task<bool> marking = markAfter();
    EXPECT_TRUE(errorOf<MailServiceException>(std::move(failing)));
    // Set only after the fetch has failed. Had the mark-seen call finished at once, markAfter
    // would already have returned false.
    failed = true;
    EXPECT_TRUE(await(std::move(marking))) << "the empty mark-seen waits for the operation queued before it";
}

// The messages carry the clue to their destination: after the restore the flagged draft is in
// Drafts, the one sent from the user's own address is in Sent, and the remaining one is in the
// inbox. "mine" was deleted from the inbox and still goes to Sent, so the folder it was deleted
// from does not decide.
TEST(MailChanges, DeleteMovesToTheTrashAndRestoreSendsEachMessageWhereItCameFrom)
{
    DovecotMailbox box;
    box.server.save(box.credentials.email, rawMessage(QStringLiteral("outsider")));
    // The address is in capitals to show that the sender is compared with the account without
    // regard to case.
    box.server.save(box.credentials.email,
        rawMessage(QStringLiteral("mine"), QStringLiteral("Tue, 01 Dec 2026 11:00:00 +0800"),
            box.credentials.email.toUpper()));
    box.server.save(
        box.credentials.email, "From: alice@orvu.edu\r\nSubject: draft\r\n\r\ndraft\r\n", QStringLiteral("Drafts"));
    // Saving puts the message into Drafts without this flag being set, so it is added on the
    // server.
    box.server.doveadm({ QStringLiteral("flags"), QStringLiteral("add"), QStringLiteral("-u"), box.credentials.email,
        QStringLiteral("\\Draft"), QStringLiteral("mailbox"), QStringLiteral("Drafts"), QStringLiteral("ALL") });

    const MailFolderSnapshot inbox
        = await(box.service->fetchFolder(box.credentials, MailFolder::inbox, 1, std::nullopt));
    QList<qint64> inboxUids;
    for (const MailMessageSummary& m : inbox.messages) {
        inboxUids.append(m.uid);
    }
    await(box.service->deleteMessages(box.credentials, inbox.mailboxUidValidity, MailFolder::inbox, inboxUids));
    const MailFolderSnapshot draftsNow
        = await(box.service->fetchFolder(box.credentials, MailFolder::drafts, 1, std::nullopt));
    await(box.service->deleteMessages(
        box.credentials, draftsNow.mailboxUidValidity, MailFolder::drafts, { draftsNow.messages[0].uid }));
    EXPECT_EQ(await(box.service->fetchFolder(box.credentials, MailFolder::inbox, 1, std::nullopt)).totalMessages, 0);

    // A moved message gets a new uid in the target folder, so the inbox uids are useless here and
    // the trash has to be listed for its own uids and identity.
    const MailFolderSnapshot trash
        = await(box.service->fetchFolder(box.credentials, MailFolder::trash, 1, std::nullopt));
    ASSERT_EQ(trash.totalMessages, 3);
    QList<qint64> trashUids;
    for (const MailMessageSummary& m : trash.messages) {
        trashUids.append(m.uid);
    }
    trashUids.append(trashUids.last() + 100); // gone meanwhile: still stored and expunged, counted to the inbox
    await(box.service->restoreMessages(box.credentials, trash.mailboxUidValidity, trashUids, box.credentials.email));

    auto subjectsIn = [&](MailFolder folder) {
        QStringList subjects;
        for (const MailMessageSummary& m :
            await(box.service->fetchFolder(box.credentials, folder, 1, std::nullopt)).messages) {
            subjects.append(m.subject);
        }
        return subjects;
    };
    EXPECT_TRUE(subjectsIn(MailFolder::trash).isEmpty());
    EXPECT_EQ(subjectsIn(MailFolder::inbox), (QStringList { QStringLiteral("outsider") }));
    EXPECT_EQ(subjectsIn(MailFolder::sent), (QStringList { QStringLiteral("mine") }));
    EXPECT_EQ(subjectsIn(MailFolder::drafts), (QStringList { QStringLiteral("draft") }));
    EXPECT_TRUE(box.server.rawlogInput().contains(" UID MOVE "));
    // UID EXPUNGE removes just the named messages, while a plain EXPUNGE would remove everything
    // in the folder that is flagged as deleted.
    EXPECT_TRUE(box.server.rawlogInput().contains(" UID EXPUNGE "));
}

// The body has a line with a single dot, which ends the message in SMTP unless it is escaped or
// encoded, and text outside ASCII. Cc, Bcc, HTML and attachments are left for the caller to set.
MailComposeData compose(const QString& subject)
{
    MailComposeData data;
    data.to = QStringLiteral("bob@orvu.edu");
    data.subject = subject;
    data.body = QStringLiteral("正文\n.\n第二行");
    return data;
}

TEST(MailDrafts, ASecondSaveReplacesTheFirstAndAStaleIdentityIsRefused)
{
    DovecotMailbox box;
    const std::optional<MailDraftIdentity> first
        = await(box.service->saveDraft(compose(QStringLiteral("v1")), box.credentials, std::nullopt, std::nullopt));
    ASSERT_TRUE(first);
    // Passing the identity of the first draft makes this a replacement. IMAP messages can't be
    // edited, so the new version is a new message with its own uid and the old one has to go.
    const std::optional<MailDraftIdentity> second
        = await(box.service->saveDraft(compose(QStringLiteral("v2")), box.credentials, first->uid, first->uidValidity));
    ASSERT_TRUE(second);
    EXPECT_NE(second->uid, first->uid);
    const MailFolderSnapshot drafts
        = await(box.service->fetchFolder(box.credentials, MailFolder::drafts, 1, std::nullopt));
    ASSERT_EQ(drafts.totalMessages, 1);
    EXPECT_EQ(drafts.messages[0].subject, QStringLiteral("v2"));
    EXPECT_TRUE(drafts.messages[0].isSeen);

    // The uid is right but the validity is off by one, so the uid can no longer be relied on to
    // mean the same message.
    const auto stale = errorOf<MailServiceException>(
        box.service->saveDraft(compose(QStringLiteral("v3")), box.credentials, second->uid, second->uidValidity + 1));
    ASSERT_TRUE(stale);
    EXPECT_EQ(stale->message(), QStringLiteral("草稿箱已更新，请刷新后重试。"));
    // A uid without its validity can't be checked at all and gets a different message from a stale
    // one. Both refusals must leave v2 in place.
    const auto unknown = errorOf<MailServiceException>(
        box.service->saveDraft(compose(QStringLiteral("v3")), box.credentials, second->uid, std::nullopt));
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->message(), QStringLiteral("草稿箱身份不可用，请刷新草稿箱后重试。"));
    EXPECT_EQ(await(box.service->fetchFolder(box.credentials, MailFolder::drafts, 1, std::nullopt)).messages[0].subject,
        QStringLiteral("v2"));
}

TEST(MailDrafts, AnAppendTheServerRefusesKeepsTheOldDraft)
{
    TestDovecot::Options limited;
    // The limit lies between the small drafts, which fit, and the 30000-byte attachment below,
    // which exceeds it even before encoding.
    limited.maxMailSize = 20000;
    DovecotMailbox box(limited);
    const std::optional<MailDraftIdentity> first
        = await(box.service->saveDraft(compose(QStringLiteral("v1")), box.credentials, std::nullopt, std::nullopt));
    ASSERT_TRUE(first);
    MailComposeData large = compose(QStringLiteral("v2"));
    large.attachments = { { QStringLiteral("scan.pdf"), QByteArray(30000, 'x') } };
    const auto refused
        = errorOf<MailServiceException>(box.service->saveDraft(large, box.credentials, first->uid, first->uidValidity));
    ASSERT_TRUE(refused);
    // Only the start is compared, because the rest depends on the wording the server chooses.
    EXPECT_TRUE(refused->message().startsWith(QStringLiteral("邮箱服务返回错误：")))
        << refused->message().toStdString();
    // Sending the same bytes again would hit the same limit, so a retry must not be offered.
    EXPECT_FALSE(refused->retryable());
    const MailFolderSnapshot kept
        = await(box.service->fetchFolder(box.credentials, MailFolder::drafts, 1, std::nullopt));
    ASSERT_EQ(kept.totalMessages, 1);
    // The same uid shows that the old draft was never removed. The new one must be stored before
    // the old one goes, or a refused save would lose both.
    EXPECT_EQ(kept.messages[0].uid, first->uid);
    EXPECT_EQ(kept.messages[0].subject, QStringLiteral("v1"));

    // The identity still holds: the next save that fits replaces the old draft.
    const std::optional<MailDraftIdentity> third
        = await(box.service->saveDraft(compose(QStringLiteral("v3")), box.credentials, first->uid, first->uidValidity));
    ASSERT_TRUE(third);
    const MailFolderSnapshot replaced
        = await(box.service->fetchFolder(box.credentials, MailFolder::drafts, 1, std::nullopt));
    ASSERT_EQ(replaced.totalMessages, 1);
    EXPECT_EQ(replaced.messages[0].subject, QStringLiteral("v3"));
}

struct SendSetup {
    DovecotMailbox box;
    TestSmtpSink sink;
    // The sink gets the address and password that the service will log in with, so these literals
    // have to agree with the credentials of box. The password holds a plus sign and a space on
    // purpose, to see that both survive the login.
    SendSetup()
        : sink(MailAccessCredentials::fromUserId(QStringLiteral("alice"), QStringLiteral("p+ss word")).email,
            QStringLiteral("p+ss word"))
    {
    }
};

TEST(MailSending, BccOnlyInTheEnvelopeHtmlAsAlternativeAndACopyInSent)
{
    SendSetup setup;
    DovecotMailbox& box = setup.box;
    IoMailService::Options sendOptions;
    sendOptions.imapHost = QStringLiteral("127.0.0.1");
    sendOptions.imapPort = box.server.port();
    sendOptions.smtpHost = QStringLiteral("127.0.0.1");
    sendOptions.smtpPort = setup.sink.port();
    IoMailService service(sendOptions);
    MailComposeData data = compose(QStringLiteral("周报"));
    data.bcc = QStringLiteral("boss@orvu.edu");
    data.html = QStringLiteral("<p>正文</p>");
    // The content type follows the file extension whatever its case: Report.PDF becomes
    // application/pdf. A name without an extension and one that ends in a dot fall back to
    // application/octet-stream, which gives the count of two below.
    data.attachments = { { QStringLiteral("Report.PDF"), QByteArray("%PDF-1.4 test") },
        { QStringLiteral("noext"), QByteArray("x") }, { QStringLiteral("dot."), QByteArray("y") } };
    data.inReplyTo = QStringLiteral("<m1@orvu.edu>");
    // This is no message id, and its line break would start a Bcc header of its own. The value is
    // left out and the mail still goes out, unlike a line break in the subject, which stops the
    // sending.
    data.references = QStringLiteral("not a message id\r\nBcc: eve@evil.test");
    await(service.sendEmail(data, box.credentials));

    const QList<SinkDelivery> deliveries = setup.sink.deliveries();
    ASSERT_EQ(deliveries.size(), 1);
    const SinkDelivery& sent = deliveries[0];
    EXPECT_EQ(sent.login, box.credentials.email);
    EXPECT_EQ(sent.mailFrom, box.credentials.email);
    // The Bcc address has to be in the envelope to be delivered to, but must not appear in the
    // message that the other recipient gets.
    EXPECT_EQ(sent.recipients, (QStringList { QStringLiteral("bob@orvu.edu"), QStringLiteral("boss@orvu.edu") }));
    EXPECT_FALSE(sent.data.contains("Bcc:")) << sent.data.toStdString();
    EXPECT_TRUE(sent.data.contains("multipart/alternative"));
    EXPECT_TRUE(sent.data.contains("Content-Type: application/pdf"));
    EXPECT_EQ(sent.data.count("Content-Type: application/octet-stream"), 2);
    EXPECT_TRUE(sent.data.contains("In-Reply-To: <m1@orvu.edu>"));
    EXPECT_FALSE(sent.data.contains("References:"));
    // Either the dot line arrives as it is, or the body travels as base64, where such a line can't
    // occur.
    EXPECT_TRUE(sent.data.contains("\r\n.\r\n") || sent.data.contains("base64")) << "the body line \".\" survives";

    const MailFolderSnapshot copy = await(service.fetchFolder(box.credentials, MailFolder::sent, 1, std::nullopt));
    ASSERT_EQ(copy.totalMessages, 1);
    EXPECT_EQ(copy.messages[0].subject, QStringLiteral("周报"));
    EXPECT_TRUE(copy.messages[0].isSeen);

    // The same data, HTML included, is now saved as a draft to show that only the text is kept.
    const std::optional<MailDraftIdentity> draft
        = await(service.saveDraft(data, box.credentials, std::nullopt, std::nullopt));
    ASSERT_TRUE(draft);
    const MailFolderSnapshot drafts = await(service.fetchFolder(box.credentials, MailFolder::drafts, 1, std::nullopt));
    const MailMessageDetail stored
        = await(service.readMessage(box.credentials, drafts.mailboxUidValidity, MailFolder::drafts, draft->uid));
    EXPECT_FALSE(stored.renderableHtml) << "drafts keep the plain text only";
    EXPECT_EQ(stored.plainText, QStringLiteral("正文\n.\n第二行"));
}

TEST(MailSending, ARefusedSentCopySaysTheMessageWentOut)
{
    TestDovecot::Options limited;
    // The message with its 30000-byte attachment passes through the sink, but is too large for the
    // mailbox, so only the copy in Sent fails.
    limited.maxMailSize = 20000;
    DovecotMailbox box(limited);
    TestSmtpSink sink(box.credentials.email, box.credentials.password);
    IoMailService::Options options;
    options.imapHost = QStringLiteral("127.0.0.1");
    options.imapPort = box.server.port();
    options.smtpHost = QStringLiteral("127.0.0.1");
    options.smtpPort = sink.port();
    IoMailService service(options);
    MailComposeData data = compose(QStringLiteral("扫描件"));
    data.attachments = { { QStringLiteral("scan.pdf"), QByteArray(30000, 'x') } };
    const auto error = errorOf<MailServiceException>(service.sendEmail(data, box.credentials));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->message().startsWith(QStringLiteral("邮件已发出，但未能保存到已发送：邮箱服务返回错误：")))
        << error->message().toStdString();
    // The message has already been delivered, so a retry would send it a second time.
    EXPECT_FALSE(error->retryable());
    EXPECT_EQ(sink.deliveries().size(), 1);
    EXPECT_EQ(await(service.fetchFolder(box.credentials, MailFolder::sent, 1, std::nullopt)).totalMessages, 0);
}

TEST(MailSending, InjectionIsRefusedBeforeAnySmtpCommand)
{
    SendSetup setup;
    IoMailService::Options options;
    options.imapHost = QStringLiteral("127.0.0.1");
    options.imapPort = setup.box.server.port();
    options.smtpHost = QStringLiteral("127.0.0.1");
    options.smtpPort = setup.sink.port();
    IoMailService service(options);
    // One bad input: change spoils a single field of an otherwise valid message, message is the
    // exact text expected, and what names the case when a check in the shared loop fails.
    struct Case {
        const char* what;
        std::function<void(MailComposeData&)> change;
        QString message;
    };
    const QString badTo = QStringLiteral("收件人地址无效，每栏只能填写一个邮箱地址。");
    const Case cases[] = {
        { "two recipients", [](MailComposeData& d) { d.to = QStringLiteral("a@x.test, b@x.test"); }, badTo },
        { "CRLF in To", [](MailComposeData& d) { d.to = QStringLiteral("a@x.test\r\nBcc: e@evil.test"); }, badTo },
        { "angle brackets", [](MailComposeData& d) { d.to = QStringLiteral("A <a@x.test>"); }, badTo },
        { "empty To", [](MailComposeData& d) { d.to = QString(); }, badTo },
        { "bad Cc", [](MailComposeData& d) { d.cc = QStringLiteral("no-at-sign"); },
            QStringLiteral("抄送地址无效，每栏只能填写一个邮箱地址。") },
        { "bad Bcc", [](MailComposeData& d) { d.bcc = QStringLiteral("a@b@c"); },
            QStringLiteral("密送地址无效，每栏只能填写一个邮箱地址。") },
        { "subject line break", [](MailComposeData& d) { d.subject = QStringLiteral("hi\nBcc: e@evil.test"); },
            QStringLiteral("主题不能包含换行。") },
        { "attachment name line break",
            [](MailComposeData& d) {
                // Only the name is at fault here; it goes into a header of the attachment's part,
                // where a line break would start a new header line.
                d.attachments = { { QStringLiteral("a\r\n.pdf"), QByteArray("x") } };
            },
            QStringLiteral("附件名不能包含换行。") },
    };
    for (const Case& c : cases) {
        MailComposeData data = compose(QStringLiteral("x"));
        c.change(data);
        const auto error = errorOf<MailServiceException>(service.sendEmail(data, setup.box.credentials));
        ASSERT_TRUE(error) << c.what;
        EXPECT_EQ(error->message(), c.message) << c.what;
        EXPECT_FALSE(error->retryable()) << c.what;
    }
    EXPECT_TRUE(setup.sink.deliveries().isEmpty());
    // The IMAP log is empty only because this test neither saves nor lists through a service
    // before this point; a fetch added above would break the check.
    EXPECT_TRUE(setup.box.server.rawlogInput().isEmpty()) << "refused before connecting at all";
}

} // namespace
} // namespace orvu::test
