#pragma once

#include "core/clock.h"
#include "core/exceptions.h"
#include "core/json.h"
#include "core/json_view.h"
#include "core/liveness.h"
#include "core/write_chain.h"
#include "models/moodle/auth_session.h"
#include "models/moodle/course_content_section.h"
#include "models/moodle/course_summary.h"
#include "models/moodle/forum_discussion.h"
#include "models/moodle/forum_post.h"
#include "models/moodle/quiz_answer_draft.h"
#include "models/moodle/quiz_attempt_snapshot.h"
#include "models/moodle/quiz_question_data.h"
#include "models/moodle/recent_course.h"
#include "models/moodle/timeline_detail_data.h"
#include "models/moodle/timeline_item.h"
#include "models/moodle/timeline_page.h"
#include "models/moodle/upload_file_payload.h"
#include "models/web/web_session_snapshot.h"
#include "services/net/http_client.h"
#include "services/net/set_cookie.h"
#include "services/net/stored_web_cookie.h"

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

struct JsonShape;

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
    // Each of the three waits of a web-session request: connecting, the answer, the body.
    std::chrono::milliseconds webRequestTimeLimit = std::chrono::seconds(20);
    // "Now" for the web-session cookie jar; the system clock when unset.
    std::shared_ptr<Clock> clock = nullptr;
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
    [[nodiscard]] BaseHttpClient& webSessionClient() { return _webSessionClient->base(); }
    // Closes both HTTP clients once; in-flight requests end as failed.
    void dispose();

    // Sign-in, web-service call and errors.
    [[nodiscard]] QCoro::Task<AuthSession> loginWithPassword(QString username, QString password);

    // Web sessions for the in-app web view: signs the site's HTML form in (or reuses a session
    // that still holds) and hands over the cookies for the base URL. Preparations run one after
    // another; clearWebSession makes every running one fail and empties the jar.
    [[nodiscard]] QCoro::Task<WebSessionSnapshot> prepareWebSession(QString username, QString password);
    void clearWebSession();
    [[nodiscard]] const QList<StoredWebCookie>& webCookies() const { return _webCookies; }
    [[nodiscard]] const std::optional<QString>& webSessionUsername() const { return _webSessionUsername; }
    [[nodiscard]] int webSessionGeneration() const { return _webSessionGeneration; }

    // Timeline, courses and course contents.
    [[nodiscard]] QCoro::Task<QList<TimelineItem>> fetchAllTimeline(QString token);
    [[nodiscard]] QCoro::Task<QList<CourseSummary>> fetchMyCourses(QString token, qint64 userId);
    [[nodiscard]] QCoro::Task<QList<RecentCourse>> fetchRecentCourses(QString token, qint64 userId);
    [[nodiscard]] QCoro::Task<QList<CourseContentSection>> fetchCourseContents(qint64 courseId, QString token);
    [[nodiscard]] QCoro::Task<QStringList> fetchCourseTeacherNames(qint64 courseId, QString token);

    // Activity detail.
    // siteFunctions: the session's list of callable functions (picks the forum's discussion list).
    [[nodiscard]] QCoro::Task<TimelineDetailData> fetchTimelineDetail(
        TimelineItem item, QString token, QStringList siteFunctions = {});
    [[nodiscard]] QCoro::Task<QList<ForumPost>> fetchForumDiscussionPosts(qint64 discussionId, QString token);

    // Assignment submission.
    [[nodiscard]] QCoro::Task<> submitAssignmentOnlineText(qint64 assignmentId, QString text, QString token);
    [[nodiscard]] QCoro::Task<> submitAssignmentFiles(
        qint64 assignmentId, QList<UploadFilePayload> files, QString token);

    // Quiz attempts.
    [[nodiscard]] QCoro::Task<QuizAttemptSnapshot> fetchQuizAttempt(TimelineItem item, QString token);
    [[nodiscard]] QCoro::Task<QuizAttemptSnapshot> startQuizAttempt(TimelineItem item, QString token);
    [[nodiscard]] QCoro::Task<> saveQuizAttempt(
        QList<QuizAnswerDraft> drafts, QuizAttemptSnapshot snapshot, QString token);
    [[nodiscard]] QCoro::Task<> finishQuizAttempt(
        QList<QuizAnswerDraft> drafts, QuizAttemptSnapshot snapshot, QString token);

    // Protocol building blocks, shared with the web-session operations and open to tests.
    // With a shape, only the members its reader needs are built (the shape must outlive the call).
    [[nodiscard]] QCoro::Task<Json> _callWebService(
        QString wsfunction, Json arguments, QString token, const JsonShape* shape = nullptr);
    // The call's answer as the site sent it (an HTTP status other than 200 raised), for readers that
    // build their records straight from the parsed answer.
    [[nodiscard]] QCoro::Task<QByteArray> _callWebServiceBody(QString wsfunction, Json arguments, QString token);
    // An answer parsed for reading in place, with the errors of every web-service answer raised.
    [[nodiscard]] static JsonDocument _parseAnswer(const QByteArray& body, const QString& wsfunction);
    // A timeline page's records read in place.
    [[nodiscard]] static TimelinePage _decodeTimelinePage(const QByteArray& body, const QString& wsfunction);
    // A discussion's posts read in place, in the answer's order.
    [[nodiscard]] static QList<ForumPost> _decodeForumPosts(const QByteArray& body, const QString& wsfunction);
    // A course's sections read in place, in the order of their numbers.
    [[nodiscard]] static QList<CourseContentSection> _decodeCourseContents(
        const QByteArray& body, const QString& wsfunction);
    // A forum's discussion list, in the answer's order.
    [[nodiscard]] static QList<ForumDiscussion> _decodeForumDiscussions(
        const QByteArray& body, const QString& wsfunction);
    // A quiz's unfinished attempts: the newest one in progress, or the site's messages when none is.
    struct _QuizAttempts {
        std::optional<qint64> openAttemptId;
        QString messages;
    };
    [[nodiscard]] static _QuizAttempts _decodeQuizAttempts(const QByteArray& body, const QString& wsfunction);
    // One page of an attempt: its messages, its questions in the answer's order (those without a
    // slot or a text left out) and the page after it.
    struct _QuizAttemptPage {
        QString messages;
        QList<QuizQuestionData> questions;
        qint64 nextPage = 0;
    };
    [[nodiscard]] static _QuizAttemptPage _decodeQuizAttemptPage(const QByteArray& body, const QString& wsfunction);
    // An assignment's record as found in a mod_assign_get_assignments answer, held with the answer
    // (services/moodle/moodle_assignment_record.h).
    struct _AssignmentRecord;
    // The answer's errors raised; nothing when the assignment is not in it.
    [[nodiscard]] static std::optional<_AssignmentRecord> _findAssignmentIn(
        const QByteArray& body, const QString& wsfunction, qint64 assignmentId);
    // The assignment's part of the detail, from its record (none found: an empty one) and the
    // mod_assign_get_submission_status answer; the title falls back to fallbackTitle.
    void _readAssignmentDetail(TimelineDetailData& detail, const _AssignmentRecord* assignment,
        const QByteArray& statusBody, const QString& fallbackTitle, const QString& token) const;
    // Raises the site's error object, and an answer that is neither an object nor a list.
    static void _requireAnswer(JsonView answer, const QString& wsfunction);
    [[nodiscard]] QCoro::Task<HttpResponse> _postForm(QUrl url, MoodleFormFields fields, QString label);
    static void _appendFormField(MoodleFormFields& fields, const QString& key, const Json& value);
    [[nodiscard]] static Json _decodeDynamicJson(const QByteArray& text, const JsonShape* shape = nullptr);
    [[nodiscard]] static Json _decodeJsonMap(const QByteArray& text);
    [[nodiscard]] static const Json& _asJsonMap(const Json& value);
    [[nodiscard]] static JsonView _asJsonMap(JsonView value);
    [[nodiscard]] static qint64 _toInt(const Json& value);
    [[nodiscard]] static QString _extractWsError(
        const Json& map, const QString& fallback = QStringLiteral("接口调用失败。"));
    // The site's error object as an exception: its text and its errorcode.
    [[nodiscard]] static MoodleApiException _siteError(
        const Json& map, const QString& fallback = QStringLiteral("接口调用失败。"));
    // The message of the first entry of a "warnings" list that is about itemId (any entry when
    // itemId is unset; an entry without "itemid" is about every item); nothing when there is none.
    [[nodiscard]] static std::optional<QString> _firstWarning(
        const Json& warnings, std::optional<qint64> itemId = std::nullopt);
    // A write's answer: a list of warnings, or an object with "warnings". A warning about the
    // written item means it was not saved: raised with the site's message.
    static void _requireSaved(const Json& answer, std::optional<qint64> itemId = std::nullopt);
    [[nodiscard]] static bool _isRetryableStatus(int status);

    [[nodiscard]] QString _decoratePluginFileUrlWithToken(const QString& url, const QString& token) const;
    [[nodiscard]] static bool _hasSameOrigin(const QUrl& a, const QUrl& b);
    [[nodiscard]] QString _normalizeAssignmentIntroHtml(
        const QString& html, const QList<SubmissionFile>& introFiles, const QString& token) const;
    [[nodiscard]] QCoro::Task<qint64> _resolveModuleInstanceId(TimelineItem item, QString module, QString token);

    [[nodiscard]] QCoro::Task<qint64> _createDraftItemId(QString token);
    [[nodiscard]] QCoro::Task<> _uploadDraftFile(qint64 itemId, UploadFilePayload payload, QString token);

    [[nodiscard]] static std::optional<QuizQuestionData> _parseQuizQuestion(const Json& question);
    [[nodiscard]] static std::optional<QuizQuestionData> _parseQuizQuestion(JsonView question);
    [[nodiscard]] static Json _validatedQuizData(
        const QuizAttemptSnapshot& snapshot, const QList<QuizAnswerDraft>& drafts);
    [[nodiscard]] static QString _boundedQuizText(const QString& text, qsizetype limit);
    [[nodiscard]] static QString _quizMessages(JsonView answer);

    // Web-session building blocks.
    struct _WebResponse {
        int statusCode = 0;
        QString body;
        std::optional<QString> location;
    };
    // Fails with the session-changed message outside a preparation or once the generation moved.
    int _requireActiveWebSession() const;
    void _ensureActiveWebSession(int generation) const;
    [[nodiscard]] QCoro::Task<_WebResponse> _sendWebRequest(
        QByteArray method, QUrl url, QByteArray body = {}, QByteArray contentType = {});
    // Follows 301, 302 and 303 answers (at most 8 hops, always as GET); other answers stay.
    [[nodiscard]] QCoro::Task<_WebResponse> _followRedirects(_WebResponse answer, QUrl url);
    [[nodiscard]] QCoro::Task<_WebResponse> _getFollowingRedirects(QUrl url);
    [[nodiscard]] static QString _extractLoginToken(const QString& html);
    [[nodiscard]] static bool _looksLikeLoginPage(const QString& html);
    void _cacheWebCookies(const QList<SetCookie>& cookies, const QUrl& url, int generation);
    // Drops expired cookies from the jar; the rest that match, longest path first.
    [[nodiscard]] QList<StoredWebCookie> _matchingWebCookies(const QUrl& url);
    [[nodiscard]] QByteArray _buildCookieHeader(const QUrl& url);
    [[nodiscard]] QList<WebSessionCookie> _webSessionCookiesFor(const QUrl& url);

