/*
 * Runs real mail servers for tests on loopback ports: Dovecot for IMAP over TLS, and a Python sink
 * that takes mail over SMTP and appends each delivery to a file as a line of JSON. Each object
 * keeps its certificate, key and logs in a temporary folder of its own, and its constructor
 * returns once the process is ready, trying another port if the first was taken. Tests then
 * connect over the network, while the helper methods write or read the files that the processes
 * share with them. Setup problems surface as std::runtime_error, with the server's log in the text
 * where there is one.
 */
#include "fakes/mail_test_servers.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <chrono>
#include <csignal>
#include <stdexcept>
#include <thread>

#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

#ifndef ORVU_AIOSMTPD_PYTHON
// A build may name another interpreter; whichever is used must be able to import aiosmtpd, which
// the sink script needs.
#define ORVU_AIOSMTPD_PYTHON "/usr/bin/python3"
#endif

namespace orvu::test {

namespace {

// How often a server picks another free port when the one it picked was taken before it bound.
constexpr int kPortAttempts = 5;

// Being noreturn, it lets callers end a branch with it and return no value there.
[[noreturn]] void fail(const QString& what) { throw std::runtime_error(what.toStdString()); }

// Replaces the whole content. A short write counts as a failure just like a file that can't be
// opened.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        fail(QStringLiteral("cannot write ") + path);
    }
}

// A file that can't be opened reads as empty. The polling code relies on this: it looks for pid
// files, logs and the READY line before the server has created them.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The server's own certificate comes first and its issuers follow, the order a TLS server expects
// in a chain file.
QByteArray identityCertificatePem(const TestIdentity& identity)
{
    QByteArray pem = identity.certificate.toPem();
    for (const QSslCertificate& issuer : identity.chain) {
        pem += issuer.toPem();
    }
    return pem;
}

// Signal 0 delivers nothing and only checks that the pid can be signalled. The pid > 0 test has to
// come first, because kill() takes 0 as the caller's whole process group and negative values as
// other groups.
bool processAlive(qint64 pid) { return pid > 0 && ::kill(pid_t(pid), 0) == 0; }

// Every descendant of a process, found through /proc.
QList<qint64> descendantsOf(qint64 root)
{
    // One pass over /proc maps each pid to its parent, then a breadth-first walk follows the map.
    // With root 100, 101 started by 100 and 102 started by 101, the frontier goes 100, 101, 102
    // and the result is 101, 102. The root itself is left out, and processes started after the
    // pass are not seen.
    QList<qint64> found;
    QList<qint64> frontier { root };
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QHash<qint64, qint64> parents;
    for (const QString& entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        // Folders such as /proc/sys don't have a number for a name and are not processes.
        if (!ok) {
            continue;
        }
        const QByteArray stat = readFile(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        // The command name stands in parentheses and may itself contain spaces or ')', so the
        // fixed fields are counted from the last one. A process that ended since the listing reads
        // as empty and is skipped here.
        const qsizetype close = stat.lastIndexOf(')');
        if (close < 0) {
            continue;
        }
        // For "42 (a) b) S 7 ..." this leaves "S 7 ...": field 0 is the state and field 1 the
        // parent's pid, here 7.
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() > 1) {
            parents.insert(pid, fields[1].toLongLong());
        }
    }
    while (!frontier.isEmpty()) {
        const qint64 parent = frontier.takeFirst();
        for (auto it = parents.cbegin(); it != parents.cend(); ++it) {
            if (it.value() == parent) {
                found.append(it.key());
                frontier.append(it.key());
            }
        }
    }
    return found;
}

