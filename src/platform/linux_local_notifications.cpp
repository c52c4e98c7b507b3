/*
 * Keeps pending notifications sorted by fire time, mirrors them to a JSON file and shows them over
 * D-Bus when they come due. Scheduling and cancelling write the new list first and change _pending
 * only after the write succeeded, so a failed write throws and leaves memory as it was. _arm then
 * sets the single timer for the first entry; its timeout runs _deliverDue, which takes out the due
 * entries, starts _show for each and arms again. The list has no lock, so calls belong on the
 * thread that owns the timer.
 */
#include "platform/linux_local_notifications.h"

#include "core/exceptions.h"
#include "core/json.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <QCoroDBusPendingCall>

#include <algorithm>
#include <limits>

namespace orvu {

namespace {

const QString kObjectPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr int kCallTimeoutMs = 10000;
// Re-check at least this often: the monotonic timer stops while the machine sleeps and
// knows nothing of wall-clock changes.
constexpr qint64 kLongestWaitMs = 60000;
constexpr int kStoreVersion = 1;

Json channelToJson(const NotificationChannel& channel)
{
    Json json = Json::object();
    json["id"] = toJson(channel.id);
    json["name"] = toJson(channel.name);
    json["description"] = toJson(channel.description);
    json["alert"] = channel.alert;
    json["sound"] = channel.sound;
    json["badge"] = channel.badge;
    return json;
}

// requestFromJson looks up these same keys. Renaming one on one side only loses that field on the
// next start, and for id or fireAt the whole entry.
Json requestToJson(const LocalNotificationRequest& request)
{
    Json json = Json::object();
    json["id"] = request.id;
    json["title"] = toJson(request.title);
    json["body"] = toJson(request.body);
    json["payload"] = toJson(request.payload);
    json["channel"] = channelToJson(request.channel);
    json["fireAt"] = toJson(request.fireAt.toIso8601());
    json["timeZone"] = toJson(QString::fromLatin1(request.timeZone.id()));
    return json;
}

// A value of another type counts as missing: a stored 1 or "true" gives the fallback.
bool boolOr(const Json& object, const char* key, bool fallback)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// Gives nothing only when the entry cannot be scheduled: no object, no integer id within int, or
// no parsable fire time. Other fields fall back to defaults, so a damaged title or channel does
// not cost the reminder.
std::optional<LocalNotificationRequest> requestFromJson(const Json& json)
{
    if (!json.is_object()) {
        return std::nullopt;
    }
    const auto id = json.find("id");
    const auto fireAtText = json.contains("fireAt") ? jsonString(json["fireAt"]) : std::nullopt;
    if (id == json.end() || !id->is_number_integer() || !fireAtText) {
        return std::nullopt;
    }
    // Read as 64 bits so the range is checked before narrowing: 3000000000 is rejected here
    // instead of turning into some other id.
    const auto idValue = id->get<qint64>();
    const auto fireAt = Instant::parseIso8601(*fireAtText, true);
    if (idValue < std::numeric_limits<int>::min() || idValue > std::numeric_limits<int>::max() || !fireAt) {
        return std::nullopt;
    }
    LocalNotificationRequest request;
    request.id = int(idValue);
    request.title = jsonStringOr(json, "title");
    request.body = jsonStringOr(json, "body");
    request.payload = jsonStringOr(json, "payload");
    request.fireAt = *fireAt;
    const QTimeZone zone(jsonStringOr(json, "timeZone").toLatin1());
    // An unknown zone does not shift the reminder, since fireAt is already an absolute instant.
    request.timeZone = zone.isValid() ? zone : QTimeZone::utc();
    if (json.contains("channel") && json["channel"].is_object()) {
        const Json& channel = json["channel"];
        request.channel.id = jsonStringOr(channel, "id");
        request.channel.name = jsonStringOr(channel, "name");
        request.channel.description = jsonStringOr(channel, "description");
        request.channel.alert = boolOr(channel, "alert", true);
        request.channel.sound = boolOr(channel, "sound", true);
        request.channel.badge = boolOr(channel, "badge", false);
    }
    return request;
}

// Keeps two invariants: one entry per id, and ascending fire times, which _arm relies on when it
// looks at the first entry alone. The old entry goes first, because removing it later would shift
// the position found. upper_bound puts equal times behind those already there: into 10, 20, 20 a
// new 20 goes to index 3, a new 15 to index 1.
void insertSorted(QList<LocalNotificationRequest>& pending, LocalNotificationRequest request)
{
    pending.removeIf([&](const LocalNotificationRequest& entry) { return entry.id == request.id; });
    const auto at = std::upper_bound(pending.begin(), pending.end(), request.fireAt,
        [](Instant fireAt, const LocalNotificationRequest& entry) { return fireAt < entry.fireAt; });
    pending.insert(at, std::move(request));
}

// A D-Bus error or a timeout comes back as an error message, not as an exception, so callers must
// check the type of the reply before reading its arguments.
QCoro::Task<QDBusMessage> callBus(QDBusMessage message)
{
    const QDBusPendingCall call = QDBusConnection::sessionBus().asyncCall(message, kCallTimeoutMs);
    co_return co_await call;
}

QCoro::Task<bool> busHasName(QString name)
{
    if (!QDBusConnection::sessionBus().isConnected()) {
        co_return false;
    }
    const QString bus = QStringLiteral("org.freedesktop.DBus");
    auto hasOwner = QDBusMessage::createMethodCall(
        bus, QStringLiteral("/org/freedesktop/DBus"), bus, QStringLiteral("NameHasOwner"));
    hasOwner << name;
    const QDBusMessage owned = co_await callBus(hasOwner);
    // An error reply is not final here; it leads on to the second question just as a plain "no"
    // does.
    if (owned.type() == QDBusMessage::ReplyMessage && !owned.arguments().isEmpty()
        && owned.arguments().first().toBool()) {
        co_return true;
    }
    // A service the bus starts on demand counts as present too.
    const auto listActivatable = QDBusMessage::createMethodCall(
        bus, QStringLiteral("/org/freedesktop/DBus"), bus, QStringLiteral("ListActivatableNames"));
    const QDBusMessage activatable = co_await callBus(listActivatable);
    co_return activatable.type() == QDBusMessage::ReplyMessage && !activatable.arguments().isEmpty()
        && activatable.arguments().first().toStringList().contains(name);
}

} // namespace

LinuxLocalNotifications::LinuxLocalNotifications()
    : LinuxLocalNotifications(Options())
{
}

// The order matters: _load needs the store path and the clock filled in, and _arm needs the list
// that _load built.
LinuxLocalNotifications::LinuxLocalNotifications(Options options, QObject* parent)
    : QObject(parent)
    , _options(std::move(options))
{
    if (_options.storePath.isEmpty()) {
        _options.storePath = defaultStorePath();
    }
    if (!_options.clock) {
        _options.clock = Clock::system();
    }
    _timer.setSingleShot(true);
    // A coarse timer may be off by five percent, which is up to 3 seconds on a 60-second wait.
    _timer.setTimerType(Qt::PreciseTimer);
    connect(&_timer, &QTimer::timeout, this, &LinuxLocalNotifications::_deliverDue);
    _load();
    _arm();
}

LinuxLocalNotifications::~LinuxLocalNotifications() = default;

QString LinuxLocalNotifications::defaultStorePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
        + QStringLiteral("/local-notifications.json");
}

