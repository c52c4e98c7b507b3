#include "pages/learning_site/learning_site_focus_keeper.h"

#include <QApplication>

namespace orvu {

namespace {

bool canTakeFocus(QWidget* widget, QWidget* page)
{
    return widget->isEnabled() && widget->isVisibleTo(page) && (widget->focusPolicy() & Qt::TabFocus);
}

bool restore(QWidget* page, QWidget* old, const QString& name)
{
    QWidget* twin = nullptr;
    const QList<QWidget*> named = page->findChildren<QWidget*>(name);
    for (QWidget* widget : named) {
        if (widget == old || !canTakeFocus(widget, page)) {
            continue;
        }
        if (twin) {
            // Two of that name: no telling which was meant.
            return true;
        }
        twin = widget;
    }
    if (!twin && old && canTakeFocus(old, page)) {
        twin = old;
    }
    if (twin) {
        twin->setFocus(Qt::OtherFocusReason);
    }
    return twin != nullptr;
}

} // namespace

LearningSiteFocusKeeper::LearningSiteFocusKeeper(QWidget* page)
    : _page(page)
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !page->isAncestorOf(focus) || focus->objectName().isEmpty()) {
        return;
    }
    _old = focus;
    _name = focus->objectName();
    // Hiding a focused control would send the focus on to whatever follows it, out of the page.
    page->setFocus(Qt::OtherFocusReason);
}

LearningSiteFocusKeeper::~LearningSiteFocusKeeper()
{
    if (!_page || _name.isEmpty() || QApplication::focusWidget() != _page.data() || restore(_page, _old, _name)) {
        return;
    }
    // Controls added to a shown page show a moment later: their twin is looked for then.
    QMetaObject::invokeMethod(
        _page.data(),
        [page = _page, old = _old, name = _name] {
            if (page && QApplication::focusWidget() == page.data()) {
                restore(page, old, name);
            }
        },
        Qt::QueuedConnection);
}

} // namespace orvu
