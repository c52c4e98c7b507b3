/*
 * Works out the name, major and email shown for a student from whichever sources have them. Values
 * are trimmed before they are tested, so a blank one counts as missing, and each field ends in a
 * fixed placeholder.
 */
#include "models/profile/student_identity.h"

namespace orvu {

QString resolveStudentEmail(const QString& accountName, const QString& mailDomain)
{
    const QString trimmed = accountName.trimmed();
    const qsizetype at = trimmed.indexOf(QLatin1Char('@'));
    // Only the part before the first @ is kept, in lower case: "Ab12@x" becomes "ab12" and then
    // gets the given domain. "@x" leaves nothing, so the result is empty.
    const QString local = (at < 0 ? trimmed : trimmed.left(at)).toLower();
    if (local.isEmpty()) {
        return {};
    }
    return local + QLatin1Char('@') + mailDomain;
}

StudentIdentity StudentIdentity::from(const std::optional<PortalAccountProfile>& profile,
    const std::optional<QString>& sessionDisplayName, const QString& accountName, const QString& mailDomain)
{
    StudentIdentity identity;
    const QString portalName = profile ? profile->userName.trimmed() : QString();
    const QString sessionName = sessionDisplayName ? sessionDisplayName->trimmed() : QString();
    // The portal's name comes before the session's.
    identity.name = !portalName.isEmpty() ? portalName : !sessionName.isEmpty() ? sessionName : QStringLiteral("学生");
    if (profile) {
        const QString department = profile->department.trimmed();
        identity.major = department.isEmpty() ? profile->subCompany.trimmed() : department;
    }
    if (identity.major.isEmpty()) {
        identity.major = QStringLiteral("--");
    }
    identity.email = resolveStudentEmail(accountName, mailDomain);
    if (identity.email.isEmpty()) {
        identity.email = QStringLiteral("--");
    }
    return identity;
}

QString StudentIdentity::accessibleLabel() const
{
    return QStringLiteral("学生身份，%1，专业 %2，邮箱 %3").arg(name, major, email);
}

} // namespace orvu
