#pragma once

#include <QUrl>

#include <QCoroTask>

#include <memory>

namespace orvu {

// Opens web links in the user's external browser. Only http and https links are handed on, so a
// link from outside can never start a local program or open a local file.
class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;
    // False when the link was refused or the desktop could not open it.
    [[nodiscard]] virtual QCoro::Task<bool> launch(QUrl url) = 0;

    // Through the desktop's URL handler.
    [[nodiscard]] static std::shared_ptr<UrlLauncher> system();
    [[nodiscard]] static bool isWebLink(const QUrl& url);
};

} // namespace orvu
