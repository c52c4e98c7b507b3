/*
 * Checks how the widget decodes the snapshot the application writes, and how the provider turns a
 * file in its container folder into timeline entries. JSON text is built by snapshotJson(), passed
 * to WidgetSnapshot::decode(), and the resulting optional is checked for a value before its fields
 * are read. The provider tests use a real temporary folder and walk one file through three states:
 * missing, cut short and complete. A snapshot with empty lists must stay distinct from one that
 * was never read, and isNeverSynced() carries that difference.
 */
#include "widget_provider.h"
#include "widget_snapshot.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orvu::widget;

namespace {

// `courses` and `deadlines` are complete JSON values, so a test can pass "null" where a list
// belongs. `extra` is pasted straight after the deadlines and must bring its own leading comma.
// The three-argument arg() replaces the markers in one pass, so a percent sign inside an argument
// is not expanded again.
QByteArray snapshotJson(const QString& courses, const QString& deadlines, const QString& extra = {})
{
    return QStringLiteral(
        R"({"schemaVersion":1,"generatedAt":"2026-03-02T01:00:00.000Z","campusTimeZone":"Asia/Shanghai",)"
        R"("courses":%1,"deadlines":%2%3})")
        .arg(courses, deadlines, extra)
        .toUtf8();
}

const char* kCourse
    = R"({"title":"Programming","code":"COMP1001","room":"T3-105","teacher":"Prof. Li",)"
      R"("startsAt":"2026-03-02T02:00:00.000Z","endsAt":"2026-03-02T03:40:00.000Z","isTaCourse":false})";

} // namespace

TEST(WidgetSnapshot, DecodesTheApplicationsFormat)
{
    // The times mix instants with and without a fraction, and the extra "liveActivity" object is a
    // key the test never reads back: its presence must not make decoding fail.
    const auto snapshot = WidgetSnapshot::decode(snapshotJson(QStringLiteral("[%1]").arg(QString::fromUtf8(kCourse)),
        QStringLiteral(R"([{"title":"Essay","courseName":"English","dueAt":"2026-03-03T15:59:00Z"}])"),
        QStringLiteral(R"(,"liveActivity":{"enabled":true})")));
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_EQ(snapshot->courses.size(), 1);
    EXPECT_EQ(snapshot->courses[0].teacher, QStringLiteral("Prof. Li"));
    EXPECT_EQ(
        snapshot->courses[0].startsAt, QDateTime::fromString(QStringLiteral("2026-03-02T02:00:00Z"), Qt::ISODate));
    // An instant written without a fraction must land on a whole second.
    EXPECT_EQ(snapshot->deadlines[0].dueAt.toMSecsSinceEpoch() % 1000, 0);
    EXPECT_FALSE(snapshot->isNeverSynced());
}

TEST(WidgetSnapshot, InstantsWithAndWithoutFractionAgree)
{
    struct Case {
        const char* text;
        qint64 ms;
    };
    // The first three texts name the same moment: 10:00 at +08:00 is 02:00 UTC. The last adds 250
    // ms, which must survive parsing.
    const Case cases[] = {
        { "2026-03-02T02:00:00.000Z", 1772416800000 },
        { "2026-03-02T02:00:00Z", 1772416800000 },
        { "2026-03-02T10:00:00+08:00", 1772416800000 },
        { "2026-03-02T02:00:00.250Z", 1772416800250 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseRfc3339(QString::fromLatin1(c.text)).toMSecsSinceEpoch(), c.ms) << c.text;
    }
    // In turn: no time of day, a space instead of the T, no zone, a day February lacks, and no
    // date at all. Text without a zone is refused, not read as local time.
    for (const char* bad :
        { "2026-03-02", "2026-03-02 02:00:00Z", "2026-03-02T02:00:00", "2026-02-30T00:00:00Z", "x" }) {
        EXPECT_FALSE(parseRfc3339(QString::fromLatin1(bad)).isValid()) << bad;
    }
}

TEST(WidgetSnapshot, TeacherIsOptional)
{
    // An absent key and an explicit null both decode to nullopt, while an empty string stays a
    // present but empty value. Each teacherPart carries its own trailing comma, so the absent case
    // leaves valid JSON.
    const struct {
        const char* teacherPart;
        std::optional<QString> expected;
    } cases[] = { { "", std::nullopt }, { R"("teacher":null,)", std::nullopt }, { R"("teacher":"",)", QString() } };
    for (const auto& c : cases) {
        const QString course
            = QStringLiteral(R"([{"title":"A","code":"","room":"",%1"startsAt":"2026-03-02T02:00:00Z",)"
                             R"("endsAt":"2026-03-02T03:00:00Z","isTaCourse":true}])")
                  .arg(QString::fromUtf8(c.teacherPart));
        const auto snapshot = WidgetSnapshot::decode(snapshotJson(course, QStringLiteral("[]")));
        ASSERT_TRUE(snapshot.has_value()) << c.teacherPart;
        EXPECT_EQ(snapshot->courses[0].teacher, c.expected) << c.teacherPart;
    }
}

