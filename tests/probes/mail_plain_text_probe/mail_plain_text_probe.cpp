// A plain-text mail opened in the detail page must not bring the web engine into the process; an
// HTML one must. Runs as a program of its own: the test binaries link the engine anyway.
#include "models/mail/mail_models.h"
#include "pages/mail/mail_detail_page.h"
#include "platform/web_engine.h"
#include "widgets/orvu_navigator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <QCoroTask>

#include <cstdio>

#include <unistd.h>

namespace {

using namespace orvu;

// Searches the process's own memory map for the engine's library, so the answer doesn't depend on
// what webEngineModuleLoaded() reports.
bool mapsWebEngine()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read /proc/self/maps\n");
        // An unreadable map counts as mapped, so the plain-text check fails instead of passing
        // with nothing examined.
        return true;
    }
    return maps.readAll().contains("libQt6WebEngineCore");
}

// Runs the event loop for at least ms milliseconds instead of sleeping, so timers, painting and a
// pending push can go on meanwhile.
void spin(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// std::nullopt gives the plain-text mail, a value the HTML one. All other fields are the same in
// both, so only the HTML part can account for a different outcome.
MailMessageDetail message(std::optional<QString> html)
{
    MailMessageDetail detail;
    detail.uid = 5;
    detail.mailboxUidValidity = 7;
    detail.subject = QStringLiteral("期末考试安排");
    detail.sender = QStringLiteral("张老师 <zhang@orvu.edu>");
    detail.recipients = QStringLiteral("alice@stu.orvu.edu");
    detail.plainText = QStringLiteral("同学们好：\n\n期末考试定于 1 月 12 日上午举行。");
    detail.renderableHtml = std::move(html);
    return detail;
}

MailDetailPage* open(OrvuNavigator& navigator, MailMessageDetail detail)
{
    MailDetailPageOptions options;
    options.initialDetail = std::move(detail);
    auto* page = new MailDetailPage(std::move(options));
    // The lambda captures nothing and takes its pointers as parameters: a coroutine keeps
    // parameters in its own frame, while captures would die with the temporary lambda. The
    // returned task is dropped, and spin() below gives the push time to run.
    [](OrvuNavigator* navigator, QWidget* page) -> QCoro::Task<> {
        auto pushing = navigator->push(page);
        co_await std::move(pushing);
    }(&navigator, page);
    spin(400);
    return page;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Chromium refuses to run as root with its sandbox on. The variable is set before the
    // application exists, and a non-empty value from outside wins.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    QApplication app(argc, argv);
    OrvuNavigator navigator;
    navigator.setRootPage(new QWidget);
    navigator.resize(900, 700);
    navigator.show();
    spin(100);

    // The plain mail has to come first: once an HTML mail has brought the library in, its absence
    // can no longer be shown.
    MailDetailPage* plain = open(navigator, message(std::nullopt));
    if (!plain->isVisible() || !plain->findChild<QWidget*>(QStringLiteral("mail-detail-body"))) {
        std::fprintf(stderr, "FAIL: the plain-text mail is not shown\n");
        return 1;
    }
    if (webEngineModuleLoaded() || mapsWebEngine()) {
        std::fprintf(stderr, "FAIL: a plain-text mail mapped the web engine\n");
        return 1;
    }
    navigator.pop();
    spin(100);

    // The check above can see the engine: an HTML mail brings it in.
    open(navigator, message(QStringLiteral("<!DOCTYPE html><html><head></head><body><p>你好</p></body></html>")));
    if (!webEngineModuleLoaded() || !mapsWebEngine()) {
        std::fprintf(stderr, "FAIL: an HTML mail did not load the web engine\n");
        return 1;
    }
    navigator.pop();
    spin(200);
    std::printf("ok\n");
    return 0;
}
