#pragma once

#include "core/clock.h"
#include "services/net/http_client.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace orvu {

inline constexpr const char* nativeActionsChannel = "ivelta/native_actions";
inline constexpr qint64 desktopDownloadLimitBytes = 1073741824; // 1 GiB, inclusive

struct DownloadFileRequest {
    QString url;
    QString filename;
    QString title; // not used on desktop
    QString cookieHeader;
    QString cookieOrigin;
};

// External links, local files, downloads into the Downloads folder and the mail-attachment cache,
// plus the file-name rules the mail, course, resource-library and web-mirror pages share.
// Errors are PlatformException (code, Chinese message) or FormatException.
class NativeActions {
public:
    // What the actions reach of the desktop; tests replace parts of it.
    struct Environment {
        std::function<bool(const QUrl&)> openUrl; // default: the desktop opener
        std::function<QString()> downloadsDirectory; // default: Downloads, else Documents
        std::function<QString()> privateCacheDirectory; // default: the per-user cache location
        std::function<std::unique_ptr<HttpClient>()> newHttpClient; // one per download
        std::shared_ptr<Clock> clock; // part-file names
        std::chrono::milliseconds answerTimeout = std::chrono::seconds(30);
        std::chrono::milliseconds chunkTimeout = std::chrono::seconds(30);
        qint64 maxDownloadBytes = desktopDownloadLimitBytes;
    };

    NativeActions();
    explicit NativeActions(Environment environment);

    [[nodiscard]] QString channel() const { return QString::fromLatin1(nativeActionsChannel); }

    void openExternalUrl(const QString& url) const;
    // Executables and desktop launchers are never handed to the opener (judged by content and mode).
    void openFile(const QString& mimeType, const QString& path) const;
    // "orvu-mail-attachments" in the per-user private cache (0700), created with its parents.
    [[nodiscard]] QString getMailAttachmentCacheDirectory() const;
    // The saved file's path.
    [[nodiscard]] QCoro::Task<QString> downloadFile(DownloadFileRequest request) const;

    [[nodiscard]] static QString safeAttachmentFileName(const QString& name);
    [[nodiscard]] static bool urlsHaveSameOrigin(const QString& left, const QString& right);
    [[nodiscard]] static QString downloadedFileDisplayName(
        const std::optional<QString>& savedPath, const QString& fallback);
    [[nodiscard]] static QString mailAttachmentCacheFileName(const QString& accountEmail, const QString& folder,
        std::optional<qint64> uidValidity, const std::optional<QString>& messageId, qint64 uid, const QString& fileName,
        const QString& partId);
    // The text from the last "." when that dot is neither the first nor the last character.
    [[nodiscard]] static QString fileExtension(const QString& name);
    // name, else "base (2).ext" up to "(999)"; exists tells whether a candidate is taken.
    [[nodiscard]] static std::optional<QString> freeFileName(
        const QString& name, const std::function<bool(const QString&)>& exists);

private:
    std::shared_ptr<const Environment> _environment;
};

} // namespace orvu
