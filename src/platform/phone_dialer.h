#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace orvu {

// Hands a telephone number to the desktop's "tel:" handler. Only digits and "+" survive, so a
// number from outside can never become another kind of link.
class PhoneDialer {
public:
    PhoneDialer() = delete;

    // "tel:" and the digits and "+" of the number; an empty URL when none are left.
    [[nodiscard]] static QUrl telUri(const QString& number);
    // The outcome is not reported: the desktop says itself when it has no dialler.
    static void dial(const QString& number);

    // Tests see the URI instead of the desktop opener; an empty function restores the opener.
    static void setOpenerForTesting(std::function<void(const QUrl&)> opener);
};

} // namespace orvu
