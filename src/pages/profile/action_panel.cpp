/*
 * Stacks the given rows in one column with hairlines between them, puts the column in a surface
 * card and insets that card from the panel's sides.
 */
#include "pages/profile/action_panel.h"

#include "theme/orvu_theme.h"
#include "widgets/orvu_color_fill.h"
#include "widgets/orvu_surface_card.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace orvu {

ActionPanel::ActionPanel(const QList<QWidget*>& tiles, QWidget* parent)
    : QWidget(parent)
    , _tiles(tiles)
{
    setObjectName(QStringLiteral("action-panel"));
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (qsizetype i = 0; i < tiles.size(); ++i) {
        // The line goes in front of each row but the first: three rows get two lines, one row or
        // none gets no line.
        if (i > 0) {
            auto* divider = new QWidget(column);
            auto* line = new QHBoxLayout(divider);
            // The column has no margins, so the wrapper indents the line: 400 wide leaves 400 - 56
            // - 16 = 328.
            line->setContentsMargins(56, 0, 16, 0);
            auto* fill = new OrvuColorFill(tokenColor(&OrvuThemeExtension::border), 0, divider);
            fill->setFixedHeight(1);
            line->addWidget(fill);
            divider->setFixedHeight(1);
            layout->addWidget(divider);
        }
        layout->addWidget(tiles.at(i));
    }
    auto* card = new OrvuSurfaceCard(column, { .padding = QMargins(0, 0, 0, 0) });
    card->setMaximumWidth(kMaxWidth);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(16, 0, 16, 0);
    outer->addWidget(card);
}

} // namespace orvu
