// Assignment submission and draft upload.
#include "core/exceptions.h"
#include "models/moodle/moodle_json.h"
#include "services/moodle/moodle_api_client.h"

#include <QFile>
#include <QRandomGenerator>
#include <QUrlQuery>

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

struct MultipartBody {
    QByteArray contentType;
    QByteArray bytes;
};

// multipart/form-data with the license field and one file part, as the draft upload expects.
MultipartBody draftUploadBody(const QString& fileName, const QByteArray& content)
{
    const QByteArray boundary = "----orvu" + QByteArray::number(QRandomGenerator::global()->generate64(), 16)
        + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    QByteArray body;
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"license\"\r\n\r\n";
    body += "unknown\r\n";
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"file_1\"; filename=\"" + quotedHeaderName(fileName) + "\"\r\n";
    body += "Content-Type: application/octet-stream\r\n\r\n";
    body += content;
    body += "\r\n--" + boundary + "--\r\n";
    return MultipartBody { "multipart/form-data; boundary=" + boundary, body };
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
    arguments["plugindata"] = Json { { "onlinetext_editor", std::move(editor) } };
    const Json answer
        = co_await _callWebService(QStringLiteral("mod_assign_save_submission"), std::move(arguments), token);
    _requireSaved(answer);
}

QCoro::Task<> MoodleApiClient::submitAssignmentFiles(qint64 assignmentId, QList<UploadFilePayload> files, QString token)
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
    arguments["plugindata"] = Json { { "files_filemanager", itemId } };
    const Json answer
        = co_await _callWebService(QStringLiteral("mod_assign_save_submission"), std::move(arguments), token);
    _requireSaved(answer);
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
    const QString cannotRead = QStringLiteral("文件 %1 无法读取。").arg(payload.name);
    QByteArray content;
    if (payload.path && !payload.path->trimmed().isEmpty()) {
        QFile file(*payload.path);
        if (!file.open(QIODevice::ReadOnly)) {
            throw MoodleApiException(cannotRead);
        }
        content = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            throw MoodleApiException(cannotRead);
        }
    } else if (payload.bytes && !payload.bytes->isEmpty()) {
        content = *payload.bytes;
    } else {
        throw MoodleApiException(cannotRead);
    }
    const MultipartBody multipart = draftUploadBody(payload.name, content);
    content.clear();

    QUrl url(_baseUrl + QStringLiteral("/webservice/upload.php"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("token"), QString::fromLatin1(QUrl::toPercentEncoding(token)));
    query.addQueryItem(QStringLiteral("itemid"), QString::number(itemId));
    query.addQueryItem(QStringLiteral("filepath"), QStringLiteral("/"));
    url.setQuery(query);
    // No time limit: a large file on a slow line may take long.
    HttpRequest request
        = HttpRequest::post(std::move(url), multipart.bytes, { { "Content-Type", multipart.contentType } });
    request.followSafeRedirects = false;
    HttpResponse response;
    try {
        response = co_await _serviceClient->send(std::move(request));
    } catch (const TransportError& error) {
        // Passed on as it is, only without the token should the stack have quoted the URL.
        QString message = error.message();
        if (!token.isEmpty() && message.contains(token)) {
            message.replace(token, QStringLiteral("***"));
            throw TransportError(error.kind(), message);
        }
        throw;
    }
    if (response.statusCode != 200) {
        throw MoodleApiException(QStringLiteral("文件上传失败（HTTP %1）。").arg(response.statusCode));
    }
    // Errors come as one object ("exception", or "error" with "errorcode"), or as an entry of
    // the list of stored files.
    const auto isError = [](const Json& entry) {
        return !J::pickText(entry, { "exception" }).isEmpty() || !J::pickText(entry, { "error" }).isEmpty()
            || !J::pickText(entry, { "errorcode" }).isEmpty();
    };
    const Json answer = _decodeDynamicJson(response.body);
    if (answer.is_object() && isError(answer)) {
        throw _siteError(answer);
    }
    if (answer.is_array() && !answer.empty()) {
        for (const Json* entry : J::objects(answer)) {
            if (isError(*entry)) {
                throw _siteError(*entry);
            }
        }
        co_return;
    }
    throw MoodleApiException(QStringLiteral("文件上传返回格式异常。"));
}

} // namespace orvu
