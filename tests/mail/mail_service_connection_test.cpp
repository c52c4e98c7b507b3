/*
 * Drives an IoMailService against a test IMAP server, or a port where none listens, and checks
 * what a caller sees: the message text, the retryable flag and the commands that went out. Most
 * tests build a DovecotMailbox, start a service coroutine, finish it with await or errorOf, then
 * count recorded command lines to tell a reused connection from a new one. The monitoring tests
 * also watch inboxChanges and the IDLE, DONE and NOOP commands around ordinary operations. Trace
 * callbacks run in the middle of an operation, which lets a test kill the server or sample the
 * service's state at a chosen command.
 */
#include "mail_test_support.h"

#include "support/async_test.h"
#include "support/error_message.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orvu::test {
namespace {

using namespace std::chrono_literals;

// A loopback port held bound but not listening: connections to it are refused, and no test
// running beside this one can start a server on it meanwhile.
class RefusingLoopbackPort {
public:
    // The port field stays zero from the value initialisation, so bind lets the kernel pick a free
    // port and getsockname then reads back which one it was.
    RefusingLoopbackPort()
        : _fd(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        // The chain stops at the first failing call and leaves _port at 0, so a caller has to
        // check port() for 0 before using it.
        if (_fd >= 0 && ::bind(_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0
            && ::getsockname(_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            _port = ntohs(address.sin_port);
        }
    }
    // Closing the descriptor gives the port up, so the object must outlive the connection attempt
    // that is meant to be refused.
    ~RefusingLoopbackPort()
    {
        if (_fd >= 0) {
            ::close(_fd);
        }
    }
    // The descriptor has one owner: a copy would close the same number a second time, perhaps
    // after it had been reused.
    RefusingLoopbackPort(const RefusingLoopbackPort&) = delete;
    RefusingLoopbackPort& operator=(const RefusingLoopbackPort&) = delete;

    [[nodiscard]] quint16 port() const { return _port; }

private:
    int _fd;
    // In host byte order; 0 means that no port could be reserved.
    quint16 _port = 0;
};

// Compared as a whole string by two tests, so a change of wording in the service has to be
// repeated here.
const QString kLoginFailed = QStringLiteral("邮箱登录失败，请确认当前账号已开通邮箱，且邮箱密码与登录密码一致。");

// Works on a copy, so the mailbox's own credentials stay valid for a later operation in the same
// test.
MailAccessCredentials withPassword(const MailAccessCredentials& credentials, const QString& password)
{
    MailAccessCredentials changed = credentials;
    changed.password = password;
    return changed;
}

// Records each reconnect wait and pauses briefly, so retries against a dead server do not spin.
class RecordingDelayWithPause final : public Delay {
public:
    QCoro::Task<> wait(std::chrono::milliseconds duration) override
    {
        // Stores the requested time rather than the time spent: a 400 ms wait is listed as 400 ms
        // but takes about 10 ms, which keeps the backoff test short.
        waits.append(duration);
        co_await Delay::real()->wait(10ms);
    }
    QList<std::chrono::milliseconds> waits;
};

// No client command may appear between an IDLE and its DONE.
void expectNoCommandDuringIdle(const QByteArray& rawlog)
{
    // True from a line ending in " IDLE" until the next non-empty line, which has to be DONE. A
    // log that ends while still idling passes.
    bool idling = false;
    for (const QByteArray& line : rawlog.split('\n')) {
        // Each rawlog line starts with its time stamp.
        const QByteArray trimmed = line.mid(line.indexOf(' ') + 1).trimmed();
        if (trimmed.isEmpty()) {
            continue;
        }
        if (idling) {
            EXPECT_EQ(trimmed, "DONE") << "a command ran during IDLE:\n" << rawlog.toStdString();
            // Cleared even after a mismatch, so one stray command gives one failure instead of a
            // failure for each line that follows.
            idling = false;
        } else if (trimmed.endsWith(" IDLE")) {
            idling = true;
        }
    }
}

TEST(MailServiceConnection, WrongPasswordGivesTheLoginMessage)
{
    DovecotMailbox box;
    const auto error = errorOf<MailServiceException>(box.service->fetchFolder(
        withPassword(box.credentials, QStringLiteral("wrong")), MailFolder::inbox, 1, std::nullopt));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), kLoginFailed);
    // Trying again with the same password cannot help, unlike the connection failures further
    // down, which are retryable.
    EXPECT_FALSE(error->retryable());
    // Neither the password nor its encoding reaches the trace.
    for (const QByteArray& line : box.sent) {
        EXPECT_FALSE(line.contains("wrong")) << line.toStdString();
        EXPECT_FALSE(line.contains(QByteArray("wrong").toBase64())) << line.toStdString();
    }
}

TEST(MailServiceConnection, OperationsRunOneAfterAnotherAndAFailureBlocksNothing)
{
    DovecotMailbox box;
    box.server.save(box.credentials.email, rawMessage(QStringLiteral("first")));
    QStringList finished;
    // The lambdas are named locals because a coroutine lambda reads its captures through the
    // closure object, which must still exist when the coroutine resumes.
    auto failing = [&]() -> QCoro::Task<> {
        try {
            const MailFolderSnapshot ignored = co_await box.service->fetchFolder(
                withPassword(box.credentials, QStringLiteral("wrong")), MailFolder::inbox, 1, std::nullopt);
            Q_UNUSED(ignored);
            finished.append(QStringLiteral("first succeeded"));
        } catch (const MailServiceException& error) {
            finished.append(QStringLiteral("first: ") + error.message());
        }
    };
    auto succeeding = [&]() -> QCoro::Task<qint64> {
        const MailFolderSnapshot snapshot
            = co_await box.service->fetchFolder(box.credentials, MailFolder::inbox, 1, std::nullopt);
        finished.append(QStringLiteral("second"));
        co_return snapshot.totalMessages;
    };
    // QCoro tasks start running when called, so both operations are handed to the service before
    // either is awaited. The second one is therefore waiting while the first one fails.
    QCoro::Task<> first = failing();
    QCoro::Task<qint64> second = succeeding();
    await(std::move(first));
    EXPECT_EQ(await(std::move(second)), 1);
    // The order of the entries proves the queueing: the failure is reported before the second
    // fetch completes, and that fetch still succeeds.
    EXPECT_EQ(finished, (QStringList { QStringLiteral("first: ") + kLoginFailed, QStringLiteral("second") }));
}

TEST(MailServiceConnection, SameCredentialsReuseTheConnectionAndAChangedPasswordOpensANewOne)
{
    DovecotMailbox box;
    const MailFolderSnapshot first
        = await(box.service->fetchFolder(box.credentials, MailFolder::inbox, 1, std::nullopt));
    // Another folder with the same credentials: the count below stays at 1, so changing folders
    // needs no new login.
    const MailFolderSnapshot again
        = await(box.service->fetchFolder(box.credentials, MailFolder::sent, 1, std::nullopt));
    EXPECT_EQ(box.sentCount("AUTHENTICATE"), 1);
    EXPECT_EQ(first.accountEmail, box.credentials.email);
    EXPECT_EQ(again.folder, MailFolder::sent);

    const MailAccessCredentials changed = withPassword(box.credentials, QStringLiteral("new secret"));
    // The server must learn the new password first, or the fetch below would fail at login instead
    // of showing a reconnect.
    box.server.setUser(changed.email, changed.password);
    const MailFolderSnapshot afterChange = await(box.service->fetchFolder(changed, MailFolder::inbox, 1, std::nullopt));
    Q_UNUSED(afterChange);
    EXPECT_EQ(box.sentCount("AUTHENTICATE"), 2);
    EXPECT_EQ(box.sentCount("LOGOUT"), 1) << "the old connection is closed";
}

TEST(MailServiceConnection, CloseDuringAConnectFailsTheWaitingOperation)
{
    DovecotMailbox box;
    QCoro::Task<MailFolderSnapshot> fetching
        = box.service->fetchFolder(box.credentials, MailFolder::inbox, 1, std::nullopt);
    // Turns the event loop just long enough for the connect to begin but not to reach the login;
    // the AUTHENTICATE count of 0 below depends on that.
    spin(1ms); // the connect has started
    // Started but not yet awaited, so that the pending fetch is seen to fail because of the close
    // and not after it has been given up.
    QCoro::Task<> closing = box.service->close();
    const auto error = errorOf<MailServiceException>(std::move(fetching));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), QStringLiteral("邮箱连接已关闭，请重试。"));
    await(std::move(closing));
    EXPECT_EQ(box.sentCount("AUTHENTICATE"), 0);
    // Still usable: the next operation connects again.
    EXPECT_EQ(await(box.service->fetchFolder(box.credentials, MailFolder::inbox, 1, std::nullopt)).totalMessages, 0);
}

