/*
 * Tests how stored messages and conversations are read from JSON, checked, written back and
 * copied. Small helpers build a valid message or conversation and lay extra keys over it, so each
 * table row shows just what differs from a valid one. Broken content throws a FormatException with
 * a fixed message, and certain wrong types throw an AssistantTypeError. A conversation drops a
 * message that is merely malformed, but other faults end the whole read.
 */
#include "models/assistant/assistant_conversation.h"

#include "support/error_message.h"

#include <gtest/gtest.h>

using namespace orvu;
using orvu::test::errorMessageOf;

namespace {

// Stands in for a message when nothing was thrown, so that accepted and refused rows share one
// table and one comparison.
const QString kNoError = QStringLiteral("<no error>");
const QString kBadMessage = QStringLiteral("Mirel本地消息格式无效。");
const QString kBadContent = QStringLiteral("Mirel本地建议选项格式无效。");

// A valid assistant reply with extra laid over it.
Json reply(Json extra = Json::object())
{
    Json json { { "role", "assistant" }, { "content", "好的" }, { "created_at", "2024-03-01T00:00:00.000Z" } };
    for (const auto& [key, value] : extra.items()) {
        // Assigning replaces an existing key or adds a new one; it can't remove one. Passing
        // nullptr therefore stores a JSON null, which is how the "no time" row is made.
        json[key] = value;
    }
    return json;
}

Json question(Json extra = Json::object())
{
    Json json = reply(std::move(extra));
    // Set after the extra keys are applied, so a role passed in extra has no effect here; rows
    // that need another role use reply.
    json["role"] = "user";
    return json;
}

Json suggestion(const char* label, const char* message)
{
    return { { "label", label }, { "message", message }, { "kind", "submit" } };
}

// The closing choice, with a label of its own and an empty message. The suggestion lists that are
// accepted below end with it.
const Json kOther { { "label", "其他" }, { "message", "" }, { "kind", "other" } };

// Builds lists longer than the reader keeps, to test where it cuts them off.
Json repeated(const Json& item, int count)
{
    Json list = Json::array();
    for (int i = 0; i < count; ++i) {
        list.push_back(item);
    }
    return list;
}

// A valid general conversation: it has no kind key, and the reader takes that as general. The
// extra keys are applied last, as in reply, so they can overwrite the id, the title or the kind.
Json conversation(Json messages, Json extra = Json::object())
{
    Json json { { "id", "c-1" }, { "title", "作业" }, { "created_at", "2024-03-01T00:00:00.000Z" },
        { "updated_at", "2024-03-02T00:00:00.000Z" }, { "messages", std::move(messages) } };
    for (const auto& [key, value] : extra.items()) {
        json[key] = value;
    }
    return json;
}

// The braced 2 becomes a one-element list in Json, so pages is [2] and not the number 2.
const Json kStudyContext { { "type", "question" }, { "pages", { 2 } }, { "scope", "第2页" } };
const Json kStudyDocument { { "key", "doc" }, { "title", "讲义" }, { "source_url", "https://lms.campus.test/f.pdf" } };

} // namespace

TEST(AssistantStoredMessages, WhatAMessageMayCarry)
{
    // The rows fix which fields go together. Feedback, activities and the error flag belong to
    // replies, not questions. An error reply can't carry feedback or suggestions, and its retry
    // text must be a non-empty string: 4000 characters pass and 4001 don't. Two suggestions pass,
    // while one or six are refused, and so are labels that differ only in case, such as "A" and
    // "a". Unknown feedback and a bad suggestion have messages of their own.
    struct Case {
        const char* what;
        Json json;
        QString expected;
    } cases[] = {
        { "plain reply", reply(), kNoError },
        { "question", question(), kNoError },
        { "unknown role", reply({ { "role", "system" } }), kBadMessage },
        { "blank content", reply({ { "content", "  " } }), kBadMessage },
        { "no time", reply({ { "created_at", nullptr } }), kBadMessage },
        { "unparsable time", reply({ { "created_at", "yesterday" } }), kBadMessage },
        { "question with feedback", question({ { "feedback", "up" } }), kBadContent },
        { "question as error", question({ { "is_error", true } }), kBadContent },
        { "question with activities", question({ { "activities", { { { "label", "检索" } } } } }), kBadContent },
        { "reply with feedback", reply({ { "feedback", "down" } }), kNoError },
        { "unknown feedback", reply({ { "feedback", "meh" } }), QStringLiteral("不支持的Mirel回复反馈：meh") },
        { "compact without error", reply({ { "compact_error", true } }), kBadContent },
        { "error with feedback", reply({ { "is_error", true }, { "feedback", "up" } }), kBadContent },
        { "error with empty retry", reply({ { "is_error", true }, { "retry_message", "" } }), kBadContent },
        { "error with numeric retry", reply({ { "is_error", true }, { "retry_message", 4 } }), kBadContent },
        { "error with long retry", reply({ { "is_error", true }, { "retry_message", std::string(4001, 'x') } }),
            kBadContent },
        { "error with retry", reply({ { "is_error", true }, { "retry_message", std::string(4000, 'x') } }), kNoError },
        { "error with suggestions",
            reply({ { "is_error", true }, { "suggestions", { suggestion("A", "a"), kOther } } }), kBadContent },
        { "two suggestions", reply({ { "suggestions", { suggestion("A", "a"), kOther } } }), kNoError },
        { "one suggestion", reply({ { "suggestions", { kOther } } }), kBadContent },
        { "six suggestions",
            reply({ { "suggestions",
                { suggestion("A", "a"), suggestion("B", "b"), suggestion("C", "c"), suggestion("D", "d"),
                    suggestion("E", "e"), kOther } } }),
            kBadContent },
        { "labels in two cases", reply({ { "suggestions", { suggestion("A", "a"), suggestion("a", "b"), kOther } } }),
            kBadContent },
        { "a bad suggestion inside", reply({ { "suggestions", { suggestion("其他", "a"), kOther } } }),
            QStringLiteral("Mirel建议选项格式无效。") },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorMessageOf<FormatException>([&] { (void)AssistantStoredMessage::fromJson(c.json); }), c.expected)
            << c.what;
    }
    // A stored time that is not a text is a type error, which ends a conversation's read.
    EXPECT_THROW((void)AssistantStoredMessage::fromJson(reply({ { "created_at", 1709251200 } })), AssistantTypeError);
}

