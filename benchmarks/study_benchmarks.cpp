// Study documents: opening a long PDF to its first page, and the PPTX reader against archives made
// to exhaust memory or time.
#include "core/exceptions.h"
#include "models/study/pptx_study_document.h"
#include "pages/study/pdf_study_document_view.h"
#include "pages/study/study_document_viewer.h"
#include "study/pdf_fixture.h"
#include "study/pptx_fixture.h"
#include "study/zip_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

using namespace orvu;

// Linux gives ru_maxrss in KiB. It is a high-water mark for the whole process and never falls.
double peakResidentMib()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// From the viewer's construction to the first page reported, shown in a window of 1100 x 700.
void OpenPdfToPageOne(benchmark::State& state)
{
    // Built once, outside the timed loop.
    const QByteArray pdf = test::studyPdf(int(state.range(0)));
    int thumbnails = 0;
    for (auto _ : state) {
        // The page may be reported before loop.exec() runs, and a quit() sent then is lost; the
        // flag keeps the benchmark from waiting out the full timeout.
        bool reported = false;
        QEventLoop loop;
        StudyDocumentViewerCallbacks callbacks;
        callbacks.pageChanged = [&](const StudyPageSnapshot&) {
            reported = true;
            loop.quit();
        };
        auto viewer = std::make_unique<StudyDocumentViewer>(
            QStringLiteral("long.pdf"), pdf, QStringLiteral("application/pdf"), nullptr, 176, callbacks);
        viewer->resize(1100, 700);
        viewer->show();
        // Ends the wait after 10 s if no page is ever reported.
        QTimer::singleShot(10'000, &loop, &QEventLoop::quit);
        if (!reported) {
            loop.exec();
        }
        QApplication::processEvents();
        state.PauseTiming();
        if (!reported) {
            state.SkipWithError("no page reported");
            break;
        }
        // The cast relies on the viewer having chosen its PDF view for this file type. The counter
        // keeps the value of the last iteration.
        thumbnails = static_cast<PdfStudyDocumentView*>(viewer->view())->renderedThumbnailCount();
        // Tearing the viewer down is not timed, but finishes here so that the next iteration does
        // not pay for it.
        viewer.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["thumbnails_rendered"] = thumbnails;
}
BENCHMARK(OpenPdfToPageOne)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(5);

void ParseBomb(benchmark::State& state)
{
    const QByteArray box = test::PptxFixture::textBox({ "a" });
    QByteArray bytes;
    switch (state.range(0)) {
    case 0: // 3 GiB of zeros as the slide, its size told in the headers
        // 3u << 30 is 3,221,225,472, which still fits an unsigned 32-bit size field.
        bytes = test::PptxFixture::deck({ box })
                    .entry(test::ZipFixtureEntry {
                        "ppt/slides/slide1.xml", {}, test::deflatedZeros(3 * 1024), 0u, 3u << 30 })
                    .bytes();
        break;
    case 1: // the same, its size hidden (the headers say 100 bytes)
        bytes
            = test::PptxFixture::deck({ box })
                  .entry(test::ZipFixtureEntry { "ppt/slides/slide1.xml", {}, test::deflatedZeros(3 * 1024), 0u, 100u })
                  .bytes();
        break;
    default: { // 100,000 entries
        QList<test::ZipFixtureEntry> entries;
        for (int i = 0; i < 100'000; ++i) {
            entries.append(test::ZipFixtureEntry { "ppt/media/x" + QByteArray::number(i), {} });
        }
        bytes = test::zipFixture(entries);
    }
    }
    // Taken after the archive is built, so making it does not count as growth.
    const double before = peakResidentMib();
    for (auto _ : state) {
        // Reading the archive and refusing it with a FormatException are both valid results, and
        // both are timed; any other exception passes through.
        try {
            benchmark::DoNotOptimize(PptxStudyDocument::parse(bytes));
        } catch (const FormatException& error) {
            benchmark::DoNotOptimize(error.message());
        }
    }
    state.counters["archive_kib"] = double(bytes.size()) / 1024.0;
    // Counts only growth beyond the earlier peak: a case that stays below what a previous one
    // reached shows 0. Running one case per process gives its own figure.
    state.counters["peak_rss_growth_mib"] = peakResidentMib() - before;
}
// The iterations are fixed at three, so the library does not repeat a case to fill its usual
// minimum time.
BENCHMARK(ParseBomb)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The viewer benchmark creates widgets, so the application object has to exist before any
    // benchmark runs.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
