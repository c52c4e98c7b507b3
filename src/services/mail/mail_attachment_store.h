#pragma once

#include <QByteArray>
#include <QString>

#include <QCoroTask>

namespace orvu {

// Puts a downloaded attachment into the attachment cache so it can be opened: written to a private
// temporary file beside the target and moved into place whole. A file another writer put there
// first is kept.
class IoMailAttachmentStore {
public:
    // Raises MailServiceException when the file cannot be written.
    [[nodiscard]] static QCoro::Task<> publish(QByteArray bytes, QString path);
    [[nodiscard]] static QCoro::Task<bool> exists(QString path);
};

} // namespace orvu
