#pragma once

#include "core/instant.h"
#include "core/json.h"

#include <QList>
#include <QString>

namespace orvu {

// One class meeting or TA session on one date, as the desktop widget shows it.
struct OrvuWidgetCourseOccurrence {
    QString title;
    QString code;
    QString room;
    QString teacher;
    Instant startsAt;
    Instant endsAt;
    bool isTaCourse = false;

    [[nodiscard]] Json toJson() const;
    bool operator==(const OrvuWidgetCourseOccurrence&) const = default;
};

struct OrvuWidgetDeadline {
    QString title;
    QString courseName;
    Instant dueAt;

    [[nodiscard]] Json toJson() const;
    bool operator==(const OrvuWidgetDeadline&) const = default;
};

// What the desktop widget reads: the classes of four weeks and the next deadlines.
struct OrvuWidgetSnapshot {
    static constexpr int maximumDeadlines = 12;
    static constexpr int days = 28;

    Instant generatedAt;
    QList<OrvuWidgetCourseOccurrence> courses;
    QList<OrvuWidgetDeadline> deadlines;

    // The file's keys in order, without "liveActivity", which the coordinator adds last.
    [[nodiscard]] Json toJson() const;
};

} // namespace orvu
