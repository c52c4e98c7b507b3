#pragma once

#include "platform/web_engine.h"
#include "theme/orvu_color_scheme.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace orvu {

class UrlLauncher;

struct NativeHtmlMailViewOptions {
    QString html; // the sanitised document of the mail service
    QString baseUrl; // empty: about:blank
    QString plainText; // shown only when the web engine cannot be loaded
    // True once the content is scrolled past the collapse threshold, false below it.
    std::function<void(bool)> onCollapsed;
    std::shared_ptr<UrlLauncher> urlLauncher; // none: the desktop's
};

// One sanitised HTML mail in an embedded web view (loaded with the first such mail), with the
// theme's colours and type over the document's own, and every clicked web link opened in the
// external browser.
class NativeHtmlMailView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kCollapseThreshold = 18;

    explicit NativeHtmlMailView(NativeHtmlMailViewOptions options, QWidget* parent = nullptr);
    ~NativeHtmlMailView() override;

    // The document with the theme's style element before the first closing head tag (in front of
    // the document when it has none).
    [[nodiscard]] static QString themedHtml(const QString& html, Brightness brightness);

    // Null when the web engine could not be loaded (the plain text is shown instead).
    [[nodiscard]] WebEngineHtmlMailView* engineView() const { return _engine; }
    [[nodiscard]] bool isLoaded() const { return _loaded; }

Q_SIGNALS:
    void loadFinished(bool ok);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _showDocument();
    void _scrolled(double y);

    NativeHtmlMailViewOptions _options;
    QPointer<WebEngineHtmlMailView> _engine;
    std::optional<Brightness> _shownBrightness;
    bool _loaded = false;
};

} // namespace orvu
