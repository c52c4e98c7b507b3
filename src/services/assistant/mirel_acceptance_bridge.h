#pragma once

#include "core/exceptions.h"
#include "core/json.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QTcpServer;

namespace orvu {

class MirelAcceptanceConnection;

// Where the acceptance bridge writes its discovery file. The bridge is off unless the environment
// switches it on.
struct MirelAcceptanceBridgeConfig {
    QString discoveryFile; // absolute

    [[nodiscard]] static std::optional<MirelAcceptanceBridgeConfig> fromArguments(const QStringList& arguments,
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
};

// A refusal of the bridge.
class MirelAcceptanceException : public OrvuError {
public:
    MirelAcceptanceException(QString code, QString message, int status = 500)
        : OrvuError(std::move(message))
        , _code(std::move(code))
        , _status(status)
    {
    }
    [[nodiscard]] const QString& code() const { return _code; }
    [[nodiscard]] int status() const { return _status; }

private:
    QString _code;
    int _status;
};

// The local test-automation server. start() binds it and writes the discovery file; close()
// stops it and removes the file.
class MirelAcceptanceBridge {
public:
    virtual ~MirelAcceptanceBridge() = default;
    [[nodiscard]] virtual QCoro::Task<> start() = 0;
    virtual void close() = 0;
};

// One turn asked for over the bridge.
struct MirelAcceptanceTurnRequest {
    QString prompt; // trimmed, not empty
    bool newConversation = true;
    bool openUi = true;
    std::optional<QString> thinkingMode; // "low", "medium" or "high"

    // Refuses anything but the members' own types and ranges with "invalid_request".
    [[nodiscard]] static MirelAcceptanceTurnRequest fromJson(const Json& object);
};

// What a bridge request does to the application: its status, and one turn run as if typed.
class MirelAcceptanceRuntime {
public:
    virtual ~MirelAcceptanceRuntime() = default;
    // The status members that follow "schema_version", in order.
    [[nodiscard]] virtual Json status() = 0;
    // The turn result; refusals are MirelAcceptanceException.
    [[nodiscard]] virtual QCoro::Task<Json> runTurn(MirelAcceptanceTurnRequest request) = 0;
};

// The bridge itself: an HTTP/1.1 server on 127.0.0.1 only, one request per connection, every
// request checked for a loopback peer, no browser origin and this run's bearer token before it is
// routed. The discovery file is written owner-only and never over an existing file.
class LoopbackMirelAcceptanceBridge final : public QObject, public MirelAcceptanceBridge {
    Q_OBJECT
public:
    static constexpr qsizetype kMaxBody = 16384;
    static constexpr qsizetype kMaxHead = 16384;

    struct Options {
        // The system's temporary directory when empty.
        QString temporaryDirectory;
        // For the request line, the headers and the body together.
        int receiveMilliseconds = 10000;
        // How long a turn may keep its connection.
        int turnMilliseconds = 600000;
    };

    LoopbackMirelAcceptanceBridge(
        MirelAcceptanceBridgeConfig config, std::shared_ptr<MirelAcceptanceRuntime> runtime, Options options);
    LoopbackMirelAcceptanceBridge(MirelAcceptanceBridgeConfig config, std::shared_ptr<MirelAcceptanceRuntime> runtime);
    ~LoopbackMirelAcceptanceBridge() override;

    [[nodiscard]] QCoro::Task<> start() override;
    void close() override;

    [[nodiscard]] bool isListening() const;
    [[nodiscard]] quint16 port() const;
    [[nodiscard]] bool isBusy() const { return _busy; }

private:
    friend class MirelAcceptanceConnection;
    void _accept();
    void _validateLocation() const;

    MirelAcceptanceBridgeConfig _config;
    std::shared_ptr<MirelAcceptanceRuntime> _runtime;
    Options _options;
    QTcpServer* _server = nullptr;
    std::optional<QString> _token;
    QList<QPointer<QObject>> _connections;
    bool _busy = false;
};

// Writes bytes at path through an owner-only temporary sibling flushed to disk. Without replace an
// existing file (or link) at path is never touched and the write fails; with replace whatever is
// at path is replaced, never written through. Raises OrvuError.
void writeMirelAcceptanceFile(const QString& path, const QByteArray& bytes, bool replace);
// The start error file beside the discovery file; failures are logged and dropped.
void writeMirelAcceptanceStartError(const QString& discoveryFile, const QString& message);
// Equal texts, in a time that depends only on their lengths.
[[nodiscard]] bool mirelConstantTimeEquals(const QString& a, const QString& b);

} // namespace orvu