// A missing file, or one that cannot be opened, leaves the list empty and the file system
// untouched; only content of the wrong shape is moved away.
void LinuxLocalNotifications::_load()
{
    QFile file(_options.storePath);
    if (!file.exists()) {
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("local notifications: cannot read the pending list: %s", qPrintable(file.errorString()));
        return;
    }
    const auto json = tryParseJson(file.readAll());
    file.close();
    if (!json || !json->is_object() || !json->contains("pending") || !(*json)["pending"].is_array()) {
        // Keep the unreadable file aside rather than overwrite it at the next change.
        const QString aside = _options.storePath + QStringLiteral(".unreadable");
        // QFile::rename does not overwrite, so an earlier set-aside file has to go first; just the
        // latest one is kept.
        QFile::remove(aside);
        QFile::rename(_options.storePath, aside);
        qWarning("local notifications: the pending list is unreadable and was moved to %s", qPrintable(aside));
        return;
    }
    const Instant now = _options.clock->now();
    bool dropped = false;
    for (const Json& entry : (*json)["pending"]) {
        auto request = requestFromJson(entry);
        if (!request) {
            dropped = true;
            continue;
        }
        if (request->fireAt <= now) {
            // Came due while the application was not running.
            dropped = true;
            continue;
        }
        insertSorted(_pending, std::move(*request));
    }
    // Brings the file in line with the list when entries were left out. A failed write is only
    // logged, so construction still completes with the list in memory.
    if (dropped) {
        try {
            _store(_pending);
        } catch (const OrvuError& error) {
            qWarning("local notifications: %s", error.what());
        }
    }
}

