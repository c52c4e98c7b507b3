/*
 * Checks the records the assistant exchanges with its backend, the versioned snapshots of
 * memories, history and mail radar, the limits applied before an upload, and the transfer of study
 * documents. Plain tests cover parsing and trimming without a server, while those on the derived
 * fixture start with an enabled assistant and go through the service to the fake backend. A save
 * states the version it builds on and a successful one moves that version forward, so later saves
 * in a test depend on earlier ones. Builders at the top make conversations and radar items whose
 * size and age follow from their arguments.
 */
#include "remote_assistant_fixture.h"

#include "services/assistant/assistant_sync_bounds.h"

#include <gtest/gtest.h>

namespace orvu {
namespace {

using test::await;
using test::errorMessageOf;
using test::failureOf;
using test::FakeResponse;
using test::RemoteAssistantTest;

const QString user = test::assistantUser;

const QString pptx = QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.presentation");
// In lower case on purpose: the same key in upper case is refused further down.
const QString studyKey = QString(64, QLatin1Char('a'));

// Builds the JSON form of a conversation. Index sets the id and the update time, the other two
// arguments set how many messages it has and how long they are, which the trimming tests rely on.
Json conversationJson(int index, int messages = 2, int contentLength = 10)
{
    Json list = Json::array();
    for (int i = 0; i < messages; ++i) {
        // The message number leads the content, so a test can tell from the first characters which
        // messages survived a cut. Roles alternate, starting with the user.
        list.push_back({ { "role", i % 2 == 0 ? "user" : "assistant" },
            { "content", std::to_string(i) + ":" + std::string(contentLength, 'x') },
            { "created_at", "2026-12-01T00:00:00.000Z" } });
    }
    // A later index is a later update (up to an hour's worth).
    const std::string minute = (index < 10 ? "0" : "") + std::to_string(index);
    return { { "id", "c" + std::to_string(index) }, { "title", "t" }, { "created_at", "2026-12-01T00:00:00.000Z" },
        { "updated_at", "2026-12-01T08:" + minute + ":00.000Z" }, { "messages", std::move(list) } };
}

// Goes through fromJson, so the objects used by the tests have passed the same reading as data
// from the backend.
AssistantConversation conversation(int index, int messages = 2, int contentLength = 10)
{
    return AssistantConversation::fromJson(conversationJson(index, messages, contentLength));
}

// Builds an item that compares equal after a trip through the backend, which the snapshot test
// needs.
MailRadarItem radarItem(qint64 uid, const QString& summary = QStringLiteral("通知"))
{
    MailRadarItem item;
    // The key is made from the same 9 that is stored as the mailbox validity below, together with
    // the uid; the two places have to change together.
    item.key = MailRadarItem::keyFor(9, uid);
    item.uid = uid;
    item.mailboxUidValidity = 9;
    item.receivedAt = MailRadarTime::utc(Instant::fromUnixSeconds(1798761600));
    item.analyzedAt = item.receivedAt;
    item.updatedAt = item.analyzedAt; // read back as such when written without one
    item.summaryZh = summary;
    return item;
}

// Enables the assistant during construction, so each test here starts with consent and a device
// token.
class RemoteAssistantSyncTest : public RemoteAssistantTest {
protected:
    RemoteAssistantSyncTest() { enable(); }
    Json lastBody() { return backend.server().lastRequest()->json(); }
};

// Missing optional fields get defaults, but a field that is present with a bad value makes the
// whole record fail.
TEST(AssistantBackendRecords, Capabilities)
{
    // Leaves out the optional fields, so the expectations that follow show their defaults. The
    // source listed twice has to come out once.
    const Json minimal { { "available", true }, { "context_sources", { "courses", "courses" } },
        { "actions", Json::array() }, { "stores_conversation_content", false }, { "purchase_api_available", false } };
    const AssistantCapabilities read = AssistantCapabilities::fromJson(minimal);
    EXPECT_EQ(read.agentProtocolVersion, 0);
    EXPECT_EQ(read.agentMaxOutputTokens, 2000);
    EXPECT_EQ(read.agentExecutionBudgetSeconds, 480);
    EXPECT_EQ(read.contextSources, QStringList { QStringLiteral("courses") });
    const QList<AssistantThinkingMode> all
        = { AssistantThinkingMode::low, AssistantThinkingMode::medium, AssistantThinkingMode::high };
    EXPECT_EQ(read.thinkingModes, all);

    const QString numbers = QStringLiteral("Mirel服务能力数字字段格式无效。");
    const QString lists = QStringLiteral("Mirel服务能力列表格式无效。");
    // Limits are inclusive, as 4096 tokens pass while 5000 and 255 do not. A budget of 120.0 is
    // refused although it is a whole number, because it is stored as floating point.
    struct Case {
        const char* what;
        Json change;
        QString expected;
    } cases[] = {
        { "tokens at the top", { { "agent_max_output_tokens", 4096 } }, QStringLiteral("<no error>") },
        { "tokens above", { { "agent_max_output_tokens", 5000 } }, numbers },
        { "tokens below", { { "agent_max_output_tokens", 255 } }, numbers },
        { "budget as decimal", { { "agent_execution_budget_seconds", 120.0 } }, numbers },
        { "budget too long", { { "agent_execution_budget_seconds", 541 } }, numbers },
        { "total budget too small", { { "agent_total_token_budget", 9999 } }, numbers },
        { "protocol as text", { { "agent_protocol_version", "3" } },
            QStringLiteral("Mirel服务响应数字字段格式无效。") },
        { "sources not a list", { { "context_sources", "courses" } }, lists },
        { "an action not text", { { "actions", { "open_course", 3 } } }, lists },
        { "versions not text", { { "supported_context_versions", { 3 } } }, lists },
        { "unknown mode", { { "thinking_modes", { "low", "max" } } }, QStringLiteral("不支持的Mirel思考强度：max") },
        { "no availability", { { "available", nullptr } }, QStringLiteral("Mirel服务响应布尔字段格式无效。") },
    };
    for (const Case& c : cases) {
        // Starts from a fresh copy of the valid record, so the one changed field is the sole
        // reason for a failure.
        Json json = minimal;
        for (const auto& [key, value] : c.change.items()) {
            json[key] = value;
        }
        EXPECT_EQ(errorMessageOf<FormatException>([&] { (void)AssistantCapabilities::fromJson(json); }), c.expected)
            << c.what;
    }

    // Thinking modes are more forgiving than the other lists. The word simple, an empty list and a
    // value that is no list all give the full set. Known modes are reduced to one of each in
    // ascending order, so high, low, high becomes low, high. An unknown word such as max still
    // fails, as the table above shows.
    struct Modes {
        Json value;
        QList<AssistantThinkingMode> expected;
    } modes[] = {
        { { "simple" }, all },
        { Json::array(), all },
        { "high", all },
        { { "high", "low", "high" }, { AssistantThinkingMode::low, AssistantThinkingMode::high } },
    };
    for (const Modes& m : modes) {
        Json json = minimal;
        json["thinking_modes"] = m.value;
        EXPECT_EQ(AssistantCapabilities::fromJson(json).thinkingModes, m.expected) << m.value.dump();
    }
}

TEST(AssistantBackendRecords, Quota)
{
    // Here unlimited is the text true and not a boolean, and the remaining tokens are missing. The
    // first must read as false and the second as empty, so that odd data does not grant unlimited
    // use.
    Json quota { { "period_start", "2026-12-01T00:00:00Z" }, { "period_end", "2027-01-01T00:00:00Z" },
        { "credit_balance_tokens", 0 }, { "used_tokens", 5 }, { "reserved_tokens", 0 }, { "unlimited", "true" } };
    const AssistantQuota read = AssistantQuota::fromJson(quota);
    EXPECT_EQ(read.remainingTokens, std::nullopt);
    EXPECT_FALSE(read.unlimited);
    quota["unlimited"] = true;
    // A remaining amount of zero has to stay zero and not turn into a missing value.
    quota["remaining_tokens"] = 0;
    EXPECT_EQ(AssistantQuota::fromJson(quota), (AssistantQuota { 0, true }));
    quota["used_tokens"] = -1;
    EXPECT_EQ(errorMessageOf<FormatException>([&] { (void)AssistantQuota::fromJson(quota); }),
        QStringLiteral("Mirel服务响应数字字段格式无效。"));
}

// First the fake's own answers, then failures queued for one request each. A 500 puts the status
// into the text, a 503 has a text of its own, and an empty JSON list fails because an object is
// expected.
TEST_F(RemoteAssistantSyncTest, QuotaAndCapabilitiesComeFromTheBackend)
{
    EXPECT_EQ(await(service->loadQuota(user)).remainingTokens, 198800);
    EXPECT_EQ(await(service->loadCapabilities(user)).agentProtocolVersion, 3);
    struct Case {
        FakeResponse answer;
        QString expected;
    } cases[] = {
        { FakeResponse::withStatus(500), QStringLiteral("读取Mirel能力失败（HTTP 500）。") },
        { FakeResponse::withStatus(503), QStringLiteral("Mirel暂未配置完成，请稍后再试。") },
        { FakeResponse::ok("[]", "application/json"), QStringLiteral("Mirel服务响应格式无效。") },
    };
    for (const Case& c : cases) {
        backend.server().enqueue("GET", QStringLiteral("/v1/assistant/capabilities"), c.answer);
        EXPECT_EQ(failureOf(service->loadCapabilities(user)), c.expected);
    }
}

// Saves and reads back each of the three stores, then repeats the saves with an outdated version.
TEST_F(RemoteAssistantSyncTest, SnapshotsRoundTripWithTheirVersions)
{
    const QList<AssistantMemoryEntry> memories { AssistantMemoryEntry::fromJson(
        Json { { "id", "m1" }, { "content", "早课" }, { "created_at", "2024-01-01T00:00:00.000Z" },
            { "updated_at", "2024-01-02T00:00:00.000Z" } }) };
    // Version 0 stands for a store that has not been written yet, and the first accepted save
    // makes it 1.
    const AssistantMemorySnapshot saved = await(service->saveMemories(user, memories, 0));
    EXPECT_EQ(saved.version, 1);
    EXPECT_EQ(saved.entries, memories);
    EXPECT_EQ(await(service->loadMemories(user)), saved);

    const QList<MailRadarItem> items { radarItem(7) };
    EXPECT_EQ(await(service->saveMailRadar(0, items, user)).items, items);
    const auto history = await(service->saveHistory(user, { conversation(1) }, 0));
    // An ASSERT, because first() must not be called on an empty list.
    ASSERT_EQ(history.conversations.size(), 1);
    EXPECT_EQ(history.conversations.first(), conversation(1));

    // A stale version is another device's write: each store has its own conflict.
    struct Case {
        const char* what;
        // These lambdas are coroutines, and a coroutine reaches its captures through the lambda
        // object. Keeping the functions in the array makes that object outlive the running task.
        std::function<QCoro::Task<>()> save;
        QString expected;
    } conflicts[] = {
        { "memories", [&]() -> QCoro::Task<> { (void)co_await service->saveMemories(user, memories, 0); },
            QStringLiteral("Mirel记忆已在另一台设备更新，正在合并最新内容。") },
        { "history",
            [&]() -> QCoro::Task<> {
                QList<AssistantConversation> list;
                (void)co_await service->saveHistory(user, list, 0);
            },
            QStringLiteral("Mirel对话已在另一台设备更新，正在合并最新内容。") },
        { "radar", [&]() -> QCoro::Task<> { (void)co_await service->saveMailRadar(0, items, user); },
            QStringLiteral("邮件雷达已在另一台设备更新，正在合并最新结果。") },
    };
    // The saves above moved each store to version 1, so passing 0 again is stale in all three
    // cases.
    for (const Case& c : conflicts) {
        EXPECT_EQ(failureOf<AiAssistantException>(c.save()), c.expected) << c.what;
    }
    // The loop checks the texts through the common exception type; these lines check that each
    // store also raises its own type.
    EXPECT_THROW(await(service->saveMemories(user, memories, 0)), AiAssistantMemoryConflictException);
    EXPECT_THROW(await(service->saveHistory(user, {}, 0)), AiAssistantHistoryConflictException);
    EXPECT_THROW(await(service->saveMailRadar(0, items, user)), AiAssistantMailRadarConflictException);
}

// Single broken entries are dropped and the rest is kept, while a broken envelope around them
// fails the whole load.
TEST_F(RemoteAssistantSyncTest, SnapshotAnswersAreReadLeniently)
{
    Json conversations = Json::array();
    for (int i = 0; i < 40; ++i) {
        conversations.push_back(conversationJson(i));
    }
    // Two entries that cannot be read, a bare text and an object with an empty id. They must not
    // spoil the 40 good ones.
    conversations.push_back("not a conversation");
    conversations.push_back({ { "id", "" } });
    backend.history = { 5, conversations };
    const AssistantHistorySnapshot history = await(service->loadHistory(user));
    EXPECT_EQ(history.version, 5);
    ASSERT_EQ(history.conversations.size(), 36);
    // The 36 most recently updated, newest first.
    EXPECT_EQ(history.conversations.first().id, QStringLiteral("c39"));
    // The 40 good conversations run from c0 to c39; keeping 36 drops the four oldest, c0 to c3.
    EXPECT_EQ(history.conversations.last().id, QStringLiteral("c4"));

    Json entries = Json::array();
    for (int i = 0; i < 120; ++i) {
        // Each tenth entry is a bare number, so 12 of the 120 are broken and 108 can be read. The
        // limit then cuts those to 100. Were the limit applied before the broken ones are dropped,
        // fewer than 100 would remain.
        entries.push_back(i % 10 == 0
                ? Json(i)
                : Json { { "id", std::to_string(i) }, { "content", "" }, { "created_at", "2024-01-01T00:00:00.000Z" },
                    { "updated_at", "2024-01-01T00:00:00.000Z" } });
    }
    backend.memories = { 2, entries };
    EXPECT_EQ(await(service->loadMemories(user)).entries.size(), 100);

    // The envelope is read strictly: a negative version, a missing list, and a version of 1.0,
    // which is floating point and not an integer.
    struct Case {
        const char* route;
        Json body;
        std::function<QCoro::Task<>()> load;
        QString expected;
    } cases[] = {
        { "/v1/assistant/memories", { { "version", -1 }, { "entries", Json::array() } },
            [&]() -> QCoro::Task<> { (void)co_await service->loadMemories(user); },
            QStringLiteral("Mirel记忆同步响应格式无效。") },
        { "/v1/assistant/history", { { "version", 1 } },
            [&]() -> QCoro::Task<> { (void)co_await service->loadHistory(user); },
            QStringLiteral("Mirel对话同步响应格式无效。") },
        { "/v1/assistant/mail-radar/snapshot", { { "version", 1.0 }, { "items", Json::array() } },
            [&]() -> QCoro::Task<> { (void)co_await service->loadMailRadar(user); },
            QStringLiteral("邮件雷达同步响应格式无效。") },
    };
    for (const Case& c : cases) {
        backend.server().enqueue("GET", QString::fromLatin1(c.route), FakeResponse::json(c.body));
        EXPECT_EQ(failureOf(c.load()), c.expected) << c.route;
    }
}

// Covers the limits on counts first, with messages short enough that the byte limit plays no part,
// and then the byte limit with long ones.
TEST(AssistantSyncBounds, HistoryIsCutToItsLimits)
{
    QList<AssistantConversation> many;
    for (int i = 0; i < 40; ++i) {
        many.append(conversation(i, 45));
    }
    // The title has 70 characters of three UTF-8 bytes each. A limit counted in bytes would leave
    // far fewer than the 60 characters expected below.
    AssistantConversation titled = many[3];
    titled.title = QString(70, QChar(0x8bfe));
    many[3] = titled;
    const Json sent = assistantHistoryUploadJson(many);
    ASSERT_EQ(sent.size(), 36u);
    // The first 36 given, newest first, each with its last 40 messages.
    EXPECT_EQ(sent[0]["id"], "c35");
    EXPECT_EQ(sent[35]["id"], "c0");
    EXPECT_EQ(sent[0]["messages"].size(), 40u);
    // Of 45 messages numbered 0 to 44 the last 40 stay, so the first one left is number 5.
    EXPECT_EQ(sent[0]["messages"][0]["content"].get<std::string>().substr(0, 2), "5:");
    // The upload is in reverse order with c35 at index 0, so the conversation c3 with the long
    // title is at index 35 - 3 = 32.
    EXPECT_EQ(toQString(sent[32]["title"].get<std::string>()).size(), 60);

    // One large conversation loses its oldest messages until the list fits in 480 KiB.
    const Json large = assistantHistoryUploadJson({ conversation(1, 40, 20000) });
    EXPECT_LE(dumpJson(large).size(), 491520);
    const auto kept = large[0]["messages"].size();
    // A message takes a little over 20000 bytes. 24 of them come to about 482000 and fit in
    // 491520, a 25th would not. The 16 oldest are gone, so the first one left is number 16.
    EXPECT_EQ(kept, 24u);
    EXPECT_EQ(large[0]["messages"][0]["content"].get<std::string>().substr(0, 3), "16:");

    // Messages go from the last conversation first, then conversations from the end.
    const Json two = assistantHistoryUploadJson({ conversation(2, 30, 10000), conversation(1, 30, 10000) });
    EXPECT_LE(dumpJson(two).size(), 491520);
    EXPECT_EQ(two[0]["messages"].size(), 30u);
    EXPECT_LT(two[1]["messages"].size(), 30u);
    // The result may fall short of the limit by no more than about one message of 10000
    // characters. This shows that no more messages were dropped than needed.
    EXPECT_GT(dumpJson(two).size(), 491520 - 10100);
}

// The count limit is tried with small items, one more than the 1000 allowed, and the byte limit
// with large ones.
TEST(AssistantSyncBounds, RadarItemsAreCutByCountThenSize)
{
    QList<MailRadarItem> items;
    for (int i = 0; i < 1001; ++i) {
        items.append(radarItem(i));
    }
    EXPECT_EQ(mailRadarUploadJson(items).size(), 1000u);
    QList<MailRadarItem> large;
    for (int i = 0; i < 100; ++i) {
        // A hundred items of over 40000 bytes make about 4 MB, so the limit of 1945600 bytes
        // leaves room for 48 at most.
        large.append(radarItem(i, QString(40000, QLatin1Char('x'))));
    }
    const Json sent = mailRadarUploadJson(large);
    EXPECT_LE(dumpJson(sent).size(), 1945600);
    // Falling short by more than about one item would mean that too many were cut.
    EXPECT_GT(dumpJson(sent).size(), 1945600 - 40100);
    // The uids count up from 0, so the last one equals the size minus one if the cut came off the
    // end and left no gap.
    EXPECT_EQ(sent.back()["uid"], qint64(sent.size()) - 1);
}

// A 422 for a history with newer fields makes the service repeat the save without them and
// remember that choice. A caller sees a single successful save.
TEST_F(RemoteAssistantSyncTest, AnOlderBackendGetsTheLegacyHistoryFormOnceAndFromThenOn)
{
    // One failed reply that carries both newer fields, compact_error on the message and failed on
    // its activity, next to older ones that have to survive.
    Json lostJson = conversationJson(1, 0);
    lostJson["messages"] = Json::array(
        { Json { { "role", "assistant" }, { "content", "网络中断" }, { "created_at", "2026-12-01T00:00:00.000Z" },
            { "is_error", true }, { "compact_error", true }, { "retry_message", "再问" },
            { "activities", Json::array({ Json { { "label", "查询" }, { "failed", true } } }) } } });
    const AssistantConversation lost = AssistantConversation::fromJson(lostJson);
    const QString path = QStringLiteral("/v1/assistant/history");
    // Answers the first attempt alone; the repeated one reaches the fake's own handler and is
    // stored.
    backend.server().enqueue("PUT", path, FakeResponse::json({ { "detail", "unsupported" } }, 422));
    EXPECT_EQ(await(service->saveHistory(user, { lost }, 0)).version, 1);
    const QList<test::FakeRequest> puts = backend.server().requestsTo(path, "PUT");
    ASSERT_EQ(puts.size(), 2);
    const Json full = puts[0].json()["conversations"][0]["messages"][0];
    const Json legacy = puts[1].json()["conversations"][0]["messages"][0];
    EXPECT_TRUE(full.contains("compact_error"));
    EXPECT_FALSE(legacy.contains("compact_error"));
    EXPECT_FALSE(legacy["activities"][0].contains("failed"));
    EXPECT_EQ(legacy["retry_message"], "再问");
    // The repeat is still the same save, so it has to state the same expected version as the
    // refused attempt.
    EXPECT_EQ(puts[1].json()["expected_version"], 0);

    // From then on the legacy form goes first.
    (void)await(service->saveHistory(user, { lost }, 1));
    EXPECT_FALSE(lastBody()["conversations"][0]["messages"][0].contains("compact_error"));
    // Two requests from the first save and one from this save, so the full form was not tried
    // again.
    EXPECT_EQ(backend.server().requestsTo(path, "PUT").size(), 3);

    // Without the newer fields, a 422 is just a failure.
    const auto fresh = makeService();
    backend.server().enqueue("PUT", path, FakeResponse::json({ { "detail", "unsupported" } }, 422));
    EXPECT_EQ(
        failureOf(fresh->saveHistory(user, { conversation(2) }, 2)), QStringLiteral("同步Mirel对话失败（HTTP 422）。"));
    // One more request and no repeat: this conversation has no newer fields, so the legacy form
    // would send the same content again.
    EXPECT_EQ(backend.server().requestsTo(path, "PUT").size(), 4);
}

// Uploads are checked locally before anything is sent, and downloads are checked again on arrival,
// so neither direction relies on the other side's checks.
TEST_F(RemoteAssistantSyncTest, StudyDocuments)
{
    const QByteArray pdf = QByteArray("%PDF-1.7\n") + QByteArray(100, 'p');
    const QByteArray zip = QByteArray("PK\x03\x04", 4) + QByteArray(100, 'z');
    // The path case is also 64 characters long, three for the prefix and 61 from the key, so the
    // length is right and the characters have to give it away. A title may have blanks around it
    // but not consist of them, and 181 characters are too many.
    struct Case {
        const char* what;
        QByteArray bytes;
        QString key;
        QString type;
        QString title;
        QString expected;
    } cases[] = {
        { "pdf", pdf, studyKey, QStringLiteral("application/pdf"), QStringLiteral(" 讲义 "),
            QStringLiteral("<no error>") },
        { "pptx", zip, studyKey, pptx, QStringLiteral("slides"), QStringLiteral("<no error>") },
        { "pdf starting PK", zip, studyKey, QStringLiteral("application/pdf"), QStringLiteral("x"),
            QStringLiteral("学业文件内容与文件类型不一致。") },
        { "empty", QByteArray(), studyKey, QStringLiteral("application/pdf"), QStringLiteral("x"),
            QStringLiteral("学业文件需要介于 1 字节至 64 MB。") },
        { "word", pdf, studyKey, QStringLiteral("application/msword"), QStringLiteral("x"),
            QStringLiteral("学业模式目前只支持 PDF 与 PPTX。") },
        { "upper-case key", pdf, studyKey.toUpper(), QStringLiteral("application/pdf"), QStringLiteral("x"),
            QStringLiteral("学业文件标识无效。") },
        { "path in key", pdf, QStringLiteral("../") + studyKey.left(61), QStringLiteral("application/pdf"),
            QStringLiteral("x"), QStringLiteral("学业文件标识无效。") },
        { "blank title", pdf, studyKey, QStringLiteral("application/pdf"), QStringLiteral("  "),
            QStringLiteral("学业文件名称无效。") },
        { "long title", pdf, studyKey, QStringLiteral("application/pdf"), QString(181, QLatin1Char('t')),
            QStringLiteral("学业文件名称无效。") },
    };
    for (const Case& c : cases) {
        // Cleared for each case, so the check below sees requests of this case alone.
        backend.server().clearLog();
        EXPECT_EQ(failureOf(service->uploadStudyDocument(c.bytes, c.key, c.type, c.title, user)), c.expected) << c.what;
        // A refused document must cause no traffic at all, not even an enrolment.
        if (c.expected != QStringLiteral("<no error>")) {
            EXPECT_TRUE(backend.server().requests().isEmpty()) << c.what;
        }
    }
    // Both accepted uploads used the same key, so the second replaced the first and the slides are
    // what is stored.
    const auto stored = backend.documents.value(studyKey);
    EXPECT_EQ(stored.contentType, pptx.toUtf8());
    EXPECT_EQ(
        stored.title, QByteArray("slides").toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));

