/*
 * Shows the home page's quick-access card: a surface card holding a grid of tappable tiles. The
 * grid builds one tile per action and positions the tiles itself from its current width, without a
 * layout. A tile turns a left click or an activation key into a ripple and a call to its action's
 * callback. Press state, ripple centre and animation are set by the input handlers and read by the
 * tile's painting. Theme colours are looked up at use, but the child widgets have to be given
 * theirs again after a theme change.
 */
#include "pages/home/home_quick_access_panel.h"

#include "pages/home/home_glyphs.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_accessibility.h"
#include "widgets/orvu_focus_ring.h"
#include "widgets/orvu_icon_view.h"
#include "widgets/orvu_key_activation.h"
#include "widgets/orvu_text.h"
#include "widgets/rounded_panel_painter.h"

#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace orvu {

namespace {

constexpr int kIconBox = 36;
constexpr int kIconSize = 20;
constexpr int kRippleMs = 200;

// The rounded square behind a tile's icon. The tile keeps it as a plain QWidget pointer, so
// _applyColors casts back to this type; nothing else may be stored in that field.
class IconBox : public QWidget {
public:
    explicit IconBox(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(kIconBox, kIconBox);
    }
    void setColor(const QColor& color)
    {
        _color = color;
        update();
    }
    [[nodiscard]] QColor color() const { return _color; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintRoundedPanel(painter, rect(), orvuTheme(this).radiusSm, _color);
    }

private:
    QColor _color;
};

} // namespace

HomeQuickActionTile::HomeQuickActionTile(HomeQuickAction action, QWidget* parent)
    : QWidget(parent)
    , _action(std::move(action))
    , _ripple(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("home-quick-action-") + _action.label);
    setAccessibleName(_action.label);
    setAccessibleRole(this, QAccessible::Button);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    const OrvuThemeExtension& t = orvuTheme(parent);

    auto* column = new QVBoxLayout(this);
    const int md = int(t.spaceMd);
    column->setContentsMargins(md, md, md, md);
    column->setSpacing(int(t.spaceLg));
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    _iconBox = new IconBox(this);
    auto* boxLayout = new QVBoxLayout(_iconBox);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    _icon = new OrvuIconView(_action.icon, kIconSize, _iconBox);
    boxLayout->addWidget(_icon, 0, Qt::AlignCenter);
    _arrow = new OrvuIconView(HomeGlyph::forward, 18, this);
    top->addWidget(_iconBox, 0, Qt::AlignLeft | Qt::AlignVCenter);
    top->addStretch(1);
    top->addWidget(_arrow, 0, Qt::AlignRight | Qt::AlignVCenter);
    column->addLayout(top);
    _label = new OrvuText(_action.label, OrvuTextRole::labelLarge, this);
    _label->setWeight(700);
    _label->setMaxLines(1);
    // An ignored width hint lets the layout make the label narrower than its text, so a long label
    // cannot force the tile wider than its grid cell.
    _label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(_label);

    _ripple->setDuration(kRippleMs);
    _ripple->setStartValue(0.0);
    _ripple->setEndValue(1.0);
    // qOverload picks the update() without arguments; each animation step then repaints the tile
    // with a new radius.
    connect(_ripple, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    // Comes last because it writes to the icon box, both icons and the label, which must all
    // exist.
    _applyColors();
}

QColor HomeQuickActionTile::tileColor() const
{
    const OrvuThemeExtension& t = orvuTheme(this);
    return QColor::fromRgba(_action.highlighted ? t.infoSoft : t.surfaceMuted);
}

QColor HomeQuickActionTile::iconBoxColor() const
{
    const OrvuThemeExtension& t = orvuTheme(this);
    return QColor::fromRgba(_action.highlighted ? t.surface : t.canvas);
}

QColor HomeQuickActionTile::iconColor() const
{
    const OrvuThemeExtension& t = orvuTheme(this);
    return QColor::fromRgba(_action.highlighted ? t.info : t.brand);
}

QSize HomeQuickActionTile::sizeHint() const
{
    const OrvuThemeExtension& t = orvuTheme(this);
    // Repeats by hand what the column layout adds up: top and bottom margin, icon box, spacing,
    // label. With a spaceMd of 12 and a spaceLg of 16 this is 24 + 36 + 16 = 76 plus the label
    // height. A change to the margins or rows in the constructor must be made here too.
    const int height = int(t.spaceMd * 2 + kIconBox + t.spaceLg) + _label->sizeHint().height();
    return QSize(160, height);
}

void HomeQuickActionTile::_applyColors()
{
    // The children are handed their colours here, while the tile's own background is asked for
    // afresh on each paint and needs only the update() below.
    static_cast<IconBox*>(_iconBox)->setColor(iconBoxColor());
    _icon->setColor(iconColor());
    _arrow->setColor(QColor::fromRgba(orvuTheme(this).textMuted));
    _label->setColor(QColor::fromRgba(orvuTheme(this).textPrimary));
    update();
}

void HomeQuickActionTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const OrvuThemeExtension& t = orvuTheme(this);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), t.radiusSm, t.radiusSm);
    painter.fillPath(path, tileColor());
    // One shared overlay for focus and hover, so that a tile with both does not get darker than a
    // tile with one.
    if (hasFocus() || underMouse()) {
        painter.fillPath(path, OrvuThemeExtension::withOpacity(t.textPrimary, 0.04));
    }
    // The circle grows while the animation runs. If the button is still held when it ends,
    // progress stays at 1.0 and the tile remains covered until the release.
    if (_ripple->state() == QAbstractAnimation::Running || _pressed) {
        const double progress
            = _ripple->state() == QAbstractAnimation::Running ? _ripple->currentValue().toDouble() : 1.0;
        // The diagonal is the longest distance inside the tile, so at full progress the circle
        // covers every corner wherever the press was. A tile of 160 by 120 gives a radius of 200.
        const double reach = std::hypot(width(), height());
        painter.setClipPath(path);
        painter.setPen(Qt::NoPen);
        painter.setBrush(OrvuThemeExtension::withOpacity(t.textPrimary, 0.08));
        painter.drawEllipse(_rippleCentre, reach * progress, reach * progress);
    }
    if (hasFocus() && _keyboardFocus) {
        // The ripple may have left its clip path set, which would cut into the ring.
        painter.setClipping(false);
        paintFocusRing(painter, QRectF(rect()), t.radiusSm, this);
    }
}

