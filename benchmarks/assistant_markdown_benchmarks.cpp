#include "theme/app_theme.h"
#include "theme/orvu_theme.h"
#include "widgets/safe_assistant_markdown.h"

#include <QApplication>

#include <benchmark/benchmark.h>

using namespace orvu;

namespace {

// An answer of about 12,000 characters with every kind of block and inline form.
QString longAnswer()
{
    const QString section
        = QStringLiteral("## 第%1部分\n"
                         "这是一段说明，包含 **加粗**、`行内代码` 和 [打开作业](assistant-action:act-%1) 以及 "
                         "[官网](https://example.edu)。\n"
                         "第二行接着上一行，<b>标签</b> 原样显示，![图](https://example.edu/x.png) 也是。\n"
                         "\n"
                         "- 第一项 **要点**\n"
                         "- 第二项 `code`\n"
                         "1. 步骤一\n"
                         "2. 步骤二\n"
                         "> 引用的第一行\n"
                         "> 引用的第二行\n"
                         "```cpp\n"
                         "int main() { return 0; } // 一行很长的代码注释，用来检查横向滚动时的排版是否正常\n"
                         "```\n"
                         "\n");
    QString text;
    for (int i = 0; text.size() < 12000; ++i) {
        text += section.arg(i);
    }
    return text;
}

} // namespace

static void AssistantMarkdownParse(benchmark::State& state)
{
    const QString text = longAnswer();
    for (auto _ : state) {
        benchmark::DoNotOptimize(parseAssistantMarkdownBlocks(text));
    }
    state.counters["chars"] = double(text.size());
}
BENCHMARK(AssistantMarkdownParse)->Unit(benchmark::kMillisecond);

// What one build of the view costs: parsing, the documents and their layout at a page's width.
static void AssistantMarkdownParseAndRender(benchmark::State& state)
{
    const QString text = longAnswer();
    QList<AssistantAction> actions;
    for (int i = 0; i < 40; ++i) {
        AssistantAction action;
        action.actionId = QStringLiteral("act-%1").arg(i);
        actions.append(action);
    }
    QWidget page;
    page.resize(640, 800);
    for (auto _ : state) {
        SafeAssistantMarkdown view(text, actions, {}, 1.0, &page);
        benchmark::DoNotOptimize(view.heightForWidth(600));
    }
    state.counters["chars"] = double(text.size());
}
BENCHMARK(AssistantMarkdownParseAndRender)->Unit(benchmark::kMillisecond);

// The same with the application's theme and style sheet installed, as in the running application.
// Registered last: the style sheet stays installed for whatever would run after it.
static void AssistantMarkdownParseAndRenderThemed(benchmark::State& state)
{
    OrvuTheme::installApplication(std::make_shared<OrvuThemeData>(AppTheme::light()));
    AssistantMarkdownParseAndRender(state);
}
BENCHMARK(AssistantMarkdownParseAndRenderThemed)->Unit(benchmark::kMillisecond);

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
