/*
 * Times three steps of the assistant's traffic: bounding a chat history for upload, bounding a
 * radar list for upload, and parsing an agent's event stream. Each benchmark builds its input once
 * before the timed loop, so building it is not measured. The results go through DoNotOptimize,
 * which keeps the compiler from dropping the work.
 */
#include "services/assistant/assistant_event_stream_parser.h"
#include "services/assistant/assistant_sync_bounds.h"

#include <benchmark/benchmark.h>

namespace {

using namespace orvu;

// 36 conversations of 40 messages of about 3 KB each: about 4 MiB before bounding.
QList<AssistantConversation> largeHistory()
{
    QList<AssistantConversation> conversations;
    for (int c = 0; c < 36; ++c) {
        AssistantConversation conversation;
        conversation.id = QStringLiteral("c%1").arg(c);
        conversation.title = QStringLiteral("对话 %1").arg(c);
        conversation.createdAt = Instant::fromUnixSeconds(1767225600);
        // Update times lie a minute apart, so conversation 35 is the newest, 2,100 seconds after
        // conversation 0.
        conversation.updatedAt = Instant::fromUnixSeconds(1767225600 + c * 60);
        for (int m = 0; m < 40; ++m) {
            AssistantStoredMessage message;
            message.role = m % 2 == 0 ? QStringLiteral("user") : QStringLiteral("assistant");
            // One character takes three UTF-8 bytes, so a message is 3,000 bytes and the history
            // 36 * 40 * 3,000 = 4,320,000.
            message.content = QString(1000, QChar(0x8bfe));
            message.createdAt = conversation.createdAt;
            conversation.messages.append(message);
        }
        conversations.append(conversation);
    }
    return conversations;
}

void BoundHistoryOf4MiB(benchmark::State& state)
{
    const QList<AssistantConversation> history = largeHistory();
    for (auto _ : state) {
        Json sent = assistantHistoryUploadJson(history);
        benchmark::DoNotOptimize(sent);
    }
}
BENCHMARK(BoundHistoryOf4MiB)->Unit(benchmark::kMillisecond);

// 1000 radar items of about 3 KB each: about 3 MiB before bounding.
void BoundRadarListOf3MiB(benchmark::State& state)
{
    QList<MailRadarItem> items;
    for (int i = 0; i < 1000; ++i) {
        MailRadarItem item;
        // The key is made from the same validity (9) and uid that the two fields below carry, so
        // the three agree.
        item.key = MailRadarItem::keyFor(9, i);
        item.uid = i;
        item.mailboxUidValidity = 9;
        item.summaryZh = QString(3000, QLatin1Char('x'));
        items.append(item);
    }
    for (auto _ : state) {
        Json sent = mailRadarUploadJson(items);
        benchmark::DoNotOptimize(sent);
    }
}
BENCHMARK(BoundRadarListOf3MiB)->Unit(benchmark::kMillisecond);

// An agent stream of almost 2 MiB: ready, 120 heartbeats of 16 KiB each, read in 1 KiB pieces.
void ParseAgentStreamOf2MiB(benchmark::State& state)
{
    const std::string client = "1b4e28ba-2fa1-41d2-883f-0016d3cca427";
    // Takes the fields by value and adds the envelope that both kinds of event share; the blank
    // line at the end closes the event.
    const auto event = [&](const char* name, Json fields) {
        fields["version"] = 1;
        fields["event"] = name;
        fields["request_id"] = "6fa459ea-ee8a-4ca4-894e-db77e160355e";
        fields["client_request_id"] = client;
        return QByteArray("event: ") + name + "\ndata: " + dumpJson(fields) + "\n\n";
    };
    QByteArray stream = event("ready", { { "heartbeat_interval_ms", 5000 }, { "execution_budget_seconds", 60 } });
    for (int i = 1; i <= 120; ++i) {
        stream += event("heartbeat", { { "sequence", i }, { "note", std::string(16 * 1024, 'x') } });
    }
    for (auto _ : state) {
        // A new parser for each pass, because the stream starts again from its ready event.
        AssistantEventStreamParser parser(QString::fromStdString(client), QString());
        // The cuts ignore event borders, so one heartbeat spans at least 16 pieces; mid() shortens
        // the last piece to what is left.
        for (qsizetype at = 0; at < stream.size(); at += 1024) {
            benchmark::DoNotOptimize(parser.feed(stream.mid(at, 1024)));
        }
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
}
BENCHMARK(ParseAgentStreamOf2MiB)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
