/*
 * Keeps browser profiles for in-app web views: one shared profile whose cookies are mirrored in
 * memory, and named ones stored in folders of their own. The mirror changes only through the
 * store's added and removed signals; setting or deleting a cookie just sends a request to the
 * store. Profiles are made on first use as children of the application object, and post routines
 * delete them before the engine shuts down. Sign-out collects the configured hosts and deletes
 * their cookies from the shared profile alone, if it exists.
 */
#include "widgets/in_app_web_profile.h"

#include "config/app_config.h"
#include "core/exceptions.h"
#include "platform/web_engine.h"
#include "services/net/cookie_matching.h"
#include "services/web/web_logging.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>

#include <QCoroSignal>

namespace orvu {

namespace {

QString withoutLeadingDot(const QString& domain) { return domain.startsWith(u'.') ? domain.mid(1) : domain; }

// Chromium marks a domain cookie with a leading dot; a host-only cookie carries the bare host.
bool isHostOnly(const QNetworkCookie& cookie) { return !cookie.domain().startsWith(u'.'); }

// The value is left out, so an update counts as the same cookie. The leading dot does count:
// "example.org" and ".example.org" are two cookies.
bool sameIdentity(const QNetworkCookie& a, const QNetworkCookie& b)
{
    return a.name() == b.name() && a.domain().compare(b.domain(), Qt::CaseInsensitive) == 0 && a.path() == b.path();
}

// Letter case does not matter. A missing or unrecognised policy becomes Default, leaving the
// choice to the engine.
QNetworkCookie::SameSite sameSitePolicy(const std::optional<QString>& sameSite)
{
    const QString policy = sameSite.value_or(QString()).toLower();
    if (policy == u"lax") {
        return QNetworkCookie::SameSite::Lax;
    }
    if (policy == u"strict") {
        return QNetworkCookie::SameSite::Strict;
    }
    if (policy == u"none") {
        return QNetworkCookie::SameSite::None;
    }
    return QNetworkCookie::SameSite::Default;
}

QNetworkCookie toNetworkCookie(const WebSessionCookie& cookie)
{
    QNetworkCookie result(cookie.name.toUtf8(), cookie.value.toUtf8());
    result.setPath(cookie.path);
    // Without a Domain attribute the store makes a host-only cookie of the origin's host.
    if (!cookie.hostOnly) {
        result.setDomain(cookie.domain);
    }
    // Without an expiry date the result is a session cookie.
    if (cookie.expiresAt) {
        result.setExpirationDate(QDateTime::fromMSecsSinceEpoch(cookie.expiresAt->millisecondsSinceEpoch(), Qt::UTC));
    }
    result.setHttpOnly(cookie.httpOnly);
    result.setSecure(cookie.secure);
    result.setSameSitePolicy(sameSitePolicy(cookie.sameSite));
    return result;
}

// The store's form of the cookie's domain: "host" for host-only, ".domain" otherwise.
QString storedDomain(const WebSessionCookie& cookie)
{
    // For " .Example.org " the bare form is "example.org", returned as such for host-only and as
    // ".example.org" otherwise. Both setCookie and deleteCookie compare against this form.
    const QString bare = withoutLeadingDot(cookie.domain.trimmed().toLower());
    return cookie.hostOnly ? bare : QLatin1Char('.') + bare;
}

} // namespace

namespace {
// Clears itself when the profile is deleted, so the post routine's delete is harmless if the
// profile has already gone.
QPointer<InAppWebProfile> sharedProfile;

// Post routines run last-registered first, so this runs before the web engine shuts down.
void deleteSharedProfile() { delete sharedProfile.data(); }

// Empty means the default folder under the per-user data location.
QString& namedRoot()
{
    static QString root;
    return root;
}

QHash<QString, QPointer<WebEngineProfileStore>>& namedStores()
{
    static QHash<QString, QPointer<WebEngineProfileStore>> stores;
    return stores;
}

void deleteNamedStores()
{
    for (const QPointer<WebEngineProfileStore>& store : namedStores()) {
        delete store.data();
    }
    // Emptying the map also lets a store made afterwards register the post routine again.
    namedStores().clear();
}
} // namespace

// Needs the application object to exist, since it becomes the parent.
InAppWebProfile& InAppWebProfile::shared()
{
    if (!sharedProfile) {
        sharedProfile = new InAppWebProfile(QCoreApplication::instance());
        qAddPostRoutine(deleteSharedProfile);
    }
    return *sharedProfile;
}

InAppWebProfile* InAppWebProfile::existing() { return sharedProfile.data(); }

InAppWebProfile::InAppWebProfile(QObject* parent)
    : QObject(parent)
    , _store(nullptr)
{
    WebEngineModule* engine = webEngineModule();
    // The object is still created without an engine; its store stays null, and the methods that
    // use it check for that.
    if (!engine) {
        qCWarning(lcWeb) << "no web engine: in-app web views stay empty";
        return;
    }
    _store = engine->createProfile(this);
    connect(_store, &WebEngineProfileStore::cookieAdded, this, &InAppWebProfile::_added);
    connect(_store, &WebEngineProfileStore::cookieRemoved, this, &InAppWebProfile::_removed);
}

InAppWebProfile::~InAppWebProfile()
{
    // The store's pages and profile go now, before the engine shuts down.
    delete _store;
}

QWebEngineProfile* InAppWebProfile::profile() const { return _store ? _store->engineProfile() : nullptr; }

// Overwrites the entry of the same identity in place, so the mirror holds one entry per cookie.
void InAppWebProfile::_added(const QNetworkCookie& cookie)
{
    for (QNetworkCookie& held : _mirror) {
        if (sameIdentity(held, cookie)) {
            held = cookie;
            Q_EMIT cookiesChanged();
            return;
        }
    }
    _mirror.append(cookie);
    Q_EMIT cookiesChanged();
}

void InAppWebProfile::_removed(const QNetworkCookie& cookie)
{
    // The value must match too. If "sid" already holds 2 and the removal of the old value 1 is
    // reported late, the new entry stays.
    const auto removed = _mirror.removeIf(
        [&](const QNetworkCookie& held) { return sameIdentity(held, cookie) && held.value() == cookie.value(); });
    if (removed > 0) {
        Q_EMIT cookiesChanged();
    }
}

QUrl InAppWebProfile::cookieOrigin(const WebSessionCookie& cookie)
{
    QUrl origin;
    origin.setScheme(cookie.secure ? QStringLiteral("https") : QStringLiteral("http"));
    origin.setHost(withoutLeadingDot(cookie.domain.trimmed()));
    origin.setPath(cookie.path.startsWith(u'/') ? cookie.path : QStringLiteral("/"));
    return origin;
}

// The cookie is taken by value because the coroutine uses it beyond the caller's call. With a
// limit of zero or less the cookie is still handed to the store, but the call fails at once.
QCoro::Task<> InAppWebProfile::setCookie(WebSessionCookie cookie, std::chrono::milliseconds limit)
{
    const QNetworkCookie wanted = toNetworkCookie(cookie);
    const QString domain = storedDomain(cookie);
    const QString path = cookie.path;
    const auto landed = [wanted, domain, path](const QNetworkCookie& stored) {
        return stored.name() == wanted.name() && stored.value() == wanted.value()
            && stored.domain().compare(domain, Qt::CaseInsensitive) == 0 && stored.path() == path;
    };

    // Both the profile and its store may be destroyed during a wait, so after each one they are
    // reached through guarded pointers rather than through this.
    QPointer<InAppWebProfile> self(this);
    QPointer<WebEngineProfileStore> store = _store;
    if (!store) {
        throw PlatformException(QStringLiteral("cookie_rejected"), QStringLiteral("网页 Cookie 未能写入。"));
    }
    store->setCookie(wanted, cookieOrigin(cookie));
    // The store reports changes later on the event loop, so nothing is missed between waits.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool confirmed = false;
    while (!confirmed) {
        // The limit covers all waits together: if an unrelated cookie arrives after 1200 of 3000
        // ms, the next wait gets about 1800 ms.
        const auto remaining
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (remaining.count() <= 0 || !store) {
            break;
        }
        const std::optional<QNetworkCookie> stored
            = co_await qCoro(store.data(), &WebEngineProfileStore::cookieAdded, remaining);
        if (!stored) {
            break;
        }
        // The signal fires for every cookie added, so one that does not match just leads to
        // another wait.
        confirmed = landed(*stored);
    }
    if (!self || !confirmed) {
        throw PlatformException(QStringLiteral("cookie_rejected"), QStringLiteral("网页 Cookie 未能写入。"));
    }
}

void InAppWebProfile::_deleteStored(const QNetworkCookie& stored)
{
    // The store deletes only an exact match: the current value, and no Domain attribute for a
    // host-only cookie (with one it would name a domain cookie).
    QNetworkCookie target = stored;
    // The mirror is not touched here; the entry leaves it once the store reports the removal to
    // _removed.
    QUrl origin;
    origin.setScheme(stored.isSecure() ? QStringLiteral("https") : QStringLiteral("http"));
    origin.setHost(withoutLeadingDot(stored.domain()));
    origin.setPath(stored.path().isEmpty() ? QStringLiteral("/") : stored.path());
    if (isHostOnly(stored)) {
        target.setDomain(QString());
    }
    if (_store) {
        _store->deleteCookie(target, origin);
    }
}

void InAppWebProfile::deleteCookie(const WebSessionCookie& cookie)
{
    const QString domain = storedDomain(cookie);
    // A copy, so the loop stays valid if a reported removal changes the mirror meanwhile.
    const QList<QNetworkCookie> held = _mirror;
    for (const QNetworkCookie& stored : held) {
        // The value is not compared, so the cookie goes whatever it currently holds.
        if (stored.name() == cookie.name.toUtf8() && stored.domain().compare(domain, Qt::CaseInsensitive) == 0
            && stored.path() == cookie.path) {
            _deleteStored(stored);
        }
    }
}

// Answers from the mirror without asking the store. SameSite and HttpOnly play no part in the
// choice.
QList<QNetworkCookie> InAppWebProfile::cookiesFor(const QUrl& url) const
{
    const QString host = url.host().toLower();
    const bool https = url.scheme().compare(u"https", Qt::CaseInsensitive) == 0;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<QNetworkCookie> result;
    for (const QNetworkCookie& cookie : _mirror) {
        const QString domain = withoutLeadingDot(cookie.domain().toLower());
        const bool hostMatches = isHostOnly(cookie) ? host == domain : cookieDomainMatches(host, domain);
        if (!hostMatches || (cookie.isSecure() && !https)) {
            continue;
        }
        // A cookie expiring exactly now counts as expired. Session cookies have no date to
        // compare.
        if (!cookie.isSessionCookie() && cookie.expirationDate() <= now) {
            continue;
        }
        if (!cookiePathMatches(cookieRequestPath(url), cookie.path().isEmpty() ? QStringLiteral("/") : cookie.path())) {
            continue;
        }
        result.append(cookie);
    }
    return result;
}

void InAppWebProfile::deleteCookiesForHosts(const QStringList& hosts)
{
    QStringList wanted;
    for (const QString& host : hosts) {
        // Hosts are brought to the form the comparisons below use; blank entries are dropped so
        // they take no part in matching.
        const QString bare = withoutLeadingDot(host.trimmed().toLower());
        if (!bare.isEmpty()) {
            wanted.append(bare);
        }
    }
    const QList<QNetworkCookie> held = _mirror;
    for (const QNetworkCookie& cookie : held) {
        const QString domain = withoutLeadingDot(cookie.domain().toLower());
        for (const QString& host : wanted) {
            const bool reachesHost = isHostOnly(cookie) ? host == domain : cookieDomainMatches(host, domain);
            // The second match has its arguments swapped to catch cookies set below the host: for
            // the host "sso.example.org", the first test finds ".example.org" and this one
            // "a.sso.example.org".
            if (reachesHost || cookieDomainMatches(domain, host)) {
                _deleteStored(cookie);
                // One deletion request per cookie is enough even when several hosts match it.
                break;
            }
        }
    }
}

void InAppWebProfile::clearHttpCache()
{
    if (_store) {
        _store->clearHttpCache();
    }
}

// Only composes the path; it neither checks the name nor creates the folder.
QString NamedWebProfiles::storagePath(const QString& name)
{
    const QString root = namedRoot().isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/web-profiles")
        : namedRoot();
    return root + QLatin1Char('/') + name;
}

void NamedWebProfiles::setRootForTesting(const QString& root) { namedRoot() = root; }

WebEngineProfileStore* NamedWebProfiles::store(const QString& name)
{
    static const QRegularExpression allowed(QStringLiteral("^[a-z0-9_]{1,64}$"));
    // Checked before the name becomes part of a path: "wall_2" passes, while "Wall" and "a/b"
    // throw.
    if (!allowed.match(name).hasMatch()) {
        throw FormatException(QStringLiteral("网页配置名称无效。"));
    }
    const auto held = namedStores().constFind(name);
    // An entry can outlive its store as a null pointer; then a new store is made and replaces it.
    if (held != namedStores().cend() && *held) {
        return *held;
    }
    WebEngineModule* engine = webEngineModule();
    if (!engine) {
        qCWarning(lcWeb) << "no web engine: the" << name << "profile stays empty";
        // Nothing is remembered for this name, so a later call tries the engine again.
        return nullptr;
    }
    const QString path = storagePath(name);
    if (!QDir().mkpath(path)) {
        qCWarning(lcWeb) << "the" << name << "profile folder cannot be made; the engine keeps it where it can";
    }
    // Sign-in cookies sit in there: the folder is the user's own.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Tested before the insert below, so the routine is registered once for all named stores.
    if (namedStores().isEmpty()) {
        // Before the engine shuts down, like the shared profile.
        qAddPostRoutine(deleteNamedStores);
    }
    WebEngineProfileStore* made = engine->createPersistentProfile(name, path, QCoreApplication::instance());
    namedStores().insert(name, made);
    return made;
}

QWebEngineProfile* NamedWebProfiles::profile(const QString& name)
{
    WebEngineProfileStore* made = store(name);
    return made ? made->engineProfile() : nullptr;
}

void deleteSignedInWebCookies()
{
    // Uses existing() and not shared(), which would create a profile and load the engine just to
    // clear it.
    InAppWebProfile* profile = InAppWebProfile::existing();
    if (!profile) {
        return;
    }
    QStringList hosts;
    const auto addHost = [&hosts](const QString& url) {
        const QString host = QUrl(url).host();
        // An empty or unparsable address yields no host and is skipped, so the other hosts are
        // still cleared.
        if (!host.isEmpty()) {
            hosts.append(host);
        }
    };
    // Read raw: sign-out must not fail on a malformed value of another key.
    const AppConfigValues& values = AppConfig::values();
    addHost(AppConfig::normalizedBaseUrl(values.iveltaBaseUrl));
    addHost(AppConfig::normalizedBaseUrl(values.ssoBaseUrl));
    addHost(AppConfig::normalizedBaseUrl(values.misBaseUrl));
    addHost(AppConfig::normalizedBaseUrl(values.portalBaseUrl));
    profile->deleteCookiesForHosts(hosts);
}

// Finishes as soon as the deletions are requested; it does not wait for the store to report them.
QCoro::Task<> clearSignedInWebCookies()
{
    deleteSignedInWebCookies();
    co_return;
}

} // namespace orvu
