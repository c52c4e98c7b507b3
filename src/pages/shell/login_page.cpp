/*
 * Shows the sign-in form in a wide or a compact layout and hands the credentials to the session
 * controller. The form and the footer exist once, and _applyLayout moves them between the two
 * layouts when the page size crosses the limits. _handleLogin checks the fields and the consent
 * before it calls the controller; the controller's changed signal then leads to _refresh, which
 * derives the enabled states, notices and restore cover from its state. Both heroes take their
 * picture from one shared decode and draw it on worker threads. Focus in a credential field
 * activates the English keyboard source, and leaving the fields, pausing the app or deleting the
 * page restores the previous one.
 */
#include "pages/shell/login_page.h"

#include "config/app_config.h"
#include "core/exceptions.h"
#include "pages/web/official_web_page.h"
#include "services/shell/page_login_input_source_controller.h"
#include "state/session/app_session_controller.h"
#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_icon_view.h"
#include "widgets/orvu_key_activation.h"
#include "widgets/orvu_loading_state.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_notice.h"
#include "widgets/orvu_progress_ring.h"
#include "widgets/orvu_scroll_focus.h"
#include "widgets/orvu_state_panel.h"
#include "widgets/orvu_text.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QFuture>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QSvgRenderer>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace orvu {

namespace {

constexpr char32_t kPersonGlyph = 0xE7FF; // person_outline, as on the user tab
constexpr char32_t kPasswordGlyph = 0xE899; // lock_outline

// Theme colours are packed with their alpha; QColor's own QRgb constructor would ignore that alpha
// and make every colour opaque.
QColor tokenColor(QRgb argb) { return QColor::fromRgba(argb); }

// Touched only on the GUI thread; the decode itself runs in the pool.
QFuture<QImage>& artwork()
{
    // An invalid future means that no decode was requested or that the last one was released;
    // prepareArtwork tests exactly this. Workers capture their own copy of the future, so
    // replacing this one does not take the image away from a drawing in progress.
    static QFuture<QImage> picture;
    return picture;
}

const QString kLogoPath = QStringLiteral(":/assets/branding/orvu.svg");

// Works in the painter's logical coordinates and expects its origin at the top left. The alpha
// values truncate to 20, 45 and 76 of 255 from top to bottom.
void shadePicture(QPainter& painter, QSizeF size)
{
    QLinearGradient shade(0, 0, 0, size.height());
    shade.setColorAt(0.0, QColor(0, 0, 0, int(255 * 0.08)));
    shade.setColorAt(0.5, QColor(0, 0, 0, int(255 * 0.18)));
    shade.setColorAt(1.0, QColor(0, 0, 0, int(255 * 0.30)));
    painter.fillRect(QRectF(QPointF(0, 0), size), shade);
}

// The picture as the hero shows it at wanted device pixels; safe on a worker thread.
QImage drawnPicture(const QImage& source, QSize wanted, qreal ratio)
{
    // A null source comes from a failed decode. The null result is passed on as the sign that
    // there is no picture, which LoginHero::_redraw checks for.
    if (source.isNull() || wanted.isEmpty()) {
        return {};
    }
    // The expanded picture covers the whole image, so this format needs no alpha channel and the
    // memory is not cleared first.
    QImage drawn(wanted, QImage::Format_RGB32);
    drawn.setDevicePixelRatio(ratio);
    // With the device pixel ratio set on the image, the painter counts in logical units: 800 by
    // 600 device pixels at ratio 2 are painted as 400 by 300.
    const QSizeF logical = QSizeF(wanted) / ratio;
    QPainter painter(&drawn);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Expanding keeps the proportions and lets one side overflow. A 1600 by 900 source in a 400 by
    // 400 area becomes about 711 by 400 and starts at x = -156, so both sides are cut equally; a
    // 900 by 1600 source becomes 400 by 711 and loses only its bottom.
    const QSizeF scaled = QSizeF(source.size()).scaled(logical, Qt::KeepAspectRatioByExpanding);
    const QRectF target((logical.width() - scaled.width()) / 2.0, 0, scaled.width(), scaled.height());
    painter.drawImage(target, source, QRectF(source.rect()));
    shadePicture(painter, logical);
    return drawn;
}

// The logo at wanted device pixels, with its own renderer: safe on a worker thread.
QImage drawnLogo(QSize wanted, qreal ratio)
{
    QSvgRenderer renderer(kLogoPath);
    if (!renderer.isValid() || wanted.isEmpty()) {
        return {};
    }
    QImage drawn(wanted, QImage::Format_ARGB32_Premultiplied);
    drawn.setDevicePixelRatio(ratio);
    // A new QImage holds uninitialised memory, and the logo leaves parts of it uncovered, so
    // without this fill those parts would show random pixels.
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(wanted) / ratio));
    return drawn;
}

