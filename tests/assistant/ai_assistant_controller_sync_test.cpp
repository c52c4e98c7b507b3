/*
 * Runs the controller against scripted backend snapshots and checks how local conversations and
 * memories are brought in line with them. A change is stored on the device first and then uploaded
 * against a version; a conflict leads to a merge, and a failed upload waits for a retry. Awaiting
 * a controller call covers its own work, while settle() gives the upload behind it time to
 * advance. Held saves, chats and delays stop that work at a chosen point until the test releases
 * them.
 */
#include "state/assistant/ai_assistant_controller.h"

#include "services/assistant/assistant_history_store.h"
#include "services/assistant/assistant_memory_store.h"
#include "services/assistant/assistant_thinking_mode_store.h"
#include "state/assistant/assistant_history_sync.h"
#include "state/assistant/assistant_memory_sync.h"

#include "assistant/assistant_sync_fixtures.h"
#include "assistant/scripted_snapshot_service.h"
#include "session/session_test_support.h"
#include "support/holding_delay.h"

#include <gtest/gtest.h>

using namespace orvu;
using namespace orvu::test;
using namespace std::chrono_literals;

namespace {

// This text and the next belong to a synchronisation that fails during initialisation. The two
// retry texts belong to later uploads and can be followed by a colon and the cause.
const QString kHistoryUnavailable = QStringLiteral("本机对话已保留，跨设备同步暂时不可用。");
const QString kMemoriesUnavailable = QStringLiteral("本机记忆已保留，跨设备同步暂时不可用。");
const QString kHistoryRetry = QStringLiteral("对话已保存在本机，跨设备同步暂时失败，将自动重试");
const QString kMemoryRetry = QStringLiteral("记忆已保存在本机，跨设备同步暂时失败，将自动重试");
// The bound applies to memories that are still live; tombstones have a separate bound of 50.
const QString kLimit = QStringLiteral("Mirel最多保存 50 条记忆。");

std::exception_ptr networkDown()
{
    return std::make_exception_ptr(AiAssistantNetworkException(QStringLiteral("网络不可用")));
}

// An assistant controller of a signed-in account over the backend's snapshots in memory, with
// stores in memory, a clock the test sets and waits that last until the test ends them.
class ControllerSyncTest : public SessionTest {
protected:
    void TearDown() override
    {
        if (assistant) {
            // Disposal comes first, then the loop runs so that suspended work can end while the
            // object still exists. Destruction comes before the base teardown because the
            // controller was given a pointer to the session.
            assistant->dispose();
            spin(20ms);
            assistant.reset();
        }
        SessionTest::TearDown();
    }

    AiAssistantController& makeAssistant()
    {
        AiAssistantController::Options options;
        // The factory captures this local copy and not the fixture, and it hands out the same
        // object each time, so the history and the thinking mode end up in one set of preferences.
        const std::shared_ptr<InMemoryPreferences> shared = store;
        const auto preferences = [shared] { return std::shared_ptr<Preferences>(shared); };
        options.historyStore = std::make_shared<SharedPreferencesAssistantHistoryStore>(preferences);
        options.memoryStore = memoryStore;
        options.thinkingModeStore = std::make_shared<SharedPreferencesAssistantThinkingModeStore>(preferences);
        options.clock = clock;
        options.delay = waits;
        assistant = std::make_unique<AiAssistantController>(nullptr, &backend, &signedIn(), nullptr, options);
        // Records the banner at each notification, with an empty string for none. A text that is
        // replaced before initialize() returns can then still be found.
        QObject::connect(assistant.get(), &AiAssistantController::changed,
            [this] { banners.append(assistant->errorMessage().value_or(QString())); });
        return *assistant;
    }

    AiAssistantController& ready()
    {
        AiAssistantController& a = makeAssistant();
        await(a.initialize());
        return a;
    }

