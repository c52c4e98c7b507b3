#pragma once

#include <QLocalServer>
#include <QObject>
#include <QStringList>

namespace orvu::host {

// One 掌上ORVU per user: a second launch hands its arguments to the running one and ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QString serverName = defaultServerName(), QObject* parent = nullptr);

    // True when another instance took the message; this process should then end.
    bool notifyRunningInstance(const QStringList& arguments, int timeoutMs = 1000);
    // Starts listening; false when the name cannot be had.
    bool listen();

    [[nodiscard]] static QString defaultServerName();

Q_SIGNALS:
    void activationRequested(const QStringList& arguments);

private:
    QString _serverName;
    QLocalServer _server;
};

} // namespace orvu::host
