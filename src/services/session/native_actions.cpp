/*
 * Opens links and files through the desktop, keeps the mail-attachment cache folder and downloads
 * files over HTTP(S). A download goes from downloadFile, which checks the address and cookie, to
 * runDownload, which follows redirects itself and streams into a part file, and then to
 * moveIntoPlace, which gives the file its final name. The injected Environment is fixed at
 * construction and shared with running downloads, so they do not depend on the NativeActions
 * object staying alive. The static helpers keep no state and decide names and origins for both the
 * download and the cache.
 */
#include "services/session/native_actions.h"

#include "core/json.h"
#include "services/net/url_origin.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace orvu {

namespace {

constexpr int maxDownloadRedirects = 6;
// Counts UTF-8 bytes rather than characters, and includes the hash prefix; it stays below the
// 255-byte name limit of common Linux file systems.
constexpr int attachmentNameBytes = 240;
constexpr const char* attachmentCacheFolder = "orvu-mail-attachments";

PlatformException platformError(const char* code, const QString& message)
{
    return PlatformException(QString::fromLatin1(code), message);
}

PlatformException downloadTooLarge()
{
    return platformError("download_too_large", QStringLiteral("文件超过桌面端 1 GB 下载上限。"));
}

PlatformException destinationUnavailable()
{
    return platformError("download_destination_unavailable", QStringLiteral("下载目录中存在过多同名文件。"));
}

PlatformException writeFailed()
{
    return platformError("download_write_failed", QStringLiteral("无法写入下载的文件。"));
}

// An http(s) address with a host and without user information.
std::optional<QUrl> parseWebUrl(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    const QUrl url(trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // The "@" test on the encoded authority is separate from userInfo(), so an authority that
    // carries the separator with nothing in front of it is refused too.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty()
        || !url.userInfo().isEmpty() || url.authority(QUrl::FullyEncoded).contains(QLatin1Char('@'))) {
        return std::nullopt;
    }
    return url;
}

// Applies the rules of parseWebUrl to a QUrl that is already built, which is what a redirect
// yields after it is resolved against the current address.
bool isWebUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty() && url.userInfo().isEmpty()
        && !url.authority(QUrl::FullyEncoded).contains(QLatin1Char('@'));
}

qsizetype utf8Size(const QString& text) { return text.toUtf8().size(); }

// The longest prefix of whole code points whose UTF-8 form fits in budget bytes.
QString cutToUtf8Bytes(const QString& text, qsizetype budget)
{
    QString out;
    qsizetype used = 0;
    // A surrogate pair is measured and copied as one unit, so the cut never leaves half a
    // character. With budget 3, "a中" gives "a": 1 byte is used and the next character needs 3
    // more.
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length
            = (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2 : 1;
        const QString codePoint = text.mid(i, length);
        const qsizetype bytes = utf8Size(codePoint);
        if (used + bytes > budget) {
            break;
        }
        out += codePoint;
        used += bytes;
        i += length;
    }
    return out;
}

bool nameTaken(const QString& path)
{
    const QFileInfo info(path);
    // exists() follows symbolic links and reports false for a dangling one, so isSymLink() is
    // needed to count that name as taken.
    return info.exists() || info.isSymLink();
}

// Programs, scripts and launchers, by mode and content rather than by name alone.
bool isLaunchable(const QFileInfo& info)
{
    // One execute bit for owner, group or others is enough, whatever the file contains.
    if (info.permissions() & (QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther)) {
        return true;
    }
    if (info.suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    QFile file(info.absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly)) {
        return true; // cannot judge it: do not open it
    }
    const QByteArray head = file.read(4096);
    // The ELF literal is split because a hex escape takes every hex digit that follows, and the
    // "E" would become part of it. The desktop header is searched for anywhere in the first 4096
    // bytes, since comments or blank lines may precede it.
    if (head.startsWith("#!")
        || head.startsWith("\x7f"
                           "ELF")
        || head.startsWith("MZ") || head.contains("[Desktop Entry]")) {
        return true;
    }
    // MatchContent ignores the file name, so a program renamed to "notes.txt" is still judged by
    // its bytes. inherits() also accepts types derived from the listed ones.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchContent);
    for (const char* launcher : { "application/x-executable", "application/x-sharedlib", "application/x-pie-executable",
             "application/x-shellscript", "application/x-desktop", "application/x-ms-dos-executable",
             "application/vnd.microsoft.portable-executable", "application/x-msdownload" }) {
        if (type.inherits(QString::fromLatin1(launcher))) {
            return true;
        }
    }
    return false;
}

