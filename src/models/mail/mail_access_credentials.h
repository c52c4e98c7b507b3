#pragma once

#include <QString>

namespace orvu {

// The mail sign-in of the signed-in user: the university account's user id and password, with the
// address in the university mail domain. The session controller is its only producer.
struct MailAccessCredentials {
    QString userId;
    QString email;
    QString password;

    // The user id is trimmed and cut at its first "@"; the address uses the configured mail domain.
    [[nodiscard]] static MailAccessCredentials fromUserId(const QString& userId, const QString& password);

    bool operator==(const MailAccessCredentials&) const = default;
};

} // namespace orvu
