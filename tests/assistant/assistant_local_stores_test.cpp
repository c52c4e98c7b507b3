/*
 * Checks the stores that keep conversation history, memories and thinking mode in the preferences.
 * They share one in-memory preferences object, so a test can seed raw text under a key and read it
 * through a store, or save through a store and inspect the raw text. The history store cuts what
 * it writes to limits and answers unreadable text with an empty list, whereas the memory store
 * reports unreadable text as an error. Keys depend on the owner: history and thinking mode go
 * through ownerDigest, memories through a hash of the owner text as given.
 */
#include "core/exceptions.h"
#include "core/json.h"
#include "core/owner_digest.h"
#include "services/assistant/assistant_history_store.h"
#include "services/assistant/assistant_memory_store.h"
#include "services/assistant/assistant_thinking_mode_store.h"

#include "support/async_test.h"
#include "support/error_message.h"
#include "support/in_memory_preferences.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

using namespace orvu;
using orvu::test::await;
using orvu::test::errorMessageOf;

namespace {

const QString kOwner = QStringLiteral("alice");
// What errorMessageOf gives when nothing is thrown, so a table can hold succeeding and failing
// cases side by side.
const QString kNoError = QStringLiteral("<no error>");

// Minutes after a fixed moment: a larger number is a later time, and results do not depend on the
// clock.
Instant at(int minute) { return Instant::fromUnixSeconds(1'700'000'000 + qint64(minute) * 60); }

AssistantStoredMessage message(const QString& role, const QString& content, int minute = 0)
{
    AssistantStoredMessage m;
    m.role = role;
    m.content = content;
    m.createdAt = at(minute);
    return m;
}

// Roles alternate beginning with user, and texts count from 1, so after a list has been cut the
// text still tells which position a message had.
AssistantConversation conversation(const QString& id, int updatedMinute, int messages = 2)
{
    AssistantConversation c;
    c.id = id;
    c.title = QStringLiteral("作业");
    c.createdAt = at(0);
    c.updatedAt = at(updatedMinute);
    for (int i = 0; i < messages; ++i) {
        c.messages.append(message(
            i % 2 == 0 ? QStringLiteral("user") : QStringLiteral("assistant"), QStringLiteral("第%1条").arg(i + 1), i));
    }
    return c;
}

AssistantSuggestion choice(const QString& label, const QString& message) { return { label, message, false }; }
// The flag set to true marks the other choice, which has a label but no message of its own.
const AssistantSuggestion kOther { QStringLiteral("其他"), QString(), true };

AssistantMemorySuggestion memoryIdea(int n)
{
    AssistantMemorySuggestion idea;
    idea.content = QStringLiteral("记住%1").arg(n);
    return idea;
}

class AssistantStoresTest : public ::testing::Test {
protected:
    std::shared_ptr<test::InMemoryPreferences> preferences = std::make_shared<test::InMemoryPreferences>();
    // The stores get a callable that reads the preferences member, not the object itself, so a
    // test can replace the pointer and go on using the same stores with fresh storage.
    SharedPreferencesAssistantHistoryStore history { [this] { return preferences; } };
    SharedPreferencesAssistantMemoryStore memories { [this] { return preferences; } };
    SharedPreferencesAssistantThinkingModeStore thinking { [this] { return preferences; } };

    QString historyKey() const { return QStringLiteral("orvu.ai_assistant.history.v1.") + ownerDigest(kOwner); }
    // Hashes the UTF-8 bytes of the owner directly, without ownerDigest. The key is spelled out
    // here instead of being taken from assistantMemoryKey, so a changed key scheme, under which
    // memories already stored would no longer be found, makes these tests fail.
    QString memoryKey() const
    {
        return QStringLiteral("orvu.ai_assistant.memories.")
            + QString::fromLatin1(QCryptographicHash::hash(kOwner.toUtf8(), QCryptographicHash::Sha256).toHex());
    }
    // What comes back has passed through both the cuts made by save and the parsing done by load.
    QList<AssistantConversation> saveAndLoad(const QList<AssistantConversation>& list)
    {
        await(history.save(kOwner, list));
        return await(history.load(kOwner));
    }
};

TEST_F(AssistantStoresTest, HistoryLoadIsLenientAboutWhatIsStored)
{
    // good is updated at minute 1 and newer at minute 5. They are stored in that order but
    // expected back as c-new, c-old, so the load has to sort.
    const Json good = conversation(QStringLiteral("c-old"), 1).toJson();
    const Json newer = conversation(QStringLiteral("c-new"), 5).toJson();
    // An empty id costs just this one conversation; its neighbours in the array still load.
    Json malformed = good;
    malformed["id"] = "";
    Json wrongType = good;
    wrongType["created_at"] = 5; // a number where a stored time text belongs ends the whole read
    struct Case {
        const char* what;
        std::optional<QString> stored;
        QStringList ids;
    } cases[] = {
        { "nothing stored", std::nullopt, {} },
        { "empty text", QString(), {} },
        { "not JSON", QStringLiteral("[{"), {} },
        { "an object instead of an array", dumpJsonText(Json { { "0", good } }), {} },
        { "one malformed among two good ones, newest first", dumpJsonText(Json::array({ good, malformed, 7, newer })),
            { QStringLiteral("c-new"), QStringLiteral("c-old") } },
        { "a type error anywhere", dumpJsonText(Json::array({ good, wrongType })), {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new object for each case, so the case that seeds nothing does not find the value of an
        // earlier one.
        preferences = std::make_shared<test::InMemoryPreferences>();
        // An unset optional leaves the key absent, which is a different case from a stored text
        // that is empty.
        if (c.stored) {
            preferences->seed(historyKey(), *c.stored);
        }
        QStringList ids;
        for (const AssistantConversation& loaded : await(history.load(kOwner))) {
            ids.append(loaded.id);
        }
        EXPECT_EQ(ids, c.ids);
    }
}

TEST_F(AssistantStoresTest, HistoryIsBoundedWhenWrittenAndTheCallersCopyStaysWhole)
{
    // Minute 100 makes this the newest of the forty, the others being updated at the minute of
    // their own number. Keeping 36 therefore means c-long plus the 35 numbers from 39 down to 5.
    const AssistantConversation long45 = conversation(QStringLiteral("c-long"), 100, 45);
    QList<AssistantConversation> forty { long45 };
    for (int i = 1; i < 40; ++i) {
        forty.append(conversation(QStringLiteral("c-%1").arg(i), i));
    }
    const QList<AssistantConversation> loaded = saveAndLoad(forty);
    ASSERT_EQ(loaded.size(), 36);
    EXPECT_EQ(loaded.first().id, QStringLiteral("c-long"));
    // The 36 most recently updated: c-39 down to c-5.
    EXPECT_EQ(loaded.last().id, QStringLiteral("c-5"));
    // Messages are cut from the front: of 45 the first 5 go, the latest 40 stay, and the list
    // begins with the sixth.
    ASSERT_EQ(loaded.first().messages.size(), 40);
    EXPECT_EQ(loaded.first().messages.first().content, QStringLiteral("第6条"));
    EXPECT_EQ(forty.first().messages.size(), 45);

    // Title, texts and lists are cut to what is kept.
    AssistantConversation big = conversation(QStringLiteral("c-big"), 1, 0);
    // Each text is longer than its limit: the title goes from 70 to 60 characters, the question
    // from 13000 to 12000 and the retry text from 4100 to 4000.
    big.title = QString(70, QLatin1Char('t'));
    AssistantStoredMessage asked = message(QStringLiteral("user"), QString(13000, QLatin1Char('q')));
    AssistantStoredMessage failed = message(QStringLiteral("assistant"), QStringLiteral("网络暂时没有恢复"), 1);
    failed.isError = true;
    // This flag and the retry attachments are not expected back after a round trip, while isError
    // and the shortened retry text are.
    failed.compactError = true;
    failed.retryMessage = QString(4100, QLatin1Char('r'));
    failed.retryAttachments.append(AssistantInputAttachment {});
    AssistantStoredMessage answered = message(QStringLiteral("assistant"), QStringLiteral("答"), 2);
    for (int i = 0; i < 5; ++i) {
        answered.memorySuggestions.append(memoryIdea(i));
    }
    // None of the 34 lines is completed and only the first has failed. 32 remain, and the failed
    // one is still at index 0, so the surplus is cut from the end, unlike messages, which lose
    // their oldest.
    for (int i = 0; i < 34; ++i) {
        answered.activities.append(AssistantActivity { QStringLiteral("步骤%1").arg(i), false, i == 0 });
    }
    answered.feedback = AssistantMessageFeedback::down;
    big.messages = { asked, failed, answered };
    const AssistantConversation stored = saveAndLoad({ big }).first();
    EXPECT_EQ(stored.title.size(), 60);
    ASSERT_EQ(stored.messages.size(), 3);
    EXPECT_EQ(stored.messages.at(0).content.size(), 12000);
    const AssistantStoredMessage& notice = stored.messages.at(1);
    EXPECT_TRUE(notice.isError);
    EXPECT_FALSE(notice.compactError);
    ASSERT_TRUE(notice.retryMessage);
    EXPECT_EQ(notice.retryMessage->size(), 4000);
    EXPECT_TRUE(notice.retryAttachments.isEmpty());
    const AssistantStoredMessage& kept = stored.messages.at(2);
    EXPECT_EQ(kept.memorySuggestions, answered.memorySuggestions.mid(0, 3));
    ASSERT_EQ(kept.activities.size(), 32);
    // A line still running when saved reads back completed; its failed flag stays.
    EXPECT_TRUE(kept.activities.at(0).completed);
    EXPECT_TRUE(kept.activities.at(0).failed);
    EXPECT_FALSE(kept.activities.at(1).failed);
    EXPECT_EQ(kept.feedback, AssistantMessageFeedback::down);
}

TEST_F(AssistantStoresTest, OnlyAValidSuggestionSetOfAnAnswerIsStored)
{
    // One ordinary choice followed by the other choice is enough to be kept. In the table one
    // entry alone is too few and six are too many, and two labels, or two messages, that differ
    // only in case count as duplicates.
    const QList<AssistantSuggestion> valid { choice(QStringLiteral("看作业"), QStringLiteral("我的作业")), kOther };
    struct Case {
        const char* what;
        QString role;
        QList<AssistantSuggestion> suggestions;
        bool kept;
    } cases[] = {
        { "two with the other choice last", QStringLiteral("assistant"), valid, true },
        { "labels differing only in case", QStringLiteral("assistant"),
            { choice(QStringLiteral("Plan"), QStringLiteral("a")), choice(QStringLiteral("plan"), QStringLiteral("b")),
                kOther },
            false },
        { "messages differing only in case", QStringLiteral("assistant"),
            { choice(QStringLiteral("A"), QStringLiteral("Go")), choice(QStringLiteral("B"), QStringLiteral("go")),
                kOther },
            false },
        { "exactly one", QStringLiteral("assistant"), { kOther }, false },
        { "the other choice not last", QStringLiteral("assistant"), { kOther, valid.first() }, false },
        { "six", QStringLiteral("assistant"),
            { choice("1", "1"), choice("2", "2"), choice("3", "3"), choice("4", "4"), choice("5", "5"), kOther },
            false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AssistantConversation withSuggestions = conversation(QStringLiteral("c"), 1, 1);
        AssistantStoredMessage answer = message(c.role, QStringLiteral("答"), 1);
        answer.suggestions = c.suggestions;
        withSuggestions.messages.append(answer);
        // Called directly, without a store, so a missing set is due to the bounding step and not
        // to a later failure in parsing.
        const AssistantConversation stored = boundedForStorage(withSuggestions);
        // A set that breaks a rule is neither repaired nor shortened: the answer keeps all of its
        // suggestions or none, and the answer itself stays.
        EXPECT_EQ(stored.messages.last().suggestions, c.kept ? c.suggestions : QList<AssistantSuggestion>());
    }
    // A question keeps neither kind of suggestion.
    AssistantStoredMessage asked = message(QStringLiteral("user"), QStringLiteral("问"));
    // This set is kept on an answer in the table above, so here the user role alone is the reason
    // for dropping it.
    asked.suggestions = valid;
    asked.memorySuggestions = { memoryIdea(1) };
    AssistantConversation withQuestion = conversation(QStringLiteral("c"), 1, 0);
    withQuestion.messages = { asked };
    const AssistantStoredMessage storedQuestion = boundedForStorage(withQuestion).messages.first();
    EXPECT_TRUE(storedQuestion.suggestions.isEmpty());
    EXPECT_TRUE(storedQuestion.memorySuggestions.isEmpty());
}

TEST_F(AssistantStoresTest, ConversationIsStoredInItsFixedForm)
{
    AssistantConversation c;
    c.id = QStringLiteral("local-1700000000000000-AbCdEfGh");
    c.title = QStringLiteral("新对话");
    c.createdAt = Instant::fromMicroseconds(1'700'000'000'000'000);
    // The number of fraction digits depends on the value: whole milliseconds are written with
    // three, as in .000Z, and finer times with six, as in .123456Z. Both have to read back as the
    // same instant.
    c.updatedAt = Instant::fromMicroseconds(1'700'000'000'123'456);
    c.branchGroupId = QStringLiteral("root");
    // Index 0 is a real branch point. It must appear in the stored text and not be left out as if
    // it were unset.
    c.branchedFromMessageIndex = 0;
    AssistantStoredMessage asked = message(QStringLiteral("user"), QStringLiteral("你好"));
    asked.createdAt = Instant::fromMicroseconds(1'700'000'000'500'000);
    c.messages = { asked };
    // Saved under a padded, capitalised owner but looked up below under the key of alice, so
    // ownerDigest has to give one key for both spellings.
    await(history.save(QStringLiteral("  Alice "), { c }));
    // The whole text is compared, so key order counts as well. The empty actions and suggestions
    // are written as arrays, while unset fields such as feedback and retryMessage do not appear at
    // all.
    EXPECT_EQ(preferences->values().value(historyKey()),
        QStringLiteral(R"([{"id":"local-1700000000000000-AbCdEfGh","title":"新对话",)"
                       R"("created_at":"2023-11-14T22:13:20.000Z","updated_at":"2023-11-14T22:13:20.123456Z",)"
                       R"("messages":[{"role":"user","content":"你好","created_at":"2023-11-14T22:13:20.500Z",)"
                       R"("actions":[],"suggestions":[]}],)"
                       R"("branch_group_id":"root","branched_from_message_index":0}])"));
    // The same account with other spaces and capitals reads the same value.
    EXPECT_EQ(await(history.load(QStringLiteral("ALICE"))), QList<AssistantConversation> { c });
}

TEST_F(AssistantStoresTest, RefusedWritesKeepTheStoredValueAndSaySo)
{
    // One accepted write for each store comes first, so the copy taken afterwards holds values
    // that a refused write could have damaged.
    await(history.save(kOwner, { conversation(QStringLiteral("c-1"), 1) }));
    await(thinking.save(kOwner, AssistantThinkingMode::high));
    await(memories.save(kOwner, {}));
    const auto before = preferences->values();
    preferences->setFailWrites(true);
    EXPECT_EQ(errorMessageOf([&] { await(history.save(kOwner, { conversation(QStringLiteral("c-2"), 2) })); }),
        QStringLiteral("无法保存Mirel本地历史。"));
    EXPECT_EQ(errorMessageOf([&] { await(thinking.save(kOwner, AssistantThinkingMode::low)); }),
        QStringLiteral("无法保存Mirel思考强度。"));
    EXPECT_EQ(errorMessageOf([&] { await(memories.save(kOwner, {})); }), QStringLiteral("无法保存Mirel记忆。"));
    EXPECT_EQ(preferences->values(), before);
    // The checks above compare message texts; this one pins the exception type. An exception of
    // another type passes the handler and fails the test.
    try {
        await(history.save(kOwner, {}));
        ADD_FAILURE() << "the refused write was reported as stored";
    } catch (const AssistantHistoryException&) {
    }
}

TEST_F(AssistantStoresTest, MemoryIsWrittenInItsFixedFormAndReadBackLeniently)
{
    AssistantMemoryEntry entry;
    entry.id = QStringLiteral("3f0c1c3e-9f7a-4d0b-8a51-0a2b3c4d5e6f");
    entry.content = QStringLiteral("周三早课");
    entry.createdAt = Instant::fromMicroseconds(1'700'000'000'000'000);
    // A single microsecond must survive: it is written as .000001Z, and the loaded entry has to
    // equal the saved one.
    entry.updatedAt = Instant::fromMicroseconds(1'700'000'000'000'001);
    entry.memoryType = QStringLiteral("instruction");
    entry.sourceId = QStringLiteral("mail:7");
    await(memories.save(kOwner, { entry }));
    EXPECT_EQ(preferences->values().value(memoryKey()),
        QStringLiteral(R"([{"id":"3f0c1c3e-9f7a-4d0b-8a51-0a2b3c4d5e6f","content":"周三早课",)"
                       R"("created_at":"2023-11-14T22:13:20.000Z","updated_at":"2023-11-14T22:13:20.000001Z",)"
                       R"("deleted":false,"memory_type":"instruction","source_id":"mail:7"}])"));
    EXPECT_EQ(await(memories.load(kOwner)), QList<AssistantMemoryEntry> { entry });

    // Only JSON true is deleted; an unknown type is a persona; a non-text source is none.
    const Json lenient { { "id", "m" }, { "content", "" }, { "created_at", "2024-01-01T00:00:00Z" },
        { "updated_at", "2024-01-02T00:00:00Z" }, { "deleted", "true" }, { "memory_type", "habit" },
        { "source_id", 5 } };
    const AssistantMemoryEntry read = AssistantMemoryEntry::fromJson(lenient);
    EXPECT_FALSE(read.deleted);
    EXPECT_EQ(read.memoryType, QStringLiteral("persona"));
    EXPECT_EQ(read.sourceId, QString());

    // A deletion leaves an entry behind. copyWith takes the content, update time and deleted flag
    // as arguments and carries id, creation time, type and source over, so the tombstone can still
    // be matched to the memory it replaces.
    const AssistantMemoryEntry tombstone = entry.copyWith(QString(), at(9), true);
    EXPECT_EQ(tombstone.id, entry.id);
    EXPECT_EQ(tombstone.createdAt, entry.createdAt);
    EXPECT_EQ(tombstone.memoryType, entry.memoryType);
    EXPECT_EQ(tombstone.sourceId, entry.sourceId);
    EXPECT_TRUE(tombstone.deleted);
    EXPECT_EQ(tombstone.updatedAt, at(9));
}

TEST_F(AssistantStoresTest, MemoryLoadFailsWholeOnAnythingMalformed)
{
    // deleted, memory_type and source_id are absent, which is no error; the variants below each
    // spoil one of the four fields that are present.
    const Json good { { "id", "m1" }, { "content", "早课" }, { "created_at", "2024-01-01T00:00:00.000Z" },
        { "updated_at", "2024-01-01T00:00:00.000Z" } };
    Json badTime = good;
    badTime["updated_at"] = "昨天";
    Json noTime = good;
    noTime.erase("created_at");
    Json emptyId = good;
    emptyId["id"] = "";
    Json numericContent = good;
    numericContent["content"] = 3;
    const QString unreadable = QStringLiteral("这台设备上的Mirel记忆无法读取。");
    // A list element that is no object is skipped, but an object with a bad field fails the entire
    // read: good beside a plain text gives 1 entry, good beside badTime gives the error and 0
    // entries.
    struct Case {
        const char* what;
        QString stored;
        QString error;
        qsizetype entries;
    } cases[] = {
        { "empty text", QString(), kNoError, 0 },
        { "a list with a non-object", dumpJsonText(Json::array({ good, "x" })), kNoError, 1 },
        { "not JSON", QStringLiteral("{"), unreadable, 0 },
        { "not an array", dumpJsonText(good), unreadable, 0 },
        { "a bad updated_at", dumpJsonText(Json::array({ good, badTime })), unreadable, 0 },
        { "a missing created_at", dumpJsonText(Json::array({ noTime })), unreadable, 0 },
        { "an empty id", dumpJsonText(Json::array({ emptyId })), unreadable, 0 },
        { "content that is no text", dumpJsonText(Json::array({ numericContent })), unreadable, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        preferences->seed(memoryKey(), c.stored);
        // If load throws, the assignment in the lambda is not reached and count keeps its 0, which
        // is what the failing cases expect.
        qsizetype count = 0;
        EXPECT_EQ(errorMessageOf([&] { count = await(memories.load(kOwner)).size(); }), c.error);
        EXPECT_EQ(count, c.entries);
    }
    // Only the first 100 are read, so a bad 101st does not matter; only 100 are written.
    Json many = Json::array();
    QList<AssistantMemoryEntry> entries;
    // The ids m0 to m99 fill the limit exactly, so the bad entry pushed after the loop is the
    // first one past it.
    for (int i = 0; i < 100; ++i) {
        Json item = good;
        item["id"] = QStringLiteral("m%1").arg(i).toStdString();
        many.push_back(item);
        entries.append(AssistantMemoryEntry::fromJson(item));
    }
    many.push_back(badTime);
    preferences->seed(memoryKey(), dumpJsonText(many));
    EXPECT_EQ(await(memories.load(kOwner)).size(), 100);
    entries.append(entries.first());
    await(memories.save(kOwner, entries));
    EXPECT_EQ(await(memories.load(kOwner)).size(), 100);
}

TEST_F(AssistantStoresTest, MemoryKeyHashesTheOwnerAsGiven)
{
    AssistantMemoryEntry entry = AssistantMemoryEntry::fromJson(Json { { "id", "m" }, { "content", "x" },
        { "created_at", "2024-01-01T00:00:00Z" }, { "updated_at", "2024-01-01T00:00:00Z" } });
    await(memories.save(kOwner, { entry }));
    EXPECT_TRUE(preferences->values().contains(memoryKey()));
    // The memory key hashes the spelling it is given, so another spelling finds an empty list and
    // not an error. Callers have to use one spelling of an owner throughout, while for history
    // both spellings lead to the same key.
    EXPECT_TRUE(await(memories.load(QStringLiteral(" Alice"))).isEmpty());
    EXPECT_EQ(assistantHistoryKey(QStringLiteral(" Alice")), historyKey());
    EXPECT_NE(assistantMemoryKey(QStringLiteral(" Alice")), memoryKey());
}

TEST_F(AssistantStoresTest, ThinkingModeReadsOlderWordsAndFallsBackToMedium)
{
    // The value under this key is a bare word, not JSON.
    const QString key = QStringLiteral("orvu.ai_assistant.thinking_mode.v1.") + ownerDigest(kOwner);
    struct Case {
        std::optional<QString> stored;
        AssistantThinkingMode mode;
    } cases[] = {
        { std::nullopt, AssistantThinkingMode::medium },
        { QString(), AssistantThinkingMode::medium },
        { QStringLiteral("low"), AssistantThinkingMode::low },
        { QStringLiteral("high"), AssistantThinkingMode::high },
        { QStringLiteral("simple"), AssistantThinkingMode::low },
        { QStringLiteral("deep"), AssistantThinkingMode::high },
        { QStringLiteral("turbo"), AssistantThinkingMode::medium },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or(QStringLiteral("<none>")).toStdString());
        preferences = std::make_shared<test::InMemoryPreferences>();
        if (c.stored) {
            preferences->seed(key, *c.stored);
        }
        // The value was seeded under the digest of alice, so low and high are found here only if
        // this padded, capitalised spelling gives the same key.
        EXPECT_EQ(await(thinking.load(QStringLiteral(" ALICE "))), c.mode);
    }
    // Saving writes the present word low, not the older simple, so an older value is replaced at
    // the next save.
    await(thinking.save(kOwner, AssistantThinkingMode::low));
    EXPECT_EQ(preferences->values().value(key), QStringLiteral("low"));
}

} // namespace
