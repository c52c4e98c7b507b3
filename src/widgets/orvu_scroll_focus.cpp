#include "widgets/orvu_scroll_focus.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QScrollArea>

namespace orvu {

namespace {

const char* const kFollowsTabFocus = "orvuFollowsTabFocus";

// Qt scrolls a control into view only when Tab moves between controls inside the area; the focus
// that comes in from outside it (a navigation bar, a field above the list) would land out of view.
class TabFocusFollower : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::FocusIn || !watched->isWidgetType()) {
            return false;
        }
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason) {
            return false;
        }
        auto* focused = static_cast<QWidget*>(watched);
        for (QWidget* ancestor = focused->parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
            auto* area = qobject_cast<QScrollArea*>(ancestor);
            if (area && area->property(kFollowsTabFocus).toBool() && area->widget()
                && area->widget()->isAncestorOf(focused)) {
                area->ensureWidgetVisible(focused);
            }
        }
        return false;
    }
};

} // namespace

void leaveTabStopsToContent(QAbstractScrollArea* area)
{
    area->setFocusPolicy(Qt::NoFocus);
    if (!qobject_cast<QScrollArea*>(area)) {
        return;
    }
    area->setProperty(kFollowsTabFocus, true);
    static QObject* follower = [] {
        QCoreApplication* app = QCoreApplication::instance();
        auto* filter = new TabFocusFollower(app);
        app->installEventFilter(filter);
        return filter;
    }();
    Q_UNUSED(follower);
}

} // namespace orvu
