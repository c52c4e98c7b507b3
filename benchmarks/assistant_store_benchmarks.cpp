/*
 * Times the assistant's history store on a history of 36 conversations: a save into an INI file,
 * the bounding and encoding without the file, and a load. Each benchmark runs with messages of
 * 1,000 and of 200 characters, so the effect of size can be read from the pair. Files live in a
 * temporary folder that disappears with the benchmark's store.
 */
#include "core/json.h"
#include "platform/qsettings_preferences.h"
#include "services/assistant/assistant_history_store.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace orvu;

// Saving and loading must use the same owner, since the history is looked up under it.
const QString kOwner = QStringLiteral("20230001");

// 36 conversations of 40 messages of `length` characters each (Chinese text, three UTF-8 bytes a character).
QList<AssistantConversation> fullHistory(int length)
{
    QList<AssistantConversation> conversations;
    for (int c = 0; c < 36; ++c) {
        AssistantConversation conversation;
        conversation.id = QStringLiteral("local-1767225600000000-c%1").arg(c);
        conversation.title = QStringLiteral("对话 %1").arg(c);
        conversation.createdAt = Instant::fromUnixSeconds(1767225600);
        conversation.updatedAt = Instant::fromUnixSeconds(1767225600 + c * 60);
        for (int m = 0; m < 40; ++m) {
            AssistantStoredMessage message;
            message.role = m % 2 == 0 ? QStringLiteral("user") : QStringLiteral("assistant");
            message.content = QString(length, QChar(0x8bfe));
            // Messages lie a second apart, so their order by time equals their order in the list.
            message.createdAt = conversation.createdAt.addSeconds(m);
            conversation.messages.append(message);
        }
        conversations.append(conversation);
    }
    return conversations;
}

// The order of the members matters: the path needs the folder, and the history's callback copies
// the preferences pointer. Destruction runs in reverse, so the folder is removed after the objects
// that use the file in it.
struct IniStore {
    QTemporaryDir folder;
    std::shared_ptr<QSettingsPreferences> preferences
        = std::make_shared<QSettingsPreferences>(folder.filePath(QStringLiteral("orvu/preferences.ini")));
    SharedPreferencesAssistantHistoryStore history { [p = preferences] { return std::shared_ptr<Preferences>(p); } };
};

// The write after every change of a conversation: the whole history, bounded, into the INI file.
void SaveFullHistory(benchmark::State& state)
{
    IniStore store;
    // The argument is the message length: 1,000 gives 4,320,000 bytes of message text before
    // bounding, 200 gives 864,000.
    const QList<AssistantConversation> history = fullHistory(int(state.range(0)));
    for (auto _ : state) {
        store.history.saveNow(kOwner, history);
    }
    // Taken once after the loop, so looking up the size is not timed.
    state.counters["file_bytes"]
        = double(QFileInfo(store.folder.filePath(QStringLiteral("orvu/preferences.ini"))).size());
}
BENCHMARK(SaveFullHistory)->Arg(1000)->Arg(200)->Unit(benchmark::kMillisecond);

// The part of a save that is ours: bounding and encoding, without the INI file.
void EncodeFullHistory(benchmark::State& state)
{
    const QList<AssistantConversation> history = fullHistory(int(state.range(0)));
    for (auto _ : state) {
        Json array = Json::array();
        for (const AssistantConversation& conversation : history) {
            // Bounding is applied to each conversation on its own, before it becomes JSON.
            array.push_back(boundedForStorage(conversation).toJson());
        }
        QString text = dumpJsonText(array);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(EncodeFullHistory)->Arg(1000)->Arg(200)->Unit(benchmark::kMillisecond);

// The load when an account initialises: a fresh store reads the file and the history is parsed.
void LoadFullHistory(benchmark::State& state)
{
    IniStore store;
    // Written once and untimed; the passes below just read it.
    store.history.saveNow(kOwner, fullHistory(int(state.range(0))));
    const QString path = store.folder.filePath(QStringLiteral("orvu/preferences.ini"));
    for (auto _ : state) {
        // The preferences and the store are both created inside the loop, so their construction
        // counts towards the load.
        const auto preferences = std::make_shared<QSettingsPreferences>(path);
        SharedPreferencesAssistantHistoryStore history(
            [preferences] { return std::shared_ptr<Preferences>(preferences); });
        const QList<AssistantConversation> loaded = history.loadNow(kOwner);
        // Compares the number of conversations and not their content, enough to notice a load that
        // came back empty or cut short.
        if (loaded.size() != 36) {
            state.SkipWithError("the history did not read back whole");
        }
        benchmark::DoNotOptimize(loaded);
    }
}
BENCHMARK(LoadFullHistory)->Arg(1000)->Arg(200)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