// Moves part to destination without replacing anything that appeared there meanwhile; on a clash
// the next free name is taken. Returns the final path.
QString moveIntoPlace(const QString& part, QString destination)
{
    const QString folder = QFileInfo(destination).absolutePath();
    const QString wanted = QFileInfo(destination).fileName();
    for (int tries = 0; tries < 1000; ++tries) {
        const QByteArray from = QFile::encodeName(part);
        const QByteArray to = QFile::encodeName(destination);
        // The kernel checks and renames in one step, which closes the gap between looking for a
        // free name and taking it. A plain rename would silently replace a file created in
        // between.
        int result = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
        if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // File systems without RENAME_NOREPLACE: a hard link never replaces either.
            result = ::link(from.constData(), to.constData());
            if (result == 0) {
                ::unlink(from.constData());
            }
        }
        if (result == 0) {
            return destination;
        }
        // Only a name clash is worth another try. Other errors end the move, and the part file is
        // left for the caller's handler to remove.
        if (errno != EEXIST) {
            throw writeFailed();
        }
        // The search starts again from the name passed in, not from the last candidate: if "a.pdf"
        // was wanted and "a (2).pdf" has just been taken as well, the next name is "a (3).pdf"
        // instead of "a (2) (2).pdf".
        const auto next = NativeActions::freeFileName(
            wanted, [&](const QString& name) { return nameTaken(folder + QLatin1Char('/') + name); });
        if (!next) {
            throw destinationUnavailable();
        }
        destination = folder + QLatin1Char('/') + *next;
    }
    throw destinationUnavailable();
}

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// What one download needs after checking. A non-empty cookie comes with an origin that matches the
// starting address, because downloadFile refuses other combinations.
struct DownloadPlan {
    QUrl url;
    QString cookie;
    QString cookieOrigin;
    QString fileName;
};

