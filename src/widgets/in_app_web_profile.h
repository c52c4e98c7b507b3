#pragma once

#include "models/web/web_session_snapshot.h"

#include <QCoroTask>
#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <chrono>

class QWebEngineProfile;

namespace orvu {

class WebEngineProfileStore;

// The one browser profile of the in-app web views. It is off the record, so cookies and cache
// live in memory only and never reach the disk. The store cannot be asked for the cookies of a
// URL, so a mirror follows its change signals.
class InAppWebProfile : public QObject {
    Q_OBJECT
public:
    // Created on first use, which loads the web engine; lives until the application object goes.
    [[nodiscard]] static InAppWebProfile& shared();
    // The profile when one was made in this process; never makes one.
    [[nodiscard]] static InAppWebProfile* existing();
    ~InAppWebProfile() override;

    // The engine's profile; null when the engine could not be loaded.
    [[nodiscard]] QWebEngineProfile* profile() const;
    [[nodiscard]] WebEngineProfileStore* store() const { return _store; }

    // Puts the cookie into the store and finishes once the store reports it. The store gives no
    // answer of its own; a cookie it refuses fails with PlatformException after `limit`.
    [[nodiscard]] QCoro::Task<> setCookie(
        WebSessionCookie cookie, std::chrono::milliseconds limit = std::chrono::seconds(3));
    // Removes every stored cookie of the cookie's name, domain scope and path.
    void deleteCookie(const WebSessionCookie& cookie);

    // What the store holds, as Chromium reports it (a domain cookie's domain starts with ".").
    [[nodiscard]] const QList<QNetworkCookie>& cookies() const { return _mirror; }
    // The unexpired cookies a request to `url` would carry.
    [[nodiscard]] QList<QNetworkCookie> cookiesFor(const QUrl& url) const;

    // Deletes every cookie that a request to one of the hosts would carry, and every cookie set
    // for one of the hosts or below it.
    void deleteCookiesForHosts(const QStringList& hosts);
    void clearHttpCache();

    // The URL a cookie is set or deleted through: scheme by its Secure flag, its domain, its path.
    [[nodiscard]] static QUrl cookieOrigin(const WebSessionCookie& cookie);

Q_SIGNALS:
    void cookiesChanged();

private:
    explicit InAppWebProfile(QObject* parent);
    void _added(const QNetworkCookie& cookie);
    void _removed(const QNetworkCookie& cookie);
    void _deleteStored(const QNetworkCookie& stored);

    WebEngineProfileStore* _store;
    QList<QNetworkCookie> _mirror;
};

// Browser profiles of their own for pages whose sign-in must survive a restart (the campus
// wall): cookies, cache and storage under the per-user data folder, one profile per name for the
// process, with the same cross-site cookie rule as the shared profile. Made on first use, which
// loads the web engine.
class NamedWebProfiles {
public:
    NamedWebProfiles() = delete;

    // Names are lower-case letters, digits and "_" (they name a folder); anything else is a
    // FormatException. Null when the engine could not be loaded. Lives until the application
    // object goes.
    [[nodiscard]] static WebEngineProfileStore* store(const QString& name);
    // The engine's profile of that store; null without an engine.
    [[nodiscard]] static QWebEngineProfile* profile(const QString& name);
    // Where the profile's files are kept, or would be.
    [[nodiscard]] static QString storagePath(const QString& name);
    // For tests: the folder under which every named profile keeps its files (none: the per-user
    // data folder). Only before the first profile is made.
    static void setRootForTesting(const QString& root);
};

// Sign-out: the learning-site and university-systems cookies (learning site, single sign-on,
// MIS and portal hosts) leave the in-app store. A process that never showed a web view has none
// and does not load the engine for this.
void deleteSignedInWebCookies();
// The same as the session controller's sign-out step.
[[nodiscard]] QCoro::Task<> clearSignedInWebCookies();

} // namespace orvu
