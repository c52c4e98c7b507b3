#pragma once

#include "core/json.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace orvu::directory_json {

// The makers' service is read leniently: a value of the wrong kind reads as its fallback.

// A string's trimmed text; anything else is empty.
[[nodiscard]] QString text(const Json& object, const char* key);
// An array's string elements, trimmed, without the empty ones; anything else is empty.
[[nodiscard]] QStringList textList(const Json& object, const char* key);
// The member, or a null value when the object has no such key (or is no object).
[[nodiscard]] const Json& member(const Json& object, const char* key);

// An array's object elements read by `read`, in order; other elements are skipped.
template <typename T, typename Reader>
[[nodiscard]] QList<T> objectList(const Json& object, const char* key, Reader read)
{
    QList<T> result;
    const Json& value = member(object, key);
    if (!value.is_array()) {
        return result;
    }
    for (const Json& element : value) {
        if (element.is_object()) {
            result.append(read(element));
        }
    }
    return result;
}

} // namespace orvu::directory_json
