/*
 * Loads a portrait by checking its address, looking in the cache, downloading it and decoding it
 * on a worker thread. Each stage that fails ends in a null image and, apart from a blank address,
 * a log line, so callers need no error handling for these cases. The client and the cache sit in a
 * shared State that running loads hold on to, and the worker receives just the bytes.
 */
#include "services/campus/teacher_portrait_loader.h"

#include "services/campus/campus_logging.h"
#include "services/net/network_retry.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QImageReader>
#include <QtConcurrent>

namespace orvu {

namespace {

// The decoder's own memory ceiling in MiB, for images that lie about their size.
constexpr int kDecoderAllocationLimitMb = 128;

} // namespace

struct TeacherPortraitLoader::State {
    std::unique_ptr<HttpClient> client;
    QHash<QString, QImage> cache;
};

TeacherPortraitLoader::TeacherPortraitLoader(std::unique_ptr<HttpClient> client)
    : _state(std::make_shared<State>())
{
    _state->client = client ? std::move(client) : createAppHttpClient();
}

TeacherPortraitLoader& TeacherPortraitLoader::shared()
{
    // Never destroyed: its network access must not outlive the application object at exit.
    static auto* loader = new TeacherPortraitLoader();
    return *loader;
}

bool TeacherPortraitLoader::isAllowedAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

QImage TeacherPortraitLoader::decode(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // The size comes from the image header, before pixels are decoded; a format that does not
    // report one is refused. The product is computed in 64 bits: 50000 by 50000 is 2.5 billion,
    // too much for an int.
    if (!size.isValid() || qint64(size.width()) * size.height() > kMaxPixels) {
        return {};
    }
    QImage image;
    if (!reader.read(&image)) {
        return {};
    }
    return image;
}

QCoro::Task<QImage> TeacherPortraitLoader::load(QString text)
{
    const QUrl url(text.trimmed());
    if (!isAllowedAddress(url)) {
        if (!text.trimmed().isEmpty()) {
            qCInfo(lcCampus) << "portrait address refused (only http and https are fetched)";
        }
        co_return QImage();
    }
    // Taken before the first suspension, so the cache and the client outlive a loader destroyed
    // during the download.
    std::shared_ptr<State> state = _state;
    const auto cached = state->cache.constFind(url.toString());
    if (cached != state->cache.constEnd()) {
        // The cached image may be null, which means these bytes were fetched before and could not
        // be decoded.
        co_return *cached;
    }
    QByteArray body;
    try {
        HttpRequest request = HttpRequest::get(url, { { "Accept", "image/*" } });
        request.timeout = std::chrono::seconds(15);
        HttpResponse response = co_await state->client->send(std::move(request));
        if (response.statusCode != 200) {
            qCInfo(lcCampus) << "portrait answered HTTP" << response.statusCode;
            co_return QImage();
        }
        body = std::move(response.body);
    } catch (const OrvuError& error) {
        qCInfo(lcCampus) << "portrait request failed:" << error.message();
        co_return QImage();
    }
    if (body.size() > kMaxBytes) {
        qCInfo(lcCampus) << "portrait of" << body.size() << "bytes refused";
        co_return QImage();
    }
    // This limit is global to QImageReader, so it also affects other image reading in the process.
    // It must be set before the worker starts.
    QImageReader::setAllocationLimit(kDecoderAllocationLimitMb);
    QFuture<QImage> decoding = QtConcurrent::run([bytes = std::move(body)] { return decode(bytes); });
    QImage image = co_await decoding;
    if (image.isNull()) {
        qCInfo(lcCampus) << "portrait is no image within the limits";
    }
    // The whole cache is dropped once it holds 256 entries; there is no eviction by age.
    if (state->cache.size() >= kCacheLimit) {
        state->cache.clear();
    }
    // Null results of decoding are stored too, so a broken picture is not fetched again while it
    // stays cached. Failed requests, other statuses and oversized bodies returned earlier and are
    // tried again on the next load.
    state->cache.insert(url.toString(), image);
    co_return image;
}

} // namespace orvu
