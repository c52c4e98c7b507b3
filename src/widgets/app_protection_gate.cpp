/*
 * Holds the content and a lock screen in the same rectangle and shows one of them, as the
 * controller decides. The unlock button only starts a check; the controller's changed() signal
 * then runs _rebuild, which reads the whole state afresh and sets visibility, icon, error and
 * button text from it. With no controller the gate stays covered.
 */
#include "widgets/app_protection_gate.h"

#include "state/shell/app_protection_controller.h"
#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_icon_view.h"
#include "widgets/orvu_progress_ring.h"
#include "widgets/orvu_text.h"
#include "widgets/rounded_panel_painter.h"

#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvu {

namespace {

// The lock screen's own background.
class LockScreen : public QWidget {
public:
    explicit LockScreen(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("app-protection-lock-screen"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The colour is looked up at each paint, so a changed theme shows at the next repaint.
        painter.fillRect(rect(), QColor::fromRgba(orvuTheme(this).canvas));
    }
    // Clicks and keys stop here and never reach the covered content.
    void mousePressEvent(QMouseEvent*) override { }
};

// The panel behind the icon. Its size is fixed so that the column's layout cannot stretch it, and
// it is drawn from the current theme at each paint.
class Tile : public QWidget {
public:
    explicit Tile(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(72, 72);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const OrvuThemeExtension& t = orvuTheme(this);
        QPainter painter(this);
        paintRoundedPanel(painter, rect(), t.radiusLg, QColor::fromRgba(t.surfaceMuted), QColor::fromRgba(t.border));
    }
};

} // namespace

// The initializer list creates the holder before the lock screen, so the lock screen starts above
// it in the stacking order. Neither is in a layout of the gate; resizeEvent places both.
AppProtectionGate::AppProtectionGate(AppProtectionController* controller, QWidget* content, QWidget* parent)
    : QWidget(parent)
    , _controller(controller)
    , _contentHolder(new QWidget(this))
    , _lockScreen(new LockScreen(this))
{
    _contentHolder->setObjectName(QStringLiteral("app-protection-content"));
    auto* holderLayout = new QVBoxLayout(_contentHolder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    if (content) {
        // The layout reparents the content to the holder, which then owns it. Hiding or disabling
        // the holder therefore acts on everything inside.
        holderLayout->addWidget(content);
    }

    // The spacings taken from this theme are applied once, here; a later theme change does not
    // alter the margins.
    const OrvuThemeExtension& t = orvuTheme(parent);
    auto* column = new QWidget(_lockScreen);
    column->setObjectName(QStringLiteral("app-protection-column"));
    // Kept as a member because resizeEvent sets the column's width.
    _column = column;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(int(t.spaceXl), 0, int(t.spaceXl), 0);
    layout->setSpacing(0);
    auto* tile = new Tile(column);
    auto* tileLayout = new QVBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    _tileIcon = new OrvuIconView(OrvuGlyph::face, 36, tile);
    _tileIcon->setColor(tokenColor(&OrvuThemeExtension::brand));
    tileLayout->addWidget(_tileIcon, 0, Qt::AlignCenter);
    layout->addWidget(tile, 0, Qt::AlignHCenter);
    layout->addSpacing(int(t.spaceLg));
    auto* title = new OrvuText(QStringLiteral("掌上ORVU"), OrvuTextRole::titleLarge, column);
    title->setObjectName(QStringLiteral("app-protection-title"));
    title->setAlignment(Qt::AlignHCenter);
    layout->addWidget(title);
    _error = new OrvuText(QString(), OrvuTextRole::bodyMedium, column);
    _error->setObjectName(QStringLiteral("app-protection-error"));
    _error->setAlignment(Qt::AlignHCenter);
    _error->setColor(tokenColor(&OrvuThemeExtension::danger));
    // Ignored makes the layout disregard the text's own width, so a long message cannot demand a
    // wider column.
    _error->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addSpacing(int(t.spaceSm));
    layout->addWidget(_error);
    layout->addSpacing(int(t.spaceXl));
    _ring = new OrvuProgressRing(28, 3, column);
    layout->addWidget(_ring, 0, Qt::AlignHCenter);
    _button = new QPushButton(column);
    _button->setObjectName(QStringLiteral("app-protection-unlock"));
    layout->addWidget(_button);
    connect(_button, &QPushButton::clicked, this, [this] {
        if (_controller) {
            // The check runs on; its outcome arrives through changed().
            [[maybe_unused]] auto running = _controller->authenticate();
        }
    });

    auto* screenLayout = new QVBoxLayout(_lockScreen);
    // Equal stretches above and below keep the column vertically centred at any height.
    screenLayout->addStretch(1);
    screenLayout->addWidget(column, 0, Qt::AlignHCenter);
    screenLayout->addStretch(1);

    if (controller) {
        connect(controller, &AppProtectionController::changed, this, &AppProtectionGate::_rebuild);
    }
    // Sets the first state without waiting for changed(). It must come last, since it uses the
    // icon, error, ring and button created above.
    _rebuild();
}

// A null controller counts as covering, and the short circuit keeps it from being dereferenced.
bool AppProtectionGate::isCovering() const { return !_controller || _controller->covers(); }

void AppProtectionGate::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Both children get the full rectangle even while hidden, so switching between them needs no
    // new geometry.
    _contentHolder->setGeometry(rect());
    _lockScreen->setGeometry(rect());
    // Centred, at most 360 wide.
    _column->setFixedWidth(std::min(360, width()));
}

void AppProtectionGate::_rebuild()
{
    const bool cover = isCovering();
    _contentHolder->setVisible(!cover);
    // Disabled as well as hidden: a page or modal under the cover that asks for the keyboard focus
    // does not get it, so keys typed at the lock screen never reach the content.
    _contentHolder->setEnabled(!cover);
    _lockScreen->setVisible(cover);
    if (cover) {
        // Puts the lock screen above its siblings again, whatever the stacking order has become.
        _lockScreen->raise();
    }
    // Everything below reads the controller. The cover is applied before this return, so the
    // content is hidden even without one.
    if (!_controller) {
        return;
    }
    const DeviceBiometricType type = _controller->biometricType();
    // Only touchId gets the fingerprint; faceId and unavailable both show the face.
    _tileIcon->setGlyph(type == DeviceBiometricType::touchId ? OrvuGlyph::fingerprint : OrvuGlyph::face);
    const auto message = _controller->errorMessage();
    _error->setText(message.value_or(QString()));
    // Hidden when there is no message, so the label takes no room in the column.
    _error->setVisible(message.has_value());
    const bool busy = _controller->isInitializing() || _controller->isAuthenticating();
    _ring->setVisible(busy && cover);
    // While the controller is initializing or authenticating the ring takes the button's place, so
    // a second check cannot be started by a click.
    _button->setVisible(!busy);
    // The text is set even while the button is hidden, so it is already right when the button
    // returns.
    switch (type) {
    case DeviceBiometricType::faceId:
        _button->setText(QStringLiteral("使用 Face ID 解锁"));
        break;
    case DeviceBiometricType::touchId:
        _button->setText(QStringLiteral("使用 Touch ID 解锁"));
        break;
    case DeviceBiometricType::unavailable:
        _button->setText(QStringLiteral("验证身份"));
        break;
    }
}

} // namespace orvu
