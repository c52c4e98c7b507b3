#pragma once

#include "core/liveness.h"
#include "models/web/web_session_snapshot.h"
#include "services/web/official_url_policy.h"

#include <QCoroTask>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <optional>

class QStackedWidget;

namespace orvu {

class AppSessionController;
class NativeMirrorWebView;
class OrvuIconButton;
class PageTopBar;

// One university web page inside the application. MIS and portal pages open with the signed-in
// user's web session for that system; any other allowed page with a public, ephemeral session.
class OfficialWebPage : public QWidget {
    Q_OBJECT
public:
    static inline const QString kSignInFirstMessage = QStringLiteral("请先登录后再打开 Portal 或 MIS。");
    static inline const QString kLoadFailedTitle = QStringLiteral("学校页面加载失败");
    static inline const QString kLoadFailedMessage = QStringLiteral("学校页面加载失败，请检查网络后重试。");

    // The session controller is needed for MIS and portal pages; it is not owned.
    OfficialWebPage(
        QString title, QString url, AppSessionController* sessionController = nullptr, QWidget* parent = nullptr);
    ~OfficialWebPage() override;

    [[nodiscard]] const QString& title() const { return _title; }
    [[nodiscard]] const QString& url() const { return _url; }
    [[nodiscard]] int reloadCount() const { return _reloadCount; }
    [[nodiscard]] int recoveryAttempts() const { return _recoveryAttempts; }
    [[nodiscard]] bool isLoadFinished() const { return _loadFinished; }
    // The shown web view and its key ("<entry>#<reload count>"); null and empty otherwise.
    [[nodiscard]] NativeMirrorWebView* webView() const { return _webView; }
    [[nodiscard]] QString webViewKey() const;
    [[nodiscard]] std::optional<OfficialWebTarget> loadedTarget() const { return _target; }
    [[nodiscard]] OrvuIconButton* refreshButton() const { return _refresh; }
    [[nodiscard]] PageTopBar* topBar() const { return _topBar; }
    // The error view's message and its retry button while the error view is shown.
    [[nodiscard]] QString errorMessage() const { return _errorMessage; }
    [[nodiscard]] QWidget* retryButton() const { return _retryButton; }

    // Starts a new load (after resetting the system's web session when asked) and waits for it;
    // a failed load is shown, not passed on.
    [[nodiscard]] QCoro::Task<> reload(bool resetSession = false);
    // At most two recoveries between two refreshes, one at a time; a failure goes to the caller.
    [[nodiscard]] QCoro::Task<> recoverAuthentication();
    // The top bar's refresh: the recovery count starts again.
    void refresh();

Q_SIGNALS:
    // The body changed (loading, error or web view).
    void bodyChanged();

private:
    struct Load {
        QUrl entry;
        std::shared_ptr<const WebSessionSnapshot> session;
        std::optional<OfficialWebTarget> target;
    };

    [[nodiscard]] QCoro::Task<Load> _load();
    [[nodiscard]] QCoro::Task<> _startLoad();
    void _showLoading();
    void _showError(const QString& message);
    void _showWebView(const Load& load);
    void _setBody(QWidget* body);

    QString _title;
    QString _url;
    QPointer<AppSessionController> _sessionController;
    int _reloadCount = 0;
    int _loadGeneration = 0;
    int _recoveryAttempts = 0;
    bool _recoveryInFlight = false;
    bool _loadFinished = false;
    std::optional<OfficialWebTarget> _target;
    QString _entry;
    QString _errorMessage;

    PageTopBar* _topBar;
    OrvuIconButton* _refresh;
    QWidget* _bodyHolder;
    QWidget* _body = nullptr;
    NativeMirrorWebView* _webView = nullptr;
    QWidget* _retryButton = nullptr;
    Liveness _alive;
};

} // namespace orvu
