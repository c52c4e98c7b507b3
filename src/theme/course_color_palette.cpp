/*
 * Gives each course a colour by hashing its seed text to one of twelve slots and probing forward
 * until a free one is found. build sorts the seeds before placing them, so the order of courses in
 * the data does not matter. colorAt turns a slot and a level into a colour, using the hue of the
 * theme's brand and a lightness that suits a dark or light canvas. Colours are looked up by the
 * texts that courseSeed and taCourseSeed return.
 */
#include "theme/course_color_palette.h"

#include "theme/orvu_color_scheme.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

namespace orvu {

namespace {

// Degrees added to the brand hue, one per slot. If slotCount grew without new entries, the array
// would be filled up with zeros and those slots would repeat the hue of slot 0.
constexpr std::array<int, CourseColorPalette::slotCount> hueOffsets
    = { 0, 32, 72, 118, 164, 206, 248, 286, 318, 46, 142, 228 };

// HSL hue in degrees of an RGB colour; 0 for a grey.
double hslHue(const QColor& color)
{
    const double r = color.redF();
    const double g = color.greenF();
    const double b = color.blueF();
    const double max = std::max({ r, g, b });
    const double min = std::min({ r, g, b });
    const double delta = max - min;
    if (delta == 0) {
        return 0;
    }
    double hue = 0;
    if (max == r) {
        hue = 60 * std::fmod((g - b) / delta, 6);
    } else if (max == g) {
        hue = 60 * ((b - r) / delta + 2);
    } else {
        hue = 60 * ((r - g) / delta + 4);
    }
    // Red 1, green 0, blue 0.5 gives 60 * -0.5 = -30 above, since fmod keeps the sign; that
    // becomes 330.
    return hue < 0 ? hue + 360 : hue;
}

// Expects a hue from 0 up to but not including 360. Hue 120, saturation 0.5 and lightness 0.4 give
// chroma 0.4, secondary 0 and match 0.2, hence RGB 51, 153, 51.
QColor fromHsl(double hue, double saturation, double lightness)
{
    const double chroma = (1 - std::abs(2 * lightness - 1)) * saturation;
    const double h = hue / 60;
    const double secondary = chroma * (1 - std::abs(std::fmod(h, 2) - 1));
    const double match = lightness - chroma / 2;
    double r = 0, g = 0, b = 0;
    if (h < 1) {
        r = chroma, g = secondary;
    } else if (h < 2) {
        r = secondary, g = chroma;
    } else if (h < 3) {
        g = chroma, b = secondary;
    } else if (h < 4) {
        g = secondary, b = chroma;
    } else if (h < 5) {
        r = secondary, b = chroma;
    } else {
        r = chroma, b = secondary;
    }
    const auto channel = [match](double c) { return int(std::lround((c + match) * 255)); };
    return QColor(channel(r), channel(g), channel(b));
}

QList<QString> sortedDistinct(QList<QString> seeds)
{
    // Compares code units, so the order is the same in every locale. unique drops only
    // neighbouring duplicates and therefore needs the sorted list.
    std::sort(
        seeds.begin(), seeds.end(), [](const QString& a, const QString& b) { return QStringView(a).compare(b) < 0; });
    seeds.erase(std::unique(seeds.begin(), seeds.end()), seeds.end());
    return seeds;
}

} // namespace

QString CourseColorPalette::courseSeed(const TimetableCourse& course)
{
    return course.code.isEmpty() ? course.name : course.code;
}

// The prefix keeps an entry id apart from an equal course code in the hash that build returns.
QString CourseColorPalette::taCourseSeed(const TaCourseEntry& entry) { return QStringLiteral("ta:") + entry.id; }

int CourseColorPalette::homeSlot(const QString& seed)
{
    // FNV-1a over the UTF-16 code units: Qt's own hash is seeded per process.
    quint32 hash = 2166136261u;
    for (const QChar unit : seed) {
        hash ^= unit.unicode();
        hash *= 16777619u;
    }
    // The remainder is taken while the value is unsigned, so the slot is from 0 to 11.
    return int(hash % slotCount);
}

// slot must be from 0 to 11, as the table is read unchecked. On a light canvas, slot 3 at level 0
// has lightness 0.38 + 0.04 = 0.42; at level 3 it would be 0.495 and is held at 0.48.
QColor CourseColorPalette::colorAt(const OrvuThemeExtension& theme, int slot, int level)
{
    const bool dark = estimateBrightness(OrvuThemeExtension::color(theme.canvas)) == Brightness::dark;
    const double hue = std::fmod(hslHue(OrvuThemeExtension::color(theme.brand)) + hueOffsets[size_t(slot)], 360.0);
    const double saturation = std::clamp(0.64 - 0.035 * level, 0.46, 0.70);
    double lightness = (dark ? 0.66 : 0.38) + (slot % 2 == 1 ? 0.04 : 0) + 0.025 * level;
    lightness = dark ? std::clamp(lightness, 0.56, 0.78) : std::clamp(lightness, 0.30, 0.48);
    return fromHsl(hue, saturation, lightness);
}

QHash<QString, QColor> CourseColorPalette::build(
    const TimetableData& timetable, const QList<TaCourseEntry>& taEntries, const OrvuThemeExtension& theme)
{
    QList<QString> courseSeeds;
    for (const TimetableCourse& course : timetable.courses) {
        courseSeeds.append(courseSeed(course));
    }
    QList<QString> taSeeds;
    for (const TaCourseEntry& entry : taEntries) {
        taSeeds.append(taCourseSeed(entry));
    }
    // Every timetable course is placed before any TA course, so TA courses never move one.
    const QList<QString> sequence = sortedDistinct(courseSeeds) + sortedDistinct(taSeeds);

    QHash<QString, QColor> colors;
    std::array<bool, slotCount> taken {};
    int overflow = 0;
    for (const QString& seed : sequence) {
        const int home = homeSlot(seed);
        QColor color;
        bool placed = false;
        // Probing wraps round: a seed with home slot 11 that finds it taken tries slot 0 next.
        for (int step = 0; step < slotCount && !placed; ++step) {
            const int slot = (home + step) % slotCount;
            if (!taken[size_t(slot)]) {
                taken[size_t(slot)] = true;
                color = colorAt(theme, slot);
                placed = true;
            }
        }
        // The thirteenth distinct seed gets its home slot's hue at level 1, the fourteenth at
        // level 2. The level rises across all seeds, not per slot.
        if (!placed) {
            color = colorAt(theme, home, ++overflow);
        }
        colors.insert(seed, color);
    }
    return colors;
}

// Leaving out the TA courses does not change the answer, because build places them last. The whole
// palette is computed for one colour, so a caller with many courses does better with a single
// build.
QColor CourseColorPalette::colorForCourse(
    const TimetableCourse& course, const TimetableData& timetable, const OrvuThemeExtension& theme)
{
    const QString seed = courseSeed(course);
    const QHash<QString, QColor> colors = build(timetable, {}, theme);
    const auto found = colors.constFind(seed);
    return found != colors.constEnd() ? *found : fallback(seed, theme);
}

// Ignores which slots are taken, so the colour may equal that of a placed course.
QColor CourseColorPalette::fallback(const QString& seed, const OrvuThemeExtension& theme)
{
    return colorAt(theme, homeSlot(seed));
}

} // namespace orvu
