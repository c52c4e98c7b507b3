// The web engine's side of the in-app web views: built as its own module so that the application
// maps the engine (and the Qt Quick and OpenGL it brings) only once a web view is first shown.
#include "platform/web_engine.h"

#include <QPointer>
#include <QWebEngineCertificateError>
#include <QWebEngineCookieStore>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

namespace orvu {

namespace {

// Chromium's "aborted" code: a navigation that was cancelled, not one that failed.
constexpr int kAbortedErrorCode = -3;

class EngineProfileStore final : public WebEngineProfileStore {
public:
    explicit EngineProfileStore(QObject* parent)
        : WebEngineProfileStore(parent)
        // A profile without a storage name is off the record.
        , _profile(new QWebEngineProfile(this))
    {
        _profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        _profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        _start();
    }

    EngineProfileStore(const QString& name, const QString& storagePath, QObject* parent)
        : WebEngineProfileStore(parent)
        , _profile(new QWebEngineProfile(name, this))
    {
        _profile->setPersistentStoragePath(storagePath + QStringLiteral("/storage"));
        _profile->setCachePath(storagePath + QStringLiteral("/cache"));
        _profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
        _profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
        _start();
    }

    ~EngineProfileStore() override
    {
        // Pages go before their profile.
        delete _idlePage.data();
    }

    void setCookie(const QNetworkCookie& cookie, const QUrl& origin) override
    {
        _profile->cookieStore()->setCookie(cookie, origin);
    }
    void deleteCookie(const QNetworkCookie& cookie, const QUrl& origin) override
    {
        _profile->cookieStore()->deleteCookie(cookie, origin);
    }
    void deleteAllCookies() override { _profile->cookieStore()->deleteAllCookies(); }
    void clearHttpCache() override { _profile->clearHttpCache(); }
    QWebEngineProfile* engineProfile() const override { return _profile; }

private:
    void _start()
    {
        QWebEngineCookieStore* store = _profile->cookieStore();
        // Cross-site cookies are off for every view. Runs on the engine's network thread.
        store->setCookieFilter([](const QWebEngineCookieStore::FilterRequest& request) { return !request.thirdParty; });
        connect(store, &QWebEngineCookieStore::cookieAdded, this, &WebEngineProfileStore::cookieAdded);
        connect(store, &QWebEngineCookieStore::cookieRemoved, this, &WebEngineProfileStore::cookieRemoved);
        store->loadAllCookies();
        // The store takes and reports cookies only once the profile's network side is up, which the
        // first page load brings about; this idle page does that before any view is shown.
        // It goes once loaded: its renderer process would otherwise stay for the profile's life.
        _idlePage = new QWebEnginePage(_profile, this);
        connect(_idlePage, &QWebEnginePage::loadFinished, _idlePage, &QObject::deleteLater);
        _idlePage->setUrl(QUrl(QStringLiteral("about:blank")));
    }

    QWebEngineProfile* _profile;
    QPointer<QWebEnginePage> _idlePage;
};

// Documents of an ephemeral view are always fetched afresh. Only navigations get the header:
// on a cross-origin subresource request it would force a CORS preflight.
class NoCacheNavigationInterceptor final : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const auto type = info.resourceType();
        if (type == QWebEngineUrlRequestInfo::ResourceTypeMainFrame
            || type == QWebEngineUrlRequestInfo::ResourceTypeSubFrame) {
            info.setHttpHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-cache"));
            info.setHttpHeader(QByteArrayLiteral("Pragma"), QByteArrayLiteral("no-cache"));
        }
    }
};

bool isEngineScheme(const QUrl& url)
{
    static const QStringList schemes { QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("about"),
        QStringLiteral("data"), QStringLiteral("blob"), QStringLiteral("javascript"), QStringLiteral("ws"),
        QStringLiteral("wss") };
    return schemes.contains(url.scheme().toLower());
}

class MirrorPage final : public QWebEnginePage {
public:
    MirrorPage(QWebEngineProfile* profile, std::function<bool(const QUrl&)> decide, QObject* parent)
        : QWebEnginePage(profile, parent)
        , _decide(std::move(decide))
    {
        // Certificate problems are never overridden.
        connect(this, &QWebEnginePage::certificateError, this,
            [](QWebEngineCertificateError error) { error.rejectCertificate(); });
    }

