/*
 * Feeds stored JSON records to MailRadarItem::fromJson and checks the item that comes out, then
 * writes items back with toJson and compares. One well-formed record is the base, and a test
 * changes the keys it is about, so a failed check points at those keys. Reading does more than
 * copy values: it clears recalled mail, demotes promotions, adds a time zone to deadlines and
 * turns image notes into a flag. The later tests cover the written form, where times must survive
 * in several time zones, and the copies and summaries made from an item.
 */
#include "models/mail_radar/mail_radar_item.h"

#include "support/scoped_time_zone.h"

#include <gtest/gtest.h>

#include <functional>

namespace orvu {
namespace {

// A stored record with every field set to something a recall or promotion would clear.
Json storedJson()
{
    // Subject, sender and summary read as neither a recall nor a promotion, so tests see those
    // rules act just when they change a key. The null updated_at matters to the round-trip test,
    // which expects the analysis time to be written in its place.
    return Json { { "key", "9_42" }, { "uid", 42 }, { "mailbox_uid_validity", 9 }, { "subject", "课程作业提交提醒" },
        { "sender", "王老师 <wang@campus.test>" }, { "received_at", "2026-12-01T08:30:00.000Z" },
        { "summary_zh", "周五前提交作业" }, { "translation_zh", "译文" }, { "priority", "urgent" },
        { "category", "deadline" }, { "sender_role", "teacher" }, { "action_zh", "提交作业" },
        { "action_links", Json::array({ Json { { "label", "提交" }, { "source_index", 1 } } }) },
        { "deadline_text", "周五 18:00" }, { "related_thread_key", "作业" },
        { "attachment_notes", Json::array({ "作业.pdf：要求说明" }) }, { "analyzed_at", "2026-12-01T08:31:00.000Z" },
        { "updated_at", nullptr }, { "completed", false }, { "user_corrected_category", false },
        { "is_recall_notice", false }, { "has_inline_images", true }, { "is_unread", true },
        { "analysis_pending", false }, { "analysis_request_id", "" },
        { "tool_uses",
            Json::array({ Json { { "name", "web_search" }, { "status", "completed" }, { "query", "q" } } }) },
        { "memory_suggestions", Json::array() } };
}

// Takes the record by value, so the caller's object stays as it was. Assigning through [] replaces
// a key that exists and adds one that does not.
Json with(Json json, const char* key, Json value)
{
    json[key] = std::move(value);
    return json;
}

// Either the subject or the stored flag marks a recall. The English subject matches despite the
// spaces around it, and the flag works with an ordinary subject.
TEST(MailRadarItem, ARecallNoticeKeepsOnlyItsIdentity)
{
    struct Case {
        const char* what;
        Json json;
    } cases[] = {
        { "recall subject", with(storedJson(), "subject", "张三撤回了一封邮件") },
        { "English recall subject", with(storedJson(), "subject", "  Message Recall: 作业 ") },
        { "recall flag", with(storedJson(), "is_recall_notice", true) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const MailRadarItem item = MailRadarItem::fromJson(c.json);
        // The stored summary gives way to a fixed text instead of being emptied. The key and the
        // thread key must come through unchanged.
        EXPECT_TRUE(item.isRecallNotice);
        EXPECT_EQ(item.summaryZh, QStringLiteral("发件人已撤回"));
        EXPECT_TRUE(item.translationZh.isEmpty());
        EXPECT_TRUE(item.actionZh.isEmpty());
        EXPECT_TRUE(item.actionLinks.isEmpty());
        EXPECT_TRUE(item.deadlineText.isEmpty());
        EXPECT_TRUE(item.attachmentNotes.isEmpty());
        EXPECT_FALSE(item.hasInlineImages);
        EXPECT_EQ(item.key, QStringLiteral("9_42"));
        EXPECT_EQ(item.relatedThreadKey, QStringLiteral("作业"));
    }
    // The same record without a recall sign keeps its content. A reader that cleared all records
    // would pass the loop above and fail here.
    const MailRadarItem plain = MailRadarItem::fromJson(storedJson());
    EXPECT_FALSE(plain.isRecallNotice);
    EXPECT_EQ(plain.summaryZh, QStringLiteral("周五前提交作业"));
    EXPECT_EQ(plain.actionLinks.size(), 1);
    EXPECT_TRUE(plain.hasInlineImages);
}

// Names match by exact case and spelling. "URGENT" reads as normal, and "low_priority" reads as
// notice because the stored name is "lowPriority", unlike the snake-case keys around it. An
// unknown name falls back and does not throw, whereas a value that is not a string does.
TEST(MailRadarItem, EnumerationsReadByExactNameWithTheirFallbacks)
{
    struct Case {
        const char* priority;
        const char* category;
        const char* role;
        MailRadarPriority expectedPriority;
        MailRadarCategory expectedCategory;
        MailRadarSenderRole expectedRole;
    } cases[] = {
        { "high", "lowPriority", "department", MailRadarPriority::high, MailRadarCategory::lowPriority,
            MailRadarSenderRole::department },
        { "URGENT", "Deadline", "Teacher", MailRadarPriority::normal, MailRadarCategory::notice,
            MailRadarSenderRole::unknown },
        { "", "low_priority", "nobody", MailRadarPriority::normal, MailRadarCategory::notice,
            MailRadarSenderRole::unknown },
    };
    for (const Case& c : cases) {
        Json json = storedJson();
        json["priority"] = c.priority;
        json["category"] = c.category;
        json["sender_role"] = c.role;
        const MailRadarItem item = MailRadarItem::fromJson(json);
        EXPECT_EQ(item.priority, c.expectedPriority) << c.priority;
        EXPECT_EQ(item.category, c.expectedCategory) << c.category;
        EXPECT_EQ(item.senderRole, c.expectedRole) << c.role;
    }
    EXPECT_EQ(label(MailRadarPriority::urgent), QStringLiteral("紧急"));
    EXPECT_EQ(label(MailRadarCategory::lowPriority), QStringLiteral("稍后阅读"));
    EXPECT_EQ(label(MailRadarSenderRole::personal), QStringLiteral("个人来信"));
    EXPECT_EQ(allMailRadarPriorities().first(), MailRadarPriority::urgent);
    EXPECT_EQ(allMailRadarCategories().size(), 7);
    EXPECT_EQ(allMailRadarSenderRoles().last(), MailRadarSenderRole::unknown);
}

// The base record is urgent, so reading it as normal shows that the stored priority is overridden.
// The category "event" likewise becomes notice.
TEST(MailRadarItem, APromotionIsAnOrdinaryNoticeUnlessTheUserFiledItElsewhere)
{
    Json promotion = with(storedJson(), "subject", "【招聘】暑期实习");
    promotion["category"] = "event";
    const MailRadarItem read = MailRadarItem::fromJson(promotion);
    EXPECT_EQ(read.priority, MailRadarPriority::normal);
    EXPECT_EQ(read.category, MailRadarCategory::notice);

    // The user's correction protects the category alone: event stays, but the priority is still
    // lowered to normal.
    promotion["user_corrected_category"] = true;
    const MailRadarItem corrected = MailRadarItem::fromJson(promotion);
    EXPECT_EQ(corrected.priority, MailRadarPriority::normal);
    EXPECT_EQ(corrected.category, MailRadarCategory::event);

    struct Case {
        const char* subject;
        const char* sender;
        const char* summary;
        bool expected;
    } cases[] = {
        { "Newsletter", "career@uni.test", "", true },
        { "实习生招聘", "hr@company.test", "欢迎投递", false },
        { "[News] 本周活动", "club@uni.test", "newsletter", true },
        { "作业", "teacher@uni.test", "面向 all students 的说明", false },
        { "宣讲会", "office@uni.test", "面向全体同学群发", true },
    };
    for (const Case& c : cases) {
        // The function takes summary, sender, subject, the reverse of the order in the table. The
        // false rows set the limits: a recruiting subject with a plain invitation is not enough,
        // and neither is "all students" in the summary of a homework mail.
        EXPECT_EQ(looksLikeOptionalBroadcastPromotion(
                      QString::fromUtf8(c.summary), QString::fromUtf8(c.sender), QString::fromUtf8(c.subject)),
            c.expected)
            << c.subject;
    }
}

// A text that already names a zone, as an offset, an abbreviation in either case, a region name or
// Chinese words, is left alone. Other text is trimmed and gets the note, and blank text stays
// empty instead of becoming a note with no deadline.
TEST(MailRadarItem, DeadlinesWithoutAZoneAreTakenAsBeijingTime)
{
    const QString note = QStringLiteral("（北京时间 UTC+8）");
    struct Case {
        QString text;
        QString expected;
    } cases[] = {
        { QStringLiteral("  周五 18:00 "), QStringLiteral("周五 18:00") + note },
        { QStringLiteral("周五 18:00 UTC+8"), QStringLiteral("周五 18:00 UTC+8") },
        { QStringLiteral("Friday 6 pm EST"), QStringLiteral("Friday 6 pm EST") },
        { QStringLiteral("Friday 6 pm est"), QStringLiteral("Friday 6 pm est") },
        { QStringLiteral("2026-12-04 18:00 Asia/Shanghai"), QStringLiteral("2026-12-04 18:00 Asia/Shanghai") },
        { QStringLiteral("12月4日 18:00 +08:00"), QStringLiteral("12月4日 18:00 +08:00") },
        { QStringLiteral("美国东部夏令时间 9:00"), QStringLiteral("美国东部夏令时间 9:00") },
        // Letters around a zone name make it a word of its own, not a zone.
        { QStringLiteral("BESTSELLER 截止 18:00"), QStringLiteral("BESTSELLER 截止 18:00") + note },
        { QStringLiteral("   "), QString() },
        { QString(), QString() },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(normalizeMailRadarDeadlineTimezone(c.text), c.expected) << c.text.toStdString();
        // The note names a zone itself: normalising again changes nothing.
        EXPECT_EQ(normalizeMailRadarDeadlineTimezone(c.expected), c.expected);
    }
    // fromJson applies the same rule, so an item read from storage already carries the note.
    Json json = storedJson();
    json["deadline_text"] = "周五 18:00";
    EXPECT_EQ(MailRadarItem::fromJson(json).deadlineText, QStringLiteral("周五 18:00") + note);
}

// A note about an image is taken out of the list and leaves its trace in the flag, which starts as
// false here. The number 7 is skipped without making the record unreadable.
TEST(MailRadarItem, ImageNotesBecomeTheInlineImageFlag)
{
    Json json = storedJson();
    json["has_inline_images"] = false;
    json["attachment_notes"] = Json::array({ "poster.PNG：活动海报", 7, "课表.xlsx：已提取", " photo.jpeg " });
    const MailRadarItem item = MailRadarItem::fromJson(json);
    EXPECT_EQ(item.attachmentNotes, QStringList { QStringLiteral("课表.xlsx：已提取") });
    EXPECT_TRUE(item.hasInlineImages);

    // An image MIME type is enough even when the file name says otherwise, and case and outer
    // spaces do not count.
    EXPECT_TRUE(looksLikeInlineImageAttachment(QStringLiteral("scan.pdf"), QStringLiteral(" Image/PNG")));
    EXPECT_TRUE(looksLikeInlineImageAttachment(QStringLiteral("A.JPG "), QString()));
    // The extension must end the name, so "a.png.exe" is no image. In a note, the name is the part
    // before the full-width colon, so an image mentioned in the description does not count.
    EXPECT_FALSE(looksLikeInlineImageAttachment(QStringLiteral("a.png.exe"), QStringLiteral("application/x")));
    EXPECT_FALSE(looksLikeInlineImageAttachmentNote(QStringLiteral("说明.docx：含 a.png")));
}

TEST(MailRadarItem, ListsKeepWhatIsUsable)
{
    Json json = storedJson();
    // Of five entries one survives. A link needs to be an object with a label that is not empty
    // and a source_index of at least 1; the others are dropped one by one and the record stays
    // readable.
    json["action_links"] = Json::array(
        { "text", Json { { "label", "打开" }, { "source_index", 2 } }, Json { { "label", "" }, { "source_index", 3 } },
            Json { { "label", "零" }, { "source_index", 0 } }, Json { { "label", "无序号" } } });
    // A tool use needs both name and status, so the first entry is dropped and "a" moves to index
    // 0.
    json["tool_uses"] = Json::array({ Json { { "name", "web_search" } }, Json { { "name", "a" }, { "status", "b" } } });
    Json memories = Json::array();
    // Five suggestions go in and the first three come out, so the last one kept is number 2.
    for (int i = 0; i < 5; ++i) {
        memories.push_back(Json { { "content", "记忆 " + std::to_string(i) } });
    }
    json["memory_suggestions"] = memories;
    const MailRadarItem item = MailRadarItem::fromJson(json);
    // The sizes are asserted, not just expected, because the lines after them index into the
    // lists.
    ASSERT_EQ(item.actionLinks.size(), 1);
    EXPECT_EQ(item.actionLinks[0], (MailRadarActionLink { QStringLiteral("打开"), 2 }));
    ASSERT_EQ(item.toolUses.size(), 1);
    EXPECT_EQ(item.toolUses[0].name, QStringLiteral("a"));
    ASSERT_EQ(item.memorySuggestions.size(), 3);
    EXPECT_EQ(item.memorySuggestions[2].content, QStringLiteral("记忆 2"));
}

// Missing or unusable list entries are tolerated, but a wrong type in a known field throws. This
// includes a fractional uid, a numeric string for uid or source_index, and a received time that
// cannot be parsed. The key, the UID validity and the received time must be present.
TEST(MailRadarItem, AValueOfTheWrongKindMakesTheRecordUnreadable)
{
    const auto without = [](const char* key) {
        Json json = storedJson();
        json.erase(key);
        return json;
    };
    const Json unreadable[] = {
        with(storedJson(), "action_links", Json::array({ Json { { "label", "x" }, { "source_index", "1" } } })),
        with(storedJson(), "action_links", Json::object()),
        with(storedJson(), "subject", 5),
        with(storedJson(), "priority", Json::array()),
        with(storedJson(), "updated_at", 17),
        with(storedJson(), "tool_uses", Json::array({ Json { { "name", 1 }, { "status", "done" } } })),
        with(storedJson(), "uid", "42"),
        with(storedJson(), "uid", 42.5),
        with(storedJson(), "received_at", "yesterday"),
        with(storedJson(), "analyzed_at", 1798761600),
        without("key"),
        without("mailbox_uid_validity"),
        without("received_at"),
        Json::array(),
    };
    for (const Json& json : unreadable) {
        EXPECT_ANY_THROW((void)MailRadarItem::fromJson(json)) << json.dump();
    }
    // Null is absence, and an unreadable update time is just no update time.
    Json lenient = with(storedJson(), "subject", nullptr);
    // Compare with the number 17 above: an updated_at of the wrong type throws, while a string
    // that is no time reads as absent. The completed flag is laxer still, as "yes" simply reads as
    // false.
    lenient["updated_at"] = "not a time";
    lenient["completed"] = "yes";
    const MailRadarItem item = MailRadarItem::fromJson(lenient);
    EXPECT_TRUE(item.subject.isEmpty());
    EXPECT_FALSE(item.updatedAt.has_value());
    EXPECT_FALSE(item.completed);
}

TEST(MailRadarItem, TimesRoundTripAsTheyAreHeld)
{
    const Instant instant = Instant::fromMicroseconds(1798792200123456); // 2027-01-01 08:30:00.123456 UTC
    for (const char* zone : { "UTC", "Asia/Shanghai", "America/New_York", "Europe/Berlin" }) {
        SCOPED_TRACE(zone);
        // Must outlive both the writing and the reading below, since a time without a zone mark is
        // read in the zone then in force.
        const test::ScopedTimeZone timeZone(zone);
        MailRadarItem item = MailRadarItem::fromJson(storedJson());
        item.receivedAt = MailRadarTime::local(instant);
        item.analyzedAt = MailRadarTime::utc(instant.addMilliseconds(500));
        const Json json = item.toJson();
        EXPECT_FALSE(toQString(json["received_at"].get<std::string>()).endsWith(QLatin1Char('Z')));
        EXPECT_EQ(json["analyzed_at"], "2027-01-01T08:30:00.623456Z");
        // The item has no update time, so the analysis time is written for it. The item read back
        // therefore has an update time the first one lacked, and the two are compared field by
        // field.
        EXPECT_EQ(json["updated_at"], json["analyzed_at"]);
        const MailRadarItem back = MailRadarItem::fromJson(json);
        EXPECT_EQ(back.receivedAt, item.receivedAt);
        EXPECT_EQ(back.analyzedAt, item.analyzedAt);
        EXPECT_EQ(back.updatedAt, item.analyzedAt);
        EXPECT_EQ(back.receivedAt.toDateTime().timeSpec(), Qt::LocalTime);

        // With an update time of its own, an item can be compared whole after a round trip.
        const MailRadarItem changed
            = back.copyWith(MailRadarTime::local(instant.addSeconds(60)), { .completed = true });
        EXPECT_EQ(MailRadarItem::fromJson(changed.toJson()), changed);
    }
    // Midnight UTC is 08:00 in Shanghai. A whole second is written with three decimals, where the
    // microsecond value above needed six.
    const test::ScopedTimeZone shanghai("Asia/Shanghai");
    EXPECT_EQ(MailRadarTime::local(Instant::fromUnixSeconds(1798761600)).toIso8601(),
        QStringLiteral("2027-01-01T08:00:00.000"));
    // An explicit offset is converted to UTC and not kept: 08:00 at +08:00 equals midnight UTC.
    EXPECT_EQ(
        MailRadarTime::parse(u"2027-01-01T08:00:00+08:00"), MailRadarTime::utc(Instant::fromUnixSeconds(1798761600)));
}

// Comparing the keys as a vector makes their order count, so this holds only while the Json type
// keeps insertion order. With sorted keys, action_links would come first.
TEST(MailRadarItem, WritesTheTwentySevenKeysInOrder)
{
    const Json json = MailRadarItem::fromJson(storedJson()).toJson();
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it) {
        keys.push_back(it.key());
    }
    const std::vector<std::string> expected { "key", "uid", "mailbox_uid_validity", "subject", "sender", "received_at",
        "summary_zh", "translation_zh", "priority", "category", "sender_role", "action_zh", "action_links",
        "deadline_text", "related_thread_key", "attachment_notes", "analyzed_at", "updated_at", "completed",
        "user_corrected_category", "is_recall_notice", "has_inline_images", "is_unread", "analysis_pending",
        "analysis_request_id", "tool_uses", "memory_suggestions" };
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(json["action_links"][0], (Json { { "label", "提交" }, { "source_index", 1 } }));
    EXPECT_EQ(json["priority"], "urgent");
    // The zone note was added on reading, so it is written back and the stored text differs from
    // what was read.
    EXPECT_EQ(json["deadline_text"], "周五 18:00（北京时间 UTC+8）");
}

TEST(MailRadarItem, CopiesChangeOnlyWhatTheyNameAndOpenAsASummary)
{
    const MailRadarItem item = MailRadarItem::fromJson(storedJson());
    const MailRadarTime later = MailRadarTime::utc(Instant::fromUnixSeconds(1798800000));
    // Fields left out of the initialiser keep their old value. Designated initialisers must follow
    // the order in which the struct declares its members, so new ones have to be put in their
    // place.
    const MailRadarItem copy = item.copyWith(later,
        { .category = MailRadarCategory::action,
            .isUnread = false,
            .userCorrectedCategory = true,
            .analysisRequestId = QStringLiteral("id") });
    EXPECT_EQ(copy.updatedAt, later);
    EXPECT_EQ(copy.category, MailRadarCategory::action);
    EXPECT_FALSE(copy.isUnread);
    EXPECT_TRUE(copy.userCorrectedCategory);
    EXPECT_EQ(copy.analysisRequestId, QStringLiteral("id"));
    // Building the expected item by hand and comparing it whole also catches a copy that alters a
    // field nobody named.
    MailRadarItem expected = item;
    expected.updatedAt = later;
    expected.category = copy.category;
    expected.isUnread = false;
    expected.userCorrectedCategory = true;
    expected.analysisRequestId = copy.analysisRequestId;
    EXPECT_EQ(copy, expected);

    // The preview comes from the Chinese summary. The record has both an attachment note and
    // inline images, so hasAttachments does not tell which of them sets it.
    const MailMessageSummary summary = copy.copyWith(later, { .completed = true }).toSummary();
    EXPECT_EQ(summary.uid, 42);
    EXPECT_EQ(summary.preview, QStringLiteral("周五前提交作业"));
    EXPECT_TRUE(summary.isSeen);
    EXPECT_TRUE(summary.hasAttachments);
    EXPECT_FALSE(summary.hasHtml);
    EXPECT_EQ(summary.mailboxUidValidity, 9);
    EXPECT_EQ(summary.receivedAt, QDateTime::fromString(QStringLiteral("2026-12-01T08:30:00.000Z"), Qt::ISODateWithMs));
    // QDateTime compares instants, so the check above would pass for a local time too. The time
    // spec needs its own check.
    EXPECT_NE(summary.receivedAt->timeSpec(), Qt::LocalTime);
}

} // namespace
} // namespace orvu
