#pragma once

#include <QNetworkCookie>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtPlugin>

#include <functional>

class QWebEngineProfile;
class QWebEngineView;
class QWidget;

namespace orvu {

// How a page load of an engine view ended or went on.
struct WebEngineLoad {
    enum class Status { started, succeeded, stopped, failed };
    Status status = Status::started;
    QUrl url;
    // A failure that is an HTTP error status: the server still sent a page.
    bool httpStatusError = false;
    // A navigation that was cancelled rather than one that failed.
    bool aborted = false;
};

// A browser profile of the in-app views: the shared off-the-record one (memory-only cookies and
// cache), or one kept on disk for a page whose sign-in must survive a restart.
class WebEngineProfileStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void setCookie(const QNetworkCookie& cookie, const QUrl& origin) = 0;
    // Deletes an exact match only: name, value, domain (none for host-only) and path.
    virtual void deleteCookie(const QNetworkCookie& cookie, const QUrl& origin) = 0;
    virtual void deleteAllCookies() = 0;
    virtual void clearHttpCache() = 0;
    // The engine's own profile, for code that links the engine.
    [[nodiscard]] virtual QWebEngineProfile* engineProfile() const = 0;

Q_SIGNALS:
    // The store's reports, later on the event loop; a domain cookie's domain starts with ".".
    void cookieAdded(const QNetworkCookie& cookie);
    void cookieRemoved(const QNetworkCookie& cookie);
};

struct WebEngineBrowserOptions {
    QString objectName;
    // Asked for every main-frame navigation; frames go to any scheme the engine shows itself.
    std::function<bool(const QUrl&)> decideMainFrameNavigation;
    // Navigations are fetched afresh (no-cache headers on documents).
    bool freshDocuments = false;
};

// One engine view with its page. Certificate errors are refused, pop-ups declined, the engine's
// own error pages off. Deleting it deletes the page and then the view.
class WebEngineBrowser : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    [[nodiscard]] virtual QWidget* widget() const = 0;
    // The same view as the engine's type, for code that links the engine.
    [[nodiscard]] virtual QWebEngineView* engineView() const = 0;
    virtual void load(const QUrl& url) = 0;
    virtual void reload() = 0;
    [[nodiscard]] virtual QUrl url() const = 0;
    // Goes back when there is somewhere to go; false otherwise.
    virtual bool goBack() = 0;
    // The callback never comes when the page goes first.
    virtual void runJavaScript(const QString& source, std::function<void(const QVariant&)> done) = 0;

Q_SIGNALS:
    void loadChanged(const orvu::WebEngineLoad& load);
    void loadProgress(int percent);
};

// What the web engine module offers. The module links the engine; the application loads it the
// first time a web view is shown, so a start that never shows one never maps the engine.
class WebEngineModule {
public:
    virtual ~WebEngineModule() = default;
    [[nodiscard]] virtual WebEngineProfileStore* createProfile(QObject* parent) = 0;
    // A profile of that storage name whose cookies, cache and site storage live under
    // `storagePath`, with the same cross-site cookie rule.
    [[nodiscard]] virtual WebEngineProfileStore* createPersistentProfile(
        const QString& name, const QString& storagePath, QObject* parent)
        = 0;
    [[nodiscard]] virtual WebEngineBrowser* createBrowser(
        WebEngineProfileStore* profile, WebEngineBrowserOptions options, QWidget* parent)
        = 0;
};

// Loads the module on first call; null (and logged) when it cannot be loaded.
[[nodiscard]] WebEngineModule* webEngineModule();
// Whether the module was loaded in this process; never loads it.
[[nodiscard]] bool webEngineModuleLoaded();

} // namespace orvu

#define OrvuWebEngineModule_iid "app.handsorvu.orvu.WebEngineModule/2"
Q_DECLARE_INTERFACE(orvu::WebEngineModule, OrvuWebEngineModule_iid)
