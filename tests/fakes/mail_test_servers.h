#pragma once

#include "fakes/test_certificates.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace orvu::test {

// A throwaway Dovecot (IMAPS only) on a free loopback port, with a passwd-file of its own, the
// mailboxes Drafts, "Sent Messages" and "Deleted Messages" flagged by special use, and a rawlog of
// every session. Throws std::runtime_error when it cannot start.
class TestDovecot {
public:
    struct Options {
        bool idleAndMove = true; // false: a server that offers neither IDLE nor MOVE
        qint64 maxMailSize = 0; // above 0: APPEND and save refuse messages larger than this many bytes
        TestIdentity identity = TestCertificateAuthority::sharedServerIdentity();
    };

    TestDovecot();
    explicit TestDovecot(Options options);
    ~TestDovecot();
    TestDovecot(const TestDovecot&) = delete;
    TestDovecot& operator=(const TestDovecot&) = delete;

    [[nodiscard]] quint16 port() const { return _port; }
    // Adds the user or changes its password (Dovecot re-reads the file on the next login).
    void setUser(const QString& login, const QString& password);
    // doveadm save of a raw message into a mailbox.
    void save(const QString& login, const QByteArray& message, const QString& mailbox = QStringLiteral("INBOX"));
    // Writes messages straight into the user's INBOX maildir (far faster than one save each), then
    // has Dovecot index them once.
    void fillInbox(const QString& login, int count, const std::function<QByteArray(int)>& message);
    // Ends the user's sessions the way an administrator would.
    void kick(const QString& login);
    // Runs doveadm with the instance's configuration; returns its standard output.
    QByteArray doveadm(const QStringList& arguments);
    // Kills the server and every process of it at once (no BYE).
    void kill();
    // Starts it again on the same port with the same mail.
    void restart();
    // What clients sent, over every session so far, in order of the sessions' starts.
    [[nodiscard]] QByteArray rawlogInput() const;
    [[nodiscard]] QString logText() const;

private:
    void _writeConfig();
    // False when the port was taken and another may be tried; fails on anything else.
    bool _start(bool anotherPortMayFollow);
    void _stop();
    [[nodiscard]] QString _path(const QString& name) const;

    Options _options;
    QTemporaryDir _dir;
    quint16 _port = 0;
    qint64 _masterPid = 0;
    QStringList _users;
};

// One message the SMTP sink accepted.
struct SinkDelivery {
    QString login; // the AUTH user
    QString mailFrom;
    QStringList recipients;
    QByteArray data; // as received, dot-stuffing undone
};

// aiosmtpd over implicit TLS on a free loopback port, with AUTH PLAIN for one user, recording every
// accepted message.
class TestSmtpSink {
public:
    TestSmtpSink(
        QString login, QString password, TestIdentity identity = TestCertificateAuthority::sharedServerIdentity());
    ~TestSmtpSink();
    TestSmtpSink(const TestSmtpSink&) = delete;
    TestSmtpSink& operator=(const TestSmtpSink&) = delete;

    [[nodiscard]] quint16 port() const { return _port; }
    [[nodiscard]] QList<SinkDelivery> deliveries() const;
    [[nodiscard]] QString logText() const;

private:
    QTemporaryDir _dir;
    quint16 _port = 0;
    qint64 _pid = 0;
};

// A free loopback TCP port (bound and released).
[[nodiscard]] quint16 freeLoopbackPort();

} // namespace orvu::test