// Tests the condition before looking at the clock, so it runs at least once even with a limit of
// zero. The limit is checked only between calls, so a condition that blocks can overrun it. The
// steady clock keeps changes to the system time out of the count.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Runs a program to its end and returns what it wrote to standard output. Not starting within 10
// s, not finishing within 30 s, a crash and a non-zero exit code all throw, so a returned value
// means success.
QByteArray runProcess(const QString& program, const QStringList& arguments, const QByteArray& input = {})
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) {
        fail(program + QStringLiteral(" did not start"));
    }
    if (!input.isEmpty()) {
        process.write(input);
    }
    // Marks the end of the input. A program that reads to the end, as "doveadm save" does with a
    // message, would otherwise wait until the time limit.
    process.closeWriteChannel();
    if (!process.waitForFinished(30000)) {
        process.kill();
        // Collects the killed process before the QProcess object is destroyed.
        process.waitForFinished();
        fail(program + QStringLiteral(" did not finish"));
    }
    // The exit code means something only after a normal exit, so the status is tested first.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        fail(program + u' ' + arguments.join(u' ') + QStringLiteral(" failed: ")
            + QString::fromUtf8(process.readAllStandardError()));
    }
    return process.readAllStandardOutput();
}

// The static userdb's owner: nobody when we are root (Dovecot never delivers as root), else us.
struct MailOwner {
    // The configuration's userdb line takes the two names, while chown() takes the numeric ids.
    QString user;
    QString group;
    uid_t uid;
    gid_t gid;
};

MailOwner mailOwner()
{
    if (geteuid() == 0) {
        const passwd* pw = getpwnam("nobody");
        const group* gr = getgrnam("nogroup");
        if (!pw || !gr) {
            fail(QStringLiteral("no nobody/nogroup"));
        }
        return { QStringLiteral("nobody"), QStringLiteral("nogroup"), pw->pw_uid, gr->gr_gid };
    }
    const passwd* pw = getpwuid(geteuid());
    const group* gr = getgrgid(getegid());
    if (!pw || !gr) {
        fail(QStringLiteral("unknown user"));
    }
    // The passwd and group records lie in storage that later lookups may overwrite, so the names
    // are copied out at once.
    return { QString::fromLocal8Bit(pw->pw_name), QString::fromLocal8Bit(gr->gr_name), pw->pw_uid, gr->gr_gid };
}

// Run as root, Dovecot's own processes run as its users, which must reach the instance's files
// through every folder above them: a private TMPDIR (the demo keeps everything in its own 0700
// scratch folder) would hide them, and every user lookup would fail. /tmp is open to them.
QString dovecotFolderTemplate()
{
    const QString base = geteuid() == 0 ? QStringLiteral("/tmp") : QDir::tempPath();
    return base + QStringLiteral("/orvu-dovecot-XXXXXX");
}

// Changes the owner of this one path and of nothing below it; the callers pass newly made folders
// or single files. Without root there is nothing to do, as the files already belong to the user
// the mail processes run as.
void chownTree(const QString& path, const MailOwner& owner)
{
    if (geteuid() != 0) {
        return;
    }
    if (::chown(QFile::encodeName(path).constData(), owner.uid, owner.gid) != 0) {
        fail(QStringLiteral("chown failed for ") + path);
    }
}

// The six arguments must keep the order in which TestSmtpSink passes them. READY is printed once
// the controller has started, and flushed because output to a file is buffered and the constructor
// is waiting for that word. The message travels as base64, so its exact bytes survive JSON, and
// json.dumps escapes line breaks, which keeps each delivery on one line. "login" stays empty for a
// session that did not authenticate with PLAIN and the expected credentials.
const char* const kSinkScript = R"PY(
import base64, json, ssl, sys, time
from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult

port, cert, key, login, password, out = sys.argv[1:7]

class Authenticator:
    def __call__(self, server, session, envelope, mechanism, auth_data):
        user = auth_data.login.decode("utf-8", "replace")
        ok = mechanism == "PLAIN" and user == login and auth_data.password.decode("utf-8", "replace") == password
        if ok:
            session.orvu_login = user
        return AuthResult(success=ok, handled=False)

class Sink:
    async def handle_DATA(self, server, session, envelope):
        record = {
            "login": getattr(session, "orvu_login", ""),
            "from": envelope.mail_from,
            "rcpt": list(envelope.rcpt_tos),
            "data": base64.b64encode(envelope.original_content).decode("ascii"),
        }
        with open(out, "a") as f:
            f.write(json.dumps(record) + "\n")
        return "250 OK"

context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
context.load_cert_chain(cert, key)
controller = Controller(Sink(), hostname="127.0.0.1", port=int(port), ssl_context=context,
                        authenticator=Authenticator(), auth_require_tls=False, decode_data=False,
                        server_hostname="localhost")
