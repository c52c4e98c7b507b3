/*
 * Pins how the assistant's records are read from JSON, checked and written back. Most tests feed a
 * table of JSON texts to a reader and compare the message of the FormatException it throws, with a
 * sentinel standing for acceptance, so the rule that refuses an input is tested along with the
 * refusal. Accepted records are then dumped and compared as exact text, which fixes trimming,
 * defaults, key order and omitted keys. The rest covers attachments that may not be sent and the
 * words that enumerations are read from.
 */
#include "models/assistant/assistant_models.h"

#include "support/error_message.h"

#include <gtest/gtest.h>

using namespace orvu;
using orvu::test::errorMessageOf;

namespace {

Json parse(const std::string& text) { return Json::parse(text); }

// Has to stay equal to what errorMessageOf returns when the call throws nothing, since the
// accepting rows compare against it.
const QString kNoError = QStringLiteral("<no error>");

AssistantSuggestion submit(const char* label, const char* message)
{
    return { QString::fromUtf8(label), QString::fromUtf8(message), false };
}

// The accepted shape of the free choice: this label, an empty message and the flag set. With kind
// other, another label or a non-blank message is refused.
const AssistantSuggestion kOther { QStringLiteral("其他"), QString(), true };

QString suggestionListError(const QList<AssistantSuggestion>& list)
{
    return errorMessageOf<FormatException>([&] { assistant_json::requireValidSuggestions(list); });
}

} // namespace

TEST(AssistantSuggestions, ReadingOneChoice)
{
    const QString invalid = QStringLiteral("Mirel建议选项格式无效。");
    // A label of 40 letters passes and 41 fails; a message of 300 passes and 301 fails. A blank
    // label or an absent kind is reported as a missing text field, while a blank message on a
    // submit choice is a format error. The label 其他 is reserved for kind other. Kind is matched
    // exactly, so a capital or a leading blank is refused, although blanks around label and
    // message are cut.
    struct Case {
        std::string json;
        QString expected;
    } cases[] = {
        { R"({"label":" 查作业 ","message":" 帮我看作业 ","kind":"submit"})", kNoError },
        { R"({"label":"其他","message":" ","kind":"other"})", kNoError },
        { R"({"label":"其他","message":"x","kind":"other"})", invalid },
        { R"({"label":"别的","message":"","kind":"other"})", invalid },
        { R"({"label":"其他","message":"x","kind":"submit"})", invalid },
        { R"({"label":"a","message":"","kind":"submit"})", invalid },
        { R"({"label":"a","message":"b","kind":"Submit"})", invalid },
        { R"({"label":"a","message":"b","kind":" submit"})", invalid },
        { R"({"label":"a","message":"b"})", QStringLiteral("Mirel服务响应缺少必要文本字段。") },
        { R"({"label":" ","message":"b","kind":"submit"})", QStringLiteral("Mirel服务响应缺少必要文本字段。") },
        { R"({"label":")" + std::string(41, 'x') + R"(","message":"b","kind":"submit"})", invalid },
        { R"({"label":")" + std::string(40, 'x') + R"(","message":")" + std::string(300, 'y') + R"(","kind":"submit"})",
            kNoError },
        { R"({"label":"a","message":")" + std::string(301, 'y') + R"(","kind":"submit"})", invalid },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            errorMessageOf<FormatException>([&] { (void)AssistantSuggestion::fromJson(parse(c.json)); }), c.expected)
            << c.json;
    }
    const auto read
        = AssistantSuggestion::fromJson(parse(R"({"label":" 查作业 ","message":" 帮我看 ","kind":"submit"})"));
    EXPECT_EQ(read, submit("查作业", "帮我看"));
    // Comparing the dumped text also fixes the key order: kind comes last here although it would
    // sort first.
    EXPECT_EQ(read.toJson().dump(), R"({"label":"查作业","message":"帮我看","kind":"submit"})");
    EXPECT_EQ(kOther.toJson().dump(), R"({"label":"其他","message":"","kind":"other"})");
}

