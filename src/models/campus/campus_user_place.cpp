#include "models/campus/campus_user_place.h"

#include "core/exceptions.h"

#include <cmath>

namespace orvu {

namespace {

[[noreturn]] void fail(const char* key, const char* suffix)
{
    throw FormatException(QString::fromLatin1(key) + QString::fromLatin1(suffix));
}

const Json* valueOf(const Json& json, const char* key)
{
    const auto found = json.find(key);
    return found == json.end() || found->is_null() ? nullptr : &*found;
}

QString requiredText(const Json& json, const char* key, int maxLength)
{
    const Json* value = valueOf(json, key);
    if (!value || !value->is_string()) {
        fail(key, " must be a string");
    }
    const QString text = QString::fromStdString(value->get<std::string>()).trimmed();
    if (text.isEmpty() || text.size() > maxLength) {
        fail(key, " is invalid");
    }
    return text;
}

double finiteNumber(const Json& json, const char* key)
{
    const Json* value = valueOf(json, key);
    if (!value || !value->is_number()) {
        fail(key, " must be a finite number");
    }
    const double number = value->get<double>();
    if (!std::isfinite(number)) {
        fail(key, " must be a finite number");
    }
    return number;
}

Instant requiredTime(const Json& json, const char* key)
{
    const Json* value = valueOf(json, key);
    if (!value || !value->is_string()) {
        fail(key, " must be a string");
    }
    const std::optional<Instant> time = Instant::parseIso8601(QString::fromStdString(value->get<std::string>()));
    if (!time) {
        fail(key, " is invalid");
    }
    return *time;
}

} // namespace

CampusUserPlace CampusUserPlace::fromJson(const Json& json)
{
    if (!json.is_object()) {
        throw FormatException(QStringLiteral("campus place must be an object"));
    }
    CampusUserPlace place;
    place.id = requiredText(json, "id", kMaxIdLength);
    place.name = requiredText(json, "name", kMaxNameLength);
    if (const Json* note = valueOf(json, "note")) {
        const QString text = note->is_string() ? QString::fromStdString(note->get<std::string>()).trimmed() : QString();
        if (!note->is_string() || text.size() > kMaxNoteLength) {
            throw FormatException(QStringLiteral("note is invalid"));
        }
        place.note = text;
    }
    const bool mapPair = valueOf(json, "map_x") || valueOf(json, "map_y");
    const bool geoPair = valueOf(json, "longitude") || valueOf(json, "latitude");
    if (mapPair == geoPair) {
        throw FormatException(QStringLiteral("exactly one coordinate pair must be provided"));
    }
    if (mapPair) {
        for (const char* key : { "map_x", "map_y" }) {
            const double value = finiteNumber(json, key);
            if (value < 0 || value > 1) {
                fail(key, " is outside the campus map");
            }
            (key[4] == 'x' ? place.mapX : place.mapY) = value;
        }
    } else {
        const double longitude = finiteNumber(json, "longitude");
        if (longitude < -180 || longitude > 180) {
            fail("longitude", " is outside the valid range");
        }
        const double latitude = finiteNumber(json, "latitude");
        if (latitude < -90 || latitude > 90) {
            fail("latitude", " is outside the valid range");
        }
        place.longitude = longitude;
        place.latitude = latitude;
    }
    place.createdAt = requiredTime(json, "created_at");
    place.updatedAt = requiredTime(json, "updated_at");
    return place;
}

Json CampusUserPlace::toJson() const
{
    Json json = Json::object();
    json["id"] = id.toStdString();
    json["name"] = name.toStdString();
    json["note"] = note.toStdString();
    if (longitude && latitude) {
        json["longitude"] = *longitude;
        json["latitude"] = *latitude;
    }
    if (mapX && mapY) {
        json["map_x"] = *mapX;
        json["map_y"] = *mapY;
    }
    json["created_at"] = createdAt.toIso8601().toStdString();
    json["updated_at"] = updatedAt.toIso8601().toStdString();
    return json;
}

CampusUserPlace CampusUserPlace::copyWith(const QString& newName, const QString& newNote, Instant newUpdatedAt) const
{
    CampusUserPlace copy = *this;
    copy.name = newName;
    copy.note = newNote;
    copy.updatedAt = newUpdatedAt;
    return copy;
}

bool CampusUserPlace::matches(const QString& query) const
{
    const QString q = query.trimmed().toLower();
    return q.isEmpty() || name.toLower().contains(q) || note.toLower().contains(q);
}

} // namespace orvu