void HomeQuickActionTile::focusInEvent(QFocusEvent* event)
{
    // The flag is not reset when focus leaves, so its former value can be passed in here and
    // paintEvent has to test hasFocus() as well.
    _keyboardFocus = keyboardFocusShows(event->reason(), _keyboardFocus);
    QWidget::focusInEvent(event);
}

void HomeQuickActionTile::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    _pressed = true;
    _rippleCentre = event->position();
    // start() does nothing while the animation is running: a second press within the 200 ms moves
    // the centre, but the growth carries on.
    _ripple->start();
    event->accept();
}

void HomeQuickActionTile::mouseReleaseEvent(QMouseEvent* event)
{
    if (!_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    _pressed = false;
    update();
    event->accept();
    // Letting go outside the tile cancels the tap. The callback may delete this tile, so no member
    // is touched after _activate().
    if (rect().contains(event->position().toPoint())) {
        _activate();
    }
}

void HomeQuickActionTile::keyPressEvent(QKeyEvent* event)
{
    if (tapOnKey(event, [this] {
            // A key press has no position, so the ripple starts from the middle; the centre is set
            // before the start so that the first frame uses it.
            _rippleCentre = QPointF(width() / 2.0, height() / 2.0);
            _ripple->start();
            _activate();
        })) {
        return;
    }
    QWidget::keyPressEvent(event);
}

void HomeQuickActionTile::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        _applyColors();
    }
}

void HomeQuickActionTile::_activate()
{
    // Without a callback the tap still shows its ripple but does nothing more.
    if (_action.onTap) {
        // The tap may replace this tile (a rebuild); keep the callback alive for the call.
        const auto onTap = _action.onTap;
        onTap();
    }
}

HomeQuickActionGrid::HomeQuickActionGrid(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("home-quick-action-grid"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Replaces all tiles. The old ones are deleted at once, so tile pointers taken from tiles()
// earlier are no longer valid after this call.
void HomeQuickActionGrid::setActions(const QList<HomeQuickAction>& actions)
{
    qDeleteAll(_tiles);
    _tiles.clear();
    for (const HomeQuickAction& action : actions) {
        auto* tile = new HomeQuickActionTile(action, this);
        // A child created under a parent that is already visible stays hidden until it is shown.
        tile->show();
        _tiles.append(tile);
    }
    // The grid's size may be unchanged, in which case no resize event would place the new tiles.
    // updateGeometry() then makes the surrounding layout ask for the height again.
    _place();
    updateGeometry();
}

int HomeQuickActionGrid::_gap() const { return int(orvuTheme(this).spaceSm); }

// The first tile stands for all of them: labels are limited to one line, so the tiles share one
// height.
int HomeQuickActionGrid::_tileHeight() const { return _tiles.isEmpty() ? 0 : _tiles.first()->sizeHint().height(); }

int HomeQuickActionGrid::heightForWidth(int width) const
{
    if (_tiles.isEmpty()) {
        return 0;
    }
    const int columns = columnsForWidth(width);
    // Division rounded up: 5 tiles in 4 columns give (5 + 3) / 4 = 2 rows, with one gap between
    // them.
    const int rows = (int(_tiles.size()) + columns - 1) / columns;
    return rows * _tileHeight() + (rows - 1) * _gap();
}

QSize HomeQuickActionGrid::sizeHint() const { return QSize(kWideColumnsFrom, heightForWidth(kWideColumnsFrom)); }

QSize HomeQuickActionGrid::minimumSizeHint() const { return QSize(0, 0); }

void HomeQuickActionGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _place();
}

void HomeQuickActionGrid::_place()
{
    const int columns = columnCount();
    const int gap = _gap();
    const double tileWidth = (width() - (columns - 1) * gap) / double(columns);
    const int tileHeight = _tileHeight();
    for (int i = 0; i < _tiles.size(); ++i) {
        const int column = i % columns;
        const int row = i / columns;
        // Both edges are rounded from the exact position, so rounding errors do not add up along a
        // row. With a width of 765, 4 columns and a gap of 8, a tile is 185.25 wide: the first
        // spans 0 to 185, the second 193 to 379, and the last ends exactly at 765.
        const int left = int(std::round(column * (tileWidth + gap)));
        const int right = int(std::round(column * (tileWidth + gap) + tileWidth));
        _tiles[i]->setGeometry(left, row * (tileHeight + gap), right - left, tileHeight);
    }
}

namespace {

// The base class needs these options before the panel itself is constructed, so the spacing is
// read from the parent's theme.
OrvuSurfaceCardOptions panelOptions(QWidget* parent)
{
    const int sm = int(orvuTheme(parent).spaceSm);
    OrvuSurfaceCardOptions options;
    options.padding = QMargins(sm, sm, sm, sm);
    return options;
}

} // namespace

HomeQuickAccessPanel::HomeQuickAccessPanel(QWidget* parent)
    : OrvuSurfaceCard(nullptr, panelOptions(parent), parent)
    , _grid(new HomeQuickActionGrid)
{
    setObjectName(QStringLiteral("home-quick-access-panel"));
    setChild(_grid);
}

} // namespace orvu
