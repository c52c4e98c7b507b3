#include "models/campus/campus_directory_json.h"

namespace orvu::directory_json {

const Json& member(const Json& object, const char* key)
{
    static const Json none;
    if (!object.is_object()) {
        return none;
    }
    const auto found = object.find(key);
    return found == object.end() ? none : *found;
}

QString text(const Json& object, const char* key)
{
    const Json& value = member(object, key);
    if (!value.is_string()) {
        return {};
    }
    return QString::fromStdString(value.get_ref<const std::string&>()).trimmed();
}

QStringList textList(const Json& object, const char* key)
{
    QStringList result;
    const Json& value = member(object, key);
    if (!value.is_array()) {
        return result;
    }
    for (const Json& element : value) {
        if (!element.is_string()) {
            continue;
        }
        QString item = QString::fromStdString(element.get_ref<const std::string&>()).trimmed();
        if (!item.isEmpty()) {
            result.append(std::move(item));
        }
    }
    return result;
}

} // namespace orvu::directory_json
