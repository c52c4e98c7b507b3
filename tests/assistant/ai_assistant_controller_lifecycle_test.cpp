/*
 * Takes one assistant controller through initialisation, sign-out, failure, disposal and a change
 * of account, and checks what it exposes after each step. Backend answers and stored values are
 * arranged before initialize() runs, because that call reads both. Where a test has to act in the
 * middle of a run, it closes a gate, starts the coroutine without awaiting it, acts, opens the
 * gate and awaits the task last. The final test needs no controller and checks how a pending turn
 * is copied.
 */
#include "assistant/ai_assistant_controller_test_support.h"

#include <QRegularExpression>
#include <QSignalSpy>

#include <vector>

using namespace orvu;
using namespace orvu::test;

namespace {

using AssistantLifecycleTest = AssistantControllerTest;

TEST_F(AssistantLifecycleTest, SignedOutInitialisationOnlyShowsTheBanner)
{
    // Nobody logs in here, so initialisation has to end before the backend and the preferences:
    // the zero consent checks and zero writes below show that it got to neither.
    AiAssistantController& a = makeAssistant(&make());
    await(a.initialize());
    EXPECT_EQ(a.errorMessage(), QStringLiteral("当前登录账号不可用。"));
    EXPECT_FALSE(a.loading());
    EXPECT_TRUE(a.conversations().isEmpty());
    EXPECT_EQ(service.consentChecks, 0);
    EXPECT_EQ(store->writeCount(), 0);
}

TEST_F(AssistantLifecycleTest, ConcurrentCallsShareOneRunAndALaterCallLoadsNothing)
{
    AiAssistantController& a = makeAssistant(&signedIn());
    EXPECT_EQ(a.owner(), kUser.toLower());
    // The closed gate keeps the first run at its capability load, so the second call is certain to
    // arrive while that run is unfinished.
    service.capabilitiesGate.close();
    auto first = a.initialize();
    auto second = a.initialize();
    // QCoro tasks start at once, so both calls have already run to their first suspension here,
    // without the event loop turning.
    EXPECT_TRUE(a.loading());
    // The first stage is visible before the backend answers: one current empty conversation.
    ASSERT_EQ(a.conversations().size(), 1);
    EXPECT_EQ(a.currentConversation()->title, QStringLiteral("新对话"));
    service.capabilitiesGate.open();
    await(std::move(first));
    await(std::move(second));
    EXPECT_EQ(service.consentChecks, 1);
    EXPECT_EQ(service.capabilityLoads, 1);
    EXPECT_FALSE(a.loading());
    EXPECT_TRUE(a.enabled());
    EXPECT_EQ(a.errorMessage(), std::nullopt);
    EXPECT_EQ(a.capabilities(), service.capabilities);
    EXPECT_EQ(a.quota(), service.quota);

    // The earlier run succeeded, so this call has to return without asking the backend again; both
    // counters stay at 1.
    await(a.initialize());
    EXPECT_EQ(service.consentChecks, 1);
    EXPECT_EQ(service.capabilityLoads, 1);
}

TEST_F(AssistantLifecycleTest, StoredStateIsTakenAndAnUnofferedModeFallsBackToMedium)
{
    // The default gives this conversation two messages, while the zero below leaves the other
    // without any. The empty one is newer, 1 minute against 5, so choosing the latest without
    // dropping empty ones first would pick c-empty.
    const AssistantConversation kept = stored(QStringLiteral("c-kept"), 5);
    AssistantConversation empty = stored(QStringLiteral("c-empty"), 1, 0);
    seedHistory({ empty, kept });
    store->seed(assistantThinkingModeKey(kUser), QStringLiteral("deep"));
    // The stored "deep" is not among these modes, so the controller settles on medium and also
    // writes it back, which replaces the stored value.
    service.capabilities.thinkingModes = { AssistantThinkingMode::low, AssistantThinkingMode::medium };
    service.remoteEnabled = false;
    AiAssistantController& a = ready();
    EXPECT_EQ(idsOf(a.conversations()), QStringList { QStringLiteral("c-kept") });
    EXPECT_EQ(a.currentConversationId(), QStringLiteral("c-kept"));
    EXPECT_EQ(a.thinkingMode(), AssistantThinkingMode::medium);
    EXPECT_EQ(store->values().value(assistantThinkingModeKey(kUser)), QStringLiteral("medium"));
    // Consent that was off is switched on again.
    EXPECT_EQ(service.consentChanges, QList<bool> { true });
}

TEST_F(AssistantLifecycleTest, AHistoryOfEmptyConversationsGivesOneNewCurrentConversation)
{
    seedHistory({ stored(QStringLiteral("c-1"), 1, 0), stored(QStringLiteral("c-2"), 2, 0) });
    AiAssistantController& a = ready();
    ASSERT_EQ(a.conversations().size(), 1);
    const AssistantConversation only = a.conversations().first();
    EXPECT_EQ(a.currentConversationId(), only.id);
    EXPECT_EQ(only.kind, AssistantConversationKind::general);
    EXPECT_TRUE(only.messages.isEmpty());
    // The digits are the fixture clock in microseconds: 1,767,225,600 seconds times 1,000,000. The
    // eight characters after them are checked only for their form.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^local-1767225600000000-[A-Za-z0-9_-]{8}$")).match(only.id).hasMatch())
        << only.id.toStdString();
}

TEST_F(AssistantLifecycleTest, FailuresEndInTheBannerAndTheNextCallStartsOver)
{
    const QString refused = QStringLiteral("Mirel服务暂时不可用");
    struct Case {
        const char* what;
        // Runs after the loop has replaced the service and the store. The lambdas reach both
        // through the fixture, so they change the fresh objects and not those of the case before.
        std::function<void()> arrange;
        QString banner;
    } cases[] = {
        { "consent", [&] { service.consentError = std::make_exception_ptr(AiAssistantException(refused)); }, refused },
        { "capabilities",
            [&] { service.capabilitiesError = std::make_exception_ptr(AiAssistantNetworkException(refused)); },
            refused },
        { "unreadable memories", [&] { store->seed(assistantMemoryKey(kUser.toLower()), QStringLiteral("{")); },
            QStringLiteral("这台设备上的Mirel记忆无法读取。") },
        { "a refused thinking-mode write",
            [&] {
                // High is stored but not offered, so initialisation has to write medium back, and
                // that is the write that fails.
                store->seed(assistantThinkingModeKey(kUser), QStringLiteral("high"));
                service.capabilities.thinkingModes = { AssistantThinkingMode::medium };
                store->setFailWrites(true);
            },
            QStringLiteral("无法保存Mirel思考强度。") },
        { "an error without text",
            [&] { service.consentError = std::make_exception_ptr(AiAssistantException(QString())); },
            QStringLiteral("Mirel暂时不可用。") },
    };
    AppSessionController& session = signedIn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The service is replaced in place and keeps its address, but the store becomes a new
        // object. makeAssistant() copies the store pointer, so it has to be called after this.
        service = ScriptedAssistantService {};
        store = std::make_shared<InMemoryPreferences>();
        c.arrange();
        AiAssistantController& a = makeAssistant(&session);
        await(a.initialize());
        EXPECT_EQ(a.errorMessage(), c.banner);
        EXPECT_FALSE(a.loading());
        // Nothing was kept as done: the next call runs the whole initialisation again.
        QSignalSpy changes(&a, &AiAssistantController::changed);
        await(a.initialize());
        // The banner could be left over from the first run, so the signals are what show a second
        // one. A call that merely returned would leave the count at 0.
        EXPECT_GE(changes.count(), 2);
        EXPECT_EQ(a.errorMessage(), c.banner);
        // The next pass destroys this controller when makeAssistant() assigns a new one, so it is
        // disposed first.
        a.dispose();
    }
}

