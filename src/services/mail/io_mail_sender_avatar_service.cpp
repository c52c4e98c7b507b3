/*
 * Turns a mail sender's text into a small portrait PNG by trying memory, then disk, then the
 * campus directory and a download. loadThumbnail filters the sender and lets simultaneous requests
 * for one address share a single load; _loadThumbnail runs the slower stages and takes a load slot
 * only once the disk cache has no answer. Every wait can outlive the service, so coroutines hold a
 * QPointer and test it before touching members again. The memory list, in-flight table and slot
 * queue have no lock, so calls belong on one thread; the default compressor works on a pool thread
 * with its own bytes.
 */
#include "services/mail/io_mail_sender_avatar_service.h"

#include "config/app_config.h"
#include "core/exceptions.h"
#include "services/campus/remote_campus_directory_service.h"
#include "services/mail/mail_logging.h"
#include "services/net/http_client.h"
#include "services/net/network_retry.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrlQuery>
#include <QtConcurrent>

#include <QCoroFuture>

namespace orvu {

namespace {

using namespace std::chrono_literals;

constexpr auto kThumbnailFresh = std::chrono::hours(24 * 30);
constexpr auto kMissingFresh = std::chrono::hours(2);
// Applies separately to opening a request, draining a redirect and waiting for each body chunk, so
// a whole download may take longer than this.
constexpr auto kRequestTime = 12s;
constexpr int kMaxRedirects = 3;

QString defaultCacheDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        + QStringLiteral("/mail_teacher_avatars_v1");
}

// Both ends are included: 1 and 98304 bytes pass, 0 and 98305 do not. The same test guards reading
// from disk and storing a new thumbnail.
bool validThumbnailSize(qint64 size) { return size >= 1 && size <= IoMailSenderAvatarService::kMaxThumbnailBytes; }

// The size is tested before reading, so an oversized file is never loaded, and again afterwards,
// because a failed read gives an empty array and the file may change in between.
std::optional<QByteArray> readThumbnail(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !validThumbnailSize(file.size())) {
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    if (!validThumbnailSize(bytes.size())) {
        return std::nullopt;
    }
    return bytes;
}

// Other 3xx answers, such as 304, are not followed and end in the refusal of everything but 200.
bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

// Fills each option left empty, so the rest of the class can call them without null checks.
IoMailSenderAvatarService::IoMailSenderAvatarService(Options options, QObject* parent)
    : MailSenderAvatarService(parent)
    , _options(std::move(options))
{
    // Both lookups are replaced as soon as one is missing, so a caller has to supply the pair for
    // either to be used.
    if (!_options.loadOrganizations || !_options.loadTeachers) {
        auto directory = std::make_shared<RemoteCampusDirectoryService>();
        _directory = directory;
        // The closures hold only a weak pointer, leaving _directory as the lasting owner: once
        // dispose() resets it, a new lookup throws "closed". The strong pointer locked inside each
        // coroutine keeps the client alive until that lookup ends.
        std::weak_ptr<RemoteCampusDirectoryService> weak = directory;
        _options.loadOrganizations = [weak]() -> QCoro::Task<QList<CampusDirectoryOrganization>> {
            auto directory = weak.lock();
            if (!directory) {
                throw MailServiceException(QStringLiteral("closed"));
            }
            co_return co_await directory->loadOrganizations();
        };
        _options.loadTeachers = [weak](int limit, QString query) -> QCoro::Task<OfficialTeacherPage> {
            auto directory = weak.lock();
            if (!directory) {
                throw MailServiceException(QStringLiteral("closed"));
            }
            TeacherQuery teacherQuery;
            teacherQuery.query = std::move(query);
            co_return co_await directory->loadTeachers(limit, teacherQuery);
        };
    }
    if (!_options.client) {
        _options.client = createAppHttpClient();
    }
    if (!_options.cacheDirectory) {
        _options.cacheDirectory = defaultCacheDirectory;
    }
    if (!_options.clock) {
        _options.clock = Clock::system();
    }
    if (!_options.delay) {
        _options.delay = Delay::real();
    }
    if (!_options.compressor) {
        _options.compressor = [](QByteArray bytes) -> QCoro::Task<std::optional<QByteArray>> {
            // The bytes move into the closure, so the worker owns its input and does not depend on
            // the service still being there.
            QFuture<std::optional<QByteArray>> work
                = QtConcurrent::run([bytes = std::move(bytes)] { return compressMailAvatarThumbnail(bytes); });
            co_return co_await work;
        };
    }
    // A malformed host setting allows no portraits at all rather than a guessed host.
    try {
        if (_options.staffPhotoHost.isEmpty()) {
            _options.staffPhotoHost = AppConfig::staffPhotoHost();
        }
        if (_options.graduatePhotoHost.isEmpty()) {
            _options.graduatePhotoHost = AppConfig::graduatePhotoHost();
        }
    } catch (const FormatException& error) {
        qCWarning(lcMail) << "sender portraits are off:" << error.what();
        _options.staffPhotoHost.clear(); // an empty host matches no address
        _options.graduatePhotoHost.clear();
    }
}

IoMailSenderAvatarService::~IoMailSenderAvatarService() { dispose(); }

// May be called repeatedly; the destructor calls it again. The flag is set before the waiting
// loads are woken, because they tell a shutdown from a granted slot by reading _disposed.
void IoMailSenderAvatarService::dispose()
{
    if (_disposed) {
        return;
    }
    _disposed = true;
    if (_options.client) {
        _options.client->close();
    }
    // Null when the caller supplied both lookups. The cast is valid because the constructor stores
    // nothing but a RemoteCampusDirectoryService in this untyped pointer.
    if (auto directory = std::static_pointer_cast<RemoteCampusDirectoryService>(_directory)) {
        directory->dispose();
    }
    _directory.reset();
    // Waiting loads end with no portrait.
    for (Completer<bool>& waiting : _waiting) {
        waiting.complete(false);
    }
    _waiting.clear();
}

// Takes the first address-like piece of the text, lower-cased, so the result can serve directly as
// the key for memory, running loads and file names.
std::optional<QString> IoMailSenderAvatarService::_officialEmailFromSender(const QString& sender)
{
    static const QRegularExpression token(QStringLiteral("[A-Za-z0-9._%+\\-]+@[A-Za-z0-9.\\-]+"));
    const QRegularExpressionMatch match = token.match(sender);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const QString address = match.captured(0).toLower();
    const QString domain = address.mid(address.lastIndexOf(u'@') + 1);
    const QString university = AppConfig::orvuWebDomain().toLower();
    // Tested before the suffix rule below, which would otherwise let the mail domain through if it
    // lies under the university's domain. An empty university domain admits nobody.
    if (university.isEmpty() || domain == AppConfig::orvuMailDomain().toLower()) {
        return std::nullopt;
    }
    // The dot in the suffix matters: for a university domain D, both D and cs.D pass, while notD
    // is refused.
    if (domain != university && !domain.endsWith(u'.' + university)) {
        return std::nullopt;
    }
    return address;
}

// Gives an empty result for foreign senders, after disposal and when a load fails; a load's
// exceptions are logged rather than passed to the callers that share it.
QCoro::Task<std::optional<QByteArray>> IoMailSenderAvatarService::loadThumbnail(QString sender)
{
    const std::optional<QString> address = _officialEmailFromSender(sender);
    if (!address || _disposed) {
        co_return std::nullopt;
    }
    // A hit moves to the end of the list, making eviction least recently used: with A, B, C
    // stored, a hit on A leaves B, C, A, and B is the next to go. Age is not checked here.
    for (int i = 0; i < _memory.size(); ++i) {
        if (_memory[i].first == *address) {
            auto entry = _memory.takeAt(i);
            _memory.append(entry);
            co_return entry.second;
        }
    }
    auto it = _inFlight.find(*address);
    if (it == _inFlight.end()) {
        QPointer<IoMailSenderAvatarService> self(this);
        // The lambda captures nothing on purpose. Coroutine parameters are copied into the
        // coroutine's frame, whereas captures would vanish with this local lambda while the load
        // is still suspended.
        auto load
            = [](QPointer<IoMailSenderAvatarService> self, QString address) -> QCoro::Task<std::optional<QByteArray>> {
            std::optional<QByteArray> result;
            try {
                auto loading = self->_loadThumbnail(address);
                result = co_await std::move(loading);
            } catch (const std::exception& error) {
                qCInfo(lcMail) << "sender portrait load failed:" << error.what();
            }
            // The service may have been destroyed during the wait, and the table with it. Removing
            // the entry lets the next request start a new load instead of receiving this finished
            // result.
            if (self) {
                self->_inFlight.remove(address);
            }
            co_return result;
        };
        it = _inFlight.insert(*address, SharedTask<std::optional<QByteArray>>(load(self, *address)));
        if (it->isDone()) {
            // Finished at once (a fresh file): the entry was removed before it was stored.
            SharedTask<std::optional<QByteArray>> done = *it;
            _inFlight.erase(it);
            co_return co_await done;
        }
    }
    // Awaits a copy, because the finishing load removes the table entry and a rehash could move
    // it. No member is used after the wait.
    SharedTask<std::optional<QByteArray>> shared = *it;
    co_return co_await shared;
}

// A missing file or one without a valid modification time is not fresh. The limit itself still
// counts: with 2 hours, an age of exactly 7,200,000,000 microseconds passes.
bool IoMailSenderAvatarService::_isFresh(const QString& path, std::chrono::seconds limit) const
{
    const QFileInfo info(path);
    if (!info.isFile()) {
        return false;
    }
    const QDateTime modified = info.lastModified();
    if (!modified.isValid()) {
        return false;
    }
    const qint64 age
        = _options.clock->now().microsecondsSinceEpoch() - Instant::fromDateTime(modified).microsecondsSinceEpoch();
    return age <= std::chrono::duration_cast<std::chrono::microseconds>(limit).count();
}

// Dropping an older entry for the address first keeps addresses unique in the list. Adding a 49th
// address removes the one at the front.
void IoMailSenderAvatarService::_remember(const QString& address, const QByteArray& png)
{
    for (int i = 0; i < _memory.size(); ++i) {
        if (_memory[i].first == address) {
            _memory.removeAt(i);
            break;
        }
    }
    _memory.append({ address, png });
    while (_memory.size() > kMemoryEntries) {
        _memory.removeFirst();
    }
}

// The order of the checks is deliberate: disk answers come before the slot, so cached portraits do
// not queue behind downloads, and without a suspension they let loadThumbnail finish at once.
QCoro::Task<std::optional<QByteArray>> IoMailSenderAvatarService::_loadThumbnail(QString address)
{
    QPointer<IoMailSenderAvatarService> self(this);
    const QString folder = _options.cacheDirectory();
    QDir().mkpath(folder);
    // The hash gives a fixed 64-character hex name whatever characters the address holds, and the
    // address does not appear in the folder listing.
    const QString stem
        = QString::fromLatin1(QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha256).toHex());
    const QString thumbnailPath = folder + u'/' + stem + QStringLiteral(".png");
    const QString missingPath = folder + u'/' + stem + QStringLiteral(".missing");
    if (_isFresh(thumbnailPath, kThumbnailFresh)) {
        // A fresh file that cannot be read or has a bad size falls through to a new load.
        if (const std::optional<QByteArray> bytes = readThumbnail(thumbnailPath)) {
            _remember(address, *bytes);
            co_return bytes;
        }
    }
    if (_isFresh(missingPath, kMissingFresh)) {
        co_return std::nullopt;
    }
    // Falls back to the stored thumbnail whatever its age. It captures this coroutine's locals by
    // reference, so it must not be kept beyond the coroutine.
    auto stale = [&]() -> std::optional<QByteArray> {
        std::optional<QByteArray> bytes = readThumbnail(thumbnailPath);
        if (bytes && self) {
            self->_remember(address, *bytes);
        }
        return bytes;
    };

