// The web engine's side of the in-app web views: built as its own module so that the application
// maps the engine (and the Qt Quick and OpenGL it brings) only once a web view is first shown.
#include "platform/web_engine.h"

#include <QAtomicInt>
#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>
#include <QWebEngineCertificateError>
#include <QWebEngineCookieStore>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include <chrono>

#include <malloc.h>

namespace orvu {

Q_LOGGING_CATEGORY(lcWebEngineModule, "orvu.engines.web")

namespace {

class EngineProfileStore;

// The engine keeps its browser side and its code mapped for the process's life (it cannot be
// shut down and started again). Once the last view has gone for a while, what it holds only for
// views goes back: the memory caches of the profiles kept in memory, then freed heap pages and
// the engine's code pages, which the kernel reads in again when the next view needs them.
class IdleEngineMemory final : public WebEngineIdleRelease {
public:
    static IdleEngineMemory* instance()
    {
        static QPointer<IdleEngineMemory> made;
        if (!made && QCoreApplication::instance()) {
            made = new IdleEngineMemory(QCoreApplication::instance());
        }
        return made;
    }

    static void viewOpened()
    {
        if (IdleEngineMemory* self = instance()) {
            ++self->_views;
            self->_timer.stop();
        }
    }

    static void viewClosed()
    {
        IdleEngineMemory* self = instance();
        if (self && --self->_views == 0) {
            self->_timer.start();
        }
    }

    static void addMemoryProfile(EngineProfileStore* store)
    {
        if (IdleEngineMemory* self = instance()) {
            self->_memoryProfiles.append(store);
        }
    }

    void release();

private:
    // Long enough for the renderer to end and for a page closed and opened again to find all in place.
    static constexpr std::chrono::seconds kIdleDelay { 5 };

    explicit IdleEngineMemory(QObject* parent)
        : WebEngineIdleRelease(parent)
    {
        _timer.setSingleShot(true);
        _timer.setInterval(kIdleDelay);
        connect(&_timer, &QTimer::timeout, this, &IdleEngineMemory::release);
    }

    void _cacheCleared();
    void _releaseHeapAndCode();

    int _views = 0;
    int _clearing = 0;
    QTimer _timer;
    QList<QPointer<EngineProfileStore>> _memoryProfiles;
};

// Chromium's "aborted" code: a navigation that was cancelled, not one that failed.
constexpr int kAbortedErrorCode = -3;

// Where a cookie the store reported is set again: its scheme by its Secure flag, its host, its path.
QUrl cookieOrigin(const QNetworkCookie& cookie)
{
    QUrl origin;
    origin.setScheme(cookie.isSecure() ? QStringLiteral("https") : QStringLiteral("http"));
    const QString domain = cookie.domain();
    origin.setHost(domain.startsWith(u'.') ? domain.mid(1) : domain);
    origin.setPath(cookie.path().isEmpty() ? QStringLiteral("/") : cookie.path());
    return origin;
}

bool sameCookie(const QNetworkCookie& a, const QNetworkCookie& b)
{
    return a.name() == b.name() && a.domain().compare(b.domain(), Qt::CaseInsensitive) == 0 && a.path() == b.path();
}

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
        IdleEngineMemory::addMemoryProfile(this);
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
        if (_clearing != Clearing::no) {
            // It may reach the cookie manager that is going and never be reported: set again after.
            _setWhileClearing.append({ cookie, origin });
        }
        _profile->cookieStore()->setCookie(cookie, origin);
    }
    void deleteCookie(const QNetworkCookie& cookie, const QUrl& origin) override
    {
        // A cookie deleted while the cache is cleared is not put back.
        QNetworkCookie stored = cookie;
        if (stored.domain().isEmpty()) {
            stored.setDomain(origin.host());
        }
        _held.removeIf([&](const QNetworkCookie& held) { return sameCookie(held, stored); });
        _setWhileClearing.removeIf([&](const auto& set) {
            QNetworkCookie wanted = set.first;
            if (wanted.domain().isEmpty()) {
                wanted.setDomain(set.second.host());
            }
            return sameCookie(wanted, stored);
        });
        _profile->cookieStore()->deleteCookie(cookie, origin);
    }
    void deleteAllCookies() override
    {
        _held.clear();
        _setWhileClearing.clear();
        _profile->cookieStore()->deleteAllCookies();
    }
    void clearHttpCache() override;
    QWebEngineProfile* engineProfile() const override { return _profile; }
    // While the cache is cleared, the profile's cookies are not all in place.
    [[nodiscard]] bool clearingHttpCache() const { return _clearing != Clearing::no; }

private:
    void _start()
    {
        QWebEngineCookieStore* store = _profile->cookieStore();
        // Cross-site cookies are off for every view. Runs on the engine's network thread.
        store->setCookieFilter([](const QWebEngineCookieStore::FilterRequest& request) { return !request.thirdParty; });
        connect(store, &QWebEngineCookieStore::cookieAdded, this, &EngineProfileStore::_added);
        connect(store, &QWebEngineCookieStore::cookieRemoved, this, &EngineProfileStore::_removed);
        store->loadAllCookies();
        // The store takes and reports cookies only once the profile's network side is up, which the
        // first page load brings about; this idle page does that before any view is shown.
        // It goes once loaded: its renderer process would otherwise stay for the profile's life.
        _idlePage = new QWebEnginePage(_profile, this);
        connect(_idlePage, &QWebEnginePage::loadFinished, _idlePage, &QObject::deleteLater);
        _idlePage->setUrl(QUrl(QStringLiteral("about:blank")));
    }

