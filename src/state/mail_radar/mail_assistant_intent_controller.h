#pragma once

#include <QObject>

namespace orvu {

// Hands the assistant's mail intents to the mail page. Neither the assistant nor the mail page is
// part of this build, so no intent ever arrives; the root still owns and disposes it.
class MailAssistantIntentController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void dispose() { _disposed = true; }
    [[nodiscard]] bool isDisposed() const { return _disposed; }

Q_SIGNALS:
    void changed();

private:
    bool _disposed = false;
};

} // namespace orvu
