#pragma once

#include "core/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvu {

struct OfficialTeacherLink {
    QString name;
    QString url;

    [[nodiscard]] static OfficialTeacherLink fromJson(const Json& json);
    friend bool operator==(const OfficialTeacherLink&, const OfficialTeacherLink&) = default;
};

struct OfficialTeacherSectionItem {
    QString title;
    QString content;
    QString link;

    [[nodiscard]] static OfficialTeacherSectionItem fromJson(const Json& json);
    friend bool operator==(const OfficialTeacherSectionItem&, const OfficialTeacherSectionItem&) = default;
};

struct OfficialTeacherSection {
    QString name;
    QList<OfficialTeacherSectionItem> items;

    [[nodiscard]] static OfficialTeacherSection fromJson(const Json& json);
    friend bool operator==(const OfficialTeacherSection&, const OfficialTeacherSection&) = default;
};

// The service marks a teacher as an exact hit of the query, whatever the names say.
enum class OfficialTeacherMatchType { exact, candidate };

// One teacher's official profile. Texts are trimmed and never null; lists hold no empty texts.
struct OfficialTeacherProfile {
    QString name;
    QString nameEn;
    QString email;
    QString title;
    QString titleEn;
    QString position;
    QString office;
    QString telephone;
    QString academicCn;
    QString academicEn;
    QString educationCn;
    QString educationEn;
    QStringList unitNames;
    QList<OfficialTeacherLink> primaryAppointments;
    QList<OfficialTeacherLink> crossAppointments;
    QString photoUrl;
    QString profileUrl;
    std::optional<OfficialTeacherLink> timetable;
    QList<OfficialTeacherLink> profileLinks;
    QList<OfficialTeacherSection> sections;
    OfficialTeacherMatchType matchType = OfficialTeacherMatchType::candidate;
    QString storedReviewKey;

    [[nodiscard]] static OfficialTeacherProfile fromJson(const Json& json);

    // The name, or the English name when there is no name.
    [[nodiscard]] QString displayName() const;
    // Position and title, the non-empty ones, joined by " · ".
    [[nodiscard]] QString displayTitle() const;
    // The key the service gave, else the one built from the profile.
    [[nodiscard]] QString reviewKey() const;

    friend bool operator==(const OfficialTeacherProfile&, const OfficialTeacherProfile&) = default;
};

// One answer of the teachers endpoint.
struct OfficialTeacherPage {
    QList<OfficialTeacherProfile> items;
    // How many teachers match over all pages; 0 unless the answer gave a JSON integer.
    qint64 total = 0;

    [[nodiscard]] static OfficialTeacherPage fromJson(const Json& json);
};

// The stable identity of a teacher for the reviews: "tchr_" and 40 hex digits of a SHA-256 over
// the profile address, else the e-mail address, else the names and units.
[[nodiscard]] QString buildTeacherReviewKey(const QString& email, const QString& name, const QString& nameEn,
    const QString& profileUrl, const QStringList& unitNames);

} // namespace orvu