    auto acquiring = _acquireSlot();
    co_await std::move(acquiring);
    // Also reached when dispose() woke the wait without giving a slot. Returning before the
    // release guard exists keeps such a load from handing back a slot it never had.
    if (!self || self->_disposed) {
        co_return std::nullopt;
    }
    // Returns the slot on every way out from here, exceptions included, and does nothing if the
    // service has gone.
    struct SlotRelease {
        QPointer<IoMailSenderAvatarService> service;
        ~SlotRelease()
        {
            if (service) {
                service->_releaseSlot();
            }
        }
    } release { self };

    Lookup lookup;
    {
        auto finding = _findTeacherPhotoUrl(address);
        lookup = co_await std::move(finding);
    }
    if (!self) {
        co_return std::nullopt;
    }
    if (!lookup.url) {
        // The marker is an empty file whose modification time carries the information. It is
        // written only when the directory really answered; after a failed lookup the next request
        // may try again straight away.
        if (lookup.conclusive) {
            QFile marker(missingPath);
            if (!marker.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                qCInfo(lcMail) << "the portrait absence could not be remembered";
            }
        }
        co_return stale();
    }
    std::optional<QByteArray> thumbnail;
    try {
        auto downloading = self->_downloadPhoto(*lookup.url);
        const QByteArray photo = co_await std::move(downloading);
        if (!self) {
            co_return std::nullopt;
        }
        auto compressing = self->_options.compressor(photo);
        thumbnail = co_await std::move(compressing);
    } catch (const std::exception& error) {
        // A failed download or compression leaves the thumbnail empty, which leads to the stale
        // file below. No absence marker is written, since the directory does list a portrait.
        qCInfo(lcMail) << "sender portrait download failed:" << error.what();
    }
    if (!self) {
        co_return std::nullopt;
    }
    if (!thumbnail || !validThumbnailSize(thumbnail->size())) {
        co_return stale();
    }
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed write
    // leaves the previous thumbnail intact. The new portrait is remembered and returned even if
    // storing it fails.
    QSaveFile file(thumbnailPath);
    if (file.open(QIODevice::WriteOnly) && file.write(*thumbnail) == thumbnail->size() && file.commit()) {
        QFile::remove(missingPath);
    } else {
        qCInfo(lcMail) << "the portrait thumbnail could not be stored";
    }
    _remember(address, *thumbnail);
    co_return thumbnail;
}

