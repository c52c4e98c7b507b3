#pragma once

#include "models/unisys/portal_account_profile.h"

#include <QString>

#include <optional>

namespace orvu {

// What the profile card says about the signed-in student, from what the session knows.
struct StudentIdentity {
    QString name;
    QString major;
    QString email;

    // Name: the portal's user name, else the session's display name, else "学生". Major: the
    // portal's department, else its sub-company, else "--". E-mail: resolveStudentEmail, "--" when
    // empty.
    [[nodiscard]] static StudentIdentity from(const std::optional<PortalAccountProfile>& profile,
        const std::optional<QString>& sessionDisplayName, const QString& accountName, const QString& mailDomain);
    // "学生身份，<name>，专业 <major>，邮箱 <email>"
    [[nodiscard]] QString accessibleLabel() const;
};

// The school address of an account name: its trimmed part before the first "@", lower-cased, at
// the university's mail domain; empty when that part is empty.
[[nodiscard]] QString resolveStudentEmail(const QString& accountName, const QString& mailDomain);

} // namespace orvu
