#pragma once

#include <QColor>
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
    // Empties the HTTP cache; the cookies stay (the engine drops those of a profile kept in memory
    // when its cache goes, and they are put back). httpCacheCleared() tells when it is done.
    virtual void clearHttpCache() = 0;
    // The engine's own profile, for code that links the engine.
    [[nodiscard]] virtual QWebEngineProfile* engineProfile() const = 0;

Q_SIGNALS:
    // The store's reports, later on the event loop; a domain cookie's domain starts with ".".
    void cookieAdded(const QNetworkCookie& cookie);
    void cookieRemoved(const QNetworkCookie& cookie);
    void httpCacheCleared();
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

// What the mail view does with a navigation of its document.
enum class HtmlMailNavigationDecision { allow, cancel };

struct HtmlMailNavigation {
    QUrl url;
    bool mainFrame = true;
    bool linkActivation = false;
};

// Frames may navigate (nothing they ask for gets past the view's request filter); a link activated
// in the main frame is cancelled (a web link then goes to the browser); any other main-frame
// navigation is the document's own load. The view also refuses main-frame loads it did not start.
[[nodiscard]] inline HtmlMailNavigationDecision desktopHtmlMailNavigationPolicy(const HtmlMailNavigation& navigation)
{
    if (!navigation.mainFrame) {
        return HtmlMailNavigationDecision::allow;
    }
    return navigation.linkActivation ? HtmlMailNavigationDecision::cancel : HtmlMailNavigationDecision::allow;
}

// Only these go to the external browser; mailto and every other scheme do nothing.
[[nodiscard]] inline bool isHtmlMailWebLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

struct WebEngineHtmlMailViewOptions {
    QString objectName;
    // A clicked http or https link; the view stays where it is.
    std::function<void(const QUrl&)> openWebLink;
    // The vertical scroll offset in logical pixels, on every change.
    std::function<void(double)> scrolled;
};

// A view for one sanitised mail document: its own off-the-record profile that takes no cookies
// and keeps no cache or storage, no request but the document itself (and data: URLs), scripts,
// plug-ins, storage and pop-ups off, certificate errors refused, and no navigation but the loads it
// starts itself. Deleting it deletes the page, then the view, then the profile.
class WebEngineHtmlMailView : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    [[nodiscard]] virtual QWidget* widget() const = 0;
    // Shows the document; one too large for an inline load is served from memory by a scheme of
    // the view's profile (relative references then do not resolve against baseUrl).
    virtual void setDocument(const QString& html, const QUrl& baseUrl) = 0;
    virtual void setBackgroundColor(const QColor& color) = 0;
    // Scrolls the document (not a script of the document's own: those never run).
    virtual void scrollTo(double y) = 0;
    // Runs a script in the view's own isolated world, for tests: the document's scripts stay off.
    virtual void inspect(const QString& source, std::function<void(const QVariant&)> done) = 0;
    // Requests the view refused since it was made (every one but the document's own).
    [[nodiscard]] virtual int blockedRequests() const = 0;

Q_SIGNALS:
    void loadFinished(bool ok);
};

// Tells when the module has let go of what only views need.
class WebEngineIdleRelease : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void released();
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
    [[nodiscard]] virtual WebEngineHtmlMailView* createHtmlMailView(
        WebEngineHtmlMailViewOptions options, QWidget* parent)
        = 0;
    // Lets go of what only views need (the memory caches of the profiles kept in memory, freed
    // heap, the engine's code pages). Runs by itself a few seconds after the last view closed; a
    // view open by the end leaves the heap and code pages alone.
    virtual void releaseIdleMemory() = 0;
    [[nodiscard]] virtual WebEngineIdleRelease* idleRelease() = 0;
};

// Loads the module on first call; null (and logged) when it cannot be loaded.
[[nodiscard]] WebEngineModule* webEngineModule();
// Whether the module was loaded in this process; never loads it.
[[nodiscard]] bool webEngineModuleLoaded();
// Advises the kernel to drop the clean pages of what the web engine's module brought into the
// process (its libraries, what they pulled in, its resources); the next view reads them in again.
// The bytes advised; none before the module was loaded.
qsizetype releaseWebEngineCodePages();
// Whether web views draw in software (the default) rather than through OpenGL
// (ORVU_WEB_RENDERING=gpu, or a QT_QUICK_BACKEND other than "software").
[[nodiscard]] bool webViewsDrawInSoftware();

} // namespace orvu

#define OrvuWebEngineModule_iid "app.handsorvu.orvu.WebEngineModule/4"
Q_DECLARE_INTERFACE(orvu::WebEngineModule, OrvuWebEngineModule_iid)
