// What a web view costs the process after it has closed: memory before the first view, with one
// open, and 0, 10 and 30 s after the last one closed; the engine's helper processes beside it, and
// on X11 whether the window kept its native window; and what scrolling the open page costs in
// processor time. The page is like the campus map: pictures, a style sheet and a script, all
// cacheable. ORVU_PROBE_MAPS=1 lists, at the end, the mappings that grew since the start;
// ORVU_PROBE_WIDGETS=1 the widgets and windows left after the last close; ORVU_PROBE_HOLD=S keeps
// the process S seconds after that, to look at it from outside; ORVU_PROBE_EXIT_NOW=1 ends it
// without tearing anything down (a heap profiler then lists what was still held).
#include "fakes/fake_http_server.h"
#include "fakes/test_certificates.h"
#include "models/web/web_session_snapshot.h"
#include "platform/web_engine.h"
#include "widgets/native_mirror_web_view.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QMap>
#include <QPainter>
#include <QRandomGenerator>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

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

// Resident, proportional and written (private dirty) memory of each mapped file, by name.
struct MappingMemory {
    double rss = 0;
    double pss = 0;
    double dirty = 0;
};

QMap<QString, MappingMemory> memoryByMapping()
{
    QMap<QString, MappingMemory> sizes;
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
        } else if (fields.size() > 1) {
            const double mb = fields[1].toDouble() / 1024.0;
            if (fields[0] == "Rss:") {
                sizes[current].rss += mb;
            } else if (fields[0] == "Pss:") {
                sizes[current].pss += mb;
            } else if (fields[0] == "Private_Dirty:") {
                sizes[current].dirty += mb;
            }
        }
    }
    return sizes;
}

// A real event loop, as the application runs: objects the engine deletes later go in it.
void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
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

// An image that compresses as a photograph does: smooth colour with grain and drawn lines.
QByteArray photo(int width, int height, quint32 seed, const char* format)
{
    QRandomGenerator random(seed);
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int grain = int(random.bounded(24));
            line[x] = qRgb((x * 200 / width + grain) % 256, (y * 180 / height + 40 + grain) % 256,
                (120 + (x + y) % 64 + grain) % 256);
        }
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 60; ++i) {
        painter.setPen(QPen(QColor::fromRgb(random.generate() | 0xff000000), 2 + random.bounded(6)));
        painter.drawLine(int(random.bounded(width)), int(random.bounded(height)), int(random.bounded(width)),
            int(random.bounded(height)));
    }
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 85);
    return bytes;
}

FakeResponse cached(const QByteArray& body, const QByteArray& type)
{
    return FakeResponse::ok(body, type).header("Cache-Control", "public, max-age=3600");
}