// The university picture, cropped to fill and anchored at the top centre, darkened towards the
// bottom so the logo and the sheet above it stay readable, with the university logo on top.
// The hero keeps only the picture as drawn at its own size: the full decode (7 MiB) is let go
// once drawn, and a later size decodes it again off the GUI thread, showing the old one stretched
// meanwhile. Picture and logo are drawn on worker threads as soon as a shown hero learns its size,
// so the first paint only copies them.
class LoginHero : public QWidget {
public:
    explicit LoginHero(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        _logo = new QWidget(this);
        _logo->setObjectName(QStringLiteral("login-brand-logo"));
        _logo->setAccessibleName(QStringLiteral("澄川联合学院"));
        // The logo is a plain QWidget with no painting of its own; eventFilter catches its paint
        // events and draws it there.
        _logo->installEventFilter(this);
        _logo->setAttribute(Qt::WA_TransparentForMouseEvents);
        // This renderer belongs to the GUI thread and supplies the logo's natural size and the
        // direct drawing in eventFilter. Workers never touch it, since drawnLogo creates its own.
        _renderer = new QSvgRenderer(kLogoPath, this);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    [[nodiscard]] QWidget* logo() const { return _logo; }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        constexpr int kSide = 32;
        constexpr int kLogoHeight = 80;
        // The 1 by 1 size stands in when the SVG cannot be read, so the division by the natural
        // height below stays defined.
        const QSizeF natural = _renderer->isValid() ? QSizeF(_renderer->defaultSize()) : QSizeF(1, 1);
        const int available = std::max(0, width() - 2 * kSide);
        // The width follows the SVG's proportions at a height of 80: a natural size of 300 by 100
        // gives 240. It is capped by what remains between the side margins, which is never below
        // zero even on a very narrow hero.
        const int logoWidth = std::min(available, int(std::lround(kLogoHeight * natural.width() / natural.height())));
        // Alignment (0, -0.58) inside the padded area.
        const double freeHeight = std::max(0, height() - kLogoHeight);
        // Alignment runs from -1 at the top to 1 at the bottom, so -0.58 puts 21 percent of the
        // free height above the logo. A hero 300 high has 220 free and places the logo at y = 46.
        const int y = int(std::lround(freeHeight / 2.0 * (1.0 - 0.58)));
        _logo->setGeometry((width() - logoWidth) / 2, y, logoWidth, kLogoHeight);
        // A hidden hero (the other layout's) draws nothing until it is shown.
        if (isVisibleTo(window())) {
            // Both requests are made in device pixels, the same unit in which paintEvent and
            // eventFilter later compare sizes; a different rounding here would make the prepared
            // images miss.
            const qreal ratio = devicePixelRatioF();
            _requestPicture(_pixels(size(), ratio), ratio);
            _requestLogo(_pixels(_logo->size(), ratio), ratio);
        }
    }

    void paintEvent(QPaintEvent*) override
    {
        const qreal ratio = devicePixelRatioF();
        const QSize wanted = _pixels(size(), ratio);
        // Comparing device pixels also catches a move to a screen with another ratio: a 400 by 300
        // hero drawn at ratio 1 needs 800 by 600 at ratio 2, although its logical size has not
        // changed.
        if (_drawn.size() != wanted) {
            _redraw(wanted, ratio);
        }
        QPainter painter(this);
        if (!_drawn.isNull()) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(rect(), _drawn);
            return;
        }
        // Reached only while there is no picture to show. The same shade goes over the brand
        // colour, so the logo keeps a similar contrast.
        painter.fillRect(rect(), tokenColor(orvuTheme(this).brand));
        shadePicture(painter, size());
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == _logo && event->type() == QEvent::Paint) {
            const qreal ratio = _logo->devicePixelRatioF();
            const QSize wanted = _pixels(_logo->size(), ratio);
            // A drawing for exactly this size is collected here, and result() waits if the worker
            // has not finished. A drawing for any other size is not waited for.
            if (_logoImage.size() != wanted && _logoPending.isValid() && _logoPendingSize == wanted) {
                _logoImage = _logoPending.result();
            }
            // The pending drawing is dropped after each paint, whether or not it was used. If no
            // image of the right size exists then, the renderer draws the logo directly, so a
            // paint does not depend on a new request.
            _logoPending = QFuture<QImage>();
            _logoPendingSize = QSize();
            QPainter painter(_logo);
            if (!_logoImage.isNull() && _logoImage.size() == wanted) {
                painter.drawImage(QRectF(_logo->rect()), _logoImage);
            } else {
                painter.setRenderHint(QPainter::Antialiasing);
                _renderer->render(&painter, QRectF(_logo->rect()));
            }
            // Returning true ends the event here, so the logo widget does not run its own paint
            // handling after this drawing.
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    // Every size comparison in the hero goes through this rounding, so equal inputs give equal
    // sizes: 401 wide at ratio 1.5 becomes 602 each time.
    static QSize _pixels(QSize size, qreal ratio) { return (QSizeF(size) * ratio).toSize(); }

    void _requestPicture(QSize wanted, qreal ratio)
    {
        // Nothing is started for an empty size, for the size already drawn or for the one already
        // being drawn. Repeated resize and paint events at one size therefore share a single
        // worker job.
        if (wanted.isEmpty() || wanted == _drawn.size() || wanted == _pendingSize) {
            return;
        }
        // Must come before artwork() is copied into the worker's lambda: after a release the
        // shared future is invalid, and this call starts the decode that the worker then waits
        // for.
        LoginPage::prepareArtwork();
        _pendingSize = wanted;
        // Waits for the decode on the worker (a decode not yet started runs right there).
        _pending = QtConcurrent::run(
            [source = artwork(), wanted, ratio]() { return drawnPicture(source.result(), wanted, ratio); });
    }

    void _requestLogo(QSize wanted, qreal ratio)
    {
        if (wanted.isEmpty() || wanted == _logoImage.size() || wanted == _logoPendingSize) {
            return;
        }
        // Size and future are set together, because eventFilter accepts the future only when the
        // recorded size matches the one it wants to paint.
        _logoPendingSize = wanted;
        _logoPending = QtConcurrent::run([wanted, ratio] { return drawnLogo(wanted, ratio); });
    }

    void _redraw(QSize wanted, qreal ratio)
    {
        if (wanted.isEmpty()) {
            _drawn = QImage();
            return;
        }
        // Paint may come before any resize request, for example when a hidden hero is shown, so
        // the request is repeated here. Afterwards a valid _pending is the drawing for the wanted
        // size, because paintEvent calls this only when the drawn size differs.
        _requestPicture(wanted, ratio);
        if (!_pending.isValid()) {
            return;
        }
        // A later size keeps the old picture, stretched, until its drawing is back.
        if (!_drawn.isNull() && !_pending.isFinished()) {
            // One continuation at a time is enough. If the size changes again while it waits, the
            // repaint it causes comes back here, finds the newer drawing unfinished and registers
            // the next one.
            if (!_waiting) {
                _waiting = true;
                const QPointer<LoginHero> self(this);
                // The hero may be gone before its drawing ends, and a continuation must not be bound
                // to a context that dies first; the application outlives both.
                (void)_pending.then(QCoreApplication::instance(), [self](const QImage&) {
                    if (self) {
                        self->_waiting = false;
                        self->update();
                    }
                });
            }
            return;
        }
        // The first picture is waited for, so the first frame has it.
        QImage drawn = _pending.result();
        // On failure _pending and _pendingSize stay set on purpose. The next paint at this size
        // then finds its request already made and gets the same finished null result at once.
        if (drawn.isNull()) {
            // An unreadable picture leaves the brand colour, without a new decode on every paint.
            return;
        }
        _drawn = std::move(drawn);
        _pending = QFuture<QImage>();
        // Has to be cleared together with _pending. A leftover size would make _requestPicture
        // believe that a drawing is under way, and _redraw would then stop at the invalid future
        // and keep showing the old picture.
        _pendingSize = QSize();
        // Drawn at this size, the full decode is no longer needed.
        LoginPage::releaseArtwork();
    }

    QImage _drawn;
    QFuture<QImage> _pending;
    QSize _pendingSize;
    bool _waiting = false;
    QSvgRenderer* _renderer;
    QWidget* _logo;
    QImage _logoImage;
    QFuture<QImage> _logoPending;
    QSize _logoPendingSize;
};