TEST(AssistantStoredMessages, ReadingKeepsTheFirstItemsAndMarksLostTurnsCompact)
{
    const Json memory { { "content", "喜欢早课" } };
    // Too many items are cut, not refused: 8 memory suggestions become 3 and 40 activities become
    // 32. Among the actions, the number 1 and the text "x" are skipped and the one proper action
    // stays.
    const auto read = AssistantStoredMessage::fromJson(reply({ { "memory_suggestions", repeated(memory, 8) },
        { "activities", repeated({ { "label", "检索" } }, 40) },
        { "actions",
            { 1, "x", { { "type", "open_app_tab" }, { "title", "去首页" }, { "requires_confirmation", false } } } } }));
    EXPECT_EQ(read.memorySuggestions.size(), 3);
    EXPECT_EQ(read.activities.size(), 32);
    EXPECT_EQ(read.actions.size(), 1);
    EXPECT_FALSE(read.compactError);

    // The input has no compact_error key, yet the error reply with a failed activity is read as
    // compact. The extra pair of braces around the activity makes a list of one object; without
    // it, the label and failed pairs would form a single object.
    const auto lost = AssistantStoredMessage::fromJson(reply({ { "is_error", true }, { "retry_message", "再问一次" },
        { "activities", { { { "label", "查询课程" }, { "failed", true } } } } }));
    EXPECT_TRUE(lost.compactError);
    EXPECT_TRUE(lost.canRetry());
    // Empty actions and suggestions are still written as [], while the empty memory suggestions
    // and the unset feedback leave no key.
    EXPECT_EQ(lost.toJson().dump(),
        R"({"role":"assistant","content":"好的","created_at":"2024-03-01T00:00:00.000Z","actions":[],"suggestions":[],)"
        R"("is_error":true,"compact_error":true,"retry_message":"再问一次","activities":[{"label":"查询课程","failed":true}]})");
    // The written form now includes compact_error, and reading it back gives an equal message, so
    // saving and loading again changes nothing.
    EXPECT_EQ(AssistantStoredMessage::fromJson(lost.toJson()), lost);

    const auto rated = AssistantStoredMessage::fromJson(reply({ { "feedback", "up" } }));
    // A copy without changes keeps the old feedback, as the third check shows, so an unset
    // feedback can't mean "remove it". Removing needs the separate clearFeedback flag.
    EXPECT_EQ(rated.copyWith({ .clearFeedback = true }).feedback, std::nullopt);
    EXPECT_EQ(rated.copyWith({ .feedback = AssistantMessageFeedback::down }).feedback, AssistantMessageFeedback::down);
    EXPECT_EQ(rated.copyWith({}).feedback, AssistantMessageFeedback::up);
}

