#include "pages/web/web_mirror_page.h"

#include "config/app_config.h"
#include "core/exceptions.h"
#include "core/failure_text.h"
#include "pages/page_top_bar.h"
#include "platform/method_channel_registry.h"
#include "platform/window_hub.h"
#include "services/session/native_actions.h"
#include "services/study/study_window_manager.h"
#include "services/web/web_logging.h"
#include "state/assistant/assistant_context_coordinator.h"
#include "state/session/app_session_controller.h"
#include "theme/app_theme.h"
#include "theme/orvu_theme.h"
#include "widgets/native_mirror_web_view.h"
#include "widgets/orvu_icon_button.h"
#include "widgets/orvu_key_activation.h"
#include "widgets/orvu_notice_messenger.h"
#include "widgets/orvu_progress_ring.h"
#include "widgets/orvu_text.h"

#include <QCryptographicHash>
#include <QEvent>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedLayout>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace orvu {

namespace {

using namespace std::chrono_literals;

constexpr char32_t kDownloadGlyph = 0xE2C4; // file_download
constexpr char32_t kShareGlyph = 0xE80D; // share
constexpr char32_t kRefreshGlyph = 0xE5D5; // refresh

const QString kMirrorErrorTitle = QStringLiteral("学校页面加载失败");
const QString kMirrorErrorMessage = QStringLiteral("请检查网络后重新建立登录会话。");

bool isAbsoluteAddress(const QString& address)
{
    for (const char* prefix : { "http://", "https://", "data:", "about:" }) {
        if (address.startsWith(QLatin1String(prefix))) {
            return true;
        }
    }
    return false;
}

QString joinAddress(const QString& address, const QString& base)
{
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty() || isAbsoluteAddress(trimmed)) {
        return trimmed;
    }
    return trimmed.startsWith(QLatin1Char('/')) ? base + trimmed : base + QLatin1Char('/') + trimmed;
}

QCoro::Task<WebSessionSnapshot> prepareThrough(QPointer<AppSessionController> controller)
{
    if (!controller) {
        throw MoodleApiException(QStringLiteral("请先登录后再加载官网页面。"));
    }
    QCoro::Task<WebSessionSnapshot> preparing = controller->prepareWebSession();
    co_return co_await std::move(preparing);
}

// The map "shareFile" takes; the cookie fields only when there are cookies to send.
Json shareArguments(const QString& url, const QString& filename, const QString& title, const MirrorCookieHeader& cookie)
{
    Json arguments { { "url", url.toStdString() }, { "filename", filename.toStdString() },
        { "title", title.toStdString() } };
    if (!cookie.header.isEmpty()) {
        arguments["cookieHeader"] = cookie.header.toStdString();
    }
    if (!cookie.origin.isEmpty()) {
        arguments["cookieOrigin"] = cookie.origin.toStdString();
    }
    return arguments;
}

// The download button hides its glyph while the progress ring sits in its place.
class MirrorDownloadButton : public OrvuIconButton {
public:
    using OrvuIconButton::OrvuIconButton;

    void setBusy(bool busy)
    {
        _busy = busy;
        update();
    }

protected:
    [[nodiscard]] QColor foreground() const override
    {
        return _busy ? QColor(Qt::transparent) : OrvuIconButton::foreground();
    }

private:
    bool _busy = false;
};