// Writes the whole given list and throws PlatformException on failure. It does not touch _pending;
// callers assign that afterwards.
void LinuxLocalNotifications::_store(const QList<LocalNotificationRequest>& pending)
{
    const QFileInfo info(_options.storePath);
    QDir dir = info.absoluteDir();
    if (!dir.exists()) {
        if (!dir.mkpath(QStringLiteral("."))) {
            throw PlatformException(QStringLiteral("notification_store"), QStringLiteral("本地提醒列表无法保存。"));
        }
        // Only a folder created here is narrowed to its owner; an existing one keeps its
        // permissions.
        QFile::setPermissions(
            dir.absolutePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    Json list = Json::array();
    for (const auto& request : pending) {
        list.push_back(requestToJson(request));
    }
    Json document = Json::object();
    document["version"] = kStoreVersion;
    document["pending"] = std::move(list);

    // QSaveFile collects the text in a temporary file and replaces the real one at commit, so an
    // interrupted write leaves the previous list readable. The chain stops at the first failing
    // step, and the owner-only permissions are set before any text goes in.
    QSaveFile file(_options.storePath);
    const bool written = file.open(QIODevice::WriteOnly)
        && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) && file.write(dumpJson(document)) >= 0
        && file.commit();
    if (!written) {
        file.cancelWriting();
        qWarning("local notifications: cannot write the pending list: %s", qPrintable(file.errorString()));
        throw PlatformException(QStringLiteral("notification_store"), QStringLiteral("本地提醒列表无法保存。"));
    }
}

// Must run after each change of _pending: starting the timer again replaces the previous wait,
// which may have been for an entry that is now gone or no longer first.
void LinuxLocalNotifications::_arm()
{
    if (_pending.isEmpty()) {
        _timer.stop();
        return;
    }
    const qint64 untilUs = (_pending.first().fireAt - _options.clock->now()).count();
    // Rounds up, so the timer does not fire just before the entry is due: 1500 µs become (1500 +
    // 999) / 1000 = 2 ms, where rounding down would wake at 1 ms and find nothing. A time already
    // past gives 0.
    const qint64 untilMs = untilUs <= 0 ? 0 : (untilUs + 999) / 1000;
    // An entry five minutes away gives 300000 ms, cut to 60000; that timeout finds nothing due and
    // arms again. The cap also keeps the value within int.
    _timer.start(int(std::min(untilMs, kLongestWaitMs)));
}

// A timeout with nothing due changes neither list nor file and just arms again. Both halves keep
// the order of _pending, so the rest is still sorted.
void LinuxLocalNotifications::_deliverDue()
{
    const Instant now = _options.clock->now();
    QList<LocalNotificationRequest> due;
    QList<LocalNotificationRequest> rest;
    for (const auto& request : std::as_const(_pending)) {
        (request.fireAt <= now ? due : rest).append(request);
    }
    if (!due.isEmpty()) {
        try {
            _store(rest);
        } catch (const OrvuError& error) {
            // Shown anyway; the next start drops them as past.
            qWarning("local notifications: %s", error.what());
        }
        _pending = rest;
        // The returned task is dropped; a QCoro task runs on without being awaited, so several
        // notifications may be in flight at once.
        for (auto& request : due) {
            _show(std::move(request));
        }
    }
    _arm();
}

QCoro::Task<> LinuxLocalNotifications::_show(LocalNotificationRequest request)
{
    // This object may be destroyed during either bus call, so after each wait members are used
    // only once the token confirms it is still there.
    const auto alive = _liveness.token();
    const QString service = _options.serviceName;

    const auto capabilitiesCall
        = QDBusMessage::createMethodCall(service, kObjectPath, kInterface, QStringLiteral("GetCapabilities"));
    const QDBusMessage capabilities = co_await callBus(capabilitiesCall);
    // A server with body markup would read "<" and "&" in the body as markup.
    const bool markup = capabilities.type() == QDBusMessage::ReplyMessage && !capabilities.arguments().isEmpty()
        && capabilities.arguments().first().toStringList().contains(QStringLiteral("body-markup"));
    if (!alive) {
        co_return;
    }

    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), _options.desktopEntry);
    // The notification service expects urgency as a single byte, hence uchar: 1 is normal, 0 is
    // low.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(request.channel.alert ? 1 : 0));
    if (!request.channel.id.isEmpty()) {
        hints.insert(QStringLiteral("x-orvu-channel"), request.channel.id);
    }
    if (request.channel.sound) {
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    } else {
        hints.insert(QStringLiteral("suppress-sound"), true);
    }
    auto notify = QDBusMessage::createMethodCall(service, kObjectPath, kInterface, QStringLiteral("Notify"));
    // The types and their order must match the Notify signature, hence the explicit uint and int.
    // Id 0 asks for a new notification instead of replacing one, and -1 leaves the display time to
    // the server. With body markup, "a < b" is sent as "a &lt; b"; without it, escaping would show
    // up literally.
    notify << _options.applicationName << uint(0) << QString() << request.title
           << (markup ? request.body.toHtmlEscaped() : request.body) << QStringList() << hints << int(-1);
    const QDBusMessage reply = co_await callBus(notify);
    const bool delivered = reply.type() == QDBusMessage::ReplyMessage;
    if (!delivered) {
        qWarning("local notifications: the notification service did not take a notification: %s",
            qPrintable(reply.errorName()));
    }
    // A refused notification is not tried again, as its entry has already left the list; the
    // signal's false is the only notice to the application.
    if (alive) {
        Q_EMIT notificationDispatched(request.id, delivered);
    }
}