controller.start()
print("READY", flush=True)
try:
    while True:
        time.sleep(3600)
finally:
    controller.stop()
)PY";

} // namespace

// Port 0 lets the system choose. The listening socket closes on return, which frees the number for
// the server about to start.
quint16 freeLoopbackPort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        fail(QStringLiteral("no free port"));
    }
    return server.serverPort();
}

TestDovecot::TestDovecot()
    : TestDovecot(Options {})
{
}

TestDovecot::TestDovecot(Options options)
    : _options(std::move(options))
    , _dir(dovecotFolderTemplate())
{
    if (!_dir.isValid()) {
        fail(QStringLiteral("no temporary directory"));
    }
    const MailOwner owner = mailOwner();
    // Dovecot's processes run as other users: they must reach the files inside.
    QFile::setPermissions(_dir.path(),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
            | QFile::ExeOther);
    for (const char* sub : { "base", "state", "home", "rawlog" }) {
        QDir(_dir.path()).mkpath(QString::fromLatin1(sub));
    }
    // Mail processes run as this owner and create the maildirs and session logs in these two
    // folders, so under root the folders must be handed over before the first start.
    chownTree(_path(QStringLiteral("home")), owner);
    chownTree(_path(QStringLiteral("rawlog")), owner);
    writeFile(_path(QStringLiteral("cert.pem")), identityCertificatePem(_options.identity));
    writeFile(_path(QStringLiteral("key.pem")), _options.identity.privateKey.toPem());
    // An empty user file lets Dovecot start, but no login succeeds until setUser() adds one.
    writeFile(_path(QStringLiteral("passwd")), {});
    // A free port is only free until another process running at the same time binds it: a
    // port taken before Dovecot listens is replaced by another.
    for (int attempt = 1;; ++attempt) {
        _port = freeLoopbackPort();
        // The port is part of the configuration, so each attempt writes the file anew.
        _writeConfig();
        // With five attempts, the first four may return false and go round again. The fifth is
        // told that no other port follows, so it throws instead and the loop can't run on.
        if (_start(attempt < kPortAttempts)) {
            break;
        }
    }
}

TestDovecot::~TestDovecot() { _stop(); }

QString TestDovecot::_path(const QString& name) const { return _dir.filePath(name); }

