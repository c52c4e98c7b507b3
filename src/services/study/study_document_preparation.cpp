#include "services/study/study_document_preparation.h"

#include "core/failure_text.h"
#include "models/study/study_logging.h"
#include "services/assistant/ai_assistant_exceptions.h"
#include "services/net/url_origin.h"

#include <QUrl>
#include <QUrlQuery>

namespace orvu {

namespace {

const QString kTimeoutMessage = QStringLiteral("同步学业文件超时。");

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::optional<QUrl> webUrl(const QString& text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty()
        || !url.userInfo().isEmpty()) {
        return std::nullopt;
    }
    return url;
}

AiAssistantException readFailed(int status)
{
    return AiAssistantException(
        QStringLiteral("课件读取失败（HTTP ") + QString::number(status) + QStringLiteral("）。"));
}

std::optional<QString> contentTypeOf(const HttpStreamedResponse& response)
{
    const QByteArray header = response.header("Content-Type");
    if (header.isEmpty()) {
        return std::nullopt;
    }
    QByteArray type = header;
    if (const qsizetype parameters = type.indexOf(';'); parameters >= 0) {
        type.truncate(parameters);
    }
    return QString::fromUtf8(type).trimmed().toLower();
}

QCoro::Task<StudyDownloadedDocument> runDownload(std::shared_ptr<const StudyDocumentDownloader::Options> options,
    HttpClient& client, QUrl current, std::optional<QByteArray> cookie, QString cookieOrigin)
{
    const bool startedSecure = current.scheme().toLower() == QLatin1String("https");
    int redirects = 0;
    for (;;) {
        HttpRequest request = HttpRequest::get(current);
        // The cookie belongs to the learning site: judged again at every hop.
        if (cookie && urlsHaveSameOrigin(current.toString(), cookieOrigin)) {
            request.header("Cookie", *cookie);
        }
        request.timeout = options->answerTimeout;
        request.followSafeRedirects = false;
        HttpStreamedResponse response = co_await client.open(std::move(request));
        const int status = response.statusCode;
        if (isRedirectStatus(status) && redirects < options->maxRedirects) {
            const QString location = QString::fromUtf8(response.header("Location")).trimmed();
            const QUrl next = location.isEmpty() ? QUrl() : current.resolved(QUrl(location, QUrl::StrictMode));
            const std::optional<QUrl> target = webUrl(next.toString());
            // A hop that cannot be followed safely counts as the answer it came with.
            if (target && !(startedSecure && target->scheme().toLower() != QLatin1String("https"))) {
                response.cancel();
                current = *target;
                ++redirects;
                continue;
            }
        }
        if (status < 200 || status > 299) {
            response.cancel();
            throw readFailed(status);
        }
        StudyDownloadedDocument downloaded;
        downloaded.contentType = contentTypeOf(response);
        for (;;) {
            const std::optional<QByteArray> chunk = co_await response.nextChunk(options->chunkTimeout);
            if (!chunk) {
                break;
            }
            if (downloaded.bytes.size() + chunk->size() > options->maxBytes) {
                response.cancel();
                throw AiAssistantException(QStringLiteral("学业文件超过 64 MB。"));
            }
            downloaded.bytes.append(*chunk);
        }
        co_return downloaded;
    }
}

} // namespace

QString studyDownloadUrl(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || !parsed.path().contains(QLatin1String("/pluginfile.php"))) {
        return url;
    }
    if (QUrlQuery(parsed).hasQueryItem(QStringLiteral("forcedownload"))) {
        return url;
    }
    // Appended to the query as it is, so the other parameters keep their exact form.
    QUrl rebuilt = parsed;
    const QString query = parsed.query(QUrl::FullyEncoded);
    rebuilt.setQuery(query.isEmpty() ? QStringLiteral("forcedownload=1") : query + QStringLiteral("&forcedownload=1"),
        QUrl::StrictMode);
    return rebuilt.toString(QUrl::FullyEncoded);
}

