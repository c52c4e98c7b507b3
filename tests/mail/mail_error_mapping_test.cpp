/*
 * Feeds failures to IoMailService and checks the MailServiceException that comes out: its
 * user-facing text, its retry flag and its effect on the connection generation. Most cases hand an
 * exception pointer straight to _mapError, so no server is involved; one goes through fetchFolder
 * to show that a configuration error ends in the same mapping. The last test covers the static
 * mailbox identity check, which throws ready-made messages of its own.
 */
#include "services/mail/mail_protocol_error.h"
#include "services/mail/mail_service_io.h"

#include "support/error_message.h"
#include "support/scoped_app_config.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace orvu::test {
namespace {

// These texts are compared in full, so a wording change in the service has to be repeated here.
const QString kConnectFailed = QStringLiteral("邮箱服务器连接失败，请检查网络后重试。");
const QString kReconnecting = QStringLiteral("邮箱连接中断，正在重新建立连接。");
const QString kLoginFailed = QStringLiteral("邮箱登录失败，请确认当前账号已开通邮箱，且邮箱密码与登录密码一致。");
const QString kLoadFailed = QStringLiteral("邮箱加载失败，请稍后重试。");

TEST(MailErrorMapping, EveryFailureBecomesOneOfTheUserFacingMessages)
{
    struct Case {
        const char* what;
        std::exception_ptr error;
        QString message;
        bool retryable;
    };
    // Wraps the text in an exception pointer without a throw and catch, leaving each protocol row
    // to differ only in its server text.
    auto protocol
        = [](const char* text) { return std::make_exception_ptr(MailProtocolError(QString::fromUtf8(text))); };
    // The rows also fix the order of the checks. "auth connection closed" matches both word groups
    // and must give the login message without retry, so authentication words are tested before
    // connection words. Text is matched without regard to case, but other server text is quoted in
    // its own case after trimming. Three spaces trim to nothing and fall back to kLoadFailed. The
    // FormatException row contains "closed" yet is not treated as a dropped connection, because
    // its type decides before its text.
    const Case cases[] = {
        { "own error passes",
            std::make_exception_ptr(MailServiceException(QStringLiteral("收件箱已更新，请刷新后重试。"))),
            QStringLiteral("收件箱已更新，请刷新后重试。"), false },
        { "own retryable error passes", std::make_exception_ptr(MailServiceException(QStringLiteral("x"), true)),
            QStringLiteral("x"), true },
        { "time-out", std::make_exception_ptr(TransportError(TransportError::Kind::timeout, QStringLiteral("t"))),
            kConnectFailed, true },
        { "socket", std::make_exception_ptr(TransportError(TransportError::Kind::socket, QStringLiteral("refused"))),
            kConnectFailed, true },
        { "tls", std::make_exception_ptr(TransportError(TransportError::Kind::tls, QStringLiteral("bad cert"))),
            kConnectFailed, true },
        { "authentication in any case", protocol("[AUTHENTICATIONFAILED] AUTHENTICATION failed."), kLoginFailed,
            false },
        { "login", protocol("LOGIN refused"), kLoginFailed, false },
        { "password", protocol("Password expired"), kLoginFailed, false },
        { "closed", protocol("connection closed"), kReconnecting, true },
        { "timed out", protocol("Read Timed Out"), kReconnecting, true },
        { "network", protocol("network unreachable"), kReconnecting, true },
        { "auth wins over connection", protocol("auth connection closed"), kLoginFailed, false },
        { "other text, trimmed, own case", protocol("  Mailbox doesn't exist: Foo  "),
            QStringLiteral("邮箱服务返回错误：Mailbox doesn't exist: Foo"), false },
        { "blank text", protocol("   "), kLoadFailed, false },
        { "not a mail error", std::make_exception_ptr(std::runtime_error("boom")), kLoadFailed, false },
        { "format error", std::make_exception_ptr(FormatException(QStringLiteral("closed connection"))), kLoadFailed,
            false },
    };
    // One instance serves all rows, so a mapping must not depend on the failures mapped before it.
    IoMailService service;
    for (const Case& c : cases) {
        const MailServiceException mapped = service._mapError(c.error);
        EXPECT_EQ(mapped.message(), c.message) << c.what;
        EXPECT_EQ(mapped.retryable(), c.retryable) << c.what;
    }
}

TEST(MailErrorMapping, ConnectionFailuresDiscardTheConnectionAndOthersKeepIt)
{
    IoMailService service;
    // Later checks are relative to this value, so the test doesn't depend on where the counter
    // begins.
    const int start = service.connectionGeneration();
    (void)service._mapError(std::make_exception_ptr(MailProtocolError(QStringLiteral("Mailbox is full"))));
    (void)service._mapError(std::make_exception_ptr(MailProtocolError(QStringLiteral("authentication failed"))));
    // A full mailbox and a refused login are answers from a working connection, so neither may
    // advance the generation.
    EXPECT_EQ(service.connectionGeneration(), start);
    (void)service._mapError(std::make_exception_ptr(MailProtocolError(QStringLiteral("socket error"))));
    // The type is the same as in the two calls above; the text alone makes this a connection
    // failure. The exact count also catches a double discard.
    EXPECT_EQ(service.connectionGeneration(), start + 1);
    (void)service._mapError(
        std::make_exception_ptr(TransportError(TransportError::Kind::timeout, QStringLiteral("t"))));
    EXPECT_EQ(service.connectionGeneration(), start + 2);
}

TEST(MailErrorMapping, AMalformedConfiguredHostFailsTheOperation)
{
    // The port and path make this value unusable as a bare host name. The object needs a name: a
    // temporary would be destroyed at the end of this statement, before the service runs.
    const ScopedAppConfig config(
        [](AppConfigValues& values) { values.mailImapHost = QStringLiteral("imap.orvu.edu:993/path"); });
    IoMailService service;
    const auto error = errorOf<MailServiceException>(
        service.fetchFolder(MailAccessCredentials::fromUserId(QStringLiteral("alice"), QStringLiteral("x")),
            MailFolder::inbox, 1, std::nullopt));
    // Stops here if the fetch succeeded, since the lines below dereference the result.
    ASSERT_TRUE(error);
    // The general message, not kConnectFailed, tells this apart from an unreachable server, and
    // repeating the call with the same setting can't help, hence no retry.
    EXPECT_EQ(error->message(), kLoadFailed);
    EXPECT_FALSE(error->retryable());
}

TEST(MailboxIdentity, ChecksTheFoldersUidValidity)
{
    struct Case {
        std::optional<qint64> actual;
        std::optional<qint64> expected;
        MailFolder folder;
        bool required;
        QString message;
    };
    // Stands for a call that threw nothing; it must equal the text errorMessageOf returns in that
    // case.
    const QString ok = QStringLiteral("<no error>");
    // A missing expected value matters only when required is set. Once one is given it must match
    // even if not required: 7 against 8 fails, and so does an absent actual value against 8. The
    // message starts with the label of the folder passed in.
    const Case cases[] = {
        { 7, std::nullopt, MailFolder::inbox, false, ok },
        { 7, std::nullopt, MailFolder::inbox, true, QStringLiteral("收件箱身份不可用，请刷新后重试。") },
        { 7, 7, MailFolder::trash, true, ok },
        { 7, 8, MailFolder::trash, false, QStringLiteral("已删除已更新，请刷新后重试。") },
        { std::nullopt, 8, MailFolder::drafts, true, QStringLiteral("草稿箱已更新，请刷新后重试。") },
        { std::nullopt, std::nullopt, MailFolder::sent, false, ok },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorMessageOf<MailServiceException>(
                      [&] { IoMailService::_verifyMailboxIdentity(c.actual, c.expected, c.folder, c.required); }),
            c.message);
    }
}

} // namespace
} // namespace orvu::test
