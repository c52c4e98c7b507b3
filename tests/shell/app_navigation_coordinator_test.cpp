/*
 * Tests how the navigation coordinator ties the session, the assistant controller and the
 * presentation together: it opens and closes the assistant page on a navigator, counts replies and
 * passes the owner on to the launcher. A scripted service holds each answer behind a gate, so a
 * test can close the page, sign out or switch accounts while a turn is still running. The tasks
 * returned by ask() and openAssistant() are kept and awaited later, once the gate is open or the
 * page is gone.
 */
#include "shell_test_support.h"

#include "assistant/scripted_assistant_service.h"
#include "pages/assistant/ai_assistant_page.h"
#include "pages/assistant/assistant_presentation_controller.h"
#include "pages/shell/app_navigation_coordinator.h"
#include "services/assistant/assistant_history_store.h"
#include "services/assistant/assistant_memory_store.h"
#include "services/assistant/assistant_thinking_mode_store.h"
#include "state/assistant/ai_assistant_controller.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_toast.h"

using namespace orvu;
using namespace orvu::test;

namespace {

// Records what reaches it instead of carrying it out.
class RecordingActionExecutor final : public AiAssistantActionExecutor {
public:
    using AiAssistantActionExecutor::AiAssistantActionExecutor;
    // Stores the type with the confirmation flag and completes at once, so a caller awaiting it
    // goes on as if the action had been carried out.
    QCoro::Task<> execute(AssistantAction action, bool userConfirmed) override
    {
        calls.append({ action.type, userConfirmed });
        co_return;
    }
    QList<std::pair<AssistantActionType, bool>> calls;
};

class AppNavigationCoordinatorTest : public ShellTest {
protected:
    // Taken down from the user to the used: the coordinator points to the assistant and asks for
    // the navigator, and a page left open in the navigator uses the assistant. The session is left
    // to the base fixture, after everything that refers to it.
    void TearDown() override
    {
        if (coordinator) {
            coordinator->dispose();
        }
        coordinator.reset();
        navigator.reset();
        if (assistant) {
            assistant->dispose();
        }
        assistant.reset();
        ShellTest::TearDown();
    }

    // The window's assistant over the session, initialised, with a scripted backend.
    AiAssistantController& makeAssistant(AppSessionController* session)
    {
        const std::shared_ptr<InMemoryPreferences> stored = assistantStore;
        // The provider holds its own shared pointer, so the three stores work on one set of
        // preferences and keep it alive.
        const auto preferences = [stored] { return std::shared_ptr<Preferences>(stored); };
        AiAssistantController::Options options;
        options.historyStore = std::make_shared<SharedPreferencesAssistantHistoryStore>(preferences);
        options.memoryStore = std::make_shared<SharedPreferencesAssistantMemoryStore>(preferences);
        options.thinkingModeStore = std::make_shared<SharedPreferencesAssistantThinkingModeStore>(preferences);
        options.delay = delay;
        assistant = std::make_unique<AiAssistantController>(nullptr, &service, session, nullptr, options);
        await(assistant->initialize());
        return *assistant;
    }

    // Keeps an assistant made earlier, which lets a test start a turn before the coordinator
    // exists. Only the root page is in the navigator afterwards, and that counts as depth 0.
    AppNavigationCoordinator& make(AppSessionController* session)
    {
        if (!assistant) {
            makeAssistant(session);
        }
        navigator = std::make_unique<OrvuNavigator>();
        navigator->setRootPage(new QWidget());
        showWindow(*navigator, QSize(900, 700));
        const QPointer<OrvuNavigator> shown = navigator.get();
        coordinator = std::make_unique<AppNavigationCoordinator>(
            assistant.get(), &presentation, nullptr, [shown]() -> OrvuNavigator* { return shown.data(); }, nullptr,
            session, nullptr);
        return *coordinator;
    }

    // Asks in the current conversation; the answer waits until the test lets it come.
    QCoro::Task<> ask()
    {
        // Closed before sending, or the answer could come before the test has looked at the
        // running turn. The turn starts without being awaited, so busy() can be checked right
        // after the call.
        service.chatGate.close();
        return assistant->send(QStringLiteral("明天有课吗"));
    }
    // Opens the gate first, since awaiting a turn that is still held back would not finish.
    void answer(QCoro::Task<> turn)
    {
        service.chatGate.open();
        await(std::move(turn));
    }

