#pragma once

#include "core/clock.h"
#include "models/web/web_session_snapshot.h"
#include "state/study/study_mode_controller.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QStackedLayout;

namespace orvu {

class AppSessionController;
class AssistantContextCoordinator;
class AssistantContextRegistration;
class MethodChannelRegistry;
class NativeActions;
class NativeMirrorWebView;
class NativeMirrorWebViewController;
class OrvuIconButton;
class OrvuProgressRing;
class OrvuText;
class StudyWindowManager;

// What the mirror page reaches beyond its session controller; tests replace parts of it.
struct WebMirrorEnvironment {
    // Default: the controller's learning-site web session.
    std::function<QCoro::Task<WebSessionSnapshot>()> prepareWebSession;
    // Default: the configured learning-site address.
    QString learningSiteBaseUrl;
    // Default: the controller's, else a constant instance.
    std::shared_ptr<const NativeActions> nativeActions;
    // Where "ivelta/native_actions" would be served; the desktop host serves no handler there.
    std::shared_ptr<MethodChannelRegistry> channels;
    // Default: on the process's window hub.
    std::shared_ptr<const StudyWindowManager> studyWindows;
    // The web view's waits between automatic reloads; real time when unset.
    std::shared_ptr<Delay> webViewDelay;
};

// The cookies of a web session for one address, as a request header, and the origin they
// belong to; both empty when the address lies elsewhere.
struct MirrorCookieHeader {
    QString header;
    QString origin;
};

// The body of the mirror page: prepares the learning-site web session and shows the in-app web
// view, with a retry when preparing fails.
class MirrorWebViewPanel : public QWidget {
    Q_OBJECT
public:
    MirrorWebViewPanel(std::function<QCoro::Task<WebSessionSnapshot>()> prepareWebSession, QString url,
        std::shared_ptr<Delay> webViewDelay = {}, QWidget* parent = nullptr);
    ~MirrorWebViewPanel() override;

    void reload();
    [[nodiscard]] int reloadCount() const { return _reloadCount; }
    [[nodiscard]] NativeMirrorWebViewController* controller() const { return _controller; }
    // The shown web view, or null while preparing or after a failure.
    [[nodiscard]] NativeMirrorWebView* webView() const { return _webView; }

    // The trimmed address as it is for web and inline addresses; else joined to the entry URL.
    [[nodiscard]] static QString panelAddress(const QString& url, const QString& entryUrl);

Q_SIGNALS:
    void stateChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> _prepare(int reload);
    void _showPreparing();
    void _showFailure(const QString& text);
    void _showWebView(const std::shared_ptr<const WebSessionSnapshot>& session);

    std::function<QCoro::Task<WebSessionSnapshot>()> _prepareWebSession;
    QString _url;
    std::shared_ptr<Delay> _webViewDelay;
    NativeMirrorWebViewController* _controller;
    int _reloadCount = 0;

    QStackedLayout* _stack = nullptr;
    QWidget* _preparing = nullptr;
    QWidget* _failure = nullptr;
    OrvuText* _failureText = nullptr;
    QPushButton* _retry = nullptr;
    QWidget* _webFrame = nullptr;
    NativeMirrorWebView* _webView = nullptr;
};

// One learning-site page or file inside the application, with download and share for files and
// study mode for PDF and PPTX documents on a wide window.
class WebMirrorPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int studyModeMinWidth = 1100;

    WebMirrorPage(AppSessionController* controller, QString title, QString url, bool isResource = false,
        QString actionUrl = {}, WebMirrorEnvironment environment = {}, QWidget* parent = nullptr);
    ~WebMirrorPage() override;

    [[nodiscard]] const QString& title() const { return _title; }
    [[nodiscard]] QString shownAddress() const;
    [[nodiscard]] QString actionAddress() const;
    [[nodiscard]] QString downloadAddress() const;
    [[nodiscard]] QString studySourceAddress() const;
    [[nodiscard]] QString suggestedFileName() const;
    [[nodiscard]] bool offersFileActions() const;
    [[nodiscard]] bool supportsStudyMode() const;
    [[nodiscard]] bool isDownloading() const { return _downloading; }
    [[nodiscard]] MirrorWebViewPanel* panel() const { return _panel; }

    // The download button's action; a second press while one runs does nothing.
    QCoro::Task<> download();
    QCoro::Task<> share();
    // The cookie header of the web session for address (same origin as its entry URL only).
    QCoro::Task<MirrorCookieHeader> cookieHeaderFor(QString address);

    // The address rules, shared with the learning-site pages that open this one.
    [[nodiscard]] static QString resolveAddress(const QString& address, const QString& baseUrl);
    [[nodiscard]] static bool offersFileActions(bool isResource, const QString& title, const QString& actionAddress);
    [[nodiscard]] static bool supportsStudyMode(const QString& title, const QString& actionAddress);
    [[nodiscard]] static QString downloadAddressOf(const QString& actionAddress);
    [[nodiscard]] static QString studySourceAddressOf(const QString& downloadAddress);
    [[nodiscard]] static QString suggestedFileNameOf(const QString& downloadAddress, const QString& title);
    [[nodiscard]] static MirrorCookieHeader cookieHeaderOf(const WebSessionSnapshot& session, const QString& address);

Q_SIGNALS:
    void downloadingChanged(bool downloading);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _takeSurroundings();
    // The monochrome theme of the brightness around the page.
    void _followBrightness();
    void _registerWithAssistant();
    void _updateStudyMode();
    QCoro::Task<> _openStudyWindow();
    void _setDownloading(bool downloading);
    void _showMessage(const QString& text, std::optional<std::chrono::milliseconds> duration = std::nullopt);

    QPointer<AppSessionController> _controller;
    QString _title;
    QString _url;
    bool _isResource;
    QString _actionUrl;
    WebMirrorEnvironment _environment;

    bool _downloading = false;
    bool _surroundingsTaken = false;
    bool _studyWindowOpened = false;
    QPointer<StudyModeController> _studyMode;
    StudyModeController::SharedOpenOperation _openStudyWindowOperation;
    QPointer<AssistantContextCoordinator> _assistantCoordinator;
    std::unique_ptr<AssistantContextRegistration> _assistantRegistration;

    OrvuIconButton* _downloadButton = nullptr;
    OrvuProgressRing* _downloadProgress = nullptr;
    OrvuIconButton* _shareButton = nullptr;
    OrvuIconButton* _refreshButton = nullptr;
    MirrorWebViewPanel* _panel = nullptr;
};

} // namespace orvu
