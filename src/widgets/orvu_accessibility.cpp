#include "widgets/orvu_accessibility.h"

#include <QAccessibleWidget>
#include <QSet>
#include <QVariant>
#include <QWidget>

namespace orvu {

namespace {

constexpr const char* kRoleProperty = "orvuAccessibleRole";

// Reads the role at every call, so a widget may change it later (a card that becomes tappable).
class RoleAccessible final : public QAccessibleWidget {
public:
    explicit RoleAccessible(QWidget* widget)
        : QAccessibleWidget(widget)
    {
    }
    [[nodiscard]] QAccessible::Role role() const override
    {
        const QVariant role = object()->property(kRoleProperty);
        return role.isValid() ? QAccessible::Role(role.toInt()) : QAccessibleWidget::role();
    }
};

// The widgets given a role. The factory is asked about every object, some of them still being
// built or torn down (the web engine asks as its items take focus), so it compares addresses
// instead of calling into an object that may not be whole.
QSet<const QObject*>& roleWidgets()
{
    static QSet<const QObject*> widgets;
    return widgets;
}

QAccessibleInterface* factory(const QString&, QObject* object)
{
    if (!object || !roleWidgets().contains(object)) {
        return nullptr;
    }
    return new RoleAccessible(static_cast<QWidget*>(object));
}

void installFactory()
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

} // namespace

void setAccessibleRole(QWidget* widget, QAccessible::Role role)
{
    installFactory();
    if (!roleWidgets().contains(widget)) {
        roleWidgets().insert(widget);
        QObject::connect(widget, &QObject::destroyed, [widget] { roleWidgets().remove(widget); });
    }
    widget->setProperty(kRoleProperty, int(role));
    // Setting a name or description first can already have made the widget's default interface,
    // which Qt keeps: replace it with one that knows the role.
    QAccessibleInterface* current = QAccessible::queryAccessibleInterface(widget);
    if (current && !dynamic_cast<RoleAccessible*>(current)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(current));
    }
}

void announce(QWidget* widget)
{
    QAccessibleEvent event(widget, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}

} // namespace orvu
