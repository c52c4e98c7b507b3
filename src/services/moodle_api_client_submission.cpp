// Assignment submission and draft upload.
#include "core/exceptions.h"
#include "models/moodle_json.h"
#include "services/moodle_api_client.h"
#include "services/moodle_http.h"

#include <QFile>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QUrlQuery>
#include <QCoroNetworkReply>

namespace orvu {

namespace {

using J = MoodleJson;

// A file name inside a quoted multipart header: quotes and line breaks are escaped the way
// browsers do, so a name can never end the header early.
QByteArray quotedHeaderName(const QString& name)
{
    QByteArray utf8 = name.toUtf8();
    utf8.replace('"', "%22");
    utf8.replace('\r', "%0D");
    utf8.replace('\n', "%0A");
    return utf8;
}

QString transportMessage(TransportError::Kind kind)
{
    switch (kind) {
    case TransportError::Kind::timeout:
        return QStringLiteral("文件上传超时。");
    case TransportError::Kind::tls:
        return QStringLiteral("文件上传的安全连接失败。");
    case TransportError::Kind::socket:
    case TransportError::Kind::protocol:
    case TransportError::Kind::client:
        break;
    }
    return QStringLiteral("文件上传网络连接失败。");
}

} // namespace

QCoro::Task<> MoodleApiClient::submitAssignmentOnlineText(qint64 assignmentId, QString text, QString token)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        throw MoodleApiException(QStringLiteral("提交内容不能为空。"));
    }
    Json editor = Json::object();
    editor["text"] = trimmed.toStdString();
    editor["format"] = 1;
    editor["itemid"] = 0;
    Json arguments = Json::object();
    arguments["assignmentid"] = assignmentId;
    arguments["plugindata"] = Json{{"onlinetext_editor", std::move(editor)}};
    co_await _callWebService(QStringLiteral("mod_assign_save_submission"), std::move(arguments), token);
}

QCoro::Task<> MoodleApiClient::submitAssignmentFiles(qint64 assignmentId, QList<UploadFilePayload> files,
                                                     QString token)
{
    QList<UploadFilePayload> usable;
    for (UploadFilePayload& file : files) {
        if (file.hasUsableContent()) {
            usable.append(std::move(file));
        }
    }
    if (usable.isEmpty()) {
        throw MoodleApiException(QStringLiteral("请至少选择一个有效文件再提交。"));
    }
    const qint64 itemId = co_await _createDraftItemId(token);
    // One after another: the draft area is shared and the first failure ends the submission.
    for (const UploadFilePayload& file : usable) {
        co_await _uploadDraftFile(itemId, file, token);
    }
    Json arguments = Json::object();
    arguments["assignmentid"] = assignmentId;
    arguments["plugindata"] = Json{{"files_filemanager", itemId}};
    co_await _callWebService(QStringLiteral("mod_assign_save_submission"), std::move(arguments), token);
}

QCoro::Task<qint64> MoodleApiClient::_createDraftItemId(QString token)
{
    const Json answer
        = co_await _callWebService(QStringLiteral("core_files_get_unused_draft_itemid"), Json::object(), token);
    const qint64 itemId = _toInt(MoodleJson::member(_asJsonMap(answer), "itemid"));
    if (itemId <= 0) {
        throw MoodleApiException(QStringLiteral("未能创建文件草稿空间，请稍后重试。"));
    }
    co_return itemId;
}

QCoro::Task<> MoodleApiClient::_uploadDraftFile(qint64 itemId, UploadFilePayload payload, QString token)
{
    const LivenessToken alive = _liveness.token();
    auto multiPart = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    QHttpPart license;
    license.setRawHeader("Content-Disposition", "form-data; name=\"license\"");
    license.setBody("unknown");
    multiPart->append(license);

    QHttpPart filePart;
    filePart.setRawHeader("Content-Disposition",
                          "form-data; name=\"file_1\"; filename=\"" + quotedHeaderName(payload.name) + '"');
    filePart.setRawHeader("Content-Type", "application/octet-stream");
    const QString cannotRead = QStringLiteral("文件 %1 无法读取。").arg(payload.name);
    if (payload.path && !payload.path->trimmed().isEmpty()) {
        // Streamed from disk, so large files are not held in memory.
        auto* file = new QFile(*payload.path, multiPart.get());
        if (!file->open(QIODevice::ReadOnly)) {
            throw MoodleApiException(cannotRead);
        }
        filePart.setBodyDevice(file);
    } else if (payload.bytes && !payload.bytes->isEmpty()) {
        filePart.setBody(*payload.bytes);
    } else {
        throw MoodleApiException(cannotRead);
    }
    multiPart->append(filePart);

    QUrl url(_baseUrl + QStringLiteral("/webservice/upload.php"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("token"), QString::fromLatin1(QUrl::toPercentEncoding(token)));
    query.addQueryItem(QStringLiteral("itemid"), QString::number(itemId));
    query.addQueryItem(QStringLiteral("filepath"), QStringLiteral("/"));
    url.setQuery(query);
    if (_disposed) {
        throw TransportError(TransportError::Kind::client, transportMessage(TransportError::Kind::client));
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // No time limit: a large file on a slow line may take long.
    request.setTransferTimeout(0);
    QPointer<QNetworkReply> reply = _serviceClient->post(request, multiPart.get());
    multiPart.release()->setParent(reply.data());
    co_await qCoro(reply.data()).waitForFinished();
    const ReplyOutcome outcome = readReplyOutcome(reply, false);
    if (reply) {
        reply->deleteLater();
    }
    if (outcome.transportError || !alive) {
        const auto kind = outcome.transportError.value_or(TransportError::Kind::client);
        throw TransportError(kind, transportMessage(kind));
    }
    if (outcome.status != 200) {
        throw MoodleApiException(QStringLiteral("文件上传失败（HTTP %1）。").arg(outcome.status));
    }
    const Json answer = _decodeDynamicJson(outcome.body);
    if (answer.is_object()) {
        const QString exception = J::pickText(answer, {"exception"});
        if (!exception.isEmpty()) {
            throw MoodleApiException(_extractWsError(answer));
        }
    } else if (answer.is_array() && !answer.empty()) {
        co_return;
    }
    throw MoodleApiException(QStringLiteral("文件上传返回格式异常。"));
}

} // namespace orvu
