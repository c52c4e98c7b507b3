// What a web view costs the process after it has closed: resident and proportional memory before
// the first view, with one open, and 35 s after the last one closed.
#include "fakes/fake_http_server.h"
#include "fakes/test_certificates.h"
#include "models/web/web_session_snapshot.h"
#include "widgets/native_mirror_web_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

using namespace orvu;
using namespace orvu::test;

namespace {

struct Memory {
    double rss = 0;
    double pss = 0;
    double anon = 0;
};

Memory memory()
{
    Memory m;
    QFile rollup(QStringLiteral("/proc/self/smaps_rollup"));
    if (rollup.open(QIODevice::ReadOnly)) {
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
            }
        }
    }
    return m;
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

void print(const char* when, const Memory& m)
{
    std::printf("%-8s rss %7.1f MiB  pss %7.1f MiB  anon %7.1f MiB\n", when, m.rss, m.pss, m.anon);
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
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--host-resolver-rules=\"MAP *.campus.test 127.0.0.1\"");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    trustTestCertificateAuthority();
    FakeHttpServer server;
    server.route("GET", "/my/",
        FakeResponse::html(
            "<html><head><title>My</title></head><body><h1>My courses</h1><p>学习中心</p></body></html>"));
    QWidget window;
    window.resize(800, 600);
    window.show();
    spin(1000);
    print("before", memory());
    trustTestCertificateAuthorityInWebEngine();
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 1;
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
            print("open", memory());
        }
        spin(35000);
        print("closed", memory());
    }
    return 0;
}