// What the official campus map page brings: a large map picture, building photographs, a logo
// and an icon, a style sheet with a background picture, and a script that builds the building
// index; all cacheable, as the university's site serves them.
void serveCampusMap(FakeHttpServer& server)
{
    QByteArray html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>校园地图</title>"
                      "<link rel=\"icon\" href=\"/favicon.png\"><link rel=\"stylesheet\" href=\"/css/site.css\">"
                      "<script src=\"/js/site.js\" defer></script></head><body><header><img src=\"/images/logo.png\">"
                      "<nav>";
    for (int i = 0; i < 40; ++i) {
        html += "<a href=\"/news/" + QByteArray::number(i) + ".htm\">栏目 " + QByteArray::number(i) + "</a>";
    }
    html += "</nav></header><main><h1>校园地图</h1><img id=\"map\" src=\"/images/map.jpg\" width=\"1600\">"
            "<table id=\"buildings\">";
    for (int i = 0; i < 300; ++i) {
        html += "<tr><td>" + QByteArray::number(i) + "</td><td>教学楼 Building " + QByteArray::number(i)
            + "</td><td>校区 Campus</td></tr>";
    }
    html += "</table><div class=\"gallery\">";
    for (int i = 0; i < 8; ++i) {
        html += "<img src=\"/images/building" + QByteArray::number(i) + ".jpg\">";
    }
    html += "</div></main><footer>版权所有</footer></body></html>";
    server.route("GET", "/campus_life/Campus_Map.htm", FakeResponse::html(html));

    QByteArray css = "body{margin:0;font-family:sans-serif;background:url(/images/background.jpg)}"
                     "header{display:flex;background:#1e6b52;color:#fff}.gallery img{width:240px;margin:4px}";
    for (int i = 0; i < 600; ++i) {
        css += ".rule" + QByteArray::number(i) + " a:hover{color:#" + QByteArray::number(0x100000 + i * 977, 16)
            + ";border-bottom:1px solid;padding:" + QByteArray::number(i % 9) + "px}";
    }
    server.route("GET", "/css/site.css", cached(css, "text/css"));

    QByteArray script = "var buildings=[";
    for (int i = 0; i < 3000; ++i) {
        script += "{id:" + QByteArray::number(i) + ",name:\"楼" + QByteArray::number(i)
            + "\",x:" + QByteArray::number(i * 7 % 1600) + ",y:" + QByteArray::number(i * 13 % 1100) + "},";
    }
    script += "];document.addEventListener('DOMContentLoaded',function(){var index={};"
              "buildings.forEach(function(b){index[b.name]=b;});var list=document.createElement('ul');"
              "buildings.slice(0,200).forEach(function(b){var li=document.createElement('li');"
              "li.textContent=b.name+' '+b.x+','+b.y;list.appendChild(li);});document.body.appendChild(list);});";
    server.route("GET", "/js/site.js", cached(script, "application/javascript"));

    server.route("GET", "/images/map.jpg", cached(photo(1600, 1100, 1, "JPG"), "image/jpeg"));
    server.route("GET", "/images/background.jpg", cached(photo(400, 300, 2, "JPG"), "image/jpeg"));
    for (int i = 0; i < 8; ++i) {
        server.route("GET", QStringLiteral("/images/building%1.jpg").arg(i),
            cached(photo(320, 240, 10 + quint32(i), "JPG"), "image/jpeg"));
    }
    server.route("GET", "/images/logo.png", cached(photo(240, 60, 3, "PNG"), "image/png"));
    server.route("GET", "/favicon.png", cached(photo(32, 32, 4, "PNG"), "image/png"));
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
    serveCampusMap(server);
    QWidget window;
    window.resize(800, 600);
    window.show();
    spin(1000);
    const WId firstWindow = window.winId();
    std::printf("web views draw %s\n", webViewsDrawInSoftware() ? "in software" : "through OpenGL");
    print("before", window, firstWindow);
    const QMap<QString, MappingMemory> before = memoryByMapping();
    trustTestCertificateAuthorityInWebEngine();
    const int rounds = argc > 1 ? std::max(0, std::atoi(argv[1])) : 1;
    for (int round = 0; round < rounds; ++round) {
        {
            NativeMirrorWebViewOptions options;
            const QString url
                = server.urlOnHost(QStringLiteral("www.campus.test"), QStringLiteral("/campus_life/Campus_Map.htm"))
                      .toString();
            const QString origin = url.left(url.indexOf(u'/', 8));
            options.initialUrl = url;
            // As a public official page opens: its own origin only, nothing kept when it goes.
            options.session = std::make_shared<const WebSessionSnapshot>(origin, QList<WebSessionCookie> {},
                WebSessionSnapshotOptions { .allowedOrigins = QStringList { origin }, .useEphemeralSession = true });
            NativeMirrorWebView view(std::move(options), &window);
            view.resize(800, 600);
            view.show();
            QElapsedTimer timer;
            timer.start();
            while ((!view.browser() || view.isLoading()) && timer.elapsed() < 20000) {
                spin(50);
            }
            spin(2000);
            std::printf("page %s, %lld requests served so far\n", view.hasError() ? "failed" : "loaded",
                static_cast<long long>(server.requests().size()));
            print("open", window, firstWindow);
            scrollCost(window);
        }
        spin(100);
        print("closed 0s", window, firstWindow);
        spin(10000);
        print("10s", window, firstWindow);
        spin(20000);
        print("30s", window, firstWindow);
        if (qEnvironmentVariableIntValue("ORVU_PROBE_WIDGETS") == 1) {
            for (QWidget* w : QApplication::allWidgets()) {
                std::printf("widget left: %s %s parent %s\n", w->metaObject()->className(), qPrintable(w->objectName()),
                    w->parent() ? w->parent()->metaObject()->className() : "-");
            }
            for (QWindow* w : QGuiApplication::allWindows()) {
                std::printf("window left: %s %s\n", w->metaObject()->className(), qPrintable(w->objectName()));
            }
        }
    }
    if (qEnvironmentVariableIntValue("ORVU_PROBE_MAPS") == 1) {
        const QMap<QString, MappingMemory> after = memoryByMapping();
        QList<std::pair<MappingMemory, QString>> grown;
        for (auto it = after.cbegin(); it != after.cend(); ++it) {
            const MappingMemory was = before.value(it.key());
            const MappingMemory growth { it->rss - was.rss, it->pss - was.pss, it->dirty - was.dirty };
            if (growth.rss >= 0.5 || growth.pss >= 0.5) {
                grown.append({ growth, it.key() });
            }
        }
        std::sort(grown.begin(), grown.end(), [](const auto& a, const auto& b) { return a.first.pss > b.first.pss; });
        std::printf("growth since before, by mapping (MiB):   rss    pss  dirty\n");
        for (const auto& [growth, name] : grown) {
            std::printf("  %-36s %6.1f %6.1f %6.1f\n", qPrintable(name.left(36)), growth.rss, growth.pss, growth.dirty);
        }
    }
    // ORVU_PROBE_HOLD=S keeps the process for S seconds more, to look at it from outside.
    spin(qEnvironmentVariableIntValue("ORVU_PROBE_HOLD") * 1000);
    if (qEnvironmentVariableIntValue("ORVU_PROBE_EXIT_NOW") == 1) {
        std::fflush(stdout);
        _exit(0);
    }
    return 0;
}