TEST(MailServiceConnection, AServerKilledMidOperationGivesTheReconnectMessageAndTheNextOperationConnectsAnew)
{
    // Makes the kill happen once. Without it the SELECT of the second fetch would bring down the
    // restarted server too.
    bool killOnSelect = true;
    // The trace has to be in the options before the mailbox exists, so the pointer is filled in
    // afterwards. It is read at a SELECT, which comes after the first fetch begins.
    TestDovecot* server = nullptr;
    IoMailService::Options options;
    options.imapTrace = [&](const QByteArray& line) {
        if (killOnSelect && line.contains(" SELECT ")) {
            killOnSelect = false;
            server->kill();
        }
    };
    DovecotMailbox box({}, options);
    server = &box.server;
    const auto error
        = errorOf<MailServiceException>(box.service->fetchFolder(box.credentials, MailFolder::inbox, 1, std::nullopt));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), QStringLiteral("邮箱连接中断，正在重新建立连接。"));
    EXPECT_TRUE(error->retryable());

    // The service keeps the port it was given at construction, so the restarted server has to be
    // reachable there for the next fetch to work.
    box.server.restart();
    box.server.save(box.credentials.email, rawMessage(QStringLiteral("after restart")));
    const MailFolderSnapshot snapshot
        = await(box.service->fetchFolder(box.credentials, MailFolder::inbox, 1, std::nullopt));
    EXPECT_EQ(snapshot.totalMessages, 1);
    // One login before the kill and one after the restart.
    EXPECT_EQ(box.sentCount("AUTHENTICATE"), 2);
}