// A translucent cover over the whole page while a saved session is restored; it takes every click.
class RestoreOverlay : public QWidget {
public:
    explicit RestoreOverlay(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("login-restore-overlay"));
        auto* layout = new QVBoxLayout(this);
        const int xl = int(orvuTheme(parent).spaceXl);
        layout->setContentsMargins(xl, xl, xl, xl);
        // The panel's texts take the width they are given: centred bare, it was squeezed to its ring.
        layout->addWidget(centredStatePanel(new OrvuLoadingState(QStringLiteral("Restoring previous session")), this,
            QStringLiteral("login-restore-state")));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), OrvuThemeExtension::withOpacity(orvuTheme(this).textPrimary, 0.24));
    }
    // An ignored press would travel up to LoginPage::mousePressEvent; accepting it ends it at the
    // cover.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
};

// The compact layout's scroll content: the hero, and the sheet pulled up over its lower edge.
class CompactContent : public QWidget {
public:
    CompactContent(QWidget* hero, QWidget* sheet, QWidget* parent)
        : QWidget(parent)
        , _hero(hero)
        , _sheet(sheet)
    {
        // The hero and the sheet are created without a parent and belong to this widget from here
        // on. Raising the sheet keeps it above the hero in the strip where the two overlap.
        hero->setParent(this);
        sheet->setParent(this);
        sheet->raise();
    }

    void setAvailableHeight(int height)
    {
        _available = height;
        relayout();
    }

    // Positions both children by hand, as no layout manages them. It has to run again whenever the
    // sheet's content changes height, which is why _refresh and _validate call it besides the
    // resize paths.
    void relayout()
    {
        const int heroHeight = LoginPage::compactHeroHeightFor(_available);
        const int overlap = int(orvuTheme(this).spaceXl);
        const int sheetTop = heroHeight - overlap;
        // heightForWidth accounts for wrapped text but returns -1 when the sheet has no
        // width-dependent height; the minimum size hint then decides.
        const int sheetHeight = std::max(_sheet->heightForWidth(width()), _sheet->minimumSizeHint().height());
        const int bottom = int(orvuTheme(this).spaceLg);
        // The content is at least as tall as the page, and taller when the sheet needs it. With
        // 800 available, a hero of 248, an overlap of 24, a sheet needing 500 and a bottom of 16,
        // the sum is 740, so the total stays 800 and the sheet is stretched to 560.
        const int total = std::max(_available, sheetTop + sheetHeight + bottom);
        // The scroll area resizes its content to the viewport but not below this minimum, so this
        // value decides whether the page scrolls.
        setMinimumHeight(total);
        _hero->setGeometry(0, 0, width(), heroHeight);
        _sheet->setGeometry(0, sheetTop, width(), std::max(sheetHeight, total - bottom - sheetTop));
    }

protected:
    void resizeEvent(QResizeEvent*) override { relayout(); }

private:
    QWidget* _hero;
    QWidget* _sheet;
    // Used until the page reports its real height through setAvailableHeight.
    int _available = 600;
};

// The sheet of the compact layout: canvas with rounded top corners.
class CompactSheet : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const OrvuThemeExtension& t = orvuTheme(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const double r = t.radiusLg;
        path.moveTo(0, height());
        path.lineTo(0, r);
        // Angles count anticlockwise from three o'clock, so this arc goes from the left edge up to
        // the top, and the second one from the top to the right edge. The bottom corners remain
        // square.
        path.arcTo(QRectF(0, 0, 2 * r, 2 * r), 180, -90);
        path.lineTo(width() - r, 0);
        path.arcTo(QRectF(width() - 2 * r, 0, 2 * r, 2 * r), 90, -90);
        path.lineTo(width(), height());
        path.closeSubpath();
        painter.fillPath(path, tokenColor(t.canvas));
    }
};

QScrollArea* transparentScrollArea(QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    leaveTabStopsToContent(scroll);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, which is needed because the horizontal scroll bar
    // is switched off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // The page paints the canvas behind both layouts.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget, QScrollArea > QWidget > QWidget"
                                         " { background: transparent; }"));
    return scroll;
}

} // namespace

// ---------------------------------------------------------------------------------------------

