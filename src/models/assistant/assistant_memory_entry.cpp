/*
 * Turns remembered facts into JSON records and back, and makes edited copies of them. The id, the
 * content and both times must be right or the whole record is refused, while the remaining fields
 * fall back to the struct's defaults. Both times go through memoryInstant, and refusals share the
 * one message thrown by malformed.
 */
#include "models/assistant/assistant_memory_entry.h"

#include "core/exceptions.h"
#include "models/assistant/assistant_json.h"

namespace orvu {

namespace {

[[noreturn]] void malformed() { throw FormatException(QStringLiteral("Mirel记忆格式无效。")); }

Instant memoryInstant(const Json& map, const char* key)
{
    const auto found = map.find(key);
    if (found == map.end()) {
        malformed();
    }
    // The text form of whatever is stored there must read as a date-time.
    const QString text = found->is_string() ? toQString(found->get_ref<const std::string&>()) : dumpJsonText(*found);
    const std::optional<Instant> time = Instant::parseIso8601(text);
    if (!time) {
        malformed();
    }
    return *time;
}

} // namespace

Json AssistantMemoryEntry::toJson() const
{
    return Json { { "id", orvu::toJson(id) }, { "content", orvu::toJson(content) },
        { "created_at", assistant_json::instantJson(createdAt) },
        { "updated_at", assistant_json::instantJson(updatedAt) }, { "deleted", deleted },
        { "memory_type", orvu::toJson(memoryType) }, { "source_id", orvu::toJson(sourceId) } };
}

AssistantMemoryEntry AssistantMemoryEntry::fromJson(const Json& value)
{
    if (!value.is_object()) {
        malformed();
    }
    AssistantMemoryEntry entry;
    const auto id = value.find("id");
    // The type test must come before get_ref, which would otherwise throw the JSON library's own
    // error instead of FormatException.
    if (id == value.end() || !id->is_string() || id->get_ref<const std::string&>().empty()) {
        malformed();
    }
    entry.id = toQString(id->get_ref<const std::string&>());
    // Empty text passes, unlike for the id, because a tombstone has empty content.
    const auto content = value.find("content");
    if (content == value.end() || !content->is_string()) {
        malformed();
    }
    entry.content = toQString(content->get_ref<const std::string&>());
    entry.createdAt = memoryInstant(value, "created_at");
    entry.updatedAt = memoryInstant(value, "updated_at");

    const auto deleted = value.find("deleted");
    // A missing key, null, 1 and "true" all read as not deleted.
    entry.deleted = deleted != value.end() && deleted->is_boolean() && deleted->get<bool>();
    const auto type = value.find("memory_type");
    if (type != value.end() && type->is_string()) {
        const QString text = toQString(type->get_ref<const std::string&>());
        // Other text leaves the struct's default "persona" in place, which is why "persona" needs
        // no test of its own.
        if (text == QLatin1String("episodic") || text == QLatin1String("instruction")) {
            entry.memoryType = text;
        }
    }
    const auto source = value.find("source_id");
    if (source != value.end() && source->is_string()) {
        entry.sourceId = toQString(source->get_ref<const std::string&>());
    }
    return entry;
}

AssistantMemoryEntry AssistantMemoryEntry::copyWith(
    QString newContent, Instant newUpdatedAt, std::optional<bool> newDeleted) const
{
    AssistantMemoryEntry copy = *this;
    copy.content = std::move(newContent);
    copy.updatedAt = newUpdatedAt;
    // With no flag the copy keeps the present state, so giving a tombstone new content does not
    // revive it unless false is passed.
    if (newDeleted) {
        copy.deleted = *newDeleted;
    }
    return copy;
}

} // namespace orvu