TEST(MailServiceConnection, AnUnreachableServerGivesTheRetryableConnectMessage)
{
    // Declared before the service so that the port stays reserved until the service is gone.
    const RefusingLoopbackPort refusing;
    // A port of 0 means the reservation failed, and the rest of the test would then prove nothing.
    ASSERT_NE(refusing.port(), 0);
    IoMailService::Options options;
    options.imapHost = QStringLiteral("127.0.0.1");
    options.imapPort = refusing.port();
    IoMailService service(options);
    const auto error = errorOf<MailServiceException>(
        service.fetchFolder(MailAccessCredentials::fromUserId(QStringLiteral("alice"), QStringLiteral("x")),
            MailFolder::inbox, 1, std::nullopt));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), QStringLiteral("邮箱服务器连接失败，请检查网络后重试。"));
    EXPECT_TRUE(error->retryable());
}

// The name becomes the test's suffix, so it may hold only letters, digits and underscores. The
// identity is a function so that certificates are issued when the test body runs, not while the
// parameter list is being built.
struct CertificateCase {
    const char* name;
    std::function<TestIdentity()> identity;
};

class MailServiceCertificates : public ::testing::TestWithParam<CertificateCase> { };

TEST_P(MailServiceCertificates, ARejectedCertificateFailsBeforeCredentialsAreSent)
{
    TestDovecot::Options serverOptions;
    serverOptions.identity = GetParam().identity();
    DovecotMailbox box(serverOptions);
    const auto error
        = errorOf<MailServiceException>(box.service->fetchFolder(box.credentials, MailFolder::inbox, 1, std::nullopt));
    ASSERT_TRUE(error);
    // The same text as for a refused connection: a caller cannot tell a certificate failure from
    // an unreachable server by the message.
    EXPECT_EQ(error->message(), QStringLiteral("邮箱服务器连接失败，请检查网络后重试。"));
    EXPECT_TRUE(box.sent.isEmpty()) << "nothing, let alone AUTHENTICATE, goes to an unverified server";
}

