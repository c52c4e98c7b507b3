/*
 * Keeps an account's memory entries as one JSON array in the preferences, under a key that carries
 * the SHA-256 of the owner. The preferences object is fetched from the factory on every load and
 * save. A missing or empty value reads as no memories, while a damaged one throws, so a caller can
 * tell the two apart.
 */
#include "services/assistant/assistant_memory_store.h"

#include "core/exceptions.h"
#include "core/json.h"
#include "platform/shared_preferences.h"

#include <QCryptographicHash>

namespace orvu {

namespace {

constexpr qsizetype kStoredEntries = 100;

} // namespace

QString assistantMemoryKey(const QString& owner)
{
    // Hashed as given: the caller has normalised the owner already.
    return QStringLiteral("orvu.ai_assistant.memories.")
        + QString::fromLatin1(QCryptographicHash::hash(owner.toUtf8(), QCryptographicHash::Sha256).toHex());
}

SharedPreferencesAssistantMemoryStore::SharedPreferencesAssistantMemoryStore(Factory factory)
    : _factory(factory ? std::move(factory) : Factory(&sharedPreferences))
{
}

QCoro::Task<QList<AssistantMemoryEntry>> SharedPreferencesAssistantMemoryStore::load(QString owner)
{
    const std::optional<QString> text = _factory()->getString(assistantMemoryKey(owner));
    if (!text || text->isEmpty()) {
        co_return QList<AssistantMemoryEntry> {};
    }
    const QString unreadable = QStringLiteral("这台设备上的Mirel记忆无法读取。");
    const std::optional<Json> decoded = tryParseJson(text->toUtf8());
    if (!decoded || !decoded->is_array()) {
        throw FormatException(unreadable);
    }
    QList<AssistantMemoryEntry> entries;
    try {
        for (const Json& element : *decoded) {
            if (!element.is_object()) {
                continue;
            }
            entries.append(AssistantMemoryEntry::fromJson(element));
            // The limit counts entries kept, not elements seen: 3 non-objects followed by 120
            // valid objects still give 100 entries.
            if (entries.size() == kStoredEntries) {
                break;
            }
        }
    } catch (const FormatException&) {
        // One malformed object fails the whole load, with the same message as broken JSON.
        throw FormatException(unreadable);
    }
    co_return entries;
}

QCoro::Task<> SharedPreferencesAssistantMemoryStore::save(QString owner, QList<AssistantMemoryEntry> entries)
{
    Json array = Json::array();
    // Entries past the first 100 are not written, so the caller's order decides what is kept.
    for (qsizetype i = 0; i < std::min(entries.size(), kStoredEntries); ++i) {
        array.push_back(entries.at(i).toJson());
    }
    if (!_factory()->setString(assistantMemoryKey(owner), dumpJsonText(array))) {
        throw FormatException(QStringLiteral("无法保存Mirel记忆。"));
    }
    co_return;
}

} // namespace orvu