// Asking for alert or sound leads to a bus query whose answer is dropped; callers who need it must
// call requestPermission themselves.
QCoro::Task<> LinuxLocalNotifications::initialize(NotificationInitializationSettings settings)
{
    // Notifications are shown whether the window is in front or not; nothing to set up here.
    if (settings.requestOnInitialize.alert || settings.requestOnInitialize.sound) {
        co_await requestPermission(settings.requestOnInitialize);
    }
}

QCoro::Task<std::optional<bool>> LinuxLocalNotifications::requestPermission(NotificationPermissionRequest)
{
    // The desktop asks nobody: notifications can be shown exactly when a server is on the bus.
    const bool present = co_await busHasName(_options.serviceName);
    co_return std::optional<bool>(present);
}

// The ids come in order of fire time, earliest first.
QCoro::Task<QList<int>> LinuxLocalNotifications::pendingIds()
{
    QList<int> ids;
    ids.reserve(_pending.size());
    for (const auto& request : std::as_const(_pending)) {
        ids.append(request.id);
    }
    co_return ids;
}

QCoro::Task<> LinuxLocalNotifications::cancel(int id)
{
    auto next = _pending;
    // An id that is not pending ends here without a write. A notification already handed to the
    // desktop is not withdrawn.
    if (next.removeIf([id](const LocalNotificationRequest& entry) { return entry.id == id; }) == 0) {
        co_return;
    }
    _store(next);
    _pending = std::move(next);
    _arm();
}

QCoro::Task<> LinuxLocalNotifications::cancelAll()
{
    // Avoids creating a file just to hold an empty list. If a file exists it is rewritten even
    // when the list in memory is empty, for example because it could not be opened at the start.
    if (_pending.isEmpty() && !QFile::exists(_options.storePath)) {
        co_return;
    }
    _store({});
    _pending.clear();
    _arm();
}

// A fire time in the past is accepted: _arm then waits 0 ms and the entry is shown on the next
// pass of the event loop.
QCoro::Task<> LinuxLocalNotifications::schedule(LocalNotificationRequest request)
{
    auto next = _pending;
    insertSorted(next, std::move(request));
    _store(next);
    _pending = std::move(next);
    _arm();
    co_return;
}

QCoro::Task<QString> LinuxLocalNotifications::localTimeZoneName()
{
    co_return QString::fromLatin1(QTimeZone::systemTimeZoneId());
}

} // namespace orvu
