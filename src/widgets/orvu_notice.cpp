/*
 * Lays out glyph, message and optional action in a row on a panel painted in the kind's style.
 * Spacing and icon size come from the parent's theme at construction, while the panel is painted
 * with the theme current at each paint.
 */
#include "widgets/orvu_notice.h"

#include "theme/orvu_theme.h"
#include "widgets/orvu_action_slot.h"
#include "widgets/orvu_icon_view.h"
#include "widgets/orvu_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

namespace orvu {

OrvuNotice::OrvuNotice(
    const QString& message, OrvuStatusKind kind, std::optional<char32_t> icon, QWidget* action, QWidget* parent)
    : QWidget(parent)
    , _kind(kind)
    , _message(new OrvuText(message, OrvuTextRole::bodyMedium))
{
    const OrvuThemeExtension& t = orvuTheme(parent);
    const OrvuStatusStyle s = statusStyle(kind, t);
    // An icon given by the caller replaces the kind's own glyph, but not its colour.
    _icon = new OrvuIconView(icon ? *icon : s.glyph, OrvuTheme::of(parent).iconSize);
    auto* layout = new QHBoxLayout(this);
    const int md = int(t.spaceMd);
    layout->setContentsMargins(md, md, md, md);
    layout->setSpacing(0);
    layout->addWidget(_icon, 0, Qt::AlignTop);
    layout->addSpacing(md);
    _message->setMaxLines(4);
    // Ignoring the text's width hint lets a long message wrap in the space left instead of
    // widening the notice.
    _message->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(_message, 1, Qt::AlignTop);
    if (action) {
        layout->addSpacing(int(t.spaceSm));
        layout->addWidget(new OrvuActionSlot(action, this), 0, Qt::AlignTop);
    }
    // Screen readers get the whole message, even when the view cuts it after four lines.
    setAccessibleName(message);
    _icon->setColor(OrvuTokenColor([kind](const OrvuThemeExtension& t) { return statusStyle(kind, t).foreground; }));
    _message->setColor(tokenColor(&OrvuThemeExtension::textPrimary));
}

void OrvuNotice::paintEvent(QPaintEvent*)
{
    const OrvuThemeExtension& t = orvuTheme(this);
    QPainter painter(this);
    paintStatusPanel(painter, rect(), t.radiusMd, _kind, t);
}

} // namespace orvu
