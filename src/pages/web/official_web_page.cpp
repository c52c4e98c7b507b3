#include "pages/web/official_web_page.h"

#include "core/detach.h"
#include "core/exceptions.h"
#include "core/failure_text.h"
#include "pages/page_top_bar.h"
#include "services/web/web_logging.h"
#include "state/session/app_session_controller.h"
#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/native_mirror_web_view.h"
#include "widgets/orvu_error_state.h"
#include "widgets/orvu_icon_button.h"
#include "widgets/orvu_loading_state.h"
#include "widgets/orvu_state_panel.h"

#include <QApplication>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvu {

namespace {

constexpr char32_t kRefreshGlyph = 0xE5D5;

QIcon refreshIcon(const QColor& color) { return OrvuIcons::icon(kRefreshGlyph, color, 20); }

} // namespace

OfficialWebPage::OfficialWebPage(QString title, QString url, AppSessionController* sessionController, QWidget* parent)
    : QWidget(parent)
    , _title(std::move(title))
    , _url(std::move(url))
    , _sessionController(sessionController)
    , _topBar(new PageTopBar(_title, this))
    , _refresh(new OrvuIconButton(kRefreshGlyph, 24, QStringLiteral("刷新")))
    , _bodyHolder(new QWidget(this))
{
    setObjectName(QStringLiteral("official-web-page"));
    setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_topBar);
    layout->addWidget(_bodyHolder, 1);
    auto* bodyLayout = new QVBoxLayout(_bodyHolder);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    _refresh->setObjectName(QStringLiteral("official-web-refresh"));
    _topBar->addAction(_refresh);
    connect(_refresh, &QAbstractButton::clicked, this, [this] { refresh(); });
    detach(_startLoad());
}

OfficialWebPage::~OfficialWebPage() = default;

QString OfficialWebPage::webViewKey() const
{
    return _webView ? _entry + QLatin1Char('#') + QString::number(_reloadCount) : QString();
}

void OfficialWebPage::refresh()
{
    _recoveryAttempts = 0;
    detach(reload(false));
}

QCoro::Task<> OfficialWebPage::reload(bool resetSession)
{
    const LivenessToken alive = _alive.token();
    if (resetSession) {
        const QUrl accepted = OfficialUrlPolicy::requireTrustedPageUrl(_url);
        const std::optional<OfficialWebTarget> target = OfficialUrlPolicy::targetFor(accepted);
        const QPointer<AppSessionController> controller = _sessionController;
        if (target && controller) {
            auto reset = controller->resetOfficialWebSession(*target);
            co_await std::move(reset);
            if (!alive) {
                co_return;
            }
        }
    }
    ++_reloadCount;
    auto load = _startLoad();
    co_await std::move(load);
}

QCoro::Task<> OfficialWebPage::recoverAuthentication()
{
    if (_recoveryInFlight || _recoveryAttempts >= 2) {
        co_return;
    }
    const LivenessToken alive = _alive.token();
    _recoveryInFlight = true;
    ++_recoveryAttempts;
    try {
        auto reloading = reload(true);
        co_await std::move(reloading);
    } catch (...) {
        if (alive) {
            _recoveryInFlight = false;
        }
        throw;
    }
    if (alive) {
        _recoveryInFlight = false;
    }
}

QCoro::Task<OfficialWebPage::Load> OfficialWebPage::_load()
{
    const QUrl accepted = OfficialUrlPolicy::requireTrustedPageUrl(_url);
    const std::optional<OfficialWebTarget> target = OfficialUrlPolicy::targetFor(accepted);
    if (!target) {
        co_return Load { accepted,
            std::make_shared<const WebSessionSnapshot>(OfficialUrlPolicy::publicSessionFor(accepted)), std::nullopt };
    }
    const QPointer<AppSessionController> controller = _sessionController;
    // Signed out, the system has no session to prepare: say so rather than blame the network.
    if (!controller || !controller->isLoggedIn()) {
        throw FormatException(kSignInFirstMessage);
    }
    auto preparing = controller->prepareOfficialWebSession(*target);
    WebSessionSnapshot session = co_await std::move(preparing);
    const QUrl entry = OfficialUrlPolicy::authenticatedEntryFor(*target, accepted);
    co_return Load { entry, std::make_shared<const WebSessionSnapshot>(std::move(session)), target };
}

