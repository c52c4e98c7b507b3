/*
 * Shows the thinking mode on a button and lets the user change it on a three-stop track in a
 * popup. A click builds a fresh menu around the current mode; the track turns clicks, drags and
 * keys into a stop index, and committing an index closes the menu and hands the mode to the
 * owner's callback. A choice does not change the stored mode here: the button shows it only once
 * setMode is called with it. The popup is deleted some time after it closes, so code that asks
 * whether it is open must test visibility as well as the pointer.
 */
#include "pages/assistant/thinking_effort_control.h"

#include "platform/system_appearance.h"
#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_accessibility.h"
#include "widgets/orvu_key_activation.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include <cmath>

namespace orvu {

namespace {

// Stops from left to right. indexOf casts the enumerator instead of searching this array, so the
// two agree only while the enumerators are numbered 0, 1, 2 in this order.
constexpr AssistantThinkingMode kModes[]
    = { AssistantThinkingMode::low, AssistantThinkingMode::medium, AssistantThinkingMode::high };
constexpr char32_t kExpandGlyph = 0xE5CF; // expand_more
constexpr char32_t kEffortGlyph = 0xEA4A; // psychology

int indexOf(AssistantThinkingMode mode) { return int(mode); }

// The icon font's glyph, or a symbol of the default font when the icon font is missing.
void paintGlyph(
    QPainter& painter, const QRectF& box, char32_t glyph, const QString& fallback, const QColor& color, int size)
{
    if (OrvuIcons::available()) {
        OrvuIcons::paint(painter, box, glyph, color, size);
        return;
    }
    // The font and pen set here stay on the painter, so callers draw the glyph last.
    QFont font = painter.font();
    font.setPixelSize(size);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter, fallback);
}

// Measuring and painting both take their font from here; a different font in one of them would
// make the reserved width wrong for the drawn label.
QFont labelFont(const QWidget* context)
{
    QFont font = OrvuTheme::of(context).textTheme.labelLarge.font(context->font());
    font.setWeight(QFont::ExtraBold);
    return font;
}

// The composer's button: the mode's label and a chevron in a rounded, outlined box.
class ModeButton final : public QAbstractButton {
public:
    explicit ModeButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        activateOnEnter(this);
        setObjectName(QStringLiteral("assistant-thinking-mode-button"));
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QString());
    }

    void setMode(AssistantThinkingMode mode)
    {
        _label = thinkingModeLabel(mode);
        setAccessibleName(QStringLiteral("思考强度：") + _label);
        // The label decides the width in sizeHint, so the layout has to ask for it again when the
        // text changes.
        updateGeometry();
        update();
    }

    [[nodiscard]] QSize sizeHint() const override
    {
        const OrvuThemeExtension& t = orvuTheme(this);
        const QFontMetrics metrics(labelFont(this));
        // Two side paddings, the label, a gap and the 17-pixel chevron; paintEvent uses the same
        // gap and chevron size. Content that needs 80 still gets the minimum of 92, and the
        // painting centres it in the spare room.
        const int width = int(std::ceil(t.spaceMd * 2 + metrics.horizontalAdvance(_label) + t.spaceXs + 17));
        return { std::max(92, width), 44 };
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const OrvuThemeExtension& t = orvuTheme(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the 1-wide outline on pixel centres and keeps it inside the
        // widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // A radius above half the height cannot be drawn as a corner: at a height of 44 the box is
        // 43 high and the cap is 21.5.
        const double radius = std::min(t.radiusLg, box.height() / 2);
        painter.setPen(QPen(QColor::fromRgba(t.border), 1));
        painter.setBrush(QColor::fromRgba(t.surfaceMuted));
        painter.drawRoundedRect(box, radius, radius);
        if (hasFocus()) {
            painter.setPen(QPen(QColor::fromRgba(t.brand), 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius, radius);
        }

        const QFont font = labelFont(this);
        const QFontMetricsF metrics(font);
        const double labelWidth = metrics.horizontalAdvance(_label);
        const double total = labelWidth + t.spaceXs + 17;
        const double left = (width() - total) / 2;
        painter.setFont(font);
        painter.setPen(QColor::fromRgba(isEnabled() ? t.textSecondary : t.textMuted));
        painter.drawText(QRectF(left, 0, labelWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, _label);
        paintGlyph(painter, QRectF(left + labelWidth + t.spaceXs, (height() - 17) / 2.0, 17, 17), kExpandGlyph,
            QStringLiteral("⌄"), QColor::fromRgba(t.textMuted), 17);
    }

private:
    QString _label;
};

// The chip at the top of the menu.
class ModeChip final : public QWidget {
public:
    ModeChip(AssistantThinkingMode mode, QWidget* parent)
        : QWidget(parent)
        , _label(thinkingModeLabel(mode))
    {
        setObjectName(QStringLiteral("assistant-thinking-mode-chip"));
        setAccessibleName(_label);
    }

    [[nodiscard]] QSize sizeHint() const override
    {
        const OrvuThemeExtension& t = orvuTheme(this);
        const QFontMetrics metrics(labelFont(this));
        // paintEvent starts at the left padding instead of centring, so these terms must match its
        // offsets. The height follows the taller of the text and the 16-pixel glyph.
        return { int(std::ceil(t.spaceMd * 2 + metrics.horizontalAdvance(_label) + t.spaceXs + 16)),
            int(std::ceil(t.spaceSm * 2 + std::max(metrics.height(), 16))) };
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const OrvuThemeExtension& t = orvuTheme(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const double radius = std::min(t.radiusLg, box.height() / 2);
        painter.setPen(QPen(QColor::fromRgba(t.border), 1));
        painter.setBrush(QColor::fromRgba(t.surfaceMuted));
        painter.drawRoundedRect(box, radius, radius);
        const QFont font = labelFont(this);
        const double labelWidth = QFontMetricsF(font).horizontalAdvance(_label);
        painter.setFont(font);
        painter.setPen(QColor::fromRgba(t.textPrimary));
        painter.drawText(QRectF(t.spaceMd, 0, labelWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, _label);
        paintGlyph(painter, QRectF(t.spaceMd + labelWidth + t.spaceXs, (height() - 16) / 2.0, 16, 16), kEffortGlyph,
            QStringLiteral("◐"), QColor::fromRgba(t.textMuted), 16);
    }

private:
    QString _label;
};

// A stop of the track as assistive technology sees it: a button, selected when it is the mode.
class StopAccessible final : public QAccessibleWidget {
public:
    explicit StopAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Button)
    {
    }
    [[nodiscard]] QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        // Read from the stop's dynamic property at each query; the track sets that property when
        // it creates the stop.
        s.checked = widget()->property("selected").toBool();
        return s;
    }
};

// Qt offers installed factories objects from the whole application, so a null result for anything
// but a stop lets the usual interface be made. Stops are plain QWidgets and are recognised by
// their property, not by their class.
QAccessibleInterface* stopFactory(const QString&, QObject* object)
{
    if (object && object->isWidgetType() && object->property("orvuThinkingStop").toBool()) {
        return new StopAccessible(static_cast<QWidget*>(object));
    }
    return nullptr;
}

// The popup that holds the chip and the track. A press on the control's own button closes it
// without being replayed, so that button toggles the menu.
class ModeMenu final : public QFrame {
public:
    ModeMenu(QWidget* anchor, QWidget* parent)
        : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
        , _anchor(anchor)
    {
        setObjectName(QStringLiteral("assistant-thinking-mode-menu"));
        // Closing schedules the deletion rather than doing it at once, so a pointer to the menu
        // can outlive the close for a while.
        setAttribute(Qt::WA_DeleteOnClose);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (_anchor && !rect().contains(event->position().toPoint())) {
            const QRect anchor(_anchor->mapToGlobal(QPoint(0, 0)), _anchor->size());
            // Must be set before the base handler runs, since that closes a popup on an outside
            // press. It is written both ways, so a press elsewhere is still replayed to what lies
            // below. The comparison is in global coordinates because the button belongs to another
            // window.
            setAttribute(Qt::WA_NoMouseReplay, anchor.contains(event->globalPosition().toPoint()));
        }
        QFrame::mousePressEvent(event);
    }

    void paintEvent(QPaintEvent*) override
    {
        const OrvuThemeExtension& t = orvuTheme(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Leaves room for the shadow: its widest ring, i = 6, reaches 3.6 to the sides, 1.8 above
        // and 7.2 below the box. The content margins in _openMenu include the same 4, 2, 4 and 8,
        // so both places must change together.
        const QRectF box = QRectF(rect()).adjusted(4.5, 2.5, -4.5, -8.5);
        // A soft shadow for the raised menu.
        for (int i = 6; i >= 1; --i) {
            painter.setPen(Qt::NoPen);
            // Each ring is almost transparent; the six overlap, so the shadow is darkest at the
            // box and fades outwards.
            painter.setBrush(QColor(0, 0, 0, 6));
            painter.drawRoundedRect(box.adjusted(-i * 0.6, -i * 0.3, i * 0.6, i * 1.2), t.radiusLg + i, t.radiusLg + i);
        }
        painter.setPen(QPen(QColor::fromRgba(t.border), 1));
        painter.setBrush(QColor::fromRgba(t.surface));
        painter.drawRoundedRect(box, t.radiusLg, t.radiusLg);
    }

private:
    QPointer<QWidget> _anchor;
};

} // namespace

// ---- ThinkingEffortControl ----

ThinkingEffortControl::ThinkingEffortControl(
    AssistantThinkingMode mode, bool enabled, ModeCallback onChanged, QWidget* parent)
    : QWidget(parent)
    , _mode(mode)
    , _enabled(enabled)
    , _onChanged(std::move(onChanged))
    , _button(new ModeButton(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_button);
    static_cast<ModeButton*>(_button)->setMode(mode);
    _button->setEnabled(enabled);
    connect(_button, &QAbstractButton::clicked, this, &ThinkingEffortControl::toggleMenu);
}

// As a child the menu would also go with the QObject base, but only after this class's members are
// gone. Deleting it here takes it down while they still exist.
ThinkingEffortControl::~ThinkingEffortControl()
{
    if (_menu) {
        delete _menu.data();
    }
}

// Does not run the callback, so the owner can call it from there without a loop.
void ThinkingEffortControl::setMode(AssistantThinkingMode mode)
{
    if (mode == _mode) {
        return;
    }
    _mode = mode;
    static_cast<ModeButton*>(_button)->setMode(mode);
    // A menu that stays open shows the new mode. One that a choice has just closed is still there
    // until it is deleted: it stays closed.
    if (isMenuOpen()) {
        // The chip and the track take their mode only when they are built, so showing another one
        // means building the menu anew.
        _closeMenu();
        _openMenu();
    }
}

// Disabling also closes an open menu; enabling again does not bring it back.
void ThinkingEffortControl::setControlEnabled(bool enabled)
{
    _enabled = enabled;
    _button->setEnabled(enabled);
    if (!enabled) {
        _closeMenu();
    }
    _button->update();
}

// The pointer alone is not enough: a closed menu stays allocated until its deferred deletion runs.
bool ThinkingEffortControl::isMenuOpen() const { return _menu && _menu->isVisible(); }

QWidget* ThinkingEffortControl::menu() const { return isMenuOpen() ? _menu.data() : nullptr; }

void ThinkingEffortControl::toggleMenu()
{
    if (!_enabled) {
        return;
    }
    if (isMenuOpen()) {
        _closeMenu();
    } else {
        _openMenu();
    }
}

// Closes first, so that a setMode call made by the callback finds the menu closed and does not
// open it again. The callback also runs when the current stop is chosen again, as nothing on the
// way compares the modes.
void ThinkingEffortControl::selectMode(AssistantThinkingMode mode)
{
    _closeMenu();
    if (_onChanged) {
        _onChanged(mode);
    }
}

void ThinkingEffortControl::_openMenu()
{
    // A menu that was closed a moment ago may still await deletion; it goes now, before the
    // pointer is replaced.
    if (_menu) {
        delete _menu.data();
    }
    auto* menu = new ModeMenu(_button, this);
    const OrvuThemeExtension& t = orvuTheme(this);
    // The popup is a window of its own: it takes the theme of the page it opens from.
    menu->setPalette(palette());
    menu->setFont(font());
    auto* content = new QVBoxLayout(menu);
    // Room for the drawn shadow around the 220-wide content box.
    content->setContentsMargins(int(4 + t.spaceMd), int(2 + t.spaceMd), int(4 + t.spaceMd), int(8 + t.spaceMd));
    content->setSpacing(int(t.spaceXs));
    auto* chip = new ModeChip(_mode, menu);
    content->addWidget(chip, 0, Qt::AlignLeft);
    auto* track = new ThinkingEffortTrack(
        _mode, [this](AssistantThinkingMode mode) { selectMode(mode); }, menu);
    // The content box is 220 wide including its padding: a spaceMd of 12 would leave 196 for the
    // track.
    track->setFixedWidth(int(220 - 2 * t.spaceMd));
    content->addWidget(track);
    _track = track;
    _menu = menu;
    // The placement below reads the menu's width and height, so the size has to be settled first.
    menu->adjustSize();

    // Offset (-108, -8) from the button's lower left corner; above the button when the window has
    // no room below.
    const QPoint below = _button->mapToGlobal(QPoint(-108, _button->height() - 8)) - QPoint(4, 2);
    // The extra (4, 2) is the shadow margin at the left and top, so the offset holds for the drawn
    // box and not for the larger widget.
    QPoint at = below;
    if (QWidget* window = this->window()) {
        const QRect area(window->mapToGlobal(QPoint(0, 0)), window->size());
        // QRect::bottom() is the last row inside the rectangle, hence the + 1 for the edge;
        // right() below is the same.
        if (below.y() + menu->height() > area.bottom() + 1) {
            // One 8 overlaps the button as in the lower position, the other makes up for the
            // shadow margin at the bottom. With the button's top at 600 and a menu 150 high, y is
            // 466: the widget ends at 616 and the drawn box at 608.
            at.setY(_button->mapToGlobal(QPoint(0, 0)).y() + 8 - menu->height() + 8);
        }
        // std::clamp needs an upper bound no lower than the lower one, which the inner max ensures
        // when the menu is wider than the window. For a window at 100 that is 200 wide and a menu
        // of 260, the bound would be 40; it becomes 100 and the menu starts at the window's left
        // edge.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - menu->width())));
    }
    menu->move(at);
    menu->show();
    // Gives the arrow keys to the track as soon as the menu appears.
    track->setFocus(Qt::PopupFocusReason);
}

void ThinkingEffortControl::_closeMenu()
{
    if (_menu) {
        _menu->close();
    }
}

// ---- ThinkingEffortTrack ----

ThinkingEffortTrack::ThinkingEffortTrack(AssistantThinkingMode mode, ModeCallback onSelected, QWidget* parent)
    : QWidget(parent)
    , _mode(mode)
    , _onSelected(std::move(onSelected))
    , _rail(new QWidget(this))
    , _thumb(new QWidget(this))
    , _dragTarget(new QWidget(this))
    , _thumbMove(new QPropertyAnimation(_thumb, "pos", this))
{
    // The static runs its initialiser once per process, with the first track and before that
    // track's stops exist.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(stopFactory);
        return true;
    }();
    (void)factoryInstalled;
    setObjectName(QStringLiteral("assistant-thinking-mode-track"));
    setAccessibleRole(this, QAccessible::Grouping);
    setAccessibleName(QStringLiteral("选择思考强度"));
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(kHeight);

    _rail->setObjectName(QStringLiteral("assistant-thinking-mode-track-rail"));
    _rail->setAttribute(Qt::WA_TransparentForMouseEvents);
    _thumb->setObjectName(QStringLiteral("assistant-thinking-mode-thumb"));
    _thumb->setAttribute(Qt::WA_TransparentForMouseEvents);
    _thumb->setFixedSize(kThumb, kThumb);
    // The rail and the thumb are plain widgets without paint code of their own; eventFilter draws
    // them.
    _rail->installEventFilter(this);
    _thumb->installEventFilter(this);
    for (AssistantThinkingMode m : kModes) {
        // Stops draw nothing, since paintEvent draws the dots. They give assistive technology a
        // named, checkable area for each mode.
        auto* stop = new QWidget(this);
        stop->setObjectName(QStringLiteral("assistant-thinking-mode-") + wireName(m));
        stop->setProperty("orvuThinkingStop", true);
        stop->setProperty("selected", m == mode);
        stop->setAttribute(Qt::WA_TransparentForMouseEvents);
        stop->setAccessibleName(thinkingModeLabel(m));
        _stops.append(stop);
    }
    _dragTarget->setObjectName(QStringLiteral("assistant-thinking-mode-drag-target"));
    _dragTarget->setCursor(Qt::PointingHandCursor);
    _dragTarget->setMouseTracking(true);
    _dragTarget->installEventFilter(this);
    // Lies over its siblings and fills the track, so mouse input arrives in one place and its x is
    // also the track's x.
    _dragTarget->raise();
    _thumbMove->setDuration(kThumbMilliseconds);
    _thumbMove->setEasingCurve(QEasingCurve::OutCubic);
}

// Maps x to one of three equal parts. At a width of 180, x = 59 gives 0, x = 60 gives 1, and x =
// 180 gives 3, which the last clamp turns into 2. Positions outside the track go to the nearest
// end, and a track without width gives 0.
int ThinkingEffortTrack::indexForPosition(double x, double width)
{
    if (!(width > 0)) {
        return 0;
    }
    const double clamped = std::clamp(x, 0.0, width);
    return std::clamp(int(std::floor(clamped / width * 3)), 0, 2);
}

// During a drag the previewed stop stands in for the mode, for the thumb as well as the dots.
int ThinkingEffortTrack::currentIndex() const { return _preview ? *_preview : indexOf(_mode); }

double ThinkingEffortTrack::thumbLeftFor(int index) const
{
    const double a = width() / 3.0;
    return index * a + (a - kThumb) / 2;
}

void ThinkingEffortTrack::commitIndex(int index)
{
    // The drag state is cleared before the callback because closing the menu hides the drag
    // target, and that calls cancelDrag from within this call; it then finds no preview to undo.
    // _mode stays as it is.
    _preview.reset();
    _dragging = false;
    _pressAt.reset();
    const AssistantThinkingMode mode = kModes[std::clamp(index, 0, 2)];
    if (_onSelected) {
        // May close the menu this track sits in.
        _onSelected(mode);
    }
}

void ThinkingEffortTrack::previewDrag(double x, double width)
{
    const int index = indexForPosition(x, width);
    // An empty preview equals no index, so the first move of a drag sets one even on the current
    // stop. Later moves within the same third end here without a repaint.
    if (_preview == index) {
        return;
    }
    _preview = index;
    _placeThumb(false);
    update();
}

void ThinkingEffortTrack::cancelDrag()
{
    _dragging = false;
    _pressAt.reset();
    if (_preview) {
        // Reset before placing the thumb: _placeThumb takes its target from currentIndex and does
        // not animate while a preview is set.
        _preview.reset();
        _placeThumb(true);
        update();
    }
}

// Steps from the stored mode, not from a preview. Returns false for a step past either end, such
// as Left at index 0, for Home or End when already there, and for auto-repeat, so that the caller
// can pass the key on.
bool ThinkingEffortTrack::handleKey(QKeyEvent* event)
{
    if (event->type() != QEvent::KeyPress || event->isAutoRepeat()) {
        return false;
    }
    const int current = indexOf(_mode);
    int next = current;
    switch (event->key()) {
    case Qt::Key_Left:
        next = current - 1;
        break;
    case Qt::Key_Right:
        next = current + 1;
        break;
    case Qt::Key_Home:
        next = 0;
        break;
    case Qt::Key_End:
        next = 2;
        break;
    default:
        return false;
    }
    if (next == current || next < 0 || next > 2) {
        return false;
    }
    commitIndex(next);
    return true;
}

void ThinkingEffortTrack::keyPressEvent(QKeyEvent* event)
{
    // Escape during a drag undoes only the drag. Otherwise the key is ignored and travels up to
    // the popup, which closes on it. With the press forgotten, further moves and the release do
    // nothing until a new press.
    if (_dragging && event->key() == Qt::Key_Escape) {
        cancelDrag();
        event->accept();
        return;
    }
    if (handleKey(event)) {
        event->accept();
        return;
    }
    event->ignore();
}

void ThinkingEffortTrack::resizeEvent(QResizeEvent*)
{
    _layoutChildren();
    _placeThumb(false);
}

void ThinkingEffortTrack::_layoutChildren()
{
    const double a = width() / 3.0;
    // Runs from the centre of the first third to the centre of the last: at a width of 180 it
    // starts at 30 and is 120 long. Its middle, y = 22, is also that of the dots in paintEvent.
    _rail->setGeometry(QRectF(a / 2, 20, std::max(0.0, width() - a), 4).toRect());
    for (int i = 0; i < _stops.size(); ++i) {
        _stops[i]->setGeometry(QRectF(i * a, 0, a, kHeight).toRect());
    }
    _dragTarget->setGeometry(rect());
}

void ThinkingEffortTrack::_placeThumb(bool animate)
{
    const QPoint target(int(std::lround(thumbLeftFor(currentIndex()))), 11);
    SystemAppearance* appearance = SystemAppearance::instance();
    const bool reduced = appearance && !appearance->animationsEnabled();
    // A running animation would otherwise go on moving the thumb after a direct move.
    _thumbMove->stop();
    // Jumps during a drag, on a resize, with animations turned off, or while hidden. Without a
    // SystemAppearance instance animations count as on.
    if (!animate || _preview || reduced || !isVisible()) {
        _thumb->move(target);
        return;
    }
    // Starts from where the thumb is now, so an interrupted slide continues without a jump.
    _thumbMove->setStartValue(_thumb->pos());
    _thumbMove->setEndValue(target);
    _thumbMove->start();
}

void ThinkingEffortTrack::paintEvent(QPaintEvent*)
{
    const OrvuThemeExtension& t = orvuTheme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double a = width() / 3.0;
    const int current = currentIndex();
    for (int i = 0; i < 3; ++i) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(i == current ? t.brand : t.textMuted));
        // Children paint over their parent, so the rail from 20 to 24 covers the dots where they
        // meet, leaving a pixel of each dot above and below it.
        painter.drawEllipse(QRectF(i * a + (a - 6) / 2, 19, 6, 6));
    }
    if (hasFocus()) {
        painter.setPen(QPen(QColor::fromRgba(t.brand), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), t.radiusSm, t.radiusSm);
    }
}

