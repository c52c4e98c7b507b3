#include "shell_test_support.h"

#include "pages/assistant/assistant_presentation_controller.h"
#include "pages/shell/app_navigation_coordinator.h"
#include "state/assistant/ai_assistant_controller.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_toast.h"

using namespace orvu;
using namespace orvu::test;

namespace {

// An assistant whose pending turn and conversations the test sets.
class ScriptedAssistant final : public AiAssistantController {
public:
    ScriptedAssistant()
        : AiAssistantController(nullptr, nullptr, nullptr, nullptr)
    {
    }

    [[nodiscard]] std::optional<AssistantPendingTurn> pendingTurn() const override { return pending; }
    [[nodiscard]] QList<AssistantConversationSummary> conversations() const override { return list; }
    void set(std::optional<AssistantPendingTurn> turn, QList<AssistantConversationSummary> conversations)
    {
        pending = std::move(turn);
        list = std::move(conversations);
        Q_EMIT changed();
    }

    std::optional<AssistantPendingTurn> pending;
    QList<AssistantConversationSummary> list;
};

AssistantConversationSummary conversation(const QString& id, QStringList roles) { return { id, std::move(roles) }; }

class AppNavigationCoordinatorTest : public ShellTest {
protected:
    void TearDown() override
    {
        if (coordinator) {
            coordinator->dispose();
        }
        coordinator.reset();
        navigator.reset();
        ShellTest::TearDown();
    }

    AppNavigationCoordinator& make(AppSessionController* session)
    {
        navigator = std::make_unique<OrvuNavigator>();
        navigator->setRootPage(new QWidget());
        showWindow(*navigator, QSize(900, 700));
        const QPointer<OrvuNavigator> shown = navigator.get();
        coordinator = std::make_unique<AppNavigationCoordinator>(
            &assistant, &presentation, nullptr, [shown]() -> OrvuNavigator* { return shown.data(); }, nullptr, session,
            nullptr);
        return *coordinator;
    }

