/*
 * Gives the mail tests a ready mailbox: a server, one user and a service connected to it through
 * the loopback address. The constructor wraps the caller's trace, so each command line is first
 * stored in sent and then passed on, and sentCount searches that list. If the test has failed, the
 * destructor prints it.
 */
#pragma once

#include "fakes/mail_test_servers.h"
#include "models/mail/mail_models.h"
#include "services/mail/mail_service_io.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

#include <gtest/gtest.h>

namespace orvu::test {

// A raw RFC 5322 message for doveadm save.
inline QByteArray rawMessage(const QString& subject,
    const QString& date = QStringLiteral("Tue, 01 Dec 2026 10:00:00 +0800"),
    const QString& from = QStringLiteral("Teacher <teacher@example.org>"))
{
    // The Message-ID is a hash of subject and date, so two messages that differ only in sender
    // share one ID.
    return "From: " + from.toUtf8() + "\r\nTo: alice@example.org\r\nSubject: " + subject.toUtf8()
        + "\r\nDate: " + date.toUtf8() + "\r\nMessage-ID: <" + QByteArray::number(qHash(subject + date))
        + "@example.org>\r\n" + "Content-Type: text/plain; charset=utf-8\r\n\r\nHello.\r\n";
}

// A Dovecot with one user and a service pointed at it, recording every IMAP command line.
struct DovecotMailbox {
    explicit DovecotMailbox(TestDovecot::Options serverOptions = {}, IoMailService::Options serviceOptions = {})
        : server(std::move(serverOptions))
        , credentials(MailAccessCredentials::fromUserId(QStringLiteral("alice"), QStringLiteral("p+ss word")))
    {
        server.setUser(credentials.email, credentials.password);
        serviceOptions.imapHost = QStringLiteral("127.0.0.1");
        serviceOptions.imapPort = server.port();
        serviceOptions.smtpHost = QStringLiteral("127.0.0.1");
        // A test can set its own first wait; the short default keeps reconnects quick.
        if (!serviceOptions.reconnectFirstWait) {
            serviceOptions.reconnectFirstWait = std::chrono::milliseconds(50);
        }
        // Copied out before the field is replaced, or the wrapper would have no way to reach the
        // caller's trace.
        auto userTrace = serviceOptions.imapTrace;
        serviceOptions.imapTrace = [this, userTrace](const QByteArray& line) {
            sent.append(line);
            if (userTrace) {
                userTrace(line);
            }
        };
        service = std::make_unique<IoMailService>(std::move(serviceOptions));
    }

    ~DovecotMailbox()
    {
        if (::testing::Test::HasFailure()) {
            qInfo().noquote() << "IMAP commands sent:\n" + QString::fromUtf8(sent.join('\n'));
        }
    }

    // Command lines sent whose command (after the tag) starts with the word.
    [[nodiscard]] int sentCount(const QByteArray& command) const
    {
        int count = 0;
        for (const QByteArray& line : sent) {
            const qsizetype space = line.indexOf(' ');
            // Drops the tag: "a1 IDLE" becomes "IDLE". For an untagged "DONE" indexOf gives -1, so
            // the whole line is kept.
            if (line.mid(space + 1).startsWith(command)) {
                ++count;
            }
        }
        return count;
    }

    TestDovecot server;
    MailAccessCredentials credentials;
    // Declared before the service and so destroyed after it, because the trace may still append a
    // line while the service shuts down.
    QList<QByteArray> sent;
    std::unique_ptr<IoMailService> service;
};

} // namespace orvu::test
