/*
 * Fetches one file over HTTP into a given path and returns its size. A loop sends the request and
 * follows redirects by hand, so the activity and origin checks run before the cookie goes out on
 * each hop. The final answer must have status 200; its body is then written chunk by chunk while
 * the size limit and the session are checked. The first bytes are kept aside, and after the
 * transfer they decide whether the site answered with a sign-in page instead of the file. The
 * client is shared with running downloads, so dispose() closes it under them too.
 */
#include "services/course_archive/secure_course_archive_file_fetcher.h"

#include <QFile>

#include <optional>

namespace orvu {

namespace {

// A redirect or error body this small is read to its end so the connection can be reused; a
// larger or unannounced one is cut off, so a server cannot make the client read without bound.
constexpr qint64 reusableDrainBytes = 64 * 1024;
// A file goes to disk as it arrives; this much at most waits in memory.
constexpr qint64 bodyBufferBytes = 1 << 20;

CourseArchiveException tooLarge() { return CourseArchiveException(QStringLiteral("课程文件总大小超过 512 MB。")); }

CourseArchiveException stoppedDownloading()
{
    return CourseArchiveException(QStringLiteral("登录状态已变化，已停止下载。"));
}

CourseArchiveException invalidRedirect() { return CourseArchiveException(QStringLiteral("课程文件下载跳转无效。")); }

PlatformException writeFailed()
{
    return PlatformException(QStringLiteral("course_archive_write_failed"), QStringLiteral("无法写入课程文件。"));
}

// Other 3xx answers, such as 304, are not followed and end as a failed download.
bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool isActiveNow(const CourseArchiveActivityCheck& isActive) { return !isActive || isActive(); }

QCoro::Task<> discardBody(HttpStreamedResponse& response, std::chrono::milliseconds timeout)
{
    const std::optional<qint64> declared = response.declaredLength();
    if (declared && *declared <= reusableDrainBytes) {
        qint64 read = 0;
        try {
            // The count guards against a body longer than announced: once more than 65536 bytes
            // have come, the loop ends and the response is cancelled.
            while (read <= reusableDrainBytes) {
                const std::optional<QByteArray> chunk = co_await response.nextChunk(timeout);
                if (!chunk) {
                    co_return;
                }
                read += chunk->size();
            }
        } catch (const TransportError&) {
            // The body is not wanted; a broken one only costs the connection.
        }
    }
    response.cancel();
}

} // namespace

SecureCourseArchiveFileFetcher::SecureCourseArchiveFileFetcher()
    : SecureCourseArchiveFileFetcher(Options {})
{
}

SecureCourseArchiveFileFetcher::SecureCourseArchiveFileFetcher(Options options)
    : _timeout(options.timeout)
{
    if (options.createClient) {
        _client = options.createClient();
    } else {
        HttpClientSettings settings;
        settings.connectionTimeout = options.timeout;
        _client = std::make_shared<HttpClient>(std::make_unique<BaseHttpClient>(settings));
    }
}

SecureCourseArchiveFileFetcher::~SecureCourseArchiveFileFetcher() { dispose(); }

void SecureCourseArchiveFileFetcher::dispose() { _client->close(); }

QCoro::Task<qint64> SecureCourseArchiveFileFetcher::fetch(QString cookieHeader, QString destination, QUrl origin,
    qint64 maxBytes, CourseArchiveActivityCheck isActive, QUrl url)
{
    // The client is held by the download itself: the fetcher may be destroyed while it runs.
    const std::shared_ptr<HttpClient> client = _client;
    const std::chrono::milliseconds timeout = _timeout;
    // Reached when earlier files used up the budget exactly; no request is sent.
    if (maxBytes <= 0) {
        throw tooLarge();
    }

    QUrl current = std::move(url);
    int redirects = 0;
    std::optional<HttpStreamedResponse> response;
    for (;;) {
        if (!isActiveNow(isActive)) {
            throw stoppedDownloading();
        }
        // Covers the first address as well as redirect targets. The cookie is set by hand below,
        // so nothing else would keep it from going to another host.
        if (!CourseArchiveService::_sameOrigin(current, origin)) {
            throw CourseArchiveException(QStringLiteral("下载跳转离开了 iVelta，已阻止。"));
        }
        HttpRequest request = HttpRequest::get(current);
        // Automatic following would go to the next address without the origin check above.
        request.followSafeRedirects = false;
        request.timeout = timeout;
        request.readBufferSize = bodyBufferBytes;
        request.header("cookie", cookieHeader.toUtf8());
        request.header("accept", "*/*");
        HttpStreamedResponse answer = co_await client->open(std::move(request));
        if (!isRedirect(answer.statusCode)) {
            response.emplace(std::move(answer));
            break;
        }
        const QString location = QString::fromUtf8(answer.header("location")).trimmed();
        // The body is dealt with before the target is judged, so a bad redirect does not leave the
        // response open.
        co_await discardBody(answer, timeout);
        const QUrl next(location, QUrl::StrictMode);
        // Five redirects are followed and a sixth one throws, which makes six requests at most.
        if (location.isEmpty() || !next.isValid() || redirects >= maxRedirects) {
            throw invalidRedirect();
        }
        // A relative target is resolved against the address that sent it: "c" from /a/b leads to
        // /a/c. The loop then checks the result.
        current = current.resolved(next);
        ++redirects;
    }

    const int status = response->statusCode;
    // Only a full 200 will do: a 206 would store part of a file as if it were whole.
    if (status != 200) {
        co_await discardBody(*response, timeout);
        throw CourseArchiveException(
            QStringLiteral("课程文件下载失败（HTTP ") + QString::number(status) + QStringLiteral("）。"));
    }
    const std::optional<qint64> declared = response->declaredLength();
    // Refuses an oversized file before anything is written; the count in the loop below covers an
    // absent or wrong length.
    if (declared && *declared > maxBytes) {
        response->cancel();
        throw tooLarge();
    }

    QFile file(destination);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        response->cancel();
        throw writeFailed();
    }
    qint64 count = 0;
    QByteArray head;
    try {
        for (;;) {
            const std::optional<QByteArray> chunk = co_await response->nextChunk(timeout);
            if (!chunk) {
                break;
            }
            if (!isActiveNow(isActive)) {
                throw stoppedDownloading();
            }
            count += chunk->size();
            // Checked before the write, so the file never grows past the limit: with 90 of 100
            // bytes written, a chunk of 20 makes 110 and throws.
            if (count > maxBytes) {
                throw tooLarge();
            }
            // Gathered across chunks, because the first may be short: two chunks of 5000 bytes
            // give 5000 + 3192 = 8192.
            if (head.size() < signInCheckBytes) {
                head += chunk->left(signInCheckBytes - head.size());
            }
            if (file.write(*chunk) != chunk->size()) {
                throw writeFailed();
            }
        }
        // QFile buffers writes, so a full disk may show up only here, and close() returns no
        // result.
        if (!file.flush()) {
            throw writeFailed();
        }
    } catch (...) {
        // Stops the transfer and closes the file before the error goes on.
        response->cancel();
        file.close();
        // What was written so far stays at destination; the archive service removes it with its
        // downloads folder.
        throw;
    }
    response->cancel();
    file.close();

