/*
 * Keeps the assistant's memories, conversations, mail radar and study documents in step with the
 * backend, and reads quota and capabilities. Loads go through getObject and saves through
 * sendJson, both on authorizedRequest; the snapshot parsers then drop unusable items instead of
 * failing the whole list. Saves carry the version the caller last saw, and a 409 becomes a
 * conflict exception for the caller to merge and retry. Upload lists are trimmed to a count and a
 * byte limit first. Study documents are raw bytes, so they use their own streamed request and
 * authorizedChatOperation for the token repair.
 */
#include "services/assistant/remote_ai_assistant_service_impl.h"

#include "services/assistant/assistant_sync_bounds.h"

#include "core/failure_text.h"
#include "models/assistant/assistant_json.h"
#include "models/assistant/assistant_logging.h"
#include "services/session/usage_sync_service.h"

#include <QRegularExpression>

#include <algorithm>

namespace orvu {

namespace {

using Impl = RemoteAiAssistantService::Impl;

constexpr qsizetype kMaxMemories = 100;
constexpr qsizetype kMaxConversations = 36;
constexpr qsizetype kMaxTitleLength = 60;
constexpr qsizetype kMaxMessagesPerConversation = 40;
// 480 KiB for the whole conversations list, measured as serialised JSON; the rest of the request
// body is not counted.
constexpr qint64 kMaxHistoryBytes = 491520;
constexpr qsizetype kMaxRadarItems = 1000;
// 1900 KiB, measured like the history limit and kept below Impl::maxResponseBytes.
constexpr qint64 kMaxRadarBytes = 1945600;
// 64 MiB, applied to uploads before sending and to downloads while they are being read.
constexpr qint64 kMaxStudyDocumentBytes = 67108864;
constexpr std::chrono::seconds kStudyDocumentTimeout { 90 };

const QString kPdf = QStringLiteral("application/pdf");
const QString kPptx = QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.presentation");

// Bytes, not characters: the limits are on the serialised text, where one Chinese character can
// take three bytes in UTF-8. It serialises the whole value, so callers keep the result instead of
// measuring again in a loop.
qint64 jsonSize(const Json& value) { return qint64(dumpJson(value).size()); }

// The size of a JSON list of items whose own sizes are given: brackets and commas.
qint64 listSize(qint64 itemBytes, qsizetype count) { return 2 + itemBytes + std::max<qsizetype>(0, count - 1); }

// Packs a request into a function that still lacks its token. Everything is captured by value, so
// the same Send can be called again with another token and still has its body.
Impl::Send sendJson(std::shared_ptr<Impl> self, QByteArray method, QString path, std::optional<Json> body = {})
{
    return [self, method, path, body](QString token) -> QCoro::Task<AssistantHttpResponse> {
        return Impl::request(self, method, path, token, body);
    };
}

// The shared path of the plain reads: a status other than 200 fails with the action named in the
// message, and a success is decoded as an object. These reads cannot be cancelled, hence
// alwaysActive.
QCoro::Task<Json> getObject(std::shared_ptr<Impl> self, QString username, QString path, QString action)
{
    const QByteArray method = "GET";
    Impl::Send send = sendJson(self, method, path);
    const AssistantOperationActive active = Impl::alwaysActive();
    const AssistantHttpResponse response = co_await Impl::authorizedRequest(self, username, send, active);
    Impl::requireSuccess(response, action);
    co_return Impl::decodeObject(response.body);
}

// The snapshot's version and list, or the given message.
std::pair<qint64, const Json*> snapshotParts(const Json& body, const char* listKey, const char* message)
{
    // A missing version is treated like one that is not an integer: both leave the optional empty
    // and end in the caller's message. Version 0 is valid.
    const auto version = body.contains("version") ? assistant_json::integerValue(body["version"]) : std::nullopt;
    const auto list = body.find(listKey);
    if (!version || *version < 0 || list == body.end() || !list->is_array()) {
        throw AiAssistantException(QString::fromUtf8(message));
    }
    // The parsed time is discarded, so this step can matter only by throwing on text the parser
    // refuses. A missing or non-string updated_at is passed over.
    if (const auto updated = body.find("updated_at"); updated != body.end() && updated->is_string()) {
        (void)Instant::parseIso8601(toQString(updated->get_ref<const std::string&>()));
    }
    // The pointer leads into body, so body must outlive its use. The parsers below hold body by
    // reference for their whole run and return copies.
    return { *version, &*list };
}

// One malformed entry costs only itself; a bad version or list fails the whole snapshot through
// snapshotParts.
AssistantMemorySnapshot memorySnapshot(const Json& body)
{
    const auto [version, list] = snapshotParts(body, "entries", "Mirel记忆同步响应格式无效。");
    AssistantMemorySnapshot snapshot { version, {} };
    for (const Json& item : *list) {
        if (!item.is_object()) {
            continue;
        }
        try {
            snapshot.entries.append(AssistantMemoryEntry::fromJson(item));
        } catch (const FormatException& error) {
            qCInfo(lcAssistant) << "a synchronised memory was skipped:" << failureText(error);
        }
        // Counts accepted entries, not those read: of 103 items with 3 malformed ones among the
        // first 100, all 100 good ones are kept. The rest of the list is not parsed.
        if (snapshot.entries.size() == kMaxMemories) {
            break;
        }
    }
    return snapshot;
}

// Unlike the memory and radar parsers this one reads the whole list before cutting, because the
// newest conversations may stand anywhere in it.
AssistantHistorySnapshot historySnapshot(const Json& body)
{
    const auto [version, list] = snapshotParts(body, "conversations", "Mirel对话同步响应格式无效。");
    AssistantHistorySnapshot snapshot { version, {} };
    for (const Json& item : *list) {
        if (!item.is_object()) {
            continue;
        }
        try {
            snapshot.conversations.append(AssistantConversation::fromJson(item));
        } catch (const FormatException& error) {
            qCInfo(lcAssistant) << "a synchronised conversation was skipped:" << failureText(error);
        }
    }
    // Newest first, so the cut below removes the oldest. The stable sort leaves conversations with
    // equal times in the backend's order.
    std::stable_sort(snapshot.conversations.begin(), snapshot.conversations.end(),
        [](const AssistantConversation& a, const AssistantConversation& b) { return a.updatedAt > b.updatedAt; });
    if (snapshot.conversations.size() > kMaxConversations) {
        snapshot.conversations.resize(kMaxConversations);
    }
    return snapshot;
}

MailRadarSnapshot radarSnapshot(const Json& body)
{
    const auto [version, list] = snapshotParts(body, "items", "邮件雷达同步响应格式无效。");
    MailRadarSnapshot snapshot { version, {} };
    for (const Json& item : *list) {
        if (!item.is_object()) {
            continue;
        }
        try {
            // The handler below takes any std::exception, where the other two parsers skip only on
            // FormatException, so here no standard exception from a single item can fail the
            // snapshot.
            snapshot.items.append(MailRadarItem::fromJson(item));
        } catch (const std::exception& error) {
            qCInfo(lcAssistant) << "a synchronised radar item was skipped:" << failureText(error);
        }
        if (snapshot.items.size() == kMaxRadarItems) {
            break;
        }
    }
    return snapshot;
}

// The two ways a stored message or activity looks newer than what old backends accept.
bool usesExtendedPresentation(const Json& conversations)
{
    // One match is enough to return true. saveHistory uses this to decide whether a 422 could be
    // due to the newer fields at all; a field that is present but false does not count.
    for (const Json& conversation : conversations) {
        for (const Json& message : conversation["messages"]) {
            if (message.value("compact_error", false)) {
                return true;
            }
            if (const auto activities = message.find("activities"); activities != message.end()) {
                for (const Json& activity : *activities) {
                    if (activity.value("failed", false)) {
                        return true;
                    }
                }
            }
        }
    }
    return false;
}

// Works on its own copy, so the caller's full form stays intact. It erases both fields whatever
// their value, and leaves messages without activities otherwise alone. A field added to
// usesExtendedPresentation must be erased here too, or the legacy retry would be refused again.
Json legacyForm(Json conversations)
{
    for (Json& conversation : conversations) {
        for (Json& message : conversation["messages"]) {
            message.erase("compact_error");
            if (const auto activities = message.find("activities"); activities != message.end()) {
                for (Json& activity : *activities) {
                    activity.erase("failed");
                }
            }
        }
    }
    return conversations;
}

// The key is appended to the URL path unescaped, so this check has to run before
// studyDocumentRequest. Exactly 64 lowercase hex digits pass; uppercase ones do not.
void requireStudyKey(const QString& key)
{
    // \z rather than $, because $ would also match before a trailing newline and let a
    // 65-character key through.
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{64}\\z"));
    if (!pattern.match(key).hasMatch()) {
        throw AiAssistantException(QStringLiteral("学业文件标识无效。"));
    }
}

// Used in both directions, on bytes about to be uploaded and on bytes just downloaded. Exactly
// 67108864 bytes still pass.
void requireStudyContent(const QByteArray& bytes, const QString& contentType)
{
    if (bytes.isEmpty() || bytes.size() > kMaxStudyDocumentBytes) {
        throw AiAssistantException(QStringLiteral("学业文件需要介于 1 字节至 64 MB。"));
    }
    // Every type other than PDF is tested for the ZIP signature, since PPTX is a ZIP container.
    // The caller must have narrowed the type to the two supported ones first. Only the leading
    // bytes are looked at, not the document's structure.
    const bool matches = contentType == kPdf ? bytes.startsWith("%PDF-") : bytes.startsWith("PK\x03\x04");
    if (!matches) {
        throw AiAssistantException(QStringLiteral("学业文件内容与文件类型不一致。"));
    }
}

struct StudyDocumentResponse {
    int statusCode = 0;
    QByteArray contentType;
    QByteArray bytes;
};

// Serves both PUT and GET. It returns the status for the caller to judge, apart from 401, which it
// throws so that authorizedChatOperation can repair the token. Transport failures leave it as
// AiAssistantNetworkException.
QCoro::Task<StudyDocumentResponse> studyDocumentRequest(std::shared_ptr<Impl> self, QByteArray method, QString key,
    QString token, QByteArray body, QString contentType, QString title)
{
    HttpRequest request;
    request.method = method;
    request.url = QUrl(Impl::baseUrl() + QStringLiteral("/v1/assistant/study/documents/") + key);
    request.header("Accept", "application/octet-stream, application/json");
    request.header("Authorization", "Bearer " + token.toUtf8());
    // An empty content type marks a download: title, type and body are then left out.
    if (!contentType.isEmpty()) {
        request.header("Content-Type", contentType.toUtf8());
        // A title may hold Chinese or other text that does not belong in an HTTP header as it
        // stands, so its UTF-8 bytes travel as unpadded URL-safe base64.
        request.header("X-Study-Document-Title",
            title.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        request.body = std::move(body);
    }
    request.timeout = kStudyDocumentTimeout;
    request.followSafeRedirects = false;
    request.readBufferSize = 1024 * 1024;
    try {
        HttpStreamedResponse response = co_await self->client->open(request);
        StudyDocumentResponse result;
        result.statusCode = response.statusCode;
        result.contentType = response.header("Content-Type");
        for (;;) {
            // The timeout applies to the wait for a single chunk, so a large file may take longer
            // in total as long as data keeps coming. An empty optional marks the end of the body.
            std::optional<QByteArray> chunk = co_await response.nextChunk(kStudyDocumentTimeout);
            if (!chunk) {
                break;
            }
            // Tested before appending, so the buffer never grows past the limit, whatever length
            // the server announces. The transfer is cancelled, as the rest would be of no use.
            if (result.bytes.size() + chunk->size() > kMaxStudyDocumentBytes) {
                response.cancel();
                throw AiAssistantException(QStringLiteral("远端学业文件超过 64 MB，已停止读取。"));
            }
            result.bytes += *chunk;
        }
        // Inside the try on purpose: the exception derives directly from std::exception, so the
        // TransportError handler below lets it through to authorizedChatOperation.
        if (result.statusCode == 401) {
            throw AssistantUnauthorizedException();
        }
        co_return result;
    } catch (const TransportError& error) {
        qCInfo(lcAssistant) << "a study document transfer failed:" << failureText(error);
        if (error.kind() == TransportError::Kind::timeout) {
            throw AiAssistantNetworkException(QStringLiteral("同步学业文件超时。"));
        }
        if (error.kind() == TransportError::Kind::socket) {
            throw AiAssistantNetworkException(QStringLiteral("同步学业文件时网络连接出现波动。"));
        }
        throw AiAssistantNetworkException(QStringLiteral("同步学业文件时网络传输出现波动。"));
    }
}

} // namespace

QCoro::Task<AssistantQuota> RemoteAiAssistantService::loadQuota(QString username)
{
    const Json body
        = co_await getObject(_impl, username, QStringLiteral("/v1/assistant/quota"), QStringLiteral("读取Mirel额度"));
    co_return AssistantQuota::fromJson(body);
}

QCoro::Task<AssistantCapabilities> RemoteAiAssistantService::loadCapabilities(QString username)
{
    const Json body = co_await getObject(
        _impl, username, QStringLiteral("/v1/assistant/capabilities"), QStringLiteral("读取Mirel能力"));
    co_return AssistantCapabilities::fromJson(body);
}

QCoro::Task<AssistantMemorySnapshot> RemoteAiAssistantService::loadMemories(QString username)
{
    const Json body = co_await getObject(
        _impl, username, QStringLiteral("/v1/assistant/memories"), QStringLiteral("读取Mirel记忆"));
    co_return memorySnapshot(body);
}

// Sends the first 100 entries in the order given; later ones are left out of the upload. The
// returned snapshot is what the backend holds after the save, with its new version for the next
// one.
QCoro::Task<AssistantMemorySnapshot> RemoteAiAssistantService::saveMemories(
    QString username, QList<AssistantMemoryEntry> entries, qint64 expectedVersion)
{
    Json list = Json::array();
    for (qsizetype i = 0; i < std::min(entries.size(), kMaxMemories); ++i) {
        list.push_back(entries[i].toJson());
    }
    Json body = Json::object();
    body["expected_version"] = expectedVersion;
    body["entries"] = std::move(list);
    const QByteArray method = "PUT";
    const Impl::Send send = sendJson(_impl, method, QStringLiteral("/v1/assistant/memories"), std::move(body));
    const AssistantOperationActive active = Impl::alwaysActive();
    const AssistantHttpResponse response = co_await Impl::authorizedRequest(_impl, username, send, active);
    // Has to come before requireSuccess, which expects 200 and would turn the conflict into an
    // ordinary failure the caller could not tell apart.
    if (response.statusCode == 409) {
        throw AiAssistantMemoryConflictException(QStringLiteral("Mirel记忆已在另一台设备更新，正在合并最新内容。"));
    }
    Impl::requireSuccess(response, QStringLiteral("同步Mirel记忆"));
    co_return memorySnapshot(Impl::decodeObject(response.body));
}

QCoro::Task<AssistantHistorySnapshot> RemoteAiAssistantService::loadHistory(QString username)
{
    const Json body
        = co_await getObject(_impl, username, QStringLiteral("/v1/assistant/history"), QStringLiteral("读取Mirel对话"));
    co_return historySnapshot(body);
}

// Trims in order of cost. Counts and titles are cut first, then each conversation and message is
// serialised once to learn its size, and finally messages are dropped by arithmetic alone until
// the list fits. Old content goes first: the oldest messages of the oldest conversation, then
// those of the next, and whole conversations only when no messages are left.
Json assistantHistoryUploadJson(QList<AssistantConversation> conversations)
{
    if (conversations.size() > kMaxConversations) {
        conversations.resize(kMaxConversations);
    }
    for (AssistantConversation& conversation : conversations) {
        conversation.title = conversation.title.left(kMaxTitleLength);
        if (conversation.messages.size() > kMaxMessagesPerConversation) {
            // Removes from the front, where the oldest messages stand: with 45 messages the first
            // 5 go and the last 40 stay.
            conversation.messages.remove(0, conversation.messages.size() - kMaxMessagesPerConversation);
        }
    }
    std::stable_sort(conversations.begin(), conversations.end(),
        [](const AssistantConversation& a, const AssistantConversation& b) { return a.updatedAt > b.updatedAt; });

    // Sizes are kept per message, so dropping one never writes the whole list again.
    struct Sized {
        Json shell; // the conversation with an empty message list
        QList<Json> messages;
        QList<qint64> messageSizes;
        // Dropping a message only advances this index; the lists keep their length, so
        // messageSizes stays aligned with messages.
        qsizetype firstKept = 0;
        qint64 keptBytes = 0;
        qint64 shellBytes = 0;
        [[nodiscard]] qsizetype kept() const { return messages.size() - firstKept; }
        // The shell already contains the brackets of its empty list, so only messages and the
        // commas between them are added. A shell of 100 bytes with three messages of 50 gives 100
        // + 150 + 2 = 252. The sum presumes JSON written without spacing.
        [[nodiscard]] qint64 size() const { return shellBytes + keptBytes + std::max<qsizetype>(0, kept() - 1); }
    };
    QList<Sized> sized;
    sized.reserve(conversations.size());
    qint64 itemBytes = 0;
    for (const AssistantConversation& conversation : conversations) {
        Sized entry;
        entry.shell = conversation.copyWith({}).toJson();
        entry.shellBytes = jsonSize(entry.shell);
        for (const AssistantStoredMessage& message : conversation.messages) {
            Json json = message.toJson();
            const qint64 bytes = jsonSize(json);
            entry.messages.append(std::move(json));
            entry.messageSizes.append(bytes);
            entry.keptBytes += bytes;
        }
        itemBytes += entry.size();
        sized.append(std::move(entry));
    }
    // Starts at the last entry, the oldest after the sort. It is -1 for an empty list, which the
    // loop condition below catches.
    qsizetype withMessages = sized.size() - 1;
    while (!sized.isEmpty() && listSize(itemBytes, sized.size()) > kMaxHistoryBytes) {
        // Moves on to the next newer conversation once this one has no messages left. The index
        // only goes down, so emptied conversations are not visited again.
        while (withMessages >= 0 && sized[withMessages].kept() == 0) {
            --withMessages;
        }
        // All conversations are bare shells by now, so whole ones go from the old end. The index
        // stays at -1, so later passes come straight back here.
        if (withMessages < 0) {
            itemBytes -= sized.last().size();
            sized.removeLast();
            continue;
        }
        Sized& entry = sized[withMessages];
        // Takes the entry's old size out and puts the new one back, because the comma count
        // changes as well. In the example of 252 bytes, dropping one message leaves 100 + 100 + 1
        // = 201, so 51 bytes are saved, not 50.
        itemBytes -= entry.size();
        entry.keptBytes -= entry.messageSizes[entry.firstKept];
        ++entry.firstKept;
        itemBytes += entry.size();
    }
    Json list = Json::array();
    for (Sized& entry : sized) {
        Json messages = Json::array();
        for (qsizetype i = entry.firstKept; i < entry.messages.size(); ++i) {
            // Moves the JSON measured earlier, so what is sent is what was counted and nothing is
            // converted twice. The entries are spent afterwards.
            messages.push_back(std::move(entry.messages[i]));
        }
        entry.shell["messages"] = std::move(messages);
        list.push_back(std::move(entry.shell));
    }
    return list;
}

// Tries the full form first unless this backend is already known to be an old one, and falls back
// to the legacy form once. Both attempts carry the same expected version, so a change made
// elsewhere in between still shows up as a conflict.
QCoro::Task<AssistantHistorySnapshot> RemoteAiAssistantService::saveHistory(
    QString username, QList<AssistantConversation> conversations, qint64 expectedVersion)
{
    std::shared_ptr<Impl> self = _impl;
    const Json full = assistantHistoryUploadJson(std::move(conversations));
    // Read once before the first suspension: another save may set the flag while this one waits,
    // and the test after the reply must refer to the form this request was really sent in.
    const bool wasLegacy = self->legacyHistory;
    Json body = Json::object();
    body["expected_version"] = expectedVersion;
    if (wasLegacy) {
        body["conversations"] = legacyForm(full);
    } else {
        body["conversations"] = full;
    }
    const QByteArray method = "PUT";
    const QString path = QStringLiteral("/v1/assistant/history");
    const Impl::Send send = sendJson(self, method, path, body);
    const AssistantOperationActive active = Impl::alwaysActive();
    AssistantHttpResponse response = co_await Impl::authorizedRequest(self, username, send, active);
    // All three conditions are needed: a legacy body cannot be reduced further, other statuses
    // have other causes, and without extended fields the second request would be identical to the
    // refused one.
    if (!wasLegacy && response.statusCode == 422 && usesExtendedPresentation(full)) {
        // An older backend refuses the newer message fields: the same history in its form.
        body["conversations"] = legacyForm(full);
        const Impl::Send legacy = sendJson(self, method, path, body);
        response = co_await Impl::authorizedRequest(self, username, legacy, active);
        // Remembered only after the legacy form was accepted. If that is refused too, the 422 had
        // another cause, and later saves go on sending the full form.
        if (response.statusCode >= 200 && response.statusCode < 300) {
            self->legacyHistory = true;
        }
    }
    // Checked after the fallback, so a conflict from either attempt arrives here.
    if (response.statusCode == 409) {
        throw AiAssistantHistoryConflictException(QStringLiteral("Mirel对话已在另一台设备更新，正在合并最新内容。"));
    }
    Impl::requireSuccess(response, QStringLiteral("同步Mirel对话"));
    co_return historySnapshot(Impl::decodeObject(response.body));
}

QCoro::Task<MailRadarSnapshot> RemoteAiAssistantService::loadMailRadar(QString username)
{
    const Json body = co_await getObject(
        _impl, username, QStringLiteral("/v1/assistant/mail-radar/snapshot"), QStringLiteral("读取邮件雷达"));
    co_return radarSnapshot(body);
}

// Keeps the front of the list: at most the first 1000 items, then as many of them as fit the byte
// limit. The order the caller gives therefore decides what is dropped, the last items first.
Json mailRadarUploadJson(const QList<MailRadarItem>& items)
{
    QList<Json> kept;
    qint64 itemBytes = 0;
    for (qsizetype i = 0; i < std::min(items.size(), kMaxRadarItems); ++i) {
        Json json = items[i].toJson();
        itemBytes += jsonSize(json);
        kept.append(std::move(json));
    }
    while (!kept.isEmpty() && listSize(itemBytes, kept.size()) > kMaxRadarBytes) {
        // Only the removed item is measured again, and its comma falls away through the count in
        // listSize. Three items of 10 bytes make 2 + 30 + 2 = 34; without the last it is 2 + 20 +
        // 1 = 23.
        itemBytes -= jsonSize(kept.last());
        kept.removeLast();
    }
    Json list = Json::array();
    for (Json& json : kept) {
        list.push_back(std::move(json));
    }
    return list;
}

QCoro::Task<MailRadarSnapshot> RemoteAiAssistantService::saveMailRadar(
    qint64 expectedVersion, QList<MailRadarItem> items, QString username)
{
    Json body = Json::object();
    body["expected_version"] = expectedVersion;
    body["items"] = mailRadarUploadJson(items);
    const QByteArray method = "PUT";
    const Impl::Send send
        = sendJson(_impl, method, QStringLiteral("/v1/assistant/mail-radar/snapshot"), std::move(body));
    const AssistantOperationActive active = Impl::alwaysActive();
    const AssistantHttpResponse response = co_await Impl::authorizedRequest(_impl, username, send, active);
    // Tested ahead of requireSuccess so that a newer version on the backend is reported as a
    // conflict to merge.
    if (response.statusCode == 409) {
        throw AiAssistantMailRadarConflictException(QStringLiteral("邮件雷达已在另一台设备更新，正在合并最新结果。"));
    }
    Impl::requireSuccess(response, QStringLiteral("同步邮件雷达"));
    co_return radarSnapshot(Impl::decodeObject(response.body));
}

// All local checks come before the first request. The content type must be narrowed before
// requireStudyContent, which treats whatever is not PDF as PPTX.
QCoro::Task<> RemoteAiAssistantService::uploadStudyDocument(
    QByteArray bytes, QString key, QString contentType, QString title, QString username)
{
    const QString trimmedTitle = title.trimmed();
    // The length is counted in UTF-16 units after trimming, so a title of spaces is empty and
    // surrounding blanks do not use up the 180.
    if (trimmedTitle.isEmpty() || trimmedTitle.size() > 180) {
        throw AiAssistantException(QStringLiteral("学业文件名称无效。"));
    }
    requireStudyKey(key);
    if (contentType != kPdf && contentType != kPptx) {
        throw AiAssistantException(QStringLiteral("学业模式目前只支持 PDF 与 PPTX。"));
    }
    requireStudyContent(bytes, contentType);
    std::shared_ptr<Impl> self = _impl;
    // This lambda is a coroutine, so its captures live in the closure and not in the coroutine
    // frame. The std::function must outlive the awaited task; authorizedChatOperation ensures that
    // by holding its own copy across both runs. The bytes are captured by value so a second run
    // can send them again.
    std::function<QCoro::Task<int>(QString)> upload
        = [self, bytes, key, contentType, trimmedTitle](QString token) -> QCoro::Task<int> {
        const QByteArray method = "PUT";
        const StudyDocumentResponse response
            = co_await studyDocumentRequest(self, method, key, token, bytes, contentType, trimmedTitle);
        co_return response.statusCode;
    };
    const AssistantOperationActive active = Impl::alwaysActive();
    const int status = co_await Impl::authorizedChatOperation<int>(self, username, upload, active);
    // Only 204 counts as stored; a 200 would end in the failure message below. A 401 does not get
    // this far, as studyDocumentRequest throws it.
    if (status == 204) {
        co_return;
    }
    if (status == 413) {
        throw AiAssistantException(QStringLiteral("学业文件已超过远端存储限制。"));
    }
    throw AiAssistantException(
        QStringLiteral("同步学业文件失败（HTTP ") + QString::number(status) + QStringLiteral("）。"));
}

// An empty result means the backend has no document under this key, which is a normal answer and
// not an error. Other failures throw.
QCoro::Task<std::optional<AssistantStudyDocumentCopy>> RemoteAiAssistantService::downloadStudyDocument(
    QString key, QString username)
{
    requireStudyKey(key);
    std::shared_ptr<Impl> self = _impl;
    std::function<QCoro::Task<StudyDocumentResponse>(QString)> download
        = [self, key](QString token) -> QCoro::Task<StudyDocumentResponse> {
        const QByteArray method = "GET";
        const QByteArray noBody;
        const QString noType;
        const QString noTitle;
        StudyDocumentResponse response
            = co_await studyDocumentRequest(self, method, key, token, noBody, noType, noTitle);
        co_return response;
    };
    const AssistantOperationActive active = Impl::alwaysActive();
    const StudyDocumentResponse response
        = co_await Impl::authorizedChatOperation<StudyDocumentResponse>(self, username, download, active);
    if (response.statusCode == 404) {
        co_return std::nullopt;
    }
    if (response.statusCode != 200) {
        throw AiAssistantException(
            QStringLiteral("读取学业文件失败（HTTP ") + QString::number(response.statusCode) + QStringLiteral("）。"));
    }
    QByteArray declared = response.contentType;
    // Parameters after the media type are cut off, so "application/pdf; charset=binary" compares
    // as "application/pdf". Trimming and lowercasing below take care of spacing and case.
    if (const qsizetype parameters = declared.indexOf(';'); parameters >= 0) {
        declared.truncate(parameters);
    }
    const QString contentType = QString::fromUtf8(declared).trimmed().toLower();
    if (contentType != kPdf && contentType != kPptx) {
        throw AiAssistantException(QStringLiteral("远端学业文件类型无效。"));
    }
    // The declared type alone is not relied on: the bytes must be non-empty and begin with the
    // signature of that type, as for an upload.
    requireStudyContent(response.bytes, contentType);
    AssistantStudyDocumentCopy copy;
    copy.bytes = response.bytes;
    // The normalised type is handed out, not the raw header, so callers see one of exactly two
    // values.
    copy.contentType = contentType;
    co_return copy;
}

} // namespace orvu
