#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace orvu {

// Portrait thumbnails (96 × 96 PNG) of the university's staff, by sender text.
class MailSenderAvatarService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // None for students, outside senders and staff without a known portrait.
    [[nodiscard]] virtual QCoro::Task<std::optional<QByteArray>> loadThumbnail(QString sender) = 0;
    virtual void dispose() { }
};

} // namespace orvu
