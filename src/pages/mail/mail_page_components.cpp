/*
 * Builds the pieces a mail list is put together from: a confirmation body, two kinds of message
 * row, and the styled buttons for folders, commands, search scopes and the top bar. A row reads
 * one message summary when it is constructed, lays out its labels from it and keeps a few flags
 * that its painting and input handlers consult later. Input comes back out as signals such as
 * tapped, longPressed and checkToggled; the rows change no mail themselves. The buttons turn theme
 * colours into style sheet text, so a changed state shows once that text is rebuilt. The
 * confirmation body reports its answer by closing the modal around it with true or false.
 */
#include "pages/mail/mail_page_components.h"

#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "theme/orvu_theme_extension.h"
#include "widgets/mail_sender_avatar.h"
#include "widgets/orvu_adaptive_modal.h"
#include "widgets/orvu_icon_view.h"
#include "widgets/orvu_key_activation.h"
#include "widgets/orvu_progress_ring.h"
#include "widgets/orvu_text.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

namespace orvu {

namespace {

// Gives "#AARRGGBB", which Qt style sheets accept, so a translucent tint keeps its alpha; the
// plain name() would drop it.
QString css(QRgb argb) { return OrvuThemeExtension::color(argb).name(QColor::HexArgb); }

QString css(const QColor& color) { return color.name(QColor::HexArgb); }

// Opens its own painter on the widget, so it must be called from a paint event while no other
// painter is active there.
void paintRounded(QWidget* widget, const QColor& fill, double radius, const std::optional<QColor>& border = {})
{
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset puts a 1 px pen on whole pixels: in a 100 px wide widget the path runs
    // from 0.5 to 99.5, so the border covers 0 to 1 and 99 to 100 and is not clipped.
    path.addRoundedRect(QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(path, fill);
    if (border) {
        painter.setPen(QPen(*border, 1));
        painter.drawPath(path);
    }
}

// A row reached with the keyboard shows it: a brand ring inside its edge.
void paintFocusRing(QWidget* widget, double radius)
{
    if (!widget->hasFocus()) {
        return;
    }
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(OrvuThemeExtension::color(orvuTheme(widget).brand), 2));
    painter.setBrush(Qt::NoBrush);
    // The inset is half the 2 px pen, so the ring covers the outermost 2 px and stays inside the
    // widget.
    painter.drawRoundedRect(QRectF(widget->rect()).adjusted(1, 1, -1, -1), radius, radius);
}

// A subject of nothing but white space counts as missing; any other subject is returned as it
// came, untrimmed.
QString subjectOrPlaceholder(const QString& subject)
{
    return subject.trimmed().isEmpty() ? QStringLiteral("无主题邮件") : subject;
}

} // namespace

char32_t mailFolderIcon(MailFolder folder)
{
    switch (folder) {
    case MailFolder::inbox:
        return mail_icons::inbox;
    case MailFolder::sent:
        return mail_icons::sent;
    case MailFolder::drafts:
        return mail_icons::drafts;
    case MailFolder::trash:
        return mail_icons::trash;
    }
    // Reached only by a value outside the four cases. With no default label above, compilers that
    // check enum switches can point out a folder added later.
    return mail_icons::inbox;
}

// The returned widget has no parent, so the caller owns it until it is placed in one. It has to
// end up inside a modal route, because both buttons answer by closing the route that encloses it:
// false for cancel, true for the action.
QWidget* buildMailConfirmContent(
    QWidget*, const QString& title, const QString& text, const QString& action, bool danger)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(12);
    auto* heading = new OrvuText(title, OrvuTextRole::titleLarge, content);
    heading->setObjectName(QStringLiteral("mail-confirm-title"));
    column->addWidget(heading);
    auto* question = new OrvuText(text, OrvuTextRole::bodyMedium, content);
    question->setObjectName(QStringLiteral("mail-confirm-text"));
    column->addWidget(question);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("取消"), content);
    cancel->setObjectName(QStringLiteral("mail-confirm-cancel"));
    cancel->setProperty("orvuVariant", QStringLiteral("text"));
    auto* confirm = new QPushButton(action, content);
    confirm->setObjectName(QStringLiteral("mail-confirm-action"));
    // The colours come from the theme's button rules, so an open dialog follows a live switch.
    if (danger) {
        confirm->setProperty("orvuVariant", QStringLiteral("danger"));
    }
    // Only shape and padding are set here; a colour in this sheet would override the variant's
    // rule from the theme.
    confirm->setStyleSheet(QStringLiteral("QPushButton { border-radius: 8px; padding: 6px 16px; }"));
    actions->addWidget(cancel);
    actions->addWidget(confirm);
    column->addLayout(actions);
    // Passing content as the context object drops the connection when content is destroyed, so the
    // captured pointer is not used after that.
    QObject::connect(cancel, &QPushButton::clicked, content, [content] { closeEnclosingModalRoute(content, false); });
    QObject::connect(confirm, &QPushButton::clicked, content, [content] { closeEnclosingModalRoute(content, true); });
    return content;
}

