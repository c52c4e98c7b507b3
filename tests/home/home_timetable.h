#pragma once

#include "models/timetable/timetable_data.h"

#include <QList>

namespace orvu::test {

// A timetable of the semester the built-in calendar covers, so holidays and make-up days apply.
inline TimetableData timetable(QList<TimetableCourse> courses)
{
    TimetableData data;
    data.selectedSemesterId = QStringLiteral("2026-27-1");
    data.selectedSemesterName = QStringLiteral("AY 2026-27 Semester 1");
    data.courses = std::move(courses);
    return data;
}

} // namespace orvu::test