QValidator::State AsciiOnlyValidator::validate(QString& input, int& position) const
{
    QString kept;
    kept.reserve(input.size());
    int newPosition = 0;
    for (int i = 0; i < input.size(); ++i) {
        const QChar c = input.at(i);
        // Keeps the printable range from space to tilde. Tabs, line breaks, accented and
        // full-width characters are dropped, not converted; characters outside the basic plane
        // vanish whole, as both of their surrogate halves lie outside the range.
        if (c.unicode() >= 0x20 && c.unicode() <= 0x7E) {
            kept.append(c);
            // The cursor moves back by the number of characters removed before it. For "aéb" with
            // the cursor at 2, the text becomes "ab" and the cursor 1.
            if (i < position) {
                ++newPosition;
            }
        }
    }
    input = kept;
    position = newPosition;
    // The text is repaired in place, so it is acceptable in every case, even when empty. QLineEdit
    // emits returnPressed only for acceptable input, so Enter in an empty password field still
    // reaches _handleLogin and brings up its message.
    return Acceptable;
}

// Applies the same rule to text that does not come from a line edit, so the two cannot drift
// apart. The cursor result is discarded.
QString AsciiOnlyValidator::filtered(const QString& text)
{
    QString copy = text;
    int position = 0;
    AsciiOnlyValidator().validate(copy, position);
    return copy;
}

// ---------------------------------------------------------------------------------------------

LoginPage::LoginPage(
    AppSessionController* controller, std::shared_ptr<PageLoginInputSourceController> inputSource, QWidget* parent)
    : QWidget(parent)
    , _controller(controller)
    , _inputSource(std::move(inputSource))
{
    setObjectName(QStringLiteral("login-page"));
    // The form comes first because _applyLayout later places it into the layouts built after it.
    // The overlay is created last and so starts on top, and _refresh must wait until all of these
    // exist, since it uses them without checking most of them.
    _buildForm();
    _buildWideLayout();
    _buildCompactLayout();
    // The colours set while building follow a later light/dark switch.
    connect(OrvuTheme::instance(), &OrvuTheme::themeChanged, this, [this] { _applyThemeColors(); });
    _overlay = new RestoreOverlay(this);
    _overlay->hide();

    connect(_username, &QLineEdit::textChanged, this, [this] { _clearError(); });
    connect(_password, &QLineEdit::textChanged, this, [this] { _clearError(); });
    // The signal reports every focus change in the application, so only changes that leave or
    // enter one of the two credential fields are passed on.
    _focusConnection = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (old == _username || old == _password || now == _username || now == _password) {
            _handleCredentialFocusChange();
        }
    });
    connect(AppLifecycle::instance(), &AppLifecycle::stateChanged, this,
        [this](AppLifecycleState state) { _handleLifecycle(state); });
    if (_controller) {
        connect(_controller, &AppSessionController::changed, this, [this] { _refresh(); });
    }
    _applyLayout();
    _refresh();
}

LoginPage::~LoginPage()
{
    // Deleting the fields below moves the focus; the context's own disconnect comes only in
    // ~QObject, after this page's members are gone.
    disconnect(_focusConnection);
    // The delayed restore in _handleCredentialFocusChange is tied to this object and will not fire
    // once it is gone, so a keyboard source that is still active has to be handed back here.
    if (_englishKeyboardActive && _inputSource) {
        _englishKeyboardActive = false;
        auto restoring = _inputSource->restorePreviousKeyboard();
        Q_UNUSED(restoring);
    }
}

int LoginPage::compactHeroHeightFor(int availableHeight)
{
    // The hero takes 31 percent of the height within fixed limits: 800 gives 248, 600 would give
    // 186 and is raised to 200, and 1000 would give 310 and is cut to 280.
    return std::clamp(int(std::lround(0.31 * availableHeight)), 200, 280);
}

int LoginPage::compactFooterGapFor(int availableHeight)
{
    // The 430 is set aside for the rest of the sheet. A height of 700 leaves 700 - 217 - 430 = 53;
    // 600 comes out negative and gives 24, and 800 leaves 122, which is cut to 120.
    return std::clamp(availableHeight - compactHeroHeightFor(availableHeight) - 430, 24, 120);
}

void LoginPage::prepareArtwork()
{
    // Repeated calls are harmless while a future is held, whether its decode is running or
    // finished. The image is loaded on a pool thread, so the caller does not wait.
    if (!artwork().isValid()) {
        artwork() = QtConcurrent::run([] { return QImage(QStringLiteral(":/assets/branding/new2.jpg")); });
    }
}

void LoginPage::releaseArtwork() { artwork() = QFuture<QImage>(); }

int LoginPage::compactHeroHeight() const { return _compactHero->height(); }

// Read from the minimum height, which setFixedHeight changes at once, whereas the actual height
// follows only when the sheet is laid out.
int LoginPage::compactFooterGap() const { return _footerGap->minimumHeight(); }

// Runs the colour function immediately and keeps it for later theme switches. The widget is held
// by a QPointer, so _applyThemeColors skips it once deleted; the function may therefore capture
// that same widget as a raw pointer.
void LoginPage::_themed(QWidget* widget, std::function<void(const OrvuThemeExtension&)> apply)
{
    apply(orvuTheme(this));
    _themeColors.push_back({ QPointer<QWidget>(widget), std::move(apply) });
}

void LoginPage::_applyThemeColors()
{
    const OrvuThemeExtension& t = orvuTheme(this);
    for (const auto& [widget, apply] : _themeColors) {
        if (widget) {
            apply(t);
        }
    }
    update();
}

