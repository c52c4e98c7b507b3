#pragma once

#include "models/campus/campus_directory_organization.h"
#include "models/campus/official_teacher_profile.h"
#include "services/net/http_client.h"
#include "services/net/network_retry.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <memory>

namespace orvu {

struct TeacherQuery {
    QString query {};
    // The organisation's teacher unit.
    QString unit {};
    int offset = 0;
};

// The campus directory of the makers' service: the organisations (with the document shipped in
// the application standing in whenever the service cannot give a good one) and pages of teacher
// profiles. Failures of the teacher search are CampusDirectoryException with the page's sentence.
class RemoteCampusDirectoryService {
public:
    static inline const QString kFallbackAsset = QStringLiteral(":/server/app/data/orvu_directory.json");

    struct Options {
        std::unique_ptr<HttpClient> client {}; // default: createAppHttpClient()
        RetryDelay delay {}; // default: a timer
        QString fallbackAsset = kFallbackAsset;
        std::chrono::milliseconds organizationsAttemptTimeout = std::chrono::seconds(12);
        std::chrono::milliseconds teachersAttemptTimeout = std::chrono::seconds(15);
    };

    // Reads SYNC_SERVICE_BASE_URL now: a malformed value raises its FormatException here.
    RemoteCampusDirectoryService();
    explicit RemoteCampusDirectoryService(Options options);
    ~RemoteCampusDirectoryService();
    RemoteCampusDirectoryService(const RemoteCampusDirectoryService&) = delete;
    RemoteCampusDirectoryService& operator=(const RemoteCampusDirectoryService&) = delete;

    // Loaded once per instance: every call shares the first call's result, a failure included.
    [[nodiscard]] QCoro::Task<QList<CampusDirectoryOrganization>> loadOrganizations();
    // limit 1..100, query up to 80 and unit up to 160 UTF-16 units once trimmed, offset from 0.
    [[nodiscard]] QCoro::Task<OfficialTeacherPage> loadTeachers(int limit, TeacherQuery query = {});

    [[nodiscard]] const QString& baseUrl() const;
    // The teachers address for these arguments (already checked).
    [[nodiscard]] QUrl teachersUrl(int limit, const TeacherQuery& query) const;
    // Closes the HTTP client; requests still running fail.
    void dispose();

    // Decodes a body as its Content-Type says: UTF-8 for JSON without a charset, the declared
    // charset, else Latin-1.
    [[nodiscard]] static QString decodeBody(const HttpResponse& response);

private:
    struct Impl;
    std::shared_ptr<Impl> _impl;
};

} // namespace orvu