QString studyMimeType(
    const AssistantStudyDocument& document, const QByteArray& bytes, const std::optional<QString>& contentType)
{
    if (bytes.size() >= 5 && bytes.startsWith("%PDF-")) {
        return kStudyPdfMimeType;
    }
    const bool zip = bytes.size() >= 4 && bytes[0] == 'P' && bytes[1] == 'K' && bytes[2] == 3 && bytes[3] == 4;
    if (zip) {
        const bool presentation = contentType && contentType->contains(QLatin1String("presentation"));
        const QString named = (document.title + QLatin1Char(' ') + document.sourceUrl).toLower();
        if (presentation || named.contains(QLatin1String(".pptx"))) {
            return kStudyPptxMimeType;
        }
    }
    throw AiAssistantException(QStringLiteral("学业模式目前只支持 PDF 与 PPTX。"));
}

std::optional<QByteArray> studyCookieHeader(const WebSessionSnapshot& session, const QString& sourceUrl)
{
    if (!urlsHaveSameOrigin(sourceUrl, session.baseUrl())) {
        return std::nullopt;
    }
    QStringList pairs;
    for (const WebSessionCookie& cookie : session.cookies()) {
        if (!cookie.name.trimmed().isEmpty()) {
            pairs << cookie.name + QLatin1Char('=') + cookie.value;
        }
    }
    if (pairs.isEmpty()) {
        return std::nullopt;
    }
    return pairs.join(QStringLiteral("; ")).toUtf8();
}

StudyDocumentDownloader::StudyDocumentDownloader()
    : StudyDocumentDownloader(Options {})
{
}

StudyDocumentDownloader::StudyDocumentDownloader(Options options)
{
    if (!options.newHttpClient) {
        options.newHttpClient = [] { return std::make_unique<HttpClient>(std::make_unique<BaseHttpClient>()); };
    }
    _options = std::make_shared<const Options>(std::move(options));
}

QCoro::Task<StudyDownloadedDocument> StudyDocumentDownloader::download(
    QString url, std::optional<QByteArray> cookie, QString cookieOrigin) const
{
    const std::shared_ptr<const Options> options = _options;
    const std::optional<QUrl> source = webUrl(url);
    if (!source) {
        throw AiAssistantException(QStringLiteral("学业文件地址无效。"));
    }
    std::unique_ptr<HttpClient> client = options->newHttpClient();
    bool timedOut = false;
    try {
        StudyDownloadedDocument downloaded
            = co_await runDownload(options, *client, *source, std::move(cookie), std::move(cookieOrigin));
        client->close();
        co_return downloaded;
    } catch (const TransportError& error) {
        client->close();
        if (error.kind() != TransportError::Kind::timeout) {
            throw;
        }
        timedOut = true;
    } catch (...) {
        client->close();
        throw;
    }
    if (timedOut) {
        throw AiAssistantNetworkException(kTimeoutMessage);
    }
    co_return StudyDownloadedDocument {};
}

QCoro::Task<AssistantStudyDocumentCopy> prepareStudyDocument(
    StudyDocumentSources sources, StudyDocumentDownloader downloader, AssistantStudyDocument document)
{
    QCoro::Task<std::optional<AssistantStudyDocumentCopy>> fetching = sources.downloadCopy(document);
    std::optional<AssistantStudyDocumentCopy> stored = co_await std::move(fetching);
    if (stored) {
        co_return std::move(*stored);
    }

    std::optional<QByteArray> cookie;
    QString cookieOrigin;
    try {
        QCoro::Task<WebSessionSnapshot> preparing = sources.prepareWebSession();
        const WebSessionSnapshot session = co_await std::move(preparing);
        cookie = studyCookieHeader(session, document.sourceUrl);
        cookieOrigin = session.baseUrl();
    } catch (const std::exception& error) {
        // Without a web session the source may still be public: try without cookies.
        qCInfo(lcStudy) << "study document fetched without cookies:" << failureText(error);
    }

    QCoro::Task<StudyDownloadedDocument> downloading
        = downloader.download(studyDownloadUrl(document.sourceUrl), std::move(cookie), cookieOrigin);
    StudyDownloadedDocument downloaded = co_await std::move(downloading);
    const QString mimeType = studyMimeType(document, downloaded.bytes, downloaded.contentType);
    QCoro::Task<> uploading = sources.uploadCopy(document, downloaded.bytes, mimeType);
    co_await std::move(uploading);
    co_return AssistantStudyDocumentCopy { std::move(downloaded.bytes), mimeType };
}

} // namespace orvu
