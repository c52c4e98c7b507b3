#pragma once

#include "services/net/http_client.h"

#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QString>

#include <memory>

namespace orvu {

// Teacher photos for the directory's portraits, fetched over http(s) only and decoded on a worker
// thread with a cap on the bytes, the pixels and the decoder's memory. A photo that cannot be had
// is a null image (the portrait then shows its tile). Decoded photos are kept for the process.
class TeacherPortraitLoader {
public:
    static constexpr qint64 kMaxBytes = 8 * 1024 * 1024;
    static constexpr int kMaxPixels = 4096 * 4096;
    static constexpr int kCacheLimit = 256;

    explicit TeacherPortraitLoader(std::unique_ptr<HttpClient> client = {});

    // Null for an address that is not http(s), a failed request, a status other than 200 or
    // bytes that are no image within the limits.
    [[nodiscard]] QCoro::Task<QImage> load(QString url);
    [[nodiscard]] static bool isAllowedAddress(const QUrl& url);
    // Decodes at most kMaxPixels; null otherwise.
    [[nodiscard]] static QImage decode(const QByteArray& bytes);

    [[nodiscard]] static TeacherPortraitLoader& shared();

private:
    struct State;
    std::shared_ptr<State> _state;
};

} // namespace orvu