void LoginPage::_buildForm()
{
    const OrvuThemeExtension& t = orvuTheme(this);
    const OrvuThemeData& theme = OrvuTheme::of(this);
    _form = new QWidget(this);
    _form->setObjectName(QStringLiteral("login-form"));
    _formLayout = new QVBoxLayout(_form);
    _formLayout->setContentsMargins(0, 0, 0, 0);
    _formLayout->setSpacing(0);

    auto* validator = new AsciiOnlyValidator(_form);
    QFont fieldFont = theme.textTheme.bodyLarge.withWeight(600).font();
    // Captures by reference and so may be used only inside this method. The functions passed to
    // _themed outlive it, which is why they capture their widget by value and receive the theme as
    // an argument.
    auto makeField = [&](const QString& label, const QString& hint, char32_t glyph, bool hidden, QLineEdit*& field,
                         OrvuText*& error, const QString& key) {
        auto* caption = new OrvuText(label, OrvuTextRole::labelLarge, _form);
        _themed(caption, [caption](const OrvuThemeExtension& t) { caption->setColor(tokenColor(t.textSecondary)); });
        _formLayout->addWidget(caption);
        _formLayout->addSpacing(int(t.spaceXs) + 2);
        field = new QLineEdit(_form);
        field->setObjectName(key);
        field->setAccessibleName(label);
        field->setPlaceholderText(hint);
        field->setFont(fieldFont);
        field->setMinimumHeight(52);
        field->setValidator(validator);
        field->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
        // Plain ASCII: no input method composition, no prediction.
        field->setInputMethodHints(Qt::ImhLatinOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase
            | Qt::ImhSensitiveData | (hidden ? Qt::ImhHiddenText : Qt::ImhNone));
        field->setAttribute(Qt::WA_InputMethodEnabled, false);
        // The prefix icon sits in the field's left padding; the field's own actions move with the
        // theme's padding and would not stay centred.
        auto* prefix = new OrvuIconView(glyph, 20, field);
        prefix->setObjectName(key + QStringLiteral("-prefix"));
        _themed(prefix, [prefix](const OrvuThemeExtension& t) { prefix->setColor(tokenColor(t.textSecondary)); });
        // The page watches the field for resizes in order to centre the prefix icon, which no
        // layout positions.
        field->installEventFilter(this);
        // Set again on a theme change: the hint's colour is taken from the palette only when the
        // style sheet is applied.
        _themed(field, [field](const OrvuThemeExtension& t) {
            field->setStyleSheet(
                QStringLiteral("QLineEdit { color: %1; padding-left: 44px; }").arg(tokenColor(t.textPrimary).name()));
        });
        _formLayout->addWidget(field);
        error = new OrvuText(QString(), OrvuTextRole::bodySmall, _form);
        error->setObjectName(key + QStringLiteral("-error"));
        _themed(error, [error](const OrvuThemeExtension& t) { error->setColor(tokenColor(t.danger)); });
        error->setContentsMargins(int(t.spaceMd), int(t.spaceXs), 0, 0);
        error->hide();
        _formLayout->addWidget(error);
    };
    makeField(QStringLiteral("User Id"), QStringLiteral("Enter your ORVU account"), kPersonGlyph, false, _username,
        _usernameError, QStringLiteral("login-username-field"));
    _formLayout->addSpacing(int(t.spaceLg));
    makeField(QStringLiteral("Password"), QStringLiteral("Enter your iVelta password"), kPasswordGlyph, true, _password,
        _passwordError, QStringLiteral("login-password-field"));
    connect(_username, &QLineEdit::returnPressed, this, [this] { _password->setFocus(Qt::TabFocusReason); });
    connect(_password, &QLineEdit::returnPressed, this, [this] { _handleLogin(); });
    // After a first attempt the messages follow the text.
    connect(_username, &QLineEdit::textEdited, this, [this] {
        if (_attempted) {
            _validate();
        }
    });
    connect(_password, &QLineEdit::textEdited, this, [this] {
        if (_attempted) {
            _validate();
        }
    });

    // The slot's top margin is the gap above the notice, so hiding the slot removes the gap as
    // well. The consent slot further down works the same way.
    _errorSlot = new QWidget(_form);
    auto* errorLayout = new QVBoxLayout(_errorSlot);
    errorLayout->setContentsMargins(0, int(t.spaceLg), 0, 0);
    _errorSlot->hide();
    _formLayout->addWidget(_errorSlot);
    _formLayout->addSpacing(int(t.spaceXl));

    _signIn = new QPushButton(QStringLiteral("Sign In"), _form);
    _signIn->setObjectName(QStringLiteral("login-submit-button"));
    _signIn->setAccessibleName(QStringLiteral("Sign In"));
    _signIn->setFixedHeight(56);
    _signIn->setStyleSheet(QStringLiteral("QPushButton { min-height: 56px; max-height: 56px; padding: 0; }"));
    _signIn->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _signIn->setCursor(Qt::PointingHandCursor);
    _signIn->setDefault(false);
    // A child of the button outside any layout; eventFilter centres it whenever the button is
    // resized, and _refresh swaps it with the button's text.
    _signInRing = new OrvuProgressRing(22, 2.5, _signIn);
    _signInRing->setColor(OrvuTheme::of(this).colorScheme.onPrimary);
    _signInRing->hide();
    _signIn->installEventFilter(this);
    activateOnEnter(_signIn);
    connect(_signIn, &QPushButton::clicked, this, [this] { _handleLogin(); });
    _formLayout->addWidget(_signIn);
    _formLayout->addSpacing(int(t.spaceSm));

    auto* consentRow = new QWidget(_form);
    consentRow->setObjectName(QStringLiteral("login-privacy-consent-row"));
    auto* rowLayout = new QHBoxLayout(consentRow);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(0);
    _privacyCheck = new QCheckBox(consentRow);
    _privacyCheck->setObjectName(QStringLiteral("login-privacy-checkbox"));
    _privacyCheck->setAccessibleName(QStringLiteral("接受隐私政策"));
    _privacyCheck->setMinimumSize(28, int(t.minTouchTarget));
    connect(_privacyCheck, &QCheckBox::toggled, this, [this](bool checked) {
        _privacyAccepted = checked;
        // Ticking the box withdraws the consent message before _refresh reads the flag. Unticking
        // it does not bring the message back; only another sign-in attempt does.
        if (checked) {
            _showPrivacyConsentError = false;
        }
        _refresh();
    });
    rowLayout->addWidget(_privacyCheck);
    auto* consentText = new OrvuText(QStringLiteral("我已阅读并接受 "), OrvuTextRole::bodyMedium, consentRow);
    _themed(consentText,
        [consentText](const OrvuThemeExtension& t) { consentText->setColor(tokenColor(t.textSecondary)); });
    consentText->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    rowLayout->addWidget(consentText, 0, Qt::AlignVCenter);
    _privacyLink = new QPushButton(QStringLiteral("隐私政策"), consentRow);
    _privacyLink->setObjectName(QStringLiteral("login-privacy-policy-link"));
    _privacyLink->setAccessibleName(QStringLiteral("隐私政策"));
    _privacyLink->setAccessibleDescription(QStringLiteral("link"));
    _privacyLink->setProperty("orvuVariant", QStringLiteral("text"));
    _privacyLink->setCursor(Qt::PointingHandCursor);
    _privacyLink->setMinimumSize(int(t.minTouchTarget), int(t.minTouchTarget));
    _themed(_privacyLink, [link = _privacyLink](const OrvuThemeExtension& t) {
        link->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; font-weight: 800; text-decoration: underline; padding: 0 4px;"
                           " border: none; background: transparent;"
                           " min-width: %2px; min-height: %2px; }")
                .arg(tokenColor(t.brand).name())
                .arg(int(t.minTouchTarget)));
    });
    activateOnEnter(_privacyLink);
    connect(_privacyLink, &QPushButton::clicked, this, [this] { _openPrivacyPolicy(); });
    rowLayout->addWidget(_privacyLink, 0, Qt::AlignVCenter);
    rowLayout->addStretch();
    _formLayout->addWidget(consentRow);

    _consentSlot = new QWidget(_form);
    auto* consentLayout = new QVBoxLayout(_consentSlot);
    consentLayout->setContentsMargins(0, int(t.spaceSm), 0, 0);
    _consentSlot->hide();
    _formLayout->addWidget(_consentSlot);

    _footer = new QWidget(this);
    _footer->setObjectName(QStringLiteral("login-footer-note"));
    auto* footerLayout = new QVBoxLayout(_footer);
    footerLayout->setContentsMargins(int(t.spaceSm), 0, int(t.spaceSm), 0);
    auto* footerText
        = new OrvuText(QStringLiteral("非官方客户端 · 问题反馈：") + kFeedbackEmail, OrvuTextRole::bodySmall, _footer);
    _themed(footerText, [footerText](const OrvuThemeExtension& t) { footerText->setColor(tokenColor(t.textMuted)); });
    footerText->setAlignment(Qt::AlignHCenter);
    footerLayout->addWidget(footerText);
}

