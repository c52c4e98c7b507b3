/*
 * Holds one action centred without margins in a fixed-policy widget, whose minimum side is the
 * theme's touch target.
 */
#include "widgets/orvu_action_slot.h"

#include "theme/orvu_theme.h"

#include <QHBoxLayout>

namespace orvu {

OrvuActionSlot::OrvuActionSlot(QWidget* action, QWidget* parent)
    : QWidget(parent)
    , _action(action)
{
    setObjectName(QStringLiteral("orvu-action-slot"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(action, 0, Qt::AlignCenter);
    // Read once here, so a later theme change does not resize the slot.
    const int min = int(orvuTheme(parent).minTouchTarget);
    setMinimumSize(min, min);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

} // namespace orvu
