/*
 * Builds and paints the rows of the assistant's history panel: shortcuts, conversation tiles with
 * an elided title, and resource previews. The rows paint only a rounded background and leave icons
 * and text to child widgets, most of which let the mouse through so that the row itself gets the
 * click. Data comes in through constructors and setters, and actions go out through std::function
 * callbacks. The conversation tile holds the most state: hover, focus of its menu button and an
 * open menu are separate flags joined by showsMenuButton(). After a change to one of these flags
 * _updateMenuButton() has to run, because it alone moves the button's opacity to match.
 */
#include "pages/assistant/assistant_history_panel_tiles.h"

#include "models/assistant/assistant_attachment_rules.h"
#include "platform/system_appearance.h"
#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_icon_button.h"
#include "widgets/orvu_icon_view.h"
#include "widgets/orvu_progress_ring.h"
#include "widgets/orvu_text.h"

#include <QEnterEvent>
#include <QFocusEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>

namespace orvu {

namespace {

constexpr char32_t kMoreGlyph = 0xE5D3; // more_horiz
constexpr char32_t kDeleteGlyph = 0xE872; // delete
constexpr char32_t kLibraryGlyph = 0xE02F; // library_books
constexpr char32_t kAddGlyph = 0xE145; // add

// Without an appearance object the answer is false, so animations run.
bool animationsReduced()
{
    SystemAppearance* appearance = SystemAppearance::instance();
    return appearance && !appearance->animationsEnabled();
}

// A focus that came from the keyboard shows; one left by a click or by the window does not.
bool keyboardReason(Qt::FocusReason reason)
{
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
}

// Filling a path uses neither the painter's pen nor its brush, so no outline appears. Callers
// switch antialiasing on first, or the corners would be jagged.
void fillRounded(QPainter& painter, const QRect& rect, double radius, const QColor& color)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(rect), radius, radius);
    painter.fillPath(path, color);
}

} // namespace

// ---- Shortcut ----

AssistantHistoryShortcut::AssistantHistoryShortcut(
    char32_t icon, const QString& key, const QString& label, QWidget* parent)
    : QAbstractButton(parent)
    , _label(new OrvuText(label, OrvuTextRole::bodyMedium, this))
    , _trailing(new OrvuText({}, OrvuTextRole::labelMedium, this))
{
    activateOnEnter(this);
    setObjectName(key);
    setText(label);
    setAccessibleName(label);
    setMinimumHeight(32);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 10, 4);
    row->setSpacing(10);
    auto* iconView = new OrvuIconView(icon, 18, this);
    // The icon, the label and the count let the mouse through; otherwise a press on them would go
    // to the child first and not straight to the button.
    iconView->setAttribute(Qt::WA_TransparentForMouseEvents);
    _label->setAttribute(Qt::WA_TransparentForMouseEvents);
    _label->setMaxLines(1);
    _label->setWeight(600);
    _trailing->setAttribute(Qt::WA_TransparentForMouseEvents);
    _trailing->setObjectName(key + QStringLiteral("-count"));
    _trailing->setColor(tokenColor(&OrvuThemeExtension::textMuted));
    _trailing->hide();
    row->addWidget(iconView, 0, Qt::AlignVCenter);
    row->addWidget(_label, 1, Qt::AlignVCenter);
    row->addWidget(_trailing, 0, Qt::AlignVCenter);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (_onTap) {
            // The copy keeps the closure alive while it runs, since the action may itself call
            // setOnTap() and replace _onTap.
            const std::function<void()> onTap = _onTap;
            onTap();
        }
    });
    // Starts the row without an action, which also sets the matching focus policy and cursor once.
    setOnTap({});
}

