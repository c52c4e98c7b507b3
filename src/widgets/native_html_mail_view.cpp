/*
 * Shows one HTML mail in a web engine view, or its plain text in a scroll area when the engine
 * cannot be loaded. The constructor builds one of the two, but the HTML is handed over later:
 * showEvent and the theme signal both call _showDocument, which rebuilds the document when the
 * brightness differs from the one shown. Scroll positions and load results come back from the
 * engine through callbacks and a signal.
 */
#include "widgets/native_html_mail_view.h"

#include "core/detach.h"
#include "platform/url_launcher.h"
#include "platform/web_engine.h"
#include "theme/orvu_theme.h"
#include "theme/orvu_theme_extension.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

namespace orvu {

namespace {

Q_LOGGING_CATEGORY(lcMailView, "orvu.mail.view")

struct MailThemeColors {
    const char* scheme;
    const char* background;
    const char* text;
    const char* link;
    const char* quote;
};

// The background is used twice, in the style element and as the engine view's own background, so
// both take it from this table.
MailThemeColors colorsFor(Brightness brightness)
{
    if (brightness == Brightness::dark) {
        return { "dark", "#17191B", "#F2F3F5", "#2D9CFF", "#34373B" };
    }
    return { "light", "#F7F8FA", "#172235", "#0879C9", "#DDE3EA" };
}

// The five colours fill %1 to %5, and %4 serves twice. The literal "100%" survives because no
// digit follows its percent sign. The rules carry !important so that they win over the mail's
// ordinary declarations.
QString themeStyleElement(Brightness brightness)
{
    const MailThemeColors c = colorsFor(brightness);
    return QStringLiteral(
        "<style id=\"hands-orvu-mail-theme\">"
        ":root { color-scheme: %1 !important; }"
        "html, body { background: %2 !important; color: %3 !important; min-height: 100% !important;"
        " margin: 0 !important; }"
        "body { box-sizing: border-box !important; padding: 18px 16px 32px !important;"
        " font-family: -apple-system, BlinkMacSystemFont, \"SF Pro Text\", \"PingFang SC\", \"Helvetica Neue\","
        " Arial, sans-serif !important; font-size: 17px !important; font-weight: 400 !important;"
        " line-height: 1.58 !important; overflow-wrap: anywhere !important; word-break: break-word !important; }"
        "body p, body div, body span, body td, body th, body li { color: inherit !important;"
        " font-size: inherit !important; line-height: inherit !important; }"
        "body a, body a * { color: %4 !important; text-decoration-color: %4 !important; }"
        "body blockquote { border-left-color: %5 !important; }"
        "body img, body video, body table { max-width: 100% !important; }"
        "</style>")
        .arg(QLatin1String(c.scheme), QLatin1String(c.background), QLatin1String(c.text), QLatin1String(c.link),
            QLatin1String(c.quote));
}

} // namespace

QString NativeHtmlMailView::themedHtml(const QString& html, Brightness brightness)
{
    // Accepts any case and space before the bracket, as in "</HEAD >". Just the matched range is
    // replaced, so a later closing tag stays as it was, and the tag is written back as "</head>".
    static const QRegularExpression closingHead(
        QStringLiteral("</head\\s*>"), QRegularExpression::CaseInsensitiveOption);
    const QString style = themeStyleElement(brightness);
    const QRegularExpressionMatch match = closingHead.match(html);
    if (!match.hasMatch()) {
        return style + html;
    }
    QString themed = html;
    themed.replace(match.capturedStart(), match.capturedLength(), style + QStringLiteral("</head>"));
    return themed;
}

NativeHtmlMailView::NativeHtmlMailView(NativeHtmlMailViewOptions options, QWidget* parent)
    : QWidget(parent)
    , _options(std::move(options))
{
    setObjectName(QStringLiteral("native-html-mail-view"));
    if (!_options.urlLauncher) {
        _options.urlLauncher = UrlLauncher::system();
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    // The engine is loaded with the first HTML mail, never before.
    WebEngineModule* module = webEngineModule();
    // On this path _engine stays null and the theme signal is not connected, so _showDocument has
    // nothing to do.
    if (!module) {
        qCWarning(lcMailView, "the web engine could not be loaded; the mail shows its plain text");
        auto* scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("native-html-mail-view-fallback"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* text = new QLabel(_options.plainText);
        // Plain text format keeps angle brackets in the mail visible as characters instead of
        // having them read as markup.
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        text->setContentsMargins(16, 12, 16, 24);
        scroll->setWidget(text);
        layout->addWidget(scroll);
        return;
    }

    const QPointer<NativeHtmlMailView> self(this);
    WebEngineHtmlMailViewOptions engineOptions;
    engineOptions.objectName = QStringLiteral("native-html-mail-web-view");
    // The link handler holds the launcher itself, not the view, so a launch under way does not
    // depend on the view staying alive.
    const std::shared_ptr<UrlLauncher> launcher = _options.urlLauncher;
    engineOptions.openWebLink = [launcher](const QUrl& url) {
        // The coroutine lambda captures nothing. Its parameters are copied into the coroutine
        // frame, whereas captures would vanish with the temporary lambda at the first suspension.
        detach([](std::shared_ptr<UrlLauncher> launcher, QUrl url) -> QCoro::Task<> {
            auto launching = launcher->launch(std::move(url));
            const bool launched = co_await std::move(launching);
            if (!launched) {
                qCInfo(lcMailView, "the browser did not open a link of a mail");
            }
        }(launcher, url));
    };
    engineOptions.scrolled = [self](double y) {
        if (self) {
            self->_scrolled(y);
        }
    };
    _engine = module->createHtmlMailView(std::move(engineOptions), this);
    layout->addWidget(_engine->widget());
    connect(_engine, &WebEngineHtmlMailView::loadFinished, this, [this](bool ok) {
        // A refresh or redirect the document tries is cancelled and reported as a failed load;
        // the document itself stays shown.
        _loaded = _loaded || ok;
        Q_EMIT loadFinished(ok);
    });
    // A light/dark switch rebuilds the document with the other colours.
    connect(OrvuTheme::instance(), &OrvuTheme::themeChanged, this, [this] { _showDocument(); });
}

NativeHtmlMailView::~NativeHtmlMailView()
{
    // The engine's page, view and profile go now, in that order.
    delete _engine.data();
}

void NativeHtmlMailView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The theme is known once the view sits in its page.
    _showDocument();
}

void NativeHtmlMailView::_showDocument()
{
    // A hidden view skips theme changes; the next showEvent catches up.
    if (!_engine || !isVisible()) {
        return;
    }
    const OrvuThemeData& theme = OrvuTheme::of(this);
    // An empty optional equals no brightness, so the first call goes through. Showing the view
    // again under the same brightness keeps the loaded document and its scroll position.
    if (_shownBrightness == theme.brightness) {
        return;
    }
    _shownBrightness = theme.brightness;
    _engine->setBackgroundColor(QColor(QLatin1String(colorsFor(theme.brightness).background)));
    const QString base = _options.baseUrl.trimmed();
    // Reset before the new document is set, so that isLoaded() speaks of this document and not the
    // one before.
    _loaded = false;
    _engine->setDocument(
        themedHtml(_options.html, theme.brightness), base.isEmpty() ? QUrl(QStringLiteral("about:blank")) : QUrl(base));
}

void NativeHtmlMailView::_scrolled(double y)
{
    // The comparison is strict: 18 still reports false, 18.5 reports true. Each scroll report is
    // passed on, even when the answer has not changed.
    if (_options.onCollapsed) {
        _options.onCollapsed(y > kCollapseThreshold);
    }
}

} // namespace orvu
