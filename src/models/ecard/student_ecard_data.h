#pragma once

#include "models/timetable/timetable_data.h"
#include "models/unisys/portal_account_profile.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace orvu {

// The six texts of the student's e-card, drawn from the portal profile, the MIS timetable and the
// sign-in names.
struct StudentEcardData {
    QString name; // never empty
    QString studentId; // "" when unknown
    QString college; // faculty abbreviation, or "--"
    QString identity; // one of five fixed lines
    QString gender; // or "--"
    QString residence; // trimmed, "" when unknown

    // sessionDisplayName and signInUserName are "" when there is none.
    [[nodiscard]] static StudentEcardData fromSources(const std::optional<PortalAccountProfile>& portalProfile,
        const QString& sessionDisplayName, const QStringList& courseCodes,
        const std::optional<TimetableProfile>& timetableProfile, const QString& signInUserName);

    bool operator==(const StudentEcardData&) const = default;

private:
    [[nodiscard]] static QString _firstNonEmpty(const QStringList& texts);
    [[nodiscard]] static QString _studentIdFromUsername(const QString& userName);
    [[nodiscard]] static QString _displayGender(const QString& text);
    [[nodiscard]] static QString _studentIdentity(
        const QString& jobs, const QString& studentLevel, const QStringList& courseCodes);
    [[nodiscard]] static int _courseLevelFromCodes(const QStringList& codes);
    [[nodiscard]] static QString _collegeDisplayName(const QString& text);
};

} // namespace orvu
