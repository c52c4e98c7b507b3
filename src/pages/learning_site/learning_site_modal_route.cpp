#include "pages/learning_site/learning_site_modal_route.h"

#include "widgets/orvu_adaptive_modal.h"

#include <QKeyEvent>

namespace orvu {

LearningSiteModalRoute::LearningSiteModalRoute(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

void LearningSiteModalRoute::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool LearningSiteModalRoute::focusNextPrevChild(bool next) { return cycleFocusWithin(this, next); }

} // namespace orvu
