/*
 * Translates proposed actions between JSON and typed records, and enumerators into their wire,
 * display and debug texts. Constant tables indexed by enumerator value drive the text conversions,
 * and the reverse lookups scan the same tables. Reading settles the action type and its file scope
 * first, because they decide whether the rest is worth reading, then fills the optional fields and
 * throws FormatException at the first fault. Writing mirrors the same keys, and copyWith yields an
 * altered copy without touching the original.
 */
#include "models/assistant/assistant_action.h"

#include <array>

namespace orvu {

using namespace assistant_json;

namespace {

// The two spellings of one action type: wire is the text in the JSON, member is the enumerator's
// own name as used by enumText.
struct TypeName {
    const char* wire;
    const char* member;
};

// Row order must equal the order of the enumerators, since rows are found by the enumerator's
// value and scan positions are cast back to it. For example, showCampusPlace has value 6 and row 6
// holds "show_campus_place". Two swapped rows would still compile but turn one action into
// another, so a new enumerator needs its row at the same position and a larger array size.
constexpr std::array<TypeName, 23> kTypeNames { {
    { "compose_email", "composeEmail" },
    { "submit_assignment", "submitAssignment" },
    { "open_page", "openPage" },
    { "open_assignment", "openAssignment" },
    { "open_course", "openCourse" },
    { "open_mail", "openMail" },
    { "show_campus_place", "showCampusPlace" },
    { "prepare_course_pack", "prepareCoursePack" },
    { "download_attachment", "downloadAttachment" },
    { "batch_download_course_files", "batchDownloadCourseFiles" },
    { "upload_assignment_file", "uploadAssignmentFile" },
    { "start_quiz_attempt", "startQuizAttempt" },
    { "save_quiz_answers", "saveQuizAnswers" },
    { "submit_quiz_attempt", "submitQuizAttempt" },
    { "delete_mail", "deleteMail" },
    { "restore_mail", "restoreMail" },
    { "open_app_tab", "openAppTab" },
    { "open_official_system", "openOfficialSystem" },
    { "open_ta_course_manager", "openTaCourseManager" },
    { "add_ta_course", "addTaCourse" },
    { "update_ta_course", "updateTaCourse" },
    { "delete_ta_course", "deleteTaCourse" },
    { "schedule_notification", "scheduleNotification" },
} };

// Adds a label for the user to the two spellings. The label is not ASCII, which is why it is
// converted with fromUtf8 while the others go through Latin-1.
struct ScopeName {
    const char* wire;
    const char* member;
    const char* label;
};

// Indexed by enumerator value like the action types, so the same rule on row order holds.
constexpr std::array<ScopeName, 6> kScopeNames { {
    { "all", "all", "全部文件" },
    { "presentations", "presentations", "演示文稿" },
    { "presentations_and_pdf", "presentationsAndPdf", "演示文稿与 PDF 课件" },
    { "documents", "documents", "文档" },
    { "media", "media", "音视频" },
    { "archives", "archives", "压缩包" },
} };

// This table and the two below also follow their enumerations' order. They hold member names only,
// as these enumerations have no wire form here.
constexpr std::array<const char*, 3> kRiskNames { "low", "medium", "high" };
constexpr std::array<const char*, 11> kBindingNames { "none", "timelineItem", "orvuHttpsUrl", "course", "mail",
    "mailAttachment", "campusPlace", "appTab", "officialSystem", "taCourseEntry", "taCourseCollection" };
constexpr std::array<const char*, 3> kModeNames { "handoff", "executeInApp", "unsupported" };

// Being noreturn, it lets callers use an optional or pointer straight after the check that rejects
// its absence.
[[noreturn]] void reject(const QString& message) { throw FormatException(message); }

// Tests presence, not the number: a start minute of 0 is written, while an absent one leaves no
// key at all.
void putInteger(Json& json, const char* key, const std::optional<qint64>& value)
{
    if (value) {
        json[key] = *value;
    }
}

void putInstant(Json& json, const char* key, const std::optional<Instant>& value)
{
    if (value) {
        json[key] = instantJson(*value);
    }
}

} // namespace

const QList<AssistantActionType>& allAssistantActionTypes()
{
    // Built once, on the first call, and shared by reference afterwards. The size comes from the
    // name table, so a type without a row there would be left out of the list.
    static const QList<AssistantActionType> all = [] {
        QList<AssistantActionType> types;
        for (size_t i = 0; i < kTypeNames.size(); ++i) {
            types.append(AssistantActionType(i));
        }
        return types;
    }();
    return all;
}

// The bounds-checked at() throws std::out_of_range for a value outside the enumeration, where
// plain indexing would read past the table.
QString wireName(AssistantActionType type) { return QString::fromLatin1(kTypeNames.at(size_t(type)).wire); }

// The comparison is exact and case-sensitive: "open_page" gives openPage, but "Open_Page" or the
// member spelling "openPage" gives nothing.
std::optional<AssistantActionType> assistantActionTypeForWireName(const QString& text)
{
    for (size_t i = 0; i < kTypeNames.size(); ++i) {
        if (text == QLatin1String(kTypeNames[i].wire)) {
            return AssistantActionType(i);
        }
    }
    return std::nullopt;
}

QString wireName(AssistantCourseFileScope scope) { return QString::fromLatin1(kScopeNames.at(size_t(scope)).wire); }

std::optional<AssistantCourseFileScope> assistantCourseFileScopeForWireName(const QString& text)
{
    for (size_t i = 0; i < kScopeNames.size(); ++i) {
        if (text == QLatin1String(kScopeNames[i].wire)) {
            return AssistantCourseFileScope(i);
        }
    }
    return std::nullopt;
}

QString displayLabel(AssistantCourseFileScope scope) { return QString::fromUtf8(kScopeNames.at(size_t(scope)).label); }

// Uses the member spelling, so this text cannot be fed back to assistantActionTypeForWireName.
QString enumText(AssistantActionType type)
{
    return QStringLiteral("AssistantActionType.") + QLatin1String(kTypeNames.at(size_t(type)).member);
}

QString enumText(AssistantCourseFileScope scope)
{
    return QStringLiteral("AssistantCourseFileScope.") + QLatin1String(kScopeNames.at(size_t(scope)).member);
}

QString enumText(AssistantActionRisk risk)
{
    return QStringLiteral("AssistantActionRisk.") + QLatin1String(kRiskNames.at(size_t(risk)));
}

QString enumText(AssistantActionTargetBinding binding)
{
    return QStringLiteral("AssistantActionTargetBinding.") + QLatin1String(kBindingNames.at(size_t(binding)));
}

QString enumText(AssistantToolExecutionMode mode)
{
    return QStringLiteral("AssistantToolExecutionMode.") + QLatin1String(kModeNames.at(size_t(mode)));
}

Json AssistantQuizResponse::toJson() const
{
    // The orvu:: prefix is needed because the member toJson hides the free function of the same
    // name inside this class.
    return Json { { "slot", slot }, { "field_name", orvu::toJson(fieldName) }, { "value", orvu::toJson(value) } };
}

AssistantQuizResponse AssistantQuizResponse::fromJson(const Json& map)
{
    const Json* slot = field(map, "slot");
    const Json* name = field(map, "field_name");
    const Json* value = field(map, "value");
    const auto number = slot == nullptr ? std::nullopt : integerValue(*slot);
    // The order of the tests matters: each pointer is compared with null before its value is
    // inspected, and the number is read only once it is known to exist. Slots 1 and 10000 both
    // pass, 0 and 10001 do not.
    if (!number || *number < 1 || *number > 10000 || name == nullptr || !name->is_string() || value == nullptr
        || !value->is_string()) {
        reject(QStringLiteral("Mirel测验答案格式无效。"));
    }
    // The name is trimmed before its length is checked, so 160 characters with blanks around them
    // pass and a name of blanks alone fails as empty. The value keeps its blanks, which count
    // towards its limit, and it may be empty. Lengths are in UTF-16 units, so a character outside
    // the basic plane counts as two.
    AssistantQuizResponse response { *number, toQString(name->get_ref<const std::string&>()).trimmed(),
        toQString(value->get_ref<const std::string&>()) };
    if (response.fieldName.isEmpty() || response.fieldName.size() > 160 || response.value.size() > 4000) {
        reject(QStringLiteral("Mirel测验答案格式无效。"));
    }
    return response;
}

AssistantAction AssistantAction::fromJson(const Json& map)
{
    castObject(map);
    AssistantAction action;
    const QString typeText = requiredString(map, "type");
    const auto type = assistantActionTypeForWireName(typeText);
    if (!type) {
        reject(QStringLiteral("不支持的Mirel动作：") + typeText);
    }
    action.type = *type;
    const QString scopeText = optionalString(map, "course_file_scope");
    // Empty text means no scope was given, which matches the "" that toJson writes for an action
    // without one. Any other text must be a known scope.
    if (!scopeText.isEmpty()) {
        action.courseFileScope = assistantCourseFileScopeForWireName(scopeText);
        if (!action.courseFileScope) {
            reject(QStringLiteral("不支持的课程文件范围：") + scopeText);
        }
    }
    // Only a batch download may carry a scope. Without one it gets the widest, all, so after
    // reading such an action always has a value here; "open_mail" with scope "media" is refused
    // rather than having the scope ignored.
    if (action.type == AssistantActionType::batchDownloadCourseFiles) {
        action.courseFileScope = action.courseFileScope.value_or(AssistantCourseFileScope::all);
    } else if (action.courseFileScope) {
        reject(QStringLiteral("Mirel课程文件动作范围无效。"));
    }
    action.title = requiredString(map, "title");
    action.requiresConfirmation = requiredBool(map, "requires_confirmation");
    action.targetId = optionalText(map, "target_id");
    action.url = optionalText(map, "url");
    action.recipient = optionalText(map, "recipient");
    action.subject = optionalText(map, "subject");
    action.body = optionalText(map, "body");
    action.placeQuery = optionalText(map, "place_query");
    action.actionId = optionalText(map, "action_id");
    action.sessionOwner = optionalText(map, "session_owner");
    action.targetIdentity = optionalText(map, "target_identity");
    action.expiresAt = optionalDateTime(map, "expires_at");
    action.mailUid = optionalPositiveInt(map, "mail_uid");
    action.mailFolder = optionalText(map, "mail_folder");
    action.mailboxUidValidity = optionalPositiveInt(map, "mailbox_uid_validity");
    action.mailPartId = optionalText(map, "mail_part_id");
    action.attachmentName = optionalText(map, "attachment_name");
    action.taTitle = optionalText(map, "ta_title");
    action.taLocation = optionalText(map, "ta_location");
    action.taWeekday = optionalPositiveInt(map, "ta_weekday");
    // Read as non-negative, unlike the weekday and the end, because a start of 0 is a real value
    // and must stay distinct from an absent one.
    action.taStartMinutes = optionalNonNegativeInt(map, "ta_start_minutes");
    action.taEndMinutes = optionalPositiveInt(map, "ta_end_minutes");
    action.taRepeatType = optionalText(map, "ta_repeat_type");
    action.taWeekStart = optionalDateTime(map, "ta_week_start");
    action.taExpectedEntryRevision = optionalNonNegativeInt(map, "ta_expected_entry_revision");
    action.taExpectedCollectionRevision = optionalNonNegativeInt(map, "ta_expected_collection_revision");
    action.notificationTitle = optionalText(map, "notification_title");
    action.notificationBody = optionalText(map, "notification_body");
    action.notificationAt = optionalTimezoneAwareDateTime(map, "notification_at");
    action.quizAttemptId = optionalPositiveInt(map, "quiz_attempt_id");
    // A missing key leaves the list empty. One malformed answer throws and so discards the whole
    // action, never just that answer.
    if (const Json* responses = field(map, "quiz_responses")) {
        for (const Json& response : objectList(*responses)) {
            action.quizResponses.append(AssistantQuizResponse::fromJson(response));
        }
    }
    return action;
}

Json AssistantAction::toJson() const
{
    // Each inner pair starts with a string key, which makes the JSON library build an object from
    // this list instead of an array. Keys that may be left out cannot be listed here and are added
    // one by one below.
    Json json { { "type", orvu::toJson(wireName(type)) }, { "title", orvu::toJson(title) },
        { "requires_confirmation", requiresConfirmation }, { "target_id", optionalTextJson(targetId) },
        { "url", optionalTextJson(url) }, { "recipient", optionalTextJson(recipient) },
        { "subject", optionalTextJson(subject) }, { "body", optionalTextJson(body) },
        { "place_query", optionalTextJson(placeQuery) }, { "action_id", optionalTextJson(actionId) },
        { "session_owner", optionalTextJson(sessionOwner) }, { "target_identity", optionalTextJson(targetIdentity) } };
    putInstant(json, "expires_at", expiresAt);
    putInteger(json, "mail_uid", mailUid);
    json["mail_folder"] = optionalTextJson(mailFolder);
    putInteger(json, "mailbox_uid_validity", mailboxUidValidity);
    json["mail_part_id"] = optionalTextJson(mailPartId);
    json["attachment_name"] = optionalTextJson(attachmentName);
    // Written as "" when absent, unlike the optional texts, which become null.
    json["course_file_scope"] = courseFileScope ? orvu::toJson(wireName(*courseFileScope)) : Json("");
    json["ta_title"] = optionalTextJson(taTitle);
    json["ta_location"] = optionalTextJson(taLocation);
    putInteger(json, "ta_weekday", taWeekday);
    putInteger(json, "ta_start_minutes", taStartMinutes);
    putInteger(json, "ta_end_minutes", taEndMinutes);
    json["ta_repeat_type"] = optionalTextJson(taRepeatType);
    putInstant(json, "ta_week_start", taWeekStart);
    putInteger(json, "ta_expected_entry_revision", taExpectedEntryRevision);
    putInteger(json, "ta_expected_collection_revision", taExpectedCollectionRevision);
    json["notification_title"] = optionalTextJson(notificationTitle);
    json["notification_body"] = optionalTextJson(notificationBody);
    putInstant(json, "notification_at", notificationAt);
    putInteger(json, "quiz_attempt_id", quizAttemptId);
    // Starts as an explicit array so that no answers gives [] and not null.
    Json responses = Json::array();
    for (const AssistantQuizResponse& response : quizResponses) {
        responses.push_back(response.toJson());
    }
    json["quiz_responses"] = std::move(responses);
    return json;
}

AssistantAction AssistantAction::copyWith(const AssistantActionCopy& changes) const
{
    AssistantAction copy = *this;
    if (changes.expiresAt) {
        copy.expiresAt = changes.expiresAt;
    }
    // The field is a plain list, so the given value is unwrapped. A given empty list therefore
    // removes the attachments, while an absent one keeps them.
    if (changes.localAttachments) {
        copy.localAttachments = *changes.localAttachments;
    }
    if (changes.sessionOwner) {
        copy.sessionOwner = changes.sessionOwner;
    }
    if (changes.taExpectedCollectionRevision) {
        copy.taExpectedCollectionRevision = changes.taExpectedCollectionRevision;
    }
    if (changes.taExpectedEntryRevision) {
        copy.taExpectedEntryRevision = changes.taExpectedEntryRevision;
    }
    if (changes.targetId) {
        copy.targetId = changes.targetId;
    }
    if (changes.targetIdentity) {
        copy.targetIdentity = changes.targetIdentity;
    }
    return copy;
}

} // namespace orvu
