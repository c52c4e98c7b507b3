#pragma once

#include "platform/app_lifecycle.h"

#include <QPointer>
#include <QValidator>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace orvu {

class AppSessionController;
class PageLoginInputSourceController;
class OrvuNotice;
class OrvuProgressRing;
class OrvuText;
struct OrvuThemeExtension;

// Drops every character outside printable ASCII (space to tilde) from typed and pasted text.
class AsciiOnlyValidator : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& input, int& position) const override;
    [[nodiscard]] static QString filtered(const QString& text);
};

// The sign-in page shown while nobody is signed in: the university user name and password, the
// privacy-policy consent, the session controller's error and a cover while a saved session is
// restored. While a credential field has the focus the host switches the keyboard to ASCII.
class LoginPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideMinWidth = 900;
    static constexpr int kWideMinHeight = 600;
    static inline const QString kFeedbackEmail = QStringLiteral("feedback@handsorvu.app");
    static inline const QString kConsentMessage = QStringLiteral("请先阅读并接受隐私政策");

    // Owns neither.
    LoginPage(AppSessionController* controller, std::shared_ptr<PageLoginInputSourceController> inputSource,
        QWidget* parent = nullptr);
    ~LoginPage() override;

    [[nodiscard]] bool isWideLayout() const { return _wide; }
    [[nodiscard]] QLineEdit* usernameField() const { return _username; }
    [[nodiscard]] QLineEdit* passwordField() const { return _password; }
    [[nodiscard]] OrvuText* usernameError() const { return _usernameError; }
    [[nodiscard]] OrvuText* passwordError() const { return _passwordError; }
    [[nodiscard]] QPushButton* signInButton() const { return _signIn; }
    [[nodiscard]] QCheckBox* privacyCheckbox() const { return _privacyCheck; }
    [[nodiscard]] QPushButton* privacyLink() const { return _privacyLink; }
    // Null while not shown.
    [[nodiscard]] OrvuNotice* errorNotice() const { return _errorNotice; }
    [[nodiscard]] OrvuNotice* consentNotice() const { return _consentNotice; }
    [[nodiscard]] QWidget* restoreOverlay() const { return _overlay; }
    [[nodiscard]] bool englishKeyboardActive() const { return _englishKeyboardActive; }
    // The compact layout's hero height and the gap above its footer.
    [[nodiscard]] int compactHeroHeight() const;
    [[nodiscard]] int compactFooterGap() const;

    [[nodiscard]] static int compactHeroHeightFor(int availableHeight);
    [[nodiscard]] static int compactFooterGapFor(int availableHeight);

    // The university picture is decoded on a worker thread, so a page built later finds it ready
    // (the entry page starts it while the saved session is restored). Release drops the decoded
    // copy once no login page is expected; the next page decodes it again.
    static void prepareArtwork();
    static void releaseArtwork();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Sets a colour the theme gives now and again after every theme change.
    void _themed(QWidget* widget, std::function<void(const OrvuThemeExtension&)> apply);
    void _applyThemeColors();
    void _buildForm();
    void _buildWideLayout();
    void _buildCompactLayout();
    void _applyLayout();
    void _refresh();
    void _handleLogin();
    bool _validate();
    void _clearError();
    void _handleCredentialFocusChange();
    void _handleLifecycle(AppLifecycleState state);
    void _openPrivacyPolicy();
    void _clearFieldFocus();
    [[nodiscard]] bool _credentialFieldHasFocus() const;
    [[nodiscard]] bool _isBusy() const;

    QPointer<AppSessionController> _controller;
    std::shared_ptr<PageLoginInputSourceController> _inputSource;

    QMetaObject::Connection _focusConnection;

    bool _wide = false;
    bool _layoutBuilt = false;
    bool _attempted = false;
    bool _englishKeyboardActive = false;
    bool _privacyAccepted = false;
    bool _showPrivacyConsentError = false;

    std::vector<std::pair<QPointer<QWidget>, std::function<void(const OrvuThemeExtension&)>>> _themeColors;
    QWidget* _form = nullptr;
    QVBoxLayout* _formLayout = nullptr;
    QLineEdit* _username = nullptr;
    QLineEdit* _password = nullptr;
    OrvuText* _usernameError = nullptr;
    OrvuText* _passwordError = nullptr;
    QWidget* _errorSlot = nullptr;
    OrvuNotice* _errorNotice = nullptr;
    QPushButton* _signIn = nullptr;
    OrvuProgressRing* _signInRing = nullptr;
    QCheckBox* _privacyCheck = nullptr;
    QPushButton* _privacyLink = nullptr;
    QWidget* _consentSlot = nullptr;
    OrvuNotice* _consentNotice = nullptr;
    QWidget* _footer = nullptr;

    QWidget* _wideLayout = nullptr;
    QVBoxLayout* _wideColumn = nullptr;
    QWidget* _compactLayout = nullptr;
    QScrollArea* _compactScroll = nullptr;
    QWidget* _compactContent = nullptr;
    QWidget* _compactHero = nullptr;
    QWidget* _compactSheet = nullptr;
    QVBoxLayout* _sheetColumn = nullptr;
    QWidget* _footerGap = nullptr;
    QWidget* _overlay = nullptr;
};

} // namespace orvu
