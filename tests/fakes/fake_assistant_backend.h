#pragma once

#include "fakes/fake_makers_service.h"

#include <QByteArray>
#include <QMap>
#include <QString>

namespace orvu::test {

// The makers' assistant backend on top of their enrolment service: chat with its request states,
// context plans, agent rounds (JSON and event stream, resumable), mail analysis, quota, capabilities, the three
// versioned snapshots with optimistic concurrency and the study-document copies. Every route needs a device token that
// enrolment handed out (401 otherwise). Scripted answers go through server().enqueue() as for the makers' service.
class FakeAssistantBackend : public virtual FakeMakersService {
public:
    struct Snapshot {
        qint64 version = 0;
        Json list = Json::array();
    };
    struct StudyDocument {
        QByteArray bytes;
        QByteArray contentType;
        QByteArray title; // the header as sent
    };

    FakeAssistantBackend();

    // A chat answer as the backend sends it.
    [[nodiscard]] static Json chatAnswer(const QString& answer, const QString& requestId);
    // A request state, with the answer when given.
    [[nodiscard]] static Json requestState(const char* status, std::optional<Json> result = std::nullopt);

    // An agent round that completes with answer, as the backend sends it.
    [[nodiscard]] static Json completedTurn(
        const QString& answer, const QString& requestId, const QString& conversationId);
    // One server-sent event of an agent stream: the envelope, then the event's own fields.
    [[nodiscard]] static QByteArray streamEvent(
        const char* event, const QString& clientRequestId, const QString& requestId, Json fields = Json::object());
    // A mail analysis as the backend sends it.
    [[nodiscard]] static Json mailAnalysis(const QString& summary);

    // The request id the backend gives every agent round.
    inline static const QString turnRequestId = QStringLiteral("6fa459ea-ee8a-4ca4-894e-db77e160355e");

    // Answered chat requests by client request id; GET requests/{id} reports them completed. A
    // mail analysis is kept here as the chat result that carries it as its text.
    QMap<QString, Json> answered;
    // Agent rounds by client request id; a resumed stream reads them again.
    QMap<QString, Json> turns;
    QString summary = QStringLiteral("教务处通知：下周一补课。");
    QString answerText = QStringLiteral("好的，这是你的安排。");
    QStringList planSources { QStringLiteral("courses") };

    Json quota;
    Json capabilities;
    Snapshot memories;
    Snapshot history;
    Snapshot radar;
    QMap<QString, StudyDocument> documents;

private:
    FakeResponse _snapshot(const FakeRequest& request, Snapshot& snapshot, const char* listKey);
    FakeResponse _document(const FakeRequest& request);
    FakeResponse _chat(const FakeRequest& request);
    FakeResponse _turn(const FakeRequest& request, bool streamed);
    FakeResponse _resumeTurn(const FakeRequest& request);
    FakeResponse _analyse(const FakeRequest& request);
};

} // namespace orvu::test
