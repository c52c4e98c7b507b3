#include "widgets/orvu_navigator.h"

#include <QApplication>
#include <QResizeEvent>

#include <algorithm>

namespace orvu {

OrvuNavigator::OrvuNavigator(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("orvu-navigator"));
}

OrvuNavigator::~OrvuNavigator()
{
    // Anyone still waiting on a route learns that it ended without a result.
    for (auto& route : _routes) {
        route.result.complete(QVariant());
    }
}

void OrvuNavigator::setRootPage(QWidget* page)
{
    if (_root) {
        _root->deleteLater();
    }
    _root = page;
    if (page) {
        page->setParent(this);
        page->setGeometry(rect());
        page->lower();
    }
    _showTopPage();
}

QCoro::Task<QVariant> OrvuNavigator::push(QWidget* page) { return _pushRoute(page, false); }

QCoro::Task<QVariant> OrvuNavigator::pushModal(QWidget* route) { return _pushRoute(route, true); }

QCoro::Task<QVariant> OrvuNavigator::_pushRoute(QWidget* widget, bool modal)
{
    if (!widget) {
        Completer<QVariant> none;
        none.complete(QVariant());
        return none.future();
    }
    // A route whose widget is deleted without a pop ends without a result.
    connect(widget, &QObject::destroyed, this,
        [this] { QMetaObject::invokeMethod(this, &OrvuNavigator::_dropDeletedRoutes, Qt::QueuedConnection); });
    Route route;
    route.widget = widget;
    route.modal = modal;
    route.focusBefore = QApplication::focusWidget();
    Completer<QVariant> result = route.result;
    widget->setParent(this);
    widget->setGeometry(rect());
    _routes.push_back(std::move(route));
    _showTopPage();
    widget->show();
    _restack();
    if (modal) {
        _focusTopModal();
    } else {
        _focusTopPage(nullptr);
    }
    Q_EMIT routesChanged();
    return result.future();
}

bool OrvuNavigator::pop(const QVariant& result)
{
    if (_routes.empty()) {
        return false;
    }
    Route route = std::move(_routes.back());
    _routes.pop_back();
    if (route.widget) {
        route.widget->hide();
        route.widget->deleteLater();
    }
    _showTopPage();
    if (route.modal && route.focusBefore && route.focusBefore->isVisible()) {
        route.focusBefore->setFocus(Qt::OtherFocusReason);
    } else if (!route.modal) {
        _focusTopPage(route.focusBefore);
    }
    route.result.complete(result);
    Q_EMIT routesChanged();
    return true;
}

bool OrvuNavigator::popRoute(QWidget* widget, const QVariant& result)
{
    auto it = std::find_if(_routes.begin(), _routes.end(), [widget](const Route& r) { return r.widget == widget; });
    if (it == _routes.end()) {
        return false;
    }
    while (topRoute() != widget) {
        pop();
    }
    return pop(result);
}

void OrvuNavigator::_dropDeletedRoutes()
{
    std::vector<Completer<QVariant>> ended;
    for (auto it = _routes.begin(); it != _routes.end();) {
        if (it->widget) {
            ++it;
            continue;
        }
        ended.push_back(it->result);
        it = _routes.erase(it);
    }
    if (ended.empty()) {
        return;
    }
    _showTopPage();
    for (auto& result : ended) {
        result.complete(QVariant());
    }
    Q_EMIT routesChanged();
}

QWidget* OrvuNavigator::topRoute() const { return _routes.empty() ? nullptr : _routes.back().widget.data(); }

QWidget* OrvuNavigator::currentPage() const
{
    for (auto it = _routes.rbegin(); it != _routes.rend(); ++it) {
        if (!it->modal) {
            return it->widget;
        }
    }
    return _root;
}

void OrvuNavigator::_showTopPage()
{
    // Only the top page is shown: covered pages keep their state but take no focus or paint time.
    QWidget* top = currentPage();
    if (_root) {
        _root->setVisible(_root == top);
    }
    for (auto& route : _routes) {
        if (!route.modal && route.widget) {
            route.widget->setVisible(route.widget == top);
        }
    }
}

