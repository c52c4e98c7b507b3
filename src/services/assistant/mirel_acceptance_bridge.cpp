/*
 * Serves a small HTTP interface on the loopback address through which a local harness runs
 * assistant turns. start() checks where the discovery file may go, listens on a free port, draws a
 * random token and publishes port and token in that file. Each accepted socket gets a
 * MirelAcceptanceConnection, which moves from head to body to running to done, hands a valid turn
 * to the runtime and closes after one answer. The bridge's _busy flag is shared by the connections
 * and admits one turn request at a time. close() ends the server and its connections and removes
 * the discovery file if it still carries this run's token.
 */
#include "services/assistant/mirel_acceptance_bridge.h"

#include "core/detach.h"
#include "core/failure_text.h"
#include "core/instant.h"
#include "models/assistant/assistant_logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QSet>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvu {

std::optional<MirelAcceptanceBridgeConfig> MirelAcceptanceBridgeConfig::fromArguments(
    const QStringList& arguments, const QProcessEnvironment& environment)
{
    // Nothing but the exact value "1" enables the bridge; the command-line option alone has no
    // effect.
    if (environment.value(QStringLiteral("MIREL_ACCEPTANCE_BRIDGE_ENABLED")) != QStringLiteral("1")) {
        return std::nullopt;
    }
    static const QString prefix = QStringLiteral("--mirel-acceptance-bridge=");
    QStringList options;
    for (const QString& argument : arguments) {
        if (argument.startsWith(prefix)) {
            const QString value = argument.mid(prefix.size()).trimmed();
            if (!value.isEmpty()) {
                options.append(value);
            }
        }
    }
    const QString fromEnvironment = environment.value(QStringLiteral("MIREL_ACCEPTANCE_DISCOVERY_FILE")).trimmed();
    QSet<QString> distinct(options.begin(), options.end());
    if (!fromEnvironment.isEmpty()) {
        distinct.insert(fromEnvironment);
    }
    // The option given twice is refused even when both values are equal, because options keeps
    // repeats. One option and an environment value that agree collapse to one entry in distinct
    // and are accepted; if they differ, the configuration is refused.
    if (options.size() > 1 || distinct.size() > 1) {
        return std::nullopt;
    }
    const QString path = distinct.isEmpty()
        ? QDir(QDir::tempPath()).filePath(QStringLiteral("orvu-mirel-acceptance.json"))
        : *distinct.begin();
    // A relative path would depend on the working directory of the process, so harness and
    // application could look in different places.
    if (!QFileInfo(path).isAbsolute()) {
        return std::nullopt;
    }
    return MirelAcceptanceBridgeConfig { path };
}

// ---- turn requests ----

namespace {

const QString kInvalidRequest = QStringLiteral("Mirel验收请求格式无效。");

MirelAcceptanceException invalidRequest()
{
    return MirelAcceptanceException(QStringLiteral("invalid_request"), kInvalidRequest, 400);
}

// Absent and null both mean "not given" and leave the default to the caller. Other types are
// refused instead of converted, so the string "true" throws.
std::optional<bool> optionalFlag(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return std::nullopt;
    }
    if (!it->is_boolean()) {
        throw invalidRequest();
    }
    return it->get<bool>();
}

} // namespace

