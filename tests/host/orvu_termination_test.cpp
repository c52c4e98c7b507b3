/*
 * Starts the real program as a child process and checks what it does with its discovery file when
 * SIGTERM ends it. RunningOrvu prepares private directories and the environment, starts the
 * program and polls for the file; statusOf uses the address and token in it to make one HTTP
 * request. The tests wait for the file first, since it shows that the bridge is up, then send the
 * signal and look at what is left on disk.
 */
#include "core/json.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using orvu::Json;

// The orvu program with the bridge on, in a home, runtime and temporary directory of its own (so
// its single-instance socket and discovery file are its own too).
struct RunningOrvu {
    // Declared before the process so that it is destroyed after it: the directories are removed
    // only once the child has been dealt with.
    QTemporaryDir root;
    QString discovery;
    QProcess process;

    RunningOrvu()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* dir : { "home", "tmp", "config", "data", "cache", "runtime" }) {
            QDir().mkpath(root.filePath(QString::fromLatin1(dir)));
        }
        // The XDG rules require a runtime directory that only its owner can use.
        QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("TMPDIR"), root.filePath(QStringLiteral("tmp")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), root.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("MIREL_ACCEPTANCE_BRIDGE_ENABLED"), QStringLiteral("1"));
        discovery = root.filePath(QStringLiteral("tmp/orvu-mirel-acceptance.json"));
        env.insert(QStringLiteral("MIREL_ACCEPTANCE_DISCOVERY_FILE"), discovery);
        process.setProcessEnvironment(env);
        // Puts standard error into the same stream as standard output, so the search for the token
        // covers both.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(ORVU_PROGRAM), {});
    }

    ~RunningOrvu()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    [[nodiscard]] Json discoveryJson() const
    {
        QFile file(discovery);
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        // Parsing without exceptions turns a half-written file into a discarded value. That is not
        // an object, and neither is the null returned when the file cannot be opened, so
        // waitForDiscovery keeps polling in both cases.
        return Json::parse(file.readAll().toStdString(), nullptr, false);
    }

    [[nodiscard]] bool waitForDiscovery()
    {
        return QTest::qWaitFor([&] { return discoveryJson().is_object(); }, 20000);
    }

    void terminate() { ::kill(pid_t(process.processId()), SIGTERM); }
};

// Returns the HTTP status code, or 0 when the connection fails or no status line arrives.
int statusOf(const Json& discovery)
{
    const QUrl base(QString::fromStdString(discovery["base_url"].get<std::string>()));
    QTcpSocket socket;
    socket.connectToHost(base.host(), quint16(base.port()));
    if (!socket.waitForConnected(3000)) {
        return 0;
    }
    socket.write("GET /v1/status HTTP/1.1\r\nAuthorization: Bearer "
        + QByteArray::fromStdString(discovery["token"].get<std::string>()) + "\r\n\r\n");
    QByteArray answer;
    (void)QTest::qWaitFor(
        [&] {
            answer += socket.readAll();
            // The blank line after the headers is enough, so the wait does not depend on the
            // server closing the connection.
            return socket.state() == QAbstractSocket::UnconnectedState || answer.contains("\r\n\r\n");
        },
        5000);
    // "HTTP/1.1 200 OK" splits at its spaces and the second piece gives 200.
    return answer.split(' ').value(1).toInt();
}

} // namespace

TEST(OrvuTermination, SigtermRemovesTheBridgesDiscoveryFileAndTheTokenIsNeverPrinted)
{
    RunningOrvu orvu;
    ASSERT_TRUE(orvu.waitForDiscovery()) << orvu.process.readAll().toStdString();
    // Kept in memory because the file should be gone after the signal, while the token is still
    // needed for the output check.
    const Json discovery = orvu.discoveryJson();
    EXPECT_EQ(discovery["pid"], orvu.process.processId());
    EXPECT_EQ(statusOf(discovery), 200);

    orvu.terminate();
    ASSERT_TRUE(orvu.process.waitForFinished(5000));
    // QProcess reports a child killed by a signal as CrashExit, so NormalExit shows that the
    // program handled SIGTERM and left by itself.
    EXPECT_EQ(orvu.process.exitStatus(), QProcess::NormalExit);
    EXPECT_FALSE(QFile::exists(orvu.discovery));
    const QByteArray output = orvu.process.readAll();
    EXPECT_FALSE(output.contains(QByteArray::fromStdString(discovery["token"].get<std::string>())));
}

TEST(OrvuTermination, ADiscoveryFileReplacedByAnotherRunStays)
{
    RunningOrvu orvu;
    ASSERT_TRUE(orvu.waitForDiscovery()) << orvu.process.readAll().toStdString();
    ASSERT_TRUE(QFile::remove(orvu.discovery));
    {
        // The inner scope closes the file, so the whole replacement is written before the signal
        // goes out. Its token differs from the one this run published.
        QFile other(orvu.discovery);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write(R"({"schema_version":1,"token":"another-run"})");
    }
    orvu.terminate();
    ASSERT_TRUE(orvu.process.waitForFinished(5000));
    EXPECT_TRUE(QFile::exists(orvu.discovery));
}
