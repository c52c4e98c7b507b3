#pragma once

#include "core/clock.h"
#include "models/teacher_reviews/teacher_review.h"
#include "platform/app_package_info.h"
#include "services/net/http_client.h"
#include "services/session/usage_sync_store.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace orvu {

// The teacher reviews of the makers' sync service, as the reviews section uses them.
class TeacherReviewService {
public:
    virtual ~TeacherReviewService() = default;

    // One page (50) of a teacher's public reviews with the scope's summary; no sign-in involved.
    [[nodiscard]] virtual QCoro::Task<TeacherReviewPageData> loadReviews(
        QString teacherKey, bool courseLinkedOnly, qint64 offset = 0)
        = 0;
    // The student's own review and standing; never enrols (not enrolled: nothing, may write).
    [[nodiscard]] virtual QCoro::Task<TeacherReviewMineState> loadMine(QString username, QString teacherKey) = 0;
    // Writes the student's review, enrolling this device first when needed.
    [[nodiscard]] virtual QCoro::Task<TeacherReviewMineState> saveReview(
        QString username, QString teacherKey, TeacherReviewDraft draft)
        = 0;
    virtual void dispose() = 0;
};

class RemoteTeacherReviewService final : public TeacherReviewService {
public:
    struct Options {
        std::shared_ptr<SecureUsageSyncStore> store; // required: the device record
        std::unique_ptr<HttpClient> client; // default: createAppHttpClient()
        std::function<AppPackageInfo()> packageInfo; // default: AppPackageInfo::current
        std::shared_ptr<Delay> delay; // default: a real timer
        std::function<QString()> newInstallationId; // default: createInstallationId
    };

    // Fails with the configuration's FormatException for a SYNC_SERVICE_BASE_URL that is not https.
    explicit RemoteTeacherReviewService(Options options);
    ~RemoteTeacherReviewService() override;
    RemoteTeacherReviewService(const RemoteTeacherReviewService&) = delete;
    RemoteTeacherReviewService& operator=(const RemoteTeacherReviewService&) = delete;

    [[nodiscard]] QCoro::Task<TeacherReviewPageData> loadReviews(
        QString teacherKey, bool courseLinkedOnly, qint64 offset = 0) override;
    [[nodiscard]] QCoro::Task<TeacherReviewMineState> loadMine(QString username, QString teacherKey) override;
    [[nodiscard]] QCoro::Task<TeacherReviewMineState> saveReview(
        QString username, QString teacherKey, TeacherReviewDraft draft) override;
    void dispose() override;

    static constexpr int pageSize = 50;

private:
    struct Impl;
    // Shared with running operations, so a request that outlives the client still finds its state.
    std::shared_ptr<Impl> _impl;
};

} // namespace orvu