// Returns at once while fewer than four slots are taken; otherwise it queues. With four loads
// running, a fifth waits, and when one ends the fifth takes over its slot with _slotsTaken still
// at 4.
QCoro::Task<> IoMailSenderAvatarService::_acquireSlot()
{
    if (_slotsTaken < kLoadSlots) {
        ++_slotsTaken;
        co_return;
    }
    Completer<bool> turn;
    _waiting.push_back(turn);
    // The releasing load hands its slot over: the count stays as it is.
    const bool granted = co_await turn.future();
    // The value is not needed, because the caller checks _disposed after the wait.
    Q_UNUSED(granted);
}

// Must be called once for each slot obtained; the SlotRelease guard sees to that.
void IoMailSenderAvatarService::_releaseSlot()
{
    if (!_waiting.empty()) {
        Completer<bool> next = _waiting.front();
        // Removed before it is completed, so the queue is already correct if completing resumes
        // the waiting load immediately.
        _waiting.pop_front();
        next.complete(true);
        return;
    }
    --_slotsTaken;
}

// Looks through the organisations' staff first and asks the teacher search only if that yields no
// usable photo. A failure of the first source is logged and the search still runs; the search
// alone decides whether an absence is conclusive.
QCoro::Task<IoMailSenderAvatarService::Lookup> IoMailSenderAvatarService::_findTeacherPhotoUrl(QString address)
{
    QPointer<IoMailSenderAvatarService> self(this);
    // Checks self because it is called after waits. A matching profile with an empty or refused
    // photo address is passed over, and the loop goes on to later profiles.
    auto allowed = [&](const QString& photo) {
        return !photo.trimmed().isEmpty() && self && self->_isAllowedPhotoUri(QUrl(photo.trimmed()));
    };
    try {
        auto loading = _options.loadOrganizations();
        const QList<CampusDirectoryOrganization> organizations = co_await std::move(loading);
        for (const CampusDirectoryOrganization& organization : organizations) {
            for (const OfficialTeacherProfile& profile : organization.staff) {
                if (profile.email.trimmed().toLower() == address && allowed(profile.photoUrl)) {
                    co_return Lookup { QUrl(profile.photoUrl.trimmed()), true };
                }
            }
        }
    } catch (const std::exception& error) {
        qCInfo(lcMail) << "directory organisations unavailable for portraits:" << error.what();
    }
    if (!self) {
        co_return Lookup {};
    }
    try {
        // Asks for at most 10 profiles. The address is compared again below, so a result that
        // merely resembles it is not taken for the sender.
        auto searching = _options.loadTeachers(10, address);
        const OfficialTeacherPage page = co_await std::move(searching);
        for (const OfficialTeacherProfile& profile : page.items) {
            if (profile.email.trimmed().toLower() == address && allowed(profile.photoUrl)) {
                co_return Lookup { QUrl(profile.photoUrl.trimmed()), true };
            }
        }
        co_return Lookup { std::nullopt, true };
    } catch (const std::exception& error) {
        qCInfo(lcMail) << "teacher search unavailable for portraits:" << error.what();
    }
    co_return Lookup { std::nullopt, false };
}