// The summary is read once, here. While opening is set the tile refuses input on each path: no
// hand cursor, no keyboard focus, and the press, release and key handlers test the flag again.
_MailListTile::_MailListTile(const MailMessageSummary& summary, MailSenderAvatarService* avatars,
    const QString& timeText, bool opening, bool multiSelectMode, bool selected, QWidget* parent)
    : QWidget(parent)
    , _opening(opening)
    , _selected(selected)
    , _unread(!summary.isSeen)
    , _longPress(new QTimer(this))
{
    setObjectName(QStringLiteral("mail-row-%1").arg(summary.uid));
    setAccessibleName(subjectOrPlaceholder(summary.subject));
    setCursor(opening ? Qt::ArrowCursor : Qt::PointingHandCursor);
    setFocusPolicy(opening ? Qt::NoFocus : Qt::StrongFocus);
    const OrvuThemeExtension& theme = orvuTheme(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    // In multi-select mode the check mark takes the avatar's place, so the row shows one or the
    // other.
    if (multiSelectMode) {
        auto* mark = new OrvuIconView(selected ? mail_icons::checked : mail_icons::unchecked, 24, this);
        mark->setObjectName(QStringLiteral("mail-row-mark-%1").arg(summary.uid));
        mark->setColor(OrvuThemeExtension::color(selected ? theme.brand : theme.textMuted));
        row->addWidget(mark, 0, Qt::AlignTop);
    } else {
        row->addWidget(new MailSenderAvatar(summary.sender, 40, avatars, this), 0, Qt::AlignTop);
    }
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* top = new QHBoxLayout;
    // Falls back to the raw sender text when no name could be split off, so the line is not left
    // blank for an address without a name.
    auto* sender = new OrvuText(
        mailSenderParts(summary.sender).name.isEmpty() ? summary.sender : mailSenderParts(summary.sender).name,
        OrvuTextRole::titleSmall, this);
    sender->setMaxLines(1);
    if (_unread) {
        sender->setWeight(700);
    }
    top->addWidget(sender, 1);
    auto* time = new OrvuText(timeText, OrvuTextRole::labelSmall, this);
    time->setObjectName(QStringLiteral("mail-row-time-%1").arg(summary.uid));
    time->setColor(OrvuThemeExtension::color(theme.textMuted));
    top->addWidget(time, 0, Qt::AlignRight);
    texts->addLayout(top);
    auto* subject = new OrvuText(subjectOrPlaceholder(summary.subject), OrvuTextRole::bodyMedium, this);
    subject->setObjectName(QStringLiteral("mail-row-subject-%1").arg(summary.uid));
    subject->setMaxLines(1);
    texts->addWidget(subject);
    const QString preview = summary.preview.trimmed();
    // The third line exists only if there is something to say. A blank preview with HTML gets the
    // hint text, a blank preview without HTML gets no line, and the row is then shorter.
    if (!preview.isEmpty() || summary.hasHtml) {
        auto* line = new OrvuText(
            preview.isEmpty() ? QStringLiteral("HTML 邮件，点开查看完整内容") : preview, OrvuTextRole::bodySmall, this);
        line->setMaxLines(1);
        line->setColor(OrvuThemeExtension::color(theme.textSecondary));
        texts->addWidget(line);
    }
    row->addLayout(texts, 1);
    if (opening) {
        auto* spinner = new OrvuProgressRing(18, 2, this);
        spinner->setObjectName(QStringLiteral("mail-row-spinner-%1").arg(summary.uid));
        row->addWidget(spinner, 0, Qt::AlignVCenter);
    }
    _longPress->setSingleShot(true);
    _longPress->setInterval(kLongPressMs);
    // Fires while the button is still down. The timer is single shot and inactive from then on, so
    // the release that follows finds no press in progress and sends no tap. The flag is set before
    // the signal, so the lambda touches nothing of the tile once listeners have run.
    connect(_longPress, &QTimer::timeout, this, [this] {
        _longPressFired = true;
        Q_EMIT longPressed();
    });
}

void _MailListTile::paintEvent(QPaintEvent*)
{
    const OrvuThemeExtension& theme = orvuTheme(this);
    const QColor fill = OrvuThemeExtension::color(_selected ? theme.infoSoft : theme.surface);
    paintRounded(this, fill, theme.radiusMd, OrvuThemeExtension::color(theme.border));
    // The unread dot sits in the 12 px left margin: centred at x = 5 with radius 3 it spans 2 to
    // 8, clear of the contents. The block scope ends this painter before the focus ring opens its
    // own.
    if (_unread) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(OrvuThemeExtension::color(theme.brand));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(5, height() / 2.0), 3, 3);
    }
    paintFocusRing(this, theme.radiusMd);
}