    ScriptedAssistantService service;
    std::shared_ptr<InMemoryPreferences> assistantStore = std::make_shared<InMemoryPreferences>();
    std::unique_ptr<AiAssistantController> assistant;
    AssistantPresentationController presentation;
    std::unique_ptr<OrvuNavigator> navigator;
    std::unique_ptr<AppNavigationCoordinator> coordinator;
};

TEST_F(AppNavigationCoordinatorTest, AFinishedTurnCountsOnceAndATurnCutShortCountsNothing)
{
    AppSessionController& session = signedIn();
    AppNavigationCoordinator& c = make(&session);
    // The owner is the user name trimmed and lower-cased.
    EXPECT_EQ(presentation.launcherOwner(), kUser.toLower());
    // No page has been opened, so this whole turn runs with the assistant closed.
    auto first = ask();
    EXPECT_TRUE(presentation.busy());

    // The reply came with the page closed: a new-reply badge.
    answer(std::move(first));
    EXPECT_EQ(c.unreadReplyCount(), 1);
    EXPECT_TRUE(presentation.hasNewReply());
    EXPECT_FALSE(presentation.busy());

    // A turn failing still answers with a notice, which counts like a reply.
    service.chatError = std::make_exception_ptr(AiAssistantNetworkException(QStringLiteral("网络连接失败")));
    answer(ask());
    EXPECT_EQ(c.unreadReplyCount(), 2);
    // Cleared so that the later turns are not failing ones; their unchanged count must come from
    // being cut short.
    service.chatError = nullptr;

    // A turn dropped by switching the assistant off brings nothing.
    auto dropped = ask();
    EXPECT_TRUE(presentation.busy());
    // The gate is still closed here, so busy() drops because of the switch-off and not because the
    // answer came. The late answer then arrives for a turn nobody waits for, and the count stays
    // at 2.
    await(assistant->disableAssistant());
    EXPECT_FALSE(presentation.busy());
    answer(std::move(dropped));
    EXPECT_EQ(c.unreadReplyCount(), 2);

    // Nor does one whose account signed out meanwhile.
    await(assistant->initialize());
    auto signedOut = ask();
    await(session.logout());
    answer(std::move(signedOut));
    EXPECT_EQ(c.unreadReplyCount(), 2);
}

// Covers the three moments that matter for the badge: a turn begun before the coordinator, one
// ending under the open page and one ending with the page closed.
TEST_F(AppNavigationCoordinatorTest, ANewReplyBadgeOnlyWhenThePageWasClosed)
{
    AppSessionController& session = signedIn();
    // Made ahead of make(), which then reuses it, so that the turn below is already running when
    // the coordinator is built.
    makeAssistant(&session);
    // A turn already running when the coordinator starts shows no badge at first.
    auto running = ask();
    AppNavigationCoordinator& c = make(&session);
    EXPECT_FALSE(presentation.busy());
    EXPECT_FALSE(presentation.hasNewReply());

    // A turn that ends while the page is shown sets no badge.
    auto shown = c.openAssistant();
    answer(std::move(running));
    EXPECT_FALSE(presentation.hasNewReply());
    await(c.dismissAssistant());
    await(std::move(shown));

    // The next one ends with the page closed: the badge shows until the page is opened.
    auto next = ask();
    EXPECT_TRUE(presentation.busy());
    answer(std::move(next));
    EXPECT_TRUE(presentation.hasNewReply());
    auto again = c.openAssistant();
    EXPECT_FALSE(presentation.hasNewReply());
    await(c.dismissAssistant());
    await(std::move(again));
    // The session may still have work in progress from the sign-in; it ends here, before the
    // fixture goes.
    ASSERT_TRUE(waitUntil([&] { return !session.isBusy(); }));
}

// Nothing here dismisses the page by hand: the change of account or the switch-off has to do it,
// and awaiting the kept task shows that the opening came to its end.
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
    // The name consists of digits only, so trimming and lower-casing leave it as it is and it can
    // be compared directly.
    EXPECT_EQ(c.sessionOwner(), other);
    EXPECT_EQ(presentation.launcherOwner(), other);