// Applied to directory entries, to the first download address and to each redirect target, so all
// requests obey the same rules. Credentials, fragments and schemes other than https are refused
// for both hosts.
bool IoMailSenderAvatarService::_isAllowedPhotoUri(const QUrl& url) const
{
    if (!url.isValid() || url.scheme() != QLatin1String("https") || !url.userInfo().isEmpty() || url.hasFragment()) {
        return false;
    }
    // The argument is the value returned when the URL names no port, so an absent port and an
    // explicit 443 both pass.
    if (url.port(443) != 443) {
        return false;
    }
    const QString host = url.host().toLower();
    if (host == _options.staffPhotoHost.toLower()) {
        return !url.hasQuery();
    }
    if (host != _options.graduatePhotoHost.toLower()
        || url.path() != QLatin1String("/graduate/virtual_attach_file.vsb")) {
        return false;
    }
    const QUrlQuery query(url);
    // A single unknown key refuses the whole address; the required ones are checked below.
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (key != QLatin1String("afc") && key != QLatin1String("oid") && key != QLatin1String("e")) {
            return false;
        }
    }
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    const QString afc = query.queryItemValue(QStringLiteral("afc"), QUrl::FullyDecoded);
    const QString oid = query.queryItemValue(QStringLiteral("oid"), QUrl::FullyDecoded);
    const QString e = query.queryItemValue(QStringLiteral("e"), QUrl::FullyDecoded).toLower();
    // For example, afc=x, oid=12 and e=.JPG pass, since e was lower-cased, while oid=12a or an
    // empty afc fails.
    return query.hasQueryItem(QStringLiteral("afc")) && !afc.isEmpty() && digits.match(oid).hasMatch()
        && (e == QLatin1String(".jpg") || e == QLatin1String(".jpeg") || e == QLatin1String(".png"));
}

