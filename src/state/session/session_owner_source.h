#pragma once

#include <QObject>
#include <QString>

namespace orvu {

// What per-account controllers follow of the session: whether someone is signed in and the
// account name typed at sign-in (the owner of every per-account store). The session controller
// implements it and emits changed() on every change of its state.
class SessionOwnerSource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    [[nodiscard]] virtual bool isLoggedIn() const = 0;
    // Empty when there is none.
    [[nodiscard]] virtual QString username() const = 0;

Q_SIGNALS:
    void changed();
};

} // namespace orvu
