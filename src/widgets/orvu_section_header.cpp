/*
 * Builds one row in which the title takes the width left over by the optional action, with
 * vertical margins and spacing from the theme.
 */
#include "widgets/orvu_section_header.h"

#include "theme/orvu_theme.h"
#include "widgets/orvu_accessibility.h"
#include "widgets/orvu_action_slot.h"
#include "widgets/orvu_text.h"

#include <QHBoxLayout>

namespace orvu {

OrvuSectionHeader::OrvuSectionHeader(const QString& title, QWidget* action, QWidget* parent)
    : QWidget(parent)
    , _title(new OrvuText(title, OrvuTextRole::titleSmall))
{
    const OrvuThemeExtension& t = orvuTheme(parent);
    auto* layout = new QHBoxLayout(this);
    const int sm = int(t.spaceSm);
    layout->setContentsMargins(0, sm, 0, sm);
    layout->setSpacing(sm);
    _title->setMaxLines(1);
    // The text's own width is ignored, so a long title is cut short instead of widening the
    // header.
    _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(_title, 1, Qt::AlignVCenter);
    if (action) {
        layout->addWidget(new OrvuActionSlot(action, this), 0, Qt::AlignRight | Qt::AlignVCenter);
    }
    setAccessibleRole(this, QAccessible::Heading);
    // The whole title, even where the visible one is cut.
    setAccessibleName(title);
}

} // namespace orvu