// Builds dovecot.conf from the options and the current port. Every path it writes to lies in this
// object's folder, so several instances can run side by side. Dovecot reads the result at the next
// _start().
void TestDovecot::_writeConfig()
{
    const MailOwner owner = mailOwner();
    const bool root = geteuid() == 0;
    QByteArray conf;
    auto line = [&](const QString& text) { conf += text.toUtf8() + '\n'; };
    line(QStringLiteral("base_dir = ") + _path(QStringLiteral("base")));
    line(QStringLiteral("state_dir = ") + _path(QStringLiteral("state")));
    line(QStringLiteral("log_path = ") + _path(QStringLiteral("dovecot.log")));
    line(QStringLiteral("listen = 127.0.0.1"));
    line(QStringLiteral("protocols = imap"));
    line(QStringLiteral("ssl = required"));
    // The "<" makes Dovecot load the value from the file instead of taking the path as the value.
    line(QStringLiteral("ssl_cert = <") + _path(QStringLiteral("cert.pem")));
    line(QStringLiteral("ssl_key = <") + _path(QStringLiteral("key.pem")));
    line(QStringLiteral("ssl_dh = </usr/share/dovecot/dh.pem"));
    line(QStringLiteral("disable_plaintext_auth = yes"));
    line(QStringLiteral("auth_mechanisms = plain"));
    // A wrong password is answered at once rather than after Dovecot's usual delay, and the next
    // setting has an idle client told of new mail within about a second.
    line(QStringLiteral("auth_failure_delay = 0 secs"));
    line(QStringLiteral("imap_idle_notify_interval = 1 secs"));
    line(QStringLiteral("mail_fsync = never"));
    // Root can switch to Dovecot's own accounts. An ordinary user can't, so every role falls to
    // that user, whose uid is also set as the lowest one allowed, since Dovecot refuses mail users
    // below that bound.
    if (root) {
        line(QStringLiteral("default_internal_user = dovecot"));
        line(QStringLiteral("default_login_user = dovenull"));
    } else {
        line(QStringLiteral("default_internal_user = ") + owner.user);
        line(QStringLiteral("default_login_user = ") + owner.user);
        line(QStringLiteral("first_valid_uid = ") + QString::number(owner.uid));
    }
    // The list replaces the one Dovecot would announce. IDLE and MOVE are absent from it, so a
    // client that goes by the announced capabilities has to do without them.
    if (!_options.idleAndMove) {
        line(QStringLiteral("imap_capability = IMAP4rev1 SASL-IR LOGIN-REFERRALS ID ENABLE SORT NAMESPACE UIDPLUS "
                            "CHILDREN LIST-EXTENDED UNSELECT CONDSTORE LITERAL+ SPECIAL-USE"));
    }
    line(QStringLiteral("passdb {"));
    line(QStringLiteral("  driver = passwd-file"));
    // The whole login, including any domain part, is the key in the user file, which is how
    // setUser() writes it.
    line(QStringLiteral("  args = scheme=PLAIN username_format=%u ") + _path(QStringLiteral("passwd")));
    line(QStringLiteral("}"));
    line(QStringLiteral("userdb {"));
    line(QStringLiteral("  driver = static"));
    // Each login gets its own home folder. Together with mail_location below, this gives
    // home/<login>/Maildir, a path that fillInbox() builds by hand, so the two must change
    // together.
    line(QStringLiteral("  args = uid=") + owner.user + QStringLiteral(" gid=") + owner.group + QStringLiteral(" home=")
        + _path(QStringLiteral("home")) + QStringLiteral("/%u"));
    line(QStringLiteral("}"));
    line(QStringLiteral("mail_location = maildir:~/Maildir"));
    line(QStringLiteral("namespace inbox {"));
    line(QStringLiteral("  inbox = yes"));
    line(QStringLiteral("  separator = /"));
    // Names with a space carry their own quotes, as the configuration syntax requires. With "auto
    // = subscribe" the three mailboxes exist and are subscribed for each login without a test
    // creating them.
    for (const auto& [name, use] : { std::pair { "Drafts", "\\Drafts" }, std::pair { "\"Sent Messages\"", "\\Sent" },
             std::pair { "\"Deleted Messages\"", "\\Trash" } }) {
        line(QStringLiteral("  mailbox ") + QString::fromLatin1(name) + QStringLiteral(" {"));
        line(QStringLiteral("    special_use = ") + QString::fromLatin1(use));
        line(QStringLiteral("    auto = subscribe"));
        line(QStringLiteral("  }"));
    }
    line(QStringLiteral("}"));
    line(QStringLiteral("service imap-login {"));
    line(QStringLiteral("  inet_listener imap {"));
    // Port 0 turns the plain IMAP listener off, leaving the TLS one below as the way in.
    line(QStringLiteral("    port = 0"));
    line(QStringLiteral("  }"));
    line(QStringLiteral("  inet_listener imaps {"));
    line(QStringLiteral("    port = ") + QString::number(_port));
    line(QStringLiteral("    ssl = yes"));
    line(QStringLiteral("  }"));
    line(QStringLiteral("}"));
    line(QStringLiteral("service anvil {"));
    // A chroot needs root rights; the empty value lets this service start for an ordinary user as
    // well.
    line(QStringLiteral("  chroot ="));
    line(QStringLiteral("}"));
    line(QStringLiteral("protocol imap {"));
    line(QStringLiteral("  rawlog_dir = ") + _path(QStringLiteral("rawlog")));
    line(QStringLiteral("}"));
    // Zero or less leaves the quota plugin out, so it sets no size limit.
    if (_options.maxMailSize > 0) {
        // The quota plugin's size limit is the one refusal every APPEND path meets.
        line(QStringLiteral("mail_plugins = $mail_plugins quota"));
        line(QStringLiteral("plugin {"));
        line(QStringLiteral("  quota = count:User quota"));
        line(QStringLiteral("  quota_vsizes = yes"));
        line(QStringLiteral("  quota_max_mail_size = ") + QString::number(_options.maxMailSize));
        line(QStringLiteral("}"));
    }
    writeFile(_path(QStringLiteral("dovecot.conf")), conf);
}