TEST_F(AssistantLifecycleTest, SigningOutDuringInitialisationResetsAtOnceAndStoresNothing)
{
    // An undisturbed run would replace high with medium, as medium is the only mode offered. High
    // still being stored at the end therefore shows that the interrupted run wrote nothing.
    store->seed(assistantThinkingModeKey(kUser), QStringLiteral("high"));
    service.capabilities.thinkingModes = { AssistantThinkingMode::medium };
    AppSessionController& session = signedIn();
    AiAssistantController& a = makeAssistant(&session);
    service.capabilitiesGate.close();
    auto running = a.initialize();
    // The stored mode applies before the backend has answered, so the reset to medium after the
    // logout is a visible change.
    ASSERT_EQ(a.thinkingMode(), AssistantThinkingMode::high);
    // The gate is still closed during the logout and the checks after it, so the reset cannot
    // depend on the held run finishing.
    await(session.logout());
    EXPECT_EQ(a.owner(), std::nullopt);
    EXPECT_TRUE(a.conversations().isEmpty());
    EXPECT_EQ(a.thinkingMode(), AssistantThinkingMode::medium);
    EXPECT_FALSE(a.loading());
    service.capabilitiesGate.open();
    // Lets the late capabilities arrive. They belong to a run whose account has gone, so they must
    // not be taken over.
    await(std::move(running));
    EXPECT_EQ(a.capabilities(), std::nullopt);
    EXPECT_TRUE(a.conversations().isEmpty());
    EXPECT_EQ(store->values().value(assistantThinkingModeKey(kUser)), QStringLiteral("high"));
    EXPECT_EQ(a.errorMessage(), std::nullopt);
}

TEST_F(AssistantLifecycleTest, NothingNotifiesAfterDispose)
{
    AiAssistantController& a = makeAssistant(&signedIn());
    service.capabilitiesGate.close();
    auto running = a.initialize();
    // Attached after the run has started, so the notification of that start is not counted.
    QSignalSpy changes(&a, &AiAssistantController::changed);
    a.dispose();
    service.capabilitiesGate.open();
    await(std::move(running));
    a.reportError(QStringLiteral("late"));
    a.clearError();
    // A disposed controller still has to complete the task it returns, otherwise this await would
    // not end normally.
    await(a.startNewConversation());
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(a.capabilities(), std::nullopt);
    EXPECT_EQ(a.errorMessage(), std::nullopt);
}