TEST(AssistantConversations, ReadingDropsOneBadMessageButNotABadConversation)
{
    // Of four entries, the unknown role and the plain text are dropped, and the question and the
    // reply keep their order.
    const auto read = AssistantConversation::fromJson(
        conversation({ question(), reply({ { "role", "robot" } }), reply(), "not a message" }));
    // ASSERT, because the next line indexes the list.
    ASSERT_EQ(read.messages.size(), 2);
    EXPECT_TRUE(read.messages[0].isUser());
    EXPECT_EQ(read.kind, AssistantConversationKind::general);
    EXPECT_EQ(AssistantConversation::fromJson(read.toJson()), read);

    const QString badConversation = QStringLiteral("Mirel本地会话格式无效。");
    const QString badBranch = QStringLiteral("Mirel本地分支格式无效。");
    const QString badStudy = QStringLiteral("Mirel学业会话消息格式无效。");
    // Valid only inside a study conversation; the table uses it in both kinds.
    Json studyQuestion = question({ { "study_context", kStudyContext } });
    // These faults refuse the conversation as a whole. A study needs a document and a general
    // conversation must not have one; likewise, a question needs its study_context in the first
    // kind and may not have it in the second. That mismatch isn't treated like a bad role, which
    // would cost just the one message. An empty kind counts as general, but an empty branch group
    // is refused, and a branch index of 1.0 fails although it equals 1, because it isn't stored as
    // an integer.
    struct Case {
        const char* what;
        Json json;
        QString expected;
    } cases[] = {
        { "empty id", conversation(Json::array(), { { "id", "" } }), badConversation },
        { "no title", conversation(Json::array(), { { "title", nullptr } }), badConversation },
        { "messages not a list", conversation(Json::object()), badConversation },
        { "empty kind is general", conversation(Json::array(), { { "kind", "" } }), kNoError },
        { "unknown kind", conversation(Json::array(), { { "kind", "exam" } }),
            QStringLiteral("不支持的Mirel会话类型：exam") },
        { "empty branch group", conversation(Json::array(), { { "branch_group_id", "" } }), badBranch },
        { "negative branch index", conversation(Json::array(), { { "branched_from_message_index", -1 } }), badBranch },
        { "decimal branch index", conversation(Json::array(), { { "branched_from_message_index", 1.0 } }), badBranch },
        { "study without document", conversation(Json::array(), { { "kind", "study" } }), badBranch },
        { "study document as text", conversation(Json::array(), { { "kind", "study" }, { "study_document", "doc" } }),
            badBranch },
        { "general with document", conversation(Json::array(), { { "study_document", kStudyDocument } }), badBranch },
        { "bad document", conversation(Json::array(), { { "kind", "study" }, { "study_document", Json::object() } }),
            QStringLiteral("Mirel学业文件格式无效。") },
        { "study message without pages",
            conversation({ studyQuestion, question() }, { { "kind", "study" }, { "study_document", kStudyDocument } }),
            badStudy },
        { "general message with pages", conversation({ studyQuestion }), badStudy },
        { "study", conversation({ studyQuestion }, { { "kind", "study" }, { "study_document", kStudyDocument } }),
            kNoError },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorMessageOf<FormatException>([&] { (void)AssistantConversation::fromJson(c.json); }), c.expected)
            << c.what;
    }
    // The wrong type sits inside a message, yet the message isn't dropped as the unknown role was:
    // the error passes through and ends the read.
    EXPECT_THROW(
        (void)AssistantConversation::fromJson(conversation({ reply({ { "created_at", 5 } }) })), AssistantTypeError);
}

TEST(AssistantConversations, WrittenKeysAndCopies)
{
    // Sets every optional conversation field at once. Branch index 0 is valid, as it points at the
    // first message; the table above refuses -1.
    const auto study
        = AssistantConversation::fromJson(conversation({ question({ { "study_context", kStudyContext } }) },
            { { "kind", "study" }, { "study_document", kStudyDocument }, { "branch_group_id", "g" },
                { "branched_from_message_index", 0 } }));
    const Json written = study.toJson();
    std::string keys;
    for (const auto& [key, value] : written.items()) {
        keys += key + ",";
    }
    // The loop adds a comma after each key, hence the one at the end. Branch fields come before
    // kind, and the document is last.
    EXPECT_EQ(keys,
        "id,title,created_at,updated_at,messages,branch_group_id,branched_from_message_index,kind,"
        "study_document,");

    // 1709337600 is midnight UTC on 2 March 2024, the updated_at of the source conversation, so
    // this is one hour later and the copy's time has to differ from the original's.
    const Instant later = Instant::fromUnixSeconds(1709337600 + 3600);
    // The first argument is the new message list and replaces the old one, so empty braces mean no
    // messages, not unchanged ones. In the second argument, fields left out keep their old values.
    const auto copy = study.copyWith({}, { .title = QStringLiteral("新标题"), .updatedAt = later });
    EXPECT_TRUE(copy.messages.isEmpty());
    EXPECT_EQ(copy.title, QStringLiteral("新标题"));
    EXPECT_EQ(copy.updatedAt, later);
    // A copy keeps the branch marker, the kind and the document.
    EXPECT_EQ(copy.branchGroupId, QStringLiteral("g"));
    // The index survives although the copy has no messages left for it to point at; copyWith
    // doesn't tie the two together.
    EXPECT_EQ(copy.branchedFromMessageIndex, 0);
    EXPECT_EQ(copy.kind, AssistantConversationKind::study);
    EXPECT_EQ(copy.studyDocument, study.studyDocument);
}
