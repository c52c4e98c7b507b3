#include "models/profile/student_avatar_profile.h"
#include "widgets/student_avatar_painter.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace orvu;

// One frame of the drawn avatar on a 640 × 520 panel: it is painted on every tick of its idle
// motion, so a frame has to stay far below the 16 ms of a 60 Hz display (target: under 2 ms).
static void StudentAvatarFallbackFrame(benchmark::State& state)
{
    const qreal dpr = state.range(0) / 100.0;
    QImage frame(QSize(640, 520) * dpr, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(dpr);
    const StudentAvatarProfile profile = StudentAvatarProfile::defaultProfile().copyWith(
        { .hairStyle = StudentAvatarHairStyle::bob, .accessory = StudentAvatarAccessory::headphones });
    double t = 0;
    for (auto _ : state) {
        frame.fill(Qt::transparent);
        QPainter painter(&frame);
        StudentAvatarPainter(profile, t).paint(painter, QSizeF(640, 520));
        t = t >= 1 ? 0 : t + 0.01;
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(StudentAvatarFallbackFrame)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

// The stage's backdrop, drawn again only when the brightness changes.
static void StudentAvatarBackdrop(benchmark::State& state)
{
    QImage frame(640, 520, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        frame.fill(Qt::transparent);
        QPainter painter(&frame);
        AvatarStageBackdropPainter(true).paint(painter, QSizeF(640, 520));
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(StudentAvatarBackdrop)->Unit(benchmark::kMicrosecond);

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