// Starts the long-press timer, whose running state also serves as the mark of a tap still
// possible. The base handler leaves the event ignored, so a surrounding scroll area gets to see
// the press too.
void _MailListTile::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && !_opening) {
        _longPressFired = false;
        _pressedAt = event->globalPosition();
        _longPress->start();
    }
    QWidget::mousePressEvent(event);
}

void _MailListTile::mouseMoveEvent(QMouseEvent* event)
{
    // A drag (scrolling, pulling) is neither a tap nor a long press.
    if (_longPress->isActive()
        && (event->globalPosition() - _pressedAt).manhattanLength() > QApplication::startDragDistance()) {
        _longPress->stop();
    }
    QWidget::mouseMoveEvent(event);
}

void _MailListTile::mouseReleaseEvent(QMouseEvent* event)
{
    // Must be read before stop(), which clears it. A running timer here means the press was
    // neither dragged away nor held long enough for a long press.
    const bool wasPressing = _longPress->isActive();
    _longPress->stop();
    if (event->button() == Qt::LeftButton && !_opening && wasPressing && !_longPressFired
        && rect().contains(event->position().toPoint())) {
        // The base handler still runs on this tile after the signal, so a listener that removes
        // the row has to defer the deletion.
        Q_EMIT tapped();
    }
    QWidget::mouseReleaseEvent(event);
}

void _MailListTile::keyPressEvent(QKeyEvent* event)
{
    // A key goes straight to tapped, past the press timer, so the keyboard yields no long press.
    // Keys that are not taken go to the base class and can travel on to the parent.
    if (!_opening && tapOnKey(event, [this] { Q_EMIT tapped(); })) {
        return;
    }
    QWidget::keyPressEvent(event);
}

void _MailListTile::focusInEvent(QFocusEvent* event)
{
    // The ring is drawn from hasFocus() in paintEvent, so a change of focus needs a repaint.
    update();
    QWidget::focusInEvent(event);
}

void _MailListTile::focusOutEvent(QFocusEvent* event)
{
    update();
    QWidget::focusOutEvent(event);
}