    if (count == 0) {
        throw CourseArchiveException(QStringLiteral("课程文件内容为空。"));
    }
    // A sign-in page can arrive with status 200, and without this test it would be packed as the
    // course file.
    if (_looksLikeLoginHtml(response->header("content-type"), head)) {
        throw CourseArchiveException(QStringLiteral("iVelta 登录状态已失效，请重新登录。"));
    }
    co_return count;
}

bool SecureCourseArchiveFileFetcher::_looksLikeLoginHtml(const QByteArray& contentType, const QByteArray& head)
{
    // Drops parameters and letter case: "Text/HTML; charset=utf-8" becomes "text/html". Other
    // types skip the text search, so a PDF that mentions the login path is accepted.
    const QByteArray mime = contentType.split(';').value(0).trimmed().toLower();
    if (mime != "text/html") {
        return false;
    }
    // Lower-cased because the patterns below are. A character split by the cut at 8192 bytes only
    // garbles the last position.
    const QString text = QString::fromUtf8(head.left(signInCheckBytes)).toLower();
    const bool passwordForm = text.contains(QLatin1String("<form"))
        && (text.contains(QLatin1String("type=\"password\"")) || text.contains(QLatin1String("type='password'")));
    return passwordForm || text.contains(QLatin1String("/login/index.php"))
        || text.contains(QStringLiteral("统一身份认证"));
}

} // namespace orvu