    const auto copy = await(service->downloadStudyDocument(studyKey, user));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->bytes, zip);
    EXPECT_EQ(copy->contentType, pptx);
    // A document the backend does not have is an empty result and not an error.
    EXPECT_EQ(await(service->downloadStudyDocument(QString(64, QLatin1Char('b')), user)), std::nullopt);

    // The stored type has capital letters and a parameter; the service has to reduce it to the
    // plain lower-case type before comparing.
    backend.documents.insert(studyKey, { pdf, "Application/PDF; x=y", {} });
    EXPECT_EQ(await(service->downloadStudyDocument(studyKey, user))->contentType, QStringLiteral("application/pdf"));
    // A success status is not enough: the type has to be a supported one and the first bytes have
    // to agree with it.
    struct Answer {
        FakeResponse response;
        QString expected;
    } answers[] = {
        { FakeResponse::ok(pdf, "text/plain"), QStringLiteral("远端学业文件类型无效。") },
        { FakeResponse::ok(zip, "application/pdf"), QStringLiteral("学业文件内容与文件类型不一致。") },
        { FakeResponse::withStatus(500), QStringLiteral("读取学业文件失败（HTTP 500）。") },
    };
    for (const Answer& a : answers) {
        backend.server().enqueue("GET", QStringLiteral("/v1/assistant/study/documents/") + studyKey, a.response);
        EXPECT_EQ(failureOf(service->downloadStudyDocument(studyKey, user)), a.expected);
    }
    const QString path = QStringLiteral("/v1/assistant/study/documents/") + studyKey;
    backend.server().enqueue("PUT", path, FakeResponse::withStatus(413));
    EXPECT_EQ(failureOf(service->uploadStudyDocument(
                  pdf, studyKey, QStringLiteral("application/pdf"), QStringLiteral("x"), user)),
        QStringLiteral("学业文件已超过远端存储限制。"));