TEST(WidgetSnapshot, AnyBrokenRequiredFieldMakesTheFileUnreadable)
{
    // One defect per entry: empty input, text that isn't JSON, an array at the root, no courses
    // key, null deadlines, a version given as a string, a course without isTaCourse, a null
    // courseName and a due time that can't be parsed. A single bad element rejects the whole
    // snapshot; it is not skipped.
    const QByteArray broken[] = {
        "",
        "not json",
        "[]",
        R"({"schemaVersion":1,"generatedAt":"2026-03-02T01:00:00Z","campusTimeZone":"Asia/Shanghai","deadlines":[]})",
        snapshotJson(QStringLiteral("[]"), QStringLiteral("null")),
        R"({"schemaVersion":"1","generatedAt":"2026-03-02T01:00:00Z","campusTimeZone":"Asia/Shanghai","courses":[],"deadlines":[]})",
        snapshotJson(
            QStringLiteral(
                R"([{"title":"A","code":"","room":"","startsAt":"2026-03-02T02:00:00Z","endsAt":"2026-03-02T03:00:00Z"}])"),
            QStringLiteral("[]")),
        snapshotJson(QStringLiteral("[]"),
            QStringLiteral(R"([{"title":"A","courseName":null,"dueAt":"2026-03-02T02:00:00Z"}])")),
        snapshotJson(QStringLiteral("[]"), QStringLiteral(R"([{"title":"A","courseName":"B","dueAt":"tomorrow"}])")),
    };
    for (const QByteArray& bytes : broken) {
        EXPECT_FALSE(WidgetSnapshot::decode(bytes).has_value()) << bytes.constData();
    }
    // A different version number still decodes, and the number is handed on to the caller.
    const QByteArray otherVersion = snapshotJson(QStringLiteral("[]"), QStringLiteral("[]"))
                                        .replace("\"schemaVersion\":1", "\"schemaVersion\":2");
    const auto decoded = WidgetSnapshot::decode(otherVersion);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->schemaVersion, 2);
}

TEST(WidgetSnapshot, IdentitiesUseShortestSeconds)
{
    // The course identity joins title, room and start; b differs from a in its code alone, so both
    // share one identity. Whole seconds keep a ".0", and 125 ms appears as ".125" with no padding
    // zeros.
    WidgetCourse a { QStringLiteral("A"), QStringLiteral("X"), QStringLiteral("R1"), std::nullopt,
        parseRfc3339(QStringLiteral("2026-03-02T02:00:00Z")), {}, false };
    WidgetCourse b = a;
    b.code = QStringLiteral("Y");
    EXPECT_EQ(a.identity(), b.identity());
    EXPECT_EQ(a.identity(), QStringLiteral("A|R1|1772416800.0"));
    const WidgetDeadline d { QStringLiteral("D"), {}, parseRfc3339(QStringLiteral("2026-03-02T02:00:00.125Z")) };
    EXPECT_EQ(d.identity(), QStringLiteral("D|1772416800.125"));
}

TEST(WidgetProvider, MissingOrCorruptFilesReadAsEmpty)
{
    QTemporaryDir container;
    const OrvuWidgetProvider provider(container.path());
    EXPECT_TRUE(provider.loadSnapshot().isNeverSynced());

    // The path comes from the provider, so the test writes exactly where loadSnapshot() reads.
    QFile file(provider.snapshotPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The object is never closed, as in a file that was half written. The provider reports it as
    // never synced instead of failing.
    file.write("{\"schemaVersion\":1,");
    file.close();
    EXPECT_TRUE(provider.loadSnapshot().isNeverSynced());

    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(snapshotJson(QStringLiteral("[]"), QStringLiteral("[]")));
    file.close();
    const WidgetSnapshot read = provider.loadSnapshot();
    // Nothing is scheduled, yet the file was read, so this must not count as never synced.
    EXPECT_FALSE(read.isNeverSynced());
    EXPECT_TRUE(read.courses.isEmpty());

    const QDateTime now = QDateTime::currentDateTimeUtc();
    const OrvuWidgetTimeline timeline = provider.timeline({ OrvuWidgetContent::schedule }, now);
    // The timeline asks to be reloaded 900 seconds, or 15 minutes, after the `now` it was given,
    // not after the time of the file.
    EXPECT_EQ(timeline.reloadAfter, now.addSecs(900));
    EXPECT_EQ(timeline.entry.configuration.content, OrvuWidgetContent::schedule);
    EXPECT_FALSE(timeline.entry.snapshot.isNeverSynced());

    // Gallery previews never show the user's data.
    const OrvuWidgetEntry preview = provider.snapshot({ OrvuWidgetContent::deadlines }, true, now);
    // The file on disk holds no courses at this point, so the two counted here can't have come
    // from it.
    EXPECT_EQ(preview.snapshot.courses.size(), 2);
    EXPECT_EQ(provider.placeholder(now).configuration.content, OrvuWidgetContent::overview);
}

TEST(WidgetProvider, ContentRawValues)
{
    // Raw values are matched case-sensitively, and an unknown one gives nullopt, not a default.
    EXPECT_EQ(contentFromRawValue(QStringLiteral("schedule")), OrvuWidgetContent::schedule);
    EXPECT_FALSE(contentFromRawValue(QStringLiteral("Schedule")).has_value());
    EXPECT_EQ(displayName(OrvuWidgetContent::overview), QStringLiteral("概况"));
    EXPECT_EQ(displayName(OrvuWidgetContent::schedule), QStringLiteral("课表"));
}
