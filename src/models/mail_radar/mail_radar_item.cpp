#include "models/mail_radar/mail_radar_item.h"

#include "core/exceptions.h"
#include "core/whitespace.h"
#include "models/assistant/assistant_json.h"

#include <QRegularExpression>

#include <array>

namespace orvu {

namespace {

struct PriorityEntry {
    MailRadarPriority member;
    const char* name;
    const char* label;
};
struct CategoryEntry {
    MailRadarCategory member;
    const char* name;
    const char* label;
};
struct RoleEntry {
    MailRadarSenderRole member;
    const char* name;
    const char* label;
};

constexpr std::array<PriorityEntry, 4> kPriorities { {
    { MailRadarPriority::urgent, "urgent", "紧急" },
    { MailRadarPriority::high, "high", "重要" },
    { MailRadarPriority::normal, "normal", "普通" },
    { MailRadarPriority::low, "low", "低优先级" },
} };
constexpr std::array<CategoryEntry, 7> kCategories { {
    { MailRadarCategory::direct, "direct", "直接来信" },
    { MailRadarCategory::deadline, "deadline", "截止事项" },
    { MailRadarCategory::action, "action", "待办事项" },
    { MailRadarCategory::event, "event", "活动安排" },
    { MailRadarCategory::notice, "notice", "校园通知" },
    { MailRadarCategory::system, "system", "系统邮件" },
    { MailRadarCategory::lowPriority, "lowPriority", "稍后阅读" },
} };
constexpr std::array<RoleEntry, 6> kRoles { {
    { MailRadarSenderRole::teacher, "teacher", "教师" },
    { MailRadarSenderRole::student, "student", "同学" },
    { MailRadarSenderRole::personal, "personal", "个人来信" },
    { MailRadarSenderRole::department, "department", "校内部门" },
    { MailRadarSenderRole::system, "system", "系统" },
    { MailRadarSenderRole::unknown, "unknown", "未知" },
} };

template <typename Table, typename Member> const auto& entryOf(const Table& table, Member member)
{
    for (const auto& entry : table) {
        if (entry.member == member) {
            return entry;
        }
    }
    return table.front();
}

template <typename Table> auto memberNamed(const Table& table, QStringView name)
{
    using Member = decltype(table.front().member);
    for (const auto& entry : table) {
        if (name == QLatin1String(entry.name)) {
            return std::optional<Member>(entry.member);
        }
    }
    return std::optional<Member>();
}

template <typename Table> auto allMembers(const Table& table)
{
    QList<decltype(table.front().member)> members;
    for (const auto& entry : table) {
        members.append(entry.member);
    }
    return members;
}

[[noreturn]] void invalid() { throw FormatException(QStringLiteral("邮件雷达条目格式无效。")); }

const Json* present(const Json& map, const char* key) { return assistant_json::field(map, key); }

// Text, or empty when absent or null; any other kind makes the record unreadable.
QString text(const Json& map, const char* key)
{
    const Json* value = present(map, key);
    if (value == nullptr) {
        return {};
    }
    if (!value->is_string()) {
        invalid();
    }
    return toQString(value->get_ref<const std::string&>());
}

const Json* list(const Json& map, const char* key)
{
    const Json* value = present(map, key);
    if (value != nullptr && !value->is_array()) {
        invalid();
    }
    return value;
}

qint64 requiredInteger(const Json& map, const char* key)
{
    const Json* value = present(map, key);
    const std::optional<qint64> number = value ? assistant_json::integerValue(*value) : std::nullopt;
    if (!number) {
        invalid();
    }
    return *number;
}

MailRadarTime requiredTime(const Json& map, const char* key)
{
    const Json* value = present(map, key);
    if (value == nullptr || !value->is_string()) {
        invalid();
    }
    const std::optional<MailRadarTime> time = MailRadarTime::parse(toQString(value->get_ref<const std::string&>()));
    if (!time) {
        invalid();
    }
    return *time;
}

bool flag(const Json& map, const char* key)
{
    const Json* value = present(map, key);
    return value != nullptr && value->is_boolean() && value->get<bool>();
}

Json timeJson(const MailRadarTime& time) { return toJson(time.toIso8601()); }

// Link entries are checked for kind whether or not the record keeps them.
QList<MailRadarActionLink> readLinks(const Json* links)
{
    QList<MailRadarActionLink> read;
    if (links == nullptr) {
        return read;
    }
    for (const Json& entry : *links) {
        if (!entry.is_object()) {
            continue;
        }
        MailRadarActionLink link;
        link.label = text(entry, "label");
        const Json* index = present(entry, "source_index");
        if (index != nullptr) {
            const std::optional<qint64> number = assistant_json::integerValue(*index);
            if (!number) {
                invalid();
            }
            link.sourceIndex = *number;
        }
        if (!link.label.isEmpty() && link.sourceIndex >= 1) {
            read.append(std::move(link));
        }
    }
    return read;
}

const QRegularExpression& explicitZonePattern()
{
    static const QRegularExpression pattern = webRegularExpression(
        QStringLiteral(
            "(北京时间|中国标准时间|东八区|当地时间|本地时间|香港时间|澳门时间|台湾时间|日本时间|韩国时间|印度时间|"
            "英国时间|美国[^，。；;]*时间|欧洲[^，。；;]*时间|太平洋时间|大西洋时间|中部时间|东部时间|山地时间|"
            "\\b(?:UTC|GMT)(?:\\s*[+-]\\s*\\d{1,2}(?::?\\d{2})?)?\\b|"
            "\\b(?:CST|PST|PDT|EST|EDT|MST|MDT|CET|CEST|BST|IST|HKT|JST|KST|AEST|AEDT)\\b|"
            "[+-]\\d{2}:?\\d{2}|[A-Za-z_]+/[A-Za-z_]+)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

bool containsAny(const QString& haystack, std::initializer_list<const char*> needles)
{
    for (const char* needle : needles) {
        if (haystack.contains(QString::fromUtf8(needle))) {
            return true;
        }
    }
    return false;
}

} // namespace

const QList<MailRadarPriority>& allMailRadarPriorities()
{
    static const QList<MailRadarPriority> members = allMembers(kPriorities);
    return members;
}

const QList<MailRadarCategory>& allMailRadarCategories()
{
    static const QList<MailRadarCategory> members = allMembers(kCategories);
    return members;
}

const QList<MailRadarSenderRole>& allMailRadarSenderRoles()
{
    static const QList<MailRadarSenderRole> members = allMembers(kRoles);
    return members;
}

QString memberName(MailRadarPriority priority) { return QLatin1String(entryOf(kPriorities, priority).name); }
QString memberName(MailRadarCategory category) { return QLatin1String(entryOf(kCategories, category).name); }
QString memberName(MailRadarSenderRole role) { return QLatin1String(entryOf(kRoles, role).name); }

QString label(MailRadarPriority priority) { return QString::fromUtf8(entryOf(kPriorities, priority).label); }
QString label(MailRadarCategory category) { return QString::fromUtf8(entryOf(kCategories, category).label); }
QString label(MailRadarSenderRole role) { return QString::fromUtf8(entryOf(kRoles, role).label); }

std::optional<MailRadarPriority> mailRadarPriorityNamed(QStringView name) { return memberNamed(kPriorities, name); }
std::optional<MailRadarCategory> mailRadarCategoryNamed(QStringView name) { return memberNamed(kCategories, name); }
std::optional<MailRadarSenderRole> mailRadarSenderRoleNamed(QStringView name) { return memberNamed(kRoles, name); }

MailRadarTime MailRadarTime::fromDateTime(const QDateTime& dateTime)
{
    return { Instant::fromDateTime(dateTime), dateTime.timeSpec() != Qt::LocalTime };
}

QString MailRadarTime::toIso8601() const
{
    if (isUtc) {
        return instant.toIso8601();
    }
    const qint64 us = instant.microsecondsSinceEpoch();
    const qint64 micros = us - instant.secondsSinceEpoch() * 1000000;
    QString text
        = QDateTime::fromSecsSinceEpoch(instant.secondsSinceEpoch()).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (micros % 1000 == 0) {
        text += QStringLiteral(".%1").arg(micros / 1000, 3, 10, QLatin1Char('0'));
    } else {
        text += QStringLiteral(".%1").arg(micros, 6, 10, QLatin1Char('0'));
    }
    return text;
}

std::optional<MailRadarTime> MailRadarTime::parse(QStringView raw)
{
    const std::optional<Instant> instant = Instant::parseIso8601(raw);
    if (!instant) {
        return std::nullopt;
    }
    // After the date, a "Z" or a sign can only be the zone.
    const QStringView rest = raw.trimmed().mid(10);
    const bool zoned = rest.contains(u'Z') || rest.contains(u'z') || rest.contains(u'+') || rest.contains(u'-');
    return MailRadarTime { *instant, zoned };
}

QDateTime MailRadarTime::toDateTime() const { return isUtc ? instant.toUtcDateTime() : instant.toLocalDateTime(); }

Json MailRadarActionLink::toJson() const
{
    return Json { { "label", orvu::toJson(label) }, { "source_index", sourceIndex } };
}

QString MailRadarItem::keyFor(qint64 mailboxUidValidity, qint64 uid)
{
    return QString::number(mailboxUidValidity) + QLatin1Char('_') + QString::number(uid);
}

Json MailRadarItem::toJson() const
{
    Json links = Json::array();
    for (const MailRadarActionLink& link : actionLinks) {
        links.push_back(link.toJson());
    }
    Json tools = Json::array();
    for (const MailRadarToolUse& use : toolUses) {
        tools.push_back(Json { { "name", orvu::toJson(use.name) }, { "status", orvu::toJson(use.status) },
            { "query", orvu::toJson(use.query) } });
    }
    Json memories = Json::array();
    for (const AssistantMemorySuggestion& suggestion : memorySuggestions) {
        memories.push_back(suggestion.toJson());
    }
    Json json = Json::object();
    json["key"] = orvu::toJson(key);
    json["uid"] = uid;
    json["mailbox_uid_validity"] = mailboxUidValidity;
    json["subject"] = orvu::toJson(subject);
    json["sender"] = orvu::toJson(sender);
    json["received_at"] = timeJson(receivedAt);
    json["summary_zh"] = orvu::toJson(summaryZh);
    json["translation_zh"] = orvu::toJson(translationZh);
    json["priority"] = orvu::toJson(memberName(priority));
    json["category"] = orvu::toJson(memberName(category));
    json["sender_role"] = orvu::toJson(memberName(senderRole));
    json["action_zh"] = orvu::toJson(actionZh);
    json["action_links"] = std::move(links);
    json["deadline_text"] = orvu::toJson(deadlineText);
    json["related_thread_key"] = orvu::toJson(relatedThreadKey);
    json["attachment_notes"] = orvu::toJson(attachmentNotes);
    json["analyzed_at"] = timeJson(analyzedAt);
    json["updated_at"] = timeJson(updatedAt.value_or(analyzedAt));
    json["completed"] = completed;
    json["user_corrected_category"] = userCorrectedCategory;
    json["is_recall_notice"] = isRecallNotice;
    json["has_inline_images"] = hasInlineImages;
    json["is_unread"] = isUnread;
    json["analysis_pending"] = analysisPending;
    json["analysis_request_id"] = orvu::toJson(analysisRequestId);
    json["tool_uses"] = std::move(tools);
    json["memory_suggestions"] = std::move(memories);
    return json;
}

MailRadarItem MailRadarItem::fromJson(const Json& map)
{
    if (!map.is_object()) {
        invalid();
    }
    // Every kind is checked first: a record with one value of the wrong kind is not read at all.
    const QString subject = text(map, "subject");
    const QString sender = text(map, "sender");
    const QString summary = text(map, "summary_zh");
    const QString translation = text(map, "translation_zh");
    const QString action = text(map, "action_zh");
    const QString deadline = text(map, "deadline_text");
    const QString threadKey = text(map, "related_thread_key");
    const QString priorityName = text(map, "priority");
    const QString categoryName = text(map, "category");
    const QString roleName = text(map, "sender_role");
    const QString updated = text(map, "updated_at");
    const QString requestId = text(map, "analysis_request_id");
    const Json* notes = list(map, "attachment_notes");
    const Json* links = list(map, "action_links");
    const Json* tools = list(map, "tool_uses");
    const Json* memories = list(map, "memory_suggestions");
    const Json* keyValue = present(map, "key");
    if (keyValue == nullptr || !keyValue->is_string()) {
        invalid();
    }

    MailRadarItem item;
    item.key = toQString(keyValue->get_ref<const std::string&>());
    item.uid = requiredInteger(map, "uid");
    item.mailboxUidValidity = requiredInteger(map, "mailbox_uid_validity");
    item.receivedAt = requiredTime(map, "received_at");
    item.analyzedAt = requiredTime(map, "analyzed_at");
    item.subject = subject;
    item.sender = sender;
    item.userCorrectedCategory = flag(map, "user_corrected_category");
    item.completed = flag(map, "completed");
    item.isUnread = flag(map, "is_unread");
    item.analysisPending = flag(map, "analysis_pending");

    const bool recall = flag(map, "is_recall_notice") || looksLikeMailRecallSubject(subject);
    const bool promotion = looksLikeOptionalBroadcastPromotion(summary, sender, subject);
    QStringList noteTexts;
    if (notes != nullptr) {
        for (const Json& note : *notes) {
            if (note.is_string()) {
                noteTexts.append(toQString(note.get_ref<const std::string&>()));
            }
        }
    }
    bool imageNotes = false;
    QStringList keptNotes;
    for (const QString& note : noteTexts) {
        if (looksLikeInlineImageAttachmentNote(note)) {
            imageNotes = true;
        } else {
            keptNotes.append(note);
        }
    }
    const QList<MailRadarActionLink> readLinksList = readLinks(links);

    item.isRecallNotice = recall;
    item.hasInlineImages = !recall && (flag(map, "has_inline_images") || imageNotes);
    item.translationZh = recall ? QString() : translation;
    item.priority = promotion ? MailRadarPriority::normal
                              : mailRadarPriorityNamed(priorityName).value_or(MailRadarPriority::normal);
    item.category = promotion && !item.userCorrectedCategory
        ? MailRadarCategory::notice
        : mailRadarCategoryNamed(categoryName).value_or(MailRadarCategory::notice);
    item.senderRole = mailRadarSenderRoleNamed(roleName).value_or(MailRadarSenderRole::unknown);
    item.actionZh = recall ? QString() : action;
    item.actionLinks = recall ? QList<MailRadarActionLink>() : readLinksList;
    item.deadlineText = recall ? QString() : normalizeMailRadarDeadlineTimezone(deadline);
    item.relatedThreadKey = threadKey;
    item.attachmentNotes = recall ? QStringList() : keptNotes;
    item.updatedAt = MailRadarTime::parse(updated);
    item.analysisRequestId = requestId;
    if (tools != nullptr) {
        for (const Json& entry : *tools) {
            if (!entry.is_object()) {
                continue;
            }
            MailRadarToolUse use = MailRadarToolUse::fromJson(entry);
            if (!use.name.isEmpty() && !use.status.isEmpty()) {
                item.toolUses.append(std::move(use));
            }
        }
    }
    if (memories != nullptr) {
        for (const Json& entry : *memories) {
            if (item.memorySuggestions.size() == 3) {
                break;
            }
            if (entry.is_object()) {
                item.memorySuggestions.append(AssistantMemorySuggestion::fromJson(entry));
            }
        }
    }
    item.summaryZh = recall ? QStringLiteral("发件人已撤回") : summary;
    return item;
}

MailRadarItem MailRadarItem::copyWith(MailRadarTime newUpdatedAt, const MailRadarItemChanges& changes) const
{
    MailRadarItem copy = *this;
    copy.updatedAt = newUpdatedAt;
    copy.category = changes.category.value_or(category);
    copy.completed = changes.completed.value_or(completed);
    copy.isUnread = changes.isUnread.value_or(isUnread);
    copy.userCorrectedCategory = changes.userCorrectedCategory.value_or(userCorrectedCategory);
    copy.analysisRequestId = changes.analysisRequestId.value_or(analysisRequestId);
    copy.memorySuggestions = changes.memorySuggestions.value_or(memorySuggestions);
    return copy;
}

MailMessageSummary MailRadarItem::toSummary() const
{
    MailMessageSummary summary;
    summary.uid = uid;
    summary.subject = subject;
    summary.sender = sender;
    summary.preview = summaryZh;
    summary.hasHtml = false;
    summary.receivedAt = receivedAt.toDateTime();
    summary.isSeen = completed;
    summary.hasAttachments = !attachmentNotes.isEmpty() || hasInlineImages;
    summary.folder = MailFolder::inbox;
    summary.mailboxUidValidity = mailboxUidValidity;
    return summary;
}

QString normalizeMailRadarDeadlineTimezone(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || explicitZonePattern().match(trimmed).hasMatch()) {
        return trimmed;
    }
    return trimmed + QStringLiteral("（北京时间 UTC+8）");
}

bool looksLikeMailRecallSubject(const QString& subject)
{
    return containsAny(subject.trimmed().toLower(),
        { "发件人已撤回邮件", "撤回了一封邮件", "message recall", "recall:", "recalled message" });
}

bool looksLikeOptionalBroadcastPromotion(const QString& summary, const QString& sender, const QString& subject)
{
    const QString all = (subject + QLatin1Char('\n') + sender + QLatin1Char('\n') + summary).toLower();
    if (!containsAny(all,
            { "job opportunities", "career opportunities", "intern recruitment", "internship recruitment",
                "recruitment", "招聘", "实习机会", "实习生", "宣讲会", "newsletter", "promotion", "优惠", "促销" })) {
        return false;
    }
    return subject.contains(QStringLiteral("【")) || subject.contains(QLatin1Char('['))
        || containsAny(all, { "career@", "career centre", "career center", "职业发展中心", "all students", "群发" });
}

bool looksLikeInlineImageAttachment(const QString& name, const QString& mimeType)
{
    static const QRegularExpression imageName = webRegularExpression(QStringLiteral("\\.(png|jpe?g|webp|gif)$"));
    return mimeType.trimmed().toLower().startsWith(QLatin1String("image/"))
        || imageName.match(name.trimmed().toLower()).hasMatch();
}

bool looksLikeInlineImageAttachmentNote(const QString& note)
{
    const qsizetype colon = note.indexOf(QStringLiteral("："));
    const QString name = colon < 0 ? note : note.left(colon);
    return looksLikeInlineImageAttachment(name.trimmed(), QString());
}

} // namespace orvu
