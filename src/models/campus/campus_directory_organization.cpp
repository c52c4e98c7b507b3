#include "models/campus/campus_directory_organization.h"

#include "models/campus/campus_directory_exception.h"
#include "models/campus/campus_directory_json.h"

namespace orvu {

namespace dj = directory_json;

std::optional<CampusDirectoryCategory> campusDirectoryCategoryFromName(const QString& name)
{
    if (name == QLatin1String("college")) {
        return CampusDirectoryCategory::college;
    }
    if (name == QLatin1String("research_institute")) {
        return CampusDirectoryCategory::researchInstitute;
    }
    if (name == QLatin1String("administration")) {
        return CampusDirectoryCategory::administration;
    }
    return std::nullopt;
}

QString campusDirectoryCategoryName(CampusDirectoryCategory category)
{
    switch (category) {
    case CampusDirectoryCategory::college:
        return QStringLiteral("college");
    case CampusDirectoryCategory::researchInstitute:
        return QStringLiteral("research_institute");
    case CampusDirectoryCategory::administration:
        break;
    }
    return QStringLiteral("administration");
}

CampusDirectoryContact CampusDirectoryContact::fromJson(const Json& json)
{
    return { dj::text(json, "name_cn"), dj::text(json, "name_en"), dj::text(json, "office"),
        dj::textList(json, "phones"), dj::textList(json, "emails"), dj::textList(json, "responsibilities") };
}

CampusDirectoryOrganization CampusDirectoryOrganization::fromJson(const Json& json)
{
    const QString categoryName = dj::text(json, "category");
    const std::optional<CampusDirectoryCategory> category = campusDirectoryCategoryFromName(categoryName);
    if (!category) {
        throw FormatException(QStringLiteral("未知目录分类：") + categoryName);
    }
    CampusDirectoryOrganization o;
    o.id = dj::text(json, "id");
    o.category = *category;
    o.nameCn = dj::text(json, "name_cn");
    o.nameEn = dj::text(json, "name_en");
    o.shortName = dj::text(json, "short_name");
    o.websiteUrl = dj::text(json, "website_url");
    o.teacherUnit = dj::text(json, "teacher_unit");
    o.office = dj::text(json, "office");
    o.phones = dj::textList(json, "phones");
    o.emails = dj::textList(json, "emails");
    o.responsibilities = dj::textList(json, "responsibilities");
    o.contacts = dj::objectList<CampusDirectoryContact>(json, "contacts", &CampusDirectoryContact::fromJson);
    o.staff = dj::objectList<OfficialTeacherProfile>(json, "staff", &OfficialTeacherProfile::fromJson);
    return o;
}

QString CampusDirectoryOrganization::badgeText() const
{
    if (!shortName.isEmpty()) {
        return shortName;
    }
    if (nameCn.isEmpty()) {
        return {};
    }
    // One character, even outside the basic plane.
    return nameCn.left(nameCn.at(0).isHighSurrogate() && nameCn.size() > 1 ? 2 : 1);
}

QList<CampusDirectoryOrganization> parseCampusDirectoryDocument(const QByteArray& utf8)
{
    const Json document = parseJson(utf8);
    if (!document.is_object()) {
        throw CampusDirectoryException(QStringLiteral("政教目录格式无效。"));
    }
    const Json& organizations = dj::member(document, "organizations");
    if (!organizations.is_array()) {
        throw CampusDirectoryException(QStringLiteral("政教目录缺少机构列表。"));
    }
    return dj::objectList<CampusDirectoryOrganization>(
        document, "organizations", &CampusDirectoryOrganization::fromJson);
}

} // namespace orvu