std::shared_ptr<const NativeActions> constantNativeActions()
{
    static const auto actions = std::make_shared<const NativeActions>();
    return actions;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Panel

MirrorWebViewPanel::MirrorWebViewPanel(std::function<QCoro::Task<WebSessionSnapshot>()> prepareWebSession, QString url,
    std::shared_ptr<Delay> webViewDelay, QWidget* parent)
    : QWidget(parent)
    , _prepareWebSession(std::move(prepareWebSession))
    , _url(std::move(url))
    , _webViewDelay(std::move(webViewDelay))
    , _controller(new NativeMirrorWebViewController(this))
{
    setObjectName(QStringLiteral("web-mirror-panel"));
    const OrvuThemeExtension& tokens = orvuTheme(this);
    _stack = new QStackedLayout(this);
    _stack->setContentsMargins(0, 0, 0, 0);

    _preparing = new QWidget(this);
    _preparing->setObjectName(QStringLiteral("web-mirror-panel-preparing"));
    auto* preparingLayout = new QVBoxLayout(_preparing);
    preparingLayout->addWidget(new OrvuProgressRing(28, 3, _preparing), 0, Qt::AlignCenter);
    _stack->addWidget(_preparing);

    _failure = new QWidget(this);
    _failure->setObjectName(QStringLiteral("web-mirror-panel-failure"));
    auto* failureLayout = new QVBoxLayout(_failure);
    failureLayout->setContentsMargins(tokens.spaceXl, tokens.spaceXl, tokens.spaceXl, tokens.spaceXl);
    failureLayout->setSpacing(tokens.spaceLg);
    failureLayout->addStretch();
    _failureText = new OrvuText({}, OrvuTextRole::bodyLarge, _failure);
    _failureText->setObjectName(QStringLiteral("web-mirror-panel-failure-text"));
    _failureText->setAlignment(Qt::AlignCenter);
    failureLayout->addWidget(_failureText);
    _retry = new QPushButton(QStringLiteral("重试加载"), _failure);
    _retry->setObjectName(QStringLiteral("web-mirror-panel-retry"));
    failureLayout->addWidget(_retry, 0, Qt::AlignHCenter);
    failureLayout->addStretch();
    activateOnEnter(_retry);
    connect(_retry, &QPushButton::clicked, this, &MirrorWebViewPanel::reload);
    _stack->addWidget(_failure);

    _webFrame = new QWidget(this);
    _webFrame->setObjectName(QStringLiteral("web-mirror-panel-frame"));
    auto* frameLayout = new QVBoxLayout(_webFrame);
    frameLayout->setContentsMargins(tokens.spaceSm, 0, tokens.spaceSm, tokens.spaceSm);
    _stack->addWidget(_webFrame);

    _showPreparing();
    (void)_prepare(_reloadCount);
}

MirrorWebViewPanel::~MirrorWebViewPanel() = default;

QString MirrorWebViewPanel::panelAddress(const QString& url, const QString& entryUrl)
{
    return joinAddress(url, entryUrl);
}

void MirrorWebViewPanel::reload()
{
    // A new attempt and a new view key in one step; an older attempt's answer is dropped.
    ++_reloadCount;
    _showPreparing();
    (void)_prepare(_reloadCount);
}

QCoro::Task<> MirrorWebViewPanel::_prepare(int reload)
{
    QPointer<MirrorWebViewPanel> self(this);
    std::optional<WebSessionSnapshot> session;
    QString failure;
    try {
        if (_prepareWebSession) {
            QCoro::Task<WebSessionSnapshot> preparing = _prepareWebSession();
            session.emplace(co_await std::move(preparing));
        }
    } catch (const OrvuError& error) {
        failure = error.message().trimmed();
    } catch (...) {
        qCWarning(lcWeb) << "preparing the web session failed:" << currentFailureText();
    }
    if (!self || reload != _reloadCount) {
        co_return;
    }
    if (!session) {
        _showFailure(failure.isEmpty() ? QStringLiteral("官网页面加载失败") : failure);
        co_return;
    }
    _showWebView(std::make_shared<const WebSessionSnapshot>(std::move(*session)));
}

bool MirrorWebViewPanel::eventFilter(QObject* watched, QEvent* event)
{
    // The page's content is clipped to the rounded card it sits in.
    if (watched == _webView && event->type() == QEvent::Resize) {
        QPainterPath path;
        path.addRoundedRect(QRectF(_webView->rect()), orvuTheme(this).radiusMd, orvuTheme(this).radiusMd);
        _webView->setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
    return QWidget::eventFilter(watched, event);
}

void MirrorWebViewPanel::_showPreparing()
{
    _stack->setCurrentWidget(_preparing);
    Q_EMIT stateChanged();
}

void MirrorWebViewPanel::_showFailure(const QString& text)
{
    delete _webView;
    _webView = nullptr;
    _failureText->setText(text);
    _stack->setCurrentWidget(_failure);
    Q_EMIT stateChanged();
}

void MirrorWebViewPanel::_showWebView(const std::shared_ptr<const WebSessionSnapshot>& session)
{
    delete _webView;
    NativeMirrorWebViewOptions options;
    options.initialUrl = panelAddress(_url, session->baseUrl());
    options.session = session;
    options.onReload = [self = QPointer<MirrorWebViewPanel>(this)] {
        if (self) {
            self->reload();
        }
    };
    options.controller = _controller;
    options.participatesInSessionCleanup = true;
    options.errorTitle = kMirrorErrorTitle;
    options.errorMessage = kMirrorErrorMessage;
    options.allowExternalHttpsNavigation = true;
    options.showProgress = true;
    options.delay = _webViewDelay;
    const QString key = options.initialUrl + QLatin1Char('#') + QString::number(_reloadCount);
    _webView = new NativeMirrorWebView(std::move(options), _webFrame);
    _webView->setProperty("mirrorKey", key);
    _webView->installEventFilter(this);
    _webFrame->layout()->addWidget(_webView);
    _stack->setCurrentWidget(_webFrame);
    Q_EMIT stateChanged();
}

// ---------------------------------------------------------------------------------------------
// Address rules

QString WebMirrorPage::resolveAddress(const QString& address, const QString& baseUrl)
{
    return joinAddress(address, baseUrl);
}

bool WebMirrorPage::offersFileActions(bool isResource, const QString& title, const QString& actionAddress)
{
    if (isResource) {
        return true;
    }
    const QString text = (title + QLatin1Char(' ') + actionAddress).toLower();
    for (const char* marker : { ".pdf", ".ppt", ".pptx", ".doc", ".docx", ".xls", ".xlsx", "/pluginfile.php" }) {
        if (text.contains(QLatin1String(marker))) {
            return true;
        }
    }
    return false;
}

bool WebMirrorPage::supportsStudyMode(const QString& title, const QString& actionAddress)
{
    const QString text = (title + QLatin1Char(' ') + actionAddress).toLower();
    return text.contains(QLatin1String(".pdf")) || text.contains(QLatin1String(".pptx"));
}

QString WebMirrorPage::downloadAddressOf(const QString& actionAddress)
{
    QUrl url(actionAddress);
    if (!url.isValid() || !url.path().contains(QLatin1String("/pluginfile.php"))) {
        return actionAddress;
    }
    QUrlQuery query(url);
    if (query.hasQueryItem(QStringLiteral("forcedownload"))) {
        return actionAddress;
    }
    query.addQueryItem(QStringLiteral("forcedownload"), QStringLiteral("1"));
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

QString WebMirrorPage::studySourceAddressOf(const QString& downloadAddress)
{
    QUrl url(downloadAddress);
    if (!url.isValid() || !url.hasQuery()) {
        return downloadAddress;
    }
    // Sign-in tokens never travel into a study window's document address.
    QUrlQuery kept;
    const QUrlQuery query(url);
    for (const auto& [name, value] : query.queryItems(QUrl::FullyEncoded)) {
        const QString lower = QUrl::fromPercentEncoding(name.toUtf8()).toLower();
        if (lower == QLatin1String("token") || lower == QLatin1String("wstoken") || lower == QLatin1String("sesskey")
            || lower == QLatin1String("access_token")) {
            continue;
        }
        kept.addQueryItem(name, value);
    }
    if (kept.isEmpty()) {
        url.setQuery(QString());
    } else {
        url.setQuery(kept.query(QUrl::FullyEncoded), QUrl::StrictMode);
    }
    return url.toString(QUrl::FullyEncoded);
}

QString WebMirrorPage::suggestedFileNameOf(const QString& downloadAddress, const QString& title)
{
    const QString path = QUrl(downloadAddress).path(QUrl::FullyEncoded);
    const QString segment
        = QUrl::fromPercentEncoding(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1).toUtf8()).trimmed();
    if (segment.contains(QLatin1Char('.'))) {
        return segment;
    }
    const QString trimmedTitle = title.trimmed();
    return trimmedTitle.contains(QLatin1Char('.')) ? trimmedTitle : QString();
}

MirrorCookieHeader WebMirrorPage::cookieHeaderOf(const WebSessionSnapshot& session, const QString& address)
{
    if (!NativeActions::urlsHaveSameOrigin(address, session.baseUrl())) {
        return {};
    }
    QStringList pairs;
    for (const WebSessionCookie& cookie : session.cookies()) {
        if (!cookie.name.trimmed().isEmpty()) {
            pairs.append(cookie.name + QLatin1Char('=') + cookie.value);
        }
    }
    return MirrorCookieHeader { pairs.join(QStringLiteral("; ")), session.baseUrl() };
}

// ---------------------------------------------------------------------------------------------
// Page

WebMirrorPage::WebMirrorPage(AppSessionController* controller, QString title, QString url, bool isResource,
    QString actionUrl, WebMirrorEnvironment environment, QWidget* parent)
    : QWidget(parent)
    , _controller(controller)
    , _title(std::move(title))
    , _url(std::move(url))
    , _isResource(isResource)
    , _actionUrl(std::move(actionUrl))
    , _environment(std::move(environment))
{
    setObjectName(QStringLiteral("web-mirror-page"));
    if (!_environment.prepareWebSession) {
        _environment.prepareWebSession = [controller = _controller] { return prepareThrough(controller); };
    }
    if (_environment.learningSiteBaseUrl.isEmpty()) {
        _environment.learningSiteBaseUrl = AppConfig::normalizedBaseUrl(AppConfig::values().iveltaBaseUrl);
    }
    if (!_environment.nativeActions) {
        NativeActions* own = controller ? controller->nativeActions() : nullptr;
        // The controller's instance lives as long as the controller, which outlives its pages.
        _environment.nativeActions
            = own ? std::shared_ptr<const NativeActions>(std::shared_ptr<void>(), own) : constantNativeActions();
    }
    if (!_environment.channels) {
        _environment.channels = std::make_shared<MethodChannelRegistry>();
    }
    if (!_environment.studyWindows) {
        _environment.studyWindows = std::make_shared<const StudyWindowManager>(InProcessWindowHub::process());
    }
    const QPointer<WebMirrorPage> self(this);
    _openStudyWindowOperation = std::make_shared<const StudyModeController::OpenOperation>(
        [self]() -> QCoro::Task<> { return self ? self->_openStudyWindow() : []() -> QCoro::Task<> { co_return; }(); });

    OrvuTheme::install(
        this, std::make_shared<const OrvuThemeData>(AppTheme::monochrome(OrvuTheme::of(nullptr).brightness)));
    // A light/dark switch above the page brings its monochrome form of the new brightness.
    connect(OrvuTheme::instance(), &OrvuTheme::themeChanged, this, [this](QWidget* scope) {
        if (scope != this && (!scope || scope->isAncestorOf(this))) {
            _followBrightness();
        }
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new PageTopBar(_title, this);
    if (offersFileActions()) {
        _downloadButton = new MirrorDownloadButton(kDownloadGlyph, 24, QStringLiteral("下载"), bar);
        _downloadButton->setObjectName(QStringLiteral("web-mirror-download"));
        _downloadProgress = new OrvuProgressRing(18, 2, _downloadButton);
        _downloadProgress->setObjectName(QStringLiteral("web-mirror-download-progress"));
        _downloadProgress->hide();
        connect(_downloadButton, &OrvuIconButton::clicked, this, [this] { (void)download(); });
        bar->addAction(_downloadButton);
        _shareButton = new OrvuIconButton(kShareGlyph, 24, QStringLiteral("分享"), bar);
        _shareButton->setObjectName(QStringLiteral("web-mirror-share"));
        connect(_shareButton, &OrvuIconButton::clicked, this, [this] { (void)share(); });
        bar->addAction(_shareButton);
    }
    _refreshButton = new OrvuIconButton(kRefreshGlyph, 24, QStringLiteral("刷新"), bar);
    _refreshButton->setObjectName(QStringLiteral("web-mirror-refresh"));
    connect(_refreshButton, &OrvuIconButton::clicked, this, [this] {
        if (_panel && _panel->isVisible()) {
            _panel->reload();
        }
    });
    bar->addAction(_refreshButton);
    layout->addWidget(bar);

    _panel = new MirrorWebViewPanel(_environment.prepareWebSession, shownAddress(), _environment.webViewDelay, this);
    _panel->installEventFilter(this);
    layout->addWidget(_panel, 1);
}

WebMirrorPage::~WebMirrorPage()
{
    if (_studyMode) {
        _studyMode->deactivate(this);
    }
    if (_assistantRegistration) {
        _assistantRegistration->dispose();
    }
}

QString WebMirrorPage::shownAddress() const { return resolveAddress(_url, _environment.learningSiteBaseUrl); }

QString WebMirrorPage::actionAddress() const
{
    const QString trimmed = _actionUrl.trimmed();
    return trimmed.isEmpty() ? shownAddress() : resolveAddress(trimmed, _environment.learningSiteBaseUrl);
}

QString WebMirrorPage::downloadAddress() const { return downloadAddressOf(actionAddress()); }

QString WebMirrorPage::studySourceAddress() const { return studySourceAddressOf(downloadAddress()); }

QString WebMirrorPage::suggestedFileName() const { return suggestedFileNameOf(downloadAddress(), _title); }

bool WebMirrorPage::offersFileActions() const { return offersFileActions(_isResource, _title, actionAddress()); }

bool WebMirrorPage::supportsStudyMode() const { return supportsStudyMode(_title, actionAddress()); }

void WebMirrorPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    _takeSurroundings();
    _updateStudyMode();
}

bool WebMirrorPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _panel && event->type() == QEvent::Resize) {
        _updateStudyMode();
    }
    return QWidget::eventFilter(watched, event);
}

void WebMirrorPage::_takeSurroundings()
{
    if (_surroundingsTaken) {
        return;
    }
    _surroundingsTaken = true;
    _followBrightness();
    _studyMode = AssistantContextScope::maybeStudyModeControllerOf(this);
    _registerWithAssistant();
}

void WebMirrorPage::_followBrightness()
{
    const Brightness brightness
        = parentWidget() ? OrvuTheme::of(parentWidget()).brightness : OrvuTheme::of(nullptr).brightness;
    if (brightness != OrvuTheme::of(this).brightness) {
        OrvuTheme::install(this, std::make_shared<const OrvuThemeData>(AppTheme::monochrome(brightness)));
    }
}

void WebMirrorPage::_registerWithAssistant()
{
    AssistantContextScope::dependOn(this, [this] { _registerWithAssistant(); });
    AssistantContextCoordinator* coordinator = AssistantContextScope::maybeOf(this);
    if (!coordinator || coordinator == _assistantCoordinator) {
        return;
    }
    _assistantRegistration.reset();
    _assistantCoordinator = coordinator;
    const QPointer<WebMirrorPage> self(this);
    _assistantRegistration = coordinator->registerContribution(
        AssistantContextContribution { [self]() -> std::optional<AssistantCurrentPageContext> {
            if (!self) {
                return std::nullopt;
            }
            return AssistantCurrentPageContext { QStringLiteral("course"), self->_title, self->actionAddress(),
                self->_title };
        } });
}

void WebMirrorPage::_updateStudyMode()
{
    if (!_surroundingsTaken || !_studyMode) {
        return;
    }
    if (_panel->width() >= studyModeMinWidth && supportsStudyMode()) {
        _studyMode->activate(this, _openStudyWindowOperation);
        if (!_studyWindowOpened) {
            _studyWindowOpened = true;
            (void)_openStudyWindow();
        }
        return;
    }
    _studyMode->deactivate(this);
}

QCoro::Task<> WebMirrorPage::_openStudyWindow()
{
    const QPointer<WebMirrorPage> self(this);
    const QString source = studySourceAddress();
    AssistantStudyDocument document {
        QString::fromLatin1(QCryptographicHash::hash(source.toUtf8(), QCryptographicHash::Sha256).toHex()), _title,
        source
    };
    const std::shared_ptr<const StudyWindowManager> windows = _environment.studyWindows;
    bool failed = false;
    try {
        co_await windows->open(std::move(document));
    } catch (...) {
        qCWarning(lcWeb) << "opening the page in the study workspace failed:" << currentFailureText();
        failed = true;
    }
    if (!self || !failed) {
        co_return;
    }
    _studyWindowOpened = false;
    _showMessage(QStringLiteral("学业窗口暂时无法打开，请重试。"));
}

QCoro::Task<MirrorCookieHeader> WebMirrorPage::cookieHeaderFor(QString address)
{
    const auto prepare = _environment.prepareWebSession;
    try {
        QCoro::Task<WebSessionSnapshot> preparing = prepare();
        const WebSessionSnapshot session = co_await std::move(preparing);
        co_return cookieHeaderOf(session, address);
    } catch (...) {
        qCInfo(lcWeb) << "preparing the cookies for a download failed:" << currentFailureText();
    }
    co_return MirrorCookieHeader {};
}

void WebMirrorPage::_setDownloading(bool downloading)
{
    _downloading = downloading;
    if (_downloadButton) {
        _downloadButton->setEnabled(!downloading);
        _downloadButton->setTooltipText(downloading ? QStringLiteral("正在下载") : QStringLiteral("下载"));
        static_cast<MirrorDownloadButton*>(_downloadButton)->setBusy(downloading);
        _downloadProgress->resize(_downloadProgress->sizeHint());
        _downloadProgress->move((_downloadButton->width() - _downloadProgress->width()) / 2,
            (_downloadButton->height() - _downloadProgress->height()) / 2);
        _downloadProgress->setVisible(downloading);
    }
    Q_EMIT downloadingChanged(downloading);
}

void WebMirrorPage::_showMessage(const QString& text, std::optional<std::chrono::milliseconds> duration)
{
    OrvuMessenger::of(this).showSnackBar(OrvuSnackBar { OrvuSnackContent::plain(text), duration });
}

QCoro::Task<> WebMirrorPage::download()
{
    if (_downloading) {
        co_return;
    }
    const QString address = downloadAddress();
    if (address.isEmpty()) {
        _showMessage(QStringLiteral("当前资源没有可用的下载地址。"));
        co_return;
    }
    const QPointer<WebMirrorPage> self(this);
    _setDownloading(true);
    const OrvuNoticeMessenger messenger = OrvuMessenger::of(this);
    messenger.hideCurrentSnackBar();
    messenger.showSnackBar(OrvuSnackBar { OrvuSnackContent::row({ OrvuSnackContent::other(),
                                              OrvuSnackContent::plain(QStringLiteral("正在准备下载，请稍候…")) }),
        60s });
    const QString suggested = suggestedFileName();
    const std::shared_ptr<const NativeActions> actions = _environment.nativeActions;
    std::optional<QString> outcome;
    try {
        const MirrorCookieHeader cookie = co_await cookieHeaderFor(address);
        if (!self) {
            co_return;
        }
        DownloadFileRequest request { address, suggested, _title, cookie.header, cookie.origin };
        QCoro::Task<QString> downloading = actions->downloadFile(std::move(request));
        const QString saved = co_await std::move(downloading);
        if (!self) {
            co_return;
        }
        const QString name = NativeActions::downloadedFileDisplayName(saved, suggested);
        if (saved.trimmed().isEmpty()) {
            outcome = name.isEmpty() ? QStringLiteral("已加入下载任务。") : QStringLiteral("已开始下载：") + name;
        } else {
            outcome = name.isEmpty() ? QStringLiteral("下载完成。") : QStringLiteral("下载完成：") + name;
        }
    } catch (const OrvuError& error) {
        // Every failure the user can act on is told, not only the platform's.
        const QString message = error.message().trimmed();
        outcome = message.isEmpty() ? QStringLiteral("下载失败，请稍后重试。") : QStringLiteral("下载失败：") + message;
    } catch (...) {
        qCWarning(lcWeb) << "a download failed:" << currentFailureText();
        if (self) {
            messenger.hideCurrentSnackBar();
            _setDownloading(false);
        }
        throw;
    }
    if (!self) {
        co_return;
    }
    messenger.hideCurrentSnackBar();
    _showMessage(*outcome);
    _setDownloading(false);
}

QCoro::Task<> WebMirrorPage::share()
{
    const QString address = downloadAddress();
    if (address.isEmpty()) {
        co_return;
    }
    const QPointer<WebMirrorPage> self(this);
    const QString suggested = suggestedFileName();
    const QString title = _title;
    const std::shared_ptr<MethodChannelRegistry> channels = _environment.channels;
    bool platformFailure = false;
    try {
        const MirrorCookieHeader cookie = co_await cookieHeaderFor(address);
        Json arguments = shareArguments(address, suggested, title, cookie);
        co_await channels->invoke(
            QString::fromLatin1(nativeActionsChannel), QStringLiteral("shareFile"), std::move(arguments));
    } catch (const PlatformException&) {
        platformFailure = true;
    } catch (...) {
        qCInfo(lcWeb) << "sharing a file failed:" << currentFailureText();
        // No handler on this desktop, among others: nothing to show.
    }
    if (self && platformFailure) {
        _showMessage(QStringLiteral("分享文件失败，请稍后重试。"));
    }
}

} // namespace orvu
