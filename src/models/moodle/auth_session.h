#pragma once

#include <QString>
#include <QtGlobal>

namespace orvu {

// The result of a learning-site sign-in.
struct AuthSession {
    QString token;
    QString displayName;
    qint64 userId = 0;

    bool operator==(const AuthSession&) const = default;
};

} // namespace orvu