QCoro::Task<> OfficialWebPage::_startLoad()
{
    const int generation = ++_loadGeneration;
    const LivenessToken alive = _alive.token();
    _loadFinished = false;
    _showLoading();
    std::optional<Load> load;
    QString failure;
    try {
        auto loading = _load();
        load = co_await std::move(loading);
    } catch (const FormatException& error) {
        failure = error.message();
    } catch (...) {
        qCWarning(lcWeb) << "loading the official page failed:" << currentFailureText();
        failure = kLoadFailedMessage;
    }
    // A newer load replaced this one: its result is no longer shown.
    if (!alive || generation != _loadGeneration) {
        co_return;
    }
    _loadFinished = true;
    if (load) {
        _showWebView(*load);
    } else {
        _showError(failure);
    }
}

void OfficialWebPage::_setBody(QWidget* body)
{
    // Keys on the old body (its 重试 just pressed) wait on the holder rather than move on to the top
    // bar, where the next Enter would close the page.
    QWidget* focus = QApplication::focusWidget();
    if (focus && (focus == _bodyHolder || (_body && _body->isAncestorOf(focus)))) {
        _bodyHolder->setFocus(Qt::OtherFocusReason);
    }
    if (_body) {
        _body->hide();
        _body->deleteLater();
    }
    _webView = nullptr;
    _retryButton = nullptr;
    _body = body;
    _bodyHolder->layout()->addWidget(body);
    body->show();
    Q_EMIT bodyChanged();
}

void OfficialWebPage::_showLoading()
{
    _errorMessage.clear();
    _target.reset();
    _setBody(centredStatePanel(
        new OrvuLoadingState(QStringLiteral("正在加载学校页面")), _bodyHolder, QStringLiteral("official-web-loading")));
}

void OfficialWebPage::_showError(const QString& message)
{
    auto* retry = new QPushButton(refreshIcon(OrvuTheme::of(this).colorScheme.onPrimary), QStringLiteral("重试"));
    retry->setObjectName(QStringLiteral("official-web-retry"));
    connect(retry, &QPushButton::clicked, this, [this] { detach(reload(false)); });
    _setBody(centredStatePanel(
        new OrvuErrorState(kLoadFailedTitle, message, retry), _bodyHolder, QStringLiteral("official-web-error")));
    _errorMessage = message;
    _retryButton = retry;
    if (_bodyHolder->hasFocus()) {
        retry->setFocus(Qt::OtherFocusReason);
    }
}

void OfficialWebPage::_showWebView(const Load& load)
{
    NativeMirrorWebViewOptions options;
    options.initialUrl = load.entry.toString();
    options.session = load.session;
    const QPointer<OfficialWebPage> page(this);
    options.onReload = [page] {
        if (page) {
            detach(page->reload(false));
        }
    };
    if (load.target) {
        const OfficialWebTarget target = *load.target;
        options.onRecoverAuthentication = [page] {
            if (page) {
                // A failed recovery leaves the web view's own error panel on screen.
                [](QPointer<OfficialWebPage> page) -> QCoro::Task<> {
                    try {
                        auto recovering = page->recoverAuthentication();
                        co_await std::move(recovering);
                    } catch (...) {
                        qCInfo(lcWeb) << "recovering the sign-in of the official page failed:" << currentFailureText();
                    }
                }(page);
            }
        };
        const QPointer<AppSessionController> controller = _sessionController;
        options.onCookiesChanged = [controller, target](QList<WebSessionCookie> cookies) -> QCoro::Task<> {
            if (controller) {
                auto reconciling = controller->reconcileOfficialWebSession(target, std::move(cookies));
                co_await std::move(reconciling);
            }
        };
    }
    options.participatesInSessionCleanup = true;
    options.errorTitle = kLoadFailedTitle;
    options.errorMessage = QStringLiteral("请检查网络后重新建立登录会话。");
    options.allowExternalHttpsNavigation = false;
    options.showProgress = true;
    auto* view = new NativeMirrorWebView(std::move(options), _bodyHolder);
    view->setObjectName(QStringLiteral("official-web-view"));
    _setBody(view);
    _webView = view;
    _entry = load.entry.toString();
    _target = load.target;
}

} // namespace orvu
