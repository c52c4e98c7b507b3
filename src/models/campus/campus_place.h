#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace orvu {

// One of the campus buildings and areas the navigation page knows by itself.
struct CampusPlace {
    QString id;
    QString code; // empty for places without a building code
    QString name;
    QString englishName;
    QString description;
    QStringList aliases;

    // "T1 · 师雅楼", or the name alone.
    [[nodiscard]] QString displayName() const;
    // An empty query, a query that starts with the code (a room such as "T3-602"), or one that the
    // code, a name or an alias contains; all compared normalised.
    [[nodiscard]] bool matches(const QString& query) const;
    // Trimmed, lower case, without white space, "_" or "-" (the en dash stays).
    [[nodiscard]] static QString normalized(const QString& text);

    // The 21 places in their fixed order, which is also the order of search results.
    [[nodiscard]] static const QList<CampusPlace>& builtIn();
    // The matching places in table order: at most 12, or the first 8 for an empty query.
    [[nodiscard]] static QList<CampusPlace> search(const QString& query);

    bool operator==(const CampusPlace&) const = default;
};

} // namespace orvu