MirelAcceptanceTurnRequest MirelAcceptanceTurnRequest::fromJson(const Json& object)
{
    if (!object.is_object()) {
        throw MirelAcceptanceException(
            QStringLiteral("invalid_request"), QStringLiteral("Mirel验收请求必须是 JSON 对象。"), 400);
    }
    const auto prompt = object.find("prompt");
    if (prompt == object.end() || !prompt->is_string()) {
        throw invalidRequest();
    }
    const QString text = toQString(prompt->get<std::string>());
    const QString trimmed = text.trimmed();
    // The limit applies to the text before trimming and counts UTF-16 units: 3,990 letters
    // followed by 20 spaces make 4,010 and are refused, although the trimmed prompt would fit.
    if (trimmed.isEmpty() || text.size() > 4000) {
        throw invalidRequest();
    }
    MirelAcceptanceTurnRequest request;
    request.prompt = trimmed;
    request.newConversation = optionalFlag(object, "new_conversation").value_or(true);
    request.openUi = optionalFlag(object, "open_ui").value_or(true);
    const auto mode = object.find("thinking_mode");
    if (mode != object.end() && !mode->is_null()) {
        // The controller still reads the older words; the bridge takes only the current ones.
        const QString word = mode->is_string() ? toQString(mode->get<std::string>()) : QString();
        // A value that is not a string has become an empty word above and is refused here together
        // with unknown words. Absent or null skips the block and leaves thinkingMode at its
        // default.
        if (word != QLatin1String("low") && word != QLatin1String("medium") && word != QLatin1String("high")) {
            throw invalidRequest();
        }
        request.thinkingMode = word;
    }
    return request;
}

// ---- files ----

namespace {

QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Creates path, owner-only, failing when anything (a link included) is there already.
void writeNewFile(const QByteArray& path, const QByteArray& bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw OrvuError(QStringLiteral("无法创建文件：") + errnoText(errno));
    }
    qsizetype written = 0;
    // write() may take fewer bytes than asked. With 300 bytes and a first call that takes 200,
    // written becomes 200 and the next call offers the remaining 100.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        // A signal interrupted the call before anything was written, so the same bytes are offered
        // again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero counts as a failure too, otherwise the loop could spin without progress. errno is
        // copied first because close() and unlink() may overwrite it.
        if (n <= 0) {
            const int error = errno;
            ::close(fd);
            ::unlink(path.constData());
            throw OrvuError(QStringLiteral("无法写入文件：") + errnoText(error));
        }
        written += n;
    }
    // The data is flushed before the caller renames the file, so the final name does not come to
    // stand for contents that never reached the disk.
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(path.constData());
        throw OrvuError(QStringLiteral("无法写入文件：") + errnoText(error));
    }
    ::close(fd);
}

// Moves from onto to without replacing anything at to.
int renameNoReplace(const QByteArray& from, const QByteArray& to)
{
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    // EINVAL and ENOSYS mean that the flag or the call is not supported, and the hard link below
    // takes over. Other errors, such as EEXIST for a taken name, are final, and errno is left for
    // the caller to report.
    if (errno != EINVAL && errno != ENOSYS) {
        return -1;
    }
#endif
    // File systems without the flag: a hard link fails on an existing name just the same.
    if (::link(from.constData(), to.constData()) != 0) {
        // errno from link() is still intact here; the caller turns it into the message.
        return -1;
    }
    ::unlink(from.constData());
    return 0;
}

} // namespace

// The bytes go to a temporary file first and get their final name in one step, so a reader polling
// for path sees either no new file or a complete one, never half of it.
void writeMirelAcceptanceFile(const QString& path, const QByteArray& bytes, bool replace)
{
    const QByteArray target = QFile::encodeName(path);
    // The temporary file lies beside the target because a rename cannot cross file systems.
    // Process id and microseconds keep names apart, and should one exist already, writeNewFile
    // fails instead of reusing it.
    const QByteArray temporary = QFile::encodeName(QStringLiteral("%1.tmp.%2.%3")
                                                       .arg(path)
                                                       .arg(QCoreApplication::applicationPid())
                                                       .arg(Instant::now().microsecondsSinceEpoch()));
    writeNewFile(temporary, bytes);
    const int moved
        = replace ? ::rename(temporary.constData(), target.constData()) : renameNoReplace(temporary, target);
    // On failure the temporary file is removed, after errno has been saved from the unlink() call.
    if (moved != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        throw OrvuError(QStringLiteral("无法写入文件：") + errnoText(error));
    }
}

