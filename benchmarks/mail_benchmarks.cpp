#include "services/mail/imap_message.h"
#include "services/mail/imap_response_parser.h"

#include <benchmark/benchmark.h>

namespace {

// A UID FETCH answer for a whole folder's envelopes, as Dovecot writes it, with encoded words,
// several addresses and a quoted date per message.
QByteArray recordedEnvelopeAnswer(int messages)
{
    QByteArray out;
    for (int i = 1; i <= messages; ++i) {
        out += "* " + QByteArray::number(i) + " FETCH (UID " + QByteArray::number(1000 + i)
            + " FLAGS (\\Seen) RFC822.SIZE " + QByteArray::number(4000 + i)
            + " ENVELOPE (\"Tue, 01 Dec 2026 10:00:00 +0800\" \"=?UTF-8?B?5L2g5aW977yM5LiW55WM?= "
            + QByteArray::number(i)
            + "\" ((\"=?GB18030?B?1cXAz8qm?=\" NIL \"zhang\" \"orvu.edu\")) ((\"=?GB18030?B?1cXAz8qm?=\" NIL \"zhang\" "
              "\"orvu.edu\")) ((NIL NIL \"zhang\" \"orvu.edu\")) ((NIL NIL \"alice\" \"stu.orvu.edu\")(\"Bob\" NIL "
              "\"bob\" \"stu.orvu.edu\")) NIL NIL NIL \"<m"
            + QByteArray::number(i) + "@orvu.edu>\"))\r\n";
    }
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
            framer.feed(answer.mid(at, 16384));
        }
        qsizetype envelopes = 0;
        while (const std::optional<QByteArray> raw = framer.next()) {
            const orvu::imap::Response response = orvu::imap::parseResponse(*raw);
            if (response.name == "FETCH") {
                const orvu::imap::FetchedMessage message = orvu::imap::readFetch(response);
                envelopes += message.envelope ? 1 : 0;
            }
        }
        benchmark::DoNotOptimize(envelopes);
    }
    state.SetBytesProcessed(qint64(state.iterations()) * answer.size());
}
BENCHMARK(BM_ParseFetchOf5000Envelopes)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
