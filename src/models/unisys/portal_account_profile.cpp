/*
 * Builds an account profile from the portal's JSON in two steps. fromPortalJson reads known keys
 * of one flat object; mergeResourceCardJson then returns a copy whose college, level of study and
 * gender are replaced by what a recursive search of the resource card finds. Throughout, an empty
 * string means "not found": helpers return it instead of raising, and their callers go on to the
 * next key, member or branch.
 */
#include "models/unisys/portal_account_profile.h"

#include <QLocale>
#include <QStringList>

#include <cmath>
#include <limits>

namespace orvu {

namespace {

// A string of blanks trims to "" and so counts as not given, just like a value that is not a
// string.
QString stringOf(const Json& value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()).trimmed() : QString();
}

QString memberString(const Json& map, const char* key)
{
    if (!map.is_object())
        return {};
    const auto it = map.find(key);
    return it == map.end() ? QString() : stringOf(*it);
}

// The order of the keys is their precedence, and blank values are passed over: {"college": " ",
// "faculty": "Arts"} gives "Arts".
QString firstStringOf(const Json& map, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        QString value = memberString(map, key);
        if (!value.isEmpty())
            return value;
    }
    return {};
}

std::optional<qint64> intOf(const Json& value)
{
    if (value.is_string()) {
        bool ok = false;
        // The whole trimmed text must be a decimal integer that fits 64 bits: " 42 " gives 42,
        // while "42a" or a number too large gives no value.
        const qint64 parsed = QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok, 10);
        return ok ? std::optional<qint64>(parsed) : std::nullopt;
    }
    return jsonWholeNumber(value);
}

// Lower-cased, keeping only a-z, 0-9 and CJK unified ideographs.
QString normalizedFieldName(const Json& value)
{
    QString result;
    // "Faculty_Name" and "facultyName" both become "facultyname". Identifiers in a FieldQuery must
    // therefore be written in this reduced form, or they can never match.
    for (const QChar c : stringOf(value).toLower()) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || (u >= 0x4E00 && u <= 0x9FFF))
            result.append(c);
    }
    return result;
}

QString numberText(const Json& value)
{
    // Unsigned first: is_number_integer holds for both, and above INT64_MAX the signed read wraps.
    if (value.is_number_unsigned())
        return QString::number(value.get<quint64>());
    if (value.is_number_integer())
        return QString::number(value.get<qint64>());
    // A decimal keeps its point (2.0 is "2.0") and is written as short as it reads back.
    const double number = value.get<double>();
    // Whole decimals need the fixed format, since the shortest general one would write 2.0 as "2".
    // From 1e21 on the general format takes over, giving "1e+21" instead of a long row of digits.
    if (std::isfinite(number) && number == std::trunc(number) && std::abs(number) < 1e21)
        return QString::number(number, 'f', 1);
    return QString::number(number, 'g', QLocale::FloatingPointShortest);
}

// Declared ahead because it and firstDisplayValue call each other.
QString resourceDisplayValue(const Json& value);

// The first member, in the given order, whose display value is not empty.
QString firstDisplayValue(const Json& object, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        const auto it = object.find(key);
        if (it == object.end())
            continue;
        QString text = resourceDisplayValue(*it);
        if (!text.isEmpty())
            return text;
    }
    return {};
}

QString resourceDisplayValue(const Json& value)
{
    if (value.is_string())
        return stringOf(value);
    if (value.is_number())
        return numberText(value).trimmed();
    // Unwraps objects, nested ones too: {"value": {"text": "Arts"}} gives "Arts". Display keys
    // stand before "value", so {"value": "3", "showName": "Arts"} gives "Arts", not the raw 3.
    if (value.is_object())
        return firstDisplayValue(
            value, { "displayValue", "displayvalue", "showName", "showname", "text", "label", "name", "value" });
    // Arrays, booleans and null have no display text, so a search goes on past them.
    return {};
}

// Labels are compared exactly, case included, after trimming; identifiers are compared with the
// output of normalizedFieldName.
struct FieldQuery {
    QStringList labels;
    QStringList identifiers;
};

// Tells whether an object describes the wanted field in its own members, as {"fieldName": "xb",
// "value": "..."} does for gender. One matching identifier or label is enough.
bool describesField(const Json& object, const FieldQuery& query)
{
    const auto identifierMatches
        = [&](const Json& value) { return query.identifiers.contains(normalizedFieldName(value)); };
    for (const char* key : { "name", "fieldname", "fieldName", "domkey", "domKey", "id" }) {
        const auto it = object.find(key);
        if (it == object.end())
            continue;
        // One field may carry several identifiers in an array; a match on one of them counts.
        if (it->is_array()) {
            for (const Json& element : *it)
                if (identifierMatches(element))
                    return true;
        } else if (identifierMatches(*it)) {
            return true;
        }
    }
    for (const char* key : { "label", "title", "fieldlabel", "fieldLabel" }) {
        const auto it = object.find(key);
        if (it != object.end() && it->is_string() && query.labels.contains(stringOf(*it)))
            return true;
    }
    return false;
}

