/*
 * Hands http and https links to QDesktopServices through one shared launcher; other URLs answer
 * false without reaching the desktop.
 */
#include "platform/url_launcher.h"

#include <QDesktopServices>

#include <memory>

namespace orvu {

namespace {

class DesktopUrlLauncher final : public UrlLauncher {
public:
    QCoro::Task<bool> launch(QUrl url) override
    {
        if (!isWebLink(url)) {
            co_return false;
        }
        co_return QDesktopServices::openUrl(url);
    }
};

} // namespace

bool UrlLauncher::isWebLink(const QUrl& url)
{
    return url.isValid() && !url.host().isEmpty()
        && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

std::shared_ptr<UrlLauncher> UrlLauncher::system()
{
    static const auto launcher = std::make_shared<DesktopUrlLauncher>();
    return launcher;
}

} // namespace orvu