    void _added(const QNetworkCookie& cookie);
    void _removed(const QNetworkCookie& cookie);
    void _probeCookieManager();
    void _putCookiesBack();

    QWebEngineProfile* _profile;
    QPointer<QWebEnginePage> _idlePage;
    // What the store holds, as it reported it: when the cache is cleared the engine starts the
    // profile's network side afresh and forgets the cookies it kept in memory; they are set again
    // from here.
    QList<QNetworkCookie> _held;
    enum class Clearing { no, markerSet, probing };
    // The engine answers within a few probes, 20 ms apart; past the limit the cookies are set
    // again anyway (setting a cookie the store still holds changes nothing).
    static constexpr int kMostProbes = 100;
    Clearing _clearing = Clearing::no;
    bool _markerJustRemoved = false;
    int _probes = 0;
    QList<std::pair<QNetworkCookie, QUrl>> _setWhileClearing;
};

// A cookie of a host no page can reach, set again and again while the cache is cleared: in the
// cookie manager that holds it, setting it replaces it (removed, then added); in the new empty
// one that the engine makes once the cache is gone, it is only added.
const QUrl& markerOrigin()
{
    static const QUrl origin(QStringLiteral("http://cache-clear.orvu.invalid/"));
    return origin;
}

QNetworkCookie markerCookie()
{
    QNetworkCookie cookie(QByteArrayLiteral("orvu_cache_clear"), QByteArrayLiteral("1"));
    cookie.setPath(QStringLiteral("/"));
    return cookie;
}

bool isMarker(const QNetworkCookie& cookie)
{
    return cookie.name() == markerCookie().name() && cookie.domain() == markerOrigin().host();
}

void EngineProfileStore::clearHttpCache()
{
    if (_clearing != Clearing::no) {
        return;
    }
    _clearing = Clearing::markerSet;
    _markerJustRemoved = false;
    _profile->cookieStore()->setCookie(markerCookie(), markerOrigin());
    QTimer::singleShot(std::chrono::seconds(2), this, [this] {
        if (_clearing != Clearing::markerSet) {
            return;
        }
        // The store never reported the marker: the cache goes all the same, and the cookies are
        // set again after the last probes.
        qCWarning(lcWebEngineModule) << "the web profile's cookie store did not take the cache-clear marker";
        _clearing = Clearing::probing;
        _probes = kMostProbes / 2;
        _profile->clearHttpCache();
        _probeCookieManager();
    });
}

void EngineProfileStore::_added(const QNetworkCookie& cookie)
{
    if (isMarker(cookie)) {
        if (_clearing == Clearing::markerSet) {
            // The marker is in the cookie manager of now: the cache goes, and the probing starts.
            _clearing = Clearing::probing;
            _probes = 0;
            _profile->clearHttpCache();
            _probeCookieManager();
        } else if (_clearing == Clearing::probing && !_markerJustRemoved) {
            _putCookiesBack();
        }
        _markerJustRemoved = false;
        return;
    }
    bool replaced = false;
    for (QNetworkCookie& held : _held) {
        if (sameCookie(held, cookie)) {
            held = cookie;
            replaced = true;
            break;
        }
    }
    if (!replaced) {
        _held.append(cookie);
    }
    Q_EMIT cookieAdded(cookie);
}

void EngineProfileStore::_removed(const QNetworkCookie& cookie)
{
    if (isMarker(cookie)) {
        _markerJustRemoved = true;
        return;
    }
    _held.removeIf(
        [&](const QNetworkCookie& held) { return sameCookie(held, cookie) && held.value() == cookie.value(); });
    Q_EMIT cookieRemoved(cookie);
}

