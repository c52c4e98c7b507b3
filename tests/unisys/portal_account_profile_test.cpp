/*
 * Checks how a profile is built from the portal's account JSON and how a resource card is then
 * laid over it. Texts are trimmed, the college can come from more than one key, and the id is read
 * leniently from numbers or strings. The merge returns a new profile and leaves its base
 * untouched, which lets one base serve the whole table of cards.
 */
#include "models/unisys/portal_account_profile.h"

#include <gtest/gtest.h>

namespace orvu {
namespace {

TEST(PortalAccountProfile, fromAccountList)
{
    // Near misses are planted here: college is blank once trimmed, so collegeName has to supply
    // the value, and the capitalised College must not win. studentType goes before pycc, and
    // gender before the numeric sex.
    const auto profile = PortalAccountProfile::fromPortalJson(Json::parse(R"({
        "username": " 陈大文 ", "jobs": "学生", "subcompanyname": "理工学院", "deptname": "计算机科学",
        "icon": "/messager/usericon/1024.jpg", "college": "  ", "collegeName": "理工学院", "College": "wrong",
        "studentType": "本科生", "pycc": "ignored", "sex": 1, "gender": "男", "dorm": "7-301", "userid": " 1024 "})"));
    EXPECT_EQ(profile,
        (PortalAccountProfile { "陈大文", "学生", "理工学院", "计算机科学", "/messager/usericon/1024.jpg", "理工学院",
            "本科生", "男", "7-301", 1024 }));
    EXPECT_FALSE(profile.isEmpty());
    EXPECT_EQ(profile.majorName(), "计算机科学");
}

TEST(PortalAccountProfile, emptyAndIds)
{
    // An icon, an id and a capitalised College do not make a profile non-empty, so a profile that
    // reports itself empty can still carry an id.
    const auto empty
        = PortalAccountProfile::fromPortalJson(Json::parse(R"({"icon": "x.png", "userid": 7, "College": "A"})"));
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.id, 7);
    EXPECT_TRUE(PortalAccountProfile::fromPortalJson(Json::array()).isEmpty());
    EXPECT_EQ(PortalAccountProfile::fromPortalJson(Json::parse(R"({"subcompanyname": "S"})")).majorName(), "S");

    // JSON numbers lose their fraction, so 1024.9 gives 1024, while a string has to be a whole
    // number once trimmed: "10.5" gives no id at all, not 10.
    const std::pair<const char*, std::optional<qint64>> ids[] = {
        { R"(" 1024 ")", 1024 },
        { "1024.0", 1024 },
        { "1024.9", 1024 },
        { "-3", -3 },
        { R"("abc")", std::nullopt },
        { R"("10.5")", std::nullopt },
        { "true", std::nullopt },
        { "null", std::nullopt },
        { R"("")", std::nullopt },
    };
    for (const auto& [text, expected] : ids) {
        Json map = Json::object();
        map["userid"] = Json::parse(text);
        EXPECT_EQ(PortalAccountProfile::fromPortalJson(map).id, expected) << text;
    }
}

TEST(PortalAccountProfile, resourceCard)
{
    // The "?" is a visible marker: a case that still expects it shows that the card offered no
    // usable gender.
    const auto base
        = PortalAccountProfile::fromPortalJson(Json::parse(R"({"username":"u","collegeName":"Old","sex":"?"})"));
    struct Case {
        const char* name;
        const char* card;
        const char* college;
        const char* level;
        const char* gender;
    };
    // Case and underscores in a key do not matter, so Student_Level and studentLevel reach the
    // same field. The search goes down into one array element before it looks at the next, which
    // is why Deep beats Shallow.
    const Case cases[] = {
        { "identifier wins over label", R"({"data":{"fields":[{"fieldname":"sex","label":"Gender","showname":"男"}]}})",
            "Old", "", "男" },
        { "object display prefers name", R"({"data":{"xbmc":{"name":"女","value":2}}})", "Old", "", "女" },
        { "label",
            R"({"items":[{"label":" 所属学院 ","displayValue":{"text":"商学院"}},{"title":"Student Type","value":"PG"}]})",
            "商学院", "PG", "?" },
        { "identifier normalised",
            R"({"x":[{"domKey":["a","SSXY_MC"],"valueSpan":"文学院"},{"Student_Level":"Year 2"}]})", "文学院", "Year 2",
            "?" },
        { "empty values keep the profile", R"({"sex":"","gender":{"name":" "},"college":[]})", "Old", "", "?" },
        { "numbers are text", R"({"studentLevel":3,"xb":1.0})", "Old", "3", "1.0" },
        { "first non-empty in depth", R"([{"a":{"b":{"xy":"Deep"}}},{"xy":"Shallow"}])", "Deep", "", "?" },
        { "member before description", R"({"name":"college","value":"ByDescription","xymc":"ByMember"})", "ByMember",
            "", "?" },
        { "not a card", R"("text")", "Old", "", "?" },
    };
    for (const auto& c : cases) {
        const auto merged = base.mergeResourceCardJson(Json::parse(c.card));
        EXPECT_EQ(merged.college, QString::fromUtf8(c.college)) << c.name;
        EXPECT_EQ(merged.studentLevel, QString::fromUtf8(c.level)) << c.name;
        EXPECT_EQ(merged.gender, QString::fromUtf8(c.gender)) << c.name;
        EXPECT_EQ(merged.userName, "u") << c.name;
    }
}

} // namespace
} // namespace orvu