// Starts Dovecot with the current configuration and returns true once it accepts connections.
// False means just one thing: the port was taken and the caller can offer another. Any other
// failure throws, with the start output and the log.
bool TestDovecot::_start(bool anotherPortMayFollow)
{
    // kill() gives Dovecot no chance to remove its pid file. Left in place, the old file would
    // satisfy the wait below with the pid of a dead process.
    QFile::remove(_path(QStringLiteral("base/master.pid")));
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(_path(QStringLiteral("start.out")));
    // Both streams share one file, and Append keeps the opening for errors from emptying it. The
    // output file itself is truncated on each start, so the text searched below belongs to this
    // attempt alone.
    process.setStandardErrorFile(_path(QStringLiteral("start.out")), QIODevice::Append);
    process.start(QStringLiteral("/usr/sbin/dovecot"), { QStringLiteral("-c"), _path(QStringLiteral("dovecot.conf")) });
    // The started command puts the master into the background and then ends, so a finish with code
    // 0 is the normal case here.
    if (!process.waitForFinished(20000) || process.exitCode() != 0) {
        const QByteArray output = readFile(_path(QStringLiteral("start.out")));
        // A command still running after 20 s is a hang rather than a taken port, hence the check
        // that it has ended.
        if (anotherPortMayFollow && process.state() == QProcess::NotRunning
            && output.contains("Address already in use")) {
            return false;
        }
        fail(QStringLiteral("dovecot did not start: ") + QString::fromUtf8(output) + logText());
    }
    const QString pidFile = _path(QStringLiteral("base/master.pid"));
    // The file can exist before the pid is in it, so its content is tested too.
    if (!waitFor([&] { return QFile::exists(pidFile) && !readFile(pidFile).trimmed().isEmpty(); },
            std::chrono::seconds(10))) {
        fail(QStringLiteral("dovecot wrote no pid file: ") + logText());
    }
    // The pid has to come from the file: the process started above has already ended, and the
    // master is a different one.
    _masterPid = readFile(pidFile).trimmed().toLongLong();
    // Listening once a connection is accepted.
    const bool listening = waitFor(
        [&] {
            // Each poll uses a new socket, waits at most 200 ms and drops the connection without a
            // TLS handshake.
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, _port);
            const bool ok = probe.waitForConnected(200);
            probe.abort();
            return ok;
        },
        std::chrono::seconds(10));
    if (!listening) {
        fail(QStringLiteral("dovecot does not listen: ") + logText());
    }
    return true;
}

// A clean shutdown waits seconds for its children; nothing of a test server needs one.
void TestDovecot::_stop() { kill(); }

void TestDovecot::kill()
{
    if (!processAlive(_masterPid)) {
        return;
    }
    // The descendants are listed while the master still lives, because its children get a new
    // parent once it is gone and could no longer be found from its pid. The master is killed
    // first, so it can't start replacements for the children killed after it.
    const QList<qint64> children = descendantsOf(_masterPid);
    ::kill(pid_t(_masterPid), SIGKILL);
    for (const qint64 child : children) {
        ::kill(pid_t(child), SIGKILL);
    }
    waitFor([&] { return !processAlive(_masterPid); }, std::chrono::seconds(5));
    // Makes a second call, such as the destructor's after a test's own kill(), return at once.
    _masterPid = 0;
}

// Folder, configuration and port stay the same, so users and mail survive and clients can
// reconnect to the same address. Since no other port may follow, _start() either returns true or
// throws, and its result can be dropped.
void TestDovecot::restart()
{
    _stop();
    (void)_start(false);
}

