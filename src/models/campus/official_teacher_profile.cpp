#include "models/campus/official_teacher_profile.h"

#include "models/campus/campus_directory_json.h"

#include <QCryptographicHash>

#include <algorithm>
#include <limits>

namespace orvu {

namespace dj = directory_json;

OfficialTeacherLink OfficialTeacherLink::fromJson(const Json& json)
{
    return { dj::text(json, "name"), dj::text(json, "url") };
}

OfficialTeacherSectionItem OfficialTeacherSectionItem::fromJson(const Json& json)
{
    return { dj::text(json, "title"), dj::text(json, "content"), dj::text(json, "link") };
}

OfficialTeacherSection OfficialTeacherSection::fromJson(const Json& json)
{
    return { dj::text(json, "name"),
        dj::objectList<OfficialTeacherSectionItem>(json, "items", &OfficialTeacherSectionItem::fromJson) };
}

OfficialTeacherProfile OfficialTeacherProfile::fromJson(const Json& json)
{
    OfficialTeacherProfile p;
    p.name = dj::text(json, "name");
    p.nameEn = dj::text(json, "name_en");
    p.email = dj::text(json, "email");
    p.title = dj::text(json, "title");
    p.titleEn = dj::text(json, "title_en");
    p.position = dj::text(json, "position");
    p.office = dj::text(json, "office");
    p.telephone = dj::text(json, "telephone");
    p.academicCn = dj::text(json, "academic_cn");
    p.academicEn = dj::text(json, "academic_en");
    p.educationCn = dj::text(json, "education_cn");
    p.educationEn = dj::text(json, "education_en");
    p.unitNames = dj::textList(json, "unit_names");
    p.primaryAppointments
        = dj::objectList<OfficialTeacherLink>(json, "primary_appointments", &OfficialTeacherLink::fromJson);
    p.crossAppointments
        = dj::objectList<OfficialTeacherLink>(json, "cross_appointments", &OfficialTeacherLink::fromJson);
    p.photoUrl = dj::text(json, "photo_url");
    p.profileUrl = dj::text(json, "profile_url");
    const Json& timetable = dj::member(json, "timetable");
    if (timetable.is_object()) {
        p.timetable = OfficialTeacherLink::fromJson(timetable);
    }
    p.profileLinks = dj::objectList<OfficialTeacherLink>(json, "profile_links", &OfficialTeacherLink::fromJson);
    p.sections = dj::objectList<OfficialTeacherSection>(json, "sections", &OfficialTeacherSection::fromJson);
    p.matchType = dj::text(json, "match_type") == QLatin1String("exact") ? OfficialTeacherMatchType::exact
                                                                         : OfficialTeacherMatchType::candidate;
    p.storedReviewKey = dj::text(json, "review_key");
    return p;
}

QString OfficialTeacherProfile::displayName() const { return name.isEmpty() ? nameEn : name; }

QString OfficialTeacherProfile::displayTitle() const
{
    QStringList parts;
    if (!position.isEmpty()) {
        parts.append(position);
    }
    if (!title.isEmpty()) {
        parts.append(title);
    }
    return parts.join(QStringLiteral(" · "));
}

QString OfficialTeacherProfile::reviewKey() const
{
    if (!storedReviewKey.isEmpty()) {
        return storedReviewKey;
    }
    return buildTeacherReviewKey(email, name, nameEn, profileUrl, unitNames);
}

OfficialTeacherPage OfficialTeacherPage::fromJson(const Json& json)
{
    OfficialTeacherPage page;
    page.items = dj::objectList<OfficialTeacherProfile>(json, "items", &OfficialTeacherProfile::fromJson);
    const Json& total = dj::member(json, "total");
    // Only a JSON integer counts: 12.0 is not a count.
    if (total.is_number_integer()) {
        page.total = total.is_number_unsigned() ? qint64(std::min<std::uint64_t>(
                         total.get<std::uint64_t>(), std::uint64_t(std::numeric_limits<qint64>::max())))
                                                : total.get<qint64>();
    }
    return page;
}

QString buildTeacherReviewKey(const QString& email, const QString& name, const QString& nameEn,
    const QString& profileUrl, const QStringList& unitNames)
{
    const QString profile = profileUrl.trimmed().toLower();
    const QString address = email.trimmed().toLower();
    QString basis;
    if (!profile.isEmpty()) {
        basis = QStringLiteral("profile|") + profile;
    } else if (!address.isEmpty()) {
        basis = QStringLiteral("email|") + address;
    } else {
        QStringList units;
        for (const QString& unit : unitNames) {
            const QString normalised = unit.trimmed().toLower();
            if (!normalised.isEmpty() && !units.contains(normalised)) {
                units.append(normalised);
            }
        }
        // QString's operator< compares UTF-16 code units.
        std::sort(units.begin(), units.end());
        basis = QStringLiteral("name|") + name.trimmed().toLower() + QLatin1Char('|') + nameEn.trimmed().toLower()
            + QLatin1Char('|') + units.join(QLatin1Char(','));
    }
    const QByteArray digest = QCryptographicHash::hash(basis.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("tchr_") + QString::fromLatin1(digest.left(40));
}

} // namespace orvu
