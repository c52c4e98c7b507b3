/*
 * Checks how an AssistantAction is read from JSON, written back and copied, and what the tool
 * registry says about each kind. The helpers start from a small valid action and change or add
 * single keys, so a refusal can be traced to one field. Reading reports bad input by throwing a
 * FormatException, and the tables compare its message word for word, which makes the user-facing
 * texts part of what is tested. The registry tests then cover the wire names and the confirmation
 * rule.
 */
#include "models/assistant/assistant_action.h"
#include "models/assistant/assistant_tool_registry.h"

#include "support/error_message.h"

#include <gtest/gtest.h>

using namespace orvu;
using orvu::test::errorMessageOf;

namespace {

// What errorMessageOf gives when nothing was thrown, so valid and invalid input can share one
// table.
const QString kNoError = QStringLiteral("<no error>");

Json action(const char* type, Json extra = Json::object())
{
    Json json { { "type", type }, { "title", "动作" }, { "requires_confirmation", true } };
    // Extras are written last and replace a base key of the same name; this is how a row turns
    // requires_confirmation into a text.
    for (const auto& [key, value] : extra.items()) {
        json[key] = value;
    }
    return json;
}

Json listOf(Json item)
{
    // Pushing onto an explicit array gives a list of one whatever the item is. Braces around a
    // single JSON value can be taken as a copy of that value instead.
    Json list = Json::array();
    list.push_back(std::move(item));
    return list;
}

QString readError(const Json& json)
{
    // The parsed action is thrown away, as only the exception matters here.
    return errorMessageOf<FormatException>([&] { (void)AssistantAction::fromJson(json); });
}

} // namespace

// Sends nearly every key with values that are easy to lose, such as nulls, zeros and an empty
// scope, and expects them back in the same order. Spaces around the quiz answer B must survive,
// while those around its field name are trimmed.
TEST(AssistantActionJson, ReadThenWriteKeepsEveryKey)
{
    const Json sent = Json::parse(R"({
        "type":"update_ta_course","title":"改到周三","requires_confirmation":true,"target_id":null,
        "url":"https://www.campus.test/","recipient":null,"subject":"s","body":"b","place_query":null,
        "action_id":"a-1","session_owner":"Student","target_identity":"abc","mail_uid":5,"mail_folder":"inbox",
        "mailbox_uid_validity":9,"mail_part_id":"1.2","attachment_name":"a.pdf","course_file_scope":"",
        "ta_title":"助教课","ta_location":"T3","ta_weekday":3,"ta_start_minutes":0,"ta_end_minutes":690,
        "ta_repeat_type":"singleWeek","ta_week_start":"2024-03-04T00:00:00.000Z","ta_expected_entry_revision":0,
        "ta_expected_collection_revision":4,"notification_title":null,"notification_body":null,
        "notification_at":"2024-03-05T09:30:00+08:00","quiz_attempt_id":77,
        "quiz_responses":[{"slot":1,"field_name":" q1:answer ","value":" B "}]})");
    // The notification time 09:30 at +08:00 comes back as 01:30 UTC. The week start is already in
    // the written form and stays as it is.
    const AssistantAction read = AssistantAction::fromJson(sent);
    const Json written = read.toJson();
    Json expected = sent;
    // The only differences are the written forms: UTC instants and the trimmed field name.
    expected["notification_at"] = "2024-03-05T01:30:00.000Z";
    expected["quiz_responses"][0]["field_name"] = "q1:answer";
    // Comparing the dumped text checks the order of the keys as well as their values. Overwriting
    // existing keys in expected does not move them.
    EXPECT_EQ(written.dump(), expected.dump());
    // No expiry was sent, so the key is left out altogether, unlike target_id, which is written as
    // null.
    EXPECT_FALSE(written.contains("expires_at"));
    EXPECT_TRUE(written["target_id"].is_null());
    // Reading the written form again must give an equal action, so the changes of form happen once
    // and then stay put.
    EXPECT_EQ(AssistantAction::fromJson(written), read);
}

TEST(AssistantActionJson, AbsentFieldsAreNullTextsOrLeftOut)
{
    const AssistantAction read = AssistantAction::fromJson(action("open_app_tab"));
    // Absent texts are written as null, while absent numbers and times, such as mail_uid or
    // notification_at, have no key at all. The scope and the quiz answers have empty values of
    // their own and are written as an empty text and an empty list.
    EXPECT_EQ(read.toJson().dump(),
        R"({"type":"open_app_tab","title":"动作","requires_confirmation":true,"target_id":null,"url":null,)"
        R"("recipient":null,"subject":null,"body":null,"place_query":null,"action_id":null,"session_owner":null,)"
        R"("target_identity":null,"mail_folder":null,"mail_part_id":null,"attachment_name":null,)"
        R"("course_file_scope":"","ta_title":null,"ta_location":null,"ta_repeat_type":null,)"
        R"("notification_title":null,"notification_body":null,"quiz_responses":[]})");
}

