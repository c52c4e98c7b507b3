#pragma once

#include "core/exceptions.h"

#include <QByteArray>
#include <QPointer>

#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace orvu {

// The learning-site client's view of the HTTP layer: its two clients and how a finished reply
// reads (a status is a result; only failures below HTTP are transport errors).
[[nodiscard]] std::unique_ptr<QNetworkAccessManager> createMoodleServiceClient();
[[nodiscard]] std::unique_ptr<QNetworkAccessManager> createMoodleWebSessionClient();
// Ends every request still in flight (they finish as cancelled) and refuses new ones.
void closeHttpClient(QNetworkAccessManager& client);

struct ReplyOutcome {
    int status = 0;
    QByteArray body;
    std::optional<TransportError::Kind> transportError;
};

// timedOut: the caller's own time limit aborted the reply.
[[nodiscard]] ReplyOutcome readReplyOutcome(const QPointer<QNetworkReply>& reply, bool timedOut);

} // namespace orvu