// Each pass of the outer loop sends one request and either follows a redirect, throws, or saves
// the body and returns its path. The client is held by reference, so the caller must keep it alive
// until the task ends; env is shared and needs no such care.
QCoro::Task<QString> runDownload(
    std::shared_ptr<const NativeActions::Environment> env, HttpClient& client, DownloadPlan plan)
{
    QUrl current = plan.url;
    // Taken from the first address and never updated, so a chain that began on https must stay on
    // https at every hop, while one that began on http may move up to https.
    const bool startedSecure = current.scheme().toLower() == QLatin1String("https");
    int redirects = 0;
    for (;;) {
        HttpRequest request = HttpRequest::get(current);
        request.header("Accept", "*/*");
        // Cookies go only to their own origin, judged again at every hop.
        if (!plan.cookie.isEmpty() && NativeActions::urlsHaveSameOrigin(current.toString(), plan.cookieOrigin)) {
            request.header("Cookie", plan.cookie.toUtf8());
        }
        request.timeout = env->answerTimeout;
        // Redirect answers must reach the loop below, where the count, the target, the scheme and
        // the cookie are checked for each hop.
        request.followSafeRedirects = false;
        HttpStreamedResponse response = co_await client.open(std::move(request));
        const int status = response.statusCode;

        if (isRedirectStatus(status)) {
            co_await response.drain(env->chunkTimeout);
            // Six redirects are followed, so at most seven requests are sent; a seventh redirect
            // answer finds the counter at 6 and throws.
            if (redirects >= maxDownloadRedirects) {
                throw platformError("too_many_download_redirects", QStringLiteral("下载地址跳转次数过多。"));
            }
            const QString location = QString::fromUtf8(response.header("Location")).trimmed();
            if (location.isEmpty()) {
                throw platformError("invalid_download_redirect", QStringLiteral("下载地址返回了无效跳转。"));
            }
            const QUrl next = current.resolved(QUrl(location, QUrl::StrictMode));
            if (!isWebUrl(next)) {
                throw platformError("invalid_download_redirect", QStringLiteral("下载地址跳转到了不受支持的目标。"));
            }
            if (startedSecure && next.scheme().toLower() != QLatin1String("https")) {
                throw platformError("insecure_download_redirect", QStringLiteral("HTTPS 下载不能降级到不安全连接。"));
            }
            current = next;
            ++redirects;
            continue;
        }
        // Only 200 carries a whole file here; other success codes such as 204 or 206 are refused
        // as well.
        if (status != 200) {
            co_await response.drain(env->chunkTimeout);
            throw platformError("download_failed",
                QStringLiteral("文件下载失败（HTTP ") + QString::number(status) + QStringLiteral("）。"));
        }
        const std::optional<qint64> declared = response.declaredLength();
        // An early refusal when the server states a length. A body of exactly the limit passes,
        // and one without a stated length is caught by the running total below. The response is
        // cancelled because draining it would read the very data that is too large.
        if (declared && *declared > env->maxDownloadBytes) {
            response.cancel();
            throw downloadTooLarge();
        }
        const QString contentType = QString::fromUtf8(response.header("Content-Type")).trimmed();
        const bool htmlName = plan.fileName.endsWith(QLatin1String(".html"), Qt::CaseInsensitive)
            || plan.fileName.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive);
        // A login page can arrive with status 200 and would otherwise be saved under the name of
        // the expected document. HTML is accepted only when the requested name itself ends in
        // .html or .htm.
        if (contentType.startsWith(QLatin1String("text/html"), Qt::CaseInsensitive) && !htmlName) {
            co_await response.drain(env->chunkTimeout);
            throw platformError(
                "unexpected_html_download", QStringLiteral("下载返回了登录页或网页，未保存为目标文件。"));
        }

        // The disk is first touched here, after status, length and type have been accepted, so a
        // refused answer leaves neither folder nor file behind.
        const QString folder = env->downloadsDirectory();
        if (folder.isEmpty() || !QDir().mkpath(folder)) {
            throw writeFailed();
        }
        // This name is free only at this moment. The download may take long, so moveIntoPlace
        // checks again when it claims the name.
        const auto name = NativeActions::freeFileName(
            plan.fileName, [&](const QString& candidate) { return nameTaken(folder + QLatin1Char('/') + candidate); });
        if (!name) {
            throw destinationUnavailable();
        }
        const QString destination = folder + QLatin1Char('/') + *name;
        // The part file lies beside its destination, which keeps the final rename within one
        // folder. For "a.pdf" and a clock at 1700000000000000 microseconds it is
        // "a.pdf.part-1700000000000000".
        const QString part
            = destination + QStringLiteral(".part-") + QString::number(env->clock->now().microsecondsSinceEpoch());
        QFile file(part);
        // A fresh file only: never write through something that is already there.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            throw writeFailed();
        }
        // From here on the part file exists, so a timeout, an oversized body, a write error and a
        // failed move all have to pass through the handler that deletes it.
        try {
            qint64 total = 0;
            for (;;) {
                const std::optional<QByteArray> chunk = co_await response.nextChunk(env->chunkTimeout);
                if (!chunk) {
                    break;
                }
                // Counted before writing, so the chunk that crosses the limit never reaches the
                // file.
                total += chunk->size();
                if (total > env->maxDownloadBytes) {
                    throw downloadTooLarge();
                }
                if (file.write(*chunk) != chunk->size()) {
                    throw writeFailed();
                }
            }
            // Buffered data may fail only now, for example on a full disk. close() returns no
            // result, so the failure has to be picked up here, before the file gets its final
            // name.
            if (!file.flush()) {
                throw writeFailed();
            }
            file.close();
            // The move is evaluated inside the try block, so its exceptions also remove the part
            // file.
            co_return moveIntoPlace(part, destination);
        } catch (...) {
            // The file may already be closed if the move failed; a second close() has no effect.
            file.close();
            QFile::remove(part);
            throw;
        }
    }
}

} // namespace

NativeActions::NativeActions()
    : NativeActions(Environment {})
{
}

// Fills in only the members left empty, so a test can replace one function and keep the defaults
// for the rest. After this the environment is const.
NativeActions::NativeActions(Environment environment)
{
    if (!environment.openUrl) {
        environment.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    }
    if (!environment.downloadsDirectory) {
        environment.downloadsDirectory = [] {
            QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
            // If Documents is unknown too, the result is empty and the download fails with the
            // write error.
            if (folder.isEmpty()) {
                folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
            }
            return folder;
        };
    }
    if (!environment.privateCacheDirectory) {
        environment.privateCacheDirectory
            = [] { return QStandardPaths::writableLocation(QStandardPaths::CacheLocation); };
    }
    if (!environment.newHttpClient) {
        environment.newHttpClient = [] { return std::make_unique<HttpClient>(std::make_unique<BaseHttpClient>()); };
    }
    if (!environment.clock) {
        environment.clock = Clock::system();
    }
    _environment = std::make_shared<const Environment>(std::move(environment));
}

