#pragma once

#include "models/mail/mail_models.h"

#include <QObject>
#include <QString>

#include <optional>

namespace orvu {

enum class AssistantMailIntentKind { deleteMail, restore };

// A confirmed assistant delete or restore, handed to the mail page, which reads the message again
// and asks the user before it acts.
struct AssistantMailIntent {
    AssistantMailIntentKind kind = AssistantMailIntentKind::deleteMail;
    MailFolder folder = MailFolder::inbox;
    qint64 uid = 0;
    qint64 mailboxUidValidity = 0;
    QString targetIdentity; // the action runtime's mail identity of the message
};

// Holds at most one pending intent; a newer one replaces it unseen.
class MailAssistantIntentController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void setPendingIntent(AssistantMailIntent intent)
    {
        _pending = std::move(intent);
        Q_EMIT changed();
    }
    [[nodiscard]] const std::optional<AssistantMailIntent>& pendingIntent() const { return _pending; }

    // Taking does not notify, so a listener that takes inside its notification does not recurse.
    [[nodiscard]] std::optional<AssistantMailIntent> takePendingIntent()
    {
        std::optional<AssistantMailIntent> taken = std::move(_pending);
        _pending.reset();
        return taken;
    }

    virtual void dispose() { _disposed = true; }
    [[nodiscard]] bool isDisposed() const { return _disposed; }

Q_SIGNALS:
    void changed();

private:
    std::optional<AssistantMailIntent> _pending;
    bool _disposed = false;
};

} // namespace orvu
