/*
 * Lays out an optional icon and a short label over a painted panel, all coloured by one status
 * kind. The label and icon get their colour in the constructor as a function of the theme, while
 * paintEvent() reads the panel's colours from the theme each time.
 */
#include "widgets/orvu_status_badge.h"

#include "theme/orvu_theme.h"
#include "widgets/orvu_icon_view.h"
#include "widgets/orvu_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

namespace orvu {

OrvuStatusBadge::OrvuStatusBadge(
    const QString& label, OrvuStatusKind kind, std::optional<char32_t> icon, QWidget* parent)
    : QWidget(parent)
    , _kind(kind)
    , _label(new OrvuText(label, OrvuTextRole::labelSmall))
{
    const OrvuThemeExtension& t = orvuTheme(parent);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(int(t.spaceSm), int(t.spaceXs), int(t.spaceSm), int(t.spaceXs));
    layout->setSpacing(int(t.spaceXs));
    // Only the caller's icon is shown; the glyph that statusStyle() names for the kind isn't used
    // here.
    if (icon) {
        _icon = new OrvuIconView(*icon, 14);
        layout->addWidget(_icon, 0, Qt::AlignVCenter);
    }
    _label->setMaxLines(1);
    _label->setWeight(800);
    _label->setMaximumWidth(kMaxLabelWidth);
    _label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->addWidget(_label, 0, Qt::AlignVCenter);
    setMinimumHeight(28);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setAccessibleName(label);
    // The kind is captured by value, so the function can outlive this constructor.
    const OrvuTokenColor foreground = [kind](const OrvuThemeExtension& t) { return statusStyle(kind, t).foreground; };
    _label->setColor(foreground);
    if (_icon) {
        _icon->setColor(foreground);
    }
}

void OrvuStatusBadge::paintEvent(QPaintEvent*)
{
    const OrvuThemeExtension& t = orvuTheme(this);
    QPainter painter(this);
    paintStatusPanel(painter, rect(), t.radiusSm, _kind, t);
}

} // namespace orvu
