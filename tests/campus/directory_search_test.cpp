/*
 * Pins the scores that directory search gives a query against teachers and organisations, and the
 * parts around them: pinyin reading, the one-edit test, exact names, unit membership, the alias
 * caches and the review key. A lower score is a better fit: 0 when an alias of the query equals
 * one of the target, 4 when it begins one, 8 when it lies inside one, 16 for a single edit and
 * 1000 for no match. The alias caches are static state shared between tests, so the fixture
 * empties them before each one.
 */
#include "services/campus/directory_search.h"

#include "platform/pinyin_converter.h"

#include <openssl/sha.h>

#include <gtest/gtest.h>

namespace orvu {
namespace {

using Mode = DirectorySearch::AliasMode;

OfficialTeacherProfile teacher(const QString& name, const QString& nameEn = {}, const QString& email = {})
{
    OfficialTeacherProfile p;
    p.name = name;
    p.nameEn = nameEn;
    p.email = email;
    return p;
}

// Gives the full 64 lower-case hex digits. The review key test uses the first 40, and builds its
// expected keys from readable text this way instead of from pasted digests.
QString sha256Hex(const QByteArray& bytes)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.constData()), size_t(bytes.size()), digest);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), SHA256_DIGEST_LENGTH).toHex());
}

class DirectorySearchTest : public ::testing::Test {
protected:
    // Without this, aliases left by an earlier test in the same process would be counted in the
    // cache sizes.
    void SetUp() override { DirectorySearch::clearAliasCaches(); }
};