// The scope means something to the batch download kind alone. There an absent or empty scope
// becomes all; on other kinds it must stay empty. The name is checked before the kind, so movies
// on compose_email is reported as an unknown scope, while media, a known one, is reported as not
// allowed there. Names are case-sensitive, hence the refusal of Media.
TEST(AssistantActionJson, CourseFileScope)
{
    struct Case {
        const char* type;
        Json scope; // null: absent
        QString expected;
        // Null for rows that must fail to read, since they have no written form to compare.
        const char* written;
    } cases[] = {
        { "compose_email", "", kNoError, "" },
        { "compose_email", nullptr, kNoError, "" },
        { "compose_email", "media", QStringLiteral("Mirel课程文件动作范围无效。"), nullptr },
        { "compose_email", "movies", QStringLiteral("不支持的课程文件范围：movies"), nullptr },
        { "batch_download_course_files", nullptr, kNoError, "all" },
        { "batch_download_course_files", "", kNoError, "all" },
        { "batch_download_course_files", "presentations_and_pdf", kNoError, "presentations_and_pdf" },
        { "batch_download_course_files", "Media", QStringLiteral("不支持的课程文件范围：Media"), nullptr },
    };
    for (const Case& c : cases) {
        Json json = action(c.type);
        // A null scope leaves the key out, so those rows test an absent key and not a null value.
        if (!c.scope.is_null()) {
            json["course_file_scope"] = c.scope;
        }
        EXPECT_EQ(readError(json), c.expected) << c.type << " " << c.scope.dump();
        if (c.written != nullptr) {
            EXPECT_EQ(AssistantAction::fromJson(json).toJson()["course_file_scope"], c.written) << c.type;
        }
    }
    // The scope is checked before the other fields: a bad title is not reached.
    Json both = action("open_course", { { "course_file_scope", "all" } });
    // Now two fields are wrong at once, and the message shows which check comes first.
    both["title"] = " ";
    EXPECT_EQ(readError(both), QStringLiteral("Mirel课程文件动作范围无效。"));
    EXPECT_EQ(displayLabel(AssistantCourseFileScope::presentationsAndPdf), QStringLiteral("演示文稿与 PDF 课件"));
}

// Rows differ from a valid action in a field or two, and the message shows which rule caught them.
// Zero is refused for mail_uid, and so is 3.0, which is a whole number but not written as an
// integer. For TA times a start of 0 is accepted, as the round trip above shows with an end of
// 690, so in the row with two zeros it is the end that fails. A time without a zone has a message
// of its own, apart from one that cannot be parsed.
TEST(AssistantActionJson, FieldRules)
{
    struct Case {
        Json json;
        QString expected;
    } cases[] = {
        { action("send_money"), QStringLiteral("不支持的Mirel动作：send_money") },
        { action("Open_App_Tab"), QStringLiteral("不支持的Mirel动作：Open_App_Tab") },
        { action("open_app_tab", { { "requires_confirmation", "yes" } }),
            QStringLiteral("Mirel服务响应布尔字段格式无效。") },
        { action("open_mail", { { "mail_uid", 0 } }), QStringLiteral("Mirel服务响应数字字段格式无效。") },
        { action("open_mail", { { "mail_uid", 3.0 } }), QStringLiteral("Mirel服务响应数字字段格式无效。") },
        { action("add_ta_course", { { "ta_start_minutes", 0 }, { "ta_end_minutes", 0 } }),
            QStringLiteral("Mirel服务响应数字字段格式无效。") },
        { action("open_page", { { "url", 12 } }), QStringLiteral("Mirel服务响应文本字段格式无效。") },
        { action("open_app_tab", { { "expires_at", "tomorrow" } }), QStringLiteral("Mirel服务响应时间字段格式无效。") },
        { action("schedule_notification", { { "notification_at", "2024-03-05T09:30:00" } }),
            QStringLiteral("Mirel服务响应时间字段缺少时区。") },
        { action("save_quiz_answers", { { "quiz_responses", Json::object() } }),
            QStringLiteral("Mirel服务响应列表格式无效。") },
        { action("save_quiz_answers", { { "quiz_responses", listOf(1) } }), QStringLiteral("Mirel服务响应格式无效。") },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readError(c.json), c.expected) << c.json.dump();
    }
}

// Tests both sides of each limit: slots run from 1 to 10000, field names may have up to 160
// characters and must not be blank after trimming, and values may have up to 4000. An empty value
// is a valid answer, but a missing value key is not. The slot 1.0 is refused because it is not an
// integer.
TEST(AssistantActionJson, QuizResponseBounds)
{
    const QString invalid = QStringLiteral("Mirel测验答案格式无效。");
    struct Case {
        Json response;
        QString expected;
    } cases[] = {
        { { { "slot", 1 }, { "field_name", "a" }, { "value", "" } }, kNoError },
        { { { "slot", 10000 }, { "field_name", std::string(160, 'f') }, { "value", std::string(4000, 'v') } },
            kNoError },
        { { { "slot", 0 }, { "field_name", "a" }, { "value", "x" } }, invalid },
        { { { "slot", 10001 }, { "field_name", "a" }, { "value", "x" } }, invalid },
        { { { "slot", 1.0 }, { "field_name", "a" }, { "value", "x" } }, invalid },
        { { { "slot", 1 }, { "field_name", "   " }, { "value", "x" } }, invalid },
        { { { "slot", 1 }, { "field_name", std::string(161, 'f') }, { "value", "x" } }, invalid },
        { { { "slot", 1 }, { "field_name", "a" }, { "value", std::string(4001, 'v') } }, invalid },
        { { { "slot", 1 }, { "field_name", "a" } }, invalid },
    };
    for (const Case& c : cases) {
        // The dump is cut to 80 characters, because some rows carry values of about 4000.
        EXPECT_EQ(readError(action("save_quiz_answers", { { "quiz_responses", listOf(c.response) } })), c.expected)
            << c.response.dump().substr(0, 80);
    }
}

