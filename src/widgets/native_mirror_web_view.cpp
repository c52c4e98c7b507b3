/*
 * Embeds a web page that starts with the cookies of a session snapshot and mirrors cookie changes
 * back to its owner. _startPreparation drops the old browser, _prepareDesktopCookies stores the
 * cookies one by one, and then _createBrowser attaches the controller and loads the initial
 * address. Load reports drive a small state of flags from which _updateChrome derives the error
 * panel and progress bar. Waiting coroutines check a liveness token plus a build or timer number,
 * so work for a replaced browser or a cancelled timer ends without effect.
 */
#include "widgets/native_mirror_web_view.h"

#include "core/completer.h"
#include "core/exceptions.h"
#include "platform/web_engine.h"
#include "services/net/url_origin.h"
#include "services/web/web_logging.h"
#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/in_app_web_profile.h"
#include "widgets/orvu_key_activation.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace orvu {

namespace {

constexpr char32_t kCloudOffGlyph = 0xE2C1;
constexpr char32_t kRefreshGlyph = 0xE5D5;

// Accepts names such as "app.login" or "$f"; "a..b", "1a" and "f()" fail, so the name cannot carry
// an expression of its own.
bool isDottedName(const QString& name)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^[A-Za-z_$][A-Za-z0-9_$]*(\.[A-Za-z_$][A-Za-z0-9_$]*)*$)"));
    return pattern.match(name).hasMatch();
}

QString withoutOneLeadingDot(const QString& domain) { return domain.startsWith(u'.') ? domain.mid(1) : domain; }

// The caller passes the domain already lower-cased and without its dot. Whether the cookie is
// host-only therefore has to be read from the cookie's own domain. A default same-site policy and
// a session cookie's missing expiry leave those fields as the struct initialises them.
WebSessionCookie toWebSessionCookie(const QNetworkCookie& cookie, const QString& domain)
{
    WebSessionCookie result;
    result.name = QString::fromUtf8(cookie.name());
    result.value = QString::fromUtf8(cookie.value());
    result.domain = domain;
    result.path = cookie.path().isEmpty() ? QStringLiteral("/") : cookie.path();
    // The store gives a host-only cookie the bare host and a domain cookie a leading dot.
    result.hostOnly = cookie.domain().trimmed().isEmpty() || !cookie.domain().trimmed().startsWith(u'.');
    result.secure = cookie.isSecure();
    result.httpOnly = cookie.isHttpOnly();
    switch (cookie.sameSitePolicy()) {
    case QNetworkCookie::SameSite::Lax:
        result.sameSite = QStringLiteral("lax");
        break;
    case QNetworkCookie::SameSite::Strict:
        result.sameSite = QStringLiteral("strict");
        break;
    case QNetworkCookie::SameSite::None:
        result.sameSite = QStringLiteral("none");
        break;
    case QNetworkCookie::SameSite::Default:
        break;
    }
    if (!cookie.isSessionCookie()) {
        result.expiresAt = Instant::fromMilliseconds(cookie.expirationDate().toMSecsSinceEpoch());
    }
    return result;
}

// Gives an invalid QVariant when the browser is gone before or during the call. Both lambdas hold
// copies of one completer, and whichever fires first ends the wait.
QCoro::Task<QVariant> runScript(QPointer<WebEngineBrowser> browser, QString source)
{
    if (!browser) {
        co_return QVariant();
    }
    // The callback may never come when the page goes first; its destruction ends the wait too.
    Completer<QVariant> answer;
    const QMetaObject::Connection browserGone
        = QObject::connect(browser.data(), &QObject::destroyed, [answer]() mutable { answer.complete(QVariant()); });
    browser->runJavaScript(source, [answer](const QVariant& value) mutable { answer.complete(value); });
    auto waiting = answer.future();
    QVariant value = co_await waiting;
    // The connection has no receiver object that would end it, so it is cut by hand once the
    // answer is in.
    QObject::disconnect(browserGone);
    co_return value;
}

} // namespace

// ---- login-code result and scripts ----

NativeLoginCodeActionResult NativeLoginCodeActionResult::tryParse(const Json& answer)
{
    if (!answer.is_object()) {
        return {};
    }
    // Numbers and strings do not count as true: {"saved": true, "openedWechat": 1} gives true and
    // false. A missing key is false as well.
    const auto exactlyTrue = [&answer](const char* key) {
        const auto found = answer.find(key);
        return found != answer.end() && found->is_boolean() && found->get<bool>();
    };
    return { exactlyTrue("saved"), exactlyTrue("openedWechat") };
}

