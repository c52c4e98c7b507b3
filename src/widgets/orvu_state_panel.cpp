/*
 * Stacks a leading view, a title and, where given, a message and an action in a column, and puts
 * that column into a surface card that fills the panel. The gaps come from the theme and are added
 * only together with the part they precede. centredStatePanel() then places such a panel in the
 * middle of a larger area.
 */
#include "widgets/orvu_state_panel.h"

#include "theme/orvu_theme.h"
#include "widgets/orvu_action_slot.h"
#include "widgets/orvu_key_activation.h"
#include "widgets/orvu_surface_card.h"
#include "widgets/orvu_text.h"

#include <QAbstractButton>
#include <QVBoxLayout>

namespace orvu {

OrvuStatePanel::OrvuStatePanel(
    QWidget* leading, const QString& title, const QString& message, QWidget* action, QWidget* parent)
    : QWidget(parent)
    , _leading(leading)
    , _title(new OrvuText(title, OrvuTextRole::titleSmall))
    , _action(action)
{
    const OrvuThemeExtension& t = orvuTheme(parent);
    // Has no parent until the card below takes it as its child.
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(leading, 0, Qt::AlignHCenter);
    layout->addSpacing(int(t.spaceMd));
    _title->setMaxLines(2);
    _title->setAlignment(Qt::AlignHCenter);
    // The texts ask for no width of their own and wrap within what the panel gets, so a long title
    // can't widen it.
    _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(_title);
    // An empty message adds neither a text nor a gap, and _message stays null.
    if (!message.isEmpty()) {
        _message = new OrvuText(message, OrvuTextRole::bodyMedium);
        _message->setMaxLines(4);
        _message->setAlignment(Qt::AlignHCenter);
        _message->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        layout->addSpacing(int(t.spaceSm));
        layout->addWidget(_message);
    }
    if (action) {
        // The panel's way out ("重试" and the like) is pressed by Enter too, not by Space alone.
        if (auto* button = qobject_cast<QAbstractButton*>(action)) {
            activateOnEnter(button);
        }
        // findChildren() leaves out the action itself, hence the separate check above. Only
        // buttons that exist by now are covered.
        for (QAbstractButton* button : action->findChildren<QAbstractButton*>()) {
            activateOnEnter(button);
        }
        layout->addSpacing(int(t.spaceLg));
        layout->addWidget(new OrvuActionSlot(action, column), 0, Qt::AlignHCenter);
    }
    const int xl = int(t.spaceXl);
    _card = new OrvuSurfaceCard(column, { .padding = QMargins(xl, xl, xl, xl) });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(_card);
    // The panel never grows taller than its content asks for, so spare height stays outside the
    // card.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    setAccessibleName(message.isEmpty() ? title : title + QLatin1Char(' ') + message);
}

QWidget* centredStatePanel(QWidget* panel, QWidget* parent, const QString& objectName)
{
    // Needed because the centred panel gets only the width it asks for, and its texts ask for
    // none.
    panel->setMinimumWidth(320);
    auto* holder = new QWidget(parent);
    holder->setObjectName(objectName);
    auto* layout = new QVBoxLayout(holder);
    layout->addStretch();
    layout->addWidget(panel, 0, Qt::AlignCenter);
    layout->addStretch();
    return holder;
}

} // namespace orvu
