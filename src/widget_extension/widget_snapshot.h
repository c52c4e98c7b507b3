#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace orvu::widget {

struct WidgetCourse {
    QString title;
    QString code;
    QString room;
    std::optional<QString> teacher;
    QDateTime startsAt;
    QDateTime endsAt;
    bool isTaCourse = false;

    // Tells rows apart: title|room|start seconds.
    [[nodiscard]] QString identity() const;
};

struct WidgetDeadline {
    QString title;
    QString courseName;
    QDateTime dueAt;

    [[nodiscard]] QString identity() const;
};

struct WidgetSnapshot {
    qint64 schemaVersion = 1;
    QDateTime generatedAt;
    QString campusTimeZone;
    QList<WidgetCourse> courses;
    QList<WidgetDeadline> deadlines;

    // Nothing was ever read: the views add the synchronisation hint.
    [[nodiscard]] bool isNeverSynced() const;

    [[nodiscard]] static const WidgetSnapshot& empty();
    [[nodiscard]] static const WidgetSnapshot& preview();
    // Any missing key, null or wrong type in a required field makes the whole file unreadable.
    [[nodiscard]] static std::optional<WidgetSnapshot> decode(const QByteArray& bytes);
};

// The earliest instant the snapshot can hold: 1 January of the year 1, UTC.
[[nodiscard]] QDateTime distantPast();
// RFC 3339 date-time with or without a fraction, "Z" or "+HH:MM"; invalid for anything else.
[[nodiscard]] QDateTime parseRfc3339(const QString& text);
// Seconds since 1970 in the shortest exact decimal form, always with a fraction digit.
[[nodiscard]] QString secondsText(const QDateTime& instant);

} // namespace orvu::widget