// Builds the source of one call, for example app.f(1,"a") from "app.f" and the two values, or
// app.f() from an empty list. Each argument is written as JSON, so quotes inside a string stay
// escaped. A name that is not dotted identifiers throws before anything is built.
QString javascriptCall(const QString& function, const QList<Json>& arguments)
{
    if (!isDottedName(function)) {
        throw FormatException(QStringLiteral("脚本函数名无效。"));
    }
    QStringList literals;
    for (const Json& argument : arguments) {
        // ASCII-only output: U+2028 and U+2029 end a line in older script parsers.
        literals.append(QString::fromStdString(argument.dump(-1, ' ', true)));
    }
    return function + u'(' + literals.join(u',') + u')';
}

// ---- controller ----

void NativeMirrorWebViewController::reload()
{
    if (_attachment) {
        _attachment->reload();
    }
}

bool NativeMirrorWebViewController::goBack() { return _attachment ? _attachment->goBack() : false; }

QCoro::Task<QVariant> NativeMirrorWebViewController::evaluateJavascript(QString source)
{
    if (!_attachment) {
        co_return QVariant();
    }
    // The call goes through a copy, because a detach while the script runs resets _attachment and
    // would destroy the callable in use.
    auto evaluate = _attachment->evaluateJavascript;
    const QVariant result = co_await evaluate(std::move(source));
    co_return result;
}

void NativeMirrorWebViewController::clearSiteData()
{
    if (_attachment) {
        _attachment->clearSiteData();
    }
}

void NativeMirrorWebViewController::_attachDesktop(Attachment attachment) { _attachment = std::move(attachment); }

// Only the view that attached last may detach. When a controller has moved to a new view, the old
// view's late destructor finds another owner and leaves the new attachment in place.
void NativeMirrorWebViewController::_detachDesktop(const void* owner)
{
    if (_attachment && _attachment->owner == owner) {
        _attachment.reset();
    }
}

// ---- view ----

NativeMirrorWebView::NativeMirrorWebView(NativeMirrorWebViewOptions options, QWidget* parent)
    : QWidget(parent)
    , _options(std::move(options))
{
    _delay = _options.delay ? _options.delay : Delay::real();
    // From here on _options.session is never null, which the rest of the class relies on when it
    // dereferences it unchecked. setOptions keeps the same rule.
    if (!_options.session) {
        _options.session = std::make_shared<const WebSessionSnapshot>(_options.initialUrl, QList<WebSessionCookie> {});
    }
    _stack = new QStackedWidget(this);
    _preparingIndicator = new QWidget(_stack);
    _preparingIndicator->setObjectName(QStringLiteral("native-mirror-web-view-preparing"));
    auto* preparingLayout = new QVBoxLayout(_preparingIndicator);
    auto* spinner = new QProgressBar(_preparingIndicator);
    // An empty range turns the bar into a busy indicator without a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(120, 4);
    preparingLayout->addStretch();
    preparingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    preparingLayout->addStretch();
    _stack->addWidget(_preparingIndicator);

    _progress = new QProgressBar(this);
    _progress->setObjectName(QStringLiteral("native-mirror-web-view-progress"));
    _progress->setRange(0, 100);
    _progress->setTextVisible(false);
    _progress->setFixedHeight(2);

    _buildErrorPanel();
    _applyThemeColors();
    // The colours set here follow a later light/dark switch.
    connect(OrvuTheme::instance(), &OrvuTheme::themeChanged, this, [this] { _applyThemeColors(); });
    // Comes last: it touches the stack, the error panel and the progress bar, and with no cookies
    // to store it goes on to create the browser before the constructor returns.
    _startPreparation();
}

NativeMirrorWebView::~NativeMirrorWebView()
{
    _cancelRetryTimer();
    // Killed before anything is torn down, so a coroutine that resumes later sees a dead token and
    // leaves the members alone.
    _liveness.kill();
    if (_options.controller) {
        _options.controller->_detachDesktop(this);
    }
    // For an ephemeral session the snapshot's cookies are removed from the shared store here; for
    // other sessions the destructor leaves them.
    if (_options.session->useEphemeralSession()) {
        _deleteDesktopSessionCookies();
    }
    // Pages go before the shared profile; this view's page goes with its browser now.
    _destroyBrowser();
}

