#include "platform/pdf_engine.h"
#include "platform/web_engine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QPluginLoader>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <cstdio>

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

QT_BEGIN_NAMESPACE
// Qt's own hook for the context every OpenGL context of the process shares with; the web engine
// looks for it when it loads.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
QT_END_NAMESPACE

namespace orvu {

Q_LOGGING_CATEGORY(lcEngineModules, "orvu.platform")

namespace {

// The folder of the library this code is in: modules sit beside it (build tree and install),
// or in its "orvu" subfolder.
QString libraryFolder()
{
    Dl_info info {};
    if (dladdr(reinterpret_cast<void*>(&libraryFolder), &info) == 0 || !info.dli_fname) {
        return QCoreApplication::applicationDirPath();
    }
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

// What the web engine would have asked for before the application object existed: a context
// that its views' contexts share with. Made here, when the engine is first needed, because asking
// for it at start (Qt::AA_ShareOpenGLContexts) maps the OpenGL driver into every start.
void provideSharedOpenGLContext();

// The engine's start-up report and Chromium's own error lines (GPU command buffers on a
// software display) say nothing a user can act on; QT_LOGGING_RULES and
// QTWEBENGINE_CHROMIUM_FLAGS still turn them on.
void quietEngineLogs()
{
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--log-level") && !flags.contains("--enable-logging")) {
        flags += flags.isEmpty() ? "--log-level=3" : " --log-level=3";
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    }
}

// The user's value of an environment variable the engine's first use reads, put back once it has.
struct BorrowedVariable {
    const char* name;
    bool wasSet = false;
    QByteArray value;
};

void lendVariable(BorrowedVariable& variable, const QByteArray& value)
{
    variable.wasSet = qEnvironmentVariableIsSet(variable.name);
    variable.value = qgetenv(variable.name);
    qputenv(variable.name, value);
}

void giveBackVariable(const BorrowedVariable& variable)
{
    if (variable.wasSet) {
        qputenv(variable.name, variable.value);
    } else {
        qunsetenv(variable.name);
    }
}

QtMessageHandler previousMessageHandler = nullptr;

// The engine reports once that it found no OpenGL for its GPU side: drawing in software, that is
// what was asked for.
void withoutNoOpenGLNote(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("No suitable graphics backend found"))) {
        return;
    }
    if (previousMessageHandler) {
        previousMessageHandler(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    }
}

// Drawn in software, a view paints into its window's own backing store: the window keeps its
// native window when the first view arrives, and the engine turns its GPU side off by itself.
void prepareSoftwareDrawing()
{
    // The engine reads the shared context's format even with its GPU off; one never created maps
    // no OpenGL driver.
    if (!qt_gl_global_share_context()) {
        qt_gl_set_global_share_context(new QOpenGLContext(QCoreApplication::instance()));
    }
    // On X11 the engine still asks whether OpenGL may run on its threads, and Qt maps the OpenGL
    // driver (Mesa with LLVM, about 50 MiB) to answer. Nothing here draws with OpenGL, so X11's
    // OpenGL stays off while the engine starts; Qt reads the variable once, and programs started
    // later (a browser for a link) get the user's own value back.
    static BorrowedVariable integration { "QT_XCB_GL_INTEGRATION", false, {} };
    const bool lend = QGuiApplication::platformName() == QLatin1String("xcb")
        && !qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION");
    if (lend) {
        lendVariable(integration, QByteArrayLiteral("none"));
    }
    previousMessageHandler = qInstallMessageHandler(withoutNoOpenGLNote);
    // The engine starts with the first profile, made in the same turn of the event loop as the load.
    QTimer::singleShot(0, QCoreApplication::instance(), [lend] {
        if (lend) {
            giveBackVariable(integration);
        }
        const QtMessageHandler current = qInstallMessageHandler(previousMessageHandler);
        if (current != withoutNoOpenGLNote) {
            // Someone installed their own handler since: it stays.
            qInstallMessageHandler(current);
        }
    });
}

// One line of /proc/self/maps: "start-end perms offset dev inode path".
struct Mapping {
    quintptr start = 0;
    quintptr end = 0;
    QByteArray permissions;
    QByteArray path;
};

QList<Mapping> mappings()
{
    QList<Mapping> result;
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) {
        return result;
    }
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || !fields[5].startsWith('/')) {
            continue;
        }
        const QList<QByteArray> range = fields[0].split('-');
        bool startOk = false;
        bool endOk = false;
        Mapping mapping;
        mapping.start = range.value(0).toULongLong(&startOk, 16);
        mapping.end = range.value(1).toULongLong(&endOk, 16);
        mapping.permissions = fields[1];
        mapping.path = fields.mid(5).join(' ');
        if (startOk && endOk && mapping.end > mapping.start) {
            result.append(mapping);
        }
    }
    return result;
}

// The files the process had mapped before the web engine came: what is mapped beyond them is the
// engine's (its libraries and what they pulled in, its resources).
QSet<QByteArray>& filesBeforeWebEngine()
{
    static QSet<QByteArray> files;
    return files;
}

void prepareWebEngine()
{
    for (const Mapping& mapping : mappings()) {
        filesBeforeWebEngine().insert(mapping.path);
    }
    quietEngineLogs();
    if (webViewsDrawInSoftware()) {
        prepareSoftwareDrawing();
        return;
    }
    provideSharedOpenGLContext();
}