void LoginPage::_buildWideLayout()
{
    const OrvuThemeExtension& t = orvuTheme(this);
    _wideLayout = new QWidget(this);
    _wideLayout->setObjectName(QStringLiteral("login-wide-layout"));
    auto* row = new QHBoxLayout(_wideLayout);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* hero = new LoginHero(_wideLayout);
    hero->setObjectName(QStringLiteral("login-wide-hero"));
    // Ignoring the size hints on both halves lets the stretch factors 11 and 9 alone divide the
    // row: a width of 1000 splits into 550 and 450, whatever the form would prefer.
    hero->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    row->addWidget(hero, 11);

    auto* scroll = transparentScrollArea(_wideLayout);
    scroll->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    auto* content = new QWidget(scroll);
    auto* outer = new QHBoxLayout(content);
    const int xxl = int(t.spaceXxl);
    outer->setContentsMargins(xxl, xxl, xxl, xxl);
    auto* column = new QWidget(content);
    column->setMaximumWidth(480);
    _wideColumn = new QVBoxLayout(column);
    _wideColumn->setContentsMargins(0, 0, 0, 0);
    _wideColumn->setSpacing(0);
    _wideColumn->addStretch(1);
    auto* headline = new QLabel(QStringLiteral("连接你的校园生活"), column);
    headline->setObjectName(QStringLiteral("login-headline"));
    OrvuTextStyle style = OrvuTheme::of(this).textTheme.displaySmall.withWeight(900);
    style.letterSpacing = -0.8;
    headline->setFont(style.font());
    headline->setWordWrap(true);
    _themed(headline, [headline](const OrvuThemeExtension& t) {
        headline->setStyleSheet(
            QStringLiteral("color: %1; background: transparent;").arg(tokenColor(t.textPrimary).name()));
    });
    _wideColumn->addWidget(headline);
    _wideColumn->addSpacing(xxl);
    // The form goes here (index 3), then a gap and the footer.
    _wideColumn->addSpacing(xxl);
    _wideColumn->addStretch(1);
    outer->addStretch(0);
    outer->addWidget(column, 1);
    outer->addStretch(0);
    scroll->setWidget(content);
    row->addWidget(scroll, 9);
}