TEST(AssistantActionJson, CopyWithChangesOnlyTheBindingFields)
{
    const AssistantAction read = AssistantAction::fromJson(
        action("delete_ta_course", { { "target_id", "old" }, { "ta_expected_entry_revision", 1 } }));
    const Instant expiry = Instant::fromUnixSeconds(1709251200);
    const AssistantInputAttachment file { "a.txt", "text/plain", "x" };
    // Designated initialisers must follow the order in which the members are declared, so a new
    // field has to be put in its proper place here.
    const AssistantAction bound = read.copyWith({ .expiresAt = expiry,
        .localAttachments = QList { file },
        .sessionOwner = QStringLiteral("student"),
        .taExpectedCollectionRevision = 4,
        .targetId = QStringLiteral("ta-1"),
        .targetIdentity = QStringLiteral("digest") });
    EXPECT_EQ(bound.expiresAt, expiry);
    EXPECT_EQ(bound.localAttachments, QList { file });
    EXPECT_EQ(bound.sessionOwner, QStringLiteral("student"));
    EXPECT_EQ(bound.taExpectedCollectionRevision, 4);
    // Not among the changes passed, so the value read from JSON must still be there.
    EXPECT_EQ(bound.taExpectedEntryRevision, 1);
    EXPECT_EQ(bound.targetId, QStringLiteral("ta-1"));
    EXPECT_EQ(bound.targetIdentity, QStringLiteral("digest"));
    // Puts the six changed fields back and compares the whole action, which would reveal a change
    // to any other field that equality covers.
    AssistantAction unchanged = bound;
    unchanged.expiresAt = read.expiresAt;
    unchanged.localAttachments = read.localAttachments;
    unchanged.sessionOwner = read.sessionOwner;
    unchanged.taExpectedCollectionRevision = read.taExpectedCollectionRevision;
    unchanged.targetId = read.targetId;
    unchanged.targetIdentity = read.targetIdentity;
    EXPECT_EQ(unchanged, read);
    // With no changes given, the copy equals its source: an unset change means keep the value, not
    // clear it.
    EXPECT_EQ(read.copyWith({}), read);
    // Local attachments are the application's own and never travel in JSON.
    EXPECT_EQ(AssistantAction::fromJson(bound.toJson()).localAttachments.size(), 0);
}

// Runs over all kinds, so one without a definition, or with the definition of another kind, is
// caught. The wire name must also lead back to the kind it came from, which fails if two kinds
// share a name.
TEST(AssistantToolRegistry, EveryKindHasADefinition)
{
    for (const AssistantActionType type : allAssistantActionTypes()) {
        EXPECT_EQ(AssistantToolRegistry::definitionFor(type).type, type) << wireName(type).toStdString();
        EXPECT_EQ(assistantActionTypeForWireName(wireName(type)), type);
    }
    // Fixes the number of kinds, so adding one needs a deliberate change here; the table of
    // binding cases counts to the same number.
    EXPECT_EQ(allAssistantActionTypes().size(), 23);
    EXPECT_EQ(
        enumText(AssistantActionType::openTaCourseManager), QStringLiteral("AssistantActionType.openTaCourseManager"));
}

// An action is refused when its kind needs confirmation but the action says it does not. Deleting
// mail with the flag false is stopped, with the flag true it passes, and opening a course passes
// either way.
TEST(AssistantToolRegistry, ConfirmationRule)
{
    const QString refused = QStringLiteral("Mirel返回了未声明确认要求的操作，已阻止执行。");
    struct Case {
        const char* type;
        bool declared;
        bool refusedExpected;
    } cases[] = {
        { "delete_mail", false, true },
        { "schedule_notification", false, true },
        { "delete_mail", true, false },
        { "open_course", false, false },
        // Declaring more care than the kind needs is harmless.
        { "open_course", true, false },
    };
    for (const Case& c : cases) {
        Json json = action(c.type);
        json["requires_confirmation"] = c.declared;
        // No value means the action may go on; otherwise the result holds the text to show. The
        // flag is read from the action, so the rule applies to what the service declared.
        const auto refusal = AssistantToolRegistry::confirmationRefusal(AssistantAction::fromJson(json));
        EXPECT_EQ(refusal.has_value(), c.refusedExpected) << c.type << c.declared;
        if (refusal) {
            EXPECT_EQ(*refusal, refused);
        }
    }
}
