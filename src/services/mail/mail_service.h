#pragma once

#include "models/mail/mail_models.h"

#include <QObject>

#include <QCoroTask>

#include <optional>

namespace orvu {

// The one way the application reads and writes the university mailbox. Each user owns its own
// instance and closes it when done. Every operation runs after the previous one has ended and
// fails only with MailServiceException.
class MailService : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~MailService() override = default;

    // One page of a folder, counted from the newest message; past page 1 the caller must name the
    // folder's UIDVALIDITY it last saw.
    [[nodiscard]] virtual QCoro::Task<MailFolderSnapshot> fetchFolder(MailAccessCredentials credentials,
        MailFolder folder, int page, std::optional<qint64> expectedMailboxUidValidity, int pageSize = 25)
        = 0;

    // Watches the inbox (IDLE, else polling) between operations; inboxChanges() reports arrivals.
    [[nodiscard]] virtual QCoro::Task<> startInboxMonitoring(MailAccessCredentials credentials) = 0;
    [[nodiscard]] virtual QCoro::Task<> stopInboxMonitoring() = 0;
    // Ends monitoring and the connection; the next operation connects again.
    [[nodiscard]] virtual QCoro::Task<> close() = 0;

Q_SIGNALS:
    // Something new may be in the inbox (a message arrived, or the connection came back and what
    // arrived meanwhile is unknown). Carries nothing; listeners hear only later events.
    void inboxChanges();
};

} // namespace orvu