private:
    [[nodiscard]] QCoro::Task<TimelineDetailData> _assignmentDetail(TimelineItem item, QString token);
    [[nodiscard]] QCoro::Task<qint64> _resolveQuizId(TimelineItem item, QString token);
    [[nodiscard]] QCoro::Task<QuizAttemptSnapshot> _fetchQuizAttempt(TimelineItem item, qint64 quizId, QString token);
    [[nodiscard]] QCoro::Task<TimelineDetailData> _forumDetail(
        TimelineItem item, QString token, QStringList siteFunctions);
    [[nodiscard]] QCoro::Task<std::optional<qint64>> _lookUpModuleInstance(
        QString wsfunction, Json arguments, QString module, QString token);
    [[nodiscard]] QCoro::Task<std::optional<_AssignmentRecord>> _findAssignment(
        qint64 assignmentId, qint64 courseId, QString token);
    [[nodiscard]] QCoro::Task<WebSessionSnapshot> _runWebSessionPreparation(
        int generation, QString username, QString password);
    [[nodiscard]] QCoro::Task<> _ensureWebSession(QString username, QString password);
    [[nodiscard]] QCoro::Task<> _loginWebSession(QString username, QString password);
    [[nodiscard]] Instant _webNow() const;

    QString _baseUrl;
    QString _cookieDomain;
    std::chrono::milliseconds _formTimeLimit;
    std::chrono::milliseconds _webRequestTimeLimit;
    std::shared_ptr<Clock> _clock;
    std::unique_ptr<HttpClient> _serviceClient;
    std::unique_ptr<HttpClient> _webSessionClient;
    bool _disposed = false;
    // The web-session cookie jar, oldest first. Only cookies of the base URL's origin get in.
    QList<StoredWebCookie> _webCookies;
    std::optional<QString> _webSessionUsername;
    int _webSessionGeneration = 0;
    std::optional<int> _activeWebSessionGeneration;
    WriteChain _webSessionChain;
    Liveness _liveness;
};

} // namespace orvu
