/*
 * Turns the bytes of an agent turn's event stream into one ending, in four stages. feed decodes
 * and cuts lines, _line gathers the fields of an event, _dispatch closes the event at a blank
 * line, and _event checks it and decides whether the stream is over. Between calls the parser
 * keeps a split character, an unfinished line and a half-gathered event. A ready event must come
 * first, then heartbeats may follow, then a result or an error. Once feed returns an ending the
 * caller must stop feeding, since the line buffer is not advanced past it; finish is for a body
 * that ended without one.
 */
#include "services/assistant/assistant_event_stream_parser.h"

#include "models/assistant/assistant_json.h"
#include "services/assistant/remote_ai_assistant_service_impl.h"

#include <QStringDecoder>

namespace orvu {

namespace {

using Impl = RemoteAiAssistantService::Impl;

constexpr qint64 kMaxBytes = 2097152;
constexpr int kMaxEvents = 128;

[[noreturn]] void fail(const char* message) { throw AiAssistantException(QString::fromUtf8(message)); }

// How many bytes at the end of bytes begin a character that is not complete yet.
qsizetype incompleteTail(const QByteArray& bytes)
{
    const qsizetype size = bytes.size();
    // A UTF-8 character has at most four bytes, so an incomplete one has at most three. For E4 BD
    // the second step back finds the lead E4, which needs 3 bytes but has 2, so 2 are held back.
    // For E4 BD A0 the lead is found at step 3 and nothing is held back.
    for (qsizetype back = 1; back <= std::min<qsizetype>(3, size); ++back) {
        const auto byte = quint8(bytes[size - back]);
        if ((byte & 0xC0) == 0x80) {
            continue; // a continuation byte: look further back for its lead
        }
        const qsizetype length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? back : 0;
    }
    // Reached with no bytes or with continuation bytes only. Three of those either complete a
    // four-byte character or are malformed, and in both cases the decoder should see them now.
    return 0;
}

std::optional<qint64> integer(const Json& event, const char* key)
{
    // A missing field gives no value, which compares unequal to every number, so callers need no
    // separate test for it.
    const Json* value = assistant_json::field(event, key);
    return value == nullptr ? std::nullopt : assistant_json::integerValue(*value);
}

} // namespace

AssistantEventStreamParser::AssistantEventStreamParser(QString clientRequestId, QString conversationId)
    : _clientRequestId(std::move(clientRequestId))
    , _conversationId(std::move(conversationId))
{
}

std::optional<AssistantStreamEnding> AssistantEventStreamParser::feed(const QByteArray& bytes)
{
    // Counts the whole stream across calls, before anything of this piece is kept.
    _streamBytes += bytes.size();
    if (_streamBytes > kMaxBytes) {
        fail("Mirel流式响应过大，已停止读取。");
    }
    QByteArray complete = _partialCharacter + bytes;
    const qsizetype tail = incompleteTail(complete);
    _partialCharacter = complete.right(tail);
    complete.chop(tail);
    // A fresh decoder per piece is enough because split characters are carried in
    // _partialCharacter. Being stateless, it reports a broken sequence at the end as an error
    // instead of waiting for more.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(complete);
    if (decoder.hasError()) {
        fail("Mirel流式响应编码无效。");
    }
    // What was kept holds no line end, so only the new text is searched (a long line arriving in
    // many pieces is scanned once).
    qsizetype searchFrom = _lineBuffer.size();
    _lineBuffer += text;
    if (_lineBuffer.size() > kMaxBytes) {
        fail("Mirel流式事件行过长。");
    }
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = _lineBuffer.indexOf(QLatin1Char('\n'), std::max(start, searchFrom));
        // The saved offset serves only the first search; after that start alone bounds it.
        searchFrom = 0;
        if (end < 0) {
            break;
        }
        QString line = _lineBuffer.mid(start, end - start);
        // Accepts both LF and CRLF line ends.
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
        start = end + 1;
        if (std::optional<AssistantStreamEnding> ending = _line(line)) {
            return ending;
        }
    }
    // The finished lines are removed in one go after the loop, so the rest is not shifted once per
    // line.
    _lineBuffer.remove(0, start);
    return std::nullopt;
}

void AssistantEventStreamParser::finish()
{
    if (!_partialCharacter.isEmpty()) {
        fail("Mirel流式响应编码无效。");
    }
    // An event counts only after its closing blank line, so fields still pending here mean the
    // stream was cut off.
    if (!_lineBuffer.isEmpty() || _pendingName || !_pendingData.isEmpty()) {
        throw AiAssistantNetworkException(QStringLiteral("Mirel流式响应意外结束。"));
    }
    throw AiAssistantNetworkException(QStringLiteral("Mirel流式响应未返回结果。"));
}