// Cards nest a few levels; a hostile answer could nest deep enough to overflow the stack.
constexpr int kMaxResourceDepth = 64;

// Searches depth first and returns the first text that is not empty. An object is tried in three
// passes: members named like the field, then the object as a description of the field, then its
// children. A direct member thus wins over a nested one: {"info": {"sex": "F"}, "gender": "M"}
// gives "M".
QString resourceFieldValue(const Json& node, const FieldQuery& query, int depth = 0)
{
    if (depth > kMaxResourceDepth)
        return {};
    if (node.is_array()) {
        for (const Json& element : node) {
            QString value = resourceFieldValue(element, query, depth + 1);
            if (!value.isEmpty())
                return value;
        }
        return {};
    }
    if (!node.is_object())
        return {};
    for (const auto& [name, value] : node.items()) {
        // The key is wrapped as a JSON string so that it is reduced the same way as identifiers
        // stored as values.
        if (!query.identifiers.contains(normalizedFieldName(Json(name))))
            continue;
        QString text = resourceDisplayValue(value);
        if (!text.isEmpty())
            return text;
    }
    if (describesField(node, query)) {
        // "name" and "label" are left out of these keys because here they hold the field's name:
        // {"name": "xb", "value": "M"} must give "M", not "xb".
        QString text = firstDisplayValue(node,
            { "displayValue", "displayvalue", "showName", "showname", "valueSpan", "valuespan", "text", "value" });
        if (!text.isEmpty())
            return text;
    }
    for (const auto& [name, value] : node.items()) {
        QString text = resourceFieldValue(value, query, depth + 1);
        if (!text.isEmpty())
            return text;
    }
    return {};
}

} // namespace

bool PortalAccountProfile::isEmpty() const
{
    return userName.isEmpty() && jobs.isEmpty() && subCompany.isEmpty() && department.isEmpty() && college.isEmpty()
        && studentLevel.isEmpty() && gender.isEmpty() && dormitory.isEmpty();
}

PortalAccountProfile PortalAccountProfile::fromPortalJson(const Json& map)
{
    PortalAccountProfile profile;
    profile.userName = memberString(map, "username");
    profile.jobs = memberString(map, "jobs");
    profile.subCompany = memberString(map, "subcompanyname");
    profile.department = memberString(map, "deptname");
    profile.photoUrl = memberString(map, "icon");
    profile.college = firstStringOf(map,
        { "college", "collegename", "collegeName", "faculty", "facultyname", "facultyName", "school", "schoolname",
            "schoolName", "xy", "xymc" });
    profile.studentLevel = firstStringOf(map,
        { "studentlevel", "studentLevel", "studenttype", "studentType", "studentcategory", "studentCategory",
            "educationlevel", "educationLevel", "pycc", "xslb" });
    profile.gender = firstStringOf(map, { "sex", "gender" });
    profile.dormitory = firstStringOf(map, { "dormitory", "dorm" });
    if (map.is_object()) {
        const auto id = map.find("userid");
        // A missing or unreadable id leaves the optional unset and does not affect the other
        // members.
        if (id != map.end())
            profile.id = intOf(*id);
    }
    return profile;
}

PortalAccountProfile PortalAccountProfile::mergeResourceCardJson(const Json& card) const
{
    // The query tables are static, so they are built once, on the first call.
    static const FieldQuery collegeQuery { { "学院", "所属学院", "所在学院", "学部", "Faculty", "College", "School" },
        { "college", "collegename", "faculty", "facultyname", "school", "schoolname", "academy", "academyname", "xy",
            "xymc", "ssxy", "ssxymc" } };
    static const FieldQuery levelQuery { { "学生层次", "学生类别", "学生类型", "培养层次", "学历层次", "Student Level",
                                             "Student Type", "Student Category", "Programme Level" },
        { "studentlevel", "studenttype", "studentcategory", "educationlevel", "programmelevel", "degreelevel", "pycc",
            "xslb", "xslx" } };
    static const FieldQuery genderQuery { { "性别" }, { "sex", "sexname", "gender", "gendername", "xb", "xbmc" } };

    PortalAccountProfile merged = *this;
    // An empty result keeps the value already in the profile, so a card lacking a field cannot
    // erase what the portal gave.
    const auto replace = [&](QString& field, const FieldQuery& query) {
        QString value = resourceFieldValue(card, query);
        if (!value.isEmpty())
            field = std::move(value);
    };
    replace(merged.college, collegeQuery);
    replace(merged.studentLevel, levelQuery);
    replace(merged.gender, genderQuery);
    return merged;
}

} // namespace orvu