    void seedHistory(const QList<AssistantConversation>& conversations)
    {
        // Writes through the real store, so the seed has the format the controller reads. It has
        // to happen before ready(), which loads the history.
        SharedPreferencesAssistantHistoryStore([shared = store] {
            return std::shared_ptr<Preferences>(shared);
        }).saveNow(owner(), conversations);
    }
    [[nodiscard]] QList<AssistantMemoryEntry> storedMemories() { return await(memoryStore->load(owner())); }
    // Seeds and reads have to use the owner in this form, trimmed and in lower case, to meet the
    // entries the controller works with.
    [[nodiscard]] static QString owner() { return kUser.trimmed().toLower(); }

    // Lets the loop run the runner's next step.
    static void settle() { spin(10ms); }

    std::shared_ptr<InMemoryPreferences> store = std::make_shared<InMemoryPreferences>();
    // Bound to the preferences that exist at construction, so store has to be declared above it.
    // Assigning another store later would leave the memories in the old one.
    std::shared_ptr<AssistantMemoryStore> memoryStore = std::make_shared<SharedPreferencesAssistantMemoryStore>(
        [shared = store] { return std::shared_ptr<Preferences>(shared); });
    // Starts at minute 30, so fixtures dated minute 5 or 20 lie in the past and those from minute
    // 100 on are newer than anything the controller writes meanwhile.
    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(minute(30));
    std::shared_ptr<HoldingDelay> waits = std::make_shared<HoldingDelay>();
    ScriptedSnapshotService backend;
    std::unique_ptr<AiAssistantController> assistant;
    QStringList banners;
};

TEST_F(ControllerSyncTest, AFailedHistorySynchronisationStaysInTheBannerWhileItsRetryWaits)
{
    seedHistory({ conversation(QStringLiteral("local-1-AAAAAAAA"), minute(5), scripted({ 'A', 'B' })) });
    // One failure is queued, so the first load fails and a later one gets through.
    backend.failures[QStringLiteral("loadHistory")].append(networkDown());
    backend.memories.version = 1; // nothing to upload there
    // Keeps the retry's upload open. If it could finish, its success might remove the banner
    // before the check.
    backend.holdSaves = true;
    AiAssistantController& a = ready();
    EXPECT_EQ(a.errorMessage(), kHistoryUnavailable);
    EXPECT_EQ(a.historySyncFailures(), 1);
    // The retry is on its way with the local conversation.
    ASSERT_EQ(backend.heldSaves(), 1);
    const QList<ScriptedSnapshotService::Call> saves = backend.callsOf(QStringLiteral("saveHistory"));
    ASSERT_EQ(saves.size(), 1);
    // An upload carries the whole conversation list, not just what changed.
    EXPECT_EQ(saves[0].list, assistantConversationListText(a.conversations()));
}

TEST_F(ControllerSyncTest, AFailedMemorySynchronisationAloneLeavesNoBannerAtTheEnd)
{
    backend.failures[QStringLiteral("loadMemories")].append(networkDown());
    backend.history.version = 1; // nothing to upload there
    backend.holdSaves = true;
    AiAssistantController& a = ready();
    // Only the recorded banners can show this text, as it has gone by the time initialize()
    // returns. The failure count of 1 remains as the lasting sign.
    EXPECT_TRUE(banners.contains(kMemoriesUnavailable));
    EXPECT_EQ(a.errorMessage(), std::nullopt);
    EXPECT_EQ(a.memorySyncFailures(), 1);
    EXPECT_TRUE(a.memorySyncPending());
    EXPECT_TRUE(a.memorySyncInProgress());
    // Holding is switched off first so that saves arriving during the release pass straight
    // through; the loop then ends the held ones until none is left.
    backend.holdSaves = false;
    while (backend.releaseSave()) { }
    settle();
    EXPECT_FALSE(a.memorySyncInProgress());
    EXPECT_EQ(a.memorySyncFailures(), 0);
}

TEST_F(ControllerSyncTest, FirstSynchronisationTakesTheBackendsListAndKeepsVersions)
{
    const AssistantConversation remote
        = conversation(QStringLiteral("local-9-ZZZZZZZZ"), minute(20), scripted({ 'A' }));
    backend.history = { 4, { remote } };
    backend.memories = { 2, { memory(QStringLiteral("m-1"), minute(3)) } };
    AiAssistantController& a = ready();
    EXPECT_EQ(idsOf(a.conversations()), QStringList { remote.id });
    EXPECT_EQ(a.currentConversationId(), remote.id);
    // The versions are still the backend's 4 and 2. With no save call below, this shows that
    // taking over its lists does not count as a local change to upload.
    EXPECT_EQ(a.historyVersion(), 4);
    EXPECT_EQ(a.memoryVersion(), 2);
    EXPECT_EQ(idsOf(a.memories()), QStringList { QStringLiteral("m-1") });
    EXPECT_EQ(idsOf(storedMemories()), QStringList { QStringLiteral("m-1") });
    EXPECT_TRUE(backend.callsOf(QStringLiteral("saveHistory")).isEmpty());
    EXPECT_TRUE(backend.callsOf(QStringLiteral("saveMemories")).isEmpty());
}

// ---- memories ----

AssistantMemorySuggestion suggestionFrom(const char* content, const char* sourceId, const char* type = "persona")
{
    // The content can be Chinese and is read as UTF-8; the type and the source id are plain ASCII.
    return { QString::fromUtf8(content), AssistantMemorySuggestionStatus::pending, QString::fromLatin1(type),
        QString::fromLatin1(sourceId) };
}

// An answer offering three memories, two of them from one mail, in the account's only conversation.
AssistantConversation conversationWithSuggestions()
{
    AssistantStoredMessage answer = message("好的，已记下。", 1, "assistant");
    answer.memorySuggestions = { suggestionFrom("周三下午有实验课", "turn-1#0", "episodic"),
        suggestionFrom("邮件说下周补课", "mail-7"), suggestionFrom("补课在三教", "mail-7") };
    // The answer has to come second, because the test looks for the suggestions in messages[1].
    return conversation(QStringLiteral("local-1-AAAAAAAA"), minute(2), { message("记住我的课", 0), answer });
}

TEST_F(ControllerSyncTest, MemoriesAreCutBoundedStoredAndSynchronised)
{
    AiAssistantController& a = ready();
    // The 1200 characters are cut to 1000, and the blank text after it adds nothing, which leaves
    // one memory.
    await(a.addMemory(QString(1200, QLatin1Char('x'))));
    await(a.addMemory(QStringLiteral("   ")));
    ASSERT_EQ(a.memories().size(), 1);
    EXPECT_EQ(a.memories()[0].content.size(), 1000);
    EXPECT_EQ(a.memories()[0].memoryType, QStringLiteral("persona"));
    // memoryEntries() also holds the tombstones that memories() leaves out. This full list is what
    // gets stored and uploaded.
    EXPECT_EQ(storedMemories(), a.memoryEntries());
    // addMemory() has finished once the entry is stored on the device; the upload needs further
    // turns of the loop.
    settle();
    EXPECT_EQ(backend.memories.entries, a.memoryEntries());

    // Starts at 1 because one memory exists already, so 49 more make 50. The clock moves a second
    // each time to give every entry its own time and the list a definite order.
    for (int i = 1; i < 50; ++i) {
        clock->advance(1s);
        await(a.addMemory(QStringLiteral("记忆 %1").arg(i)));
    }
    ASSERT_EQ(a.memories().size(), 50);
    // The call at the limit completes normally and reports the refusal through the banner, leaving
    // the list as it was.
    await(a.addMemory(QStringLiteral("第五十一条")));
    EXPECT_EQ(a.errorMessage(), kLimit);
    EXPECT_EQ(a.memories().size(), 50);

    // A deletion makes room; its tombstone does not count.
    const QString deleted = a.memories().last().id;
    await(a.deleteMemory(deleted));
    await(a.addMemory(QStringLiteral("第五十一条")));
    EXPECT_EQ(a.memories().size(), 50);
    EXPECT_EQ(a.memories().first().content, QStringLiteral("第五十一条"));
    const auto mark = std::find_if(a.memoryEntries().begin(), a.memoryEntries().end(),
        [&](const AssistantMemoryEntry& entry) { return entry.id == deleted; });
    ASSERT_NE(mark, a.memoryEntries().end());
    // The entry stays under its id with its text removed, so the deletion can be uploaded like any
    // other change.
    EXPECT_TRUE(mark->deleted);
    EXPECT_TRUE(mark->content.isEmpty());
    settle();
    EXPECT_EQ(backend.memories.entries, a.memoryEntries());
}

TEST_F(ControllerSyncTest, AFiftyFirstTombstonePushesOutTheOldest)
{
    QList<AssistantMemoryEntry> entries { memory(QStringLiteral("live"), minute(1)) };
    // gone-0 is the oldest at minute 2 and gone-49 the newest at minute 51.
    for (int i = 0; i < 50; ++i) {
        entries.append(tombstone(QStringLiteral("gone-%1").arg(i), minute(2 + i)));
    }
    await(memoryStore->save(owner(), entries));
    // The backend starts with the same entries, so the first synchronisation has no difference to
    // merge.
    backend.memories = { 3, entries };
    AiAssistantController& a = ready();
    // Minute 200 makes the coming deletion the newest. It is tombstone 51 of at most 50, so gone-0
    // drops out and "live" moves to the front.
    clock->set(minute(200));
    await(a.deleteMemory(QStringLiteral("live")));
    EXPECT_EQ(a.memoryEntries().size(), 50);
    EXPECT_EQ(a.memoryEntries().first().id, QStringLiteral("live"));
    EXPECT_FALSE(idsOf(a.memoryEntries()).contains(QStringLiteral("gone-0")));
    EXPECT_EQ(idsOf(storedMemories()), idsOf(a.memoryEntries()));
}

TEST_F(ControllerSyncTest, ASuggestionIsSavedOrDismissedOnce)
{
    seedHistory({ conversationWithSuggestions() });
    AiAssistantController& a = ready();
    // Returns a reference into the conversation passed in, so callers keep that conversation in a
    // local for as long as they use the answer.
    const auto answerIn = [&](const std::optional<AssistantConversation>& c) -> const AssistantStoredMessage& {
        return c->messages[1];
    };
    const auto statuses = [&] {
        QList<AssistantMemorySuggestionStatus> result;
        // Held in a local: a range-for over a temporary's member outlives the temporary.
        const std::optional<AssistantConversation> current = a.currentConversation();
        for (const AssistantMemorySuggestion& s : current->messages[1].memorySuggestions) {
            result.append(s.status);
        }
        return result;
    };
    using enum AssistantMemorySuggestionStatus;

    const std::optional<AssistantConversation> before = a.currentConversation();
    await(a.saveMemorySuggestion(
        answerIn(before), answerIn(before).memorySuggestions[0], QStringLiteral(" 周三下午有实验课 ")));
    ASSERT_EQ(a.memories().size(), 1);
    // The source and the type come from the suggestion; only the text is passed separately.
    EXPECT_EQ(a.memories()[0].sourceId, QStringLiteral("turn-1#0"));
    EXPECT_EQ(a.memories()[0].memoryType, QStringLiteral("episodic"));
    // The outer parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(statuses(), (QList<AssistantMemorySuggestionStatus> { saved, pending, pending }));

    // Saved: no longer dismissed.
    const std::optional<AssistantConversation> afterSave = a.currentConversation();
    await(a.dismissMemorySuggestion(answerIn(afterSave), answerIn(afterSave).memorySuggestions[0]));
    EXPECT_EQ(statuses()[0], saved);

    // Two suggestions of one mail leave one tombstone for it.
    for (int index : { 1, 2 }) {
        // Read again on each pass, because the first dismissal has changed the statuses in the
        // stored conversation.
        const std::optional<AssistantConversation> now = a.currentConversation();
        await(a.dismissMemorySuggestion(answerIn(now), answerIn(now).memorySuggestions[index]));
    }
    EXPECT_EQ(statuses(), (QList<AssistantMemorySuggestionStatus> { saved, dismissed, dismissed }));
    const qsizetype marks = std::count_if(a.memoryEntries().begin(), a.memoryEntries().end(),
        [](const AssistantMemoryEntry& entry) { return entry.deleted && entry.sourceId == QLatin1String("mail-7"); });
    EXPECT_EQ(marks, 1);

    // Dismissed: no longer saved.
    const std::optional<AssistantConversation> afterDismiss = a.currentConversation();
    await(a.saveMemorySuggestion(
        answerIn(afterDismiss), answerIn(afterDismiss).memorySuggestions[1], QStringLiteral("补课")));
    EXPECT_EQ(a.memories().size(), 1);
    EXPECT_EQ(statuses()[1], dismissed);
}

TEST_F(ControllerSyncTest, ARepeatedConflictIsAFailureAndASuccessClearsOnlyItsOwnText)
{
    AiAssistantController& a = ready();
    // Another device writes before every save of ours.
    backend.onCall = [this](const QString& operation) {
        // Raising the version as the call comes in makes the attempt after the merge conflict as
        // well, so merging alone cannot succeed.
        if (operation == QLatin1String("saveMemories")) {
            ++backend.memories.version;
        }
    };
    await(a.addMemory(QStringLiteral("喜欢早上复习")));
    settle();
    EXPECT_EQ(a.errorMessage(), kMemoryRetry + QStringLiteral("：Mirel记忆已在另一台设备更新，正在合并最新内容。"));
    // The save and its repeat after the merge count as one failure together.
    EXPECT_EQ(a.memorySyncFailures(), 1);
    // The first retry waits two seconds. The delay only records this, and releaseNext() below ends
    // it without real time passing.
    ASSERT_EQ(waits->waits, QList<std::chrono::milliseconds> { 2s });

    // The other kind's banner stays when the memories get through.
    a.reportError(kHistoryRetry);
    // The version stops moving from here on, so the released retry can get through.
    backend.onCall = nullptr;
    ASSERT_TRUE(waits->releaseNext());
    settle();
    EXPECT_EQ(a.memorySyncFailures(), 0);
    EXPECT_FALSE(a.memorySyncPending());
    EXPECT_EQ(a.errorMessage(), kHistoryRetry);
    EXPECT_EQ(backend.memories.entries, a.memoryEntries());
}

TEST_F(ControllerSyncTest, AMergeKeepsTheConversationWhoseTurnIsInFlight)
{
    AiAssistantController& a = ready();
    // Copied before the merge, which may replace the list that the current conversation belongs
    // to.
    const QString asking = *a.currentConversationId();
    // Another device holds 36 conversations, all newer than this one.
    QList<AssistantConversation> newer;
    // These are dated minutes 100 to 135, later than the local clock at 30. By age alone the local
    // conversation would be the 37th and fall out.
    for (int i = 0; i < 36; ++i) {
        newer.append(conversation(QStringLiteral("local-%1-REMOTE00").arg(i), minute(100 + i), scripted({ 'A' })));
    }
    // The controller has not seen version 9, so its next upload conflicts. The merged list is then
    // saved, which makes the version 10.
    backend.history = { 9, newer };

    // Not awaited yet: the backend holds the reply until releaseChat(), so the merge happens while
    // the turn is open.
    QCoro::Task<> turn = a.send(QStringLiteral("明天有什么课？"));
    settle();
    ASSERT_EQ(backend.heldChats(), 1);
    // The question's upload met the conflict and merged.
    EXPECT_EQ(a.historyVersion(), 10);
    // Trimmed back to 36 around it, as trimming spares a conversation in flight.
    EXPECT_EQ(a.conversations().size(), 36);
    EXPECT_TRUE(a.conversationById(asking).has_value());
    EXPECT_EQ(a.currentConversationId(), asking);

    backend.releaseChat();
    await(std::move(turn));
    // Looked up again by id, which shows that the answer landed in the merged list next to its
    // question.
    const std::optional<AssistantConversation> answered = a.conversationById(asking);
    ASSERT_TRUE(answered.has_value());
    ASSERT_EQ(answered->messages.size(), 2);
    EXPECT_EQ(answered->messages[1].content, QStringLiteral("好的"));
}

} // namespace