// Returns the whole image body or throws; it gives no partial data. Redirects are followed by hand
// so that each target is checked before it is requested.
QCoro::Task<QByteArray> IoMailSenderAvatarService::_downloadPhoto(QUrl url)
{
    if (!_isAllowedPhotoUri(url)) {
        throw MailServiceException(QStringLiteral("Unsupported teacher portrait URL"));
    }
    QPointer<IoMailSenderAvatarService> self(this);
    const RetryDelay delay = retryDelayOf(_options.delay);
    QUrl current = url;
    for (int response = 1;; ++response) {
        // Each attempt finds the client again: the service may have gone during a retry wait.
        std::function<QCoro::Task<std::shared_ptr<HttpStreamedResponse>>()> attempt
            = [self, current]() -> QCoro::Task<std::shared_ptr<HttpStreamedResponse>> {
            if (!self || self->_disposed) {
                throw TransportError(TransportError::Kind::client, QStringLiteral("closed"));
            }
            HttpRequest request = HttpRequest::get(current, { { "Accept", "image/*" } });
            // Makes the client hand redirects back to the loop below instead of following them
            // itself.
            request.followSafeRedirects = false;
            request.timeout = kRequestTime;
            auto opening = self->_options.client->open(std::move(request));
            HttpStreamedResponse opened = co_await std::move(opening);
            co_return std::make_shared<HttpStreamedResponse>(std::move(opened));
        };
        auto retrying = retryNetworkOperation<std::shared_ptr<HttpStreamedResponse>>(attempt, delay,
            [](const std::shared_ptr<HttpStreamedResponse>& r) { return isRetryableHttpStatus(r->statusCode); });
        std::shared_ptr<HttpStreamedResponse> reply = co_await std::move(retrying);
        if (!self) {
            throw MailServiceException(QStringLiteral("closed"));
        }
        if (isRedirect(reply->statusCode)) {
            auto draining = reply->drain(kRequestTime);
            co_await std::move(draining);
            const QByteArray location = reply->header("Location");
            // Responses are counted from 1, so the first three may redirect; a fourth redirect has
            // response 4 > 3 and is refused.
            if (location.isEmpty() || response > kMaxRedirects) {
                throw MailServiceException(QStringLiteral("Invalid teacher portrait redirect"));
            }
            // A relative target is resolved against the address just requested: "/b.jpg" keeps the
            // current scheme and host. The check comes after resolving, since only the full
            // address can be judged.
            const QUrl next = current.resolved(QUrl::fromEncoded(location));
            if (!self || !self->_isAllowedPhotoUri(next)) {
                throw MailServiceException(QStringLiteral("Unsupported teacher portrait redirect"));
            }
            current = next;
            continue;
        }
        if (reply->statusCode != 200) {
            reply->cancel();
            throw MailServiceException(
                QStringLiteral("Teacher portrait returned HTTP ") + QString::number(reply->statusCode));
        }
        if (!reply->header("Content-Type").trimmed().toLower().startsWith("image/")) {
            reply->cancel();
            throw MailServiceException(QStringLiteral("Teacher portrait is not an image"));
        }
        // Refuses early when the server states a length above the limit. A missing or understated
        // length is caught by the running count below.
        if (const std::optional<qint64> declared = reply->declaredLength(); declared && *declared > kMaxPhotoBytes) {
            reply->cancel();
            throw MailServiceException(QStringLiteral("Teacher portrait is too large"));
        }
        QByteArray body;
        while (true) {
            auto reading = reply->nextChunk(kRequestTime);
            const std::optional<QByteArray> chunk = co_await std::move(reading);
            if (!chunk) {
                break;
            }
            body += *chunk;
            // Exactly 2,097,152 bytes are accepted. Checking after each chunk means the body
            // exceeds the limit by no more than the last chunk before it is dropped.
            if (body.size() > kMaxPhotoBytes) {
                reply->cancel();
                throw MailServiceException(QStringLiteral("Teacher portrait is too large"));
            }
        }
        co_return body;
    }
}

