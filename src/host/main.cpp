#include "main_host_window.h"
#include "single_instance.h"

#include "config/demo_campus_access.h"
#include "orvu_build_config.h"
#include "pages/shell/app_entry_page.h"
#include "pages/shell/orvu_app.h"
#include "platform/window_hub.h"
#include "widgets/student_avatar_rive_runtime.h"

#include <QAction>
#include <QApplication>
#include <QCoroTask>
#include <QFontDatabase>
#include <QMenu>
#include <QSocketNotifier>
#include <QSslConfiguration>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>
#include <csignal>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

using namespace orvu::host;

namespace {
// How long a slow restore may keep the window from appearing.
constexpr std::chrono::milliseconds kFirstPageWait { 300 };

// The signal handler only writes a byte; the event loop reads it and quits, so the window and the
// application root are torn down as on Quit (the acceptance bridge removes its discovery file).
int terminationPipe[2] = { -1, -1 };

void onTerminationSignal(int)
{
    const char byte = 1;
    const ssize_t written = ::write(terminationPipe[1], &byte, 1);
    (void)written;
}

void quitOnTerminationSignals(QCoreApplication& app)
{
    if (::pipe2(terminationPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("SIGTERM and SIGINT will end the process without tearing it down: no pipe");
        return;
    }
    auto* notifier = new QSocketNotifier(terminationPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char byte = 0;
        while (::read(terminationPipe[0], &byte, 1) > 0) { }
        QCoreApplication::quit();
    });
    struct sigaction action { };
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}
} // namespace

int main(int argc, char** argv)
{
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        // Chromium's sandbox refuses to run as root.
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    // No Qt::AA_ShareOpenGLContexts here: it maps the OpenGL driver into every start. The web
    // engine's module is given its shared context when it is first loaded.
    QApplication app(argc, argv);
    // The font configuration is read on first use (about 10 ms); read on a worker thread now, it
    // overlaps the saved session's read instead of holding up the first page's build.
    (void)QtConcurrent::run([] { (void)QFontDatabase::families(); });
    quitOnTerminationSignals(app);
    // Only a build made for the demo campus has anything to install here.
    orvu::installBuiltInDemoCampusAccess();
    // Loading the TLS backend (its plugin, OpenSSL, the look at the system's certificate folders)
    // takes about 9 ms of the launch update check, which runs while the saved session is read;
    // done on a worker thread now, it leaves the GUI thread free for the read's replies.
    (void)QtConcurrent::run([] { (void)QSslConfiguration::defaultConfiguration(); });
    QApplication::setApplicationName(QStringLiteral("orvu"));
    QApplication::setOrganizationName(QStringLiteral("orvu"));
    QApplication::setApplicationDisplayName(QStringLiteral("掌上ORVU"));
    QApplication::setApplicationVersion(QString::fromLatin1(orvu::build::kAppVersion));
    QApplication::setDesktopFileName(QStringLiteral("orvu"));
    // Closing the window keeps the process; Quit ends it.
    QApplication::setQuitOnLastWindowClosed(false);

    SingleInstance instance;
    if (instance.notifyRunningInstance(QApplication::arguments().mid(1))) {
        return 0;
    }
    instance.listen();

    // This process's windows are the main window and study windows in the same process: the
    // main window always runs the main application.
    const orvu::OrvuEntryDecision entry = orvu::decideOrvuEntry(QApplication::arguments(), std::nullopt);

    // The avatar's animation runtime is prepared once, before the main window shows any stage; it
    // answers false rather than failing.
    (void)QCoro::waitFor(orvu::StudentAvatarRiveRuntime::initialize());

    MainHostWindow window;
    orvu::OrvuAppOptions options;
    options.acceptanceBridge = entry.bridge;
    options.channels = window.sharedChannels();
    options.windows = orvu::InProcessWindowHub::process();
    orvu::installOrvuWindows(orvu::InProcessWindowHub::process(), QApplication::arguments());
    auto* root = new orvu::OrvuApp(std::move(options));
    window.setCentralWidget(root);
    QObject::connect(&instance, &SingleInstance::activationRequested, &window, [&window] { window.reopen(); });

    auto* quit = new QAction(QStringLiteral("退出掌上ORVU"), &window);
    quit->setShortcut(QKeySequence::Quit);
    QObject::connect(quit, &QAction::triggered, &app, &QApplication::quit);
    window.addAction(quit);

    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        auto* tray = new QSystemTrayIcon(QApplication::windowIcon(), &window);
        auto* menu = new QMenu(&window);
        menu->addAction(QStringLiteral("显示掌上ORVU"), &window, [&window] { window.reopen(); });
        menu->addSeparator();
        menu->addAction(quit);
        tray->setContextMenu(menu);
        tray->setToolTip(QStringLiteral("掌上ORVU"));
        QObject::connect(
            tray, &QSystemTrayIcon::activated, &window, [&window](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger) {
                    window.reopen();
                }
            });
        tray->show();
    }

    // The first frame shows the first page: the window appears once the saved session's restore
    // has chosen between the login page and the shell (or after a short wait, with the progress
    // page), never as an empty black window followed by a page that flashes past.
    orvu::AppEntryPage* entryPage = root->entryPage();
    if (entryPage && entryPage->shown() == orvu::AppEntryPage::Shown::restoring) {
        auto shown = std::make_shared<bool>(false);
        const auto showOnce = [&window, shown] {
            if (!*shown) {
                *shown = true;
                window.showSettled();
            }
        };
        QObject::connect(entryPage, &orvu::AppEntryPage::shownChanged, &window, showOnce);
        QTimer::singleShot(kFirstPageWait, &window, showOnce);
    } else {
        window.showSettled();
    }
    return app.exec();
}
