// A large course file streamed from a loopback HTTPS server to disk: memory must not grow with the
// file (the "rss_added_MiB" counter, peak resident memory during the download minus before it).
#include "services/course_archive/secure_course_archive_file_fetcher.h"

#include "fakes/test_certificates.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QSemaphore>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

namespace {

// 314,572,800 bytes, large enough that a client holding the body in memory would show clearly in
// the counter.
constexpr qint64 kBodyBytes = 300LL * 1024 * 1024;
// The server stops writing once this much is waiting, so its own buffers do not swell the
// process's memory, which is measured as a whole.
constexpr qint64 kServerBuffer = 1 << 20;

// Serves one body of kBodyBytes for any request, writing only as fast as the client reads.
class StreamingServer : public QTcpServer {
public:
    StreamingServer()
    {
        // No port is given, so the system picks a free one; ServerThread passes it on.
        listen(QHostAddress::LocalHost);
        _block = QByteArray(64 * 1024, 'z');
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QSslSocket(this);
        const orvu::test::TestIdentity& identity = orvu::test::TestCertificateAuthority::sharedServerIdentity();
        // The certificate and key have to be in place before startServerEncryption() begins the
        // handshake.
        socket->setLocalCertificate(identity.certificate);
        socket->setPrivateKey(identity.privateKey);
        socket->setSocketDescriptor(descriptor);
        // Body bytes handed over so far, with -1 meaning that no request has been answered yet. It
        // is shared because the lambdas are copied into several connections and must see one
        // count.
        auto sent = std::make_shared<qint64>(-1);
        auto pump = [socket, sent, this] {
            if (*sent < 0) {
                return;
            }
            // Both buffers count: bytesToWrite() holds plain text only, and what is encrypted waits
            // in the socket underneath until the client reads.
            while (*sent < kBodyBytes && socket->bytesToWrite() + socket->encryptedBytesToWrite() < kServerBuffer) {
                // Shortens the last block to the rest of the body; at the present sizes the body
                // is exactly 4,800 full blocks.
                const qint64 n = std::min<qint64>(_block.size(), kBodyBytes - *sent);
                socket->write(_block.constData(), n);
                *sent += n;
            }
            // Closes once everything has left both buffers, so the end of the body is not cut off.
            if (*sent >= kBodyBytes && socket->bytesToWrite() == 0 && socket->encryptedBytesToWrite() == 0) {
                socket->disconnectFromHost();
            }
        };
        connect(socket, &QSslSocket::readyRead, socket, [socket, sent, pump] {
            const QByteArray head = socket->readAll();
            // The check on the count lets one request through; later bytes cannot restart the
            // response.
            if (*sent < 0 && head.contains("\r\n\r\n")) {
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\nContent-Length: "
                    + QByteArray::number(kBodyBytes) + "\r\nConnection: close\r\n\r\n");
                *sent = 0;
                // Started by hand here; from then on the two written signals call it whenever a
                // buffer drains.
                pump();
            }
        });
        connect(socket, &QSslSocket::bytesWritten, socket, pump);
        connect(socket, &QSslSocket::encryptedBytesWritten, socket, pump);
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        socket->startServerEncryption();
    }

private:
    QByteArray _block;
};

// The server runs on a thread of its own, as a real one would elsewhere: the client's event loop
// does the client's work only.
class ServerThread : public QThread {
public:
    ~ServerThread() override
    {
        // Ends the event loop and waits for run() to return, since a QThread must not be destroyed
        // while it is running.
        quit();
        wait();
    }
    quint16 startAndWaitForPort()
    {
        start();
        // Blocks until run() has stored the port, which also makes that write visible to this
        // thread.
        _ready.acquire();
        return _port;
    }

protected:
    void run() override
    {
        // Created inside run() so that the server and its sockets belong to this thread and are
        // served by its event loop.
        StreamingServer server;
        _port = server.serverPort();
        _ready.release();
        exec();
    }

private:
    QSemaphore _ready;
    quint16 _port = 0;
};

// Reads the kernel's high-water mark of resident memory. A line "VmHWM: 51200 kB" gives 51200, as
// stol skips the blanks and stops at the unit; without such a line the result is 0.
long peakResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return 0;
}

void resetPeakResident()
{
    // On Linux, writing 5 here sets the peak back to the current resident size. Otherwise the
    // second pass would start from the first one's peak and hide its own growth.
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

void BM_StreamLargeCourseFileToDisk(benchmark::State& state)
{
    orvu::test::trustTestCertificateAuthority();
    ServerThread server;
    const quint16 port = server.startAndWaitForPort();
    QTemporaryDir folder;
    const QString origin = QStringLiteral("https://127.0.0.1:") + QString::number(port);
    double addedMiB = 0;
    for (auto _ : state) {
        orvu::SecureCourseArchiveFileFetcher fetcher;
        const QString destination = folder.filePath(QStringLiteral("big.download"));
        resetPeakResident();
        const long before = peakResidentKiB();
        qint64 written = 0;
        bool done = false;
        QEventLoop loop;
        // The coroutine uses its captures by reference after it suspends, so both this lambda and
        // the locals above must outlive the task.
        auto run = [&]() -> QCoro::Task<> {
            try {
                written = co_await fetcher.fetch(
                    QStringLiteral("MoodleSession=x"), destination, QUrl(origin), kBodyBytes, [] { return true; },
                    QUrl(origin + QStringLiteral("/pluginfile.php/1/big.pdf")));
            } catch (const std::exception& error) {
                // The error is recorded and the coroutine goes on to set done and quit the loop,
                // so a failed download does not leave the benchmark waiting.
                state.SkipWithError(error.what());
            }
            done = true;
            loop.quit();
        };
        auto task = run();
        // If the task finished without suspending, quit() has already run with no loop to stop,
        // and exec() would then wait forever.
        if (!done) {
            loop.exec();
        }
        // KiB to MiB; the counter reports the last pass, not a sum or an average.
        addedMiB = double(peakResidentKiB() - before) / 1024.0;
        if (written != kBodyBytes) {
            state.SkipWithError("short body");
        }
        // Each pass starts without the file, and the disk holds one copy at most.
        QFile::remove(destination);
    }
    state.SetBytesProcessed(state.iterations() * kBodyBytes);
    state.counters["rss_added_MiB"] = addedMiB;
}
// A fixed count of two passes, 600 MiB in total, instead of letting the library choose.
BENCHMARK(BM_StreamLargeCourseFileToDisk)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