void NativeActions::openExternalUrl(const QString& url) const
{
    // The opener receives the parsed address, not the caller's text. Other schemes, such as file
    // or mailto, end in the FormatException.
    const auto parsed = parseWebUrl(url);
    if (!parsed) {
        throw FormatException(QStringLiteral("只能打开有效的 HTTP(S) 外部链接。"));
    }
    if (!_environment->openUrl(*parsed)) {
        throw platformError("external_url_failed", QStringLiteral("系统无法打开这个链接。"));
    }
}

void NativeActions::openFile(const QString& mimeType, const QString& path) const
{
    Q_UNUSED(mimeType); // the desktop opener decides by itself
    const PlatformException refused = platformError("file_open_failed", QStringLiteral("系统无法打开这个文件。"));
    const QFileInfo given(path);
    // canonicalFilePath() resolves every symbolic link and is empty when the target does not
    // exist.
    const QFileInfo target(given.canonicalFilePath());
    // Both the given path and its target are judged, because either one can carry the telling
    // suffix: a link named "x.desktop" may point to a plainly named file, or the reverse. Folders
    // stop at isFile(). Every refusal has the same error, so the caller does not learn the reason.
    if (path.trimmed().isEmpty() || !given.exists() || !target.isFile() || isLaunchable(given)
        || isLaunchable(target)) {
        throw refused;
    }
    if (!_environment->openUrl(QUrl::fromLocalFile(target.absoluteFilePath()))) {
        throw refused;
    }
}

QString NativeActions::getMailAttachmentCacheDirectory() const
{
    const QString root = _environment->privateCacheDirectory();
    const QString folder = QDir(root).filePath(QString::fromLatin1(attachmentCacheFolder));
    // The empty root is tested first, since the joined path would then be relative to the working
    // directory. mkpath() also succeeds for an existing folder, and the permissions are set again
    // on each call, so a folder that was opened up returns to owner-only access.
    if (root.isEmpty() || !QDir().mkpath(folder)
        || !QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        throw platformError("attachment_cache_unavailable", QStringLiteral("无法创建邮件附件缓存目录。"));
    }
    return folder;
}

QCoro::Task<QString> NativeActions::downloadFile(DownloadFileRequest request) const
{
    // A local copy keeps the environment alive while the coroutine is suspended, even if this
    // object is destroyed meanwhile.
    auto env = _environment;
    const auto url = parseWebUrl(request.url);
    if (!url) {
        throw FormatException(QStringLiteral("只能下载有效的 HTTP(S) 文件。"));
    }
    DownloadPlan plan;
    plan.url = *url;
    plan.cookie = request.cookieHeader.trimmed();
    plan.cookieOrigin = request.cookieOrigin.trimmed();
    // Checked before any request is made. A cookie without an origin is refused rather than
    // assumed to belong to the address; without a cookie the origin is not looked at.
    if (!plan.cookie.isEmpty()
        && (plan.cookieOrigin.isEmpty() || !urlsHaveSameOrigin(plan.cookieOrigin, request.url))) {
        throw FormatException(QStringLiteral("下载 Cookie 只能发送到其原始同源地址。"));
    }
    plan.fileName = safeAttachmentFileName(request.filename);

    // One client serves all hops of this download, lives in this coroutine's frame and is closed
    // on success and on every exception.
    std::unique_ptr<HttpClient> client = env->newHttpClient();
    bool timedOut = false;
    try {
        QString saved = co_await runDownload(env, *client, std::move(plan));
        client->close();
        co_return saved;
    } catch (const TransportError& error) {
        client->close();
        // Only timeouts get their own message; other transport errors reach the caller unchanged.
        if (error.kind() != TransportError::Kind::timeout) {
            throw;
        }
        timedOut = true;
    } catch (...) {
        client->close();
        throw;
    }
    if (timedOut) {
        throw platformError("download_timeout", QStringLiteral("文件下载超时，请检查网络后重试。"));
    }
    co_return QString();
}

QString NativeActions::safeAttachmentFileName(const QString& name)
{
    QString result = name.trimmed();
    // Both separators count, so "C:\docs\a:b?.pdf" is reduced to "a:b?.pdf" and then becomes
    // "a_b_.pdf". With no separator left, the result names an entry directly in the folder it is
    // joined to.
    const qsizetype slash = std::max(result.lastIndexOf(QLatin1Char('/')), result.lastIndexOf(QLatin1Char('\\')));
    if (slash >= 0) {
        result = result.mid(slash + 1);
    }
    result = result.trimmed();
    for (QChar& c : result) {
        if (c.unicode() < 0x20 || QStringView(u":*?\"<>|").contains(c)) {
            c = QLatin1Char('_');
        }
    }
    // An empty name, for instance from "docs/", and the two folder references cannot name a file,
    // so a fixed name stands in.
    if (result.isEmpty() || result == QLatin1String(".") || result == QLatin1String("..")) {
        return QStringLiteral("attachment.bin");
    }
    return result;
}