// Builds the panel once, hidden, as a child of the view and not of the stack, so that it can lie
// over the page. Texts change later in setOptions and colours in _applyThemeColors.
void NativeMirrorWebView::_buildErrorPanel()
{
    const auto& tokens = orvuTheme(this);
    const auto& text = OrvuTheme::of(this).textTheme;
    _errorPanel = new QWidget(this);
    _errorPanel->setObjectName(QStringLiteral("native-mirror-web-view-error"));
    _errorPanel->setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(_errorPanel);
    layout->setContentsMargins(int(tokens.spaceXl), int(tokens.spaceXl), int(tokens.spaceXl), int(tokens.spaceXl));
    layout->setSpacing(int(tokens.spaceMd));
    layout->addStretch();

    _errorIcon = new QLabel(OrvuIcons::text(kCloudOffGlyph), _errorPanel);
    _errorIcon->setFont(OrvuIcons::font(40));
    _errorIcon->setAlignment(Qt::AlignCenter);
    layout->addWidget(_errorIcon);

    _errorTitle = new QLabel(_options.errorTitle, _errorPanel);
    _errorTitle->setTextFormat(Qt::PlainText);
    _errorTitle->setObjectName(QStringLiteral("native-mirror-web-view-error-title"));
    _errorTitle->setFont(text.titleMedium.font());
    _errorTitle->setAlignment(Qt::AlignCenter);
    _errorTitle->setWordWrap(true);
    layout->addWidget(_errorTitle);

    _errorMessage = new QLabel(_options.errorMessage, _errorPanel);
    _errorMessage->setTextFormat(Qt::PlainText);
    _errorMessage->setObjectName(QStringLiteral("native-mirror-web-view-error-message"));
    _errorMessage->setFont(text.bodyMedium.font());
    _errorMessage->setAlignment(Qt::AlignCenter);
    _errorMessage->setWordWrap(true);
    layout->addWidget(_errorMessage);

    _reloadButton = new QPushButton(QStringLiteral("重新加载"), _errorPanel);
    _reloadButton->setObjectName(QStringLiteral("native-mirror-web-view-reload"));
    _reloadButton->setAccessibleName(QStringLiteral("重新加载"));
    _reloadButton->setMinimumSize(int(tokens.minTouchTarget) * 3, int(tokens.minTouchTarget));
    _reloadButton->setCursor(Qt::PointingHandCursor);
    _reloadButton->setFont(text.labelLarge.font());
    _reloadButton->setIconSize(QSize(18, 18));
    activateOnEnter(_reloadButton);
    connect(_reloadButton, &QPushButton::clicked, this, [this] {
        // Read at the time of the click, so a handler passed to setOptions later is used without a
        // new connection.
        if (_options.onReload) {
            _options.onReload();
        }
    });
    layout->addWidget(_reloadButton, 0, Qt::AlignHCenter);
    layout->addStretch();
    _errorPanel->hide();
}

void NativeMirrorWebView::_applyThemeColors()
{
    const auto& tokens = orvuTheme(this);
    // name() gives "#rrggbb", so an alpha part of the token is dropped in the style sheets.
    const auto color = [](QRgb argb) { return OrvuThemeExtension::color(argb).name(); };
    _progress->setStyleSheet(
        QStringLiteral("QProgressBar{border:0;background:transparent;}QProgressBar::chunk{background:%1;}")
            .arg(color(tokens.brand)));
    QPalette palette = _errorPanel->palette();
    palette.setColor(QPalette::Window, OrvuThemeExtension::color(tokens.canvas));
    _errorPanel->setPalette(palette);
    _errorIcon->setStyleSheet(QStringLiteral("color:%1;").arg(color(tokens.textMuted)));
    _errorTitle->setStyleSheet(QStringLiteral("color:%1;").arg(color(tokens.textPrimary)));
    _errorMessage->setStyleSheet(QStringLiteral("color:%1;").arg(color(tokens.textSecondary)));
    // The face's own foreground: the surface colour all but vanishes into the brand fill of the
    // dark theme.
    const OrvuColorScheme& scheme = OrvuTheme::of(this).colorScheme;
    _reloadButton->setIcon(OrvuIcons::icon(kRefreshGlyph, scheme.onPrimary, 18));
    // Each chained arg() call fills the lowest numbers still open: the first takes %1 and %2, the
    // next %3, then %4, and the last %5 and %6. Reordering the calls would swap the values.
    _reloadButton->setStyleSheet(
        QStringLiteral("QPushButton{background:%1;color:%2;border:0;border-radius:%3px;padding:0 %4px;}"
                       "QPushButton:disabled{background:%5;color:%6;}")
            .arg(scheme.primary.name(), scheme.onPrimary.name())
            .arg(int(tokens.radiusMd))
            .arg(int(tokens.spaceXl))
            .arg(color(tokens.surfaceMuted), color(tokens.textMuted)));
}

