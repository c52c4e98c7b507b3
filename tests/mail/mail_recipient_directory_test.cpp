/*
 * Checks how recipient suggestions are built from two sources, the campus organisations and a
 * teacher search. A scripted double stands in for both and records how it is called, so the tests
 * can judge the suggestions as well as the number and content of the requests behind them.
 * Searches are coroutines, and await runs each one to its end before the expectations are read.
 * The last test needs no double: it feeds one hand-made mailbox to the scoring function.
 */
#include "models/campus/campus_directory_exception.h"
#include "services/mail/mail_recipient_directory.h"

#include "support/async_test.h"

#include <gtest/gtest.h>

namespace orvu::test {
namespace {

// The directory's two sources, scripted.
class DirectoryDouble {
public:
    QCoro::Task<QList<CampusDirectoryOrganization>> loadOrganizations()
    {
        ++organizationLoads;
        co_return organizations;
    }
    QCoro::Task<OfficialTeacherPage> loadTeachers(int limit, QString query)
    {
        // Recorded before the failure check, so a search that goes on to throw still counts as
        // asked. The exception leaves through the coroutine and reaches whoever awaits the task.
        teacherQueries.append(query);
        lastLimit = limit;
        if (failTeachers) {
            throw CampusDirectoryException(QStringLiteral("目录不可用"));
        }
        OfficialTeacherPage page;
        page.items = teachers;
        page.total = int(teachers.size());
        co_return page;
    }
    // The lambdas hold a bare this, so the double has to outlive the calls made through them; the
    // tests create it before the MailRecipientDirectory. With owned false, dispose keeps its
    // default and nothing counts disposals.
    MailRecipientDirectory::Sources sources(bool owned)
    {
        MailRecipientDirectory::Sources s;
        s.loadOrganizations = [this] { return loadOrganizations(); };
        s.loadTeachers = [this](int limit, QString query) { return loadTeachers(limit, std::move(query)); };
        if (owned) {
            s.dispose = [this] { ++disposals; };
        }
        return s;
    }

