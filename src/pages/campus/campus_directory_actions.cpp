#include "pages/campus/campus_directory_actions.h"

#include "core/exceptions.h"
#include "pages/web/official_web_page.h"
#include "platform/phone_dialer.h"
#include "services/campus/campus_logging.h"
#include "services/web/official_url_policy.h"
#include "state/session/app_session_controller.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_toast.h"

#include <QPointer>

namespace orvu {

QCoro::Task<> openDirectoryComposeEmail(QWidget* context, AppSessionController* session, QString address)
{
    QPointer<QWidget> page(context);
    QPointer<AppSessionController> controller(session);
    std::optional<MailAccessCredentials> credentials;
    if (controller) {
        try {
            auto loading = controller->loadMailAccessCredentials();
            credentials = co_await std::move(loading);
        } catch (const OrvuError& error) {
            qCWarning(lcCampus) << "mail credentials could not be read:" << error.message();
        }
    }
    if (!page) {
        co_return;
    }
    if (!credentials) {
        OrvuToast::show(page, kDirectoryComposeSignInFirst, OrvuToastKind::warning);
        co_return;
    }
    Q_UNUSED(address); // handed to the compose page once mail composing is part of the application
    OrvuToast::show(page, QStringLiteral("写邮件页面暂未开放，敬请期待"), OrvuToastKind::info);
}

void launchDirectoryPhone(const QString& number) { PhoneDialer::dial(number); }

void openDirectoryOfficialPage(
    QWidget* context, AppSessionController* session, const QString& title, const QString& address)
{
    QUrl url;
    try {
        url = OfficialUrlPolicy::requireTrustedPageUrl(address);
    } catch (const FormatException& error) {
        qCInfo(lcCampus) << "official page refused:" << error.message();
        OrvuToast::show(context, error.message(), OrvuToastKind::warning);
        return;
    }
    OrvuNavigator* navigator = OrvuNavigator::of(context);
    if (!navigator) {
        return;
    }
    auto pushed = navigator->push(new OfficialWebPage(title, url.toString(), session));
    Q_UNUSED(pushed); // nothing waits for the page
}

} // namespace orvu
