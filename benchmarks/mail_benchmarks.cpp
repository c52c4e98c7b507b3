/*
 * Times the mail code at three depths: parsing a generated UID FETCH answer in memory, driving the
 * mail service against a local IMAP server, and opening the mail page on the same server. The two
 * service benchmarks and the page benchmark share one 50,000-message mailbox, which is built on
 * first use and kept until main releases it. Its build time is therefore paid once and reported as
 * a counter instead of entering the timings. The mailbox benchmarks also check what came back, so
 * that a quick wrong answer is not reported as a good time.
 */
#include "pages/mail/mail_page.h"
#include "services/mail/imap_message.h"
#include "services/mail/imap_response_parser.h"
#include "services/mail/mail_sender_avatar_service.h"
#include "services/mail/mail_service_io.h"

#include "fakes/mail_test_servers.h"
#include "fakes/test_certificates.h"

#include <QApplication>
#include <QElapsedTimer>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

// A UID FETCH answer for a whole folder's envelopes, as Dovecot writes it, with encoded words,
// several addresses and a quoted date per message.
QByteArray recordedEnvelopeAnswer(int messages)
{
    QByteArray out;
    for (int i = 1; i <= messages; ++i) {
        // Sequence number and UID differ: message 7 is number 7 with UID 1007 and size 4007. The
        // address lists follow the fixed ENVELOPE order of from, sender, reply-to and to; the
        // three NILs are cc, bcc and in-reply-to, and the message id closes the list.
        out += "* " + QByteArray::number(i) + " FETCH (UID " + QByteArray::number(1000 + i)
            + " FLAGS (\\Seen) RFC822.SIZE " + QByteArray::number(4000 + i)
            + " ENVELOPE (\"Tue, 01 Dec 2026 10:00:00 +0800\" \"=?UTF-8?B?5L2g5aW977yM5LiW55WM?= "
            + QByteArray::number(i)
            + "\" ((\"=?GB18030?B?1cXAz8qm?=\" NIL \"zhang\" \"orvu.edu\")) ((\"=?GB18030?B?1cXAz8qm?=\" NIL \"zhang\" "
              "\"orvu.edu\")) ((NIL NIL \"zhang\" \"orvu.edu\")) ((NIL NIL \"alice\" \"stu.orvu.edu\")(\"Bob\" NIL "
              "\"bob\" \"stu.orvu.edu\")) NIL NIL NIL \"<m"
            + QByteArray::number(i) + "@orvu.edu>\"))\r\n";
    }
    // This closing line carries no message, so the test of the response name in the benchmark
    // keeps it out of the envelope count.
    out += "A042 OK Fetch completed (0.005 + 0.000 secs).\r\n";
    return out;
}

void BM_ParseFetchOf5000Envelopes(benchmark::State& state)
{
    const QByteArray answer = recordedEnvelopeAnswer(5000);
    for (auto _ : state) {
        orvu::imap::ResponseFramer framer;
        // Arrives in socket-sized pieces.
        for (qsizetype at = 0; at < answer.size(); at += 16384) {
            // mid() stops at the end of the array, so the last piece is just shorter. A cut can
            // fall inside a message or a quoted string, and the framer has to join the pieces
            // again.
            framer.feed(answer.mid(at, 16384));
        }
        qsizetype envelopes = 0;
        // The whole answer has been fed by now, so an empty optional here means that nothing is
        // left, not that more bytes are awaited.
        while (const std::optional<QByteArray> raw = framer.next()) {
            const orvu::imap::Response response = orvu::imap::parseResponse(*raw);
            if (response.name == "FETCH") {
                const orvu::imap::FetchedMessage message = orvu::imap::readFetch(response);
                envelopes += message.envelope ? 1 : 0;
            }
        }
        // The count is used nowhere else; without this the optimiser could drop work that leads to
        // it.
        benchmark::DoNotOptimize(envelopes);
    }
    // The cast comes before the multiplication, so the product is formed in 64 bits.
    state.SetBytesProcessed(qint64(state.iterations()) * answer.size());
}
BENCHMARK(BM_ParseFetchOf5000Envelopes)->Unit(benchmark::kMillisecond);

constexpr int kLargeFolder = 50000;

// A Dovecot whose inbox holds 50,000 messages, written into the maildir directly and indexed once
// before anything is timed.
struct LargeMailbox {
    orvu::test::TestDovecot server;
    orvu::MailAccessCredentials credentials
        = orvu::MailAccessCredentials::fromUserId(QStringLiteral("bench"), QStringLiteral("bench pass"));

    LargeMailbox()
    {
        // The account is made from the same credentials that the benchmarks later sign in with, so
        // the two cannot drift apart.
        server.setUser(credentials.email, credentials.password);
        const auto started = std::chrono::steady_clock::now();
        // The time of day is worked out from the number: 49999 gives 13:53:19. The subject number
        // is padded to six digits, so no-049999 names one message and is not part of a longer
        // number.
        server.fillInbox(credentials.email, kLargeFolder, [](int i) {
            const QByteArray n = QByteArray::number(i);
            return "From: =?UTF-8?B?5byg6ICB5biI?= <zhang@orvu.edu>\r\nTo: bench@orvu.edu\r\nSubject: "
                   "=?UTF-8?B?6K++56iL6YCa55+l?= no-"
                + n.rightJustified(6, '0') + "\r\nDate: Tue, 01 Dec 2026 " + QByteArray::number(i / 3600 % 24) + ":"
                + QByteArray::number(i / 60 % 60).rightJustified(2, '0') + ":"
                + QByteArray::number(i % 60).rightJustified(2, '0') + " +0800\r\nMessage-ID: <b" + n
                + "@orvu.edu>\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
                + QByteArray(600, 'x') + "\r\n";
        });
        indexSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }

