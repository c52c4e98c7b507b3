/*
 * Checks how AssistantContextCoordinator merges the context that open pages contribute, and how
 * widgets get registered with it. A contribution is a set of optional callbacks, which the
 * coordinator asks when a snapshot or a mail load is wanted. The registration returned by
 * registerContribution owns the contribution's place, so the tests keep it in a local variable for
 * as long as the page should count. The last test adds AssistantContextScope and
 * AssistantContextBinding, which find the coordinator through the widget tree and register on the
 * widget's behalf.
 */
#include "core/completer.h"
#include "state/assistant/assistant_context_coordinator.h"
#include "support/async_test.h"

#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

#include <stdexcept>

namespace orvu {
namespace {

using Summaries = QList<AssistantMailSummaryContext>;

AssistantCurrentPageContext page(const QString& title) { return { QStringLiteral("course"), title, {}, {} }; }

// Sender and time are the same for all summaries, so two of them without a full mailbox identity
// differ only by subject. The defaults give a complete identity of folder, validity and uid.
AssistantMailSummaryContext summary(const QString& subject, qint64 uid = 1, std::optional<qint64> validity = 7,
    const QString& folder = QStringLiteral("INBOX"))
{
    AssistantMailSummaryContext item;
    item.uid = uid;
    item.folder = folder;
    item.mailboxUidValidity = validity;
    item.senderEmail = QStringLiteral("a@campus.test");
    item.subject = subject;
    item.receivedAt = Instant::fromMicroseconds(1'700'000'000'000'000);
    return item;
}

// Subject and uid are both the running number: numbered(20, 10) gives 20 to 29, which makes order
// and cuts easy to read.
Summaries numbered(int from, int count)
{
    Summaries items;
    for (int i = from; i < from + count; ++i) {
        items.append(summary(QString::number(i), i));
    }
    return items;
}

// A contribution that only lists summaries and has no loader, as for a page that already holds its
// mail.
AssistantContextContribution listing(Summaries items)
{
    AssistantContextContribution contribution;
    contribution.mailSummaries = [items]() -> std::optional<Summaries> { return items; };
    return contribution;
}

QStringList subjects(const Summaries& items)
{
    QStringList out;
    for (const AssistantMailSummaryContext& item : items) {
        out << item.subject;
    }
    return out;
}

// With no pages, loading must still complete, with an empty list instead of an error.
TEST(AssistantContextCoordinatorTest, NothingRegisteredGivesAnEmptySnapshot)
{
    AssistantContextCoordinator coordinator;
    const AssistantContextSnapshot snapshot = coordinator.snapshot();
    EXPECT_FALSE(snapshot.currentPage);
    EXPECT_FALSE(snapshot.selectedMail);
    EXPECT_TRUE(snapshot.mailSummaries.isEmpty());
    EXPECT_TRUE(snapshot.schoolActivities.isEmpty());
    EXPECT_FALSE(coordinator.canLoadMailSummaries());
    EXPECT_TRUE(test::await(coordinator.loadMailSummaries()).isEmpty());
}

// Each field is resolved separately, from the latest registration backwards, until a provider
// gives a value. An empty answer and an exception both pass the question on to the earlier page.
TEST(AssistantContextCoordinatorTest, TheLaterPageWinsAndThrowingProvidersCountAsNone)
{
    AssistantContextCoordinator coordinator;
    QSignalSpy changes(&coordinator, &AssistantContextCoordinator::changed);
    // Captured by reference in the later provider, so the test can change its answers without
    // registering again.
    std::optional<AssistantCurrentPageContext> laterPage = page(QStringLiteral("B"));
    bool laterThrows = false;

    AssistantContextContribution root;
    root.currentPage = [] { return std::optional(page(QStringLiteral("A"))); };
    AssistantSelectedMailContext mail;
    mail.subject = QStringLiteral("选中");
    root.selectedMail = [mail] { return std::optional(mail); };
    auto first = coordinator.registerContribution(root);

    AssistantContextContribution later;
    later.currentPage = [&]() -> std::optional<AssistantCurrentPageContext> {
        if (laterThrows) {
            throw std::runtime_error("gone");
        }
        return laterPage;
    };
    later.selectedMail = []() -> std::optional<AssistantSelectedMailContext> { throw std::runtime_error("x"); };
    auto second = coordinator.registerContribution(later);

    // Numbers start at 1 and are never handed out twice.
    EXPECT_EQ(first->number(), 1);
    EXPECT_EQ(second->number(), 2);
    EXPECT_EQ(changes.count(), 2);

    EXPECT_EQ(coordinator.snapshot().currentPage, page(QStringLiteral("B")));
    // The later page answers for currentPage but throws for selectedMail, so one snapshot combines
    // both pages.
    EXPECT_EQ(coordinator.snapshot().selectedMail, mail);
    laterPage.reset();
    EXPECT_EQ(coordinator.snapshot().currentPage, page(QStringLiteral("A")));
    laterThrows = true;
    EXPECT_EQ(coordinator.snapshot().currentPage, page(QStringLiteral("A")));
    EXPECT_EQ(coordinator.currentPage(), page(QStringLiteral("A")));
    EXPECT_EQ(changes.count(), 2); // answers are read lazily, never notified

    second->dispose();
    // A second dispose does nothing; the count below rises by one, not two.
    second->dispose();
    EXPECT_EQ(changes.count(), 3);
    EXPECT_EQ(coordinator.contributions().size(), 1);
    first.reset(); // a registration that goes releases its contribution
    EXPECT_TRUE(coordinator.contributions().isEmpty());
    EXPECT_EQ(changes.count(), 4);
    // Both earlier registrations are gone, yet the count goes on at 3, so a number never comes to
    // mean another page.
    EXPECT_EQ(coordinator.registerContribution({})->number(), 3);
}

// Here the earliest registration comes first, unlike the current page, where the latest wins. The
// first page gives 0 to 19, the broken one is skipped, and the third adds 20 to 23 before the cap.
TEST(AssistantContextCoordinatorTest, SummariesKeepTheFirst24InRegistrationOrder)
{
    AssistantContextCoordinator coordinator;
    auto first = coordinator.registerContribution(listing(numbered(0, 20)));
    AssistantContextContribution broken;
    broken.mailSummaries = []() -> std::optional<Summaries> { throw std::runtime_error("x"); };
    auto second = coordinator.registerContribution(broken);
    auto third = coordinator.registerContribution(listing(numbered(20, 10)));
    // No contribution here has a loader; listed summaries alone make loading possible.
    EXPECT_TRUE(coordinator.canLoadMailSummaries());

    const QStringList expected = subjects(numbered(0, 24));
    EXPECT_EQ(subjects(coordinator.snapshot().mailSummaries), expected);
    EXPECT_EQ(subjects(test::await(coordinator.loadMailSummaries())), expected);
}

// A message is known by folder, validity and uid when all are present, otherwise by sender,
// subject and time. The earlier copy is the one kept.
TEST(AssistantContextCoordinatorTest, LoadingFallsBackAndDropsRepeatsByEitherKey)
{
    AssistantContextCoordinator coordinator;
    // The mailbox's loader fails: its listed summaries stand in.
    AssistantContextContribution mailbox = listing({ summary(QStringLiteral("one"), 1),
        summary(QStringLiteral("no validity"), 5, std::nullopt), summary(QStringLiteral("no folder"), 6, 7, {}) });
    mailbox.loadMailSummaries = []() -> QCoro::Task<Summaries> {
        throw std::runtime_error("offline");
        // Never reached, but it makes the lambda a coroutine. The exception is then stored in the
        // task and appears when it is awaited, not at the call.
        co_return Summaries();
    };
    auto first = coordinator.registerContribution(mailbox);

    AssistantContextContribution detail;
    detail.loadMailSummaries = []() -> QCoro::Task<Summaries> {
        // Same folder, validity and uid as "one": the first page's copy stays.
        AssistantMailSummaryContext sameMessage = summary(QStringLiteral("one again"), 1);
        // Same sender, subject and time, no validity or no folder: repeats too.
        AssistantMailSummaryContext sameByText = summary(QStringLiteral("no validity"), 99, std::nullopt);
        // This one has a folder but no validity, while the mailbox's copy has a validity but no
        // folder. Either gap is enough to compare by text.
        AssistantMailSummaryContext sameNoFolder = summary(QStringLiteral("no folder"), 98, std::nullopt);
        // Another mailbox generation: a different message.
        AssistantMailSummaryContext otherValidity = summary(QStringLiteral("one, new validity"), 1, 8);
        co_return Summaries { sameMessage, sameByText, sameNoFolder, otherValidity };
    };
    auto second = coordinator.registerContribution(detail);

    EXPECT_EQ(subjects(test::await(coordinator.loadMailSummaries())),
        QStringList({ "one", "no validity", "no folder", "one, new validity" }));
}

// The set of pages is fixed when the load starts, but whether each is still registered is checked
// when its turn comes.
TEST(AssistantContextCoordinatorTest, PagesComingAndGoingWhileALoaderWaitsLeaveTheLoadSucceeding)
{
    AssistantContextCoordinator coordinator;
    Completer<Summaries> slow;
    AssistantContextContribution waiting;
    waiting.loadMailSummaries = [&slow] { return slow.future(); };
    auto first = coordinator.registerContribution(waiting);
    // Registered after the slow loader, so its summaries have not been read yet when it is
    // disposed below.
    auto leaving = coordinator.registerContribution(listing({ summary(QStringLiteral("leaving"), 2) }));

    auto loading = coordinator.loadMailSummaries();
    std::optional<Summaries> result;
    // The lambda stays in a named variable because the coroutine uses its captures after the first
    // suspension.
    auto collect = [&]() -> QCoro::Task<> { result = co_await std::move(loading); };
    auto running = collect();
    // Lets the load reach the wait on the slow loader before any page changes.
    QCoreApplication::processEvents();

    leaving->dispose();
    auto arriving = coordinator.registerContribution(listing({ summary(QStringLiteral("arriving"), 3) }));
    slow.complete({ summary(QStringLiteral("slow"), 1) });
    test::waitUntil([&] { return result.has_value(); });
    // Stops here if the wait ended without a result, since the next check dereferences it.
    ASSERT_TRUE(result);
    // The page that went is skipped; the one that came after the start is not asked.
    EXPECT_EQ(subjects(*result), QStringList({ "slow" }));
}

// A binding builds its contribution only when its widget gets a scope with a different
// coordinator; other scope changes leave the registration alone.
TEST(AssistantContextCoordinatorTest, PagesRegisterAgainOnlyForAnotherCoordinator)
{
    AssistantContextCoordinator one;
    AssistantContextCoordinator two;
    QWidget root;
    // Owned by root. The binding is declared later and therefore goes before both widgets.
    auto* leaf = new QWidget(&root);
    int built = 0;
    AssistantContextBinding binding(leaf, [&] {
        ++built;
        AssistantContextContribution contribution;
        contribution.currentPage = [] { return std::optional(page(QStringLiteral("P"))); };
        return contribution;
    });

    binding.refresh();
    EXPECT_EQ(binding.registration(), nullptr); // no scope yet

    // Installing a scope on the ancestor is enough for the binding to register; no further refresh
    // is called.
    AssistantContextScope* scope = AssistantContextScope::install(&root, &one, nullptr);
    ASSERT_NE(binding.registration(), nullptr);
    EXPECT_EQ(binding.registration()->coordinator(), &one);
    // Numbers are not reused within a coordinator, so an unchanged number proves that no new
    // registration took place.
    const int firstNumber = binding.registration()->number();

    // Another opener with the same coordinator: the scope changes, the registration stays.
    QSignalSpy scopeChanges(scope, &AssistantContextScope::changed);
    int opened = 0;
    AssistantContextScopeValues values = scope->values();
    values.openAssistant = AssistantOpener([&opened]() -> QCoro::Task<> {
        ++opened;
        co_return;
    });
    // A second install on the same widget updates the existing scope and returns it, so pointers
    // and signal connections stay valid.
    EXPECT_EQ(AssistantContextScope::install(&root, values), scope);
    EXPECT_EQ(scopeChanges.count(), 1);
    EXPECT_EQ(AssistantContextScope::install(&root, values), scope); // the same opener: no change
    EXPECT_EQ(scopeChanges.count(), 1);
    EXPECT_EQ(binding.registration()->number(), firstNumber);
    EXPECT_EQ(one.contributions().size(), 1);
    // Also shows that the refresh without a scope did not call the factory.
    EXPECT_EQ(built, 1);

    // Looked up from the leaf, although the scope sits on its parent.
    const AssistantOpener opener = AssistantContextScope::maybeOpenAssistantOf(leaf);
    ASSERT_TRUE(opener);
    test::await(opener());
    EXPECT_EQ(opened, 1);

    // A scope with another coordinator: the page leaves the first and registers anew, higher.
    values.coordinator = &two;
    AssistantContextScope::install(&root, values);
    EXPECT_EQ(scopeChanges.count(), 2);
    EXPECT_TRUE(one.contributions().isEmpty());
    ASSERT_EQ(two.contributions().size(), 1);
    EXPECT_EQ(binding.registration()->coordinator(), &two);
    EXPECT_EQ(two.snapshot().currentPage, page(QStringLiteral("P")));
    EXPECT_EQ(built, 2);

    // Has no scope above it: the lookups answer with an empty opener and a null controller.
    QWidget outside;
    EXPECT_FALSE(AssistantContextScope::maybeOpenAssistantOf(&outside));
    EXPECT_EQ(AssistantContextScope::maybeAssistantControllerOf(&outside), nullptr);
}

} // namespace
} // namespace orvu
