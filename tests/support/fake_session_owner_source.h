/*
 * Keeps the login state in two fields that signIn and signOut update together before they emit
 * changed.
 */
#pragma once

#include "state/session/session_owner_source.h"

namespace orvu::test {

// A session that tests sign in and out by hand.
class FakeSessionOwnerSource final : public SessionOwnerSource {
    Q_OBJECT

public:
    using SessionOwnerSource::SessionOwnerSource;

    [[nodiscard]] bool isLoggedIn() const override { return _loggedIn; }
    [[nodiscard]] QString username() const override { return _username; }

    void signIn(const QString& username)
    {
        _loggedIn = true;
        _username = username;
        // Emitted last, so a directly connected slot reads the new state; signing in twice emits
        // twice.
        Q_EMIT changed();
    }
    void signOut()
    {
        _loggedIn = false;
        _username.clear();
        Q_EMIT changed();
    }

private:
    bool _loggedIn = false;
    QString _username;
};

} // namespace orvu::test
