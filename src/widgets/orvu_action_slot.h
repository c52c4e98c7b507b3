#pragma once

#include <QWidget>

namespace orvu {

// The slot an action sits in (headers, notices, state panels): at least the minimum touch target
// wide and high, the action centred in it.
class OrvuActionSlot : public QWidget {
    Q_OBJECT
public:
    explicit OrvuActionSlot(QWidget* action, QWidget* parent = nullptr);
    [[nodiscard]] QWidget* action() const { return _action; }

private:
    QWidget* _action;
};

} // namespace orvu