// A one-line row with a check box of its own. Selecting and opening are separate signals: the
// check box consumes its mouse events, so a click on it does not also reach the row and open the
// message.
_DesktopMailRow::_DesktopMailRow(const MailMessageSummary& summary, MailSenderAvatarService* avatars,
    const QString& timeText, bool selected, bool opening, QWidget* parent)
    : QWidget(parent)
    , _selected(selected)
    , _unread(!summary.isSeen)
    , _opening(opening)
{
    setObjectName(QStringLiteral("mail-desktop-row-%1").arg(summary.uid));
    setAccessibleName(subjectOrPlaceholder(summary.subject));
    setMinimumHeight(kMinHeight);
    setCursor(opening ? Qt::ArrowCursor : Qt::PointingHandCursor);
    setFocusPolicy(opening ? Qt::NoFocus : Qt::StrongFocus);
    const OrvuThemeExtension& theme = orvuTheme(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(10);
    auto* check = new QCheckBox(this);
    check->setObjectName(QStringLiteral("mail-desktop-check-%1").arg(summary.uid));
    check->setChecked(selected);
    check->setAccessibleName(QStringLiteral("选择邮件"));
    // clicked is sent for user action and not for setChecked(), so showing the initial selection
    // does not report a toggle.
    connect(check, &QCheckBox::clicked, this, [this] { Q_EMIT checkToggled(); });
    row->addWidget(check);
    row->addWidget(new MailSenderAvatar(summary.sender, 28, avatars, this));
    const MailSenderParts parts = mailSenderParts(summary.sender);
    auto* sender = new OrvuText(parts.name.isEmpty() ? summary.sender : parts.name, OrvuTextRole::bodyMedium, this);
    sender->setObjectName(QStringLiteral("mail-desktop-sender-%1").arg(summary.uid));
    sender->setMaxLines(1);
    // Sender and time have fixed widths so that these columns line up from row to row; the subject
    // takes the space left over.
    sender->setFixedWidth(kSenderWidth);
    sender->setWeight(_unread ? 700 : 400);
    row->addWidget(sender, 0, Qt::AlignVCenter);
    if (summary.hasAttachments) {
        auto* clip = new OrvuIconView(mail_icons::attachment, 16, this);
        clip->setObjectName(QStringLiteral("mail-desktop-attachment-%1").arg(summary.uid));
        clip->setColor(OrvuThemeExtension::color(theme.textMuted));
        row->addWidget(clip);
    }
    QString line = subjectOrPlaceholder(summary.subject);
    const QString preview = summary.preview.trimmed();
    if (!preview.isEmpty()) {
        // The preview shares the subject's line, so "Invoice" with the preview "due Friday" reads
        // "Invoice  ·  due Friday". With one line allowed, the subject goes first and keeps its
        // place when space is short.
        line += QStringLiteral("  ·  ") + preview;
    }
    auto* subject = new OrvuText(line, OrvuTextRole::bodyMedium, this);
    subject->setObjectName(QStringLiteral("mail-desktop-subject-%1").arg(summary.uid));
    subject->setMaxLines(1);
    subject->setWeight(_unread ? 600 : 400);
    row->addWidget(subject, 1, Qt::AlignVCenter);
    // The spinner stands in for the time here, whereas the list tile shows both.
    if (opening) {
        auto* spinner = new OrvuProgressRing(18, 2, this);
        spinner->setObjectName(QStringLiteral("mail-desktop-spinner-%1").arg(summary.uid));
        row->addWidget(spinner);
    } else {
        auto* time = new OrvuText(timeText, OrvuTextRole::labelSmall, this);
        time->setObjectName(QStringLiteral("mail-desktop-time-%1").arg(summary.uid));
        time->setFixedWidth(kTimeWidth);
        time->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        time->setColor(OrvuThemeExtension::color(theme.textMuted));
        row->addWidget(time, 0, Qt::AlignVCenter);
    }
}

void _DesktopMailRow::paintEvent(QPaintEvent*)
{
    const OrvuThemeExtension& theme = orvuTheme(this);
    QPainter painter(this);
    // Selection wins over unread: a selected row looks the same whether read or not, apart from
    // the heavier text.
    const QRgb fill = _selected ? theme.infoSoft : (_unread ? theme.surface : theme.canvas);
    painter.fillRect(rect(), OrvuThemeExtension::color(fill));
    painter.setPen(QPen(OrvuThemeExtension::color(theme.border), 1));
    painter.drawLine(rect().bottomLeft(), rect().bottomRight());
    // Qt allows one active painter per widget, so this one has to end before paintFocusRing opens
    // another.
    painter.end();
    paintFocusRing(this, 0);
}

// Unlike the list tile, this row has no long press: a left release inside it counts as a tap
// however long the button was held. Dragging off the row before letting go cancels it.
void _DesktopMailRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && !_opening && rect().contains(event->position().toPoint())) {
        Q_EMIT tapped();
    }
    QWidget::mouseReleaseEvent(event);
}