void EngineProfileStore::_probeCookieManager()
{
    if (_clearing != Clearing::probing) {
        return;
    }
    if (++_probes > kMostProbes) {
        qCWarning(lcWebEngineModule) << "the web profile's cache clearing was not seen to end; cookies set again";
        _putCookiesBack();
        return;
    }
    _profile->cookieStore()->setCookie(markerCookie(), markerOrigin());
    QTimer::singleShot(std::chrono::milliseconds(20), this, &EngineProfileStore::_probeCookieManager);
}

void EngineProfileStore::_putCookiesBack()
{
    _clearing = Clearing::no;
    QWebEngineCookieStore* store = _profile->cookieStore();
    store->deleteCookie(markerCookie(), markerOrigin());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QNetworkCookie& held : std::as_const(_held)) {
        if (!held.isSessionCookie() && held.expirationDate() <= now) {
            continue;
        }
        QNetworkCookie cookie = held;
        // A host-only cookie is set without a Domain attribute, which would make it a domain cookie.
        if (!cookie.domain().startsWith(u'.')) {
            cookie.setDomain(QString());
        }
        store->setCookie(cookie, cookieOrigin(held));
    }
    for (const auto& [cookie, origin] : std::as_const(_setWhileClearing)) {
        store->setCookie(cookie, origin);
    }
    _setWhileClearing.clear();
    qCDebug(lcWebEngineModule) << "web profile cache cleared;" << _held.size() << "cookies kept";
    Q_EMIT httpCacheCleared();
}

void IdleEngineMemory::release()
{
    _timer.stop();
    _memoryProfiles.removeAll(nullptr);
    _clearing = 0;
    for (const QPointer<EngineProfileStore>& store : std::as_const(_memoryProfiles)) {
        ++_clearing;
        connect(store, &WebEngineProfileStore::httpCacheCleared, this, &IdleEngineMemory::_cacheCleared,
            Qt::SingleShotConnection);
    }
    const QList<QPointer<EngineProfileStore>> stores = _memoryProfiles;
    for (const QPointer<EngineProfileStore>& store : stores) {
        if (store) {
            store->clearHttpCache();
        }
    }
    if (_clearing == 0) {
        _releaseHeapAndCode();
    }
}

void IdleEngineMemory::_cacheCleared()
{
    if (--_clearing == 0) {
        // The old cookie manager and its cache end on the engine's network thread just after.
        QTimer::singleShot(std::chrono::milliseconds(500), this, &IdleEngineMemory::_releaseHeapAndCode);
    }
}

void IdleEngineMemory::_releaseHeapAndCode()
{
    if (_views == 0) {
        malloc_trim(0);
        const qsizetype advised = releaseWebEngineCodePages();
        qCDebug(lcWebEngineModule) << "no web view left: caches cleared, heap trimmed," << advised / (1024 * 1024)
                                   << "MiB of the engine's code let go";
    }
    Q_EMIT released();
}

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
    EngineBrowser(EngineProfileStore* store, WebEngineBrowserOptions options, QWidget* parent)
        : WebEngineBrowser(nullptr)
        , _store(store)
        , _view(new QWebEngineView(parent))
    {
        IdleEngineMemory::viewOpened();
        _view->setObjectName(options.objectName);
        _page = new MirrorPage(store->engineProfile(), std::move(options.decideMainFrameNavigation), _view);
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
        if (_view) {
            _page->forget();
            _view->setPage(nullptr);
            delete _page.data();
            delete _view.data();
        }
        IdleEngineMemory::viewClosed();
    }

    QWidget* widget() const override { return _view; }
    QWebEngineView* engineView() const override { return _view; }
    void load(const QUrl& url) override
    {
        if (_store && _store->clearingHttpCache()) {
            // The page's first request waits for the profile's cookies to be back.
            qCDebug(lcWebEngineModule) << "load deferred while clearing" << url;
            connect(
                _store, &WebEngineProfileStore::httpCacheCleared, this, [this, url] { load(url); },
                Qt::SingleShotConnection);
            return;
        }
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

    QPointer<EngineProfileStore> _store;
    QPointer<QWebEngineView> _view;
    QPointer<MirrorPage> _page;
};

// ---- the mail view ----

// Serves the one document of a view that is too large for an inline load, from memory.
constexpr char kMailDocumentScheme[] = "orvu-mail";

