#pragma once

#include <QPointer>
#include <QWidget>

class QToolButton;

namespace orvu {

class NativeActions;
class NativeMirrorWebView;
class NativeMirrorWebViewController;
class OrvuIconButton;
class PageTopBar;

// "朵朵校园墙": the outside campus-wall service in the in-app web view, in a browser profile of
// its own so that the user's sign-in there survives restarts.
class DuoduoCampusWallPage : public QWidget {
    Q_OBJECT
public:
    static inline const QString kProfileName = QStringLiteral("handsorvu_duoduo");

    // The actions open the service's privacy page; none: the application's own.
    explicit DuoduoCampusWallPage(NativeActions* actions = nullptr, QWidget* parent = nullptr);
    ~DuoduoCampusWallPage() override;

    [[nodiscard]] PageTopBar* topBar() const { return _topBar; }
    [[nodiscard]] OrvuIconButton* refreshButton() const { return _refresh; }
    [[nodiscard]] QToolButton* menuButton() const { return _menu; }
    [[nodiscard]] NativeMirrorWebView* webView() const { return _webView; }
    [[nodiscard]] NativeMirrorWebViewController* webController() const { return _controller; }
    [[nodiscard]] bool isLoginCodeVisible() const { return _loginCodeVisible; }

    // The back button: back in the web view's history first, else the page closes.
    void goBack();
    // After asking: clears the wall's cookies, cache and storage, then reloads.
    void clearLoginData();
    void openPrivacyPolicy();

private:
    void _applyMenuIcon();

    NativeActions* _actions;
    PageTopBar* _topBar;
    OrvuIconButton* _refresh;
    QToolButton* _menu;
    NativeMirrorWebViewController* _controller;
    NativeMirrorWebView* _webView = nullptr;
    bool _loginCodeVisible = false;
};

} // namespace orvu