TEST_F(DirectorySearchTest, aliasScoresFollowPrefixContainmentAndOneEdit)
{
    struct Case {
        const char* query;
        // Names are also tried with their last word moved to the front, so "xiaomingwang" meets
        // "Wang Xiaoming" at 0. The same text given as a value is not turned around and scores
        // 1000.
        QStringList names;
        QStringList values;
        int score;
    };
    // Against "wang", "wan" is a prefix (4), "ang" lies inside (8), and "wabg" and "wangg" are one
    // replaced and one added letter (16). "wnag" swaps two letters, which is two edits, so it does
    // not match. "li zzz" scores 0 because the query's single words count as aliases and "li"
    // equals a word of the name. A blank query scores 0 even with nothing to compare, while blank
    // targets never match "x".
    const QList<Case> cases {
        { "wang", { "wang" }, {}, 0 },
        { "wan", { "wang" }, {}, 4 },
        { "ang", { "wang" }, {}, 8 },
        { "wabg", { "wang" }, {}, 16 },
        { "wangg", { "wang" }, {}, 16 },
        { "wnag", { "wang" }, {}, 1000 },
        { "wa", { "wxng" }, {}, 1000 },
        { "xiaomingwang", { "Wang Xiaoming" }, {}, 0 },
        { "xiaomingwang", {}, { "Wang Xiaoming" }, 1000 },
        { "li zzz", { "Li Ming" }, {}, 0 },
        { "Dr", { "Andrew" }, {}, 8 },
        { "   ", {}, {}, 0 },
        { "x", {}, { "", "  " }, 1000 },
        { "Prof. Smith", { "John Smith" }, {}, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(DirectorySearch::score(QString::fromUtf8(c.query), c.names, c.values), c.score);
    }
}

TEST_F(DirectorySearchTest, oneEditComparesCodeUnits)
{
    struct Case {
        const char* a;
        const char* b;
        bool near;
    };
    // A swap such as "abc" and "acb" differs in two positions, so it is more than one edit. A
    // length difference of two, as in "abc" and "a", can't be bridged by one edit either.
    const QList<Case> cases { { "abc", "abc", true }, { "abc", "abd", true }, { "abc", "ab", true },
        { "abc", "xabc", true }, { "abc", "acb", false }, { "abc", "a", false }, { "", "a", true },
        { "abcd", "abdc", false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + "/" + c.b);
        EXPECT_EQ(DirectorySearch::isWithinOneEdit(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.near);
        // Tried both ways round, since the answer must not depend on which text is the longer one.
        EXPECT_EQ(DirectorySearch::isWithinOneEdit(QString::fromUtf8(c.b), QString::fromUtf8(c.a)), c.near);
    }
}

TEST_F(DirectorySearchTest, teachersAreFoundByPinyinInitialsAddressAndProfileText)
{
    OfficialTeacherProfile wang = teacher(QStringLiteral("王小明"), {}, QStringLiteral("xm.wang@orvu.edu"));
    wang.academicEn = QStringLiteral("Condensed matter physics");
    // The unit is searched through its pinyin as well: "lixueyuan" reads 理学院 in full and scores 0.
    wang.unitNames = { QStringLiteral("理学院") };
    struct Case {
        QString query;
        int score;
    };
    // "wxm" is the initials of wang xiao ming. "xiaoming" gets 4 and not 0 because it only begins
    // the turned name "xiaomingwang". "physic" begins "physics", "ensed" lies inside "condensed",
    // and "wangxiaomimg" has one wrong letter.
    const QList<Case> cases {
        { QStringLiteral("wxm"), 0 },
        { QStringLiteral("xiaoming"), 4 },
        { QStringLiteral("wangxiaoming"), 0 },
        // The query's own pinyin words are aliases: "wang" meets the name's "wang".
        { QStringLiteral("王小"), 0 },
        { QStringLiteral("xm.wang"), 0 },
        { QStringLiteral("physic"), 4 },
        { QStringLiteral("ensed"), 8 },
        { QStringLiteral("lixueyuan"), 0 },
        { QStringLiteral("wangxiaomimg"), 16 },
        { QStringLiteral("zhang"), 1000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        EXPECT_EQ(DirectorySearch::scoreTeacher(wang, c.query), c.score);
    }
}

TEST_F(DirectorySearchTest, organisationsAreScoredByTheirOwnTextsContactsAndStaff)
{
    CampusDirectoryOrganization o;
    o.nameCn = QStringLiteral("经济管理学院");
    o.nameEn = QStringLiteral("School of Economics");
    // Contact names are searched as names, so their words may be turned around:
    // "accountingdepartmentof" finds this one at 0, while the same turn of the organisation's own
    // English name finds nothing.
    o.contacts = { { QStringLiteral("会计学系"), QStringLiteral("Department of Accounting"), {}, {}, {}, {} } };
    o.staff = { teacher(QStringLiteral("李雷"), QStringLiteral("Lei Li")) };
    struct Case {
        QString query;
        int score;
    };
    // "jjglxy" is the initials of jing ji guan li xue yuan. "kuaiji" only begins the reading of
    // 会计学系, hence 4. "lilei" comes from the staff member's Chinese name and "leili" from the
    // English one.
    const QList<Case> cases {
        { QStringLiteral("jjglxy"), 0 },
        { QStringLiteral("economics"), 0 },
        // The organisation's own name is a field: its words are not turned around.
        { QStringLiteral("economicsschoolof"), 1000 },
        // 会计 reads kuai ji as a word.
        { QStringLiteral("kuaiji"), 4 },
        { QStringLiteral("accountingdepartmentof"), 0 },
        { QStringLiteral("lilei"), 0 },
        { QStringLiteral("leili"), 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        EXPECT_EQ(DirectorySearch::scoreOrganization(o, c.query), c.score);
    }
    // A blank query scores 0, so it matches every organisation and filters nothing out.
    EXPECT_TRUE(DirectorySearch::matchesOrganization(o, QStringLiteral(" ")));
    EXPECT_FALSE(DirectorySearch::matchesOrganization(o, QStringLiteral("qqqq")));
}

TEST_F(DirectorySearchTest, pinyinReadsOneSyllablePerCharacterWithWordsAndTraditionalForms)
{
    struct Case {
        QString text;
        QString pinyin;
    };
    // The vowel ü is written as v. Characters with several readings follow the word they stand in:
    // 行 is hang in 银行, 乐 is yue in 音乐, and 尉迟 as a surname is yu chi. Latin text such as "T3"
    // passes through with its case kept.
    const QList<Case> cases {
        { QStringLiteral("张三"), QStringLiteral("zhang san") },
        { QStringLiteral("吕文静"), QStringLiteral("lv wen jing") },
        { QStringLiteral("女"), QStringLiteral("nv") },
        { QStringLiteral("中国银行"), QStringLiteral("zhong guo yin hang") },
        { QStringLiteral("音乐学院"), QStringLiteral("yin yue xue yuan") },
        { QStringLiteral("音樂學院"), QStringLiteral("yin yue xue yuan") },
        { QStringLiteral("尉迟恭"), QStringLiteral("yu chi gong") },
        { QStringLiteral("T3 格物楼"), QStringLiteral("T3 ge wu lou") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(PinyinConverter::toPinyin(c.text), c.pinyin);
    }
}

TEST_F(DirectorySearchTest, exactNamesIgnoreWordOrderAndHonorificsButNotPartialNames)
{
    const OfficialTeacherProfile smith = teacher({}, QStringLiteral("John Smith"));
    const OfficialTeacherProfile wang = teacher(QStringLiteral("王小明"), QStringLiteral("Xiaoming Wang"));
    struct Case {
        const OfficialTeacherProfile* profile;
        QString query;
        bool exact;
    };
    // Stricter than scoring: "wxm" and "王小" score 0 in a search for this teacher but are not the
    // whole name. A blank query is no exact name either, although it matches everything in a
    // search. Spacing does not count, so "xiao ming wang" equals "Xiaoming Wang".
    const QList<Case> cases {
        { &smith, QStringLiteral("Smith John"), true },
        { &smith, QStringLiteral("Dr John Smith"), true },
        { &smith, QStringLiteral("Smith"), false },
        { &smith, QStringLiteral("   "), false },
        { &wang, QStringLiteral("王小明"), true },
        { &wang, QStringLiteral("xiao ming wang"), true },
        { &wang, QStringLiteral("wxm"), false },
        { &wang, QStringLiteral("王小"), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        EXPECT_EQ(DirectorySearch::isExactTeacherName(*c.profile, c.query), c.exact);
    }
    CampusDirectoryOrganization registry;
    registry.nameCn = QStringLiteral("教务处");
    registry.shortName = QStringLiteral("教务");
    // Either the full name or the short name is enough, with outer spaces dropped; a part of one,
    // such as "教", is not.
    EXPECT_TRUE(DirectorySearch::isExactOrganizationName(registry, QStringLiteral(" 教务处 ")));
    EXPECT_TRUE(DirectorySearch::isExactOrganizationName(registry, QStringLiteral("教务")));
    EXPECT_FALSE(DirectorySearch::isExactOrganizationName(registry, QStringLiteral("教")));
    EXPECT_FALSE(DirectorySearch::isExactOrganizationName(registry, QStringLiteral("!!")));
}

TEST_F(DirectorySearchTest, aTeacherBelongsWhereOneOfItsUnitsIsNamed)
{
    CampusDirectoryOrganization science;
    science.nameCn = QStringLiteral("理学院");
    science.teacherUnit = QStringLiteral("School of Science");
    science.contacts = { { QStringLiteral("物理系"), {}, {}, {}, {}, {} } };
    OfficialTeacherProfile t = teacher(QStringLiteral("李雷"));
    // A teacher without units belongs to no organisation.
    EXPECT_FALSE(DirectorySearch::teacherBelongsToOrganization(t, science));
    // The organisation's name, its teacherUnit and its contacts' names each count, and case and
    // separators are ignored, so "school-of-science" equals "School of Science". The blank unit is
    // here because this organisation has empty texts too, such as nameEn, and two blanks must not
    // pass for the same unit.
    const QList<std::pair<QString, bool>> cases { { QStringLiteral("理学院"), true },
        { QStringLiteral("school-of-science"), true }, { QStringLiteral("物理系"), true },
        { QStringLiteral("工学院"), false }, { QStringLiteral("  "), false } };
    for (const auto& [unit, belongs] : cases) {
        SCOPED_TRACE(unit.toStdString());
        t.unitNames = { unit };
        EXPECT_EQ(DirectorySearch::teacherBelongsToOrganization(t, science), belongs);
    }
}

TEST_F(DirectorySearchTest, eachAliasCacheIsEmptiedWhenItWouldHoldMoreThanItsLimit)
{
    for (int i = 0; i < DirectorySearch::kAliasCacheLimit; ++i) {
        (void)DirectorySearch::aliases(QStringLiteral("value%1").arg(i), Mode::field);
    }
    // Exactly the limit still fits; only an entry beyond it empties the cache. Each mode has a
    // cache of its own, so the one for names is still empty.
    EXPECT_EQ(DirectorySearch::aliasCacheSize(Mode::field), DirectorySearch::kAliasCacheLimit);
    EXPECT_EQ(DirectorySearch::aliasCacheSize(Mode::name), 0);
    // A value seen before is taken from the cache; the next new one starts a new cache.
    (void)DirectorySearch::aliases(QStringLiteral("value0"), Mode::field);
    EXPECT_EQ(DirectorySearch::aliasCacheSize(Mode::field), DirectorySearch::kAliasCacheLimit);
    (void)DirectorySearch::aliases(QStringLiteral("one more"), Mode::field);
    // The size is 1 and not the limit plus one: all the old entries went before the new one was
    // added.
    EXPECT_EQ(DirectorySearch::aliasCacheSize(Mode::field), 1);
    // A cached set is handed out as it is.
    EXPECT_EQ(DirectorySearch::aliases(QStringLiteral(" ONE more"), Mode::field).get(),
        DirectorySearch::aliases(QStringLiteral("one more"), Mode::field).get());
}

TEST_F(DirectorySearchTest, theReviewKeyHashesTheAddressTheMailOrTheNamesAndUnits)
{
    // The names and units are hashed only because address and mail are both empty. They are
    // trimmed and put in lower case, the repeated "science" is dropped and the units are sorted,
    // which gives "arts,science". The empty English name still keeps its place between two bars.
    const QString key = buildTeacherReviewKey({}, QStringLiteral(" Li Ming "), {}, {},
        { QStringLiteral("Science"), QStringLiteral("Arts"), QStringLiteral("science") });
    EXPECT_EQ(key, QStringLiteral("tchr_") + sha256Hex("name|li ming||arts,science").left(40));
    // Five characters of prefix and 40 hex digits.
    EXPECT_EQ(key.size(), 45);
    EXPECT_EQ(buildTeacherReviewKey(QStringLiteral(" A@ORVU.edu "), QStringLiteral("x"), {}, {}, {}),
        QStringLiteral("tchr_") + sha256Hex("email|a@orvu.edu").left(40));
    const QString profile = QStringLiteral("https://sci.orvu.edu/People/LI");
    // A profile address comes before everything else: with the same one, a different mail and
    // different names still give the same key.
    EXPECT_EQ(buildTeacherReviewKey(QStringLiteral("a@orvu.edu"), QStringLiteral("x"), {}, profile, {}),
        buildTeacherReviewKey(QStringLiteral("b@orvu.edu"), QStringLiteral("y"), QStringLiteral("z"), profile, {}));
    EXPECT_EQ(buildTeacherReviewKey({}, {}, {}, profile, {}),
        QStringLiteral("tchr_") + sha256Hex("profile|https://sci.orvu.edu/people/li").left(40));
}

} // namespace
} // namespace orvu
