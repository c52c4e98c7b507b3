#include "widgets/orvu_accessible_items.h"

#include <QAccessible>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

namespace orvu {
namespace {

// A row of painted 20x20 squares, each a named button.
class Strip : public QWidget, private OrvuAccessibleItems::Source {
public:
    explicit Strip(QStringList names)
        : _names(std::move(names))
        , _accessibleItems(this, QAccessible::Grouping, *this)
    {
        resize(200, 20);
    }

    void setNames(QStringList names)
    {
        _accessibleItems.forget();
        _names = std::move(names);
    }
    [[nodiscard]] QAccessibleInterface* accessibleItem(int index) const { return _accessibleItems.item(index); }

private:
    [[nodiscard]] int accessibleChildCount() const override { return int(_names.size()); }
    [[nodiscard]] bool hasAccessibleItem(int index) const override { return index >= 0 && index < _names.size(); }
    [[nodiscard]] OrvuAccessibleItem accessibleItemInfo(int index) const override
    {
        OrvuAccessibleItem item;
        item.rect = QRect(index * 20, 0, 20, 20);
        item.name = _names[index];
        item.role = QAccessible::Button;
        item.actionable = true;
        return item;
    }
    [[nodiscard]] int accessibleItemAt(const QPoint& point) const override
    {
        const int index = point.x() / 20;
        return point.y() >= 0 && point.y() < 20 && hasAccessibleItem(index) ? index : -1;
    }
    [[nodiscard]] int accessibleFocusItem() const override { return _names.isEmpty() ? -1 : 0; }
    void pressAccessibleItem(int) override { }
    void focusAccessibleItem(int) override { }

    QStringList _names;
    OrvuAccessibleItems _accessibleItems;
};

// New items get new interfaces: a tool holding an old one finds it gone instead of reading
// whatever item came to stand at its place.
TEST(AccessibleItems, ReplacedItemsLoseTheirInterfaces)
{
    Strip strip({ QStringLiteral("周一"), QStringLiteral("周二") });
    QAccessibleInterface* group = QAccessible::queryAccessibleInterface(&strip);
    ASSERT_TRUE(group);
    ASSERT_EQ(group->childCount(), 2);
    QAccessibleInterface* first = group->child(0);
    ASSERT_TRUE(first && first->isValid());
    EXPECT_EQ(group->child(0), first) << "one object per item";
    EXPECT_EQ(strip.accessibleItem(0), first);
    const QAccessible::Id oldFirst = QAccessible::uniqueId(first);
    const QAccessible::Id oldSecond = QAccessible::uniqueId(group->child(1));

    strip.setNames({ QStringLiteral("周三") });
    EXPECT_FALSE(QAccessible::accessibleInterface(oldFirst));
    EXPECT_FALSE(QAccessible::accessibleInterface(oldSecond));
    ASSERT_EQ(group->childCount(), 1);
    QAccessibleInterface* replaced = group->child(0);
    ASSERT_TRUE(replaced && replaced->isValid());
    EXPECT_NE(QAccessible::uniqueId(replaced), oldFirst);
    EXPECT_EQ(replaced->text(QAccessible::Name), QStringLiteral("周三"));
    EXPECT_EQ(replaced->parent(), group);
    EXPECT_FALSE(group->child(1));
    EXPECT_FALSE(strip.accessibleItem(1));
}

// The widget's own interface is asked about it while Qt tears the widget down (focus and hide
// notices), when its items are already gone: it must answer without reading them, and no item
// interface may stay registered after it.
TEST(AccessibleItems, AWidgetTornDownKeepsNoItemsAndReadsNoneOfThem)
{
    auto* strip = new Strip({ QStringLiteral("周一"), QStringLiteral("周二") });
    QAccessibleInterface* group = QAccessible::queryAccessibleInterface(strip);
    ASSERT_TRUE(group);
    QList<QAccessible::Id> ids;
    for (int i = 0; i < group->childCount(); ++i) {
        ids.append(QAccessible::uniqueId(group->child(i)));
    }
    ASSERT_EQ(ids.size(), 2);
    ASSERT_TRUE(group->focusChild());

    struct Seen {
        int children = -1;
        bool anyChild = true;
    } seen;
    // A child object goes after the strip's own members, inside the widget's teardown.
    auto* child = new QObject(strip);
    QObject::connect(child, &QObject::destroyed, [strip, &seen] {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(strip);
        seen.children = iface ? iface->childCount() : 0;
        seen.anyChild = iface && (iface->child(0) || iface->focusChild() || iface->childAt(5, 5));
    });
    delete strip;
    EXPECT_EQ(seen.children, 0);
    EXPECT_FALSE(seen.anyChild);
    for (const QAccessible::Id id : ids) {
        EXPECT_FALSE(QAccessible::accessibleInterface(id));
    }
}

} // namespace
} // namespace orvu
