#pragma once

#include "models/assistant/assistant_backend_records.h"
#include "models/assistant/assistant_study_document.h"
#include "models/web/web_session_snapshot.h"
#include "services/net/http_client.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace orvu {

inline const QString kStudyPdfMimeType = QStringLiteral("application/pdf");
inline const QString kStudyPptxMimeType
    = QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.presentation");

// The address a study document is fetched from: learning-site file links get "forcedownload=1"
// unless they already say otherwise; everything else is used unchanged.
[[nodiscard]] QString studyDownloadUrl(const QString& url);

// PDF by its magic, PPTX for a ZIP archive that says it is a presentation (content type, or
// ".pptx" in title or address); anything else fails with "学业模式目前只支持 PDF 与 PPTX。".
[[nodiscard]] QString studyMimeType(
    const AssistantStudyDocument& document, const QByteArray& bytes, const std::optional<QString>& contentType);

// The web session's cookies as one Cookie value for sourceUrl: only when the source has the
// origin of the session's entry page; blank names are left out. None when nothing is left.
[[nodiscard]] std::optional<QByteArray> studyCookieHeader(const WebSessionSnapshot& session, const QString& sourceUrl);

struct StudyDownloadedDocument {
    QByteArray bytes;
    std::optional<QString> contentType; // up to its first ";", trimmed and lower-cased
};

// Fetches a study document's bytes: only http(s), redirects followed by hand (at most 5, never
// from https down to http), the cookie sent only to its own origin at every hop, and the body
// counted while it arrives.
class StudyDocumentDownloader {
public:
    struct Options {
        // A new plain client per download, closed when it ends; default: a client of our factory.
        std::function<std::unique_ptr<HttpClient>()> newHttpClient;
        std::chrono::milliseconds answerTimeout = std::chrono::seconds(60);
        std::chrono::milliseconds chunkTimeout = std::chrono::seconds(60);
        qint64 maxBytes = 64LL * 1024 * 1024; // inclusive
        int maxRedirects = 5;
    };

    StudyDocumentDownloader();
    explicit StudyDocumentDownloader(Options options);

    // Fails with AiAssistantException ("课件读取失败（HTTP n）。", "学业文件超过 64 MB。") or
    // AiAssistantNetworkException "同步学业文件超时。"; other transport failures pass unchanged.
    [[nodiscard]] QCoro::Task<StudyDownloadedDocument> download(
        QString url, std::optional<QByteArray> cookie, QString cookieOrigin) const;

private:
    std::shared_ptr<const Options> _options;
};

// Where a study window gets a document's bytes besides its source: the assistant backend's copy
// and the web session of the learning site.
struct StudyDocumentSources {
    // The backend's stored copy, or none.
    std::function<QCoro::Task<std::optional<AssistantStudyDocumentCopy>>(AssistantStudyDocument)> downloadCopy;
    std::function<QCoro::Task<>(AssistantStudyDocument, QByteArray, QString)> uploadCopy;
    std::function<QCoro::Task<WebSessionSnapshot>()> prepareWebSession;
};

// The backend's copy first; else the download (with the learning-site cookies when they can be
// had), the type check and the upload of the copy, whose failure fails the preparation.
[[nodiscard]] QCoro::Task<AssistantStudyDocumentCopy> prepareStudyDocument(
    StudyDocumentSources sources, StudyDocumentDownloader downloader, AssistantStudyDocument document);

} // namespace orvu