void AssistantHistoryShortcut::setOnTap(std::function<void()> onTap)
{
    _onTap = std::move(onTap);
    // Tests the member and not the parameter, which has just been moved from. Focus policy, cursor
    // and the painted states all depend on whether an action is set, so _onTap is to be changed
    // only through here.
    setFocusPolicy(_onTap ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void AssistantHistoryShortcut::setTrailing(const QString& text)
{
    _trailing->setText(text);
    // A hidden count takes no room in the row. The accessible name follows it: the label "Files"
    // with the text "3" is read as "Files 3", and as "Files" once the text is empty.
    _trailing->setVisible(!text.isEmpty());
    setAccessibleName(text.isEmpty() ? _label->text() : _label->text() + QLatin1Char(' ') + text);
}

QString AssistantHistoryShortcut::trailing() const
{
    // isVisibleTo() asks whether the count would show if the row did, so the answer is also right
    // while the panel itself is hidden.
    return _trailing->isVisibleTo(this) ? _trailing->text() : QString();
}

QString AssistantHistoryShortcut::label() const { return _label->text(); }

QSize AssistantHistoryShortcut::sizeHint() const
{
    // The vertical size policy is Fixed, so this hint becomes the row's real height: 32 pixels, or
    // more when the font needs it.
    const QSize hint = layout() ? layout()->sizeHint() : QSize(200, 32);
    return QSize(hint.width(), std::max(32, hint.height()));
}

void AssistantHistoryShortcut::paintEvent(QPaintEvent*)
{
    if (!_onTap) {
        return;
    }
    const OrvuThemeExtension& t = orvuTheme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A press wins over hover and keyboard focus: 0.10 instead of 0.05 of the text colour. A row
    // without an action has already returned and paints no background.
    if (isDown()) {
        fillRounded(painter, rect(), t.radiusSm, OrvuThemeExtension::withOpacity(t.textPrimary, 0.10));
    } else if (_hovered || (hasFocus() && _keyboardFocus)) {
        fillRounded(painter, rect(), t.radiusSm, OrvuThemeExtension::withOpacity(t.textPrimary, 0.05));
    }
}

void AssistantHistoryShortcut::focusInEvent(QFocusEvent* event)
{
    // The reason is known only during this event, so it is stored for paintEvent(). That method
    // also asks hasFocus(), so an old value does no harm after the focus has gone.
    _keyboardFocus = keyboardReason(event->reason());
    QAbstractButton::focusInEvent(event);
}

void AssistantHistoryShortcut::enterEvent(QEnterEvent* event)
{
    _hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void AssistantHistoryShortcut::leaveEvent(QEvent* event)
{
    _hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// ---- Conversation title ----

AssistantConversationTitle::AssistantConversationTitle(QWidget* parent)
    : QWidget(parent)
{
    // Ignored lets the layout give the title whatever width is left, so a long title is cut and
    // does not widen the panel.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AssistantConversationTitle::setText(const QString& text)
{
    if (text == _text) {
        return;
    }
    _text = text;
    setAccessibleName(text);
    // The size hint is measured from the text, so the layout has to ask for it again.
    updateGeometry();
    update();
}

void AssistantConversationTitle::setSelected(bool selected)
{
    if (selected == _selected) {
        return;
    }
    _selected = selected;
    // Selection changes the font weight and with it the text's width, so a repaint alone would not
    // be enough.
    updateGeometry();
    update();
}

QFont AssistantConversationTitle::titleFont() const
{
    const OrvuTextStyle& body = OrvuTheme::of(this).textTheme.bodyLarge;
    // A theme size that is not positive falls back to 16. The result is scaled and rounded: 16 *
    // 0.85 = 13.6 gives 14 pixels. The lower bound of 1 is there because QFont accepts only pixel
    // sizes above zero.
    const int size = body.size > 0 ? body.size : 16;
    QFont font = body.withWeight(_selected ? 600 : body.weight).font(this->font());
    font.setPixelSize(std::max(1, int(std::lround(size * 0.85))));
    return font;
}

QString AssistantConversationTitle::visibleText() const
{
    // One line: a break in a title would push the rest out of sight anyway.
    QString line = _text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Cut for the present width and not stored, so each paint after a resize gets a fresh result.
    // The font must be the one paintEvent() draws with, or the ellipsis would come at the wrong
    // place.
    return QFontMetrics(titleFont()).elidedText(line, Qt::ElideRight, width());
}

QSize AssistantConversationTitle::sizeHint() const
{
    // Measures the whole text and not the elided one, whose width depends on the width the hint is
    // meant to help choose.
    const QFontMetrics metrics(titleFont());
    return QSize(metrics.horizontalAdvance(_text), metrics.height());
}

QSize AssistantConversationTitle::minimumSizeHint() const { return QSize(0, QFontMetrics(titleFont()).height()); }

void AssistantConversationTitle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(titleFont());
    painter.setPen(QColor::fromRgba(orvuTheme(this).textPrimary));
    painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, visibleText());
}

// ---- Conversation tile ----

AssistantConversationTile::AssistantConversationTile(
    const QString& id, std::function<void()> onSelect, std::function<void()> onDelete, QWidget* parent)
    : QWidget(parent)
    , _id(id)
    , _onSelect(std::move(onSelect))
    , _onDelete(std::move(onDelete))
    , _spinner(new OrvuProgressRing(16, 2, this))
    , _title(new AssistantConversationTitle(this))
    , _menuButton(new OrvuIconButton(kMoreGlyph, 18, QStringLiteral("更多操作"), this))
    , _opacity(new QGraphicsOpacityEffect(_menuButton))
    , _fade(new QPropertyAnimation(_opacity, "opacity", this))
{
    setObjectName(QStringLiteral("assistant-conversation-") + id);
    setAttribute(Qt::WA_Hover);
    // The tile is reached with Tab, but a click on it does not take the focus. The menu button
    // below accepts both.
    setFocusPolicy(Qt::TabFocus);
    setMinimumHeight(32);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    _title->setObjectName(QStringLiteral("assistant-conversation-title-") + id);
    _spinner->setObjectName(QStringLiteral("assistant-conversation-spinner-") + id);
    _spinner->setFixedSize(16, 16);
    // A hidden spinner takes no room; when it shows, the title starts 24 pixels further right, 16
    // for the ring and 8 for the spacing.
    _spinner->hide();
    _menuButton->setObjectName(QStringLiteral("assistant-conversation-menu-") + id);
    _menuButton->setFixedSize(28, 28);
    _menuButton->setFocusPolicy(Qt::StrongFocus);
    _menuButton->setCursor(Qt::ArrowCursor);
    // Focus events of the button go to the button and not to the tile, so the tile watches them
    // through eventFilter().
    _menuButton->installEventFilter(this);
    // The button is made transparent and not hidden: it keeps its place in the row, so the title
    // does not jump, and it can still be reached with Tab, which in turn makes it appear.
    _opacity->setOpacity(0.0);
    _menuButton->setGraphicsEffect(_opacity);
    _fade->setDuration(kFadeMilliseconds);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 2, 2, 2);
    row->setSpacing(8);
    row->addWidget(_spinner, 0, Qt::AlignVCenter);
    row->addWidget(_title, 1, Qt::AlignVCenter);
    row->addWidget(_menuButton, 0, Qt::AlignVCenter);
    connect(_menuButton, &QAbstractButton::clicked, this, &AssistantConversationTile::_openMenu);
}

void AssistantConversationTile::setState(const QString& title, bool selected, bool sending)
{
    _title->setText(title);
    _title->setSelected(selected);
    setAccessibleName(title);
    // The title takes the selection for its font weight and the tile for its background, so both
    // are told.
    if (selected != _selected) {
        _selected = selected;
        update();
    }
    _sending = sending;
    _spinner->setVisible(sending);
    // No menu can be opened while a message is being sent; _openMenu() checks _sending as well.
    _menuButton->setEnabled(!sending);
}

double AssistantConversationTile::menuButtonOpacity() const { return _opacity->opacity(); }

QSize AssistantConversationTile::sizeHint() const
{
    const QSize hint = layout()->sizeHint();
    return QSize(hint.width(), std::max(32, hint.height()));
}

void AssistantConversationTile::_updateMenuButton()
{
    const double target = showsMenuButton() ? 1.0 : 0.0;
    // A fade already on its way to this target goes on. Starting it again at every event would
    // give it the full duration anew and delay its end.
    if (_fade->state() == QAbstractAnimation::Running && _fade->endValue().toDouble() == target) {
        return;
    }
    // A fade towards the other target has to stop first, or its next step would overwrite the
    // opacity set below.
    _fade->stop();
    if (animationsReduced() || !isVisible()) {
        _opacity->setOpacity(target);
        return;
    }
    if (_opacity->opacity() == target) {
        return;
    }
    // Starts from the present opacity, so a change of direction does not jump: if the pointer
    // leaves at 0.4, the button fades from 0.4 to 0.
    _fade->setStartValue(_opacity->opacity());
    _fade->setEndValue(target);
    _fade->start();
}

void AssistantConversationTile::_openMenu()
{
    // _menu is a QPointer and turns null when the menu deletes itself after closing, so a second
    // click does nothing for as long as the first menu exists.
    if (_sending || _menu) {
        return;
    }
    const OrvuThemeExtension& t = orvuTheme(this);
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("assistant-conversation-menu-popup-") + _id);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setMinimumWidth(126);
    menu->setMaximumWidth(180);
    const QColor danger = QColor::fromRgba(t.danger);
    // The plain name() form carries no alpha, which suits the opaque colours. The highlight needs
    // HexArgb, or its 0.10 opacity would be lost and the item would turn solid.
    menu->setStyleSheet(
        QStringLiteral("QMenu { background: %1; border: 1px solid %2; border-radius: 8px; padding: 4px 0; }"
                       " QMenu::item { color: %3; min-height: 44px; padding: 0 16px 0 12px; }"
                       " QMenu::item:selected { background: %4; }")
            .arg(QColor::fromRgba(t.surface).name(), QColor::fromRgba(t.border).name(), danger.name(),
                OrvuThemeExtension::withOpacity(t.danger, 0.10).name(QColor::HexArgb)));
    QAction* remove = menu->addAction(OrvuIcons::icon(kDeleteGlyph, danger, 18), QStringLiteral("删除对话"));
    remove->setObjectName(QStringLiteral("assistant-conversation-delete-") + _id);
    connect(remove, &QAction::triggered, this, [this] {
        // The tile's own state is settled before the callback, which may lead to the tile being
        // removed. For the same reason a copy of the callback is run.
        _menuOpen = false;
        _updateMenuButton();
        if (_onDelete) {
            const std::function<void()> onDelete = _onDelete;
            onDelete();
        }
    });
    connect(menu, &QMenu::aboutToHide, this, [this] {
        _menuOpen = false;
        _updateMenuButton();
    });
    _menu = menu;
    // Set before the popup appears: the pointer then moves from the tile to the menu, _hovered
    // turns false, and this flag alone keeps the button in sight. popup() returns at once;
    // aboutToHide clears the flag later.
    _menuOpen = true;
    _updateMenuButton();
    menu->popup(_menuButton->mapToGlobal(QPoint(0, _menuButton->height())));
}

bool AssistantConversationTile::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _menuButton) {
        // Any focus of the button counts here, whatever its reason, unlike the tile's own
        // _keyboardFocus. The event is only observed and still reaches the button.
        if (event->type() == QEvent::FocusIn) {
            _focused = true;
            _updateMenuButton();
        } else if (event->type() == QEvent::FocusOut) {
            _focused = false;
            _updateMenuButton();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AssistantConversationTile::paintEvent(QPaintEvent*)
{
    const OrvuThemeExtension& t = orvuTheme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The states exclude each other in this order: selected, pressed, then hover or keyboard
    // focus. A selected tile therefore looks the same while it is pressed or hovered.
    if (_selected) {
        const bool dark = OrvuTheme::of(this).isDark();
        fillRounded(painter, rect(), t.radiusSm, OrvuThemeExtension::withOpacity(t.brand, dark ? 0.32 : 0.12));
    } else if (_pressed) {
        fillRounded(painter, rect(), t.radiusSm, OrvuThemeExtension::withOpacity(t.textPrimary, 0.10));
    } else if (_hovered || (hasFocus() && _keyboardFocus)) {
        fillRounded(painter, rect(), t.radiusSm, OrvuThemeExtension::withOpacity(t.textPrimary, 0.05));
    }
}

void AssistantConversationTile::focusInEvent(QFocusEvent* event)
{
    _keyboardFocus = keyboardReason(event->reason());
    QWidget::focusInEvent(event);
}

void AssistantConversationTile::enterEvent(QEnterEvent* event)
{
    _hovered = true;
    _updateMenuButton();
    update();
    QWidget::enterEvent(event);
}

void AssistantConversationTile::leaveEvent(QEvent* event)
{
    _hovered = false;
    // Leaving forgets the press, so a release that comes later selects nothing.
    _pressed = false;
    _updateMenuButton();
    update();
    QWidget::leaveEvent(event);
}

void AssistantConversationTile::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        _pressed = true;
        update();
        // Accepting the event keeps the press from going on to the parent widget.
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void AssistantConversationTile::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && _pressed) {
        // The press is cleared and the repaint asked for before the callback, which may rebuild
        // the list and remove this tile; after it no member is touched. A release outside the
        // tile, such as at y = 40 on a tile 32 high, ends the press without selecting.
        _pressed = false;
        update();
        event->accept();
        if (rect().contains(event->position().toPoint()) && _onSelect) {
            const std::function<void()> onSelect = _onSelect;
            onSelect();
        }
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void AssistantConversationTile::keyPressEvent(QKeyEvent* event)
{
    // A true result means the key has been dealt with; other keys take the normal path through
    // QWidget.
    if (_onSelect && tapOnKey(event, _onSelect)) {
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- Resource preview ----

AssistantResourcePreviewTile::AssistantResourcePreviewTile(
    const AssistantResourceItem& item, std::function<void()> onAdd, QWidget* parent)
    : QAbstractButton(parent)
    , _item(item)
    , _name(new OrvuText(item.fileName, OrvuTextRole::bodySmall, this))
    , _size(new OrvuText(formatAttachmentSize(item.byteCount), OrvuTextRole::labelSmall, this))
    , _add(new OrvuIconButton(kAddGlyph, 18, QStringLiteral("添加 ") + item.fileName, this))
{
    activateOnEnter(this);
    setObjectName(QStringLiteral("assistant-resource-preview-") + item.id);
    setAccessibleName(item.fileName);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 2, 2, 2);
    row->setSpacing(10);
    auto* icon = new OrvuIconView(kLibraryGlyph, 18, this);
    icon->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    _name->setMaxLines(1);
    _name->setObjectName(QStringLiteral("assistant-resource-preview-name-") + item.id);
    _size->setColor(tokenColor(&OrvuThemeExtension::textMuted));
    _size->setMaxLines(1);
    column->addWidget(_name);
    column->addWidget(_size);
    // The add button is left out of this list on purpose of its own clicks: it has to receive the
    // mouse, while the icon and the two texts pass it on to the row.
    for (QWidget* child : { static_cast<QWidget*>(icon), static_cast<QWidget*>(_name), static_cast<QWidget*>(_size) }) {
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    _add->setObjectName(QStringLiteral("assistant-resource-preview-add-") + item.id);
    _add->setFixedSize(32, 32);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    row->addLayout(column, 1);
    row->addWidget(_add, 0, Qt::AlignVCenter);
    // Row and button each hold a copy of the callback. A click on the button is taken by the
    // button and does not click the row too, so one click adds once.
    connect(this, &QAbstractButton::clicked, this, [onAdd] {
        if (onAdd) {
            onAdd();
        }
    });
    connect(_add, &QAbstractButton::clicked, this, [onAdd] {
        if (onAdd) {
            onAdd();
        }
    });
}

QSize AssistantResourcePreviewTile::sizeHint() const
{
    const QSize hint = layout()->sizeHint();
    return QSize(hint.width(), std::max(40, hint.height()));
}

void AssistantResourcePreviewTile::paintEvent(QPaintEvent*)
{
    // The pointer is asked for at paint time, so no hover flag is kept; WA_Hover, set in the
    // constructor, brings the repaint on entering and leaving. isDown() also covers a press made
    // with the keyboard.
    if (!underMouse() && !isDown()) {
        return;
    }
    const OrvuThemeExtension& t = orvuTheme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    fillRounded(painter, rect(), t.radiusSm, OrvuThemeExtension::withOpacity(t.textPrimary, isDown() ? 0.10 : 0.05));
}

} // namespace orvu
