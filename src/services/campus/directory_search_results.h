#pragma once

#include "models/campus/campus_directory_organization.h"
#include "models/campus/official_teacher_profile.h"

#include <QList>
#include <QString>

#include <optional>

namespace orvu {

// One group of the directory page's search results: an organisation with the found teachers who
// belong there, or (without an organisation) the teachers listed under one unit name.
struct DirectorySearchGroup {
    std::optional<CampusDirectoryOrganization> organization;
    QString name;
    QList<OfficialTeacherProfile> teachers;
};

struct DirectorySearchResults {
    // Ordered by category, then by Chinese name.
    QList<DirectorySearchGroup> organizationGroups;
    // Ordered by name.
    QList<DirectorySearchGroup> otherGroups;
    [[nodiscard]] bool isEmpty() const { return organizationGroups.isEmpty() && otherGroups.isEmpty(); }
};

// What the directory shows for a query: the matching organisations of every category and the
// found teachers grouped under their home organisations. When some teachers are exact hits of the
// query only they are shown, and only organisations named exactly by the query besides their homes.
[[nodiscard]] DirectorySearchResults buildDirectorySearchResults(
    const QList<CampusDirectoryOrganization>& organizations, const QList<OfficialTeacherProfile>& teachers,
    const QString& query);

// The answer's teachers that match the query at all, in the answer's order.
[[nodiscard]] QList<OfficialTeacherProfile> matchingTeachers(
    const QList<OfficialTeacherProfile>& teachers, const QString& query);

// The first organisation of the document, other than an administrative one, the teacher belongs to.
[[nodiscard]] std::optional<CampusDirectoryOrganization> homeOrganization(
    const QList<CampusDirectoryOrganization>& organizations, const OfficialTeacherProfile& teacher);

// The teacher's unit group name when it has no home: its first unit, else "其他师资".
[[nodiscard]] QString otherGroupName(const OfficialTeacherProfile& teacher);

} // namespace orvu
