#pragma once

#include "core/json.h"
#include "core/liveness.h"
#include "models/auth_session.h"
#include "models/course_content_section.h"
#include "models/course_summary.h"
#include "models/forum_post.h"
#include "models/quiz_answer_draft.h"
#include "models/quiz_attempt_snapshot.h"
#include "models/recent_course.h"
#include "models/timeline_detail_data.h"
#include "models/timeline_item.h"
#include "models/upload_file_payload.h"
#include "services/http_client.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

namespace orvu {

// Form fields in the order they are sent; setting a key again replaces its value in place.
class MoodleFormFields {
public:
    void set(const QString& key, const QString& value);
    [[nodiscard]] const QList<std::pair<QString, QString>>& entries() const { return _entries; }
    [[nodiscard]] std::optional<QString> value(const QString& key) const;
    // application/x-www-form-urlencoded with every key and value percent-encoded ("+" stays "+").
    [[nodiscard]] QByteArray encoded() const;

private:
    QList<std::pair<QString, QString>> _entries;
};

struct MoodleApiClientOptions {
    QString baseUrl; // an https base URL; normalised and checked like IVELTA_BASE_URL
    QString cookieDomain;
    std::chrono::milliseconds formTimeLimit = std::chrono::seconds(20);
};

// The one client of the learning site's web services. It never retries: the session controller
// wraps every call in its own retry and silent re-sign-in.
class MoodleApiClient {
public:
    static constexpr const char* webSessionUserAgent
        = "Mozilla/5.0 (Macintosh; Intel Mac OS X) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/123.0.0.0 "
          "Safari/537.36";

    // Reads the learning site's configured base URL and cookie domain (a malformed
    // IVELTA_BASE_URL raises its FormatException here).
    MoodleApiClient();
    explicit MoodleApiClient(MoodleApiClientOptions options);
    ~MoodleApiClient();
    MoodleApiClient(const MoodleApiClient&) = delete;
    MoodleApiClient& operator=(const MoodleApiClient&) = delete;

    [[nodiscard]] const QString& baseUrl() const { return _baseUrl; }
    [[nodiscard]] const QString& cookieDomain() const { return _cookieDomain; }
    [[nodiscard]] bool isDisposed() const { return _disposed; }
    // The low-level client for the web-session operations; its requests carry webSessionUserAgent.
    [[nodiscard]] BaseHttpClient& webSessionClient() { return *_webSessionClient; }
    // Closes both HTTP clients once; in-flight requests end as failed.
    void dispose();

    // Sign-in, web-service call and errors.
    [[nodiscard]] QCoro::Task<AuthSession> loginWithPassword(QString username, QString password);

    // Timeline, courses and course contents.
    [[nodiscard]] QCoro::Task<QList<TimelineItem>> fetchAllTimeline(QString token);
    [[nodiscard]] QCoro::Task<QList<CourseSummary>> fetchMyCourses(QString token, qint64 userId);
    [[nodiscard]] QCoro::Task<QList<RecentCourse>> fetchRecentCourses(QString token, qint64 userId);
    [[nodiscard]] QCoro::Task<QList<CourseContentSection>> fetchCourseContents(qint64 courseId, QString token);
    [[nodiscard]] QCoro::Task<QStringList> fetchCourseTeacherNames(qint64 courseId, QString token);

    // Activity detail.
    [[nodiscard]] QCoro::Task<TimelineDetailData> fetchTimelineDetail(TimelineItem item, QString token);
    [[nodiscard]] QCoro::Task<QList<ForumPost>> fetchForumDiscussionPosts(qint64 discussionId, QString token);

    // Assignment submission.
    [[nodiscard]] QCoro::Task<> submitAssignmentOnlineText(qint64 assignmentId, QString text, QString token);
    [[nodiscard]] QCoro::Task<> submitAssignmentFiles(qint64 assignmentId, QList<UploadFilePayload> files,
                                                      QString token);

    // Quiz attempts.
    [[nodiscard]] QCoro::Task<QuizAttemptSnapshot> fetchQuizAttempt(TimelineItem item, QString token);
    [[nodiscard]] QCoro::Task<QuizAttemptSnapshot> startQuizAttempt(TimelineItem item, QString token);
    [[nodiscard]] QCoro::Task<> saveQuizAttempt(QList<QuizAnswerDraft> drafts, QuizAttemptSnapshot snapshot,
                                                QString token);
    [[nodiscard]] QCoro::Task<> finishQuizAttempt(QList<QuizAnswerDraft> drafts, QuizAttemptSnapshot snapshot,
                                                  QString token);

    // Protocol building blocks, shared with the web-session operations and open to tests.
    [[nodiscard]] QCoro::Task<Json> _callWebService(QString wsfunction, Json arguments, QString token);
    [[nodiscard]] QCoro::Task<HttpResponse> _postForm(QUrl url, MoodleFormFields fields, QString label);
    static void _appendFormField(MoodleFormFields& fields, const QString& key, const Json& value);
    [[nodiscard]] static Json _decodeDynamicJson(const QByteArray& text);
    [[nodiscard]] static Json _decodeJsonMap(const QByteArray& text);
    [[nodiscard]] static const Json& _asJsonMap(const Json& value);
    [[nodiscard]] static qint64 _toInt(const Json& value);
    [[nodiscard]] static QString _extractWsError(const Json& map, const QString& fallback = QStringLiteral("接口调用失败。"));
    [[nodiscard]] static bool _isRetryableStatus(int status);

    [[nodiscard]] QString _decoratePluginFileUrlWithToken(const QString& url, const QString& token) const;
    [[nodiscard]] static bool _hasSameOrigin(const QUrl& a, const QUrl& b);
    [[nodiscard]] QString _normalizeAssignmentIntroHtml(const QString& html, const QList<SubmissionFile>& introFiles,
                                                        const QString& token) const;
    [[nodiscard]] QCoro::Task<qint64> _resolveModuleInstanceId(TimelineItem item, QString module, QString token);

    [[nodiscard]] QCoro::Task<qint64> _createDraftItemId(QString token);
    [[nodiscard]] QCoro::Task<> _uploadDraftFile(qint64 itemId, UploadFilePayload payload, QString token);

    [[nodiscard]] static std::optional<QuizQuestionData> _parseQuizQuestion(const Json& question);
    [[nodiscard]] static Json _validatedQuizData(const QuizAttemptSnapshot& snapshot,
                                                 const QList<QuizAnswerDraft>& drafts);
    [[nodiscard]] static QString _boundedQuizText(const QString& text, qsizetype limit);
    [[nodiscard]] static QString _quizMessages(const Json& answer);

private:
    [[nodiscard]] QCoro::Task<TimelineDetailData> _assignmentDetail(TimelineItem item, QString token);
    [[nodiscard]] QCoro::Task<TimelineDetailData> _forumDetail(TimelineItem item, QString token);
    [[nodiscard]] QCoro::Task<std::optional<qint64>> _lookUpModuleInstance(QString wsfunction, Json arguments,
                                                                           QString module, QString token);
    [[nodiscard]] QCoro::Task<Json> _findAssignment(qint64 assignmentId, qint64 courseId, QString token);

    QString _baseUrl;
    QString _cookieDomain;
    std::chrono::milliseconds _formTimeLimit;
    std::unique_ptr<HttpClient> _serviceClient;
    std::unique_ptr<BaseHttpClient> _webSessionClient;
    bool _disposed = false;
    Liveness _liveness;
};

} // namespace orvu