void NativeMirrorWebView::setOptions(NativeMirrorWebViewOptions options)
{
    if (!options.session) {
        options.session = std::make_shared<const WebSessionSnapshot>(options.initialUrl, QList<WebSessionCookie> {});
    }
    // Sessions are compared by pointer, not content: a new snapshot object rebuilds the browser
    // even when its cookies are equal. Other options take effect on the running page.
    const bool rebuild = options.initialUrl != _options.initialUrl || options.session != _options.session;
    // Has to happen before the options are replaced, since the old controller can no longer be
    // reached afterwards.
    if (_options.controller && _options.controller != options.controller) {
        _options.controller->_detachDesktop(this);
    }
    _options = std::move(options);
    if (_options.delay) {
        _delay = _options.delay;
    }
    _errorTitle->setText(_options.errorTitle);
    _errorMessage->setText(_options.errorMessage);
    if (rebuild) {
        _retryCount = 0;
        _loadErrorPending = false;
        _cancelRetryTimer();
        _startPreparation();
        return;
    }
    // Without a rebuild the browser stays, but the controller may be new and has to be given its
    // attachment.
    _attach();
    _updateChrome();
}

// Names the browser after the address and the snapshot's pointer in hexadecimal, the same two
// things whose change makes setOptions rebuild.
QString NativeMirrorWebView::_browserKey() const
{
    return QStringLiteral("desktop-in-app-browser-") + _options.initialUrl + u'-'
        + QString::number(reinterpret_cast<quintptr>(_options.session.get()), 16);
}

bool NativeMirrorWebView::allowsMainFrameUrl(bool allowExternal, const QStringList& allowedOrigins, const QString& url)
{
    for (const QString& origin : allowedOrigins) {
        if (urlsHaveSameOrigin(url, origin)) {
            return true;
        }
    }
    if (!allowExternal) {
        return false;
    }
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && (scheme == u"https" || scheme == u"http") && !parsed.host().isEmpty()
        && parsed.userInfo().isEmpty();
}

bool NativeMirrorWebView::isInlineDocument(const QString& url)
{
    return url.startsWith(QLatin1String("data:text/html"), Qt::CaseInsensitive);
}

// Answers the engine's question whether the main frame may go to an address. A refused address is
// reported to onRefusedNavigation in encoded form; an empty one is refused without a report.
bool NativeMirrorWebView::_decideMainFrameNavigation(const QUrl& url)
{
    const QString text = url.toString(QUrl::FullyEncoded);
    const bool known = !url.isEmpty();
    if (known && allowsMainFrameUrl(_options.allowExternalHttpsNavigation, _options.session->allowedOrigins(), text)) {
        return true;
    }
    // An inline document the page built itself is shown; no other data: address is.
    if (known && isInlineDocument(_options.initialUrl) && url == QUrl(_options.initialUrl)) {
        return true;
    }
    if (known && _options.onRefusedNavigation) {
        _options.onRefusedNavigation(text);
    }
    return false;
}

// ---- cookie injection and the platform view ----

void NativeMirrorWebView::_startPreparation()
{
    _destroyBrowser();
    // A new number makes a cookie preparation still waiting for the previous browser give up when
    // it resumes.
    ++_build;
    _preparing = true;
    _preparationFailed = false;
    _isLoading = true;
    _hasError = false;
    _stack->setCurrentWidget(_preparingIndicator);
    _updateChrome();
    _prepareDesktopCookies(_build);
}