// Adds a login or changes its password by rewriting the user file, keeping the other entries. For
// login "tea" and password "p" the line is "tea:{PLAIN}p".
void TestDovecot::setUser(const QString& login, const QString& password)
{
    QByteArray passwd;
    bool replaced = false;
    for (const QByteArray& entry : readFile(_path(QStringLiteral("passwd"))).split('\n')) {
        if (entry.isEmpty()) {
            continue;
        }
        // The colon is part of the comparison, so "tea" does not match the entry of "teacher".
        if (entry.startsWith(login.toUtf8() + ':')) {
            passwd += login.toUtf8() + ":{PLAIN}" + password.toUtf8() + '\n';
            replaced = true;
        } else {
            passwd += entry + '\n';
        }
    }
    if (!replaced) {
        passwd += login.toUtf8() + ":{PLAIN}" + password.toUtf8() + '\n';
    }
    // Rewritten in place under a new modification time, so Dovecot reads it again.
    std::this_thread::sleep_for(std::chrono::milliseconds(replaced ? 1100 : 0));
    // After a replacement the 1.1 s wait puts this write in a later whole second than the previous
    // one, so even a timestamp kept in seconds differs.
    writeFile(_path(QStringLiteral("passwd")), passwd);
}

// Passing this instance's configuration makes the command act on this server and not on one
// installed on the machine. A failing command throws.
QByteArray TestDovecot::doveadm(const QStringList& arguments)
{
    return runProcess(QStringLiteral("/usr/bin/doveadm"),
        QStringList { QStringLiteral("-c"), _path(QStringLiteral("dovecot.conf")) } + arguments);
}

// Stores one message as if delivered, without an IMAP session. The message goes in through
// standard input, which doveadm() has no parameter for.
void TestDovecot::save(const QString& login, const QByteArray& message, const QString& mailbox)
{
    runProcess(QStringLiteral("/usr/bin/doveadm"),
        { QStringLiteral("-c"), _path(QStringLiteral("dovecot.conf")), QStringLiteral("save"), QStringLiteral("-u"),
            login, QStringLiteral("-m"), mailbox },
        message);
}

// Writes the messages straight into the maildir, which avoids one doveadm process per message.
// message(i) is called with 1 to count, and a count of zero leaves the inbox as it was.
void TestDovecot::fillInbox(const QString& login, int count, const std::function<QByteArray(int)>& message)
{
    // Dovecot creates the maildir as the mail owner; files written beside its own are readable to it.
    doveadm({ QStringLiteral("mailbox"), QStringLiteral("status"), QStringLiteral("-u"), login,
        QStringLiteral("messages"), QStringLiteral("INBOX") });
    const QString cur = _path(QStringLiteral("home/")) + login + QStringLiteral("/Maildir/cur/");
    if (!QDir(cur).exists()) {
        fail(QStringLiteral("no maildir at ") + cur);
    }
    const MailOwner owner = mailOwner();
    for (int i = 1; i <= count; ++i) {
        // For i = 1 the name is "1700000001.M1P1.orvu-test:2,". The rising numbers keep names
        // distinct within a call, and nothing after "2," means no flags, so the messages are
        // unread. A second call for the same login starts at 1 again and reuses the names.
        const QString file = cur + QStringLiteral("%1.M%2P1.orvu-test:2,").arg(1700000000 + i).arg(i);
        writeFile(file, message(i));
        chownTree(file, owner);
    }
    // Has Dovecot take in the new files now rather than when a client first opens the inbox.
    doveadm({ QStringLiteral("index"), QStringLiteral("-u"), login, QStringLiteral("INBOX") });
}

// Ends the login's open sessions while the server keeps running, unlike kill().
void TestDovecot::kick(const QString& login) { doveadm({ QStringLiteral("kick"), login }); }

// The ".in" files hold what clients sent. They are joined whole in name order, so commands of
// sessions that overlapped do not appear interleaved in time.
QByteArray TestDovecot::rawlogInput() const
{
    QDir dir(_path(QStringLiteral("rawlog")));
    QStringList files = dir.entryList({ QStringLiteral("*.in") }, QDir::Files, QDir::Name);
    QByteArray all;
    for (const QString& file : files) {
        all += readFile(dir.filePath(file));
    }
    return all;
}

QString TestDovecot::logText() const { return QString::fromUtf8(readFile(_path(QStringLiteral("dovecot.log")))); }