// Leaves a report next to the discovery file for a harness waiting on a start that failed. A
// failure to write it is only logged, as the caller is already handling the first error.
void writeMirelAcceptanceStartError(const QString& discoveryFile, const QString& message)
{
    Json body = Json::object();
    body["error"] = "bridge_start_failed";
    body["message"] = message.toStdString();
    try {
        // Replaces a stale report or a link at that name; never writes through either.
        writeMirelAcceptanceFile(
            discoveryFile + QStringLiteral(".error"), QByteArray::fromStdString(body.dump()), true);
    } catch (const OrvuError& error) {
        qCWarning(lcAssistant) << "acceptance bridge error file not written:" << error.message();
    }
}

// Runs over the longer length and collects differences instead of stopping at the first, so the
// time taken does not tell how many leading characters were right.
bool mirelConstantTimeEquals(const QString& a, const QString& b)
{
    const qsizetype length = std::max(a.size(), b.size());
    // The lengths have to take part: a missing character reads as 0 below, so "a" and "a" followed
    // by a NUL would otherwise compare equal. For lengths 2 and 3 the value starts at 2 ^ 3 = 1,
    // and since bits are only added it cannot return to 0.
    quint32 difference = quint32(a.size()) ^ quint32(b.size());
    for (qsizetype i = 0; i < length; ++i) {
        const quint32 x = i < a.size() ? a.at(i).unicode() : 0;
        const quint32 y = i < b.size() ? b.at(i).unicode() : 0;
        difference |= x ^ y;
    }
    return difference == 0;
}

// ---- the server ----

namespace {

QString reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return QStringLiteral("OK");
    case 400:
        return QStringLiteral("Bad Request");
    case 401:
        return QStringLiteral("Unauthorized");
    case 403:
        return QStringLiteral("Forbidden");
    case 404:
        return QStringLiteral("Not Found");
    case 409:
        return QStringLiteral("Conflict");
    case 413:
        return QStringLiteral("Payload Too Large");
    case 415:
        return QStringLiteral("Unsupported Media Type");
    default:
        return QStringLiteral("Internal Server Error");
    }
}

Json errorBody(const QString& code, const QString& message)
{
    Json body = Json::object();
    body["error"] = code.toStdString();
    body["message"] = message.toStdString();
    return body;
}

MirelAcceptanceException refusal(const char* code, const char* message, int status)
{
    return MirelAcceptanceException(QString::fromLatin1(code), QString::fromUtf8(message), status);
}

// Accepts plain IPv4, IPv4 mapped into IPv6, and the IPv6 loopback. A null address, as a socket
// without a peer has, is refused.
bool isLoopback(const QHostAddress& address)
{
    if (address.isNull()) {
        return false;
    }
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped) {
        // The first byte decides, so the whole 127 block counts: 0x7F000001 >> 24 is 0x7F, which
        // is 127.
        return (v4 >> 24) == 127;
    }
    return address.isLoopback();
}

} // namespace

// One connection: reads one request within the receive limit, checks and routes it, writes one
// answer and closes.
class MirelAcceptanceConnection final : public QObject {
public:
    MirelAcceptanceConnection(LoopbackMirelAcceptanceBridge* bridge, QTcpSocket* socket)
        : QObject(bridge)
        , _bridge(bridge)
        , _socket(socket)
    {
        // The socket arrives as a child of the server. Taking it over ties it to this object, so
        // close() can delete the server first and the connections afterwards.
        socket->setParent(this);
        _deadline.setSingleShot(true);
        connect(&_deadline, &QTimer::timeout, this, [this] { _drop(); });
        // This one limit covers head and body together; bytes trickling in do not extend it.
        _deadline.start(bridge->_options.receiveMilliseconds);
        connect(socket, &QTcpSocket::readyRead, this, [this] { _read(); });
        connect(socket, &QTcpSocket::disconnected, this, [this] {
            // A peer that hangs up during a turn does not end this object; _answer() finishes it
            // once the turn is over.
            if (!_running) {
                _finish();
            }
        });
        // Bytes may have arrived before readyRead was connected, and no further signal would
        // announce them.
        _read();
    }

private:
    // Stages only move forward. In running and done, _read() returns at once, so late bytes are
    // left alone.
    enum class Stage { head, body, running, done };

