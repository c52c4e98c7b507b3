/*
 * Stacks summary cards from top to bottom and turns pointer, keyboard and accessibility input into
 * the callback of the card or link it meets. One numbering of hit areas runs through it all: a
 * card takes the next index, and its link, if it has link text, the one after. _layout measures
 * and caches by width and fonts; painting, hit tests and tooltips read the layout for the current
 * width. Hover, press and focus are kept as area indices, which hold because the cards do not
 * change after construction.
 */
#include "pages/schedule/schedule_summary_card_list.h"

#include "pages/schedule/schedule_card_face.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_focus_ring.h"
#include "widgets/orvu_key_activation.h"
#include "widgets/orvu_tooltip.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QToolTip>

#include <algorithm>

namespace orvu {

using namespace schedule_card_face;

// The measured column for one width and one set of fonts. geometry and cardRects are indexed by
// card, areas by hit area, so the two kinds of index must not be mixed: with a link on the first
// of two cards, areas 0 and 1 belong to card 0 and area 2 to card 1.
struct ScheduleSummaryCardList::Layout {
    struct Ref {
        int card = 0;
        bool link = false;
        QRect rect;
    };
    int width = -1;
    CardFonts fonts;
    QList<CardGeometry> geometry;
    QList<QRect> cardRects;
    QList<Ref> areas;
    int height = 0;
};

ScheduleSummaryCardList::ScheduleSummaryCardList(
    QList<ScheduleSummaryCardModel> cards, int expectedWidth, QWidget* parent)
    : QWidget(parent)
    , _cards(std::move(cards))
    , _expectedWidth(expectedWidth)
    , _accessibleItems(this, QAccessible::Grouping, *this)
{
    setObjectName(QStringLiteral("schedule-summary-card-list"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Tab focus alone means a click does not focus the list by itself; mousePressEvent does it
    // through focusArea, which also records the area.
    setFocusPolicy(Qt::TabFocus);
    // Without tracking, moves would arrive only while a button is held, and hover would not show.
    setMouseTracking(true);
}

QAccessibleInterface* ScheduleSummaryCardList::accessibleArea(int index) { return _accessibleItems.item(index); }

int ScheduleSummaryCardList::accessibleChildCount() const { return areaCount(); }

bool ScheduleSummaryCardList::hasAccessibleItem(int index) const { return index >= 0 && index < areaCount(); }

// Accessible children use the area index unchanged, so child 2 is area 2 in every accessibility
// method here.
OrvuAccessibleItem ScheduleSummaryCardList::accessibleItemInfo(int index) const
{
    const Area area = this->area(index);
    OrvuAccessibleItem shown;
    shown.rect = area.rect;
    shown.name = area.accessibleName;
    shown.description = area.accessibleDescription;
    shown.role = area.link ? QAccessible::Link : QAccessible::Button;
    shown.actionable = true;
    return shown;
}

int ScheduleSummaryCardList::accessibleItemAt(const QPoint& point) const { return areaAt(point); }

int ScheduleSummaryCardList::accessibleFocusItem() const { return focusedArea(); }

void ScheduleSummaryCardList::pressAccessibleItem(int index) { activateArea(index); }

void ScheduleSummaryCardList::focusAccessibleItem(int index) { focusArea(index, Qt::OtherFocusReason); }

// Looks for a cached layout of this width and these fonts, else measures the cards and caches the
// result. The reference points into the cache: it lasts until that layout is pushed out or the
// cache is cleared, so it must not be kept across measurements at other widths.
const ScheduleSummaryCardList::Layout& ScheduleSummaryCardList::_layout(int width) const
{
    CardFonts fonts = cardFonts(this);
    for (const auto& layout : std::as_const(_layouts)) {
        if (layout->width == width && layout->fonts.sameAs(fonts)) {
            return *layout;
        }
    }
    auto layout = std::make_shared<Layout>();
    layout->width = width;
    int y = 0;
    for (int i = 0; i < _cards.size(); ++i) {
        const ScheduleSummaryCardModel& card = _cards[i];
        // The hint stays empty without link text, and that same condition decides whether the card
        // gets a second area.
        std::optional<QSize> hint;
        if (!card.linkText.isEmpty()) {
            hint = teacherLinkHint(card.linkText, fonts.link, fonts.linkKey);
        }
        if (i > 0) {
            y += kGap;
        }
        // The heights add up with gaps between cards only: cards of 80 and 100 lie at 0 and 92,
        // and the column is 192 high.
        CardGeometry g = layoutCard(card, fonts, width, hint);
        const QRect rect(0, y, width, g.height);
        layout->areas.append({ i, false, rect });
        if (hint) {
            // The full text's width against the room inside the link tells whether the names get
            // cut. It is kept here, so that painting need not measure again.
            g.linkElided = MeasureCache::advance(card.linkText, fonts.link, fonts.linkKey)
                > teacherLinkTextWidth(g.link.width());
            // layoutCard gives the link's place within its card; areas hold list coordinates, so
            // it moves down by the card's offset.
            layout->areas.append({ i, true, g.link.translated(rect.topLeft()) });
        }
        y += g.height;
        layout->cardRects.append(rect);
        layout->geometry.append(std::move(g));
    }
    layout->height = y;
    // Moved only now, since the loop above still measures with these fonts.
    layout->fonts = std::move(fonts);
    // The width the layout settles at and the one it tried before.
    if (_layouts.size() >= 2) {
        _layouts.removeFirst();
    }
    _layouts.append(layout);
    return *layout;
}

int ScheduleSummaryCardList::heightForWidth(int width) const { return _layout(width).height; }

QSize ScheduleSummaryCardList::sizeHint() const
{
    const int width = _expectedWidth > 0 ? _expectedWidth : 360;
    return { width, heightForWidth(width) };
}

// Adds up estimated heights instead of laying out the cards. The gap is added once some height is
// there: estimates of 80 and 100 give 80 + 12 + 100 = 192.
QSize ScheduleSummaryCardList::minimumSizeHint() const
{
    const CardFonts fonts = cardFonts(this);
    int height = 0;
    for (const ScheduleSummaryCardModel& card : _cards) {
        height += (height > 0 ? kGap : 0) + estimatedCardHeight(card, fonts, card.linkText.isEmpty() ? 0 : kLinkHeight);
    }
    // Layouts measure their height at their least width too: at the expected width that is the
    // measurement they need anyway. The page builds anew when its width changes.
    return { _expectedWidth > 0 ? _expectedWidth : 160, height };
}

// Counts from the models, so it needs no layout. It must agree with what _layout appends and with
// the running index in paintEvent: one area for a card, one more when its link text is not empty.
int ScheduleSummaryCardList::areaCount() const
{
    int count = int(_cards.size());
    for (const ScheduleSummaryCardModel& card : _cards) {
        count += card.linkText.isEmpty() ? 0 : 1;
    }
    return count;
}

// An index out of range, such as the -1 of a missed hit test, gives an empty Area with an empty
// rect, which the tooltip and reveal code rely on.
ScheduleSummaryCardList::Area ScheduleSummaryCardList::area(int index) const
{
    const Layout& layout = _current();
    if (index < 0 || index >= layout.areas.size()) {
        return {};
    }
    const Layout::Ref& ref = layout.areas[index];
    const ScheduleSummaryCardModel& card = _cards[ref.card];
    Area area;
    area.cardKey = card.key;
    area.link = ref.link;
    area.rect = ref.rect;
    if (ref.link) {
        area.key = card.linkKey;
        area.text = card.linkText;
        area.accessibleName = card.linkAccessibleName;
        area.toolTip = plainToolTipText(card.linkAccessibleName);
        area.textElided = layout.geometry[ref.card].linkElided;
    } else {
        area.key = card.key;
        area.text = card.title;
        area.accessibleName = card.accessibleName;
        area.accessibleDescription = card.accessibleDescription;
    }
    return area;
}

QList<ScheduleSummaryCardList::Area> ScheduleSummaryCardList::areas() const
{
    QList<Area> all;
    for (int i = 0; i < areaCount(); ++i) {
        all.append(area(i));
    }
    return all;
}

// Returns the first match. Several cards may carry the same link key; cardKey then picks the card,
// while an empty one accepts whichever comes first.
int ScheduleSummaryCardList::indexOfArea(const QString& key, const QString& cardKey) const
{
    const Layout& layout = _current();
    for (int i = 0; i < layout.areas.size(); ++i) {
        const Layout::Ref& ref = layout.areas[i];
        const ScheduleSummaryCardModel& card = _cards[ref.card];
        if ((ref.link ? card.linkKey : card.key) == key && (cardKey.isEmpty() || card.key == cardKey)) {
            return i;
        }
    }
    return -1;
}

int ScheduleSummaryCardList::areaAt(const QPoint& point) const
{
    const Layout& layout = _current();
    // A link lies inside its card and comes after it: the last hit wins.
    int found = -1;
    for (int i = 0; i < layout.areas.size(); ++i) {
        if (layout.areas[i].rect.contains(point)) {
            // Areas run downwards, so the first miss after a hit ends the search: beside the link,
            // the card's own index stays. In a gap nothing is found and the result is -1.
            found = i;
        } else if (found >= 0) {
            break;
        }
    }
    return found;
}

void ScheduleSummaryCardList::focusArea(int index, Qt::FocusReason reason)
{
    if (index < 0 || index >= areaCount()) {
        return;
    }
    const int old = _focus;
    // Both fields are set before setFocus, because focusInEvent runs inside that call and works
    // from them. With a reason other than Tab or Backtab it keeps the area chosen here.
    _focus = index;
    _keyboardFocus = reason != Qt::MouseFocusReason;
    if (!hasFocus()) {
        setFocus(reason);
    }
    _updateArea(old);
    _updateArea(_focus);
    // A clicked area is under the pointer already; scrolling to it would move the list beneath the
    // user's hand.
    if (_keyboardFocus) {
        _revealArea(_focus);
    }
    _notifyFocus();
}

// The common end of taps, keys and accessible presses. A card or link without its callback does
// nothing.
void ScheduleSummaryCardList::activateArea(int index)
{
    const Layout& layout = _current();
    if (index < 0 || index >= layout.areas.size()) {
        return;
    }
    const Layout::Ref ref = layout.areas[index];
    const ScheduleSummaryCardModel& card = _cards[ref.card];
    if (ref.link) {
        if (card.onTeacher) {
            card.onTeacher(card.teacherNames);
        }
    } else if (card.onTap) {
        card.onTap();
    }
}

bool ScheduleSummaryCardList::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int index = areaAt(help->pos());
        const Area hit = area(index);
        // Only links fill in a tooltip, so over a card or a gap a tip still showing is hidden.
        // Passing the link's rect lets Qt close the tip once the pointer leaves it.
        if (index >= 0 && !hit.toolTip.isEmpty()) {
            QToolTip::showText(help->globalPos(), hit.toolTip, this, hit.rect);
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

void ScheduleSummaryCardList::paintEvent(QPaintEvent* event)
{
    const Layout& layout = _current();
    const OrvuThemeExtension& t = orvuTheme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRect dirty = event->rect();
    const int focused = focusedArea();
    // Hover is an area index; mapped to its card, it lights the whole card while the pointer is on
    // the link too.
    const int hoveredCard = _hover >= 0 ? layout.areas[_hover].card : -1;
    int index = 0;
    for (int i = 0; i < _cards.size(); ++i) {
        const int cardArea = index;
        const int linkArea = _cards[i].linkText.isEmpty() ? -1 : index + 1;
        // Advances before the dirty check below, so that skipped cards still use up their indices.
        // If card 0 has a link, it takes 0 and 1, and card 1 starts at 2 even when card 0 is not
        // drawn.
        index += linkArea >= 0 ? 2 : 1;
        const QRect rect = layout.cardRects[i];
        if (!rect.intersects(dirty)) {
            continue;
        }
        const CardGeometry& g = layout.geometry[i];
        painter.save();
        // Card geometry starts at the card's own corner, so the painter moves there and restore()
        // undoes it for the next card.
        painter.translate(rect.topLeft());
        const QRect local(QPoint(0, 0), rect.size());
        // A press on the link is not a press on the card: only the card's own area draws the
        // surface as pressed.
        paintCardSurface(painter, local, t, hoveredCard == i || focused == cardArea, _pressed == cardArea);
        paintCardFace(painter, _cards[i], g, layout.fonts, t, rect.height(), true);
        if (linkArea >= 0) {
            paintTeacherLink(painter, g.link, _cards[i].linkText, g.linkElided, layout.fonts.link, t,
                _hover == linkArea || _pressed == linkArea);
        }
        if (_keyboardFocus && (focused == cardArea || focused == linkArea)) {
            // The keyboard's place: the kit's ring just inside the area (the brand blue stood out too
            // little on the dark surface).
            const bool onLink = focused == linkArea;
            // Round the link a little outside its names, which start at its left edge.
            const QRectF ring = onLink ? QRectF(g.link).adjusted(-5, 3, 2, -3) : QRectF(local);
            paintFocusRing(painter, ring, onLink ? t.radiusSm + 1 : 0, this);
        }
        painter.restore();
    }
}

void ScheduleSummaryCardList::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // New fonts or a new style change the measurements, so the cached layouts go, and
        // updateGeometry makes the parent layout ask for the sizes again.
        _layouts.clear();
        updateGeometry();
        update();
    }
}

void ScheduleSummaryCardList::mousePressEvent(QMouseEvent* event)
{
    // Other buttons, and presses in the gaps, count as no hit and go on to QWidget.
    const int index = event->button() == Qt::LeftButton ? areaAt(event->position().toPoint()) : -1;
    if (index < 0) {
        QWidget::mousePressEvent(event);
        return;
    }
    _pressed = index;
    _pressedAt = event->position().toPoint();
    focusArea(index, Qt::MouseFocusReason);
    _updateArea(index);
    event->accept();
}

void ScheduleSummaryCardList::mouseMoveEvent(QMouseEvent* event)
{
    // A press that moves on is a drag (the list's swipe between weeks), no longer a tap.
    if (_pressed >= 0
        && (event->position().toPoint() - _pressedAt).manhattanLength() >= QApplication::startDragDistance()) {
        const int pressed = _pressed;
        _pressed = -1;
        _updateArea(pressed);
    }
    _setHover(areaAt(event->position().toPoint()));
    QWidget::mouseMoveEvent(event);
}

void ScheduleSummaryCardList::mouseReleaseEvent(QMouseEvent* event)
{
    if (_pressed < 0 || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const int pressed = _pressed;
    // Cleared before the action runs, so the callback does not find the area still pressed.
    _pressed = -1;
    _updateArea(pressed);
    event->accept();
    // As a button: the release must land on what was pressed (a card holds its link).
    if (area(pressed).rect.contains(event->position().toPoint())) {
        activateArea(pressed);
    }
}

void ScheduleSummaryCardList::leaveEvent(QEvent* event)
{
    _setHover(-1);
    QWidget::leaveEvent(event);
}

void ScheduleSummaryCardList::keyPressEvent(QKeyEvent* event)
{
    if (focusedArea() >= 0 && tapOnKey(event, [this] {
            // Activation by key counts as keyboard use, even if a click gave the list its focus.
            _keyboardFocus = true;
            activateArea(_focus);
        })) {
        return;
    }
    QWidget::keyPressEvent(event);
}

// Tab enters at the first area and Backtab at the last. Other reasons, such as the window becoming
// active again, keep the previous area.
void ScheduleSummaryCardList::focusInEvent(QFocusEvent* event)
{
    if (event->reason() == Qt::TabFocusReason) {
        _focus = 0;
    } else if (event->reason() == Qt::BacktabFocusReason) {
        _focus = std::max(0, areaCount() - 1);
    }
    // With no cards both bounds are 0, so _focus stays 0 and the calls below find no area to
    // repaint or reveal.
    _focus = std::clamp(_focus, 0, std::max(0, areaCount() - 1));
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason) {
        _keyboardFocus = true;
        _revealArea(_focus);
    } else if (event->reason() == Qt::MouseFocusReason) {
        _keyboardFocus = false;
    }
    QWidget::focusInEvent(event);
    _updateArea(_focus);
    _notifyFocus();
}

void ScheduleSummaryCardList::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    _updateArea(_focus);
}

// Steps between areas while the list has the focus, and leaves at either end through QWidget. With
// three areas Tab goes 0, 1, 2 and then to the next widget. As the focus is already here,
// focusArea calls no setFocus, and focusInEvent cannot jump back to an end.
bool ScheduleSummaryCardList::focusNextPrevChild(bool next)
{
    const int target = _focus + (next ? 1 : -1);
    if (hasFocus() && target >= 0 && target < areaCount()) {
        focusArea(target, next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    return QWidget::focusNextPrevChild(next);
}

void ScheduleSummaryCardList::_setHover(int index)
{
    if (index == _hover) {
        return;
    }
    const int old = _hover;
    _hover = index;
    _updateArea(old);
    _updateArea(index);
    if (index >= 0) {
        setCursor(Qt::PointingHandCursor);
    } else {
        unsetCursor();
    }
}

// Repaints the card an area belongs to. An index of -1 is ignored, so callers can pass an old or
// new index without checking it.
void ScheduleSummaryCardList::_updateArea(int index)
{
    const Layout& layout = _current();
    if (index >= 0 && index < layout.areas.size()) {
        // The whole card: its veil and its link's look go together.
        update(layout.cardRects[layout.areas[index].card]);
    }
}

void ScheduleSummaryCardList::_revealArea(int index)
{
    const QRect rect = area(index).rect;
    if (rect.isEmpty()) {
        return;
    }
    // Stops at the nearest scroll area above the list; ones further out are not scrolled.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
            if (scroll->widget() && scroll->widget()->isAncestorOf(this)) {
                const QPoint centre = mapTo(scroll->widget(), rect.center());
                // ensureVisible takes a point and margins, so the centre with half the size plus 8
                // asks for the whole area and a little air: 300 by 80 gives margins of 158 and 48.
                scroll->ensureVisible(centre.x(), centre.y(), rect.width() / 2 + 8, rect.height() / 2 + 8);
            }
            return;
        }
    }
}

void ScheduleSummaryCardList::_notifyFocus()
{
    // Announces the focus only when an accessibility client is active and the list holds the
    // focus; the child number is the area index.
    if (!QAccessible::isActive() || !hasFocus()) {
        return;
    }
    QAccessibleEvent event(this, QAccessible::Focus);
    event.setChild(_focus);
    QAccessible::updateAccessibility(&event);
}

} // namespace orvu
