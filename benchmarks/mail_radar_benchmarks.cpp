// Mail radar: how long the event loop may stall and how much memory grows while a long PDF and
// archives made to exhaust memory are read on the worker; a picture header claiming gigapixels; a scan of 500 inbox
// mails; one item change with 1,000 stored items in the INI preferences file; a rebuild of the radar view over 1,000
// visible items.
#include "platform/pdf_engine.h"
#include "platform/qsettings_preferences.h"
#include "services/mail_radar/mail_radar_attachment_processor.h"
#include "state/mail_radar/mail_radar_controller.h"
#include "widgets/mail_radar_view.h"

#include "fakes/scripted_mail_service.h"
#include "mail_radar/mail_radar_fixtures.h"
#include "mail_radar/scripted_mail_radar_analyzer.h"
#include "study/manual_delay.h"
#include "study/pdf_fixture.h"
#include "study/zip_fixture.h"
#include "support/async_test.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

using namespace orvu;

// On Linux ru_maxrss is in KiB, so 204,800 becomes 200 MiB. It is the highest value the process
// has reached and never falls: the difference of two readings shows only growth beyond the earlier
// peak, and memory that fits under an older peak reads as zero.
double peakResidentMib()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

struct Input {
    QString name;
    QByteArray bytes;
};

// The numbers match the DenseRange of the benchmark below: 0 is an ordinary document, and 1 to 3
// are archives that strain the reader in different ways.
Input input(int which)
{
    switch (which) {
    case 0:
        return { QStringLiteral("讲义.pdf"), test::studyPdf(10) };
    case 1: // 1 GiB of zeros in a part whose header claims 1 KiB
        // deflatedZeros counts in MiB, so 1024 unpacks to 1 GiB, while the last field states a
        // size of 1024 bytes. A reader that relied on the stated size would be caught out here.
        return { QStringLiteral("bomb.docx"),
            test::zipFixture({ { "word/document.xml", {}, test::deflatedZeros(1024), 0u, 1024u } }) };
    case 2: { // 100,000 small parts
        QList<test::ZipFixtureEntry> entries;
        // The number of entries is the load here, not their size: each part holds 8 bytes, 800,000
        // bytes of content in all.
        for (int i = 0; i < 100'000; ++i) {
            entries.append(test::ZipFixtureEntry { "word/part" + QByteArray::number(i) + ".xml", "<t>x</t>" });
        }
        return { QStringLiteral("many.xlsx"), test::zipFixture(entries) };
    }
    default: { // 80 MiB of zeros in parts that say so, read to the end
        QList<test::ZipFixtureEntry> entries;
        // Four parts of 19 MiB make 76 MiB. 19u << 20 is 19,922,944, the true unpacked size, so
        // the stated and the real size agree in this archive.
        for (int i = 0; i < 4; ++i) {
            entries.append({ "xl/part" + QByteArray::number(i) + ".xml", {}, test::deflatedZeros(19), 0u, 19u << 20 });
        }
        return { QStringLiteral("zeros.xlsx"), test::zipFixture(entries) };
    }
    }
}

