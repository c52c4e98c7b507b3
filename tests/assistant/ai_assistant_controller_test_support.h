/*
 * Wires a controller to a scripted service and to real stores that share one set of in-memory
 * preferences. A test arranges the service and the preferences first, then calls makeAssistant(),
 * or ready() to sign in and initialise as well. The controller gets plain pointers to the service
 * and the session, so TearDown() removes it before either goes. The history store is wrapped so
 * that a test can stop one save between the request and the write.
 */
#pragma once

#include "assistant/scripted_assistant_service.h"
#include "core/json.h"
#include "services/assistant/assistant_history_store.h"
#include "services/assistant/assistant_memory_store.h"
#include "services/assistant/assistant_thinking_mode_store.h"
#include "session/session_test_support.h"
#include "state/assistant/ai_assistant_controller.h"

#include <chrono>
#include <memory>

namespace orvu::test {

// The history store over preferences whose next save can be held until the test lets it go.
class HoldingHistoryStore final : public AssistantHistoryStore {
public:
    explicit HoldingHistoryStore(SharedPreferencesAssistantHistoryStore::Factory preferences)
        : _store(std::move(preferences))
    {
    }
    QCoro::Task<QList<AssistantConversation>> load(QString owner) override { return _store.load(std::move(owner)); }
    // Both arguments are taken by value, so the suspended coroutine owns what it will write even
    // after its caller has gone.
    QCoro::Task<> save(QString owner, QList<AssistantConversation> conversations) override
    {
        // The gate is taken and replaced before the wait, so holding affects this save alone and
        // later ones meet a new gate.
        const Gate gate = nextSave;
        nextSave = Gate {};
        QCoro::Task<> waiting = gate.pass();
        co_await std::move(waiting);
        _store.saveNow(owner, conversations);
    }

    // Close it before the save and keep a copy to open, as save() puts another gate here.
    Gate nextSave;

private:
    SharedPreferencesAssistantHistoryStore _store;
};

// An assistant controller over a signed-in session on the fake learning site, a scripted backend,
// stores in memory and a clock the test moves.
class AssistantControllerTest : public SessionTest {
protected:
    void TearDown() override
    {
        if (assistant) {
            assistant->dispose();
            // Gives suspended work time to end after the disposal, while the controller still
            // exists.
            spin(std::chrono::milliseconds(20));
            assistant.reset();
        }
        SessionTest::TearDown();
    }

    AiAssistantController& makeAssistant(AppSessionController* session)
    {
        AiAssistantController::Options options;
        const std::shared_ptr<InMemoryPreferences> shared = store;
        const auto preferences = [shared] { return std::shared_ptr<Preferences>(shared); };
        // Kept in the fixture so that a test can reach nextSave and so that the store outlives the
        // controller.
        history = std::make_shared<HoldingHistoryStore>(preferences);
        options.historyStore = history;
        options.memoryStore = std::make_shared<SharedPreferencesAssistantMemoryStore>(preferences);
        options.thinkingModeStore = std::make_shared<SharedPreferencesAssistantThinkingModeStore>(preferences);
        options.clock = clock;
        options.delay = delay;
        assistant = std::make_unique<AiAssistantController>(nullptr, &service, session, nullptr, options);
        return *assistant;
    }

    // Signed in, initialised.
    AiAssistantController& ready()
    {
        AiAssistantController& a = makeAssistant(&signedIn());
        await(a.initialize());
        return a;
    }

    [[nodiscard]] Instant minutesAgo(int minutes) const { return clock->now() - std::chrono::minutes(minutes); }

    // A stored conversation of alternating questions and answers, updated that long ago.
    AssistantConversation stored(const QString& id, int updatedMinutesAgo, int messages = 2) const
    {
        AssistantConversation c;
        c.id = id;
        c.title = id;
        c.createdAt = minutesAgo(updatedMinutesAgo + 1);
        c.updatedAt = minutesAgo(updatedMinutesAgo);
        for (int i = 0; i < messages; ++i) {
            AssistantStoredMessage m;
            // Even positions are questions, so the default of two messages for c-1 gives the
            // question "c-1-1" and the answer "c-1-2".
            m.role = i % 2 == 0 ? QStringLiteral("user") : QStringLiteral("assistant");
            m.content = QStringLiteral("%1-%2").arg(id).arg(i + 1);
            m.createdAt = c.createdAt;
            c.messages.append(m);
        }
        return c;
    }

    void seedHistory(const QList<AssistantConversation>& conversations)
    {
        Json array = Json::array();
        for (const AssistantConversation& c : conversations) {
            array.push_back(c.toJson());
        }
        // Puts the text straight into the preferences without a store, so it has to happen before
        // initialize() reads them.
        store->seed(assistantHistoryKey(kUser), dumpJsonText(array));
    }

    [[nodiscard]] QList<AssistantConversation> storedHistory()
    {
        // A separate store reads what really reached the preferences, whatever the controller
        // holds. The local name hides the fixture's history member.
        SharedPreferencesAssistantHistoryStore history(
            [shared = store] { return std::shared_ptr<Preferences>(shared); });
        return history.loadNow(kUser);
    }

    static QStringList idsOf(const QList<AssistantConversation>& conversations)
    {
        QStringList ids;
        for (const AssistantConversation& c : conversations) {
            ids.append(c.id);
        }
        return ids;
    }

    std::shared_ptr<InMemoryPreferences> store = std::make_shared<InMemoryPreferences>();
    std::shared_ptr<HoldingHistoryStore> history;
    // A fixed start lets times and the ids made from them be checked exactly.
    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(Instant::fromUnixSeconds(1'767'225'600));
    ScriptedAssistantService service;
    std::unique_ptr<AiAssistantController> assistant;
};

} // namespace orvu::test
