/*
 * Feeds StudentEcardData::fromSources with hand-written inputs and checks the texts it derives,
 * with no session, server or widget involved. Small builders turn UTF-8 literals into the profile
 * structs, and a wrapper fills in an absent value for whatever a test does not name. Each test
 * then walks a table of inputs and compares one derived field per row, so a new rule usually means
 * a new row. The rows also pin down which source wins when several are present.
 */
#include "models/ecard/student_ecard_data.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace orvu {
namespace {

// Sets only the fields that are named; the rest keep their defaults. A name outside this chain is
// ignored without an error, so a misspelled key makes a case test a missing value.
PortalAccountProfile portal(std::initializer_list<std::pair<const char*, const char*>> fields)
{
    PortalAccountProfile p;
    for (const auto& [name, value] : fields) {
        const QString text = QString::fromUtf8(value);
        const std::string key = name;
        if (key == "userName") {
            p.userName = text;
        } else if (key == "college") {
            p.college = text;
        } else if (key == "department") {
            p.department = text;
        } else if (key == "jobs") {
            p.jobs = text;
        } else if (key == "studentLevel") {
            p.studentLevel = text;
        } else if (key == "gender") {
            p.gender = text;
        } else if (key == "dormitory") {
            p.dormitory = text;
        }
    }
    return p;
}

TimetableProfile timetableProfile(const char* id, const char* name, const char* programme)
{
    TimetableProfile p;
    p.studentId = QString::fromUtf8(id);
    p.name = QString::fromUtf8(name);
    p.programme = QString::fromUtf8(programme);
    return p;
}

// The defaults stand for a source that has nothing to give. std::nullopt means no profile at all,
// which is a different input from a profile whose fields are empty.
StudentEcardData data(const std::optional<PortalAccountProfile>& profile, const char* display = "",
    QStringList codes = {}, const std::optional<TimetableProfile>& timetable = std::nullopt, const char* user = "")
{
    return StudentEcardData::fromSources(
        profile, QString::fromUtf8(display), codes, timetable, QString::fromUtf8(user));
}

TEST(StudentEcardData, theNameComesFromThePortalTheTimetableTheSessionThenStudent)
{
    struct Case {
        std::optional<PortalAccountProfile> portal;
        std::optional<TimetableProfile> timetable;
        const char* display;
        const char* name;
    };
    // Each row takes away the winner of the row before. A name of blanks counts as missing, so "
    // " falls through to the timetable, and the name that wins is trimmed: " Zhang S. " gives
    // "Zhang S.".
    const Case cases[] = {
        { portal({ { "userName", " 张三 " } }), timetableProfile("1", "Zhang San", ""), "zs", "张三" },
        { portal({ { "userName", "  " } }), timetableProfile("1", "Zhang San", ""), "zs", "Zhang San" },
        { std::nullopt, timetableProfile("1", " ", ""), " Zhang S. ", "Zhang S." },
        { std::nullopt, std::nullopt, "", "学生" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(data(c.portal, c.display, {}, c.timetable).name, QString::fromUtf8(c.name)) << c.name;
    }
}

TEST(StudentEcardData, theStudentNumberIsTheTimetablesOrSixToTwentyDigitsOfTheSignInName)
{
    struct Case {
        const char* timetableId;
        const char* user;
        const char* id;
    };
    // Both limits are tested from either side: 6 and 20 digits pass, 5 and 21 give an empty
    // number. Outer blanks and the part from "@" on are dropped first, but a letter or an inner
    // blank rejects the whole name; the digits are not picked out of it.
    const Case cases[] = {
        { "2023123456", "9999999999", "2023123456" },
        { "", "2023123456", "2023123456" },
        { "", " 2023123456@campus.test ", "2023123456" },
        { "", "123456", "123456" },
        { "", "12345678901234567890", "12345678901234567890" },
        { "", "12345", "" },
        { "", "123456789012345678901", "" },
        { "", "s2023123456", "" },
        { "", "2023 123456", "" },
        { "", "", "" },
    };
    for (const Case& c : cases) {
        // Reads the first character: "" starts with the terminating zero, so those rows run
        // without a timetable instead of with one whose id is empty.
        const std::optional<TimetableProfile> timetable
            = *c.timetableId ? std::optional(timetableProfile(c.timetableId, "", "")) : std::nullopt;
        EXPECT_EQ(data(std::nullopt, "", {}, timetable, c.user).studentId, QString::fromUtf8(c.id)) << c.user;
    }
}

TEST(StudentEcardData, theFacultyIsFoundInTheCollegeTheDepartmentOrTheProgramme)
{
    struct Case {
        const char* college;
        const char* department;
        const char* programme;
        const char* faculty;
    };
    // The first text that is not empty decides alone. With "Department of History" the programme
    // "Finance" is not consulted and the result is "--", while an empty department does let the
    // programme speak.
    const Case cases[] = {
        { "", "Department of Computer Science", "", "QMR" },
        { "", "Finance", "", "VKL" },
        { "Faculty of Humanities and Social Sciences", "Finance", "", "DWJN" },
        { "", "", "BSc (Hons) in Data-Science & Big Data", "QMR" },
        { "", "", "文化与创意学院", "PYX" },
        { "School of AI", "", "", "GZE" },
        { "wuk", "", "", "WUK" },
        // The first row with a match wins, whatever comes later in the text.
        { "Marketing and Statistics", "", "", "QMR" },
        { "", "Department of History", "Finance", "--" },
        { "", "", "", "--" },
    };
    for (const Case& c : cases) {
        const PortalAccountProfile p = portal({ { "college", c.college }, { "department", c.department } });
        EXPECT_EQ(data(p, "", {}, timetableProfile("", "", c.programme)).college, QString::fromUtf8(c.faculty))
            << c.college << " | " << c.department << " | " << c.programme;
    }
}

TEST(StudentEcardData, theIdentityLineFromTheLevelTheJobsOrTheCourseCodes)
{
    struct Case {
        const char* level;
        const char* jobs;
        QStringList codes;
        const char* identity;
    };
    // A level or job text that is recognised settles the line; otherwise the codes do. One
    // postgraduate code outweighs the others: STAT9001 beside COMP1010 and MATH2020 gives PG. A
    // hyphen, lower case or one trailing letter is accepted in a code, but C1010, COMP10101 and
    // COMP1010AB count for nothing.
    const Case cases[] = {
        { "Undergraduate", "", {}, "ORVU Student UG/STUDENT" },
        { "Taught Postgraduate", "", {}, "ORVU Student TPG/STUDENT" },
        { "Research Postgraduate", "", {}, "ORVU Student RPG/STUDENT" },
        { "Postgraduate", "", {}, "ORVU Student PG/STUDENT" },
        { "", "RPG", {}, "ORVU Student RPG/STUDENT" },
        { "", "PhD candidate", {}, "ORVU Student RPG/STUDENT" },
        { "本科生", "", {}, "ORVU Student UG/STUDENT" },
        { "", "UG-Student", {}, "ORVU Student UG/STUDENT" },
        // "debug" holds no token "ug"; the codes decide.
        { "", "debug", { "COMP7010" }, "ORVU Student PG/STUDENT" },
        { "", "", { "COMP1010", "MATH2020", "STAT9001" }, "ORVU Student PG/STUDENT" },
        { "", "", { "comp-1010", "MATH4020A" }, "ORVU Student UG/STUDENT" },
        { "", "", { "GE0001", "PE5010", "ART6000" }, "ORVU Student/STUDENT" },
        { "", "", { "C1010", "COMP10101", "COMP1010AB" }, "ORVU Student/STUDENT" },
        { "", "", {}, "ORVU Student/STUDENT" },
    };
    for (const Case& c : cases) {
        const PortalAccountProfile p = portal({ { "studentLevel", c.level }, { "jobs", c.jobs } });
        EXPECT_EQ(data(p, "", c.codes).identity, QString::fromUtf8(c.identity)) << c.level << " | " << c.jobs;
    }
}

TEST(StudentEcardData, genderAndResidence)
{
    struct Case {
        const char* given;
        const char* shown;
    };
    // Known spellings are matched after trimming and without regard to case. Other text is shown
    // trimmed as it came, and empty text becomes "--".
    const Case cases[] = {
        { "M", "男/MALE" },
        { "m", "男/MALE" },
        { " male ", "男/MALE" },
        { "男", "男/MALE" },
        { "0", "男/MALE" },
        { "F", "女/FEMALE" },
        { "Female", "女/FEMALE" },
        { "1", "女/FEMALE" },
        { " Other ", "Other" },
        { "", "--" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(data(portal({ { "gender", c.given } })).gender, QString::fromUtf8(c.shown)) << c.given;
    }
    EXPECT_EQ(data(std::nullopt).gender, QStringLiteral("--"));
    EXPECT_EQ(data(portal({ { "dormitory", " 3号楼 402 " } })).residence, QStringLiteral("3号楼 402"));
    // Unlike the gender, a missing residence has no "--" placeholder. QString compares null and
    // empty as equal, so this accepts either.
    EXPECT_EQ(data(std::nullopt).residence, QString());
}

} // namespace
} // namespace orvu
