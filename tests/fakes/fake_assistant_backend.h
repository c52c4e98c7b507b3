#pragma once

#include "fakes/fake_makers_service.h"

#include <QByteArray>
#include <QMap>
#include <QString>

namespace orvu::test {

// The makers' assistant backend on top of their enrolment service: chat with its request states,
// context plans, quota, capabilities, the three versioned snapshots with optimistic concurrency
// and the study-document copies. Every
// route needs a device token that enrolment handed out (401 otherwise). Scripted answers go
// through server().enqueue() as for the makers' service.
class FakeAssistantBackend : public FakeMakersService {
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

    // Answered chat requests by client request id; GET requests/{id} reports them completed.
    QMap<QString, Json> answered;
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
};

} // namespace orvu::test