// Stores the snapshot's cookies before any browser exists, so that the first request can already
// carry them. The first cookie that fails stops the loop and shows the error panel instead of a
// page.
QCoro::Task<> NativeMirrorWebView::_prepareDesktopCookies(int build)
{
    const LivenessToken alive = _liveness.token();
    const std::shared_ptr<const WebSessionSnapshot> session = _options.session;
    bool failed = false;
    // A named profile keeps its own cookies; the snapshot's belong to the shared store.
    const QList<WebSessionCookie> cookies
        = _options.persistentProfileName ? QList<WebSessionCookie>() : session->cookies();
    for (const WebSessionCookie& cookie : cookies) {
        try {
            co_await InAppWebProfile::shared().setCookie(cookie);
        } catch (const OrvuError&) {
            failed = true;
        }
        // The token is tested first, because _build may not be read once the view is destroyed.
        if (!alive || build != _build || failed) {
            break;
        }
    }
    // The loop also breaks on a failure of the current build, so staleness is tested again here. A
    // stale run leaves all state to the newer one.
    if (!alive || build != _build) {
        co_return;
    }
    _preparing = false;
    if (failed) {
        _preparationFailed = true;
        _isLoading = false;
        _updateChrome();
        Q_EMIT stateChanged();
        co_return;
    }
    _createBrowser();
}

QUrl NativeMirrorWebView::currentUrl() const { return _browser ? _browser->url() : QUrl(); }

QWebEngineView* NativeMirrorWebView::browser() const { return _browser ? _browser->engineView() : nullptr; }

void NativeMirrorWebView::_createBrowser()
{
    WebEngineModule* engine = webEngineModule();
    WebEngineProfileStore* store = nullptr;
    try {
        store = _profileStore();
    } catch (const OrvuError& error) {
        qCWarning(lcWeb) << "web view profile refused:" << error.message();
    }
    // A missing engine and a missing or refused profile end the same way: the error panel appears
    // and no load is started.
    if (!engine || !store) {
        _preparationFailed = true;
        _isLoading = false;
        _updateChrome();
        Q_EMIT stateChanged();
        return;
    }
    WebEngineBrowserOptions options;
    options.objectName = _browserKey();
    QPointer<NativeMirrorWebView> self(this);
    // Once the view is gone nobody can judge an address, so the answer is no.
    options.decideMainFrameNavigation
        = [self](const QUrl& url) { return self ? self->_decideMainFrameNavigation(url) : false; };
    options.freshDocuments = _options.session->useEphemeralSession();
    _browser = engine->createBrowser(store, std::move(options), _stack);
    connect(_browser, &WebEngineBrowser::loadChanged, this, &NativeMirrorWebView::_onLoadingChanged);
    connect(_browser, &WebEngineBrowser::loadProgress, _progress, &QProgressBar::setValue);
    _stack->addWidget(_browser->widget());
    _stack->setCurrentWidget(_browser->widget());
    _attach();
    _updateChrome();
    // Loading starts after the signals are connected and the controller is attached; an earlier
    // start could lose the first load report.
    _browser->load(QUrl(_options.initialUrl));
}

void NativeMirrorWebView::_destroyBrowser()
{
    if (!_browser) {
        return;
    }
    if (_options.controller) {
        _options.controller->_detachDesktop(this);
    }
    // The member is cleared before the deletion, so anything that runs while the browser goes down
    // already finds none. The stack gives up the widget first, since removing it does not delete
    // it.
    WebEngineBrowser* browser = _browser;
    _browser = nullptr;
    _stack->removeWidget(browser->widget());
    // The page goes, then its view.
    delete browser;
}

// Hands the controller a set of callables for the current browser. They hold guarded pointers, so
// a call after the browser or view has gone does nothing, or returns false or an invalid value.
// Without a browser or controller there is nothing to attach; _createBrowser calls again once the
// browser exists.
void NativeMirrorWebView::_attach()
{
    if (!_browser || !_options.controller) {
        return;
    }
    QPointer<WebEngineBrowser> browser = _browser;
    NativeMirrorWebViewController::Attachment attachment;
    attachment.owner = this;
    attachment.reload = [browser] {
        if (browser) {
            browser->reload();
        }
    };
    attachment.goBack = [browser] { return browser ? browser->goBack() : false; };
    QPointer<NativeMirrorWebView> self(this);
    attachment.clearSiteData = [self] {
        if (self) {
            self->_clearDesktopSiteData();
        }
    };
    attachment.evaluateJavascript = [browser](QString source) { return runScript(browser, std::move(source)); };
    _options.controller->_attachDesktop(std::move(attachment));
}