bool ThinkingEffortTrack::eventFilter(QObject* watched, QEvent* event)
{
    const OrvuThemeExtension& t = orvuTheme(this);
    if (watched == _rail && event->type() == QEvent::Paint) {
        QPainter painter(_rail);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(t.border));
        painter.drawRoundedRect(QRectF(_rail->rect()), 2, 2);
        // Returning true ends the paint event here, so the widget's own handling does not run
        // after the drawing.
        return true;
    }
    if (watched == _thumb && event->type() == QEvent::Paint) {
        QPainter painter(_thumb);
        painter.setRenderHint(QPainter::Antialiasing);
        // The shadow below the thumb, then the ringed disc.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 20));
        painter.drawEllipse(QRectF(0.5, 1.5, kThumb - 1, kThumb - 1.5));
        painter.setBrush(QColor::fromRgba(t.surface));
        painter.setPen(QPen(QColor::fromRgba(t.brand), 2));
        painter.drawEllipse(QRectF(1, 1, kThumb - 2, kThumb - 2.5));
        return true;
    }
    if (watched != _dragTarget) {
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) {
            return false;
        }
        // The press lands on the drag target, so the track has to take the focus itself to receive
        // Escape and the arrow keys.
        setFocus(Qt::MouseFocusReason);
        _pressAt = mouse->position().toPoint();
        _dragging = false;
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!_pressAt || !(mouse->buttons() & Qt::LeftButton)) {
            return false;
        }
        const QPoint at = mouse->position().toPoint();
        // Only horizontal travel starts a drag. With a drag distance of 10, a press at 50 is still
        // a click at 59 and a drag from 60. Once started it stays a drag, even if the pointer
        // returns.
        if (!_dragging && std::abs(at.x() - _pressAt->x()) >= QApplication::startDragDistance()) {
            _dragging = true;
        }
        if (_dragging) {
            // The pointer may be outside the track while the button is held; indexForPosition
            // clamps it to an end stop.
            previewDrag(at.x(), width());
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // _pressAt is empty after a cancelled drag, so letting go of the button then chooses
        // nothing.
        if (mouse->button() != Qt::LeftButton || !_pressAt) {
            return false;
        }
        if (_dragging) {
            // A drag commits the stop last previewed, the one the thumb shows, while a click takes
            // the stop below the pointer.
            commitIndex(_preview ? *_preview : indexOf(_mode));
        } else {
            commitIndex(indexForPosition(mouse->position().x(), width()));
        }
        return true;
    }
    case QEvent::Hide:
        // A menu that closes in the middle of a drag drops the preview without choosing a mode.
        cancelDrag();
        return false;
    default:
        return false;
    }
}

} // namespace orvu