void LoginPage::_buildCompactLayout()
{
    const OrvuThemeExtension& t = orvuTheme(this);
    _compactLayout = new QWidget(this);
    _compactLayout->setObjectName(QStringLiteral("login-compact-layout"));
    auto* outer = new QVBoxLayout(_compactLayout);
    outer->setContentsMargins(0, 0, 0, 0);
    _compactScroll = transparentScrollArea(_compactLayout);
    outer->addWidget(_compactScroll);
    _compactHero = new LoginHero();
    _compactHero->setObjectName(QStringLiteral("login-compact-hero"));
    _compactSheet = new CompactSheet();
    _compactSheet->setObjectName(QStringLiteral("login-compact-sheet"));
    _sheetColumn = new QVBoxLayout(_compactSheet);
    const int lg = int(t.spaceLg);
    const int xxl = int(t.spaceXxl);
    _sheetColumn->setContentsMargins(lg, xxl, lg, xxl);
    _sheetColumn->setSpacing(0);
    // The form goes first, then the gap and the footer.
    _footerGap = new QWidget(_compactSheet);
    _sheetColumn->addWidget(_footerGap);
    _sheetColumn->addStretch(1);
    _compactContent = new CompactContent(_compactHero, _compactSheet, _compactScroll);
    _compactScroll->setWidget(_compactContent);
}

void LoginPage::_applyLayout()
{
    const bool wide = width() >= kWideMinWidth && height() >= kWideMinHeight;
    // _layoutBuilt lets the first call through even when the computed mode equals the initial
    // value of _wide; otherwise the form might never be placed.
    if (_layoutBuilt && wide == _wide) {
        return;
    }
    // Moving the form to another parent takes the focus from its fields, so the focused one is
    // remembered and focused again at the end. Because the restore in _handleCredentialFocusChange
    // is delayed, this short loss does not switch the keyboard source.
    QWidget* focused = _username->hasFocus() ? _username : (_password->hasFocus() ? _password : nullptr);
    _layoutBuilt = true;
    _wide = wide;
    if (wide) {
        // The order of the two insertions matters. With the form at 3 the column reads stretch,
        // headline, gap, form, gap, stretch, so 5 puts the footer just before the last stretch. A
        // moved widget leaves its old layout, so the indices hold again after every switch.
        _wideColumn->insertWidget(3, _form);
        _wideColumn->insertWidget(5, _footer);
    } else {
        // The column starts as gap and stretch. The form at 0 and then the footer at 2 give form,
        // gap, footer, stretch.
        _sheetColumn->insertWidget(0, _form);
        _sheetColumn->insertWidget(2, _footer);
    }
    // Qt hides a widget when its parent changes, so both have to be shown explicitly after the
    // move.
    _form->show();
    _footer->show();
    _wideLayout->setVisible(wide);
    _compactLayout->setVisible(!wide);
    if (focused) {
        focused->setFocus();
    }
}

void LoginPage::resizeEvent(QResizeEvent*)
{
    // Comes before the geometry calls, so that a hero receiving its new size already knows whether
    // its layout is the visible one and requests drawings only in that case.
    _applyLayout();
    _wideLayout->setGeometry(rect());
    _compactLayout->setGeometry(rect());
    // Set before setAvailableHeight, because the relayout it triggers measures the sheet with this
    // gap included.
    _footerGap->setFixedHeight(compactFooterGapFor(height()));
    static_cast<CompactContent*>(_compactContent)->setAvailableHeight(height());
    _overlay->setGeometry(rect());
    _overlay->raise();
}

void LoginPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), tokenColor(orvuTheme(this).canvas));
}

void LoginPage::mousePressEvent(QMouseEvent* event)
{
    // A press that no child accepts ends up here, so a click on an empty area takes the focus out
    // of the form.
    _clearFieldFocus();
    QWidget::mousePressEvent(event);
}

bool LoginPage::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == _username || watched == _password) && event->type() == QEvent::Resize) {
        auto* field = static_cast<QWidget*>(watched);
        // Relies on the prefix being the only OrvuIconView in the field. At x = 14 with a size of
        // 20 it ends at 34, ten pixels before the 44 pixel text padding.
        if (auto* prefix = field->findChild<OrvuIconView*>()) {
            prefix->move(14, (field->height() - prefix->height()) / 2);
        }
    }
    if (watched == _signIn && event->type() == QEvent::Resize) {
        const QSize ring = _signInRing->sizeHint();
        _signInRing->setGeometry((_signIn->width() - ring.width()) / 2, (_signIn->height() - ring.height()) / 2,
            ring.width(), ring.height());
    }
    return QWidget::eventFilter(watched, event);
}

bool LoginPage::_isBusy() const { return _controller && _controller->isBusy(); }

// Brings the widgets in line with the controller and the consent flags. It can be called at any
// time and any number of times, and without a controller it shows an idle form.
void LoginPage::_refresh()
{
    const bool busy = _isBusy();
    const bool loggingIn = _controller && _controller->isLoggingIn();
    for (QWidget* w : std::initializer_list<QWidget*> { _username, _password, _signIn, _privacyCheck, _privacyLink }) {
        w->setEnabled(!busy);
    }
    _signIn->setText(loggingIn ? QString() : QStringLiteral("Sign In"));
    _signInRing->setVisible(loggingIn);

    const std::optional<QString> error = _controller ? _controller->errorMessage() : std::nullopt;
    // The notice's accessible name serves as the record of the text on display. An unchanged
    // message keeps its notice, while a different or cleared one deletes it first.
    const QString shownError = _errorNotice ? _errorNotice->accessibleName() : QString();
    if (!error || *error != shownError || !_errorNotice) {
        delete _errorNotice;
        _errorNotice = nullptr;
        if (error) {
            _errorNotice = new OrvuNotice(*error, OrvuStatusKind::danger, std::nullopt, nullptr, _errorSlot);
            _errorNotice->setObjectName(QStringLiteral("login-error-notice"));
            _errorSlot->layout()->addWidget(_errorNotice);
        }
    }
    _errorSlot->setVisible(_errorNotice != nullptr);

    if (_showPrivacyConsentError && !_consentNotice) {
        _consentNotice = new OrvuNotice(kConsentMessage, OrvuStatusKind::danger, std::nullopt, nullptr, _consentSlot);
        _consentNotice->setObjectName(QStringLiteral("login-consent-notice"));
        _consentSlot->layout()->addWidget(_consentNotice);
    } else if (!_showPrivacyConsentError && _consentNotice) {
        delete _consentNotice;
        _consentNotice = nullptr;
    }
    _consentSlot->setVisible(_consentNotice != nullptr);

    const bool restoring = _controller && _controller->isRestoringSession() && !_controller->isLoggedIn();
    // Done only when the cover is about to appear. The cover stops mouse presses, but key presses
    // go to the focused widget, so the focus has to leave the form.
    if (restoring && !_overlay->isVisible()) {
        _clearFieldFocus();
    }
    _overlay->setVisible(restoring);
    _overlay->raise();
    // A notice that appeared or vanished changes the sheet's height, and the hand-made compact
    // layout does not notice that by itself.
    if (_compactContent) {
        static_cast<CompactContent*>(_compactContent)->relayout();
    }
}

