#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>

class QWidget;

namespace orvu {

class AppSessionController;

// Opens mail to an address found in the directory, from the page that asked.
using DirectoryComposeCallback = std::function<void(QWidget* context, const QString& address)>;

inline const QString kDirectoryComposeSignInFirst = QStringLiteral("请先登录后再写邮件");

// Needs the signed-in user's mail credentials; without them a warning says to sign in first.
[[nodiscard]] QCoro::Task<> openDirectoryComposeEmail(QWidget* context, AppSessionController* session, QString address);

// Dials the digits and "+" of the number through the desktop.
void launchDirectoryPhone(const QString& number);

// The university page in the in-app official web page. An address outside the pages the
// application trusts is refused with a warning before anything is loaded.
void openDirectoryOfficialPage(
    QWidget* context, AppSessionController* session, const QString& title, const QString& address);

} // namespace orvu