class MailDocumentSchemeHandler final : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    void setDocument(const QUrl& url, QByteArray bytes)
    {
        _url = url;
        _bytes = std::move(bytes);
    }

    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        if (job->requestUrl() != _url || job->requestMethod() != QByteArrayLiteral("GET")) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        auto* buffer = new QBuffer(job);
        buffer->setData(_bytes);
        buffer->open(QIODevice::ReadOnly);
        job->reply(QByteArrayLiteral("text/html;charset=utf-8"), buffer);
    }

private:
    QUrl _url;
    QByteArray _bytes;
};

// Only the view's own document and embedded data get through; a remote image, style sheet,
// font or anything a slipped-through element asks for never leaves the process.
class MailRequestInterceptor final : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    // Runs on the engine's IO thread while the view sets documents on the UI thread.
    void setDocumentUrl(const QUrl& url)
    {
        const QMutexLocker lock(&_mutex);
        _documentUrl = url;
    }
    [[nodiscard]] int blocked() const { return _blocked.loadRelaxed(); }

    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const QUrl url = info.requestUrl();
        if (url.scheme() == QLatin1String("data")) {
            return;
        }
        {
            const QMutexLocker lock(&_mutex);
            if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame && url == _documentUrl) {
                return;
            }
        }
        _blocked.fetchAndAddRelaxed(1);
        info.block(true);
    }

private:
    QMutex _mutex;
    QUrl _documentUrl;
    QAtomicInt _blocked;
};

class MailPage final : public QWebEnginePage {
public:
    MailPage(QWebEngineProfile* profile, std::function<void(const QUrl&)> openWebLink, QObject* parent)
        : QWebEnginePage(profile, parent)
        , _openWebLink(std::move(openWebLink))
    {
        connect(this, &QWebEnginePage::certificateError, this,
            [](QWebEngineCertificateError error) { error.rejectCertificate(); });
    }

    // The next main-frame navigation is one the view started itself.
    void expectLoad() { _expecting = true; }
    void forget() { _openWebLink = nullptr; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        const bool link = type == NavigationTypeLinkClicked;
        if (desktopHtmlMailNavigationPolicy({ url, isMainFrame, link }) == HtmlMailNavigationDecision::cancel) {
            if (link && _openWebLink && isHtmlMailWebLink(url)) {
                _openWebLink(url);
            }
            return false;
        }
        if (!isMainFrame) {
            // Frames were taken out of the document; whatever is left fetches nothing past the
            // request filter.
            return true;
        }
        // Only the loads the view starts itself: a redirect, refresh, history step or form post
        // of the document goes nowhere.
        if (_expecting && type != NavigationTypeRedirect && type != NavigationTypeFormSubmitted) {
            _expecting = false;
            return true;
        }
        return false;
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

private:
    std::function<void(const QUrl&)> _openWebLink;
    bool _expecting = false;
};

class EngineHtmlMailView final : public WebEngineHtmlMailView {
public:
    EngineHtmlMailView(WebEngineHtmlMailViewOptions options, QWidget* parent)
        : WebEngineHtmlMailView(nullptr)
        // No storage name: off the record.
        , _profile(new QWebEngineProfile(this))
        , _interceptor(new MailRequestInterceptor(this))
        , _schemes(new MailDocumentSchemeHandler(this))
        , _view(new QWebEngineView(parent))
        , _scrolled(std::move(options.scrolled))
    {
        IdleEngineMemory::viewOpened();
        _profile->setHttpCacheType(QWebEngineProfile::NoCache);
        _profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        _profile->setSpellCheckEnabled(false);
        // A mail takes no cookies, whoever sets them. Runs on the engine's network thread.
        _profile->cookieStore()->setCookieFilter([](const QWebEngineCookieStore::FilterRequest&) { return false; });
        _profile->setUrlRequestInterceptor(_interceptor);
        _profile->installUrlSchemeHandler(QByteArray(kMailDocumentScheme), _schemes);

        _view->setObjectName(options.objectName);
        _page = new MailPage(_profile, std::move(options.openWebLink), _view);
        QWebEngineSettings* settings = _page->settings();
        settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
        settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
        settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
        settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
        settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        settings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
        settings->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
        settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
        settings->setAttribute(QWebEngineSettings::WebGLEnabled, false);
        settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
        settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
        settings->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
        _view->setPage(_page);
        _view->setContextMenuPolicy(Qt::NoContextMenu);
        connect(_page, &QWebEnginePage::scrollPositionChanged, this, [this](const QPointF& position) {
            if (_scrolled) {
                _scrolled(position.y());
            }
        });
        connect(_page, &QWebEnginePage::loadFinished, this, &WebEngineHtmlMailView::loadFinished);
    }