bool LoginPage::_validate()
{
    // Spaces alone do not count as a user ID, matching the trimmed value sent by _handleLogin. The
    // password is taken exactly as typed, so one made of spaces passes.
    const bool userOk = !_username->text().trimmed().isEmpty();
    const bool passwordOk = !_password->text().isEmpty();
    _usernameError->setText(userOk ? QString() : QStringLiteral("Please enter your user ID"));
    _usernameError->setVisible(!userOk);
    _username->setProperty("orvuError", !userOk);
    _passwordError->setText(passwordOk ? QString() : QStringLiteral("Please enter your password"));
    _passwordError->setVisible(!passwordOk);
    _password->setProperty("orvuError", !passwordOk);
    for (QLineEdit* field : { _username, _password }) {
        // Qt does not re-evaluate style sheet rules when a dynamic property changes; removing and
        // reapplying the style makes the new orvuError value take effect.
        field->style()->unpolish(field);
        field->style()->polish(field);
    }
    if (_compactContent) {
        static_cast<CompactContent*>(_compactContent)->relayout();
    }
    return userOk && passwordOk;
}

void LoginPage::_handleLogin()
{
    // The password field's Enter key leads here as well as the button, so the busy state is
    // checked again rather than left to the disabled widgets.
    if (!_controller || _isBusy()) {
        return;
    }
    // Set before the check, so that from the first failed attempt on, each edit updates the
    // messages under the fields.
    _attempted = true;
    if (!_validate()) {
        return;
    }
    // Consent is examined only once both fields are filled, so a first click on an empty form
    // shows the field messages without the consent notice.
    if (!_privacyAccepted) {
        _showPrivacyConsentError = true;
        _refresh();
        return;
    }
    _clearFieldFocus();
    // The page does nothing with the outcome: the entry page follows the session, and a failure
    // comes back as the controller's error message.
    auto signingIn = _controller->login(_username->text().trimmed(), _password->text());
    Q_UNUSED(signingIn);
}

void LoginPage::_clearError()
{
    // Runs on every text change; the check spares the controller a call when there is no error to
    // clear.
    if (_controller && _controller->errorMessage()) {
        _controller->clearError();
    }
}

bool LoginPage::_credentialFieldHasFocus() const { return _username->hasFocus() || _password->hasFocus(); }

void LoginPage::_clearFieldFocus()
{
    // Applies to any focused widget inside the page, including the button and the link, and leaves
    // focus elsewhere in the application alone.
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) {
        focused->clearFocus();
    }
}

void LoginPage::_handleCredentialFocusChange()
{
    if (_credentialFieldHasFocus()) {
        // The flag makes activation and restoration strictly alternate: moving from one field to
        // the other does not activate a second time. It is kept even without an input source.
        if (!_englishKeyboardActive) {
            _englishKeyboardActive = true;
            if (_inputSource) {
                auto activating = _inputSource->activateEnglishKeyboard();
                Q_UNUSED(activating);
            }
        }
        return;
    }
    // One frame later, so moving between the two fields keeps the ASCII source.
    QTimer::singleShot(16, this, [this] {
        // Both conditions are tested when the timer fires, not when it is set: the focus may have
        // returned to a field by then, or _handleLifecycle may already have restored the keyboard.
        if (!_credentialFieldHasFocus() && _englishKeyboardActive) {
            _englishKeyboardActive = false;
            if (_inputSource) {
                auto restoring = _inputSource->restorePreviousKeyboard();
                Q_UNUSED(restoring);
            }
        }
    });
}

void LoginPage::_handleLifecycle(AppLifecycleState state)
{
    // While the app was away the flag was cleared, so a field that still has the focus activates
    // the English source again. Without such a field, the delayed check finds nothing to restore.
    if (state == AppLifecycleState::resumed) {
        _handleCredentialFocusChange();
        return;
    }
    // Every state other than resumed restores at once, without the short delay used for focus
    // changes, so the previous keyboard is requested before the user works elsewhere.
    if (_englishKeyboardActive) {
        _englishKeyboardActive = false;
        if (_inputSource) {
            auto restoring = _inputSource->restorePreviousKeyboard();
            Q_UNUSED(restoring);
        }
    }
}

void LoginPage::_openPrivacyPolicy()
{
    if (_isBusy()) {
        return;
    }
    // Looked up at the moment of the click, since it depends on where the page sits; outside a
    // navigator the link does nothing.
    OrvuNavigator* navigator = OrvuNavigator::of(this);
    if (!navigator) {
        return;
    }
    QString url;
    // Only FormatException is handled, in which case the configured text is passed on unchecked
    // for the web page to judge; any other exception leaves this method.
    try {
        url = AppConfig::privacyPolicyUrl();
    } catch (const FormatException&) {
        // The web page shows why the address was refused.
        url = AppConfig::values().privacyPolicyUrl;
    }
    auto* page = new OfficialWebPage(QStringLiteral("隐私政策"), url, nullptr);
    auto pushed = navigator->push(page);
    Q_UNUSED(pushed);
}

} // namespace orvu
