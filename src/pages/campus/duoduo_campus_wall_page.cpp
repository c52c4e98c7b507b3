#include "pages/campus/duoduo_campus_wall_page.h"

#include "config/app_config.h"
#include "core/detach.h"
#include "core/exceptions.h"
#include "pages/page_top_bar.h"
#include "services/campus/campus_logging.h"
#include "services/session/native_actions.h"
#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/native_mirror_web_view.h"
#include "widgets/orvu_adaptive_modal.h"
#include "widgets/orvu_icon_button.h"
#include "widgets/orvu_modal_frame.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_text.h"
#include "widgets/orvu_toast.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <QCoroTimer>

namespace orvu {

namespace {

constexpr char32_t kRefreshGlyph = 0xE5D5; // refresh
constexpr char32_t kMoreGlyph = 0xE5D4; // more_vert
constexpr char32_t kClearGlyph = 0xE872; // delete

QCoro::Task<bool> confirmClear(QWidget* context)
{
    OrvuAdaptiveModalRequest request;
    request.title = QStringLiteral("清除朵朵登录数据？");
    request.maxWidth = 460;
    request.maxHeight = 320;
    request.contentKey = QStringLiteral("duoduo-clear-dialog");
    request.builder = [](QWidget*, OrvuAdaptiveModalPresentation presentation) -> QWidget* {
        auto* message = new OrvuText(
            QStringLiteral("这只会清除朵朵校园墙在本机保存的网页登录状态，不影响学校账号。"), OrvuTextRole::bodyMedium);
        auto* footer = new QWidget();
        auto* layout = new QHBoxLayout(footer);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addStretch(1);
        auto* cancel = new QPushButton(QStringLiteral("取消"), footer);
        cancel->setObjectName(QStringLiteral("duoduo-clear-cancel"));
        // Only the action is filled; the way out is a text button beside it.
        cancel->setProperty("orvuVariant", QStringLiteral("text"));
        auto* clear = new QPushButton(QStringLiteral("清除"), footer);
        clear->setObjectName(QStringLiteral("duoduo-clear-confirm"));
        layout->addWidget(cancel);
        layout->addWidget(clear);
        QObject::connect(cancel, &QPushButton::clicked, cancel, [cancel] {
            if (OrvuModalRoute* route = enclosingModalRoute(cancel)) {
                route->close(false);
            }
        });
        QObject::connect(clear, &QPushButton::clicked, clear, [clear] {
            if (OrvuModalRoute* route = enclosingModalRoute(clear)) {
                route->close(true);
            }
        });
        OrvuModalFrameOptions options;
        options.footer = footer;
        return new OrvuModalFrame(presentation, QStringLiteral("清除朵朵登录数据？"), kClearGlyph, message, options);
    };
    auto showing = showOrvuAdaptiveModal(context, std::move(request));
    const QVariant answer = co_await std::move(showing);
    co_return answer.isValid() && answer.toBool();
}

} // namespace

DuoduoCampusWallPage::DuoduoCampusWallPage(NativeActions* actions, QWidget* parent)
    : QWidget(parent)
    , _actions(actions)
    , _topBar(new PageTopBar(QStringLiteral("朵朵校园墙"), this))
    , _refresh(new OrvuIconButton(kRefreshGlyph, 24, QStringLiteral("刷新")))
    , _menu(new QToolButton())
    , _controller(new NativeMirrorWebViewController(this))
{
    setObjectName(QStringLiteral("duoduo-campus-wall-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_topBar);

    // The wall keeps its own history: back goes back there first.
    disconnect(_topBar->backButton(), &QAbstractButton::clicked, nullptr, nullptr);
    connect(_topBar->backButton(), &QAbstractButton::clicked, this, [this] { goBack(); });
    _refresh->setObjectName(QStringLiteral("duoduo-refresh"));
    connect(_refresh, &QAbstractButton::clicked, this, [this] { _controller->reload(); });
    _topBar->addAction(_refresh);

    _menu->setObjectName(QStringLiteral("duoduo-menu"));
    _menu->setToolTip(QStringLiteral("更多"));
    _menu->setAccessibleName(QStringLiteral("更多"));
    _applyMenuIcon();
    // The glyph is a picture in the text colour: drawn again when the theme changes.
    connect(OrvuTheme::instance(), &OrvuTheme::themeChanged, this, [this] { _applyMenuIcon(); });
    _menu->setIconSize(QSize(24, 24));
    _menu->setAutoRaise(true);
    _menu->setPopupMode(QToolButton::InstantPopup);
    _menu->setFixedSize(48, 48);
    activateOnEnter(_menu);
    _menu->setStyleSheet(QStringLiteral("QToolButton { border: none; } QToolButton::menu-indicator { image: none; }"));
    auto* menu = new QMenu(_menu);
    QAction* privacy = menu->addAction(QStringLiteral("朵朵隐私政策"));
    privacy->setData(QStringLiteral("privacy"));
    QAction* clear = menu->addAction(QStringLiteral("清除朵朵登录数据"));
    clear->setData(QStringLiteral("clear"));
    connect(privacy, &QAction::triggered, this, [this] { openPrivacyPolicy(); });
    connect(clear, &QAction::triggered, this, [this] { clearLoginData(); });
    _menu->setMenu(menu);
    _topBar->addAction(_menu);

    NativeMirrorWebViewOptions options;
    try {
        const QString base = AppConfig::duoduoWebBaseUrl();
        options.initialUrl = base;
        options.session = std::make_shared<const WebSessionSnapshot>(
            base, QList<WebSessionCookie> {}, WebSessionSnapshotOptions { QStringList { base }, {}, false });
        options.loginCodeObserverOrigin = base;
    } catch (const FormatException& error) {
        // A malformed build setting is the build's fault; the page says so instead of loading.
        qCWarning(lcCampus) << "campus wall address refused:" << error.message();
        options.initialUrl = QStringLiteral("about:blank");
        options.session = std::make_shared<const WebSessionSnapshot>(options.initialUrl, QList<WebSessionCookie> {});
    }
    QPointer<NativeMirrorWebViewController> controller(_controller);
    options.onReload = [controller] {
        if (controller) {
            controller->reload();
        }
    };
    options.controller = _controller;
    options.participatesInSessionCleanup = false;
    options.persistentProfileName = kProfileName;
    options.observeLoginCodes = true;
    options.allowExternalHttpsNavigation = false;
    options.errorTitle = QStringLiteral("朵朵校园墙加载失败");
    options.errorMessage = QStringLiteral("请检查网络后重新加载。");
    _webView = new NativeMirrorWebView(std::move(options), this);
    _webView->setObjectName(QStringLiteral("duoduo-web-view"));
    layout->addWidget(_webView, 1);
}

DuoduoCampusWallPage::~DuoduoCampusWallPage() = default;

void DuoduoCampusWallPage::_applyMenuIcon()
{
    _menu->setIcon(OrvuIcons::icon(kMoreGlyph, QColor::fromRgba(orvuTheme(this).textPrimary), 24));
}

void DuoduoCampusWallPage::goBack()
{
    if (_controller->goBack()) {
        return;
    }
    if (OrvuNavigator* navigator = OrvuNavigator::of(this)) {
        navigator->popRoute(this);
    }
}

void DuoduoCampusWallPage::clearLoginData()
{
    QPointer<DuoduoCampusWallPage> self(this);
    detach([](QPointer<DuoduoCampusWallPage> page) -> QCoro::Task<> {
        auto asking = confirmClear(page);
        const bool confirmed = co_await std::move(asking);
        if (!page || !confirmed) {
            co_return;
        }
        // The origin's storage first, waited for, so the reload cannot overtake it.
        auto clearing = page->_controller->evaluateJavascript(
            QStringLiteral("try { window.localStorage.clear(); window.sessionStorage.clear(); } catch (e) {} true"));
        co_await std::move(clearing);
        if (!page) {
            co_return;
        }
        page->_controller->clearSiteData();
        page->_loginCodeVisible = false;
        // The engine empties its cache in the background and says nothing when done; a load
        // started meanwhile can be dropped, so the reload waits a moment.
        QTimer settle;
        settle.setSingleShot(true);
        settle.start(std::chrono::milliseconds(300));
        co_await qCoro(settle).waitForTimeout();
        if (!page) {
            co_return;
        }
        page->_controller->reload();
    }(self));
}

void DuoduoCampusWallPage::openPrivacyPolicy()
{
    try {
        const QString url = AppConfig::duoduoPrivacyUrl();
        if (_actions) {
            _actions->openExternalUrl(url);
        } else {
            NativeActions().openExternalUrl(url);
        }
    } catch (const OrvuError& error) {
        qCInfo(lcCampus) << "campus wall privacy page not opened:" << error.message();
        OrvuToast::show(this, error.message(), OrvuToastKind::warning);
    }
}

} // namespace orvu
