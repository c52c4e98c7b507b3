#pragma once

#include "core/exceptions.h"

#include <QCoroTask>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvu {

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

// The bridge of a build without the assistant subsystem: there is no assistant to drive, so it
// refuses to start.
class UnavailableAcceptanceBridge final : public MirelAcceptanceBridge {
public:
    [[nodiscard]] QCoro::Task<> start() override;
    void close() override { }
};

} // namespace orvu