    ~EngineHtmlMailView() override
    {
        // The page goes before the view, the view before the profile.
        if (_page) {
            _page->forget();
        }
        if (_view) {
            _view->setPage(nullptr);
        }
        delete _page.data();
        delete _view.data();
        _profile->removeAllUrlSchemeHandlers();
        delete _profile;
        IdleEngineMemory::viewClosed();
    }

    QWidget* widget() const override { return _view; }

    void setDocument(const QString& html, const QUrl& baseUrl) override
    {
        if (!_page) {
            return;
        }
        const QByteArray bytes = html.toUtf8();
        _page->expectLoad();
        // setHtml goes through a percent-encoded data: URL, which the engine caps at 2 MB.
        if (percentEncodedSize(bytes) < kInlineLimit) {
            _interceptor->setDocumentUrl(QUrl());
            _page->setHtml(html, baseUrl);
            return;
        }
        QUrl url;
        url.setScheme(QLatin1String(kMailDocumentScheme));
        url.setPath(QStringLiteral("document-") + QString::number(++_documents));
        _schemes->setDocument(url, bytes);
        _interceptor->setDocumentUrl(url);
        _page->load(url);
    }

    void setBackgroundColor(const QColor& color) override
    {
        if (_page) {
            _page->setBackgroundColor(color);
        }
    }

    void scrollTo(double y) override
    {
        if (_page) {
            _page->runJavaScript(QStringLiteral("window.scrollTo(0, %1);").arg(y), QWebEngineScript::ApplicationWorld);
        }
    }

    void inspect(const QString& source, std::function<void(const QVariant&)> done) override
    {
        if (_page) {
            _page->runJavaScript(source, QWebEngineScript::ApplicationWorld, std::move(done));
        }
    }

    int blockedRequests() const override { return _interceptor->blocked(); }

private:
    // Room for the "data:text/html;charset=UTF-8," in front.
    static constexpr qsizetype kInlineLimit = 2 * 1024 * 1024 - 1024;

    static qsizetype percentEncodedSize(const QByteArray& bytes)
    {
        qsizetype size = 0;
        for (const char byte : bytes) {
            const auto c = static_cast<unsigned char>(byte);
            const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
                || c == '.' || c == '_' || c == '~';
            size += plain ? 1 : 3;
        }
        return size;
    }

    QWebEngineProfile* _profile;
    MailRequestInterceptor* _interceptor;
    MailDocumentSchemeHandler* _schemes;
    QPointer<QWebEngineView> _view;
    QPointer<MailPage> _page;
    std::function<void(double)> _scrolled;
    int _documents = 0;
};

void registerMailDocumentScheme()
{
    static bool registered = false;
    if (registered) {
        return;
    }
    registered = true;
    QWebEngineUrlScheme scheme(kMailDocumentScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    // Like https for the document; nothing from the network may load it.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
}

} // namespace

class WebEngineModulePlugin final : public QObject, public WebEngineModule {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OrvuWebEngineModule_iid)
    Q_INTERFACES(orvu::WebEngineModule)

public:
    // Loaded before any engine object exists, which is when a scheme can still be registered.
    WebEngineModulePlugin()
    {
        registerMailDocumentScheme();
        if (webViewsDrawInSoftware()) {
            // Before the first view makes its scene graph.
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        }
    }

    WebEngineProfileStore* createProfile(QObject* parent) override { return new EngineProfileStore(parent); }
    WebEngineProfileStore* createPersistentProfile(
        const QString& name, const QString& storagePath, QObject* parent) override
    {
        return new EngineProfileStore(name, storagePath, parent);
    }

    WebEngineBrowser* createBrowser(
        WebEngineProfileStore* profile, WebEngineBrowserOptions options, QWidget* parent) override
    {
        // Every store of this module is one of its own.
        return new EngineBrowser(static_cast<EngineProfileStore*>(profile), std::move(options), parent);
    }

    WebEngineHtmlMailView* createHtmlMailView(WebEngineHtmlMailViewOptions options, QWidget* parent) override
    {
        return new EngineHtmlMailView(std::move(options), parent);
    }

    void releaseIdleMemory() override
    {
        if (IdleEngineMemory* idle = IdleEngineMemory::instance()) {
            idle->release();
        }
    }
    WebEngineIdleRelease* idleRelease() override { return IdleEngineMemory::instance(); }
};

} // namespace orvu

#include "web_engine_module.moc"