TEST(AssistantSuggestions, AListIsEmptyOrTwoToFiveEndingWithTheFreeChoice)
{
    // The row with two free choices repeats a label as well, yet it expects the shape message, so
    // the shape rule has to win over the rule against repeats.
    const QString shape = QStringLiteral("Mirel建议选项格式无效。");
    const QString repeated = QStringLiteral("Mirel建议选项包含重复内容。");
    const auto a = submit("A", "do a");
    const auto b = submit("B", "do b");
    // Counts include the closing free choice: five means four ordinary choices plus kOther. The
    // row with kOther first has a legal length of two, so its position alone is at fault. The last
    // two rows keep one field distinct and let the other differ in case, Go against go, which
    // already counts as a repeat.
    struct Case {
        const char* what;
        QList<AssistantSuggestion> list;
        QString expected;
    } cases[] = {
        { "empty", {}, kNoError },
        { "one", { kOther }, shape },
        { "two", { a, kOther }, kNoError },
        { "five", { a, b, submit("C", "c"), submit("D", "d"), kOther }, kNoError },
        { "six", { a, b, submit("C", "c"), submit("D", "d"), submit("E", "e"), kOther }, shape },
        { "other not last", { kOther, a }, shape },
        { "two others", { kOther, kOther }, shape },
        { "labels differing in case", { submit("A", "x"), submit("a", "y"), kOther }, repeated },
        { "messages differing in case", { submit("A", "Go"), submit("B", "go"), kOther }, repeated },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(suggestionListError(c.list), c.expected) << c.what;
    }
}

TEST(AssistantMemorySuggestions, Reading)
{
    const QString invalid = QStringLiteral("Mirel记忆建议格式无效。");
    // The content limit applies after trimming: 1000 letters with a blank at each end make 1002
    // characters and pass, while 1001 bare letters fail. A status of the wrong JSON type gets the
    // text field message; an unknown or capitalised word gets the format message.
    struct Case {
        std::string json;
        QString expected;
    } cases[] = {
        { R"({"content":"喜欢早课"})", kNoError },
        { R"({"content":"x","status":"archived"})", invalid },
        { R"({"content":"x","status":"Saved"})", invalid },
        { R"({"content":"x","status":7})", QStringLiteral("Mirel服务响应文本字段格式无效。") },
        { R"({"content":"  "})", QStringLiteral("Mirel服务响应缺少必要文本字段。") },
        { R"({"content":" )" + std::string(1000, 'x') + R"( "})", kNoError },
        { R"({"content":")" + std::string(1001, 'x') + R"("})", invalid },
        { R"({"content":"x","memory_type":3})", QStringLiteral("Mirel服务响应文本字段格式无效。") },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorMessageOf<FormatException>([&] { (void)AssistantMemorySuggestion::fromJson(parse(c.json)); }),
            c.expected)
            << c.json.substr(0, 60);
    }

    // The type column is a JSON fragment with its own quotes, so the null row can pass the bare
    // literal. Unlike status, an unknown word is not refused here: fact, Episodic and null fall
    // back to persona.
    struct TypeCase {
        const char* type;
        const char* expected;
    } types[] = { { R"("episodic")", "episodic" }, { R"("instruction")", "instruction" }, { R"("fact")", "persona" },
        { R"("Episodic")", "persona" }, { "null", "persona" } };
    for (const TypeCase& t : types) {
        const auto read = AssistantMemorySuggestion::fromJson(
            parse(std::string(R"({"content":"x","memory_type":)") + t.type + "}"));
        EXPECT_EQ(read.memoryType, QString::fromLatin1(t.expected)) << t.type;
    }

    const auto read = AssistantMemorySuggestion::fromJson(
        parse(R"({"content":" 每周三有实验 ","status":"","memory_type":"episodic","source_id":"m-1"})"));
    EXPECT_EQ(read.status, AssistantMemorySuggestionStatus::pending);
    const auto saved = read.copyWith(QStringLiteral("每周四有实验"), AssistantMemorySuggestionStatus::saved);
    EXPECT_EQ(saved.toJson().dump(),
        R"({"content":"每周四有实验","status":"saved","memory_type":"episodic","source_id":"m-1"})");
    EXPECT_EQ(AssistantMemorySuggestion::fromJson(saved.toJson()), saved);
}