    // A revoked token is repaired once, then the transfer is sent again.
    backend.revokeTokens();
    EXPECT_EQ(failureOf(service->uploadStudyDocument(
                  pdf, studyKey, QStringLiteral("application/pdf"), QStringLiteral("x"), user)),
        QStringLiteral("<no error>"));
    // The log was last cleared in the table above. Since then came the upload answered with 413,
    // the one refused for its revoked token, and its repeat after the new enrolment.
    EXPECT_EQ(backend.server().requestsTo(path, "PUT").size(), 3);
}

// Tries the size limit from both sides, with exactly 64 MiB and with one byte more.
TEST_F(RemoteAssistantSyncTest, StudyDocumentsUpTo64MiB)
{
    QByteArray bytes(67108864, 'p');
    // Overwrites the first five bytes without changing the length, so the document has a PDF
    // header and stays exactly at the limit.
    bytes.replace(0, 5, "%PDF-");
    EXPECT_EQ(failureOf(service->uploadStudyDocument(
                  bytes, studyKey, QStringLiteral("application/pdf"), QStringLiteral("x"), user)),
        QStringLiteral("<no error>"));
    // The stored size shows that the body arrived whole, not just that the upload reported no
    // error.
    EXPECT_EQ(backend.documents.value(studyKey).bytes.size(), 67108864);
    bytes.append('p');
    EXPECT_EQ(failureOf(service->uploadStudyDocument(
                  bytes, studyKey, QStringLiteral("application/pdf"), QStringLiteral("x"), user)),
        QStringLiteral("学业文件需要介于 1 字节至 64 MB。"));
}

} // namespace
} // namespace orvu
