/*
 * Switches the desktop's input method to direct ASCII typing for the login page and later puts the
 * earlier source back. Detection picks one of three backends behind a common interface, and the
 * controller owns the chosen one. The controller saves the source before the first switch, so a
 * restore has an effect only after an activation that found a source. Backend queries and switches
 * block the calling thread until the D-Bus reply or the command-line client's exit.
 */
#include "host_login_input_source_controller.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QProcess>
#include <QStandardPaths>

namespace orvu::host {

namespace {

constexpr auto kFcitxService = "org.fcitx.Fcitx5";
constexpr auto kFcitxPath = "/controller";
constexpr auto kFcitxInterface = "org.fcitx.Fcitx.Controller1";
// fcitx5 states: 1 = inactive (direct keyboard input), 2 = an input method is active.
constexpr int kFcitxActive = 2;
// A marker of this code's own, never sent to fcitx5: currentSource() reports it when no input
// method is active, and selectSource() turns it back into Deactivate.
const QString kFcitxDirect = QStringLiteral("fcitx:direct");

class FcitxBackend final : public InputSourceBackend {
public:
    std::optional<QString> currentSource() override
    {
        QDBusInterface controller(
            QString::fromLatin1(kFcitxService), QString::fromLatin1(kFcitxPath), QString::fromLatin1(kFcitxInterface));
        const QDBusReply<int> state = controller.call(QStringLiteral("State"));
        if (!state.isValid()) {
            return std::nullopt;
        }
        // Any state but 2 is saved as direct input, so a state of 1 comes back through Deactivate
        // rather than by name.
        if (state.value() != kFcitxActive) {
            return kFcitxDirect;
        }
        const QDBusReply<QString> name = controller.call(QStringLiteral("CurrentInputMethod"));
        // A failed name query still gives a value; with nullopt the controller would not switch to
        // ASCII at all.
        return name.isValid() ? name.value() : kFcitxDirect;
    }

    bool selectAsciiSource() override
    {
        QDBusInterface controller(
            QString::fromLatin1(kFcitxService), QString::fromLatin1(kFcitxPath), QString::fromLatin1(kFcitxInterface));
        const QDBusMessage reply = controller.call(QStringLiteral("Deactivate"));
        return reply.type() == QDBusMessage::ReplyMessage;
    }

    bool selectSource(const QString& source) override
    {
        QDBusInterface controller(
            QString::fromLatin1(kFcitxService), QString::fromLatin1(kFcitxPath), QString::fromLatin1(kFcitxInterface));
        if (source == kFcitxDirect) {
            return controller.call(QStringLiteral("Deactivate")).type() == QDBusMessage::ReplyMessage;
        }
        // The method is chosen first and activated second; if the choice is refused, Activate is
        // not sent.
        if (controller.call(QStringLiteral("SetCurrentIM"), source).type() != QDBusMessage::ReplyMessage) {
            return false;
        }
        return controller.call(QStringLiteral("Activate")).type() == QDBusMessage::ReplyMessage;
    }
};

// IBus keeps its own bus; its command-line client is the stable way in. Arguments are passed
// as a list, never through a shell.
class IbusBackend final : public InputSourceBackend {
public:
    explicit IbusBackend(QString program)
        : _program(std::move(program))
    {
    }

    std::optional<QString> currentSource() override
    {
        QProcess process;
        process.start(_program, { QStringLiteral("engine") });
        // waitForFinished() is also false when the program cannot start, so a missing client, a
        // wait over two seconds and a nonzero exit all read as no source.
        if (!process.waitForFinished(2000) || process.exitCode() != 0) {
            return std::nullopt;
        }
        const QString engine = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
        return engine.isEmpty() ? std::nullopt : std::optional<QString>(engine);
    }

    bool selectAsciiSource() override { return selectSource(QStringLiteral("xkb:us::eng")); }

    bool selectSource(const QString& source) override
    {
        QProcess process;
        process.start(_program, { QStringLiteral("engine"), source });
        return process.waitForFinished(2000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

private:
    QString _program;
};

// Lets the controller work without null checks: activation stops at the missing source and returns
// false, and restoring finds nothing saved and returns true.
class NoInputMethod final : public InputSourceBackend {
public:
    std::optional<QString> currentSource() override { return std::nullopt; }
    bool selectAsciiSource() override { return false; }
    bool selectSource(const QString&) override { return false; }
};

} // namespace

std::unique_ptr<InputSourceBackend> InputSourceBackend::detect()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && bus.interface()
        && bus.interface()->isServiceRegistered(QString::fromLatin1(kFcitxService)).value()) {
        return std::make_unique<FcitxBackend>();
    }
    const QString ibus = QStandardPaths::findExecutable(QStringLiteral("ibus"));
    // An installed client is not enough; the environment must also point to IBus, through its
    // address here or through XMODIFIERS (such as "@im=ibus") below.
    if (!ibus.isEmpty() && !qEnvironmentVariableIsEmpty("IBUS_ADDRESS")) {
        return std::make_unique<IbusBackend>(ibus);
    }
    if (!ibus.isEmpty() && qgetenv("XMODIFIERS").contains("ibus")) {
        return std::make_unique<IbusBackend>(ibus);
    }
    return std::make_unique<NoInputMethod>();
}

// A null backend is replaced here, so _backend can be used unchecked in the other methods.
HostLoginInputSourceController::HostLoginInputSourceController(std::unique_ptr<InputSourceBackend> backend)
    : _backend(backend ? std::move(backend) : std::make_unique<NoInputMethod>())
{
}

bool HostLoginInputSourceController::activateEnglishKeyboard()
{
    // Repeated activations keep the source from before the first one.
    if (!_previousInputSource) {
        // With "pinyin" active, the first call saves "pinyin"; a second call would read the ASCII
        // source, and saving that would lose "pinyin".
        _previousInputSource = _backend->currentSource();
    }
    if (!_previousInputSource) {
        return false;
    }
    return _backend->selectAsciiSource();
}

bool HostLoginInputSourceController::restorePreviousKeyboard()
{
    if (!_previousInputSource) {
        return true;
    }
    const QString saved = *_previousInputSource;
    // Cleared before the switch, so a second restore returns true without touching the input
    // method, and the next activation saves afresh.
    _previousInputSource.reset();
    return _backend->selectSource(saved);
}

} // namespace orvu::host
