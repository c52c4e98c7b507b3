/*
 * Carries out what a directory entry offers: writing mail, dialling a number and opening an
 * official web page. Writing mail is a coroutine that fetches the credentials first and pushes the
 * compose page afterwards; the other two return without waiting. A missing navigator ends either
 * page-opening action silently, while missing credentials and a refused address each show a
 * warning toast.
 */
#include "pages/campus/campus_directory_actions.h"

#include "core/exceptions.h"
#include "pages/mail/compose_mail_page.h"
#include "pages/web/official_web_page.h"
#include "platform/phone_dialer.h"
#include "services/campus/campus_logging.h"
#include "services/mail/mail_service_factory.h"
#include "services/web/official_url_policy.h"
#include "state/session/app_session_controller.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_toast.h"

#include <QPointer>

namespace orvu {

QCoro::Task<> openDirectoryComposeEmail(QWidget* context, AppSessionController* session, QString address)
{
    // Both objects can be destroyed while the credentials load is suspended; a QPointer then reads
    // null instead of dangling.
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
    // A null controller, a load that threw OrvuError and a load that came back empty all end here
    // with the same warning.
    if (!credentials) {
        OrvuToast::show(page, kDirectoryComposeSignInFirst, OrvuToastKind::warning);
        co_return;
    }
    OrvuNavigator* navigator = OrvuNavigator::of(page);
    if (!navigator) {
        co_return;
    }
    // The page owns this mail service and closes it when it goes.
    ComposeMailPageOptions options;
    options.mailService = std::shared_ptr<MailService>(createMailService());
    options.credentials = *credentials;
    options.initialTo = address.trimmed();
    options.ownsMailService = true;
    auto composing = navigator->push(new ComposeMailPage(std::move(options)));
    co_await std::move(composing);
}

void launchDirectoryPhone(const QString& number) { PhoneDialer::dial(number); }

void openDirectoryOfficialPage(
    QWidget* context, AppSessionController* session, const QString& title, const QString& address)
{
    QUrl url;
    try {
        // A refusal leaves through the exception, so the push below is reached only with a URL the
        // policy returned.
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
