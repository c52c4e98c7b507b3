/*
 * Builds, changes, stores and hashes avatar profiles. Writing and reading share the name tables of
 * the enum traits: toJson turns a member into its name by index, and fromJson searches the same
 * table for the name. Reading is strict, unlike a lenient parse: the schema version is checked
 * first, then each field must be there and valid, and the first failure raises FormatException.
 */
#include "models/profile/student_avatar_profile.h"

#include "core/exceptions.h"

#include <QHashFunctions>

namespace orvu {

namespace {

// Absent key: nothing. A non-empty string names a member or is an invalid option; any other value
// (another type, an empty string, null) is an invalid field. Messages carry the key, never the value.
template <typename E> std::optional<E> optionalEnum(const Json& map, const char* key)
{
    const auto found = map.find(key);
    if (found == map.end()) {
        return std::nullopt;
    }
    const std::optional<QString> text = jsonString(*found);
    if (!text || text->isEmpty()) {
        throw FormatException(QStringLiteral("Invalid student avatar field: ") + QLatin1String(key));
    }
    // The match is exact: "Classic" for the body is an invalid option, since the table holds
    // "classic".
    const std::optional<E> member = studentAvatarMemberNamed<E>(*text);
    if (!member) {
        throw FormatException(QStringLiteral("Invalid student avatar option: ") + QLatin1String(key));
    }
    return member;
}

template <typename E> E requiredEnum(const Json& map, const char* key)
{
    // A bad value has already thrown inside optionalEnum, so an empty result here can only mean
    // that the key is absent.
    const std::optional<E> member = optionalEnum<E>(map, key);
    if (!member) {
        throw FormatException(QStringLiteral("Missing student avatar field: ") + QLatin1String(key));
    }
    return *member;
}

// The enum value is the index into the name table, so both must keep the same order: focused is 2
// and names[2] is "focused".
template <typename E> Json nameOf(E member) { return Json(StudentAvatarEnumTraits<E>::names[std::size_t(member)]); }

} // namespace

const StudentAvatarProfile& StudentAvatarProfile::defaultProfile()
{
    // Built on the first call and then shared, so the returned reference stays valid after the
    // call.
    static const StudentAvatarProfile profile;
    return profile;
}

StudentAvatarProfile StudentAvatarProfile::copyWith(const Changes& changes) const
{
    // Starting from a copy keeps the schema version, which Changes cannot replace. A new field
    // needs its own line below, or its change is silently dropped.
    StudentAvatarProfile next = *this;
    next.body = changes.body.value_or(body);
    next.skinTone = changes.skinTone.value_or(skinTone);
    next.hairStyle = changes.hairStyle.value_or(hairStyle);
    next.hairColor = changes.hairColor.value_or(hairColor);
    next.top = changes.top.value_or(top);
    next.bottom = changes.bottom.value_or(bottom);
    next.shoes = changes.shoes.value_or(shoes);
    next.accessory = changes.accessory.value_or(accessory);
    next.mood = changes.mood.value_or(mood);
    return next;
}

Json StudentAvatarProfile::toJson() const
{
    Json json = Json::object();
    // The constant is written, not the member, so the output carries the version that fromJson
    // accepts.
    json["schema_version"] = kSchemaVersion;
    json["body"] = nameOf(body);
    json["skin_tone"] = nameOf(skinTone);
    json["hair_style"] = nameOf(hairStyle);
    json["hair_color"] = nameOf(hairColor);
    json["top"] = nameOf(top);
    json["bottom"] = nameOf(bottom);
    json["shoes"] = nameOf(shoes);
    json["accessory"] = nameOf(accessory);
    json["mood"] = nameOf(mood);
    return json;
}

StudentAvatarProfile StudentAvatarProfile::fromJson(const Json& json)
{
    // Anything but an object is treated like a missing version. The end test must stay first in
    // the condition below, as the iterator may be dereferenced only after it. A version written as
    // 1.0 or "1" is refused, because it is not an integer.
    const auto version = json.is_object() ? json.find("schema_version") : json.end();
    if (version == json.end() || !version->is_number_integer() || version->get<qint64>() != kSchemaVersion) {
        throw FormatException(QStringLiteral("Unsupported student avatar schema"));
    }
    StudentAvatarProfile profile;
    profile.schemaVersion = kSchemaVersion;
    // Fields are read into a local profile, so a throw part way never hands the caller a half-read
    // one.
    profile.body = requiredEnum<StudentAvatarBody>(json, "body");
    profile.skinTone = requiredEnum<StudentAvatarSkinTone>(json, "skin_tone");
    profile.hairStyle = requiredEnum<StudentAvatarHairStyle>(json, "hair_style");
    profile.hairColor = requiredEnum<StudentAvatarHairColor>(json, "hair_color");
    profile.top = requiredEnum<StudentAvatarTop>(json, "top");
    profile.bottom = requiredEnum<StudentAvatarBottom>(json, "bottom");
    profile.shoes = requiredEnum<StudentAvatarShoes>(json, "shoes");
    profile.accessory = requiredEnum<StudentAvatarAccessory>(json, "accessory");
    profile.mood = requiredEnum<StudentAvatarMood>(json, "mood");
    return profile;
}

size_t qHash(const StudentAvatarProfile& p, size_t seed) noexcept
{
    // Equality follows new fields by itself, but this list is kept by hand. Hash only what
    // equality compares, so that equal profiles get equal hashes.
    return qHashMulti(seed, p.schemaVersion, int(p.body), int(p.skinTone), int(p.hairStyle), int(p.hairColor),
        int(p.top), int(p.bottom), int(p.shoes), int(p.accessory), int(p.mood));
}

} // namespace orvu