TEST(AssistantActivities, NetworkLostLineReadsAsFailedAndCompleted)
{
    // The label alone marks this record as failed: it has no failed key, and 读取课程 with the same
    // completed:false below does not read as failed. Outer blanks do not prevent the match.
    const auto lost
        = AssistantActivity::fromJson(parse(R"({"label":"  网络连接暂未恢复，已保留这轮问题 ","completed":false})"));
    EXPECT_TRUE(lost.failed);
    EXPECT_TRUE(lost.completed);
    EXPECT_EQ(lost.toJson().dump(), R"({"label":"网络连接暂未恢复，已保留这轮问题","failed":true})");
    EXPECT_EQ(AssistantActivity::fromJson(lost.toJson()), lost);

    // completed reads as true unless the JSON holds a real false, so the string no changes
    // nothing. failed:true forces completed to true even beside completed:false. The written
    // column shows that completed is omitted when true and failed when false.
    struct Case {
        std::string json;
        bool completed;
        bool failed;
        const char* written;
    } cases[] = {
        { R"({"label":"读取课程"})", true, false, R"({"label":"读取课程"})" },
        { R"({"label":"读取课程","completed":false})", false, false, R"({"label":"读取课程","completed":false})" },
        { R"({"label":"读取课程","completed":"no"})", true, false, R"({"label":"读取课程"})" },
        { R"({"label":"读取课程","completed":false,"failed":true})", true, true,
            R"({"label":"读取课程","failed":true})" },
    };
    for (const Case& c : cases) {
        const auto activity = AssistantActivity::fromJson(parse(c.json));
        EXPECT_EQ(activity.completed, c.completed) << c.json;
        EXPECT_EQ(activity.failed, c.failed) << c.json;
        EXPECT_EQ(activity.toJson().dump(), c.written) << c.json;
    }
    const auto running = AssistantActivity::fromJson(parse(R"({"label":"检索","completed":false})"));
    // copyWith without arguments is not a plain copy: an activity read with completed:false comes
    // back completed.
    EXPECT_EQ(running.copyWith(), (AssistantActivity { QStringLiteral("检索"), true, false }));

    const QString invalid = QStringLiteral("Mirel调用过程格式无效。");
    // Blank, numeric, absent and overlong labels share one message. The last entry has 159 letters
    // and two blanks, 161 characters in total, and is refused as well, so the length is taken
    // before trimming, unlike the memory content above.
    for (const std::string& bad : { std::string(R"({"label":" "})"), std::string(R"({"label":5})"), std::string("{}"),
             R"({"label":")" + std::string(161, 'x') + R"("})", R"({"label":")" + std::string(159, 'x') + R"(  "})" }) {
        EXPECT_EQ(errorMessageOf<FormatException>([&] { (void)AssistantActivity::fromJson(parse(bad)); }), invalid)
            << bad.substr(0, 40);
    }
}