    // The owner goes before the page; from then on nothing is allowed.
    void forget() { _decide = nullptr; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override
    {
        if (!isMainFrame) {
            // Frames navigate freely, but only to what the engine shows itself: another scheme
            // would go to an outside application.
            return isEngineScheme(url);
        }
        return _decide ? _decide(url) : false;
    }
    // No pop-ups and no new windows.
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

private:
    std::function<bool(const QUrl&)> _decide;
};

class EngineBrowser final : public WebEngineBrowser {
public:
    EngineBrowser(QWebEngineProfile* profile, WebEngineBrowserOptions options, QWidget* parent)
        : WebEngineBrowser(nullptr)
        , _view(new QWebEngineView(parent))
    {
        _view->setObjectName(options.objectName);
        _page = new MirrorPage(profile, std::move(options.decideMainFrameNavigation), _view);
        QWebEngineSettings* settings = _page->settings();
        settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
        settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        // Failures show the application's own panel, not the engine's error page.
        settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
        // Links of other schemes reach the navigation hook too (which refuses them), instead of the
        // engine deciding by user gesture whether another application opens.
        settings->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowAllUnknownUrlSchemes);
        if (options.freshDocuments) {
            _page->setUrlRequestInterceptor(new NoCacheNavigationInterceptor(_page));
        }
        _view->setPage(_page);
        connect(_page, &QWebEnginePage::loadingChanged, this, &EngineBrowser::_loadingChanged);
        connect(_page, &QWebEnginePage::loadProgress, this, &WebEngineBrowser::loadProgress);
    }

    ~EngineBrowser() override
    {
        if (!_view) {
            return;
        }
        _page->forget();
        _view->setPage(nullptr);
        delete _page.data();
        delete _view.data();
    }

    QWidget* widget() const override { return _view; }
    QWebEngineView* engineView() const override { return _view; }
    void load(const QUrl& url) override
    {
        if (_page) {
            _page->load(url);
        }
    }
    void reload() override
    {
        if (_view) {
            _view->reload();
        }
    }
    QUrl url() const override { return _view ? _view->url() : QUrl(); }
    bool goBack() override
    {
        if (!_view || !_view->history()->canGoBack()) {
            return false;
        }
        _view->history()->back();
        return true;
    }
    void runJavaScript(const QString& source, std::function<void(const QVariant&)> done) override
    {
        if (_page) {
            _page->runJavaScript(source, std::move(done));
        }
    }

private:
    void _loadingChanged(const QWebEngineLoadingInfo& info)
    {
        WebEngineLoad load;
        load.url = info.url();
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            load.status = WebEngineLoad::Status::started;
            break;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            load.status = WebEngineLoad::Status::succeeded;
            break;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            load.status = WebEngineLoad::Status::stopped;
            break;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            load.status = WebEngineLoad::Status::failed;
            load.httpStatusError = info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain;
            load.aborted = info.errorCode() == kAbortedErrorCode;
            break;
        }
        Q_EMIT loadChanged(load);
    }

    QPointer<QWebEngineView> _view;
    QPointer<MirrorPage> _page;
};

} // namespace

class WebEngineModulePlugin final : public QObject, public WebEngineModule {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OrvuWebEngineModule_iid)
    Q_INTERFACES(orvu::WebEngineModule)

public:
    WebEngineProfileStore* createProfile(QObject* parent) override { return new EngineProfileStore(parent); }
    WebEngineProfileStore* createPersistentProfile(
        const QString& name, const QString& storagePath, QObject* parent) override
    {
        return new EngineProfileStore(name, storagePath, parent);
    }

    WebEngineBrowser* createBrowser(
        WebEngineProfileStore* profile, WebEngineBrowserOptions options, QWidget* parent) override
    {
        return new EngineBrowser(profile->engineProfile(), std::move(options), parent);
    }
};

} // namespace orvu

#include "web_engine_module.moc"