    [[nodiscard]] orvu::IoMailService::Options options() const
    {
        orvu::IoMailService::Options options;
        options.imapHost = QStringLiteral("127.0.0.1");
        // The port is asked of the running server; options that are not set here keep their
        // defaults.
        options.imapPort = server.port();
        return options;
    }

    double indexSeconds = 0;
};

// Owned globally so that the benchmarks can share it, but released by hand in main, because a
// static destructor would run only after the QApplication is gone.
std::unique_ptr<LargeMailbox> gLargeMailbox;

LargeMailbox& largeMailbox()
{
    // Built on demand, so a run filtered to the parser benchmark never starts a server. The test
    // certificate authority is trusted before the mailbox exists, and so before any service
    // connects to it.
    if (!gLargeMailbox) {
        orvu::test::trustTestCertificateAuthority();
        gLargeMailbox = std::make_unique<LargeMailbox>();
    }
    return *gLargeMailbox;
}

// The first page as the mailbox page asks for it on opening: a new service, so connect, sign-in,
// mailbox list and SELECT are inside the time. The target is under one second.
void BM_FirstPageOf50000MessagesWithConnect(benchmark::State& state)
{
    // Fetched before the loop, so that filling the mailbox is never part of the first iteration.
    LargeMailbox& box = largeMailbox();
    for (auto _ : state) {
        orvu::IoMailService service(box.options());
        try {
            const orvu::MailFolderSnapshot first
                = QCoro::waitFor(service.fetchFolder(box.credentials, orvu::MailFolder::inbox, 1, std::nullopt));
            // The total shows that the whole folder was seen, and 25 is the page length expected
            // from the service.
            if (first.totalMessages != kLargeFolder || first.messages.size() != 25) {
                state.SkipWithError("unexpected first page");
            }
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
        }
        state.PauseTiming();
        QCoro::waitFor(service.close());
        state.ResumeTiming();
    }
    state.counters["index_s"] = box.indexSeconds;
}
BENCHMARK(BM_FirstPageOf50000MessagesWithConnect)->Unit(benchmark::kMillisecond)->Iterations(5);

// A subject search fetches every envelope of the folder once; the connection is already open.
void BM_SubjectSearchOver50000Messages(benchmark::State& state)
{
    LargeMailbox& box = largeMailbox();
    orvu::IoMailService service(box.options());
    try {
        // An untimed first page opens the connection. If it fails there is nothing to measure, and
        // the benchmark ends before its loop.
        QCoro::waitFor(service.fetchFolder(box.credentials, orvu::MailFolder::inbox, 1, std::nullopt));
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return;
    }
    for (auto _ : state) {
        try {
            const QList<orvu::MailMessageSummary> found = QCoro::waitFor(service.searchFolder(
                box.credentials, orvu::MailFolder::inbox, QStringLiteral("no-049999"), orvu::MailSearchScope::subject));
            if (found.size() != 1) {
                state.SkipWithError("unexpected search result");
            }
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
        }
    }
    QCoro::waitFor(service.close());
}
BENCHMARK(BM_SubjectSearchOver50000Messages)->Unit(benchmark::kMillisecond)->Iterations(3);

// Portraits come from the university's web hosts, which a benchmark does not reach.
class NoPortraits final : public orvu::MailSenderAvatarService {
public:
    // Answers with an empty optional and awaits nothing, so portraits add no waiting to the page's
    // time.
    QCoro::Task<std::optional<QByteArray>> loadThumbnail(QString) override { co_return std::nullopt; }
};

// The mail tab opened on the same inbox: a new page with its own service, timed until the first
// screen of rows is laid out. The target is under one second.
void BM_MailTabFirstScreenOf50000Messages(benchmark::State& state)
{
    LargeMailbox& box = largeMailbox();
    for (auto _ : state) {
        orvu::MailPageOptions options;
        // The reference to the mailbox stays valid in these callbacks because the global owner
        // outlives each page.
        options.createMailService = [&box] { return std::make_shared<orvu::IoMailService>(box.options()); };
        options.createAvatarService = [] { return std::make_shared<NoPortraits>(); };
        options.loadCredentials = [&box]() -> QCoro::Task<std::optional<orvu::MailAccessCredentials>> {
            co_return std::optional<orvu::MailAccessCredentials>(box.credentials);
        };
        auto page = std::make_unique<orvu::MailPage>(nullptr, nullptr, nullptr, nullptr, std::move(options));
        page->resize(1100, 760);
        page->show();
        QElapsedTimer waited;
        waited.start();
        // Events are handled in slices of up to 5 ms until loading is over and a snapshot is
        // there. The 30-second cap keeps a server that never answers from hanging the run.
        while ((page->state().loading || !page->state().snapshot) && waited.elapsed() < 30000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        // One more timed round handles layout and paint events posted when the snapshot arrived.
        QCoreApplication::processEvents();
        if (!page->state().snapshot || page->state().snapshot->messages.size() != 25) {
            state.SkipWithError(
                page->state().errorText.value_or(QStringLiteral("no first page")).toStdString().c_str());
        }
        state.PauseTiming();
        page.reset();
        // Gives work left behind by the closed page up to twenty untimed rounds to finish, so that
        // it does not run inside the next page's time.
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MailTabFirstScreenOf50000Messages)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    // The mail tab's figure draws widgets: offscreen unless a display is asked for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Done while the application object still exists, since the mailbox owns a running test
    // server.
    gLargeMailbox.reset();
    return 0;
}
