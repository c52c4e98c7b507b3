#pragma once

#include "models/campus/campus_directory_organization.h"
#include "models/campus/official_teacher_profile.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace orvu {

// Whether a directory entry matches a free-text query, and how well: 0 is an exact hit, 4 a
// prefix, 8 a substring, 16 one typing error, 1000 no match. Every value and the query become
// sets of aliases (normalised text, words, pinyin with its initials, and for person names the
// words in every order), compared pairwise.
class DirectorySearch {
public:
    DirectorySearch() = delete;

    static constexpr int kNoMatch = 1000;
    // Each alias cache is emptied when a new entry would make it hold more than this.
    static constexpr int kAliasCacheLimit = 2048;

    enum class AliasMode { name, field };
    using AliasSet = std::shared_ptr<const QStringList>;

    [[nodiscard]] static int score(const QString& query, const QStringList& names, const QStringList& values);
    [[nodiscard]] static int scoreTeacher(const OfficialTeacherProfile& profile, const QString& query);
    [[nodiscard]] static int scoreOrganization(const CampusDirectoryOrganization& organization, const QString& query);
    [[nodiscard]] static bool matchesOrganization(
        const CampusDirectoryOrganization& organization, const QString& query);
    [[nodiscard]] static bool isExactTeacherName(const OfficialTeacherProfile& profile, const QString& query);
    [[nodiscard]] static bool isExactOrganizationName(
        const CampusDirectoryOrganization& organization, const QString& query);
    [[nodiscard]] static bool teacherBelongsToOrganization(
        const OfficialTeacherProfile& profile, const CampusDirectoryOrganization& organization);

    // The pieces, for tests and the benchmark.
    [[nodiscard]] static QString normalize(const QString& text);
    [[nodiscard]] static QStringList words(const QString& text);
    [[nodiscard]] static AliasSet aliases(const QString& value, AliasMode mode);
    [[nodiscard]] static QStringList exactPersonAliases(const QString& text);
    [[nodiscard]] static int aliasScore(const QString& candidate, const QString& query);
    [[nodiscard]] static bool isWithinOneEdit(const QString& a, const QString& b);
    [[nodiscard]] static int aliasCacheSize(AliasMode mode);
    static void clearAliasCaches();
};

} // namespace orvu