    void _read()
    {
        if (_stage == Stage::done || _stage == Stage::running) {
            return;
        }
        _buffer += _socket->readAll();
        try {
            if (_stage == Stage::head) {
                const qsizetype end = _buffer.indexOf("\r\n\r\n");
                if (end < 0) {
                    // No end of the head yet: wait for more, but not beyond the limit. The check
                    // further down is for a head whose end arrives in the same read that takes it
                    // over the limit.
                    if (_buffer.size() > LoopbackMirelAcceptanceBridge::kMaxHead) {
                        throw refusal("request_too_large", "Mirel验收请求过大。", 413);
                    }
                    return;
                }
                if (end > LoopbackMirelAcceptanceBridge::kMaxHead) {
                    throw refusal("request_too_large", "Mirel验收请求过大。", 413);
                }
                _parseHead(_buffer.left(end));
                // The 4 is the blank-line separator itself; what remains in the buffer is already
                // the start of the body.
                _buffer.remove(0, end + 4);
                _route();
            }
            // Tested separately, not as an else, because head and body often arrive in one read
            // and no second signal need follow. A GET answered by _route() is in done by now and
            // skips this.
            if (_stage == Stage::body) {
                if (_buffer.size() > LoopbackMirelAcceptanceBridge::kMaxBody) {
                    throw refusal("request_too_large", "Mirel验收请求过大。", 413);
                }
                // With a declared length of 20 and 12 bytes here, the turn waits; 8 more start it.
                // Bytes past the declared length are cut off. A length of 0 runs at once with an
                // empty body, which then fails as invalid JSON.
                if (_buffer.size() >= _contentLength) {
                    _runTurn(_buffer.left(_contentLength));
                }
            }
        } catch (const MirelAcceptanceException& error) {
            _fail(error);
        }
    }

