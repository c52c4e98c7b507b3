/*
 * Presents the parts a widget draws itself as accessible children, so that assistive tools can
 * read, focus and press them. A factory finds the widget in a shared address table and wraps it in
 * an interface that asks the source for child counts, hit tests and the focused item. Children are
 * made on first request, registered with Qt under ids kept per item index, and reused until
 * forget() deletes them. They hold no data of their own: name, place, role and state are read from
 * the source at each call. Construction fills the table and destruction empties it, after the
 * children are gone.
 */
#include "widgets/orvu_accessible_items.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QWidget>
#include <QWindow>

namespace orvu {

namespace {

// The widgets whose items are shown, by address: the factory is asked about objects still being
// built or torn down, and a widget's interface may outlive its items while the widget goes.
QHash<const QObject*, const OrvuAccessibleItems*>& shownWidgets()
{
    static QHash<const QObject*, const OrvuAccessibleItems*> widgets;
    return widgets;
}

} // namespace

// One item as assistive tools see it. It lives no longer than the items object that made it, which
// unregisters it when it goes.
class OrvuAccessibleItems::ItemInterface final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    ItemInterface(const OrvuAccessibleItems* items, int index)
        : _items(items)
        , _index(index)
    {
    }

    // Asked anew at each call because the source may drop an item while a tool still holds its
    // interface; the methods that read item details check this first.
    [[nodiscard]] bool isValid() const override { return _items->_source.hasAccessibleItem(_index); }
    [[nodiscard]] QObject* object() const override { return nullptr; }
    [[nodiscard]] QWindow* window() const override
    {
        QWidget* top = _items->_widget->window();
        return top ? top->windowHandle() : nullptr;
    }
    [[nodiscard]] QAccessibleInterface* parent() const override
    {
        return QAccessible::queryAccessibleInterface(_items->_widget);
    }
    [[nodiscard]] QAccessibleInterface* child(int) const override { return nullptr; }
    [[nodiscard]] int childCount() const override { return 0; }
    [[nodiscard]] int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    [[nodiscard]] QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    [[nodiscard]] QString text(QAccessible::Text kind) const override
    {
        if (!isValid()) {
            return {};
        }
        const OrvuAccessibleItem item = _info();
        switch (kind) {
        case QAccessible::Name:
            return item.name;
        case QAccessible::Description:
            return item.description;
        case QAccessible::Help:
            return item.help;
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override { }

    [[nodiscard]] QRect rect() const override
    {
        if (!isValid()) {
            return {};
        }
        const QRect place = _info().rect;
        // The source gives the rectangle in widget coordinates, while Qt expects screen
        // coordinates. Only the corner is mapped: an item at (10, 20) sized 30 by 40, in a widget
        // whose origin is at (100, 200) on screen, is reported at (110, 220) with the same size.
        return { _items->_widget->mapToGlobal(place.topLeft()), place.size() };
    }

    [[nodiscard]] QAccessible::Role role() const override { return isValid() ? _info().role : QAccessible::NoRole; }

    [[nodiscard]] QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        const OrvuAccessibleItem item = _info();
        // This assignment replaces the whole state, so the flags worked out here have to be set
        // after it. For an item that is not actionable, focusable and focused stay as the source
        // gave them.
        state = item.state;
        state.invisible = !_items->_widget->isVisible();
        if (item.actionable) {
            state.focusable = true;
            state.focused = _items->_source.accessibleFocusItem() == _index;
        }
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ActionInterface && _actionable()) {
            // The cast matters because the result is a void pointer: with two base classes, the
            // action part need not lie at the address of this object.
            return static_cast<QAccessibleActionInterface*>(this);
        }
        return nullptr;
    }

    [[nodiscard]] QStringList actionNames() const override
    {
        if (!_actionable()) {
            return {};
        }
        return { pressAction(), setFocusAction() };
    }

    void doAction(const QString& action) override
    {
        if (!_actionable()) {
            return;
        }
        // Either may replace the items, and this with them: nothing is read after it.
        if (action == pressAction()) {
            _items->_source.pressAccessibleItem(_index);
        } else if (action == setFocusAction()) {
            _items->_source.focusAccessibleItem(_index);
        }
    }

    [[nodiscard]] QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    [[nodiscard]] OrvuAccessibleItem _info() const { return _items->_source.accessibleItemInfo(_index); }
    [[nodiscard]] bool _actionable() const { return isValid() && _info().actionable; }