TEST(AssistantStudyContexts, PagesAreDistinctPositiveAndSorted)
{
    const QString invalid = QStringLiteral("Mirel学业页范围格式无效。");
    // Pages must be JSON integers: 1.0 and the string 1 are refused, as are zero, a repeated page
    // and an empty list. Scope may have 32 characters but not 33, and not none. A missing type
    // shows up in the message as null.
    struct Case {
        std::string json;
        QString expected;
    } cases[] = {
        { R"({"type":"question","pages":[3,1,2],"scope":"p1-3"})", kNoError },
        { R"({"type":"question","pages":[1,1],"scope":"p1"})", invalid },
        { R"({"type":"question","pages":[0],"scope":"p0"})", invalid },
        { R"({"type":"question","pages":[1.0],"scope":"p1"})", invalid },
        { R"({"type":"question","pages":["1"],"scope":"p1"})", invalid },
        { R"({"type":"question","pages":[],"scope":"p"})", invalid },
        { R"({"type":"question","pages":[1],"scope":""})", invalid },
        { R"({"type":"question","pages":[1],"scope":")" + std::string(32, 's') + R"("})", kNoError },
        { R"({"type":"question","pages":[1],"scope":")" + std::string(33, 's') + R"("})", invalid },
        { R"({"type":"summary","pages":[1],"scope":"p1"})", QStringLiteral("不支持的学业记录类型：summary") },
        { R"({"pages":[1],"scope":"p1"})", QStringLiteral("不支持的学业记录类型：null") },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorMessageOf<FormatException>([&] { (void)AssistantStudyMessageContext::fromJson(parse(c.json)); }),
            c.expected)
            << c.json.substr(0, 70);
    }
    // Pages 1 to 121 are distinct, positive and in order, so their number is the sole reason for
    // refusal. The text is closed with ]} at the call.
    std::string many = R"({"type":"organization","scope":"all","pages":[)";
    for (int page = 1; page <= 121; ++page) {
        many += (page > 1 ? "," : "") + std::to_string(page);
    }
    EXPECT_EQ(
        errorMessageOf<FormatException>([&] { (void)AssistantStudyMessageContext::fromJson(parse(many + "]}")); }),
        invalid);

    const auto read
        = AssistantStudyMessageContext::fromJson(parse(R"({"type":"question","pages":[3,1,2],"scope":" p "})"));
    EXPECT_EQ(read.pages, (QList<qint64> { 1, 2, 3 }));
    // Scope keeps its blanks, unlike the labels and contents above, and writes them back.
    EXPECT_EQ(read.scope, QStringLiteral(" p "));
    EXPECT_EQ(read.toJson().dump(), R"({"type":"question","pages":[1,2,3],"scope":" p "})");
}

