#pragma once

#include "fakes/fake_makers_service.h"

#include <QByteArray>
#include <QMap>
#include <QString>

namespace orvu::test {

// The makers' assistant backend on top of their enrolment service: quota, capabilities, the
// three versioned snapshots with optimistic concurrency and the study-document copies. Every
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

    Json quota;
    Json capabilities;
    Snapshot memories;
    Snapshot history;
    Snapshot radar;
    QMap<QString, StudyDocument> documents;

private:
    FakeResponse _snapshot(const FakeRequest& request, Snapshot& snapshot, const char* listKey);
    FakeResponse _document(const FakeRequest& request);
};

} // namespace orvu::test
