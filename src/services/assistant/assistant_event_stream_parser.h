#pragma once

#include "models/assistant/assistant_agent_records.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvu {

// How an agent turn's event stream ended: with the round's result, or with the backend's error
// as a response of its own (status and the event in JSON, which carries a typed error).
struct AssistantStreamEnding {
    std::optional<AssistantAgentTurnResult> result;
    int errorStatus = 0;
    QString errorBody;
};

// Reads the server-sent events of one agent turn, fed in pieces of any size (split inside lines
// and inside characters alike). Everything kept is bounded by 2 MiB, the events by 128; every
// fault is an AiAssistantException with its own sentence.
class AssistantEventStreamParser {
public:
    AssistantEventStreamParser(QString clientRequestId, QString conversationId);

    // The ending once a result or error event arrived; nothing while the stream goes on.
    [[nodiscard]] std::optional<AssistantStreamEnding> feed(const QByteArray& bytes);
    // The body ended without an ending: an AiAssistantNetworkException, so the turn is resumed.
    [[noreturn]] void finish();

    [[nodiscard]] int eventCount() const { return _events; }

private:
    std::optional<AssistantStreamEnding> _line(const QString& line);
    std::optional<AssistantStreamEnding> _dispatch();
    std::optional<AssistantStreamEnding> _event(const QString& name, const Json& event);

    QString _clientRequestId;
    QString _conversationId;
    int _events = 0;
    bool _ready = false;
    qint64 _lastHeartbeat = 0;
    std::optional<QString> _pendingName;
    QStringList _pendingData;
    qint64 _pendingDataBytes = 0;
    QString _lineBuffer;
    qint64 _streamBytes = 0;
    QByteArray _partialCharacter; // the start of a character whose other bytes are still to come
};

} // namespace orvu
