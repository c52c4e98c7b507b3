/*
 * Pins down which JSON values the assistant readers accept and the exact message raised for those
 * they refuse. Most checks are table rows run through one helper, which compares messages;
 * separate checks cover the values returned. Format errors and type errors are kept apart, because
 * callers that skip a bad record on the first must still let the second through.
 */
#include "models/assistant/assistant_json.h"
#include "models/assistant/assistant_models.h"

#include "support/error_message.h"
#include "support/scoped_time_zone.h"

#include <gtest/gtest.h>

using namespace orvu;
using namespace orvu::assistant_json;
using orvu::test::errorMessageOf;

namespace {

Json parse(const char* text) { return Json::parse(text); }

// Stands for a read that did not throw. It has to equal the text errorMessageOf returns in that
// case, which lets accepted and refused values share one table.
const QString kNoError = QStringLiteral("<no error>");
const QString kNumber = QStringLiteral("Mirel服务响应数字字段格式无效。");
const QString kText = QStringLiteral("Mirel服务响应文本字段格式无效。");
const QString kMissingText = QStringLiteral("Mirel服务响应缺少必要文本字段。");
const QString kBool = QStringLiteral("Mirel服务响应布尔字段格式无效。");
const QString kTime = QStringLiteral("Mirel服务响应时间字段格式无效。");
const QString kNoZone = QStringLiteral("Mirel服务响应时间字段缺少时区。");

struct ReaderCase {
    const char* json; // the object holding "v"
    QString expected; // the message, or kNoError
};

// The reader comes in as a callable because the readers return different types. Its result is
// discarded, and a mismatch prints the reader's name and the JSON so that the row can be found.
template <typename Read> void expectCases(const char* reader, const QList<ReaderCase>& cases, Read read)
{
    for (const ReaderCase& c : cases) {
        const Json map = parse(c.json);
        EXPECT_EQ(errorMessageOf<FormatException>([&] { (void)read(map); }), c.expected) << reader << " " << c.json;
    }
}

} // namespace

TEST(AssistantReaders, IntegersAreJsonIntegersOnly)
{
    // Zero is the lower bound, and 2.0 is refused because it parses as a floating-point number.
    // The last value is 2^64 - 1, which fits an unsigned but not a signed 64-bit integer and must
    // be refused, not wrapped to -1.
    expectCases("requiredInt",
        { { R"({"v":0})", kNoError }, { R"({"v":7})", kNoError }, { R"({"v":-1})", kNumber },
            { R"({"v":2.0})", kNumber }, { R"({"v":"2"})", kNumber }, { R"({"v":true})", kNumber },
            { R"({})", kNumber }, { R"({"v":null})", kNumber }, { R"({"v":18446744073709551615})", kNumber } },
        [](const Json& m) { return requiredInt(m, "v"); });
    // A missing key and null both mean no value, while 0 is an error because the number must be
    // positive.
    expectCases("optionalPositiveInt",
        { { R"({})", kNoError }, { R"({"v":null})", kNoError }, { R"({"v":1})", kNoError }, { R"({"v":0})", kNumber },
            { R"({"v":1.5})", kNumber } },
        [](const Json& m) { return optionalPositiveInt(m, "v"); });
    expectCases("optionalNonNegativeInt",
        { { R"({"v":0})", kNoError }, { R"({"v":-3})", kNumber }, { R"({"v":"0"})", kNumber } },
        [](const Json& m) { return optionalNonNegativeInt(m, "v"); });
    // This is 2^53 + 1, which a double cannot hold. A reader going through floating point would
    // return a value one lower.
    EXPECT_EQ(requiredInt(parse(R"({"v":9007199254740993})"), "v"), 9007199254740993LL);
    EXPECT_EQ(optionalPositiveInt(parse(R"({"v":null})"), "v"), std::nullopt);
}

TEST(AssistantReaders, TextsAndTruthValues)
{
    // A text of blanks counts as missing, and so does a number. Blanks around real text are kept,
    // as the check at the end of this test shows.
    expectCases("requiredString",
        { { R"({"v":" a "})", kNoError }, { R"({"v":"  "})", kMissingText }, { R"({})", kMissingText },
            { R"({"v":3})", kMissingText } },
        [](const Json& m) { return requiredString(m, "v"); });
    // Here an empty text is accepted and a wrong type gets the text-format message, unlike the
    // required reader, which reports both as missing.
    expectCases("optionalString", { { R"({})", kNoError }, { R"({"v":""})", kNoError }, { R"({"v":[]})", kText } },
        [](const Json& m) { return optionalString(m, "v"); });
    expectCases("requiredBool",
        { { R"({"v":false})", kNoError }, { R"({"v":0})", kBool }, { R"({"v":"true"})", kBool }, { R"({})", kBool } },
        [](const Json& m) { return requiredBool(m, "v"); });
    EXPECT_EQ(requiredString(parse(R"({"v":" a "})"), "v"), QStringLiteral(" a "));
}

