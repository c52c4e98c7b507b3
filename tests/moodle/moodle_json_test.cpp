#include "models/moodle/moodle_json.h"

#include <gtest/gtest.h>

namespace orvu {
namespace {

using J = MoodleJson;

Json parsed(const char* text) { return Json::parse(text); }

TEST(MoodleJsonTest, IntegersFromNumbersAndDecimalTexts)
{
    const struct {
        const char* json;
        qint64 expected;
    } cases[] = {
        { "42", 42 },
        { "-7", -7 },
        { "12.9", 12 },
        { "-12.9", -12 },
        { "\"42\"", 42 },
        { "\" 42 \"", 42 },
        { "\"4x\"", 0 },
        { "\"12.5\"", 0 },
        { "\"\"", 0 },
        { "true", 0 },
        { "null", 0 },
        { "[1]", 0 },
        { "{\"a\":1}", 0 },
        { "1e300", std::numeric_limits<qint64>::max() },
        { "18446744073709551615", std::numeric_limits<qint64>::max() },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(J::toInt(parsed(c.json)), c.expected) << c.json;
    }
}

TEST(MoodleJsonTest, TruthValues)
{
    const struct {
        const char* json;
        bool expected;
    } cases[] = {
        { "true", true },
        { "false", false },
        { "1", true },
        { "0", false },
        { "-3", true },
        { "0.0", false },
        { "0.5", true },
        { "\"1\"", true },
        { "\" TRUE \"", true },
        { "\"yes\"", false },
        { "\"0\"", false },
        { "null", false },
        { "[true]", false },
        { "{}", false },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(J::toBool(parsed(c.json)), c.expected) << c.json;
    }
}

TEST(MoodleJsonTest, TextPickSkipsBlanksAndOtherTypes)
{
    const Json object = parsed(R"({"a":"  ","b":5,"c":" 课程 ","d":"later"})");
    EXPECT_EQ(J::pickText(object, { "a", "b", "c", "d" }), QStringLiteral("课程"));
    EXPECT_EQ(J::pickText(object, { "a", "b", "missing" }, QStringLiteral("默认")), QStringLiteral("默认"));
    EXPECT_EQ(J::pickText(parsed("[1]"), { "a" }), QString());
}

TEST(MoodleJsonTest, TimesBelowOneAreNone)
{
    EXPECT_FALSE(J::timeOf(parsed("0")).has_value());
    EXPECT_FALSE(J::timeOf(parsed("-5")).has_value());
    EXPECT_FALSE(J::timeOf(parsed("\"abc\"")).has_value());
    EXPECT_EQ(J::timeOf(parsed("\"1700000000\"")), Instant::fromUnixSeconds(1700000000));
    EXPECT_EQ(J::timeOf(parsed("1")), Instant::fromUnixSeconds(1));
}

TEST(MoodleJsonTest, PlainTextOfHtml)
{
    const struct {
        QString html;
        QString expected;
    } cases[] = {
        { QString(), QString() },
        { QStringLiteral("<p>第一段</p><p>第二&nbsp;段</p>"), QStringLiteral("第一段 第二 段") },
        { QStringLiteral("  a\n\t\tb  "), QStringLiteral("a b") },
        { QStringLiteral("<br/>"), QString() },
        { QStringLiteral("1 < 2 but"), QStringLiteral("1 < 2 but") },
        { QStringLiteral("x<b>y</b>z"), QStringLiteral("x y z") },
        { QStringLiteral("中\u3000文"), QStringLiteral("中 文") },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(J::plainTextOfHtml(c.html), c.expected) << c.html.toStdString();
    }
}

TEST(MoodleJsonTest, ListsKeepOnlyObjectsAndSecondKeysOnlyWhenFirstAbsent)
{
    const Json list = parsed(R"([{"a":1}, 2, "x", null, {"b":2}])");
    EXPECT_EQ(J::objects(list).size(), 2u);
    EXPECT_TRUE(J::objects(parsed("{}")).empty());

    EXPECT_EQ(J::intOf(parsed(R"({"a":0,"b":5})"), "a", "b"), 0);
    EXPECT_EQ(J::intOf(parsed(R"({"a":null,"b":5})"), "a", "b"), 5);
    EXPECT_EQ(J::intOf(parsed(R"({"b":5})"), "a", "b"), 5);
}

} // namespace
} // namespace orvu