void _DesktopMailRow::keyPressEvent(QKeyEvent* event)
{
    if (!_opening && tapOnKey(event, [this] { Q_EMIT tapped(); })) {
        return;
    }
    QWidget::keyPressEvent(event);
}

void _DesktopMailRow::focusInEvent(QFocusEvent* event)
{
    update();
    QWidget::focusInEvent(event);
}

void _DesktopMailRow::focusOutEvent(QFocusEvent* event)
{
    update();
    QWidget::focusOutEvent(event);
}

// Selection is fixed at construction: tint, text colour, weight and icon colour are all worked out
// from the argument here.
_DesktopMailFolderTile::_DesktopMailFolderTile(
    char32_t icon, const QString& label, std::optional<qint64> count, bool selected, QWidget* parent)
    : QPushButton(parent)
{
    activateOnEnter(this);
    const OrvuThemeExtension& theme = orvuTheme(this);
    setCursor(Qt::PointingHandCursor);
    setCheckable(true);
    setChecked(selected);
    setAccessibleName(label);
    // No count leaves the bare label, while a count of zero is still written out as 0. The
    // accessible name leaves the number out in both cases.
    setText(count ? label + QStringLiteral("    ") + QString::number(*count) : label);
    const QColor foreground = OrvuThemeExtension::color(selected ? theme.brand : theme.textPrimary);
    setIcon(OrvuIcons::icon(icon, foreground, 18));
    setIconSize(QSize(18, 18));
    setFixedHeight(40);
    // The height is repeated in the sheet to agree with setFixedHeight: 40 px of content with no
    // border and no vertical padding gives 40.
    setStyleSheet(
        QStringLiteral(
            "QPushButton { text-align: left; min-height: 40px; max-height: 40px; padding: 0px 12px; border: none;"
            " border-radius: %1px; background: %2; color: %3; font-weight: %4; }"
            " QPushButton:hover { background: %5; }")
            .arg(int(theme.radiusSm))
            .arg(selected ? css(OrvuThemeExtension::withOpacity(theme.brand, 0.12)) : QStringLiteral("transparent"),
                css(foreground), selected ? QStringLiteral("600") : QStringLiteral("400"),
                css(OrvuThemeExtension::withOpacity(theme.brand, selected ? 0.16 : 0.06))));
}

_DesktopMailCommand::_DesktopMailCommand(char32_t icon, const QString& label, QWidget* parent)
    : QPushButton(parent)
    , _icon(icon)
{
    activateOnEnter(this);
    setCursor(Qt::PointingHandCursor);
    setIconSize(QSize(18, 18));
    setFixedHeight(36);
    // Runs last because it sets the texts and does the first styling through restyle(), which
    // needs the theme and the icon.
    setCommand(icon, label);
}

// Lets one button change its meaning in place. The icon is drawn in a fixed colour, so a new glyph
// has to go through restyle(); the active state is kept.
void _DesktopMailCommand::setCommand(char32_t icon, const QString& label)
{
    _icon = icon;
    setText(label);
    setToolTip(label);
    setAccessibleName(label);
    restyle();
}

