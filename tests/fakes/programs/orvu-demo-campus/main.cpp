// The demo campus: the university's systems for one student, served on loopback from the test
// fakes, so the application can be tried without a university account.
//
//   orvu-demo-campus --ca-cert ca.pem --ca-key ca.key [--port 47443]
//
// The servers present certificates of the given CA (made by scripts/run --demo, limited to
// *.campus.test names). Clients reach the campus host names through the HTTP proxy it prints.
#include "demo_campus.h"
#include "demo_campus_proxy.h"

#include "fakes/test_certificates.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Index 0 is the end the event loop watches, index 1 the end the signal handler writes to. Both
// must be open before the handlers are installed.
int signalPipe[2] = { -1, -1 };

// Runs in signal context, where very few calls are allowed and Qt's are not among them. It only
// writes one byte; the quitting itself happens later in the event loop.
void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

// Throws instead of returning empty data, so an unreadable PEM file ends the start with the path
// and the reason on stderr.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
    }
    return file.readAll();
}

// Flushes after each line, because stdout is buffered when it goes to a pipe or file and a script
// waiting for the proxy address would not see it in time.
void print(const QString& line)
{
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

// Starts in a fixed order: certificate authority, campus, proxy, signal handling, then the event
// loop. Returns 2 for wrong arguments, 1 when something could not be started, and otherwise the
// status of the event loop.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvu-demo-campus"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The university's systems for one demo student, on loopback."));
    parser.addHelpOption();
    const QCommandLineOption caCert(
        QStringLiteral("ca-cert"), QStringLiteral("PEM certificate of the demo CA."), QStringLiteral("file"));
    const QCommandLineOption caKey(
        QStringLiteral("ca-key"), QStringLiteral("PEM private key of the demo CA."), QStringLiteral("file"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Proxy port on 127.0.0.1 (0: any free one)."),
        QStringLiteral("port"), QStringLiteral("47443"));
    parser.addOptions({ caCert, caKey, port });
    // Handles --help and unknown options itself by printing a message and ending the process.
    parser.process(app);
    bool portOk = false;
    const uint proxyPort = parser.value(port).toUInt(&portOk);
    // The upper bound matters because the port is narrowed to 16 bits below: 70000 would silently
    // become 4464, and 65536 would become 0, which means any free port.
    if (!parser.isSet(caCert) || !parser.isSet(caKey) || !portOk || proxyPort > 65535) {
        std::fputs("usage: orvu-demo-campus --ca-cert FILE --ca-key FILE [--port N]\n", stderr);
        return 2;
    }

    // Declared outside the try block because both must live as long as the event loop. On an early
    // return the proxy is destroyed first, as it was declared last.
    std::unique_ptr<orvu::demo::DemoCampus> campus;
    std::unique_ptr<orvu::demo::DemoCampusProxy> proxy;
    try {
        // Must come before the campus is made, since its servers listen from construction on and
        // present certificates of this authority. The wildcard does not cover the bare domain, so
        // that has its own entry.
        orvu::test::TestCertificateAuthority::replaceShared(
            orvu::test::TestCertificateAuthority::fromPem(
                readFile(parser.value(caCert)), readFile(parser.value(caKey))),
            { QStringLiteral("DNS:campus.test"), QStringLiteral("DNS:*.campus.test") });
        campus = std::make_unique<orvu::demo::DemoCampus>(orvu::Instant::now());
        // The servers take free ports, so the tables can be filled only once the campus exists.
        proxy = std::make_unique<orvu::demo::DemoCampusProxy>(campus->backends(), campus->mailTunnels());
        proxy->start(quint16(proxyPort));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "orvu-demo-campus: %s\n", error.what());
        return 1;
    }

    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) {
        std::perror("orvu-demo-campus: socketpair");
        return 1;
    }
    // A signal that arrives before the event loop runs is not lost: its byte waits in the socket
    // and stops the loop as soon as it starts. The byte is never read back, as one wake-up is
    // enough.
    QSocketNotifier stopper(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&stopper, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    struct sigaction action { };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // System calls interrupted by the signal are resumed where possible instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    // The fakes log every request for tests; a demo left running should not grow without end.
    QTimer logTrim;
    // The timer fires only inside the event loop, so the campus still exists whenever this runs;
    // it is released after the loop has ended.
    QObject::connect(&logTrim, &QTimer::timeout, &app, [&campus] { campus->clearLogs(); });
    logTrim.start(std::chrono::minutes(1));

    const orvu::demo::DemoStudent& student = campus->student();
    print(QStringLiteral("ORVU demo campus"));
    // The port is asked from the server, as with --port 0 the requested number is not the real
    // one.
    print(QStringLiteral("  proxy 127.0.0.1:%1 (HTTP CONNECT to the hosts below)").arg(proxy->serverPort()));
    const QList<std::pair<QString, QString>> hosts = {
        { QString::fromLatin1(orvu::demo::DemoCampus::kLearningSiteHost), QStringLiteral("learning site") },
        { QString::fromLatin1(orvu::test::FakeCampusSystems::kSsoHost), QStringLiteral("single sign-on") },
        { QString::fromLatin1(orvu::test::FakeCampusSystems::kMisHost), QStringLiteral("MIS (timetable, exams)") },
        { QString::fromLatin1(orvu::test::FakeCampusSystems::kPortalHost), QStringLiteral("portal (profile)") },
        { QString::fromLatin1(orvu::demo::DemoCampus::kMakersHost), QStringLiteral("makers' service") },
        { orvu::test::FakeRegistrySite::kHost, QStringLiteral("registry office (academic calendar PDFs)") },
        { QString::fromLatin1(orvu::demo::DemoCampus::kPublicSiteHost),
            QStringLiteral("public site (privacy policy, map, contacts)") },
    };
    const QHash<QString, quint16> backends = proxy->backends();
    for (const auto& [host, role] : hosts) {
        // The two strings are filled in together by one arg() call, so a percent sign in the first
        // is not taken for a placeholder of the second.
        print(QStringLiteral("  https://%1  %2  (127.0.0.1:%3)").arg(host, role).arg(backends.value(host)));
    }
    const QHash<QString, quint16> mail = proxy->plainTunnels();
    // The keys need the same "host:port" form that the proxy looks up, such as
    // "imap.campus.test:993"; a key that is not in the table would print port 0.
    for (const auto& [target, role] : QList<std::pair<QString, QString>> {
             { QString::fromLatin1(orvu::demo::DemoCampus::kImapHost) + QStringLiteral(":993"),
                 QStringLiteral("IMAPS") },
             { QString::fromLatin1(orvu::demo::DemoCampus::kSmtpHost) + QStringLiteral(":465"),
                 QStringLiteral("SMTPS") } }) {
        print(QStringLiteral("  %1  %2 for %3  (127.0.0.1:%4)")
                  .arg(target, role, campus->mailAddress())
                  .arg(mail.value(target)));
    }
    print(QStringLiteral("Sign in with user name %1 and password %2 (%3).")
              .arg(student.userName, student.password, student.name));
    print(QStringLiteral("Press Ctrl+C to stop."));

    const int status = QCoreApplication::exec();
    // The proxy goes first, so no new tunnel can be opened to servers that are already being torn
    // down.
    proxy.reset();
    campus.reset();
    print(QStringLiteral("Demo campus stopped."));
    return status;
}