// ---- load hooks ----

void NativeMirrorWebView::_onLoadingChanged(const WebEngineLoad& load)
{
    switch (load.status) {
    case WebEngineLoad::Status::started:
        _onLoadStart();
        break;
    case WebEngineLoad::Status::succeeded:
        _onLoadStop(load.url);
        break;
    case WebEngineLoad::Status::stopped:
        // Cancelled, not failed.
        _isLoading = false;
        _updateChrome();
        Q_EMIT stateChanged();
        break;
    case WebEngineLoad::Status::failed:
        // An answer with an error status is still a page the server sent.
        if (!load.httpStatusError && !load.aborted) {
            _scheduleLoadError();
        }
        _onLoadStop(load.url);
        break;
    }
}

// Clears the pending error but keeps _retryCount, so the reload of a retry continues the count
// instead of starting it over.
void NativeMirrorWebView::_onLoadStart()
{
    _cancelRetryTimer();
    _isLoading = true;
    _hasError = false;
    _loadErrorPending = false;
    _updateChrome();
    Q_EMIT stateChanged();
}

void NativeMirrorWebView::_onLoadStop(const QUrl& url)
{
    // While an error is pending the loading state stays on, and the progress bar with it, until
    // the retry or the panel. The signal and the cookie publication below follow in either case.
    if (!_loadErrorPending) {
        _cancelRetryTimer();
        _isLoading = false;
        _hasError = false;
        _retryCount = 0;
        _updateChrome();
    }
    Q_EMIT stateChanged();
    _publishDesktopCookies(url);
}

// Allows two retries before the panel. The first failure raises the count to 1 and waits 350 ms,
// the second raises it to 2 and waits 900 ms, and the third shows the panel after 500 ms. The
// count returns to 0 with a finished load or a rebuild, so a manual reload that fails after the
// panel gets no new retries.
void NativeMirrorWebView::_scheduleLoadError()
{
    if (_loadErrorPending) {
        return;
    }
    _loadErrorPending = true;
    _cancelRetryTimer();
    // Read after the cancelling call; _runRetryTimer compares it with _retryTimer when the wait is
    // over and quits if they differ.
    const int timer = _retryTimer;
    if (_retryCount >= 2) {
        _runRetryTimer(timer, std::chrono::milliseconds(500), false);
        return;
    }
    ++_retryCount;
    _runRetryTimer(timer, std::chrono::milliseconds(_retryCount == 1 ? 350 : 900), true);
}

QCoro::Task<> NativeMirrorWebView::_runRetryTimer(int timer, std::chrono::milliseconds wait, bool retry)
{
    const LivenessToken alive = _liveness.token();
    // The local copy keeps the delay object alive during the wait, even if setOptions replaces
    // _delay meanwhile.
    const std::shared_ptr<Delay> delay = _delay;
    co_await delay->wait(wait);
    if (!alive || timer != _retryTimer) {
        co_return;
    }
    if (retry) {
        _retryCurrentLoad();
        co_return;
    }
    _isLoading = false;
    _hasError = true;
    _updateChrome();
    Q_EMIT stateChanged();
}

void NativeMirrorWebView::_retryCurrentLoad()
{
    if (!_browser) {
        _showLoadErrorImmediately();
        return;
    }
    const QUrl current = _browser->url();
    // A first load that never got anywhere may leave no address to reload, so the initial one is
    // loaded afresh.
    if (current.isEmpty() || !current.isValid()) {
        _browser->load(QUrl(_options.initialUrl));
    } else {
        _browser->reload();
    }
}

void NativeMirrorWebView::_showLoadErrorImmediately()
{
    _cancelRetryTimer();
    _isLoading = false;
    _hasError = true;
    _updateChrome();
    Q_EMIT stateChanged();
}