TEST(AssistantReaders, ObjectsAndListsOfObjects)
{
    EXPECT_EQ(
        errorMessageOf<FormatException>([] { (void)object(parse("[]")); }), QStringLiteral("Mirel服务响应格式无效。"));
    EXPECT_EQ(errorMessageOf<FormatException>([] { (void)objectList(parse(R"({"a":1})")); }),
        QStringLiteral("Mirel服务响应列表格式无效。"));
    // One element that is not an object fails the whole list, with the object's message and not
    // the list's.
    EXPECT_EQ(errorMessageOf<FormatException>([] { (void)objectList(parse(R"([{}, 1])")); }),
        QStringLiteral("Mirel服务响应格式无效。"));
    EXPECT_EQ(objectList(parse(R"([{"a":1},{}])")).size(), 2);
}

TEST(AssistantReaders, DateTimes)
{
    // Fixes the local zone at UTC+8, since the result for a text without an offset depends on it.
    test::ScopedTimeZone zone("Asia/Shanghai");
    expectCases("requiredDateTime",
        { { R"({"v":"2024-03-01"})", kNoError }, { R"({"v":"2024-03-01 08:00"})", kNoError },
            { R"({"v":"2024-13-01T00:00:00Z"})", kTime }, { R"({"v":""})", kTime }, { R"({})", kTime },
            { R"({"v":17})", kTime } },
        [](const Json& m) { return requiredDateTime(m, "v"); });
    // Empty text means no time here, whereas the required reader above refuses it.
    expectCases("optionalDateTime", { { R"({"v":""})", kNoError }, { R"({"v":"soon"})", kTime } },
        [](const Json& m) { return optionalDateTime(m, "v"); });
    // The zone must be a capital Z or an offset with a colon, so +0800 and a small z count as
    // having none. Month 13 with a Z gets past that check and fails as a bad time instead.
    expectCases("optionalTimezoneAwareDateTime",
        { { R"({})", kNoError }, { R"({"v":""})", kNoError }, { R"({"v":"2024-03-01T08:00:00+08:00"})", kNoError },
            { R"({"v":"2024-03-01T08:00:00Z"})", kNoError }, { R"({"v":"2024-03-01T08:00:00"})", kNoZone },
            { R"({"v":"2024-03-01T08:00:00+0800"})", kNoZone }, { R"({"v":"2024-03-01T08:00:00z"})", kNoZone },
            { R"({"v":1709251200})", kNoZone }, { R"({"v":"2024-13-01T08:00:00Z"})", kTime } },
        [](const Json& m) { return optionalTimezoneAwareDateTime(m, "v"); });

    // Without an offset a text is the device's wall clock; with one it is that instant.
    EXPECT_EQ(requiredDateTime(parse(R"({"v":"2024-03-01T08:00:00"})"), "v").toIso8601(),
        QStringLiteral("2024-03-01T00:00:00.000Z"));
    // 08:00 less eight hours is 00:00 UTC, the same instant as above, but here the offset comes
    // from the text and not from the device's zone.
    EXPECT_EQ(optionalTimezoneAwareDateTime(parse(R"({"v":"2024-03-01T08:00:00+08:00"})"), "v")->toIso8601(),
        QStringLiteral("2024-03-01T00:00:00.000Z"));
}

TEST(AssistantReaders, DateOnlyStringKeepsTheDateItsFieldsHold)
{
    // The year is padded to four digits, so 987 becomes 0987.
    EXPECT_EQ(dateOnlyString(QDate(987, 3, 5)), QStringLiteral("0987-03-05"));
    EXPECT_EQ(dateOnlyString(QDate(2024, 12, 31)), QStringLiteral("2024-12-31"));
    // A UTC time just before midnight stays on its own day, whatever the device's zone.
    test::ScopedTimeZone zone("Pacific/Kiritimati");
    // This zone is 14 hours ahead of UTC, so 23:30 on 1 March is already 13:30 on 2 March there.
    // Converting to local time first would give the wrong day.
    EXPECT_EQ(dateOnlyString(QDateTime(QDate(2024, 3, 1), QTime(23, 30), Qt::UTC)), QStringLiteral("2024-03-01"));
}

TEST(AssistantReaders, ATypeErrorIsNotAFormatError)
{
    // A number where a stored time text belongs is a cast that fails, which the readers that
    // drop one bad record must not swallow.
    const Json map = parse(R"({"created_at":17})");
    bool typeError = false;
    try {
        (void)castText(map, "created_at");
    } catch (const FormatException&) {
        // This handler comes first on purpose: if the type error were derived from
        // FormatException, it would land here and fail the test.
        ADD_FAILURE() << "a type error was raised as a format error";
    } catch (const AssistantTypeError&) {
        typeError = true;
    }
    EXPECT_TRUE(typeError);
    // Null counts as an absent value and raises neither kind of error.
    EXPECT_EQ(castText(parse(R"({"created_at":null})"), "created_at"), std::nullopt);
    // The same rule holds for a whole record: an array or a string in place of the object is a
    // type error.
    EXPECT_THROW((void)AssistantSuggestion::fromJson(parse("[]")), AssistantTypeError);
    EXPECT_THROW((void)AssistantActivity::fromJson(parse("\"x\"")), AssistantTypeError);
}
