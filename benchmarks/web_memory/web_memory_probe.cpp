// What a web view costs the process after it has closed: memory before the first view, with one
// open, and 0, 10 and 30 s after the last one closed; the engine's helper processes beside it, and
// on X11 whether the window kept its native window; and what scrolling the open page costs in
// processor time. ORVU_PROBE_MAPS=1 lists, at the end, the mappings that grew most since the start.
#include "fakes/fake_http_server.h"
#include "fakes/test_certificates.h"
#include "models/web/web_session_snapshot.h"
#include "platform/web_engine.h"
#include "widgets/native_mirror_web_view.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

using namespace orvu;
using namespace orvu::test;

namespace {

struct Memory {
    double rss = 0;
    double pss = 0;
    double anon = 0;
    // Pages of this process alone.
    double uss = 0;
};

Memory memoryOf(const QString& pid)
{
    Memory m;
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly)) {
        return m;
    }
    for (const QByteArray& line : rollup.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2) {
            continue;
        }
        const double mb = parts[1].toDouble() / 1024.0;
        if (parts[0] == "Rss:") {
            m.rss = mb;
        } else if (parts[0] == "Pss:") {
            m.pss = mb;
        } else if (parts[0] == "Anonymous:") {
            m.anon = mb;
        } else if (parts[0] == "Private_Clean:" || parts[0] == "Private_Dirty:") {
            m.uss += mb;
        }
    }
    return m;
}

// The engine's helper processes: zygotes are children, renderers their children.
struct Helpers {
    int processes = 0;
    int renderers = 0;
    double pss = 0;
    QStringList pids;
};

// User and system time of a process so far.
double cpuMilliseconds(const QString& pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) {
        return 0;
    }
    // utime and stime are fields 14 and 15 of the line, 12 and 13 after the name.
    return (fields[11].toDouble() + fields[12].toDouble()) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

Helpers helpers()
{
    const QString self = QString::number(QCoreApplication::applicationPid());
    QHash<QString, QString> parents;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() >= 2 && fields[0] != "Z") {
            parents.insert(pid, QString::fromLatin1(fields[1]));
        }
    }
    Helpers h;
    for (auto it = parents.cbegin(); it != parents.cend(); ++it) {
        const bool child = it.value() == self;
        const bool grandchild = !child && parents.value(it.value()) == self;
        if (!child && !grandchild) {
            continue;
        }
        ++h.processes;
        h.pids.append(it.key());
        h.renderers += grandchild ? 1 : 0;
        h.pss += memoryOf(it.key()).pss;
    }
    return h;
}

QMap<QString, double> residentByMapping()
{
    QMap<QString, double> sizes;
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly)) {
        return sizes;
    }
    QString current;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.isEmpty() || fields[0].isEmpty()) {
            continue;
        }
        if (!fields[0].endsWith(':')) {
            current
                = fields.size() > 5 ? QString::fromLocal8Bit(fields.mid(5).join(' ')) : QStringLiteral("[anonymous]");
            current = current.mid(current.lastIndexOf(u'/') + 1);
        } else if (fields[0] == "Rss:" && fields.size() > 1) {
            sizes[current] += fields[1].toDouble() / 1024.0;
        }
    }
    return sizes;
}

void spin(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        usleep(10000);
    }
}

// Scrolls the page down and up with the mouse wheel, 60 notches at about 60 a second, and prints
// the processor time it took in this process and in the engine's helpers.
void scrollCost(QWidget& window)
{
    QWidget* target = window.childAt(window.width() / 2, window.height() / 2);
    if (!target) {
        std::printf("scrolling: nothing under the mouse\n");
        return;
    }
    const Helpers h = helpers();
    const auto total = [&h] {
        double helpersTime = 0;
        for (const QString& pid : h.pids) {
            helpersTime += cpuMilliseconds(pid);
        }
        return std::pair { cpuMilliseconds(QStringLiteral("self")), helpersTime };
    };
    const auto [selfBefore, helpersBefore] = total();
    QElapsedTimer timer;
    timer.start();
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    for (int notch = 0; notch < 60; ++notch) {
        const int delta = notch < 30 ? -120 : 120;
        QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
            Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &wheel);
        spin(16);
    }
    spin(500);
    const auto [selfAfter, helpersAfter] = total();
    std::printf("scrolling 60 notches: %lld ms, processor %.0f ms here + %.0f ms in helpers\n",
        static_cast<long long>(timer.elapsed()), selfAfter - selfBefore, helpersAfter - helpersBefore);
    std::fflush(stdout);
}