std::optional<AssistantStreamEnding> AssistantEventStreamParser::_line(const QString& line)
{
    if (line.isEmpty()) {
        return _dispatch();
    }
    if (line.startsWith(QLatin1Char(':'))) {
        return std::nullopt;
    }
    // Only the first colon separates, and one space after it is dropped: "data: a:b" gives the
    // name "data" and the value "a:b". A line without a colon is a name with an empty value.
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    const QString name = colon < 0 ? line : line.left(colon);
    QString value = colon < 0 ? QString() : line.mid(colon + 1);
    if (value.startsWith(QLatin1Char(' '))) {
        value.remove(0, 1);
    }
    if (name == u"event") {
        // The event field must come first in its block and only once, which is stricter than the
        // server-sent events standard.
        if (_pendingName || !_pendingData.isEmpty()) {
            fail("Mirel流式事件格式无效。");
        }
        if (value.size() > 32) {
            fail("Mirel流式事件类型过长。");
        }
        _pendingName = value;
    } else if (name == u"data") {
        // The extra byte stands for the line feed that joins data lines. It also makes empty data
        // lines count towards the limit.
        _pendingDataBytes += value.toUtf8().size() + 1;
        if (_pendingDataBytes > kMaxBytes) {
            fail("Mirel流式事件数据过大。");
        }
        _pendingData.append(value);
    } else if (name != u"id" && name != u"retry") {
        // id and retry are accepted and ignored; other unknown fields end the stream, where the
        // standard would skip them.
        fail("Mirel流式事件字段无效。");
    }
    return std::nullopt;
}

std::optional<AssistantStreamEnding> AssistantEventStreamParser::_dispatch()
{
    // Extra blank lines, or one after a comment, are no event and do not use up the event limit.
    if (!_pendingName && _pendingData.isEmpty()) {
        return std::nullopt;
    }
    // Heartbeats count as well. The 128th event still passes, the 129th fails.
    if (++_events > kMaxEvents) {
        fail("Mirel流式事件数量超出安全上限。");
    }
    // "message" is the standard's default name. _event accepts no such type, so an unnamed block
    // always ends in an error.
    const QString name = _pendingName.value_or(QStringLiteral("message"));
    const QString data = _pendingData.join(QLatin1Char('\n'));
    _pendingName.reset();
    _pendingData.clear();
    _pendingDataBytes = 0;
    if (data.isEmpty()) {
        fail("Mirel流式事件缺少数据。");
    }
    const std::optional<Json> event = Impl::tryDecodeObject(data);
    if (!event) {
        fail("Mirel服务响应格式无效。");
    }
    return _event(name, *event);
}

std::optional<AssistantStreamEnding> AssistantEventStreamParser::_event(const QString& name, const Json& event)
{
    const auto text = [&](const char* key) {
        const Json* value = assistant_json::field(event, key);
        return value == nullptr ? std::nullopt : jsonString(*value);
    };
    const std::optional<QString> requestId = text("request_id");
    // A missing field compares unequal, so absence fails like a wrong value. The JSON must repeat
    // the event name of its block and carry the client request id of this turn.
    if (integer(event, "version") != 1 || text("event") != name || !requestId || !isAssistantClientRequestId(*requestId)
        || text("client_request_id") != _clientRequestId) {
        fail("Mirel流式事件身份无效。");
    }
    if (name == u"ready") {
        if (_ready) {
            fail("Mirel流式响应包含重复就绪事件。");
        }
        const auto interval = integer(event, "heartbeat_interval_ms");
        const auto budget = integer(event, "execution_budget_seconds");
        // Both values are only checked against their ranges; the parser does not keep them or time
        // anything by them.
        if (!interval || *interval < 5000 || *interval > 30000 || !budget || *budget < 60 || *budget > 540) {
            fail("Mirel流式就绪事件格式无效。");
        }
        _ready = true;
        return std::nullopt;
    }
    if (name != u"heartbeat" && name != u"result" && name != u"error") {
        fail("Mirel流式事件类型无效。");
    }
    if (!_ready) {
        fail("Mirel流式响应顺序无效。");
    }
    if (name == u"heartbeat") {
        const auto sequence = integer(event, "sequence");
        // Numbers must rise strictly but may skip. As the last one starts at 0, the first must be
        // at least 1: 1, 2, 5 passes, 2 after 2 fails.
        if (!sequence || *sequence <= _lastHeartbeat) {
            fail("Mirel流式心跳事件格式无效。");
        }
        _lastHeartbeat = *sequence;
        return std::nullopt;
    }
    if (name == u"result") {
        const Json* response = assistant_json::field(event, "response");
        if (response == nullptr || !response->is_object()) {
            fail("Mirel流式结果格式无效。");
        }
        AssistantAgentTurnResult result = AssistantAgentTurnResult::fromJson(*response);
        // The response carries ids of its own, which must agree with the surrounding event and
        // with the conversation this parser was made for.
        if (result.requestId != *requestId) {
            fail("Mirel流式结果身份无效。");
        }
        if (result.conversationId != _conversationId) {
            fail("Mirel流式结果会话无效。");
        }
        AssistantStreamEnding ending;
        ending.result = std::move(result);
        return ending;
    }
    const auto status = integer(event, "status_code");
    if (!status || *status < 400 || *status > 599) {
        fail("Mirel流式错误状态无效。");
    }
    AssistantStreamEnding ending;
    ending.errorStatus = int(*status);
    ending.errorBody = dumpJsonText(event);
    // Checked here so that an error ending is only returned with a body that
    // typedErrorFromResponse can turn into a typed error.
    if (!Impl::typedErrorFromResponse({ ending.errorStatus, ending.errorBody })) {
        fail("Mirel流式错误格式无效。");
    }
    return ending;
}

} // namespace orvu
