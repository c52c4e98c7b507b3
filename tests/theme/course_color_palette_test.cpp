/*
 * Checks how courses get their colours: a seed text hashes to one of twelve home slots, and
 * build() places the sorted seeds, moving on when a slot is taken and adding an overflow level
 * when all are full. Helpers search for codes that hash to a wanted slot, so collisions can be set
 * up on purpose. Expected colours mostly come from colorAt(), whose own output is checked against
 * fixed hue, saturation and lightness figures. Timetable courses are placed without regard to TA
 * courses, and that independence has its own test.
 */
#include "theme/course_color_palette.h"

#include "theme/app_theme.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orvu {
namespace {

TimetableCourse course(const QString& code, const QString& name = QStringLiteral("Course"))
{
    TimetableCourse result;
    result.code = code;
    result.name = name;
    return result;
}

// Keeps the given order and any duplicates. All rows share one name, so only the codes tell them
// apart.
TimetableData timetableOf(const QList<QString>& codes)
{
    TimetableData data;
    for (const QString& code : codes) {
        data.courses.append(course(code));
    }
    return data;
}

TaCourseEntry taEntry(const QString& id)
{
    TaCourseEntry entry;
    entry.id = id;
    entry.title = QStringLiteral("TA ") + id;
    return entry;
}

// Distinct codes whose home slot is `slot`, in ascending text order.
QList<QString> codesWithHome(int slot, int count, const QString& prefix = QStringLiteral("C"))
{
    QList<QString> codes;
    // The loop stops only when enough codes are found, so slot has to be one that homeSlot() can
    // return, 0 to 11.
    for (int i = 0; codes.size() < count; ++i) {
        // Padding to four digits makes text order match counting order: C0002 sorts before C0010,
        // while an unpadded C10 would sort before C2. The collision tests rely on this order.
        const QString code = prefix + QString::number(i).rightJustified(4, u'0');
        if (CourseColorPalette::homeSlot(code) == slot) {
            codes.append(code);
        }
    }
    return codes;
}

// One distinct code for every home slot, 12 in all.
QList<QString> oneCodePerSlot()
{
    QList<QString> codes;
    // Appending slot by slot makes the list index equal the home slot, which the overflow test
    // uses when it compares codes[slot] with slot.
    for (int slot = 0; slot < CourseColorPalette::slotCount; ++slot) {
        codes += codesWithHome(slot, 1);
    }
    return codes;
}

TEST(CourseColorPalette, homeSlotsAreTheSameInEveryRun)
{
    // Fixed values: the home tab and the schedule (and every start of the application) agree.
    struct Case {
        const char16_t* seed;
        int slot;
    };
    // Changing the hash would change the colour of courses users already know, so these pairs are
    // pinned. The last row shows that a TA seed goes through the same function.
    const Case cases[] = {
        { u"", 1 },
        { u"a", 4 },
        { u"MATH1013", 2 },
        { u"COMP2012H", 5 },
        { u"PHYS1112", 8 },
        { u"线性代数", 0 },
        { u"ta:7f3a", 9 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CourseColorPalette::homeSlot(QString::fromUtf16(c.seed)), c.slot)
            << QString::fromUtf16(c.seed).toStdString();
    }
}

TEST(CourseColorPalette, seeds)
{
    EXPECT_EQ(CourseColorPalette::courseSeed(course(QStringLiteral("MATH101"), QStringLiteral("Calculus"))),
        QStringLiteral("MATH101"));
    // Without a code the name becomes the seed exactly as written, outer spaces included.
    EXPECT_EQ(
        CourseColorPalette::courseSeed(course(QString(), QStringLiteral(" Calculus "))), QStringLiteral(" Calculus "));
    EXPECT_EQ(CourseColorPalette::courseSeed(course(QString(), QString())), QString());
    // The prefix keeps a TA id apart from a course code with the same text.
    EXPECT_EQ(CourseColorPalette::taCourseSeed(taEntry(QStringLiteral("x1"))), QStringLiteral("ta:x1"));
}

TEST(CourseColorPalette, slotColoursFollowTheBrandHueAndTheThemeBrightness)
{
    struct Case {
        const char* name;
        OrvuThemeExtension theme;
        int slot;
        int level;
        double hueOffset;
        double saturation;
        double lightness;
    };
    const OrvuThemeExtension light = tokens::light;
    const OrvuThemeExtension dark = tokens::dark;
    // Even slots start at lightness 0.38 on light and 0.66 on dark, odd ones 0.04 higher. Each
    // level takes 0.035 off the saturation and adds 0.025 lightness, up to a limit. Slot 3 at
    // level 8 on light would reach 0.64 - 0.28 = 0.36 and 0.42 + 0.20 = 0.62, but stops at 0.46
    // and 0.48.
    const Case cases[] = {
        { "light even slot", light, 0, 0, 0, 0.64, 0.38 },
        { "light odd slot", light, 1, 0, 32, 0.64, 0.42 },
        { "dark even slot", dark, 2, 0, 72, 0.64, 0.66 },
        { "dark odd slot", dark, 11, 0, 228, 0.64, 0.70 },
        { "first overflow level", light, 4, 1, 164, 0.605, 0.405 },
        { "second overflow level, dark odd", dark, 9, 2, 46, 0.57, 0.75 },
        { "deep overflow hits the saturation and lightness limits", light, 3, 8, 118, 0.46, 0.48 },
        { "deep overflow on dark", dark, 3, 20, 118, 0.46, 0.78 },
    };
    // Blue is the largest channel, so the hue is 60 * (4 + (0 - 91) / 172) = 208.26 degrees.
    const double brandHue = 208.26; // 0xFF005BAC
    for (const Case& c : cases) {
        const QColor color = CourseColorPalette::colorAt(c.theme, c.slot, c.level);
        EXPECT_EQ(color.alpha(), 255) << c.name;
        // The sum wraps past 360: slot 4 gives 208.26 + 164 = 372.26, so 12.26. The plain
        // difference is enough because no row lands next to 0 or 360, where close hues would look
        // far apart.
        EXPECT_NEAR(color.hslHueF() * 360, std::fmod(brandHue + c.hueOffset, 360), 1.0) << c.name;
        EXPECT_NEAR(color.hslSaturationF(), c.saturation, 0.01) << c.name;
        EXPECT_NEAR(color.lightnessF(), c.lightness, 0.005) << c.name;
    }
    // A dark canvas makes a theme dark, whatever else it carries.
    const OrvuThemeExtension darkCanvas = light.copyWith({ .canvas = 0xFF101010 });
    // Equality holds because both token sets share the same brand colour; only the canvas differs
    // in what counts here.
    EXPECT_EQ(CourseColorPalette::colorAt(darkCanvas, 0), CourseColorPalette::colorAt(dark, 0));
    EXPECT_EQ(CourseColorPalette::colorAt(AppTheme::monochromeTokens(Brightness::dark), 0).lightnessF() > 0.5, true);
}

TEST(CourseColorPalette, equalCodesShareOneSeedAndColour)
{
    TimetableData data = timetableOf({ QStringLiteral("MATH101") });
    data.courses.append(course(QStringLiteral("MATH101"), QStringLiteral("Tutorial")));
    const auto colors = CourseColorPalette::build(data, {}, tokens::light);
    // The result is keyed by seed, so two rows with the same code make one entry, whatever their
    // names.
    EXPECT_EQ(colors.size(), 1);
    EXPECT_EQ(CourseColorPalette::colorForCourse(data.courses[1], data, tokens::light),
        colors.value(QStringLiteral("MATH101")));
}

TEST(CourseColorPalette, aTakenHomeSlotMovesTheLaterSeedUpwardsWrapping)
{
    // All three want slot 11. The first in text order gets it, the second wraps to 0, and the
    // third finds 11 and 0 taken and gets 1.
    const QList<QString> sharing11 = codesWithHome(11, 3);
    // Given out of order: placement follows the sorted seeds, not the timetable rows.
    const auto colors
        = CourseColorPalette::build(timetableOf({ sharing11[2], sharing11[0], sharing11[1] }), {}, tokens::light);
    EXPECT_EQ(colors.value(sharing11[0]), CourseColorPalette::colorAt(tokens::light, 11));
    EXPECT_EQ(colors.value(sharing11[1]), CourseColorPalette::colorAt(tokens::light, 0));
    EXPECT_EQ(colors.value(sharing11[2]), CourseColorPalette::colorAt(tokens::light, 1));

    // A seed at home 0 that sorts first ("B..." before "C...") holds 0, so the wrap goes on to 1.
    const QString early = codesWithHome(0, 1, QStringLiteral("B"))[0];
    const auto withEarly
        = CourseColorPalette::build(timetableOf({ sharing11[1], early, sharing11[0] }), {}, tokens::light);
    EXPECT_EQ(withEarly.value(early), CourseColorPalette::colorAt(tokens::light, 0));
    EXPECT_EQ(withEarly.value(sharing11[0]), CourseColorPalette::colorAt(tokens::light, 11));
    // Starting at 11, this seed finds 11 and then 0 occupied. Without the early code it would have
    // had 0.
    EXPECT_EQ(withEarly.value(sharing11[1]), CourseColorPalette::colorAt(tokens::light, 1));
}

TEST(CourseColorPalette, seedsBeyondTwelveOverflowAtTheirHomeSlot)
{
    // Each of the twelve has a home slot of its own, so none of them moves and the order of
    // placing does not matter.
    QList<QString> codes = oneCodePerSlot();
    // Two more that sort after all twelve ("D..." > "C...").
    const QList<QString> extra = codesWithHome(5, 2, QStringLiteral("D"));
    codes += extra;
    const auto colors = CourseColorPalette::build(timetableOf(codes), {}, tokens::light);
    // An assertion that stops the test, since value() on a missing code would return a default
    // colour and blur the failures below.
    ASSERT_EQ(colors.size(), 14);
    for (int slot = 0; slot < 12; ++slot) {
        EXPECT_EQ(colors.value(codes[slot]), CourseColorPalette::colorAt(tokens::light, slot)) << slot;
    }
    const QColor thirteenth = colors.value(extra[0]);
    EXPECT_EQ(thirteenth, CourseColorPalette::colorAt(tokens::light, 5, 1));
    EXPECT_NEAR(thirteenth.hslSaturationF(), 0.605, 0.01);
    // Slot 5 is odd, so it starts at 0.42 on light and level 1 adds 0.025.
    EXPECT_NEAR(thirteenth.lightnessF(), 0.42 + 0.025, 0.005);
    // The second extra seed stays at slot 5 and goes one level deeper rather than trying slot 6.
    EXPECT_EQ(colors.value(extra[1]), CourseColorPalette::colorAt(tokens::light, 5, 2));
}

TEST(CourseColorPalette, taCoursesNeverMoveATimetableCourse)
{
    // Courses that leave free slots for the TA courses, and courses that fill every slot.
    const QList<QList<QString>> timetables = {
        { codesWithHome(3, 2) },
        oneCodePerSlot(),
    };
    // The first timetable occupies slots 3 and 4, so TA courses find free slots; the second has
    // none left, so they must overflow.
    for (const QList<QString>& codes : timetables) {
        const TimetableData data = timetableOf(codes);
        const auto before = CourseColorPalette::build(data, {}, tokens::light);
        const QList<TaCourseEntry> ta
            = { taEntry(QStringLiteral("a")), taEntry(QStringLiteral("b")), taEntry(QStringLiteral("0")) };
        const auto with = CourseColorPalette::build(data, ta, tokens::light);
        // Drops the entry "a", to show that removing a TA course does not shift the timetable
        // colours either.
        const auto fewer = CourseColorPalette::build(data, ta.mid(1), tokens::light);
        for (const QString& code : codes) {
            EXPECT_EQ(with.value(code), before.value(code)) << code.toStdString();
            EXPECT_EQ(fewer.value(code), before.value(code)) << code.toStdString();
            // colorForCourse() is given no TA list, so views that do not know the TA courses still
            // agree with those that do.
            EXPECT_EQ(CourseColorPalette::colorForCourse(course(code), data, tokens::light), before.value(code));
        }
        EXPECT_EQ(with.size(), before.size() + 3);
        EXPECT_TRUE(with.contains(QStringLiteral("ta:a")));
    }
}

TEST(CourseColorPalette, unknownCourseGetsItsHomeSlotColour)
{
    // The second code shares home slot 6 with the first but is left out of the timetable. No free
    // slot is searched for it, so both show the same colour.
    const QList<QString> sharing = codesWithHome(6, 2);
    const TimetableData data = timetableOf({ sharing[0] });
    // Not in the timetable: level 0 at its home slot, the same colour as the course there.
    EXPECT_EQ(CourseColorPalette::colorForCourse(course(sharing[1]), data, tokens::light),
        CourseColorPalette::colorAt(tokens::light, 6));
    EXPECT_EQ(CourseColorPalette::fallback(sharing[1], tokens::light),
        CourseColorPalette::colorForCourse(course(sharing[0]), data, tokens::light));
}

TEST(CourseColorPalette, switchingBrightnessKeepsEachSlot)
{
    // Three codes with one home force two moves, so the comparison also covers seeds that are not
    // at their home slot.
    const TimetableData data = timetableOf(codesWithHome(8, 3));
    const auto light = CourseColorPalette::build(data, {}, tokens::light);
    const auto dark = CourseColorPalette::build(data, {}, tokens::dark);
    for (const TimetableCourse& c : data.courses) {
        const QColor l = light.value(c.code);
        const QColor d = dark.value(c.code);
        // Hue is a fraction of a full turn here, so 0.005 is 1.8 degrees. Hue depends on the slot
        // and not on brightness, so equal hues mean the slot was kept.
        EXPECT_NEAR(l.hslHueF(), d.hslHueF(), 0.005) << c.code.toStdString();
        EXPECT_LT(l.lightnessF(), 0.5);
        EXPECT_GT(d.lightnessF(), 0.5);
    }
}

} // namespace
} // namespace orvu