TEST_F(AssistantLifecycleTest, AListenerCallingAgainDuringTheFirstNotificationJoinsTheRun)
{
    AiAssistantController& a = makeAssistant(&signedIn());
    // Keeps the listener's task beyond the lambda so that it can be awaited below. Once it holds a
    // task, later notifications start no further call.
    std::vector<QCoro::Task<>> joined;
    QObject::connect(&a, &AiAssistantController::changed, &a, [&] {
        if (a.loading() && joined.empty()) {
            joined.push_back(a.initialize());
        }
    });
    await(a.initialize());
    ASSERT_EQ(joined.size(), 1U);
    await(std::move(joined.front()));
    EXPECT_EQ(service.consentChecks, 1);
    EXPECT_EQ(service.capabilityLoads, 1);
}

TEST_F(AssistantLifecycleTest, AQueuedHistoryWriteLandsAfterTheControllerIsGone)
{
    AiAssistantController& a = ready();
    history->nextSave.close();
    // save() takes the gate and puts a new one in nextSave, so this copy is the only handle left
    // to the test for releasing the held save.
    Gate slow = history->nextSave;
    AiAssistantController::SendOptions options;
    auto asking = a.send(QStringLiteral("还记得吗"), options);
    // The reference a is invalid once the controller is reset. The waiting save needs only the
    // history store, which the fixture keeps alive.
    assistant->dispose();
    assistant.reset();
    slow.open();
    // Opening the gate only lets the save continue, so the test polls the preferences until the
    // text is there.
    ASSERT_TRUE(waitUntil([&] { return !storedHistory().isEmpty(); }));
    const QList<AssistantConversation> saved = storedHistory();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.first().messages.first().content, QStringLiteral("还记得吗"));
    await(std::move(asking));
}

TEST_F(AssistantLifecycleTest, BannerTakesErrorsAndTexts)
{
    AiAssistantController& a = ready();
    QSignalSpy changes(&a, &AiAssistantController::changed);
    a.clearError();
    // Clearing a banner that is not shown changes nothing and so sends no signal.
    EXPECT_EQ(changes.count(), 0);
    a.reportError(QString());
    EXPECT_EQ(a.errorMessage(), QStringLiteral("Mirel暂时不可用。"));
    a.reportError(AssistantHistoryException(QStringLiteral("无法保存Mirel本地历史。")));
    EXPECT_EQ(a.errorMessage(), QStringLiteral("无法保存Mirel本地历史。"));
    a.reportError(std::runtime_error("磁盘已满"));
    EXPECT_EQ(a.errorMessage(), QStringLiteral("磁盘已满"));
    a.clearError();
    EXPECT_EQ(a.errorMessage(), std::nullopt);
    // Three reports and the one clear that removed a text make four; the first clear added none.
    EXPECT_EQ(changes.count(), 4);
    EXPECT_EQ(AiAssistantController::displayError(std::runtime_error("")), QStringLiteral("Mirel暂时不可用。"));
}

TEST_F(AssistantLifecycleTest, AnotherAccountStartsFromNothing)
{
    seedHistory({ stored(QStringLiteral("c-1"), 1) });
    AppSessionController& session = signedIn();
    AiAssistantController& a = makeAssistant(&session);
    await(a.initialize());
    ASSERT_EQ(idsOf(a.conversations()), QStringList { QStringLiteral("c-1") });
    // The controller and the preferences stay the same, with c-1 still stored for the first
    // account, so only the change of owner can keep it out of the list.
    const QString other = QStringLiteral("20230002");
    site.addUser(other, kPassword, QStringLiteral("李四"), 43);
    await(session.logout());
    await(session.login(other, kPassword));
    EXPECT_EQ(a.owner(), other);
    EXPECT_TRUE(a.conversations().isEmpty());
    // The finished run of the first account must not count for this one: initialize() has to work
    // again and create an empty conversation.
    await(a.initialize());
    ASSERT_EQ(a.conversations().size(), 1);
    EXPECT_TRUE(a.conversations().first().messages.isEmpty());
}

TEST(AiAssistantPendingTurn, CopyKeepsTheTurnAndTakesNewLines)
{
    const AiAssistantPendingTurn turn { QStringLiteral("r"), QStringLiteral("o"), QStringLiteral("c"),
        QStringLiteral("p"), { AssistantActivity { QStringLiteral("一"), false, false } }, 2 };
    const QList<AssistantActivity> lines { AssistantActivity { QStringLiteral("二"), true, false } };
    // Without a second argument the retry count stays at 2; the last check passes 3 and gets 3.
    const AiAssistantPendingTurn same = turn.copyWith(lines);
    EXPECT_EQ(same.retryCount, 2);
    EXPECT_EQ(same.activities, lines);
    EXPECT_EQ(same.requestId, turn.requestId);
    EXPECT_EQ(same.prompt, turn.prompt);
    EXPECT_EQ(turn.copyWith(lines, 3).retryCount, 3);
}

} // namespace
