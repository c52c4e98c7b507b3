/*
 * Times three theme operations: reading a token from a deeply nested widget, building a theme with
 * its style sheet and palette, and switching a shown page between light and dark. Setup sits ahead
 * of the timed loop in the lookup and switch cases. The program creates the application object
 * before running any case, because widgets need one.
 */
#include "theme/app_theme.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_notice.h"
#include "widgets/orvu_surface_card.h"
#include "widgets/orvu_text.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <memory>

using namespace orvu;

// Pages read the tokens on every paint, from widgets deep in the tree.
static void OrvuThemeLookupDeepInTheTree(benchmark::State& state)
{
    QWidget root;
    OrvuTheme::install(&root, std::make_shared<const OrvuThemeData>(AppTheme::dark()));
    QWidget* leaf = &root;
    for (int i = 0; i < state.range(0); ++i) {
        // Each new widget becomes the parent of the next, so Arg(4) leaves the leaf four levels
        // below the root that holds the theme.
        leaf = new QWidget(leaf);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(orvuTheme(leaf).surface);
    }
}
BENCHMARK(OrvuThemeLookupDeepInTheTree)->Arg(4)->Arg(24);

static void ThemeBuildWithStyleSheet(benchmark::State& state)
{
    for (auto _ : state) {
        const OrvuThemeData theme = AppTheme::dark();
        benchmark::DoNotOptimize(theme.styleSheet());
        benchmark::DoNotOptimize(theme.palette());
    }
}
BENCHMARK(ThemeBuildWithStyleSheet);

// What a switch between light and dark costs on a page of a few hundred kit widgets.
static void ThemeSwitchOnAPage(benchmark::State& state)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    for (int i = 0; i < state.range(0); ++i) {
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        column->addWidget(new OrvuText(QStringLiteral("高等数学（二）"), OrvuTextRole::titleMedium));
        column->addWidget(new QLabel(QStringLiteral("第三教学楼 302")));
        column->addWidget(new QPushButton(QStringLiteral("查看")));
        layout->addWidget(new OrvuSurfaceCard(body));
        layout->addWidget(new OrvuNotice(QStringLiteral("课程表已同步。"), OrvuStatusKind::success));
    }
    window.resize(900, 800);
    window.show();
    // Handles the events of the first show here, so that work stays out of the timed loop.
    QApplication::processEvents();
    const auto light = std::make_shared<const OrvuThemeData>(AppTheme::light());
    const auto dark = std::make_shared<const OrvuThemeData>(AppTheme::dark());
    bool toDark = true;
    for (auto _ : state) {
        OrvuTheme::install(&window, toDark ? dark : light);
        QApplication::processEvents();
        // Alternates dark, light, dark, so no iteration installs the theme already in place.
        toDark = !toDark;
    }
    state.counters["widgets"] = double(window.findChildren<QWidget*>().size());
}
BENCHMARK(ThemeSwitchOnAPage)->Arg(20)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // Must precede QApplication, which picks its platform plugin while being constructed; a
        // value set by the caller wins.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