// One prepare through the worker while a 5 ms timer on the event loop records its longest gap.
void PrepareWithTimerProbe(benchmark::State& state)
{
    const Input file = input(int(state.range(0)));
    test::ScriptedMailService mail;
    // The download is answered from memory, so no network time enters the figure. The handler
    // holds a reference to the file, which is declared before the service and so outlives it.
    mail.onDownloadAttachment = [&](const test::ScriptedMailService::Call&) { return file.bytes; };
    MailMessageDetail message;
    message.uid = 1;
    message.mailboxUidValidity = 1;
    const MailRadarAttachmentProcessor processor;
    (void)pdfEngineModule(); // loaded once at first use, outside the measured loop
    // Read after the input is built and the PDF module is loaded, so that neither counts as growth
    // caused by the prepare.
    const double before = peakResidentMib();
    qint64 longestGap = 0;
    int images = 0;
    for (auto _ : state) {
        QElapsedTimer sinceTick;
        sinceTick.start();
        QTimer probe;
        probe.setInterval(5);
        // restart() returns the milliseconds since the last tick and starts counting again. A free
        // loop gives about 5, and a stall of 40 ms shows up as a gap of about 40. The maximum is
        // kept over all iterations of the run.
        QObject::connect(&probe, &QTimer::timeout, [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
        probe.start();
        try {
            // The wait has to keep the event loop turning, because the probe can only tick from
            // there.
            const MailRadarPreparedAttachment prepared = test::await(processor.prepare(
                MailAttachment { file.name, 0, QString(), QStringLiteral("2") }, {}, {}, &mail, message));
            images = int(prepared.attachments.size());
        } catch (const std::exception& error) {
            // A refused archive is a valid outcome: the iteration still counts, so the time to
            // refuse is measured, and the image count stays at 0 if no iteration succeeds.
            benchmark::DoNotOptimize(error.what());
        }
        probe.stop();
    }
    state.counters["archive_kib"] = double(file.bytes.size()) / 1024.0;
    state.counters["longest_event_loop_gap_ms"] = double(longestGap);
    state.counters["peak_rss_growth_mib"] = peakResidentMib() - before;
    state.counters["images"] = images;
}
BENCHMARK(PrepareWithTimerProbe)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(3);

// A picture whose header claims 60,000 × 60,000 pixels: refused before anything is allocated.
void RefuseGigapixelHeader(benchmark::State& state)
{
    // The claim amounts to 3.6 billion pixels, or 14.4 GB at four bytes each, so even one
    // allocation of that picture would be plain in the growth counter once its pages were touched.
    const QByteArray header = test::pngHeaderClaiming(60000, 60000);
    const double before = peakResidentMib();
    for (auto _ : state) {
        benchmark::DoNotOptimize(MailRadarAttachmentProcessor::decodeImage(header));
    }
    state.counters["peak_rss_growth_mib"] = peakResidentMib() - before;
}
BENCHMARK(RefuseGigapixelHeader)->Unit(benchmark::kMillisecond)->Iterations(5);

// Holds what a controller needs for one user. The order of the fields matters: the preferences
// file lies in the folder and the store writes through the preferences, so the folder is made
// first and removed last. The controller gets a raw pointer to the mail service, so it must be
// destroyed before this object.
struct RadarBench {
    QTemporaryDir folder;
    std::shared_ptr<QSettingsPreferences> preferences
        = std::make_shared<QSettingsPreferences>(folder.filePath(QStringLiteral("preferences.ini")));
    std::shared_ptr<const SharedPreferencesMailRadarStore> store
        = std::make_shared<SharedPreferencesMailRadarStore>(preferences);
    test::ScriptedMailService mail;
    QList<MailMessageSummary> inbox;

    RadarBench()
    {
        mail.onFetchFolder = [this](const test::ScriptedMailService::Call& call) {
            MailFolderSnapshot snapshot;
            snapshot.totalMessages = inbox.size();
            snapshot.mailboxUidValidity = 9;
            // Pages count from 1 and hold 50 mails: page 10 covers indexes 450 to 499, and page 11
            // of a 500-mail inbox starts past the end and comes back empty.
            snapshot.messages = inbox.mid(qsizetype(call.page - 1) * 50, 50);
            return snapshot;
        };
        mail.onReadMessage = [](const test::ScriptedMailService::Call& call) {
            MailMessageDetail detail;
            // value(0) yields 0 for an empty list instead of failing on the index.
            detail.uid = call.uids.value(0);
            detail.mailboxUidValidity = 9;
            return detail;
        };
        // Consent is stored under the same user id that the controller is given below.
        test::await(store->grantConsent(QStringLiteral("s2301")));
    }

    std::unique_ptr<MailRadarController> controller()
    {
        MailRadarControllerOptions options;
        options.store = store;
        // A fixed time keeps the age of the mails the same however long a run takes.
        options.clock = std::make_shared<FixedClock>(test::radarNow);
        // The 90-second limits never pass here.
        options.delay = std::make_shared<test::ManualDelay>();
        auto radar = std::make_unique<MailRadarController>(std::make_shared<test::ScriptedAnalyzer>(),
            MailAccessCredentials {}, &mail, nullptr, QStringLiteral("s2301"), options);
        // Awaited here because callers read the items as soon as they get the controller.
        test::await(radar->initialize());
        return radar;
    }
};

// Listing, placeholders and analysis of 500 new inbox mails (analyses answer at once).
void ScanFiveHundredMails(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // A new folder, store and inbox for each iteration: after one scan the mails would no
        // longer be new.
        RadarBench bench;
        for (int i = 1; i <= 500; ++i) {
            // Mail i is i minutes older than the fixed time, so the list runs from newest to
            // oldest.
            bench.inbox.append(test::listed(i, test::radarNow - std::chrono::minutes(i)));
        }
        auto radar = bench.controller();
        state.ResumeTiming();
        test::await(radar->scan(), std::chrono::minutes(5));
        state.PauseTiming();
        state.counters["items"] = double(radar->items().size());
        state.counters["ini_kib"]
            = double(QFileInfo(bench.folder.filePath(QStringLiteral("preferences.ini"))).size()) / 1024.0;
        state.ResumeTiming();
    }
}
BENCHMARK(ScanFiveHundredMails)->Unit(benchmark::kMillisecond)->Iterations(2);

// One markOpened with 1,000 stored items: the change, its sort-free save and the INI rewrite.
void MarkOpenedWithThousandItems(benchmark::State& state)
{
    RadarBench bench;
    QList<MailRadarItem> items;
    for (int i = 1; i <= 1000; ++i) {
        MailRadarItem item;
        item.key = MailRadarItem::keyFor(9, i);
        item.uid = i;
        item.mailboxUidValidity = 9;
        item.subject = QStringLiteral("课程通知 %1").arg(i);
        item.sender = QStringLiteral("教务处 <jw@orvu.test>");
        item.summaryZh = QString(200, QChar(u'摘'));
        item.receivedAt = MailRadarTime::utc(test::radarNow - std::chrono::minutes(i));
        item.analyzedAt = item.receivedAt;
        item.isUnread = true;
        items.append(item);
    }
    // Saved before the controller is made, so that its initialize() finds the 1,000 items in the
    // store.
    test::await(bench.store->save(QStringLiteral("s2301"), items));
    auto radar = bench.controller();
    qsizetype next = 0;
    for (auto _ : state) {
        // The item is copied, so it stays intact if the call changes the controller's list. The
        // index moves on each time, and the fixed 20 iterations keep it far below 1,000.
        const MailRadarItem item = radar->items()[next++];
        test::await(radar->markOpened(item));
    }
    state.counters["ini_kib"]
        = double(QFileInfo(bench.folder.filePath(QStringLiteral("preferences.ini"))).size()) / 1024.0;
}
BENCHMARK(MarkOpenedWithThousandItems)->Unit(benchmark::kMillisecond)->Iterations(20);

// One rebuild of a shown radar view over 1,000 visible items in every section (collapsed lists
// shut), until it is laid out with the cards on screen built and the previous build released.
void RebuildRadarViewOfThousandItems(benchmark::State& state)
{
    RadarBench bench;
    QList<MailRadarItem> items;
    for (int i = 1; i <= 1000; ++i) {
        MailRadarItem item;
        item.key = MailRadarItem::keyFor(9, i);
        item.uid = i;
        item.mailboxUidValidity = 9;
        item.subject = QStringLiteral("课程通知：第 %1 周实验安排与报告提交说明").arg(i);
        item.sender = QStringLiteral("教务处 <jw@orvu.test>");
        item.summaryZh
            = QStringLiteral("请在本周五前完成实验报告并上传到课程网站，逾期将影响平时成绩。第 %1 封。").arg(i);
        item.receivedAt = MailRadarTime::utc(test::radarNow - std::chrono::minutes(i));
        item.analyzedAt = item.receivedAt;
        // Different divisors spread the states over the sections and let them overlap: item 33 is
        // both unread and completed, while item 34 is pending only. Since 4 and 7 share no factor,
        // all 28 pairs of priority and category occur.
        item.isUnread = i % 3 == 0;
        item.priority = allMailRadarPriorities()[i % 4];
        item.category = allMailRadarCategories()[i % 7];
        item.completed = i % 11 == 0;
        item.analysisPending = i % 17 == 0;
        item.deadlineText = i % 5 == 0 ? QStringLiteral("周五 18:00（北京时间 UTC+8）") : QString();
        // Items 50, 100 and so on up to 1000 carry a suggestion, 20 in all.
        if (i % 50 == 0) {
            AssistantMemorySuggestion suggestion;
            suggestion.content = QStringLiteral("选修了第 %1 门课").arg(i);
            item.memorySuggestions.append(suggestion);
        }
        items.append(item);
    }
    test::await(bench.store->save(QStringLiteral("s2301"), items));
    test::await(bench.store->setEnabled(QStringLiteral("s2301"), true));
    auto radar = bench.controller();
    // Declared after the controller and so destroyed before it; the view holds only a plain
    // pointer to it.
    MailRadarView view(
        radar.get(), nullptr, [](const MailRadarItem&) {}, [](const MailMessageDetail&) {});
    view.resize(760, 900);
    view.show();
    // The first build happens here, untimed, so that the loop measures rebuilding a view that
    // already has content.
    QCoreApplication::processEvents();
    int cards = 0;
    for (auto _ : state) {
        view.rebuild();
        for (int turn = 0; turn < 3; ++turn) {
            QCoreApplication::processEvents();
            // With no event loop running, processEvents() leaves deleteLater() requests waiting,
            // so they are sent by hand. Otherwise the widgets of earlier builds would pile up and
            // slow the later ones. Three turns allow for events that post further events.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        state.PauseTiming();
        // Set back each time, so the counter shows the last build and not a sum. The 9 in the name
        // prefix is the UID validity that the items were made with.
        cards = 0;
        for (const QWidget* child : view.findChildren<QWidget*>()) {
            cards += child->objectName().startsWith(QStringLiteral("mail-radar-card-9_")) ? 1 : 0;
        }
        state.ResumeTiming();
    }
    // Set beside the card count, this shows how many of the visible items got a widget.
    state.counters["visible"] = double(radar->visibleItems().size());
    state.counters["cards"] = cards;
}
BENCHMARK(RebuildRadarViewOfThousandItems)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // Has to happen before the application object is made, because that is when Qt picks its
        // platform plugin. A value that is already set is respected.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
