/*
 * Checks the mail value types without a server: how credentials are derived from a typed user name
 * and the configured domain, how a folder snapshot counts and replaces its messages, and which
 * path and label belong to each folder.
 */
#include "models/mail/mail_models.h"
#include "support/scoped_app_config.h"

#include <gtest/gtest.h>

namespace orvu::test {
namespace {

TEST(MailAccessCredentials, UserIdIsTrimmedAndCutAtItsFirstAt)
{
    // The spaces and capitals are deliberate: the addresses below expect the domain trimmed and in
    // lower case. The override must be in place before fromUserId is called.
    const ScopedAppConfig config([](AppConfigValues& values) { values.mailDomain = QStringLiteral(" Stu.Orvu.EDU "); });
    struct Case {
        QString userName;
        QString userId;
        QString email;
    };
    const Case cases[] = {
        { QStringLiteral("2023001"), QStringLiteral("2023001"), QStringLiteral("2023001@stu.orvu.edu") },
        { QStringLiteral("  2023001 \t"), QStringLiteral("2023001"), QStringLiteral("2023001@stu.orvu.edu") },
        { QStringLiteral("alice@other.example@x"), QStringLiteral("alice"), QStringLiteral("alice@stu.orvu.edu") },
        { QStringLiteral(" bob@stu.orvu.edu "), QStringLiteral("bob"), QStringLiteral("bob@stu.orvu.edu") },
    };
    for (const Case& c : cases) {
        const MailAccessCredentials credentials = MailAccessCredentials::fromUserId(c.userName, QStringLiteral(" pw "));
        EXPECT_EQ(credentials.userId, c.userId) << c.userName.toStdString();
        EXPECT_EQ(credentials.email, c.email) << c.userName.toStdString();
        EXPECT_EQ(credentials.password, QStringLiteral(" pw ")) << "the password is taken as typed";
    }
}

TEST(MailFolderSnapshot, UnreadCountCountsOnlyTheLoadedPage)
{
    MailFolderSnapshot snapshot;
    // Far above the five messages added below, so a count based on the folder total would show.
    snapshot.totalMessages = 500;
    for (const bool seen : { false, true, false, true, false }) {
        MailMessageSummary summary;
        summary.isSeen = seen;
        snapshot.messages.append(summary);
    }
    EXPECT_EQ(snapshot.unreadCount(), 3);
    // The new list replaces the old one. Its two messages are both seen, giving 0; had the old
    // entries been kept, the unread third and fifth would still count.
    const MailFolderSnapshot marked
        = snapshot.copyWithMessages({ snapshot.messages[0].copyWithSeen(true), snapshot.messages[1] }, 2);
    EXPECT_EQ(marked.unreadCount(), 0);
    EXPECT_EQ(marked.currentPage, 2);
    // The page argument may be left out; for this snapshot, whose page was never set, the result
    // is 1.
    EXPECT_EQ(snapshot.copyWithMessages({}).currentPage, 1);
}

TEST(MailFolder, PathsAndLabelsInListingOrder)
{
    QStringList paths;
    QStringList labels;
    for (const MailFolder folder : allMailFolders()) {
        paths.append(mailFolderPath(folder));
        labels.append(mailFolderLabel(folder));
    }
    // Lists compare element by element, so the order of allMailFolders is checked too. The outer
    // parentheses keep the macro from splitting the braces at their commas.
    EXPECT_EQ(paths,
        (QStringList { QStringLiteral("INBOX"), QStringLiteral("Sent Messages"), QStringLiteral("Drafts"),
            QStringLiteral("Deleted Messages") }));
    EXPECT_EQ(labels,
        (QStringList {
            QStringLiteral("收件箱"), QStringLiteral("已发送"), QStringLiteral("草稿箱"), QStringLiteral("已删除") }));
}

} // namespace
} // namespace orvu::test