// Passes the cookies that apply to the loaded address to onCookiesChanged. An address the main
// frame may not visit publishes nothing, and an empty result is not reported either.
QCoro::Task<> NativeMirrorWebView::_publishDesktopCookies(QUrl url)
{
    // A named profile's cookies are not in the shared mirror and never leave it.
    if (url.isEmpty() || !_options.onCookiesChanged || _options.persistentProfileName
        || !allowsMainFrameUrl(_options.allowExternalHttpsNavigation, _options.session->allowedOrigins(),
            url.toString(QUrl::FullyEncoded))) {
        co_return;
    }
    const QString host = url.host().toLower();
    QList<WebSessionCookie> published;
    for (const QNetworkCookie& cookie : InAppWebProfile::shared().cookiesFor(url)) {
        const QString raw = cookie.domain().trimmed().isEmpty() ? host : cookie.domain();
        const QString domain = withoutOneLeadingDot(raw.trimmed().toLower());
        // For the host "app.example.com" the domains "app.example.com" and "example.com" pass.
        // "ple.com" does not, because the suffix has to begin at a dot.
        if (host != domain && !host.endsWith(u'.' + domain)) {
            continue;
        }
        published.append(toWebSessionCookie(cookie, domain));
    }
    if (published.isEmpty()) {
        co_return;
    }
    // A copy, since the options may be replaced or destroyed while the callback is awaited. No
    // member is used after the wait, so no liveness check is needed.
    auto onCookiesChanged = _options.onCookiesChanged;
    try {
        co_await onCookiesChanged(std::move(published));
    } catch (const std::exception&) {
        // The embedding page reports its own failures; the view goes on.
    }
}

// Goes through the snapshot's list, so cookies that the page added under other names are not asked
// for.
void NativeMirrorWebView::_deleteDesktopSessionCookies()
{
    for (const WebSessionCookie& cookie : _options.session->cookies()) {
        InAppWebProfile::shared().deleteCookie(cookie);
    }
}

WebEngineProfileStore* NativeMirrorWebView::_profileStore() const
{
    if (_options.persistentProfileName) {
        return NamedWebProfiles::store(*_options.persistentProfileName);
    }
    return InAppWebProfile::shared().store();
}

void NativeMirrorWebView::_clearDesktopSiteData()
{
    if (!_options.persistentProfileName) {
        InAppWebProfile::shared().clearHttpCache();
        _deleteDesktopSessionCookies();
        return;
    }
    // A profile of its own holds the page's whole sign-in: its cookies, its cache and the loaded
    // origin's storage all go; the shared profile is left alone.
    WebEngineProfileStore* store = _profileStore();
    if (!store) {
        return;
    }
    store->deleteAllCookies();
    // The stores cleared here do not cover the page's script storage, which is emptied by a script
    // in the loaded page. Its try block is there because reading the storage objects can itself
    // throw.
    store->clearHttpCache();
    if (_browser) {
        _browser->runJavaScript(
            QStringLiteral("try { window.localStorage.clear(); window.sessionStorage.clear(); } catch (e) {}"),
            [](const QVariant&) {});
    }
}

// ---- layout ----

void NativeMirrorWebView::_updateChrome()
{
    const bool showPanel = _hasError || _preparationFailed;
    _errorPanel->setVisible(showPanel);
    if (showPanel) {
        _errorPanel->raise();
    }
    // Set before the focus check below, which moves the focus only to an enabled button.
    _reloadButton->setEnabled(bool(_options.onReload));
    // Keys left in the page under the panel (after 重新加载 failed again, say) would press nothing
    // and show nowhere: they go to the panel's button.
    QWidget* focus = QApplication::focusWidget();
    if (showPanel && _reloadButton->isEnabled() && focus && focus != _reloadButton && isAncestorOf(focus)
        && !_errorPanel->isAncestorOf(focus)) {
        _reloadButton->setFocus(Qt::OtherFocusReason);
    }
    // No bar is shown before the browser exists; the busy indicator in the stack covers that time.
    const bool showProgress = _options.showProgress && _isLoading && !showPanel && _browser != nullptr;
    _progress->setVisible(showProgress);
    if (showProgress) {
        _progress->raise();
    }
}

// The children overlap and belong to no layout, so they are placed by hand: the panel covers the
// stack, and the bar takes the top two pixels.
void NativeMirrorWebView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _stack->setGeometry(rect());
    _errorPanel->setGeometry(rect());
    _progress->setGeometry(0, 0, width(), 2);
}

} // namespace orvu