    void _parseHead(const QByteArray& head)
    {
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
            throw refusal("invalid_request", "Mirel验收请求格式无效。", 400);
        }
        _method = requestLine[0];
        QByteArray target = requestLine[1];
        const qsizetype query = target.indexOf('?');
        // The query is dropped before routing, so "/v1/status?x=1" is still "/v1/status".
        _path = query < 0 ? target : target.left(query);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
            const qsizetype colon = line.indexOf(':');
            // Covers both a line without a colon (-1) and one with an empty name (0).
            if (colon <= 0) {
                throw refusal("invalid_request", "Mirel验收请求格式无效。", 400);
            }
            // Names are stored in lower case, so _header() has to be asked with lower-case names.
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            _headers.append({ name, value });
        }
    }

    // Returns repeated headers as separate values, in order of arrival, so that callers can refuse
    // a request that sends one twice.
    [[nodiscard]] QList<QByteArray> _header(const char* name) const
    {
        QList<QByteArray> values;
        for (const auto& [key, value] : _headers) {
            if (key == name) {
                values.append(value);
            }
        }
        return values;
    }

    // Throws to refuse, answers directly for status, or moves on to the body stage. The order
    // decides which error a caller sees: peer, origin and token come before the path, so a wrong
    // token gives 401 for unknown paths as well.
    void _route()
    {
        if (!isLoopback(_socket->peerAddress())) {
            throw refusal("loopback_required", "Mirel验收桥只接受本机连接。", 403);
        }
        for (const QByteArray& origin : _header("origin")) {
            if (!origin.isEmpty()) {
                throw refusal("browser_origin_rejected", "Mirel验收桥不接受浏览器 Origin 请求。", 403);
            }
        }
        const QList<QByteArray> authorization = _header("authorization");
        // Zero or several authorization headers leave this empty, which cannot equal an expected
        // value that begins with "Bearer ".
        const QString presented = authorization.size() == 1 ? QString::fromLatin1(authorization[0]) : QString();
        const QString expected = _bridge->_token ? QStringLiteral("Bearer ") + *_bridge->_token : QString();
        // A second authorization header is never taken as the first one's confirmation.
        if (!_bridge->_token || !mirelConstantTimeEquals(presented, expected) || authorization.size() != 1) {
            throw refusal("unauthorized", "Mirel验收桥鉴权失败。", 401);
        }
        // Comes before the busy check, so status can be polled while a turn runs.
        if (_method == "GET" && _path == "/v1/status") {
            Json body = Json::object();
            body["schema_version"] = 1;
            const Json status = _bridge->_runtime ? _bridge->_runtime->status() : Json::object();
            for (auto it = status.begin(); it != status.end(); ++it) {
                body[it.key()] = it.value();
            }
            _answer(200, body);
            return;
        }
        if (!(_method == "POST" && _path == "/v1/turns")) {
            throw refusal("not_found", "Mirel验收桥路径不存在。", 404);
        }
        if (_bridge->_busy) {
            throw refusal("turn_in_progress", "已有一轮Mirel验收问题正在执行。", 409);
        }
        const QList<QByteArray> type = _header("content-type");
        const QByteArray mime = type.value(0).split(';').value(0).trimmed().toLower();
        if (type.size() != 1 || mime != "application/json") {
            throw refusal("json_required", "Mirel验收桥只接受 JSON 请求。", 415);
        }
        // The slot is taken before the body has arrived, so a second POST is refused while the
        // first is still uploading. _holdsBusy marks this connection as the one to give it back,
        // which also happens when a check below throws, by way of _fail() and _answer().
        _bridge->_busy = true;
        _holdsBusy = true;
        const QList<QByteArray> length = _header("content-length");
        bool ok = true;
        const qint64 declared = length.isEmpty() ? 0 : length[0].toLongLong(&ok);
        // Refuses a repeated, non-numeric or negative length. A missing header counts as 0.
        if (length.size() > 1 || !ok || declared < 0) {
            throw refusal("invalid_request", "Mirel验收请求格式无效。", 400);
        }
        // Refused on the declared size alone, without reading the body first.
        if (declared > LoopbackMirelAcceptanceBridge::kMaxBody) {
            throw refusal("request_too_large", "Mirel验收请求过大。", 413);
        }
        _contentLength = qsizetype(declared);
        _stage = Stage::body;
    }

    void _runTurn(const QByteArray& body)
    {
        // Both are set before _turn() starts, because a QCoro task runs at once and may finish
        // inside this call, for example on a body that is not JSON. Set afterwards, they would
        // overwrite its final state.
        _stage = Stage::running;
        _running = true;
        // The turn keeps its connection for as long as it runs, up to its own limit.
        _deadline.start(_bridge->_options.turnMilliseconds);
        detach(_turn(body));
    }

    // The body is taken by value so that it lives in the coroutine frame; the caller's buffer may
    // be gone when the turn resumes.
    QCoro::Task<> _turn(QByteArray body)
    {
        // close() can delete this object during the await. The guarded pointers reveal that
        // afterwards, and the shared pointer keeps the runtime alive until its turn has ended.
        const QPointer<MirelAcceptanceConnection> self(this);
        const QPointer<LoopbackMirelAcceptanceBridge> bridge(_bridge);
        std::shared_ptr<MirelAcceptanceRuntime> runtime = _bridge->_runtime;
        std::optional<Json> result;
        std::optional<MirelAcceptanceException> refused;
        try {
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString text = utf8.decode(body);
            if (utf8.hasError()) {
                throw FormatException(QStringLiteral("not UTF-8"));
            }
            Json value;
            try {
                // Parser errors are translated here so that they end as 400 invalid_json; left
                // alone, they would reach the std::exception handler and become a 500.
                value = Json::parse(text.toStdString());
            } catch (const Json::exception&) {
                throw FormatException(QStringLiteral("not JSON"));
            }
            if (!value.is_object()) {
                throw refusal("invalid_request", "Mirel验收请求必须是 JSON 对象。", 400);
            }
            MirelAcceptanceTurnRequest request = MirelAcceptanceTurnRequest::fromJson(value);
            if (!runtime) {
                throw refusal("bridge_failure", "Mirel验收桥执行失败。", 500);
            }
            auto running = runtime->runTurn(std::move(request));
            Json answer = co_await std::move(running);
            result = std::move(answer);
        } catch (const MirelAcceptanceException& error) {
            refused = error;
        } catch (const FormatException&) {
            refused = refusal("invalid_json", "Mirel验收请求 JSON 无效。", 400);
        } catch (const std::exception& error) {
            // Details go to the log only; the client gets the fixed bridge_failure text.
            qCWarning(lcAssistant) << "acceptance turn failed:" << failureText(error);
            refused = refusal("bridge_failure", "Mirel验收桥执行失败。", 500);
        }
        // Checked before any member is touched: from the await on, `this` may no longer exist, so
        // the code below goes through self.
        if (!self) {
            if (bridge) {
                bridge->_busy = false;
            }
            co_return;
        }
        // Cleared before answering, so that the disconnect that follows is allowed to finish the
        // object.
        self->_running = false;
        if (result) {
            Json body = Json::object();
            body["schema_version"] = 1;
            for (auto it = result->begin(); it != result->end(); ++it) {
                // The bridge's own schema_version of 1 stands, whatever the runtime put under that
                // key.
                if (it.key() != "schema_version") {
                    body[it.key()] = it.value();
                }
            }
            self->_answer(200, body);
        } else {
            // Without a result one of the handlers above has run, and each of them fills refused.
            self->_fail(*refused);
        }
    }

    void _fail(const MirelAcceptanceException& error)
    {
        _answer(error.status(), errorBody(error.code(), error.message()));
    }

    void _answer(int status, const Json& body)
    {
        // One answer per connection: a turn that ends after _drop() stops here.
        if (_stage == Stage::done) {
            return;
        }
        _stage = Stage::done;
        // Otherwise the limit could expire while the response is still being sent, and _drop()
        // would abort it.
        _deadline.stop();
        const QByteArray bytes = QByteArray::fromStdString(body.dump());
        QByteArray response = QStringLiteral("HTTP/1.1 %1 %2\r\n").arg(status).arg(reasonPhrase(status)).toLatin1();
        response += "Content-Type: application/json; charset=utf-8\r\n";
        response += "Cache-Control: no-store\r\n";
        // Counts the UTF-8 bytes, not characters; the Chinese messages take three bytes per
        // character.
        response += "Content-Length: " + QByteArray::number(bytes.size()) + "\r\n";
        response += "Connection: close\r\n\r\n";
        response += bytes;
        _socket->write(response);
        // Closes only after pending data has been written; the disconnected signal then leads to
        // _finish().
        _socket->disconnectFromHost();
        _releaseBusy();
        // If the peer left during the turn, its disconnected signal has already passed without
        // effect and none will follow, so the object is finished here.
        if (_socket->state() == QAbstractSocket::UnconnectedState) {
            _finish();
        }
    }

    void _releaseBusy()
    {
        // Only the connection that took the slot gives it back, and only once. Without this test,
        // a refused second request would free the slot of the turn still running.
        if (_holdsBusy) {
            _holdsBusy = false;
            if (_bridge) {
                _bridge->_busy = false;
            }
        }
    }

    // A request that did not arrive in time (or a turn past its limit) is dropped unanswered.
    void _drop()
    {
        if (_running) {
            // The turn goes on in the application; only its connection ends.
            _running = false;
        }
        // Set before abort(), so that a turn ending before the deferred deletion finds _answer()
        // closed.
        _stage = Stage::done;
        _socket->abort();
        _releaseBusy();
        _finish();
    }

    void _finish()
    {
        // Reached twice after a drop: abort() emits disconnected, which calls this first, and
        // _drop() calls it again.
        if (_finished) {
            return;
        }
        _finished = true;
        if (!_running) {
            _releaseBusy();
        }
        // Deletion is deferred because this is often reached from a signal of the socket, which
        // this object owns and which must outlive its own signal.
        deleteLater();
    }

    QPointer<LoopbackMirelAcceptanceBridge> _bridge;
    QTcpSocket* _socket;
    QTimer _deadline;
    QByteArray _buffer;
    Stage _stage = Stage::head;
    QByteArray _method, _path;
    QList<std::pair<QByteArray, QByteArray>> _headers;
    qsizetype _contentLength = 0;
    bool _holdsBusy = false;
    bool _running = false;
    bool _finished = false;
};

