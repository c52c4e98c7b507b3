/*
 * Places a muted label beside a bold value and gives the row one accessible name made of both
 * texts.
 */
#include "pages/profile/info_row.h"

#include "widgets/orvu_text.h"

#include <QHBoxLayout>

namespace orvu {

InfoRow::InfoRow(const QString& label, const QString& value, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* name = new OrvuText(label, OrvuTextRole::labelLarge, this);
    name->setMaxLines(1);
    name->setFixedWidth(92);
    name->setColor(tokenColor(&OrvuThemeExtension::textMuted));
    row->addWidget(name, 0, Qt::AlignTop);
    _value = new OrvuText(value, OrvuTextRole::bodyMedium, this);
    _value->setMaxLines(2);
    _value->setWeight(700);
    _value->setColor(tokenColor(&OrvuThemeExtension::textPrimary));
    // The stretch gives the value what the label and the gap leave: in a row 300 wide, 300 - 92 -
    // 12 = 196.
    row->addWidget(_value, 1, Qt::AlignTop);
    setAccessibleName(label + QStringLiteral("：") + value);
}

} // namespace orvu