void OrvuNavigator::insertOverlay(QWidget* entry, OrvuOverlayLayer layer, bool fill)
{
    entry->setParent(this);
    if (fill) {
        entry->setGeometry(rect());
    }
    _entries.push_back({ entry, layer, fill });
    entry->show();
    _restack();
}

std::vector<QWidget*> OrvuNavigator::overlayEntries(OrvuOverlayLayer layer) const
{
    std::vector<QWidget*> result;
    for (const auto& e : _entries) {
        if (e.widget && e.layer == layer) {
            result.push_back(e.widget);
        }
    }
    return result;
}

void OrvuNavigator::_restack()
{
    std::erase_if(_entries, [](const Entry& e) { return !e.widget; });
    for (auto& route : _routes) {
        if (route.modal && route.widget) {
            route.widget->raise();
        }
    }
    std::stable_sort(
        _entries.begin(), _entries.end(), [](const Entry& a, const Entry& b) { return int(a.layer) < int(b.layer); });
    for (auto& e : _entries) {
        if (e.layer != OrvuOverlayLayer::modal) {
            e.widget->raise();
        }
    }
}

void OrvuNavigator::_focusTopModal()
{
    // A navigator under a cover (hidden or disabled) leaves the focus where it is; the modal gets it
    // when the navigator can be used again.
    if (_routes.empty() || !_routes.back().modal || !_routes.back().widget || !isVisible() || !isEnabled()) {
        return;
    }
    QWidget* modal = _routes.back().widget;
    QWidget* focus = QApplication::focusWidget();
    if (focus && (focus == modal || modal->isAncestorOf(focus))) {
        return;
    }
    modal->setFocus(Qt::OtherFocusReason);
}

void OrvuNavigator::_focusTopPage(QWidget* preferred)
{
    // The page that was left is hidden, but Qt leaves the focus on its control when no shown widget
    // follows it in the chain yet: the keys would reach a page nobody sees (Enter on the entry that
    // opened this page would open it again). The focus goes to the page now on top, or back to the
    // control that opened the page that closed.
    QWidget* top = currentPage();
    if (!top || !isVisible()) {
        return;
    }
    QWidget* focus = QApplication::focusWidget();
    const bool stray
        = !focus || !focus->isVisible() || (isAncestorOf(focus) && focus != top && !top->isAncestorOf(focus));
    if (!stray) {
        return;
    }
    if (preferred && preferred->isVisible() && top->isAncestorOf(preferred)) {
        preferred->setFocus(Qt::OtherFocusReason);
    } else {
        top->setFocus(Qt::OtherFocusReason);
    }
}

void OrvuNavigator::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    _focusTopModal();
}

void OrvuNavigator::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        _focusTopModal();
    }
}

void OrvuNavigator::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QRect area = rect();
    if (_root) {
        _root->setGeometry(area);
    }
    for (auto& route : _routes) {
        if (route.widget) {
            route.widget->setGeometry(area);
        }
    }
    for (auto& e : _entries) {
        if (e.widget && e.fill) {
            e.widget->setGeometry(area);
        }
    }
}

OrvuNavigator* OrvuNavigator::of(const QWidget* context)
{
    for (QWidget* w = const_cast<QWidget*>(context); w; w = w->parentWidget()) {
        if (auto* nav = qobject_cast<OrvuNavigator*>(w)) {
            return nav;
        }
    }
    return nullptr;
}

OrvuNavigator* OrvuNavigator::rootOf(const QWidget* context)
{
    OrvuNavigator* found = nullptr;
    for (QWidget* w = const_cast<QWidget*>(context); w; w = w->parentWidget()) {
        if (auto* nav = qobject_cast<OrvuNavigator*>(w)) {
            found = nav;
        }
    }
    return found;
}

} // namespace orvu