LoopbackMirelAcceptanceBridge::LoopbackMirelAcceptanceBridge(
    MirelAcceptanceBridgeConfig config, std::shared_ptr<MirelAcceptanceRuntime> runtime, Options options)
    : _config(std::move(config))
    , _runtime(std::move(runtime))
    , _options(std::move(options))
{
}

LoopbackMirelAcceptanceBridge::LoopbackMirelAcceptanceBridge(
    MirelAcceptanceBridgeConfig config, std::shared_ptr<MirelAcceptanceRuntime> runtime)
    : LoopbackMirelAcceptanceBridge(std::move(config), std::move(runtime), Options {})
{
}

LoopbackMirelAcceptanceBridge::~LoopbackMirelAcceptanceBridge() { close(); }

bool LoopbackMirelAcceptanceBridge::isListening() const { return _server && _server->isListening(); }

quint16 LoopbackMirelAcceptanceBridge::port() const { return _server ? _server->serverPort() : 0; }

// Throws unless the discovery file can be newly created in a suitable folder under the temporary
// directory. The existence test gives an early, clear error; the no-replace write in start()
// decides in the end, should a file appear in between.
void LoopbackMirelAcceptanceBridge::_validateLocation() const
{
    const QString path = _config.discoveryFile;
    const QByteArray native = QFile::encodeName(path);
    const auto unsafe
        = [] { return refusal("unsafe_discovery_path", "Mirel验收桥发现文件必须位于系统临时目录。", 409); };
    struct stat info { };
    // lstat() looks at the name itself, so even a link that points nowhere is noticed; stat()
    // would report it as absent.
    if (::lstat(native.constData(), &info) == 0) {
        if (S_ISLNK(info.st_mode)) {
            throw unsafe();
        }
        throw refusal("discovery_exists", "Mirel验收桥发现文件已存在。", 409);
    }
    const QFileInfo file(path);
    const QString parent = file.absolutePath();
    if (!QFileInfo(parent).isDir()) {
        throw refusal("discovery_parent_missing", "Mirel验收桥发现目录不存在。", 409);
    }
    // Both paths are resolved through their links before comparison, so a linked folder cannot
    // pass for one inside the temporary directory. The result is empty when a path does not exist.
    const QString temporary
        = QFileInfo(_options.temporaryDirectory.isEmpty() ? QDir::tempPath() : _options.temporaryDirectory)
              .canonicalFilePath();
    const QString resolved = QFileInfo(parent).canonicalFilePath();
    if (temporary.isEmpty() || resolved.isEmpty()) {
        throw unsafe();
    }
    // The trailing slash makes this a comparison of whole folder names: "/tmpfoo" begins with
    // "/tmp" but not with "/tmp/".
    const QString prefix = temporary.endsWith(u'/') ? temporary : temporary + u'/';
    if (resolved != temporary && !resolved.startsWith(prefix)) {
        throw unsafe();
    }
    // A folder others may write to (without the sticky bit) or owned by another user could have
    // the file swapped under the harness.
    struct stat folder { };
    if (::stat(QFile::encodeName(resolved).constData(), &folder) != 0) {
        throw unsafe();
    }
    // Mode 0775 is refused for its group write bit and 0777 for both; 1777, usual for a shared
    // temporary folder, passes because of the sticky bit.
    const bool othersWrite = (folder.st_mode & (S_IWOTH | S_IWGRP)) != 0 && (folder.st_mode & S_ISVTX) == 0;
    // The folder must belong to the user running the process or to root (uid 0).
    const bool foreign = folder.st_uid != ::getuid() && folder.st_uid != 0;
    if (othersWrite || foreign) {
        throw unsafe();
    }
}