// Each case breaks one thing. The first has the shared authority but a foreign host name; the
// second has the default names but an authority of its own.
INSTANTIATE_TEST_SUITE_P(Tls, MailServiceCertificates,
    ::testing::Values(CertificateCase { "AnotherHost",
                          [] {
                              return TestCertificateAuthority::shared().issueServerIdentity(
                                  QStringLiteral("mail.elsewhere.test"), { QStringLiteral("DNS:mail.elsewhere.test") });
                          } },
        CertificateCase { "UntrustedAuthority",
            [] {
                static const TestCertificateAuthority stranger(QStringLiteral("Stranger CA"));
                return stranger.issueServerIdentity(
                    QStringLiteral("localhost"), TestCertificateAuthority::defaultSubjectAltNames());
            } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MailServiceMonitoring, MonitoringPausesForEveryOperationAndResumesAfterIt)
{
    // Set once the mailbox is built; the trace reads it only at a FETCH or at the SELECT of the
    // sent folder, and both belong to the fetches below.
    IoMailService* service = nullptr;
    QList<bool> monitoringDuringFetch;
    IoMailService::Options options;
    options.imapTrace = [&](const QByteArray& line) {
        // Samples the state while a fetch is under way. A SELECT of the inbox does not match, so
        // starting to monitor adds no entry that way.
        if (line.contains(" FETCH ") || line.contains(" SELECT \"Sent Messages\"")) {
            monitoringDuringFetch.append(service->isClientMonitoring());
        }
    };
    DovecotMailbox box({}, options);
    service = box.service.get();
    box.server.save(box.credentials.email, rawMessage(QStringLiteral("one")));
    await(box.service->startInboxMonitoring(box.credentials));
    EXPECT_TRUE(box.service->isClientMonitoring());

    const MailFolderSnapshot snapshot
        = await(box.service->fetchFolder(box.credentials, MailFolder::inbox, 1, std::nullopt));
    EXPECT_EQ(snapshot.messages.size(), 1);
    // Checked with no waiting in between: monitoring has to be back by the time the operation's
    // result is delivered.
    EXPECT_TRUE(box.service->isClientMonitoring());

    // A failing operation (page 2 needs the folder's identity) resumes monitoring too.
    const auto error
        = errorOf<MailServiceException>(box.service->fetchFolder(box.credentials, MailFolder::sent, 2, std::nullopt));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), QStringLiteral("已发送身份不可用，请刷新后重试。"));
    EXPECT_TRUE(box.service->isClientMonitoring());

    // One entry for the FETCH of the inbox and one for the SELECT of the sent folder, both taken
    // while monitoring was paused.
    EXPECT_EQ(monitoringDuringFetch, (QList<bool> { false, false }));
    // One IDLE from the start plus one after each of the two operations gives 3. Each operation
    // ended the IDLE before it, which gives 2 DONE lines, and the third IDLE is still open here.
    EXPECT_EQ(box.sentCount("IDLE"), 3);
    EXPECT_EQ(box.sentCount("DONE"), 2);

    await(box.service->stopInboxMonitoring());
    EXPECT_FALSE(box.service->isClientMonitoring());
    // Ends the session before the server's log of it is read.
    await(box.service->close());
    expectNoCommandDuringIdle(box.server.rawlogInput());
}

// With idle set the server offers IDLE and the client must use it; otherwise the client has to
// fall back to polling with NOOP.
struct ArrivalCase {
    const char* name;
    bool idle;
};

class MailServiceArrivals : public ::testing::TestWithParam<ArrivalCase> { };