    auto again = c.openAssistant();
    ASSERT_EQ(navigator->depth(), 1);
    await(assistant->disableAssistant());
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
    // The toast is looked up on the navigator because the assistant page is already gone and could
    // not carry it.
    auto* toast = qobject_cast<OrvuToastCard*>(OrvuToast::current(navigator.get()));
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->message(), AppNavigationCoordinator::kStudyWindowFailedMessage);
}

// Builds everything by hand instead of through make(), which would initialise the assistant
// beforehand and leaves no room for an executor of the test's own.
TEST_F(AppNavigationCoordinatorTest, OpeningShowsTheAssistantPageWhichStartsTheInitialisationAndChecksActions)
{
    AppSessionController& session = signedIn();
    const std::shared_ptr<InMemoryPreferences> stored = assistantStore;
    const auto preferences = [stored] { return std::shared_ptr<Preferences>(stored); };
    AiAssistantController::Options options;
    options.historyStore = std::make_shared<SharedPreferencesAssistantHistoryStore>(preferences);
    options.memoryStore = std::make_shared<SharedPreferencesAssistantMemoryStore>(preferences);
    options.thinkingModeStore = std::make_shared<SharedPreferencesAssistantThinkingModeStore>(preferences);
    options.delay = delay;
    assistant = std::make_unique<AiAssistantController>(nullptr, &service, &session, nullptr, options);
    navigator = std::make_unique<OrvuNavigator>();
    navigator->setRootPage(new QWidget());
    showWindow(*navigator, QSize(900, 700));
    const QPointer<OrvuNavigator> shownNavigator = navigator.get();
    // The same provider goes to the executor and to the coordinator, so both see one navigator, or
    // null once it is deleted.
    const AppNavigationCoordinator::NavigatorProvider provider
        = [shownNavigator]() -> OrvuNavigator* { return shownNavigator.data(); };
    auto executor
        = std::make_unique<RecordingActionExecutor>(provider, &session, &presentation, nullptr, nullptr, nullptr);
    // Taken before ownership moves to the coordinator. The plain pointer stays usable because the
    // coordinator lives until TearDown.
    RecordingActionExecutor* recorder = executor.get();
    coordinator = std::make_unique<AppNavigationCoordinator>(
        assistant.get(), &presentation, nullptr, provider, nullptr, &session, nullptr, nullptr, std::move(executor));

    // Nothing has contacted the service yet, so the loads counted below come from opening the
    // page.
    EXPECT_EQ(service.consentChecks, 0);
    auto shown = coordinator->openAssistant();
    ASSERT_EQ(navigator->depth(), 1);
    auto* page = qobject_cast<AiAssistantPage*>(navigator->topRoute());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->objectName(), AppNavigationCoordinator::kAssistantRouteName);
    // Opening started the initialisation without waiting for it.
    EXPECT_TRUE(waitUntil([&] { return service.capabilityLoads > 0 && !assistant->loading(); }));

    // The same action is tried twice. Without requiresConfirmation it ends in an error message and
    // never reaches the executor; with the flag set it arrives once, marked as confirmed by the
    // user.
    AssistantAction undeclared;
    undeclared.type = AssistantActionType::composeEmail;
    undeclared.title = QStringLiteral("写信");
    await(page->previewAction(undeclared));
    EXPECT_EQ(assistant->errorMessage(), QStringLiteral("Mirel返回了未声明确认要求的操作，已阻止执行。"));
    EXPECT_TRUE(recorder->calls.isEmpty());
    undeclared.requiresConfirmation = true;
    await(page->previewAction(undeclared));
    ASSERT_EQ(recorder->calls.size(), 1);
    EXPECT_EQ(recorder->calls[0], std::make_pair(AssistantActionType::composeEmail, true));

    // Signing out takes the page away.
    await(session.logout());
    await(std::move(shown));
    EXPECT_EQ(navigator->depth(), 0);
}

} // namespace
