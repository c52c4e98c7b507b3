/*
 * Builds the grouped result of a directory search from the organisation list, the teachers already
 * fetched and the query. Matching organisations open groups first; teachers are then ranked,
 * narrowed to the exact hits if there are any, and put under their home organisation or, without
 * one, under a unit name. Sorting the groups comes last, since until then they are found by their
 * position in the lists. The functions keep no state between calls.
 */
#include "services/campus/directory_search_results.h"

#include "services/campus/directory_search.h"

#include <QHash>

#include <algorithm>

namespace orvu {

QList<OfficialTeacherProfile> matchingTeachers(const QList<OfficialTeacherProfile>& teachers, const QString& query)
{
    QList<OfficialTeacherProfile> kept;
    for (const OfficialTeacherProfile& teacher : teachers) {
        if (DirectorySearch::scoreTeacher(teacher, query) < DirectorySearch::kNoMatch) {
            kept.append(teacher);
        }
    }
    return kept;
}

std::optional<CampusDirectoryOrganization> homeOrganization(
    const QList<CampusDirectoryOrganization>& organizations, const OfficialTeacherProfile& teacher)
{
    for (const CampusDirectoryOrganization& organization : organizations) {
        if (organization.category != CampusDirectoryCategory::administration
            && DirectorySearch::teacherBelongsToOrganization(teacher, organization)) {
            return organization;
        }
    }
    return std::nullopt;
}

QString otherGroupName(const OfficialTeacherProfile& teacher)
{
    return teacher.unitNames.isEmpty() ? QStringLiteral("其他师资") : teacher.unitNames.first();
}

DirectorySearchResults buildDirectorySearchResults(const QList<CampusDirectoryOrganization>& organizations,
    const QList<OfficialTeacherProfile>& teachers, const QString& query)
{
    QList<CampusDirectoryOrganization> matching;
    for (const CampusDirectoryOrganization& organization : organizations) {
        if (DirectorySearch::matchesOrganization(organization, query)) {
            matching.append(organization);
        }
    }

    QList<std::pair<int, OfficialTeacherProfile>> scored;
    for (const OfficialTeacherProfile& teacher : teachers) {
        // Each teacher is scored once, before the sort, so the comparator only compares numbers.
        // Teachers scored kNoMatch are kept and sink to the end; dropping them is the work of
        // matchingTeachers.
        scored.append({ DirectorySearch::scoreTeacher(teacher, query), teacher });
    }
    // Stable, so equal scores keep the order of the input: scores 4, 0, 4 become 0, then the two
    // 4s as they came.
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<OfficialTeacherProfile> ordered;
    QList<OfficialTeacherProfile> exact;
    for (const auto& [score, teacher] : scored) {
        ordered.append(teacher);
        // Either sign is enough: the match type the profile carries, or a name comparison made
        // here.
        if (teacher.matchType == OfficialTeacherMatchType::exact
            || DirectorySearch::isExactTeacherName(teacher, query)) {
            exact.append(teacher);
        }
    }
    QList<OfficialTeacherProfile> shown = ordered;
    if (!exact.isEmpty()) {
        shown = exact;
        QList<CampusDirectoryOrganization> named;
        // Without this narrowing, organisations matched only loosely would still open empty groups
        // beside the exact teachers.
        for (const CampusDirectoryOrganization& organization : matching) {
            if (DirectorySearch::isExactOrganizationName(organization, query)) {
                named.append(organization);
            }
        }
        matching = named;
    }

    // Groups keyed by organisation id (organisations) or by name (the others), first seen first.
    QList<DirectorySearchGroup> groups;
    QHash<QString, qsizetype> byId;
    // Finds or opens an organisation's group. The returned reference points into the list and may
    // dangle after the next append, so it has to be used before another call.
    const auto groupFor = [&](const CampusDirectoryOrganization& organization) -> DirectorySearchGroup& {
        const auto found = byId.constFind(organization.id);
        if (found != byId.constEnd()) {
            return groups[*found];
        }
        byId.insert(organization.id, groups.size());
        groups.append({ organization, organization.nameCn, {} });
        return groups.last();
    };
    for (const CampusDirectoryOrganization& organization : matching) {
        groupFor(organization);
    }
    QList<DirectorySearchGroup> others;
    QHash<QString, qsizetype> byName;
    for (const OfficialTeacherProfile& teacher : shown) {
        // The home is sought among all organisations, not just the matching ones, so a teacher can
        // open a group for an organisation the query did not hit.
        if (const std::optional<CampusDirectoryOrganization> home = homeOrganization(organizations, teacher)) {
            groupFor(*home).teachers.append(teacher);
            continue;
        }
        const QString name = otherGroupName(teacher);
        const auto found = byName.constFind(name);
        if (found == byName.constEnd()) {
            byName.insert(name, others.size());
            others.append({ std::nullopt, name, { teacher } });
        } else {
            others[*found].teachers.append(teacher);
        }
    }

    // QString's operator< compares UTF-16 code units.
    std::stable_sort(groups.begin(), groups.end(), [](const DirectorySearchGroup& a, const DirectorySearchGroup& b) {
        // Dereferencing is valid because groupFor fills the organisation of each entry in this
        // list; the entries without one are in the other list.
        if (a.organization->category != b.organization->category) {
            return int(a.organization->category) < int(b.organization->category);
        }
        return a.organization->nameCn < b.organization->nameCn;
    });
    std::stable_sort(others.begin(), others.end(),
        [](const DirectorySearchGroup& a, const DirectorySearchGroup& b) { return a.name < b.name; });
    return { groups, others };
}

} // namespace orvu
