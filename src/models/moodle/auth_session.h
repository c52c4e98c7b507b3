#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace orvu {

// The result of a learning-site sign-in.
struct AuthSession {
    QString token;
    QString displayName;
    qint64 userId = 0;
    // The web-service functions the token may call, as the site's info lists them (empty when the
    // site lists none).
    QStringList siteFunctions;

    bool operator==(const AuthSession&) const = default;
};

} // namespace orvu
