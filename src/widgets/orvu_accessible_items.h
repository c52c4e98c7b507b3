#pragma once

#include <QAccessible>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

class QWidget;

namespace orvu {

// What assistive technology reads of one item a widget paints itself.
struct OrvuAccessibleItem {
    // Where it is, in the widget.
    QRect rect;
    QString name;
    QString description;
    QString help;
    QAccessible::Role role = QAccessible::StaticText;
    // The item's own states (hot-tracked, pressed); visibility and focus are added from the widget.
    QAccessible::State state;
    // It can be pressed and take the keyboard focus.
    bool actionable = false;
};

// Gives a widget that paints its items itself (far too many to build as widgets) one accessible
// child per item. Each item gets one interface, made when first asked for and kept until the items
// are replaced or this goes, so assistive tools see the same object for an item all along. The
// widget keeps this as its last member, so it goes while what its Source reads is still there.
class OrvuAccessibleItems {
public:
    // The widget's side: which items are children, and what each one is.
    class Source {
    public:
        [[nodiscard]] virtual int accessibleChildCount() const = 0;
        // The item shown as a child, by the child's place among them.
        [[nodiscard]] virtual int accessibleChildItem(int child) const { return child; }
        [[nodiscard]] virtual bool hasAccessibleItem(int item) const = 0;
        [[nodiscard]] virtual OrvuAccessibleItem accessibleItemInfo(int item) const = 0;
        // The item found under a point of the widget; -1 for none.
        [[nodiscard]] virtual int accessibleItemAt(const QPoint& point) const = 0;
        // The item with the keyboard focus while the widget has it; -1 otherwise.
        [[nodiscard]] virtual int accessibleFocusItem() const = 0;
        virtual void pressAccessibleItem(int item) = 0;
        virtual void focusAccessibleItem(int item) = 0;

    protected:
        ~Source() = default;
    };

    // role: the widget's own, as the holder of the items.
    OrvuAccessibleItems(QWidget* widget, QAccessible::Role role, Source& source);
    ~OrvuAccessibleItems();
    OrvuAccessibleItems(const OrvuAccessibleItems&) = delete;
    OrvuAccessibleItems& operator=(const OrvuAccessibleItems&) = delete;

    // The item's interface; none for one the source does not have.
    [[nodiscard]] QAccessibleInterface* item(int index) const;
    // The items were replaced: their interfaces go, and asking again gives new ones.
    void forget();

private:
    class ItemInterface;
    class WidgetInterface;
    static QAccessibleInterface* _factory(const QString& className, QObject* object);

    QWidget* _widget;
    QAccessible::Role _role;
    Source& _source;
    mutable QList<QAccessible::Id> _ids;
};

} // namespace orvu
