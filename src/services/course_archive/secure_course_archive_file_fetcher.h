#pragma once

#include "services/course_archive/course_archive_service.h"
#include "services/net/http_client.h"

#include <chrono>
#include <functional>
#include <memory>

namespace orvu {

// Downloads one course file with the session cookie set by hand, follows redirects itself only
// within the origin, streams the body to disk and refuses the site's sign-in page.
class SecureCourseArchiveFileFetcher final : public CourseArchiveFileFetcher {
public:
    static constexpr qint64 signInCheckBytes = 8192;
    static constexpr int maxRedirects = 5;

    struct Options {
        // Default: a client of its own with a connection time-out of `timeout`.
        std::function<std::unique_ptr<HttpClient>()> createClient;
        // Opening a request, waiting for its answer and the longest pause between two chunks.
        std::chrono::milliseconds timeout = std::chrono::seconds(30);
    };

    SecureCourseArchiveFileFetcher();
    explicit SecureCourseArchiveFileFetcher(Options options);
    ~SecureCourseArchiveFileFetcher() override;

    [[nodiscard]] QCoro::Task<qint64> fetch(QString cookieHeader, QString destination, QUrl origin, qint64 maxBytes,
        CourseArchiveActivityCheck isActive, QUrl url) override;
    void dispose() override;

    // A head of a text/html answer that is the learning site's or the single sign-on's sign-in page.
    [[nodiscard]] static bool _looksLikeLoginHtml(const QByteArray& contentType, const QByteArray& head);

private:
    std::shared_ptr<HttpClient> _client;
    std::chrono::milliseconds _timeout;
};

} // namespace orvu
