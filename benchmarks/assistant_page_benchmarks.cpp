// The assistant page while a turn runs: every progress notification of the controller reaches the
// page, which must keep its message rows and touch the thinking row only.
#include "assistant/ai_assistant_page_test_support.h"
#include "pages/assistant/ai_assistant_message_rows.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace orvu;
using namespace orvu::test;

namespace {

// The page test's fixture, driven by hand outside a test run.
class PageBench : public AiAssistantPageTest {
public:
    void TestBody() override { }
    void start() { SetUp(); }
    void stop() { TearDown(); }

    // Forty messages: questions and markdown answers of a few blocks each.
    void seedConversation()
    {
        QList<AssistantStoredMessage> messages;
        for (int i = 0; i < 20; ++i) {
            messages.append(message(QStringLiteral("user"), QStringLiteral("第 %1 个问题：这周有哪些作业？").arg(i),
                minutesAgo(200 - 2 * i)));
            messages.append(message(QStringLiteral("assistant"),
                QStringLiteral("## 第 %1 周的安排\n"
                               "这周有 **三项** 作业，最早的在周三截止。\n\n"
                               "- 高等数学习题 `3.2`\n- 线性代数小测\n- 物理实验报告\n\n"
                               "> 记得先交实验报告。\n\n"
                               "1. 周三 高等数学\n2. 周四 线性代数\n3. 周五 物理\n")
                    .arg(i),
                minutesAgo(199 - 2 * i)));
        }
        seedHistory({ conversationOf(QStringLiteral("bench"), messages) });
    }

    AiAssistantController& controller() { return *assistant; }
    ScriptedAssistantService& backend() { return service; }
    AiAssistantPage& openPage() { return open(1280, 900); }
    AiAssistantController& initialised() { return ready(); }
};

} // namespace

static void AssistantPageProgressNotification(benchmark::State& state)
{
    PageBench bench;
    bench.start();
    bench.seedConversation();
    AiAssistantController& controller = bench.initialised();
    controller.selectConversation(QStringLiteral("bench"));
    AiAssistantPage& page = bench.openPage();
    bench.backend().chatGate.close();
    auto turn = controller.send(QStringLiteral("再问一个"));
    // The page's scroll to the end (220 ms) is over before the first notification.
    spin(std::chrono::milliseconds(400));
    const QList<AiAssistantMessageRow*> rows = page.messageRows();
    const int built = page.rowsBuilt();
    if (rows.size() != 41 || !bench.backend().progress) {
        state.SkipWithError("the turn did not start over 40 messages");
        return;
    }

    qint64 attempt = 0;
    qint64 worst = 0;
    int over = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        ++attempt;
        bench.backend().progress(AiAssistantRemoteProgress { std::nullopt, QString(), attempt, 200 });
        // Layout and painting of the notification's frame count too.
        QCoreApplication::processEvents();
        const qint64 spent = timer.nsecsElapsed();
        worst = std::max(worst, spent);
        over += spent >= 8'000'000 ? 1 : 0;
    }
    if (page.messageRows() != rows || page.rowsBuilt() != built) {
        state.SkipWithError("a progress notification rebuilt a message row");
    }
    state.counters["worst_ms"] = double(worst) / 1e6;
    state.counters["over_8ms"] = over;
    state.counters["rows"] = double(rows.size());
    bench.backend().chatGate.open();
    spin(std::chrono::milliseconds(50));
    Q_UNUSED(turn);
    bench.stop();
}
BENCHMARK(AssistantPageProgressNotification)->Iterations(200)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
