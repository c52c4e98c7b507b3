/*
 * Runs the SMTP client against a local sink that records deliveries. A session goes through
 * connectToServer, authenticate, send and disconnectFromServer, and the tests compare the
 * delivered message and the traced commands with what was handed in. Failures are told apart by
 * type: MailProtocolError for refusals and unusable addresses, TransportError when TLS fails.
 */
#include "fakes/mail_test_servers.h"
#include "services/mail/mail_protocol_error.h"
#include "services/mail/smtp_client.h"

#include "support/async_test.h"
#include "support/error_message.h"

#include <gtest/gtest.h>

namespace orvu::test {
namespace {

const QString kLogin = QStringLiteral("alice@stu.orvu.edu");
// The plus sign, the space and the non-ASCII letter check that the password survives being encoded
// for AUTH.
const QString kPassword = QStringLiteral("p+ss wörd");

smtp::SmtpClient::Options optionsFor(const TestSmtpSink& sink)
{
    smtp::SmtpClient::Options options;
    options.host = QStringLiteral("127.0.0.1");
    options.port = sink.port();
    options.clientDomain = QStringLiteral("stu.orvu.edu");
    return options;
}

TEST(SmtpClient, SubmitsOverTlsWithAuthPlainAndKeepsDotLinesIntact)
{
    TestSmtpSink sink(kLogin, kPassword);
    smtp::SmtpClient client(optionsFor(sink));
    QList<QByteArray> sent;
    // Connected before connectToServer, since the greeting is the first command expected in the
    // list.
    QObject::connect(&client, &smtp::SmtpClient::commandSent, [&](const QByteArray& line) { sent.append(line); });
    await(client.connectToServer());
    // The order in which the server lists its mechanisms does not matter.
    EXPECT_TRUE(client.extensions().contains("AUTH PLAIN LOGIN") || client.extensions().contains("AUTH LOGIN PLAIN"));
    await(client.authenticate(kLogin, kPassword));
    // Covers a line starting with a dot, a line that is just a dot and would otherwise end the
    // message early, a line with two dots, and a last line without a break.
    const QByteArray message = "From: alice@stu.orvu.edu\r\nTo: bob@orvu.edu\r\nSubject: dots\r\n\r\n"
                               ".hidden line\r\n.\r\n..two\r\nlast line without break";
    await(client.send(kLogin.toUtf8(), { "bob@orvu.edu", "carol@orvu.edu" }, message));
    await(client.disconnectFromServer());

    const QList<SinkDelivery> deliveries = sink.deliveries();
    // Two recipients still make one delivery.
    ASSERT_EQ(deliveries.size(), 1) << sink.logText().toStdString();
    EXPECT_EQ(deliveries[0].login, kLogin);
    EXPECT_EQ(deliveries[0].mailFrom, kLogin);
    EXPECT_EQ(deliveries[0].recipients, (QStringList { "bob@orvu.edu", "carol@orvu.edu" }));
    // Dots added for the transfer are gone again; the one difference is the line break that the
    // client adds at the end.
    EXPECT_EQ(deliveries[0].data, message + "\r\n");
    EXPECT_EQ(sent[0], "EHLO stu.orvu.edu");
    // The trace shows the mechanism but hides the credentials.
    EXPECT_EQ(sent[1], "AUTH PLAIN <redacted>");
}

TEST(SmtpClient, RefusalsAreProtocolErrorsWithTheServersText)
{
    TestSmtpSink sink(kLogin, kPassword);
    smtp::SmtpClient client(optionsFor(sink));
    await(client.connectToServer());
    const auto refused = errorOf<MailProtocolError>(client.authenticate(kLogin, QStringLiteral("wrong")));
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->message().contains(QStringLiteral("535"))) << refused->message().toStdString();
    EXPECT_TRUE(refused->message().toLower().contains(QStringLiteral("auth"))) << refused->message().toStdString();
    EXPECT_FALSE(refused->message().contains(QStringLiteral("wrong")));
    // Addresses that would end the command line are never sent.
    const auto injected = errorOf<MailProtocolError>(
        client.send(kLogin.toUtf8(), { "bob@orvu.edu>\r\nRCPT TO:<eve@evil.test" }, "Subject: x\r\n\r\nx\r\n"));
    ASSERT_TRUE(injected);
    EXPECT_TRUE(sink.deliveries().isEmpty());
}

TEST(SmtpClient, AnUntrustedCertificateFailsBeforeAnyCommand)
{
    const TestCertificateAuthority stranger(QStringLiteral("Stranger CA"));
    // The certificate carries the default names, so the unknown authority is the sole reason for
    // the failure.
    TestSmtpSink sink(kLogin, kPassword,
        stranger.issueServerIdentity(QStringLiteral("localhost"), TestCertificateAuthority::defaultSubjectAltNames()));
    smtp::SmtpClient client(optionsFor(sink));
    QList<QByteArray> sent;
    QObject::connect(&client, &smtp::SmtpClient::commandSent, [&](const QByteArray& line) { sent.append(line); });
    const auto error = errorOf<TransportError>(client.connectToServer());
    ASSERT_TRUE(error);
    EXPECT_TRUE(sent.isEmpty());
}

TEST(SmtpClient, DotStuffingTable)
{
    struct Case {
        QByteArray message;
        QByteArray wire;
    };
    // Bare line feeds become CRLF and a missing last break is added: "a\nb" turns into
    // "a\r\nb\r\n" followed by ".\r\n". A dot at the start of a line is doubled, so "..z" goes out
    // as "...z". An empty message is just the closing dot, with no blank line before it.
    const Case cases[] = {
        { "a\r\nb\r\n", "a\r\nb\r\n.\r\n" },
        { "a\nb", "a\r\nb\r\n.\r\n" },
        { ".\r\n", "..\r\n.\r\n" },
        { "x\r\n.y\r\n..z\r\n", "x\r\n..y\r\n...z\r\n.\r\n" },
        { "", ".\r\n" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(smtp::SmtpClient::dotStuffed(c.message), c.wire) << c.message.toStdString();
    }
}

} // namespace
} // namespace orvu::test