void _DesktopMailCommand::setActive(bool active)
{
    // Skips the work when nothing changes, since setting a style sheet makes Qt evaluate the
    // button's style again.
    if (_active != active) {
        _active = active;
        restyle();
    }
}

// Draws the icon and builds the sheet from the same foreground, so both change together. The theme
// is read at each call, and the colours then stand until the next one.
void _DesktopMailCommand::restyle()
{
    const OrvuThemeExtension& theme = orvuTheme(this);
    const QColor foreground = OrvuThemeExtension::color(_active ? theme.brand : theme.textPrimary);
    setIcon(OrvuIcons::icon(_icon, foreground, 18));
    // Sheet heights exclude the border: 34 px plus 1 px above and below makes the 36 px set in the
    // constructor. Changing one number means changing the other.
    setStyleSheet(QStringLiteral("QPushButton { min-height: 34px; max-height: 34px; padding: 0px 10px; border: 1px "
                                 "solid %1; border-radius: %2px;"
                                 " background: %3; color: %4; }"
                                 " QPushButton:disabled { color: %5; }")
                      .arg(css(theme.border))
                      .arg(int(theme.radiusSm))
                      .arg(_active ? css(OrvuThemeExtension::withOpacity(theme.brand, 0.12)) : css(theme.surface),
                          css(foreground), css(theme.textMuted)));
}

_ScopeChip::_ScopeChip(const QString& label, bool selected, QWidget* parent)
    : QPushButton(label, parent)
{
    activateOnEnter(this);
    const OrvuThemeExtension& theme = orvuTheme(this);
    setCursor(Qt::PointingHandCursor);
    setCheckable(true);
    setChecked(selected);
    setFixedHeight(30);
    setAccessibleName(label);
    // Announced as a selected button.
    setAccessibleDescription(selected ? QStringLiteral("已选中") : QString());
    // 28 px plus two 1 px borders makes the fixed 30. The 14 px radius is close to half of that,
    // which gives the chip its pill shape.
    setStyleSheet(
        QStringLiteral("QPushButton { min-height: 28px; max-height: 28px; padding: 0px 12px; border-radius: 14px; "
                       "border: 1px solid %1;"
                       " background: %2; color: %3; }")
            .arg(selected ? css(theme.brand) : css(theme.border), selected ? css(theme.brand) : css(theme.surface),
                selected ? QStringLiteral("white") : css(theme.textPrimary)));
}

_TopAction::_TopAction(char32_t icon, const QString& label, QWidget* parent)
    : QPushButton(label, parent)
    , _icon(icon)
{
    activateOnEnter(this);
    setCursor(Qt::PointingHandCursor);
    setIconSize(QSize(18, 18));
    setFixedHeight(36);
    setAccessibleName(label);
    restyle();
}

// The label plays no part in the style, so no restyle is needed; the accessible name must follow
// the text, or a screen reader would announce the old one.
void _TopAction::setLabel(const QString& label)
{
    setText(label);
    setAccessibleName(label);
}

void _TopAction::setActive(bool active)
{
    if (_active != active) {
        _active = active;
        restyle();
    }
}

// Icon colour, tint and weight all depend on the active flag and are rebuilt together. There is no
// border here, so the sheet's 36 px equals the fixed height directly.
void _TopAction::restyle()
{
    const OrvuThemeExtension& theme = orvuTheme(this);
    const QColor foreground = OrvuThemeExtension::color(_active ? theme.brand : theme.textPrimary);
    setIcon(OrvuIcons::icon(_icon, foreground, 18));
    setStyleSheet(
        QStringLiteral(
            "QPushButton { min-height: 36px; max-height: 36px; padding: 0px 10px; border: none; border-radius: %1px;"
            " background: %2; color: %3; font-weight: %4; }")
            .arg(int(theme.radiusSm))
            .arg(_active ? css(OrvuThemeExtension::withOpacity(theme.brand, 0.12)) : QStringLiteral("transparent"),
                css(foreground), _active ? QStringLiteral("600") : QStringLiteral("400")));
}

} // namespace orvu
