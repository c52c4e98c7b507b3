#include "widgets/orvu_accessibility.h"

#include <QAccessibleWidget>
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

QAccessibleInterface* factory(const QString&, QObject* object)
{
    if (!object || !object->isWidgetType() || !object->property(kRoleProperty).isValid()) {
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