    const OrvuAccessibleItems* _items;
    int _index;
};

// The widget for assistive tools: its items are its children. Once the items object is gone (the
// widget is being torn down) it has none.
class OrvuAccessibleItems::WidgetInterface final : public QAccessibleWidget {
public:
    WidgetInterface(QWidget* widget, QAccessible::Role role)
        : QAccessibleWidget(widget, role)
    {
    }

    [[nodiscard]] int childCount() const override
    {
        const OrvuAccessibleItems* items = _items();
        return items ? items->_source.accessibleChildCount() : 0;
    }

    [[nodiscard]] QAccessibleInterface* child(int index) const override
    {
        const OrvuAccessibleItems* items = _items();
        if (!items || index < 0 || index >= items->_source.accessibleChildCount()) {
            return nullptr;
        }
        // A child's position and its item index are separate numberings. If the source maps
        // position 0 to item 3, child(0) returns the interface of item 3.
        return items->item(items->_source.accessibleChildItem(index));
    }

    [[nodiscard]] int indexOfChild(const QAccessibleInterface* child) const override
    {
        const int count = childCount();
        for (int i = 0; i < count; ++i) {
            // Comparing pointers works because item() returns the same registered interface for an
            // index until forget() is called. The search also creates the interfaces of the
            // children it passes.
            if (this->child(i) == child) {
                return i;
            }
        }
        return -1;
    }

    [[nodiscard]] QAccessibleInterface* childAt(int x, int y) const override
    {
        const OrvuAccessibleItems* items = _items();
        if (!items) {
            return nullptr;
        }
        // A point that hits no item needs no branch here, as item() answers null for any index the
        // source does not recognise.
        return items->item(items->_source.accessibleItemAt(widget()->mapFromGlobal(QPoint(x, y))));
    }

    [[nodiscard]] QAccessibleInterface* focusChild() const override
    {
        const OrvuAccessibleItems* items = _items();
        return items ? items->item(items->_source.accessibleFocusItem()) : nullptr;
    }

private:
    [[nodiscard]] const OrvuAccessibleItems* _items() const { return shownWidgets().value(object()); }
};

// Null for an unlisted object lets Qt go on to the other installed factories.
QAccessibleInterface* OrvuAccessibleItems::_factory(const QString&, QObject* object)
{
    const OrvuAccessibleItems* items = object ? shownWidgets().value(object) : nullptr;
    return items ? new WidgetInterface(items->_widget, items->_role) : nullptr;
}

OrvuAccessibleItems::OrvuAccessibleItems(QWidget* widget, QAccessible::Role role, Source& source)
    : _widget(widget)
    , _role(role)
    , _source(source)
{
    static const bool installed = [] {
        QAccessible::installFactory(_factory);
        return true;
    }();
    (void)installed;
    // Has to happen before Qt is first asked for this widget's interface, because Qt keeps the one
    // it gets then and would not consult the factory again.
    shownWidgets().insert(widget, this);
}

OrvuAccessibleItems::~OrvuAccessibleItems()
{
    // The item interfaces read through this object and its source, so they are deleted while both
    // can still be used.
    forget();
    shownWidgets().remove(_widget);
}

// The source has to refuse negative indexes in hasAccessibleItem(), since an accepted index is
// used directly as a position in the id list.
QAccessibleInterface* OrvuAccessibleItems::item(int index) const
{
    if (!_source.hasAccessibleItem(index)) {
        return nullptr;
    }
    // Zero marks an item without an interface yet. With two ids stored, asking for item 5 grows
    // the list to six, and items 2 to 4 stay zero until they are requested.
    if (_ids.size() <= index) {
        _ids.resize(index + 1, 0);
    }
    QAccessible::Id& id = _ids[index];
    if (id == 0) {
        // Registering hands the interface to Qt, which then owns it; that is why it is released
        // through its id and not with delete.
        id = QAccessible::registerAccessibleInterface(new ItemInterface(this, index));
    }
    return QAccessible::accessibleInterface(id);
}

// Pointers obtained from item() earlier are invalid after this. The next request for an index
// builds and registers a new interface under a new id.
void OrvuAccessibleItems::forget()
{
    for (const QAccessible::Id id : std::as_const(_ids)) {
        if (id != 0) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }
    _ids.clear();
}

} // namespace orvu