bool NativeActions::urlsHaveSameOrigin(const QString& left, const QString& right)
{
    const auto a = parseWebUrl(left);
    const auto b = parseWebUrl(right);
    // An address that parseWebUrl refuses has no origin, so two identical invalid texts still
    // compare as different. Path and query play no part.
    return a && b && a->scheme().compare(b->scheme(), Qt::CaseInsensitive) == 0
        && a->host().compare(b->host(), Qt::CaseInsensitive) == 0 && effectiveUrlPort(*a) == effectiveUrlPort(*b);
}

QString NativeActions::downloadedFileDisplayName(const std::optional<QString>& savedPath, const QString& fallback)
{
    const QString fallbackName = fallback.trimmed();
    if (!savedPath) {
        return fallbackName;
    }
    const QString path = savedPath->trimmed();
    // A content: address holds no usable file name, so the fallback is shown instead.
    if (path.isEmpty() || path.startsWith(QLatin1String("content:"), Qt::CaseInsensitive)) {
        return fallbackName;
    }
    QString normalised = *savedPath;
    normalised.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // "/home/u/a%20b.pdf" is shown as "a b.pdf"; a path ending in a separator leaves an empty
    // segment and gives the fallback.
    const QString segment = normalised.mid(normalised.lastIndexOf(QLatin1Char('/')) + 1).trimmed();
    const QString decoded = QUrl::fromPercentEncoding(segment.toUtf8());
    return decoded.isEmpty() ? fallbackName : decoded;
}

QString NativeActions::fileExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // ".profile", "name." and a name without a dot (index -1) have no extension; "a.tar.gz" yields
    // ".gz".
    if (dot <= 0 || dot == name.size() - 1) {
        return {};
    }
    return name.mid(dot);
}

// Numbering starts at 2 because the plain name counts as the first: a taken "a.tar.gz" leads to
// "a.tar (2).gz". Nothing is reserved, so the caller must still create the file in a way that
// detects a clash.
std::optional<QString> NativeActions::freeFileName(
    const QString& name, const std::function<bool(const QString&)>& exists)
{
    if (!exists(name)) {
        return name;
    }
    const QString extension = fileExtension(name);
    const QString base = name.left(name.size() - extension.size());
    for (int n = 2; n <= 999; ++n) {
        const QString candidate = base + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')') + extension;
        if (!exists(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

QString NativeActions::mailAttachmentCacheFileName(const QString& accountEmail, const QString& folder,
    std::optional<qint64> uidValidity, const std::optional<QString>& messageId, qint64 uid, const QString& fileName,
    const QString& partId)
{
    // A JSON array keeps the fields apart: "a","bc" and "ab","c" would be the same text if simply
    // joined. Address and folder are lowercased so that spelling variants share one entry. A
    // missing uidValidity becomes an empty string and stays distinct from 0.
    Json key = Json::array();
    key.push_back(accountEmail.trimmed().toLower().toStdString());
    key.push_back(folder.trimmed().toLower().toStdString());
    key.push_back(uidValidity ? std::to_string(*uidValidity) : std::string());
    key.push_back(messageId ? messageId->trimmed().toStdString() : std::string());
    key.push_back(std::to_string(uid));
    key.push_back(partId.toStdString());
    // 24 hex digits and the underscore take 25 bytes, which leaves 215 of the 240 for the name.
    // Changing the key's fields or their order changes every prefix, so files already cached would
    // no longer be found.
    const QString prefix
        = QString::fromLatin1(QCryptographicHash::hash(dumpJson(key), QCryptographicHash::Sha256).toHex().left(24))
        + QLatin1Char('_');
    const qsizetype budget = attachmentNameBytes - utf8Size(prefix);

    QString name = safeAttachmentFileName(fileName);
    if (utf8Size(name) > budget) {
        const QString extension = fileExtension(name);
        const qsizetype extensionBytes = utf8Size(extension);
        // The extension survives the cut so the file type stays recognisable: with ".pdf" the base
        // keeps up to 211 bytes. An extension that would fill the budget alone is cut like
        // ordinary text.
        if (!extension.isEmpty() && extensionBytes < budget) {
            name = cutToUtf8Bytes(name.left(name.size() - extension.size()), budget - extensionBytes) + extension;
        } else {
            name = cutToUtf8Bytes(name, budget);
        }
    }
    return prefix + name;
}

} // namespace orvu
