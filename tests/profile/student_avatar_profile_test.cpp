/*
 * Pins down how an avatar profile turns into stored JSON and back. One default text serves as the
 * expected output, as the input for a successful read, and as the valid starting point that the
 * rejection rows then damage. The remaining tests send members of the nine option lists through
 * the text form, look members up by name, and check copying, equality and hashing. They share no
 * mutable state, so they can run in any order.
 */
#include "core/exceptions.h"
#include "models/profile/student_avatar_profile.h"
#include "support/error_message.h"

#include <QSet>

#include <gtest/gtest.h>

#include <string>

namespace orvu {
namespace {

// Compared byte for byte below, so key order and the absence of spaces matter here. The adjacent
// literals join with nothing between them.
const std::string kDefaultText = R"({"schema_version":1,"body":"classic","skin_tone":"light","hair_style":"wave",)"
                                 R"("hair_color":"ink","top":"campusHoodie","bottom":"blackCargo","shoes":"runners",)"
                                 R"("accessory":"crossbody","mood":"calm"})";

// Parses anew on each call, so a test can alter its copy without affecting another.
Json defaultJson() { return Json::parse(kDefaultText); }

TEST(StudentAvatarProfile, DefaultProfileIsStoredCompactlyInKeyOrder)
{
    // Comparing text rather than parsed values makes a moved key or an added space fail.
    EXPECT_EQ(dumpJson(StudentAvatarProfile::defaultProfile().toJson()).toStdString(), kDefaultText);
    EXPECT_EQ(StudentAvatarProfile::fromJson(defaultJson()), StudentAvatarProfile::defaultProfile());
}

// One way to spoil a valid record and the full message it must produce. The name becomes part of
// the generated test's name, so it must be unique and made of letters and digits.
struct BadRecord {
    const char* name;
    std::function<void(Json&)> change;
    const char* message;
};

class StudentAvatarProfileRejects : public ::testing::TestWithParam<BadRecord> { };

TEST_P(StudentAvatarProfileRejects, WithTheKeyNeverTheValue)
{
    // The change is applied to a valid record, so the error can come only from what the row
    // altered.
    Json json = defaultJson();
    GetParam().change(json);
    // The whole message is compared, so a rejected value such as "Light" or "giant" would fail the
    // test if it appeared in the text.
    EXPECT_EQ(test::errorMessageOf<FormatException>([&] { (void)StudentAvatarProfile::fromJson(json); }),
        QString::fromUtf8(GetParam().message));
}

// The wording separates the cases: an absent key is "Missing", an empty or non-string value is an
// invalid field, and an unknown string is an invalid option. Names are case-sensitive. The schema
// must be the integer 1: the text "1" and the decimal 1.0 are both refused, and a record that is
// no object gets the schema message too.
INSTANTIATE_TEST_SUITE_P(Records, StudentAvatarProfileRejects,
    ::testing::Values(
        BadRecord { "schema2", [](Json& j) { j["schema_version"] = 2; }, "Unsupported student avatar schema" },
        BadRecord { "schemaText", [](Json& j) { j["schema_version"] = "1"; }, "Unsupported student avatar schema" },
        BadRecord { "schemaDecimal", [](Json& j) { j["schema_version"] = 1.0; }, "Unsupported student avatar schema" },
        BadRecord { "schemaMissing", [](Json& j) { j.erase("schema_version"); }, "Unsupported student avatar schema" },
        BadRecord { "notAnObject", [](Json& j) { j = Json::array({ 1 }); }, "Unsupported student avatar schema" },
        BadRecord {
            "skinToneCase", [](Json& j) { j["skin_tone"] = "Light"; }, "Invalid student avatar option: skin_tone" },
        BadRecord { "topEmpty", [](Json& j) { j["top"] = ""; }, "Invalid student avatar field: top" },
        BadRecord { "topNumber", [](Json& j) { j["top"] = 3; }, "Invalid student avatar field: top" },
        BadRecord { "topNull", [](Json& j) { j["top"] = nullptr; }, "Invalid student avatar field: top" },
        BadRecord { "moodMissing", [](Json& j) { j.erase("mood"); }, "Missing student avatar field: mood" },
        BadRecord { "bodyBeforeMood",
            [](Json& j) {
                // Two faults at once fix the order of checks. The bad body is reported although
                // mood is absent, so missing keys are not looked for in a separate first pass.
                j.erase("mood");
                j["body"] = "giant";
            },
            "Invalid student avatar option: body" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StudentAvatarProfile, IgnoresUnknownKeysAndReadsEveryMemberBack)
{
    Json json = defaultJson();
    json["wings"] = "large";
    EXPECT_EQ(StudentAvatarProfile::fromJson(json), StudentAvatarProfile::defaultProfile());

    // Every member of every list survives the stored form.
    QList<StudentAvatarProfile> profiles;
    // Each loop varies a single field from this base, which gives a sum of the list sizes rather
    // than their product.
    const StudentAvatarProfile base = StudentAvatarProfile::defaultProfile();
    for (auto m : studentAvatarMembers<StudentAvatarBody>())
        profiles << base.copyWith({ .body = m });
    for (auto m : studentAvatarMembers<StudentAvatarSkinTone>())
        profiles << base.copyWith({ .skinTone = m });
    for (auto m : studentAvatarMembers<StudentAvatarHairStyle>())
        profiles << base.copyWith({ .hairStyle = m });
    for (auto m : studentAvatarMembers<StudentAvatarHairColor>())
        profiles << base.copyWith({ .hairColor = m });
    for (auto m : studentAvatarMembers<StudentAvatarTop>())
        profiles << base.copyWith({ .top = m });
    for (auto m : studentAvatarMembers<StudentAvatarBottom>())
        profiles << base.copyWith({ .bottom = m });
    for (auto m : studentAvatarMembers<StudentAvatarShoes>())
        profiles << base.copyWith({ .shoes = m });
    for (auto m : studentAvatarMembers<StudentAvatarAccessory>())
        profiles << base.copyWith({ .accessory = m });
    for (auto m : studentAvatarMembers<StudentAvatarMood>())
        profiles << base.copyWith({ .mood = m });
    // The terms follow the loops above, from body to mood, and add up to 37. A new member in a
    // list needs its term raised here.
    EXPECT_EQ(profiles.size(), 3 + 5 + 5 + 5 + 4 + 3 + 3 + 5 + 4);
    for (const StudentAvatarProfile& profile : profiles) {
        const QByteArray text = dumpJson(profile.toJson());
        // Reading back from bytes, not from the Json object, puts the writer and the parser in the
        // round trip as well.
        EXPECT_EQ(StudentAvatarProfile::fromJson(parseJson(text)), profile) << text.constData();
    }
}

TEST(StudentAvatarProfile, MembersKeepDeclarationOrderAndTheirNames)
{
    // List equality depends on order. The parentheses around the list are needed because the macro
    // would otherwise split its arguments at the commas inside the braces.
    EXPECT_EQ(studentAvatarMembers<StudentAvatarHairColor>(),
        (QList { StudentAvatarHairColor::ink, StudentAvatarHairColor::espresso, StudentAvatarHairColor::chestnut,
            StudentAvatarHairColor::ash, StudentAvatarHairColor::blueBlack }));
    EXPECT_EQ(studentAvatarName(StudentAvatarHairColor::blueBlack), QStringLiteral("blueBlack"));
    EXPECT_EQ(studentAvatarDescription(StudentAvatarBody::classic), QStringLiteral("StudentAvatarBody.classic"));
    EXPECT_EQ(studentAvatarMemberNamed<StudentAvatarTop>(QStringLiteral("winterCoat")), StudentAvatarTop::winterCoat);
    // A differently cased name yields no member rather than an error.
    EXPECT_EQ(studentAvatarMemberNamed<StudentAvatarTop>(QStringLiteral("wintercoat")), std::nullopt);
}

TEST(StudentAvatarProfile, CopyWithReplacesOnlyWhatItIsGiven)
{
    StudentAvatarProfile odd = StudentAvatarProfile::defaultProfile();
    // A version that fromJson would reject, set directly on the field. It differs from the default
    // 1, so a copyWith that reset the version would be noticed.
    odd.schemaVersion = 7;
    const StudentAvatarProfile changed
        = odd.copyWith({ .hairStyle = StudentAvatarHairStyle::bun, .mood = StudentAvatarMood::happy });
    StudentAvatarProfile expected = odd;
    expected.hairStyle = StudentAvatarHairStyle::bun;
    expected.mood = StudentAvatarMood::happy;
    EXPECT_EQ(changed, expected);
    EXPECT_EQ(changed.schemaVersion, 7);
    // With no changes given, the copy must equal its source, including the version 7.
    EXPECT_EQ(odd.copyWith({}), odd);

    // Equal profiles hash alike; the ten fields all take part.
    EXPECT_EQ(qHash(changed), qHash(expected));
    // The set drops duplicates, so two moods with the same hash would leave fewer than four
    // entries.
    QSet<size_t> hashes;
    for (auto m : studentAvatarMembers<StudentAvatarMood>()) {
        hashes.insert(qHash(odd.copyWith({ .mood = m })));
    }
    EXPECT_EQ(hashes.size(), 4);
    // The two differ in schemaVersion alone, 7 against 1, which shows that equality takes the
    // version into account.
    EXPECT_NE(odd, StudentAvatarProfile::defaultProfile());
}

} // namespace
} // namespace orvu
