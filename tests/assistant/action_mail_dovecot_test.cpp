/*
 * Opens a mail through the executor against a real Dovecot server and checks the IMAP traffic
 * behind it. A separate service first lists the inbox to learn the uid and UIDVALIDITY that an
 * action must name. The executor then reads the message through a service from mailServiceFactory.
 * Services from newService() trace into the shared list `sent`, which shows what was fetched and
 * when the connection was logged out.
 */
#include "action_executor_test_support.h"

#include "fakes/mail_test_servers.h"
#include "pages/mail/mail_detail_page.h"
#include "services/mail/mail_service_io.h"
#include "support/screenshots.h"

using namespace orvu;
using namespace orvu::test;

namespace {

// The executor's own mail service against a real Dovecot, signed in as the session's account.
class ActionMailDovecotTest : public ActionExecutorTest {
protected:
    AiAssistantActionExecutorOptions executorOptions() override
    {
        AiAssistantActionExecutorOptions options = ActionExecutorTest::executorOptions();
        options.mailServiceFactory = [this]() -> std::unique_ptr<MailService> { return newService(); };
        return options;
    }

    std::unique_ptr<IoMailService> newService()
    {
        IoMailService::Options options;
        options.imapHost = QStringLiteral("127.0.0.1");
        options.imapPort = server.port();
        options.smtpHost = QStringLiteral("127.0.0.1");
        // Each service appends to the same list, so lines from an earlier one have to be cleared
        // before counting. The callback captures the fixture, which must outlive the service.
        options.imapTrace = [this](const QByteArray& line) { sent.append(line); };
        return std::make_unique<IoMailService>(std::move(options));
    }

    [[nodiscard]] int sentCount(const QByteArray& command) const
    {
        int count = 0;
        for (const QByteArray& line : sent) {
            // An IMAP command line starts with a tag, so the comparison begins after the first
            // space: "A3 LOGOUT" is compared as "LOGOUT". Without a space, indexOf gives -1 and
            // the whole line is compared.
            if (line.mid(line.indexOf(' ') + 1).startsWith(command)) {
                ++count;
            }
        }
        return count;
    }

    TestDovecot server;
    QList<QByteArray> sent;
};

TEST_F(ActionMailDovecotTest, OpenMailShowsTheMessageReadByFolderUidAndUidValidity)
{
    make();
    const MailAccessCredentials account = MailAccessCredentials::fromUserId(kUser, kPassword);
    // The server has to know the same address and password that the session's account yields, or
    // neither service could log in.
    server.setUser(account.email, account.password);
    server.save(account.email,
        "From: =?UTF-8?B?5pWZ5Yqh5aSE?= <jwc@mail.campus.test>\r\nTo: " + account.email.toUtf8()
            + "\r\nSubject: =?UTF-8?B?6YCJ6K++6YCa55+l?=\r\nDate: Tue, 01 Dec 2026 10:00:00 +0800\r\n"
              "Message-ID: <notice-1@mail.campus.test>\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
              "Please finish course selection this week.\r\n");
    server.save(account.email, "From: x@mail.campus.test\r\nSubject: other\r\n\r\nbody\r\n");

    // What the mailbox page would have put into the context.
    const std::unique_ptr<IoMailService> lister = newService();
    const MailFolderSnapshot inbox = await(lister->fetchFolder(account, MailFolder::inbox, 1, std::nullopt));
    await(lister->close());
    ASSERT_EQ(inbox.messages.size(), 2);
    // The message saved first is expected at the back, so the listing runs from newest to oldest.
    const MailMessageSummary first = inbox.messages.back();
    ASSERT_TRUE(inbox.mailboxUidValidity);
    // Drops the lister's own commands, including its LOGOUT, which would otherwise spoil the
    // counts below.
    sent.clear();

    AssistantAction open
        = mailAction(AssistantActionType::openMail, QStringLiteral("inbox"), first.uid, *inbox.mailboxUidValidity);
    // The future is kept instead of awaited because it finishes after the page is closed. Waiting
    // for it here would block before the test could pop the page, so the route is polled instead.
    auto running = executor->execute(open, true);
    ASSERT_TRUE(waitUntil([&] { return routes() == QStringList { u"MailDetailPage"_qs }; }));
    auto* page = navigator->findChild<MailDetailPage*>();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->detail());
    EXPECT_EQ(page->detail()->subject, QStringLiteral("选课通知"));
    EXPECT_EQ(page->detail()->uid, first.uid);
    EXPECT_EQ(page->detail()->mailboxUidValidity, inbox.mailboxUidValidity);
    // The trailing space ends the number: without it, a search for uid 1 would also count a fetch
    // of uid 10.
    EXPECT_GE(sentCount("UID FETCH " + QByteArray::number(first.uid) + ' '), 1);
    EXPECT_EQ(sentCount("UID FETCH " + QByteArray::number(inbox.messages.front().uid) + ' '), 0);
    EXPECT_EQ(sentCount("LOGOUT"), 0) << "the service stays open while the page is shown";
    navigator->grab().save(screenshotPath(QStringLiteral("assistant"), QStringLiteral("open_mail_detail")));

    // Popping the page lets the pending execute() finish. Awaiting it before counting ensures that
    // the service has had time to log out.
    navigator->pop();
    await(std::move(running));
    EXPECT_EQ(sentCount("LOGOUT"), 1) << "the page closed, so did its service";
}

} // namespace
