#include "services/moodle_http.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace orvu {

std::unique_ptr<QNetworkAccessManager> createMoodleServiceClient()
{
    auto client = std::make_unique<QNetworkAccessManager>();
    client->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    return client;
}

std::unique_ptr<QNetworkAccessManager> createMoodleWebSessionClient()
{
    auto client = std::make_unique<QNetworkAccessManager>();
    client->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    return client;
}

void closeHttpClient(QNetworkAccessManager& client)
{
    const auto replies = client.findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly);
    for (QNetworkReply* reply : replies) {
        if (reply->isRunning()) {
            reply->abort();
        }
    }
    client.clearConnectionCache();
    client.setAutoDeleteReplies(true);
}

namespace {
TransportError::Kind kindOf(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::SslHandshakeFailedError:
        return TransportError::Kind::tls;
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        return TransportError::Kind::protocol;
    case QNetworkReply::OperationCanceledError:
        return TransportError::Kind::client;
    default:
        return TransportError::Kind::socket;
    }
}
} // namespace

ReplyOutcome readReplyOutcome(const QPointer<QNetworkReply>& reply, bool timedOut)
{
    ReplyOutcome outcome;
    if (timedOut) {
        outcome.transportError = TransportError::Kind::timeout;
        return outcome;
    }
    if (!reply) {
        outcome.transportError = TransportError::Kind::client;
        return outcome;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int error = reply->error();
    // Qt reports 4xx/5xx answers as content or server errors: those are results. A connection
    // lost after the headers is still a transport failure.
    const bool httpLevel = error == QNetworkReply::NoError || (error >= 201 && error <= 299)
        || (error >= 401 && error <= 499) || error == QNetworkReply::ProtocolInvalidOperationError;
    if (status.isValid() && httpLevel) {
        outcome.status = status.toInt();
        outcome.body = reply->readAll();
        return outcome;
    }
    outcome.transportError = kindOf(reply->error());
    return outcome;
}

} // namespace orvu