QCoro::Task<> LoopbackMirelAcceptanceBridge::start()
{
    // A second call while running does nothing, so port and token stay as published.
    if (_server) {
        co_return;
    }
    _validateLocation();
    auto* server = new QTcpServer(this);
    // Port 0 lets the system pick a free one, which serverPort() reports below.
    if (!server->listen(QHostAddress(QHostAddress::LocalHost), 0)) {
        const QString reason = server->errorString();
        delete server;
        throw MirelAcceptanceException(
            QStringLiteral("bridge_failure"), QStringLiteral("Mirel验收桥无法监听本机端口：") + reason, 500);
    }
    // 32 bytes fill eight 32-bit values and become 43 base64url characters once the padding is
    // omitted.
    QByteArray random(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(
        reinterpret_cast<quint32*>(random.data()), reinterpret_cast<quint32*>(random.data() + random.size()));
    _token = QString::fromLatin1(random.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    _server = server;
    // Connected before the file is written: a harness may connect as soon as it can read the file.
    connect(server, &QTcpServer::newConnection, this, &LoopbackMirelAcceptanceBridge::_accept);

    Json discovery = Json::object();
    discovery["schema_version"] = 1;
    discovery["base_url"] = QStringLiteral("http://127.0.0.1:%1").arg(server->serverPort()).toStdString();
    discovery["token"] = _token->toStdString();
    discovery["pid"] = QCoreApplication::applicationPid();
    discovery["started_at"] = Instant::now().toIso8601().toStdString();
    try {
        writeMirelAcceptanceFile(_config.discoveryFile, QByteArray::fromStdString(discovery.dump()), false);
    } catch (const OrvuError&) {
        // Takes the half-made start back, so start() can be tried again. With the token gone,
        // close() will also leave alone whatever file made the write fail.
        _token.reset();
        _server = nullptr;
        server->close();
        delete server;
        throw;
    }
    co_return;
}

void LoopbackMirelAcceptanceBridge::_accept()
{
    // One signal can stand for several waiting connections, so the queue is emptied.
    while (_server && _server->hasPendingConnections()) {
        QTcpSocket* socket = _server->nextPendingConnection();
        _connections.append(new MirelAcceptanceConnection(this, socket));
    }
}

void LoopbackMirelAcceptanceBridge::close()
{
    // The members are emptied before anything is torn down, so a second call, such as the
    // destructor's after an explicit close, finds nothing left to do.
    QTcpServer* server = std::exchange(_server, nullptr);
    const std::optional<QString> token = std::exchange(_token, std::nullopt);
    if (server) {
        server->close();
        delete server;
    }
    // Open connections are dropped at once.
    for (const QPointer<QObject>& connection : std::exchange(_connections, {})) {
        // Connections that have finished already are null in this list, and deleting null does
        // nothing. A turn still awaited finds its self pointer null when it resumes.
        delete connection.data();
    }
    _busy = false;
    // No token means nothing was published, or it was withdrawn already, so there is no file to
    // look for.
    if (!token) {
        return;
    }
    QFile file(_config.discoveryFile);
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    const QByteArray bytes = file.read(64 * 1024);
    file.close();
    try {
        const Json value = Json::parse(bytes.toStdString());
        // The file goes only if it holds this run's token. Another run may have written its own
        // under the same name, and that one must stay.
        if (value.is_object() && value.contains("token") && value["token"].is_string()
            && value["token"].get<std::string>() == token->toStdString()) {
            QFile::remove(_config.discoveryFile);
        }
    } catch (const Json::exception&) {
        qCInfo(lcAssistant) << "acceptance discovery file of another run left in place";
    }
}

} // namespace orvu