TEST(AssistantStudyDocuments, RaisingAndOptionalReadersAgree)
{
    const std::string key(64, 'a');
    struct Case {
        std::string json;
        bool valid;
    } cases[] = {
        { R"({"key":")" + key + R"(","title":" 讲义 ","source_url":" https://x/1 "})", true },
        { R"({"key":"","title":"讲义","source_url":"https://x/1"})", false },
        { R"({"key":")" + std::string(129, 'k') + R"(","title":"t","source_url":"u"})", false },
        { R"({"key":"k","title":"  ","source_url":"u"})", false },
        { R"({"key":"k","title":"t"})", false },
    };
    for (const Case& c : cases) {
        const Json json = parse(c.json);
        EXPECT_EQ(AssistantStudyDocument::tryFromJson(json).has_value(), c.valid) << c.json;
        EXPECT_EQ(errorMessageOf<FormatException>([&] { (void)AssistantStudyDocument::fromJson(json); }),
            c.valid ? kNoError : QStringLiteral("Mirel学业文件格式无效。"))
            << c.json;
    }
    // Builds a JSON string value, not an object. It has to end in the same FormatException rather
    // than in an error of the JSON library.
    EXPECT_EQ(errorMessageOf<FormatException>([] { (void)AssistantStudyDocument::fromJson(Json("doc")); }),
        QStringLiteral("Mirel学业文件格式无效。"));
}

TEST(AssistantAttachments, LocalFileReferencesNeverLeaveTheDevice)
{
    AssistantInputAttachment upload { QStringLiteral("report.pdf"), QStringLiteral("application/pdf"),
        QByteArray("%PDF"), std::nullopt, std::nullopt, QStringLiteral("/home/u/report.pdf"), 4 };
    EXPECT_TRUE(upload.isLocalFileReference());
    // The refusal is an AssistantStateError, not a FormatException: the record is well formed but
    // must not be written while it holds a path.
    EXPECT_EQ(errorMessageOf<AssistantStateError>([&] { (void)upload.toJson(); }),
        QStringLiteral("本机作业文件引用不能发送到Mirel服务。"));

    AssistantInputAttachment blankPath = upload;
    blankPath.localFilePath = QStringLiteral("  ");
    EXPECT_FALSE(blankPath.isLocalFileReference());
    EXPECT_EQ(
        blankPath.toJson().dump(), R"({"name":"report.pdf","mime_type":"application/pdf","data_base64":"JVBERg=="})");

    AssistantInputAttachment resource { QStringLiteral("a.png"), QStringLiteral("image/png"), QByteArray("ab"),
        QStringLiteral(" r1 "), 2 };
    EXPECT_TRUE(resource.isResourceReference());
    resource.resourceId = QStringLiteral(" ");
    EXPECT_FALSE(resource.isResourceReference());
    EXPECT_EQ((AssistantConversationMessage { QStringLiteral("user"), QStringLiteral("你好") }).toJson().dump(),
        R"({"role":"user","content":"你好"})");
}

TEST(AssistantEnumerations, WireWordsParseExactly)
{
    // Runs writer and parser against one another, so a source whose word the parser does not know,
    // or that shares its word with another source, fails here.
    for (const AssistantContextSource source : allAssistantContextSources()) {
        EXPECT_EQ(parseAssistantContextSource(wireName(source)), source);
    }
    EXPECT_EQ(allAssistantContextSources().size(), 16);
    EXPECT_EQ(wireName(allAssistantContextSources().last()), QStringLiteral("current_location"));
    EXPECT_EQ(errorMessageOf<FormatException>([] { (void)parseAssistantContextSource(QStringLiteral("Courses")); }),
        QStringLiteral("不支持的Mirel上下文来源：Courses"));

    // Five words for three modes: simple reads as low and deep as high.
    struct Mode {
        const char* word;
        AssistantThinkingMode mode;
    } modes[] = { { "low", AssistantThinkingMode::low }, { "simple", AssistantThinkingMode::low },
        { "medium", AssistantThinkingMode::medium }, { "high", AssistantThinkingMode::high },
        { "deep", AssistantThinkingMode::high } };
    for (const Mode& m : modes) {
        EXPECT_EQ(parseAssistantThinkingMode(QString::fromLatin1(m.word)), m.mode) << m.word;
    }
    EXPECT_EQ(errorMessageOf<FormatException>([] { (void)parseAssistantThinkingMode(QStringLiteral("High")); }),
        QStringLiteral("不支持的Mirel思考强度：High"));
    EXPECT_EQ(thinkingModeLabel(AssistantThinkingMode::medium), QStringLiteral("Medium"));

    EXPECT_EQ(parseAssistantConversationKind(std::nullopt), AssistantConversationKind::general);
    EXPECT_EQ(parseAssistantConversationKind(QString()), AssistantConversationKind::general);
    EXPECT_EQ(parseAssistantConversationKind(QStringLiteral("study")), AssistantConversationKind::study);
    EXPECT_EQ(errorMessageOf<FormatException>([] { (void)parseAssistantConversationKind(QStringLiteral("Study")); }),
        QStringLiteral("不支持的Mirel会话类型：Study"));
    // Empty feedback reads as no value, whereas an empty conversation kind above falls back to
    // general. Unknown words throw in both parsers.
    EXPECT_EQ(parseOptionalAssistantMessageFeedback(QString()), std::nullopt);
    EXPECT_EQ(parseOptionalAssistantMessageFeedback(QStringLiteral("down")), AssistantMessageFeedback::down);
    EXPECT_EQ(
        errorMessageOf<FormatException>([] { (void)parseOptionalAssistantMessageFeedback(QStringLiteral("like")); }),
        QStringLiteral("不支持的Mirel回复反馈：like"));
}
