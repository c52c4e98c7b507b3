#pragma once

#include "core/clock.h"
#include "core/json.h"
#include "core/liveness.h"
#include "models/web/web_session_snapshot.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QWebEngineView;

namespace orvu {

class WebEngineBrowser;
class WebEngineProfileStore;
struct WebEngineLoad;

// What a native login-code observer answered; only an exact true counts.
struct NativeLoginCodeActionResult {
    bool saved = false;
    bool openedWechat = false;

    [[nodiscard]] static NativeLoginCodeActionResult tryParse(const Json& answer);
    bool operator==(const NativeLoginCodeActionResult&) const = default;
};

// A script that calls `function` with the arguments as JSON literals, so data never becomes
// code. `function` must be a dotted name ("app.showPage"); anything else is a FormatException.
[[nodiscard]] QString javascriptCall(const QString& function, const QList<Json>& arguments);

// The handle through which an embedding page drives the web view it shows.
class NativeMirrorWebViewController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void reload();
    // Goes back when the attached view can; false otherwise.
    bool goBack();
    // The script's result; null without an attached view.
    [[nodiscard]] QCoro::Task<QVariant> evaluateJavascript(QString source);
    // The attached view's cache, then every cookie of its snapshot.
    void clearSiteData();
    // The desktop view has no login-code observer.
    [[nodiscard]] NativeLoginCodeActionResult saveLoginCodeAndOpenWechat() const { return {}; }

    [[nodiscard]] bool isAttached() const { return _attachment.has_value(); }

    struct Attachment {
        const void* owner = nullptr;
        std::function<void()> reload;
        std::function<bool()> goBack;
        std::function<void()> clearSiteData;
        std::function<QCoro::Task<QVariant>(QString)> evaluateJavascript;
    };
    void _attachDesktop(Attachment attachment);
    void _detachDesktop(const void* owner);

private:
    std::optional<Attachment> _attachment;
};

struct NativeMirrorWebViewOptions {
    QString initialUrl;
    // The identity of this object keys the platform view: a new snapshot object gives a new one.
    std::shared_ptr<const WebSessionSnapshot> session;
    std::function<void()> onReload; // none: the panel's button is disabled
    std::function<void()> onRecoverAuthentication; // never invoked on the desktop
    std::function<QCoro::Task<>(QList<WebSessionCookie>)> onCookiesChanged;
    QPointer<NativeMirrorWebViewController> controller;
    // Options of a native web view of another platform; accepted and ignored here.
    bool participatesInSessionCleanup = false;
    // A browser profile of that name, kept on disk (NamedWebProfiles), instead of the shared
    // off-the-record one; the snapshot's cookies are not put into it.
    std::optional<QString> persistentProfileName;
    bool observeLoginCodes = false;
    std::optional<QString> loginCodeObserverOrigin;
    QStringList resourceOnlyDomains;
    QStringList upgradeInsecureResourceHosts;
    std::function<void()> onLoginCodeDetected; // never invoked on the desktop
    std::function<void(QString)> onRefusedNavigation;
    QString errorTitle;
    QString errorMessage;
    bool allowExternalHttpsNavigation = false;
    bool showProgress = true;
    // The waits between automatic reloads; real time when unset.
    std::shared_ptr<Delay> delay;
};

// The one embedded web view of the application's pages. It puts the snapshot's cookies into the
// shared in-app profile before the first load, keeps main-frame navigation inside the allowed
// origins, reloads twice after failed loads and then shows an error panel.
class NativeMirrorWebView : public QWidget {
    Q_OBJECT
public:
    explicit NativeMirrorWebView(NativeMirrorWebViewOptions options, QWidget* parent = nullptr);
    ~NativeMirrorWebView() override;

    // A rebuild: a new initialUrl or session object resets the retries and injects again.
    void setOptions(NativeMirrorWebViewOptions options);
    [[nodiscard]] const NativeMirrorWebViewOptions& options() const { return _options; }

    [[nodiscard]] static bool allowsMainFrameUrl(
        bool allowExternal, const QStringList& allowedOrigins, const QString& url);
    // A page-built HTML document ("data:text/html…"), which the view admits only as its initial address.
    [[nodiscard]] static bool isInlineDocument(const QString& url);

    [[nodiscard]] bool isLoading() const { return _isLoading; }
    [[nodiscard]] bool hasError() const { return _hasError || _preparationFailed; }
    [[nodiscard]] int retryCount() const { return _retryCount; }
    // The platform view once the cookies are in; null before.
    [[nodiscard]] QWebEngineView* browser() const;
    // The address the platform view shows now; empty before it exists.
    [[nodiscard]] QUrl currentUrl() const;

    // Called by the platform page.
    bool _decideMainFrameNavigation(const QUrl& url);

Q_SIGNALS:
    // Every load start and stop and every state change (for pages and tests).
    void stateChanged();

private:
    [[nodiscard]] QString _browserKey() const;
    void _startPreparation();
    QCoro::Task<> _prepareDesktopCookies(int build);
    void _createBrowser();
    void _destroyBrowser();
    void _onLoadingChanged(const WebEngineLoad& load);
    void _onLoadStart();
    void _onLoadStop(const QUrl& url);
    void _scheduleLoadError();
    QCoro::Task<> _runRetryTimer(int timer, std::chrono::milliseconds wait, bool retry);
    void _retryCurrentLoad();
    void _showLoadErrorImmediately();
    void _cancelRetryTimer() { ++_retryTimer; }
    QCoro::Task<> _publishDesktopCookies(QUrl url);
    void _deleteDesktopSessionCookies();
    void _clearDesktopSiteData();
    // The shared profile's store, or the named one the options ask for; null without an engine.
    [[nodiscard]] WebEngineProfileStore* _profileStore() const;
    void _attach();
    void _updateChrome();
    void _buildErrorPanel();
    void _applyThemeColors();

    NativeMirrorWebViewOptions _options;
    std::shared_ptr<Delay> _delay;
    Liveness _liveness;

    // Which build the running injection and the platform view belong to.
    int _build = 0;
    bool _preparing = false;
    bool _preparationFailed = false;
    bool _isLoading = true;
    bool _hasError = false;
    bool _loadErrorPending = false;
    int _retryCount = 0;
    int _retryTimer = 0; // a scheduled retry runs only while this is unchanged

    QStackedWidget* _stack = nullptr;
    QWidget* _preparingIndicator = nullptr;
    WebEngineBrowser* _browser = nullptr;
    QProgressBar* _progress = nullptr;
    QWidget* _errorPanel = nullptr;
    QLabel* _errorIcon = nullptr;
    QLabel* _errorTitle = nullptr;
    QLabel* _errorMessage = nullptr;
    QPushButton* _reloadButton = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

} // namespace orvu
