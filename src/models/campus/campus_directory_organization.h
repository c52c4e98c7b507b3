#pragma once

#include "core/json.h"
#include "models/campus/official_teacher_profile.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvu {

// In this order, which is also the order of search results.
enum class CampusDirectoryCategory { college, researchInstitute, administration };

// "college", "research_institute", "administration", exactly; nothing for any other text.
[[nodiscard]] std::optional<CampusDirectoryCategory> campusDirectoryCategoryFromName(const QString& name);
[[nodiscard]] QString campusDirectoryCategoryName(CampusDirectoryCategory category);

// A sub-office or named contact point of an organisation.
struct CampusDirectoryContact {
    QString nameCn;
    QString nameEn;
    QString office;
    QStringList phones;
    QStringList emails;
    QStringList responsibilities;

    [[nodiscard]] static CampusDirectoryContact fromJson(const Json& json);
    friend bool operator==(const CampusDirectoryContact&, const CampusDirectoryContact&) = default;
};

// A college, research institute or administrative office with its contact points.
struct CampusDirectoryOrganization {
    QString id;
    CampusDirectoryCategory category = CampusDirectoryCategory::college;
    QString nameCn;
    QString nameEn;
    QString shortName;
    QString websiteUrl;
    // The unit the teachers endpoint lists this organisation's teachers under.
    QString teacherUnit;
    QString office;
    QStringList phones;
    QStringList emails;
    QStringList responsibilities;
    QList<CampusDirectoryContact> contacts;
    // Teachers the document embeds; shown instead of asking the teachers endpoint.
    QList<OfficialTeacherProfile> staff;

    // Raises FormatException "未知目录分类：<value>" for a category outside the three.
    [[nodiscard]] static CampusDirectoryOrganization fromJson(const Json& json);
    // The badge's text: the short name, else the first character of the Chinese name.
    [[nodiscard]] QString badgeText() const;

    friend bool operator==(const CampusDirectoryOrganization&, const CampusDirectoryOrganization&) = default;
};

// The organisations document: an object whose "organizations" array lists the organisations.
// Raises CampusDirectoryException for a document of the wrong shape, FormatException for
// malformed JSON or an unknown category.
[[nodiscard]] QList<CampusDirectoryOrganization> parseCampusDirectoryDocument(const QByteArray& utf8);

} // namespace orvu
