#pragma once

#include "models/ta_courses/ta_course_entry.h"
#include "models/timetable/timetable_data.h"
#include "theme/orvu_theme_extension.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>

namespace orvu {

// A colour per course and teaching-assistant course, turned from the theme's brand hue by fixed
// steps. A course keeps its colour as long as the set of timetable courses stays the same; TA
// courses are placed after every timetable course, so they never move one.
class CourseColorPalette {
public:
    CourseColorPalette() = delete;

    static constexpr int slotCount = 12;

    // Seed text -> colour. Computed anew on every call.
    [[nodiscard]] static QHash<QString, QColor> build(
        const TimetableData& timetable, const QList<TaCourseEntry>& taEntries, const OrvuThemeExtension& theme);
    [[nodiscard]] static QColor colorForCourse(
        const TimetableCourse& course, const TimetableData& timetable, const OrvuThemeExtension& theme);
    [[nodiscard]] static QColor fallback(const QString& seed, const OrvuThemeExtension& theme);

    // The course code, or the name when the code is empty; neither is trimmed.
    [[nodiscard]] static QString courseSeed(const TimetableCourse& course);
    [[nodiscard]] static QString taCourseSeed(const TaCourseEntry& entry);

    // Where a seed starts looking for a free slot: a hash that is the same in every run.
    [[nodiscard]] static int homeSlot(const QString& seed);
    // The colour of a slot; level > 0 for seeds that found every slot taken.
    [[nodiscard]] static QColor colorAt(const OrvuThemeExtension& theme, int slot, int level = 0);
};

} // namespace orvu