void print(const char* when, const QWidget& window, WId firstWindow)
{
    const Memory m = memoryOf(QStringLiteral("self"));
    const Helpers h = helpers();
    std::printf("%-9s rss %6.1f  pss %6.1f  anon %6.1f  uss %6.1f MiB | helpers %d (renderers %d) pss %6.1f MiB"
                " | all pss %6.1f MiB",
        when, m.rss, m.pss, m.anon, m.uss, h.processes, h.renderers, h.pss, m.pss + h.pss);
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        std::printf(" | window %s", window.winId() == firstWindow ? "same" : "made anew");
    }
    std::printf("\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    // The fake site's name on loopback, after any flags of the caller's.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    flags += QByteArray(flags.isEmpty() ? "" : " ") + "--host-resolver-rules=\"MAP *.campus.test 127.0.0.1\"";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    // As the application: no shared OpenGL context before the application object.
    QApplication app(argc, argv);
    trustTestCertificateAuthority();
    FakeHttpServer server;
    QByteArray body = "<html><head><title>My</title></head><body><h1>My courses</h1>";
    for (int i = 0; i < 200; ++i) {
        body += "<p>学习中心 course " + QByteArray::number(i) + " <b>materials</b> and <i>notes</i></p>";
    }
    body += "</body></html>";
    server.route("GET", "/my/", FakeResponse::html(body));
    QWidget window;
    window.resize(800, 600);
    window.show();
    spin(1000);
    const WId firstWindow = window.winId();
    std::printf("web views draw %s\n", webViewsDrawInSoftware() ? "in software" : "through OpenGL");
    print("before", window, firstWindow);
    const QMap<QString, double> before = residentByMapping();
    trustTestCertificateAuthorityInWebEngine();
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    for (int round = 0; round < rounds; ++round) {
        {
            NativeMirrorWebViewOptions options;
            const QString url = server.urlOnHost(QStringLiteral("lms.campus.test"), QStringLiteral("/my/")).toString();
            options.initialUrl = url;
            options.session = std::make_shared<const WebSessionSnapshot>(
                url.left(url.indexOf(u'/', 8)), QList<WebSessionCookie> {});
            NativeMirrorWebView view(std::move(options), &window);
            view.resize(800, 600);
            view.show();
            QElapsedTimer timer;
            timer.start();
            while ((!view.browser() || view.isLoading()) && timer.elapsed() < 20000) {
                spin(50);
            }
            spin(2000);
            print("open", window, firstWindow);
            scrollCost(window);
        }
        spin(100);
        print("closed 0s", window, firstWindow);
        spin(10000);
        print("10s", window, firstWindow);
        spin(20000);
        print("30s", window, firstWindow);
    }
    if (qEnvironmentVariableIntValue("ORVU_PROBE_MAPS") == 1) {
        const QMap<QString, double> after = residentByMapping();
        QList<QPair<double, QString>> grown;
        for (auto it = after.cbegin(); it != after.cend(); ++it) {
            const double growth = it.value() - before.value(it.key());
            if (growth >= 0.5) {
                grown.append({ growth, it.key() });
            }
        }
        std::sort(grown.begin(), grown.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        std::printf("resident growth since before, by mapping:\n");
        for (const auto& [growth, name] : grown) {
            std::printf("  %6.1f MiB  %s\n", growth, qPrintable(name));
        }
    }
    return 0;
}