TEST_P(MailServiceArrivals, AMessageSavedWhileMonitoringGivesOneEvent)
{
    TestDovecot::Options serverOptions;
    serverOptions.idleAndMove = GetParam().idle;
    IoMailService::Options options;
    // Short enough for several polls to fit into the waits below; the Idle case sends no NOOP, so
    // there it makes no difference.
    options.pollInterval = 200ms;
    DovecotMailbox box(serverOptions, options);
    QSignalSpy changes(box.service.get(), &MailService::inboxChanges);
    await(box.service->startInboxMonitoring(box.credentials));
    // Longer than one poll interval, so a first poll that wrongly reported the existing state as a
    // change would show up.
    spin(300ms);
    EXPECT_EQ(changes.count(), 0);

    box.server.save(box.credentials.email, rawMessage(QStringLiteral("new")));
    EXPECT_TRUE(waitUntil([&] { return changes.count() >= 1; }, 10s));
    // Room for about seven more polls at 200 ms, each of which could report the same message
    // again.
    spin(1500ms);
    EXPECT_EQ(changes.count(), 1);
    // Comparing two booleans checks both directions: the expected command was used and, in the
    // other case, was not used at all.
    EXPECT_EQ(box.sentCount("IDLE") > 0, GetParam().idle);
    EXPECT_EQ(box.sentCount("NOOP") > 0, !GetParam().idle);
}

INSTANTIATE_TEST_SUITE_P(Monitoring, MailServiceArrivals,
    ::testing::Values(ArrivalCase { "Idle", true }, ArrivalCase { "Polling", false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MailServiceMonitoring, AKickedConnectionComesBackAndReportsChanges)
{
    DovecotMailbox box;
    QSignalSpy changes(box.service.get(), &MailService::inboxChanges);
    await(box.service->startInboxMonitoring(box.credentials));

    // Cuts the connection while the server keeps running, so the client can log in again straight
    // away.
    box.server.kick(box.credentials.email);
    EXPECT_TRUE(waitUntil([&] { return changes.count() >= 1; }, 10s)) << "the re-established connection is reported";
    // The first login and the one after the kick. The count is checked again at the end to show
    // that the fetch did not open a third connection.
    EXPECT_EQ(box.sentCount("AUTHENTICATE"), 2);
    EXPECT_TRUE(box.service->isClientMonitoring());

    box.server.save(box.credentials.email, rawMessage(QStringLiteral("after kick")));
    EXPECT_TRUE(waitUntil([&] { return changes.count() >= 2; }, 10s));
    // Leaves time for a surplus event before the exact count is checked.
    spin(500ms);
    EXPECT_EQ(changes.count(), 2);

    // An operation afterwards uses the reconnected session.
    EXPECT_EQ(await(box.service->fetchFolder(box.credentials, MailFolder::inbox, 1, std::nullopt)).totalMessages, 1);
    EXPECT_EQ(box.sentCount("AUTHENTICATE"), 2);
}

TEST(MailServiceMonitoring, AServerThatStaysDownIsRetriedWithGrowingWaitsUntilAnOperationTakesOver)
{
    // Shared with the service, so the test can read the recorded waits while the retries are still
    // going on.
    auto delay = std::make_shared<RecordingDelayWithPause>();
    IoMailService::Options options;
    options.delay = delay;
    DovecotMailbox box({}, options);
    await(box.service->startInboxMonitoring(box.credentials));
    box.server.kill();
    EXPECT_TRUE(waitUntil([&] { return delay->waits.size() >= 4; }, 10s));
    // The first wait is the 50 ms that DovecotMailbox fills in, and each later one doubles it.
    // Only the first four are compared because more may have been added by now.
    EXPECT_EQ(delay->waits.mid(0, 4), (QList<std::chrono::milliseconds> { 50ms, 100ms, 200ms, 400ms }));
    EXPECT_TRUE(box.service->isClientMonitoring()) << "a retrying client still counts as monitoring";

    box.server.restart();
    const MailFolderSnapshot snapshot
        = await(box.service->fetchFolder(box.credentials, MailFolder::inbox, 1, std::nullopt));
    EXPECT_EQ(snapshot.totalMessages, 0);
    EXPECT_TRUE(waitUntil([&] { return box.service->isClientMonitoring(); }, 5s));
    // A retry loop that was still alive would add an entry roughly every 10 ms, so 300 ms without
    // a new one shows that it has stopped.
    const qsizetype waitsAfter = delay->waits.size();
    spin(300ms);
    EXPECT_EQ(delay->waits.size(), waitsAfter) << "the operation ended the retries";
}

} // namespace
} // namespace orvu::test