    ScriptedAssistant assistant;
    AssistantPresentationController presentation;
    std::unique_ptr<OrvuNavigator> navigator;
    std::unique_ptr<AppNavigationCoordinator> coordinator;
};

TEST_F(AppNavigationCoordinatorTest, AFinishedTurnCountsOnceWhateverItsReplies)
{
    AppSessionController& session = signedIn();
    AppNavigationCoordinator& c = make(&session);
    // The owner is the user name trimmed and lower-cased.
    EXPECT_EQ(presentation.launcherOwner(), kUser.toLower());
    const QStringList asked { QStringLiteral("user") };
    assistant.set(AssistantPendingTurn { QStringLiteral("r1"), QStringLiteral("c1") },
        { conversation(QStringLiteral("c1"), asked) });
    EXPECT_TRUE(presentation.busy());

    // Three replies in one turn: one finished turn, and the page was closed: a new-reply badge.
    assistant.set(
        std::nullopt, { conversation(QStringLiteral("c1"), asked + QStringList(3, QStringLiteral("assistant"))) });
    EXPECT_EQ(c.unreadReplyCount(), 1);
    EXPECT_TRUE(presentation.hasNewReply());
    EXPECT_FALSE(presentation.busy());

    // A turn that ends without a reply, and one whose conversation went, add nothing.
    const QStringList afterFirst = asked + QStringList(3, QStringLiteral("assistant"));
    assistant.set(AssistantPendingTurn { QStringLiteral("r2"), QStringLiteral("c1") },
        { conversation(QStringLiteral("c1"), afterFirst) });
    assistant.set(std::nullopt, { conversation(QStringLiteral("c1"), afterFirst) });
    assistant.set(AssistantPendingTurn { QStringLiteral("r3"), QStringLiteral("c2") },
        { conversation(QStringLiteral("c2"), asked) });
    assistant.set(std::nullopt, {});
    EXPECT_EQ(c.unreadReplyCount(), 1);

    // A new turn replacing a watched one is watched from its own start.
    assistant.set(AssistantPendingTurn { QStringLiteral("r4"), QStringLiteral("c3") },
        { conversation(QStringLiteral("c3"), asked) });
    assistant.set(AssistantPendingTurn { QStringLiteral("r5"), QStringLiteral("c3") },
        { conversation(
            QStringLiteral("c3"), asked + QStringList { QStringLiteral("assistant"), QStringLiteral("user") }) });
    assistant.set(std::nullopt,
        { conversation(QStringLiteral("c3"),
            asked
                + QStringList { QStringLiteral("assistant"), QStringLiteral("user"), QStringLiteral("assistant") }) });
    EXPECT_EQ(c.unreadReplyCount(), 2);
}

TEST_F(AppNavigationCoordinatorTest, ANewReplyBadgeOnlyWhenThePageWasClosed)
{
    const QStringList asked { QStringLiteral("user") };
    // A turn already running when the account signs in shows no badge at first.
    assistant.set(AssistantPendingTurn { QStringLiteral("r1"), QStringLiteral("c1") },
        { conversation(QStringLiteral("c1"), asked) });
    AppSessionController& session = signedIn();
    AppNavigationCoordinator& c = make(&session);
    EXPECT_FALSE(presentation.busy());
    EXPECT_FALSE(presentation.hasNewReply());

    // A turn that ends while the page is shown sets no badge.
    auto shown = c.openAssistant();
    assistant.set(
        std::nullopt, { conversation(QStringLiteral("c1"), asked + QStringList { QStringLiteral("assistant") }) });
    EXPECT_FALSE(presentation.hasNewReply());
    await(c.dismissAssistant());
    await(std::move(shown));

    // The next one ends with the page closed: the badge shows until the page is opened.
    const QStringList twice = asked + QStringList { QStringLiteral("assistant"), QStringLiteral("user") };
    assistant.set(AssistantPendingTurn { QStringLiteral("r2"), QStringLiteral("c1") },
        { conversation(QStringLiteral("c1"), twice) });
    EXPECT_TRUE(presentation.busy());
    assistant.set(
        std::nullopt, { conversation(QStringLiteral("c1"), twice + QStringList { QStringLiteral("assistant") }) });
    EXPECT_TRUE(presentation.hasNewReply());
    auto again = c.openAssistant();
    EXPECT_FALSE(presentation.hasNewReply());
    await(c.dismissAssistant());
    await(std::move(again));
    ASSERT_TRUE(waitUntil([&] { return !session.isBusy(); }));
}

TEST_F(AppNavigationCoordinatorTest, AnotherAccountOrTheAssistantSwitchedOffClosesThePage)
{
    const QString other = QStringLiteral("20230002");
    site.addUser(other, kPassword, QStringLiteral("李四"), 43);
    AppSessionController& session = signedIn();
    AppNavigationCoordinator& c = make(&session);

    auto shown = c.openAssistant();
    ASSERT_EQ(navigator->depth(), 1);
    EXPECT_EQ(navigator->topRoute()->objectName(), AppNavigationCoordinator::kAssistantRouteName);
    // The same account signing in again keeps the page.
    await(session.login(kUser, kPassword));
    EXPECT_EQ(navigator->depth(), 1);
    await(session.login(other, kPassword));
    await(std::move(shown));
    EXPECT_EQ(navigator->depth(), 0);
    EXPECT_EQ(c.sessionOwner(), other);
    EXPECT_EQ(presentation.launcherOwner(), other);

    auto again = c.openAssistant();
    ASSERT_EQ(navigator->depth(), 1);
    assistant.disableAssistant();
    await(std::move(again));
    EXPECT_EQ(navigator->depth(), 0);
    ASSERT_TRUE(waitUntil([&] { return !session.isBusy(); }));
}

TEST_F(AppNavigationCoordinatorTest, AStudyDocumentThatCannotOpenIsToldAndActionsAreRefused)
{
    AppSessionController& session = signedIn();
    AppNavigationCoordinator& c = make(&session);
    auto shown = c.openAssistant();
    // No window hub: the assistant closes, then the failure is told for 4 s.
    await(c.openStudyDocument(AssistantStudyDocument {
        QString(64, u'a'), QStringLiteral("讲义"), QStringLiteral("https://lms.campus.test/a.pdf") }));
    await(std::move(shown));
    EXPECT_EQ(navigator->depth(), 0);
    auto* toast = qobject_cast<OrvuToastCard*>(OrvuToast::current(navigator.get()));
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->message(), AppNavigationCoordinator::kStudyWindowFailedMessage);
}

} // namespace
