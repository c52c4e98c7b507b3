#include "state/assistant/assistant_history_sync.h"
#include "state/assistant/assistant_sync_merge.h"

#include <benchmark/benchmark.h>

namespace {

using namespace orvu;

// A full history: 36 conversations of 40 messages of 1,000 characters each. The other device's
// copy of every conversation ends in another last answer, so each one diverges and the older
// copy is hashed for its branch id.
QList<AssistantConversation> fullHistory(const QString& lastAnswer, int minutesLater)
{
    QList<AssistantConversation> conversations;
    const Instant start = Instant::fromUnixSeconds(1767225600);
    for (int c = 0; c < 36; ++c) {
        AssistantConversation conversation;
        conversation.id = QStringLiteral("local-%1-AbCdEfGh").arg(1767225600000000LL + c);
        conversation.title = QStringLiteral("对话 %1").arg(c);
        conversation.createdAt = start;
        conversation.updatedAt = start.addSeconds(qint64(c) * 60 + minutesLater * 60);
        for (int m = 0; m < 40; ++m) {
            AssistantStoredMessage message;
            message.role = m % 2 == 0 ? QStringLiteral("user") : QStringLiteral("assistant");
            message.content = m == 39 ? lastAnswer : QString(1000, QChar(0x8bfe));
            message.createdAt = start.addSeconds(m);
            conversation.messages.append(message);
        }
        conversations.append(conversation);
    }
    return conversations;
}

void MergeTwoFullDivergedHistories(benchmark::State& state)
{
    const QList<AssistantConversation> local = fullHistory(QString(1000, QChar(0x672c)), 1);
    const QList<AssistantConversation> remote = fullHistory(QString(1000, QChar(0x8fdc)), 0);
    for (auto _ : state) {
        QList<AssistantConversation> merged = mergeConversationSnapshots(local, remote);
        benchmark::DoNotOptimize(merged);
    }
}
BENCHMARK(MergeTwoFullDivergedHistories)->Unit(benchmark::kMillisecond);

// The first synchronisation's whole decision: the merge and the comparison of both JSON texts.
void MergeAndCompareTwoFullHistories(benchmark::State& state)
{
    const QList<AssistantConversation> local = fullHistory(QString(1000, QChar(0x672c)), 1);
    const QList<AssistantConversation> remote = fullHistory(QString(1000, QChar(0x8fdc)), 0);
    for (auto _ : state) {
        const QList<AssistantConversation> merged = mergeConversationSnapshots(local, remote);
        bool differs = assistantConversationListText(merged) != assistantConversationListText(remote);
        benchmark::DoNotOptimize(differs);
    }
}
BENCHMARK(MergeAndCompareTwoFullHistories)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
