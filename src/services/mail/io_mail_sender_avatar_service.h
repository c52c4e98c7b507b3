#pragma once

#include "core/clock.h"
#include "core/completer.h"
#include "core/shared_task.h"
#include "models/campus/campus_directory_organization.h"
#include "models/campus/official_teacher_profile.h"
#include "services/mail/mail_sender_avatar_service.h"

#include <QHash>
#include <QList>
#include <QUrl>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace orvu {

class HttpClient;

// Portraits of the university's staff from the campus directory, made into 96 × 96 PNG
// thumbnails: 48 kept in memory, good ones on disk for 30 days, known absences for 2 hours, a
// stale file shown when a refresh fails; at most four downloads at a time.
class IoMailSenderAvatarService final : public MailSenderAvatarService {
    Q_OBJECT
public:
    static constexpr int kMemoryEntries = 48;
    static constexpr int kLoadSlots = 4;
    static constexpr qint64 kMaxThumbnailBytes = 98304;
    static constexpr qint64 kMaxPhotoBytes = 2097152;
    static constexpr qint64 kMaxPhotoPixels = 16777216;

    struct Options {
        // The directory's two lookups; none: a campus directory client of the service's own.
        std::function<QCoro::Task<QList<CampusDirectoryOrganization>>()> loadOrganizations;
        std::function<QCoro::Task<OfficialTeacherPage>(int, QString)> loadTeachers;
        std::unique_ptr<HttpClient> client; // none: createAppHttpClient()
        std::function<QString()> cacheDirectory; // none: "mail_teacher_avatars_v1" in the app-data folder
        std::shared_ptr<Clock> clock;
        std::shared_ptr<Delay> delay; // the retry waits
        // Bytes to thumbnail; none: compressMailAvatarThumbnail on a worker thread.
        std::function<QCoro::Task<std::optional<QByteArray>>(QByteArray)> compressor;
        QString staffPhotoHost; // none: ORVU_STAFF_PHOTO_HOST
        QString graduatePhotoHost; // none: ORVU_GRADUATE_PHOTO_HOST
    };

    explicit IoMailSenderAvatarService(Options options = {}, QObject* parent = nullptr);
    ~IoMailSenderAvatarService() override;

    [[nodiscard]] QCoro::Task<std::optional<QByteArray>> loadThumbnail(QString sender) override;
    void dispose() override;

    // The staff address in a sender text; none for students and outside senders.
    [[nodiscard]] static std::optional<QString> _officialEmailFromSender(const QString& sender);
    [[nodiscard]] bool _isAllowedPhotoUri(const QUrl& url) const;
    [[nodiscard]] QCoro::Task<QByteArray> _downloadPhoto(QUrl url);
    [[nodiscard]] int downloadsRunning() const { return _slotsTaken; }

private:
    struct Lookup {
        std::optional<QUrl> url;
        bool conclusive = false;
    };

    [[nodiscard]] QCoro::Task<std::optional<QByteArray>> _loadThumbnail(QString address);
    [[nodiscard]] QCoro::Task<Lookup> _findTeacherPhotoUrl(QString address);
    [[nodiscard]] QCoro::Task<> _acquireSlot();
    void _releaseSlot();
    void _remember(const QString& address, const QByteArray& png);
    [[nodiscard]] bool _isFresh(const QString& path, std::chrono::seconds limit) const;

    Options _options;
    std::shared_ptr<void> _directory; // keeps the default directory client alive
    QHash<QString, SharedTask<std::optional<QByteArray>>> _inFlight;
    QList<std::pair<QString, QByteArray>> _memory; // oldest first
    int _slotsTaken = 0;
    std::deque<Completer<bool>> _waiting; // first in, first served
    bool _disposed = false;
};

// Centre square, 96 × 96, PNG; none for anything that is not a decodable image within 16.7 megapixels.
[[nodiscard]] std::optional<QByteArray> compressMailAvatarThumbnail(const QByteArray& bytes);

} // namespace orvu