// Uses no service state, which is what allows the default compressor to run it on a worker thread.
std::optional<QByteArray> compressMailAvatarThumbnail(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QImageReader reader(&buffer);
    if (!reader.canRead()) {
        return std::nullopt;
    }
    const QSize declared = reader.size();
    // The declared size is judged before any pixels are decoded; an unknown size is invalid and
    // refused too. The product is taken in 64 bits because two large int sides could overflow.
    // 4096 × 4096 is exactly the limit and passes, 4097 × 4096 does not.
    if (declared.width() <= 0 || declared.height() <= 0
        || qint64(declared.width()) * declared.height() > IoMailSenderAvatarService::kMaxPhotoPixels) {
        return std::nullopt;
    }
    // Checked above; the decoder is still held to a budget in case the header lied.
    reader.setAllocationLimit(128);
    // Applies the orientation stored in the image, which may swap width and height; the crop
    // therefore uses the decoded frame's size, not the declared one.
    reader.setAutoTransform(true);
    const QImage frame = reader.read();
    if (frame.isNull() || frame.width() <= 0 || frame.height() <= 0) {
        return std::nullopt;
    }
    // A 300 × 200 frame gives side 200 and offsets 50 and 0, cutting 50 pixels from the left and
    // right.
    const int side = std::min(frame.width(), frame.height());
    const QImage square = frame.copy((frame.width() - side) / 2, (frame.height() - side) / 2, side, side);
    // The input is already square, so ignoring the aspect ratio distorts nothing; images smaller
    // than 96 pixels are enlarged.
    const QImage thumbnail = square.scaled(96, 96, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray png;
    QBuffer out(&png);
    if (!out.open(QIODevice::WriteOnly) || !thumbnail.save(&out, "PNG")) {
        return std::nullopt;
    }
    return png;
}

} // namespace orvu