void provideSharedOpenGLContext()
{
    if (qt_gl_global_share_context() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return;
    }
    auto* context = new QOpenGLContext(QCoreApplication::instance());
    if (!context->create()) {
        qCWarning(lcEngineModules) << "no OpenGL context for the web engine to share; it draws without one";
        delete context;
        return;
    }
    qt_gl_set_global_share_context(context);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

template <typename Interface> struct Module {
    const char* fileName;
    bool tried = false;
    Interface* instance = nullptr;
    void (*prepare)() = nullptr;

    Interface* load()
    {
        if (tried) {
            return instance;
        }
        tried = true;
        if (prepare) {
            prepare();
        }
        const QString folder = libraryFolder();
        const QStringList candidates { folder + QLatin1Char('/') + QLatin1String(fileName),
            folder + QStringLiteral("/orvu/") + QLatin1String(fileName) };
        for (const QString& path : candidates) {
            if (!QFileInfo::exists(path)) {
                continue;
            }
            // Kept for the process's life: the module's objects outlive any one caller.
            auto* loader = new QPluginLoader(path, QCoreApplication::instance());
            instance = qobject_cast<Interface*>(loader->instance());
            if (instance) {
                return instance;
            }
            qCWarning(lcEngineModules) << "module" << path << "did not load:" << loader->errorString();
        }
        qCWarning(lcEngineModules) << "module" << fileName << "not found beside" << folder;
        return nullptr;
    }
};

Module<WebEngineModule>& webModule()
{
    static Module<WebEngineModule> module { "liborvu_web_engine.so", false, nullptr, &prepareWebEngine };
    return module;
}

Module<PdfEngineModule>& pdfModule()
{
    static Module<PdfEngineModule> module { "liborvu_pdf_engine.so" };
    return module;
}

} // namespace

WebEngineModule* webEngineModule() { return webModule().load(); }

bool webEngineModuleLoaded() { return webModule().instance != nullptr; }

PdfEngineModule* pdfEngineModule() { return pdfModule().load(); }

bool pdfEngineModuleLoaded() { return pdfModule().instance != nullptr; }

namespace {

#ifdef MADV_PAGEOUT
// Drops this process's hold on the pages of the range that are in memory and still the file's own
// (never written here): the kernel maps them again from the file when they are next touched. A
// page written since it was mapped (relocated data made read-only afterwards) is the process's
// only copy and stays. Pages the engine's helper processes map too are not paged out by the
// kernel; this lets go of them in this process.
qsizetype dropFilePages(QFile& pagemap, quintptr start, quintptr end, quintptr pageSize)
{
    constexpr quint64 present = quint64(1) << 63;
    constexpr quint64 fileOrShared = quint64(1) << 61;
    const quintptr pages = (end - start) / pageSize;
    QByteArray entries(qsizetype(pages * sizeof(quint64)), Qt::Uninitialized);
    if (!pagemap.seek(qint64(start / pageSize * sizeof(quint64)))
        || pagemap.read(entries.data(), entries.size()) != entries.size()) {
        return 0;
    }
    const auto* entry = reinterpret_cast<const quint64*>(entries.constData());
    qsizetype dropped = 0;
    quintptr run = 0;
    const auto drop = [&](quintptr upTo) {
        if (upTo > run) {
            const quintptr from = start + run * pageSize;
            if (::madvise(reinterpret_cast<void*>(from), (upTo - run) * pageSize, MADV_DONTNEED) == 0) {
                dropped += qsizetype((upTo - run) * pageSize);
            }
        }
    };
    for (quintptr page = 0; page < pages; ++page) {
        const bool fileOwn = (entry[page] & present) && (entry[page] & fileOrShared);
        if (!fileOwn) {
            drop(page);
            run = page + 1;
        }
    }
    drop(pages);
    return dropped;
}
#endif

} // namespace

qsizetype releaseWebEngineCodePages()
{
    qsizetype advised = 0;
#ifdef MADV_PAGEOUT
    if (!webModule().instance) {
        return 0;
    }
    const auto pageSize = quintptr(sysconf(_SC_PAGESIZE));
    QFile pagemap(QStringLiteral("/proc/self/pagemap"));
    const bool perPage = pagemap.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    for (const Mapping& mapping : mappings()) {
        // Only clean pages: private, never written; nothing the process had before the engine.
        const bool clean
            = mapping.permissions.size() >= 4 && mapping.permissions[1] != 'w' && mapping.permissions[3] == 'p';
        if (!clean || mapping.path.startsWith("/dev/") || mapping.path.endsWith("(deleted)")
            || filesBeforeWebEngine().contains(mapping.path)) {
            continue;
        }
        // Advice only: a kernel without it, or pages another process maps too, stay where they are.
        if (::madvise(reinterpret_cast<void*>(mapping.start), mapping.end - mapping.start, MADV_PAGEOUT) == 0) {
            advised += qsizetype(mapping.end - mapping.start);
        }
        if (perPage) {
            dropFilePages(pagemap, mapping.start, mapping.end, pageSize);
        }
    }
#endif
    return advised;
}

bool webViewsDrawInSoftware()
{
    // Decided once: the scene graph cannot change its backend later.
    static const bool software = [] {
        if (qEnvironmentVariable("ORVU_WEB_RENDERING").trimmed().compare(u"gpu", Qt::CaseInsensitive) == 0) {
            return false;
        }
        // A backend the user picked for Qt Quick holds.
        if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) {
            return qEnvironmentVariable("QT_QUICK_BACKEND") == QLatin1String("software");
        }
        return true;
    }();
    return software;
}

} // namespace orvu