    QList<CampusDirectoryOrganization> organizations;
    QList<OfficialTeacherProfile> teachers;
    bool failTeachers = false;
    int organizationLoads = 0;
    int disposals = 0;
    int lastLimit = 0;
    QStringList teacherQueries;
};

CampusDirectoryOrganization office(
    const QString& name, const QStringList& emails, QList<CampusDirectoryContact> contacts = {})
{
    CampusDirectoryOrganization organization;
    organization.nameCn = name;
    organization.shortName = name.left(2);
    organization.emails = emails;
    organization.contacts = std::move(contacts);
    return organization;
}

// Folds address, kind and order into one list, so a single comparison covers all three.
QStringList addresses(const QList<MailRecipientSuggestion>& suggestions)
{
    QStringList out;
    for (const MailRecipientSuggestion& s : suggestions) {
        out.append(s.email + (s.kind == MailRecipientKind::person ? QStringLiteral(" (person)") : QString()));
    }
    return out;
}

TEST(MailRecipientDirectory, EmptyQueryListsMailboxesBeforePeopleAlphabeticallyAndAtMost18)
{
    auto directory = std::make_shared<DirectoryDouble>();
    // Contacts are added from A to L but offices from L to A, so office order in the result must
    // come from sorting. The 12 mailboxes and 12 people make 24 candidates; a cap of 18 leaves all
    // mailboxes and the first 6 people.
    for (int i = 0; i < 12; ++i) {
        CampusDirectoryContact contact;
        // The cast matters: 'A' + i is an int, and arg would print it as a number such as 65.
        contact.nameCn = QStringLiteral("联系人%1").arg(char('A' + i));
        contact.emails = { QStringLiteral("contact%1@orvu.edu").arg(i) };
        directory->organizations.append(office(QStringLiteral("办公室%1").arg(char('L' - i)),
            { QStringLiteral("office%1@orvu.edu").arg(i) }, { contact }));
    }
    MailRecipientDirectory recipients(directory->sources(true));
    const QList<MailRecipientSuggestion> all = await(recipients.search(QStringLiteral("  ")));
    ASSERT_EQ(all.size(), 18);
    EXPECT_EQ(all[0].displayName, QStringLiteral("办公室A"));
    EXPECT_EQ(all[11].displayName, QStringLiteral("办公室L"));
    EXPECT_EQ(all[12].kind, MailRecipientKind::person);
    EXPECT_EQ(all[12].displayName, QStringLiteral("联系人A"));
    EXPECT_TRUE(directory->teacherQueries.isEmpty());

    (void)await(recipients.search(QStringLiteral("o")));
    EXPECT_TRUE(directory->teacherQueries.isEmpty()) << "one character asks no teacher search";
    (void)await(recipients.search(QStringLiteral(" of ")));
    // Trimmed before it is measured and sent: " of " arrives as the two characters "of", enough to
    // ask for teachers.
    EXPECT_EQ(directory->teacherQueries, (QStringList { QStringLiteral("of") }));
    EXPECT_EQ(directory->lastLimit, 40);
    EXPECT_EQ(directory->organizationLoads, 1) << "organisations are built once";

    recipients.dispose();
    EXPECT_EQ(directory->disposals, 1);
}

TEST(MailRecipientDirectory, DeduplicatesByAddressPreferringPeopleAndDropsUnusableAddresses)
{
    auto directory = std::make_shared<DirectoryDouble>();
    CampusDirectoryContact contact;
    contact.nameCn = QStringLiteral("王老师");
    contact.emails = { QStringLiteral("wang@orvu.edu") };
    // The first address differs from the contact's only in case. The others are unusable: no @,
    // two of them, a domain without a dot, and nothing before the @.
    directory->organizations = { office(QStringLiteral("教务处"),
        { QStringLiteral("WANG@orvu.edu"), QStringLiteral("noat"), QStringLiteral("a@b@orvu.edu"),
            QStringLiteral("x@ab"), QStringLiteral("@orvu.edu") },
        { contact }) };
    OfficialTeacherProfile teacher;
    teacher.name = QStringLiteral("王老师");
    teacher.email = QStringLiteral("wang@orvu.edu");
    teacher.unitNames = { QStringLiteral("数学学院") };
    directory->teachers = { teacher };
    MailRecipientDirectory recipients(directory->sources(false));
    const QList<MailRecipientSuggestion> found = await(recipients.search(QStringLiteral("wang")));
    // The office, its contact and the teacher all offer this address; one entry remains, in lower
    // case and marked as a person.
    EXPECT_EQ(addresses(found), (QStringList { QStringLiteral("wang@orvu.edu (person)") }));

    directory->failTeachers = true;
    // Every mailbox of the office matches by name; only the usable address is left, as its person.
    EXPECT_EQ(addresses(await(recipients.search(QStringLiteral("教务")))),
        (QStringList { QStringLiteral("wang@orvu.edu (person)") }))
        << "a failed teacher search leaves the organisation suggestions";
    recipients.dispose();
    EXPECT_EQ(directory->disposals, 0) << "a borrowed directory is not disposed";
}

TEST(MailRecipientDirectory, ScoresTable)
{
    MailRecipientSuggestion mailbox;
    mailbox.email = QStringLiteral("jwc@orvu.edu");
    mailbox.displayName = QStringLiteral("教务处 (本科)");
    mailbox.kind = MailRecipientKind::organization;
    mailbox.searchValues = { QStringLiteral("本科教学") };
    struct Case {
        QString query;
        int score;
    };
    // Lower is better. Address matches run from 0 for the whole address to 3 for a part inside it,
    // then come display name matches: 4 whole, 6 at the start, 8 further in. The full-width
    // brackets without a space still score 4, because normalising evens out both. 100 means no
    // match.
    const Case cases[] = {
        { QString(), 2 },
        { QStringLiteral("jwc@orvu.edu"), 0 },
        { QStringLiteral("jwc"), 1 },
        { QStringLiteral("jw"), 2 },
        { QStringLiteral("orvu"), 3 },
        { QStringLiteral("教务处（本科）"), 4 },
        { QStringLiteral("教务"), 6 },
        { QStringLiteral("本科"), 8 },
        { QStringLiteral("财务"), 100 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MailRecipientDirectory::_score(mailbox, MailRecipientDirectory::_normalize(c.query)), c.score)
            << c.query.toStdString();
    }
    // Anything else goes to the directory's scorer, placed after every address and name match.
    const int byValue
        = MailRecipientDirectory::_score(mailbox, MailRecipientDirectory::_normalize(QStringLiteral("教学")));
    // "教学" occurs only in the search value "本科教学", neither in the address nor in the display name.
    EXPECT_GT(byValue, 8);
    EXPECT_LT(byValue, 90);
}

} // namespace
} // namespace orvu::test