// Writes the script and key files, then starts the sink until one attempt reports READY.
// Everything the script needs is passed as arguments, so the credentials are fixed for the
// object's life.
TestSmtpSink::TestSmtpSink(QString login, QString password, TestIdentity identity)
{
    if (!_dir.isValid()) {
        fail(QStringLiteral("no temporary directory"));
    }
    writeFile(_dir.filePath(QStringLiteral("sink.py")), kSinkScript);
    writeFile(_dir.filePath(QStringLiteral("cert.pem")), identityCertificatePem(identity));
    writeFile(_dir.filePath(QStringLiteral("key.pem")), identity.privateKey.toPem());
    const auto ready = [&] { return readFile(_dir.filePath(QStringLiteral("sink.out"))).contains("READY"); };
    // As for Dovecot: a port another process bound first is replaced by another.
    for (int attempt = 1;; ++attempt) {
        _port = freeLoopbackPort();
        QProcess process;
        process.setProgram(QStringLiteral(ORVU_AIOSMTPD_PYTHON));
        process.setArguments({ _dir.filePath(QStringLiteral("sink.py")), QString::number(_port),
            _dir.filePath(QStringLiteral("cert.pem")), _dir.filePath(QStringLiteral("key.pem")), login, password,
            _dir.filePath(QStringLiteral("deliveries.jsonl")) });
        process.setStandardInputFile(QProcess::nullDevice());
        process.setStandardOutputFile(_dir.filePath(QStringLiteral("sink.out")));
        process.setStandardErrorFile(_dir.filePath(QStringLiteral("sink.err")));
        // Detached, the sink outlives the QProcess object, which goes away at the end of each
        // pass. From here on the stored pid is the only hold on it, and the destructor uses it.
        if (!process.startDetached(&_pid)) {
            fail(QStringLiteral("the SMTP sink did not start"));
        }
        // Waiting for either outcome means a sink that dies early is noticed at once and not after
        // 20 s.
        if (!waitFor([&] { return ready() || !processAlive(_pid); }, std::chrono::seconds(20))) {
            fail(QStringLiteral("the SMTP sink is not ready: ") + logText());
        }
        // The wait also ends when the process has died, so READY is checked again.
        if (ready()) {
            break;
        }
        // Only a taken port is worth another try. Any other early end, or the fifth failure in a
        // row, throws with the script's error output.
        if (attempt >= kPortAttempts || !logText().contains(QStringLiteral("already in use"), Qt::CaseInsensitive)) {
            fail(QStringLiteral("the SMTP sink ended before it was ready: ") + logText());
        }
    }
}

TestSmtpSink::~TestSmtpSink()
{
    // The sink gets SIGTERM first, and SIGKILL only if it is still there after 3 s.
    if (processAlive(_pid)) {
        ::kill(pid_t(_pid), SIGTERM);
        if (!waitFor([&] { return !processAlive(_pid); }, std::chrono::seconds(3))) {
            ::kill(pid_t(_pid), SIGKILL);
        }
    }
}

// Reads the file from the start on each call, so the result holds every delivery so far, in order
// of arrival. Before the first one the file does not exist and the list is empty.
QList<SinkDelivery> TestSmtpSink::deliveries() const
{
    QList<SinkDelivery> result;
    for (const QByteArray& entry : readFile(_dir.filePath(QStringLiteral("deliveries.jsonl"))).split('\n')) {
        // Each record ends with a line break, so the split leaves an empty last piece.
        if (entry.trimmed().isEmpty()) {
            continue;
        }
        const QJsonObject object = QJsonDocument::fromJson(entry).object();
        SinkDelivery delivery;
        delivery.login = object.value(QStringLiteral("login")).toString();
        delivery.mailFrom = object.value(QStringLiteral("from")).toString();
        // A message to several recipients is one delivery with several entries here.
        for (const QJsonValue& value : object.value(QStringLiteral("rcpt")).toArray()) {
            delivery.recipients.append(value.toString());
        }
        // Restores the message bytes exactly as the sink received them.
        delivery.data = QByteArray::fromBase64(object.value(QStringLiteral("data")).toString().toLatin1());
        result.append(delivery);
    }
    return result;
}

QString TestSmtpSink::logText() const { return QString::fromUtf8(readFile(_dir.filePath(QStringLiteral("sink.err")))); }

} // namespace orvu::test
