#pragma once

#include "core/clock.h"
#include "core/instant.h"
#include "core/shared_task.h"
#include "core/write_chain.h"
#include "models/mail/mail_access_credentials.h"
#include "models/moodle/auth_session.h"
#include "models/moodle/course_content_section.h"
#include "models/moodle/course_summary.h"
#include "models/moodle/forum_post.h"
#include "models/moodle/quiz_answer_draft.h"
#include "models/moodle/quiz_attempt_snapshot.h"
#include "models/moodle/timeline_detail_data.h"
#include "models/moodle/timeline_item.h"
#include "models/moodle/upload_file_payload.h"
#include "models/timetable/timetable_data.h"
#include "models/unisys/portal_account_profile.h"
#include "models/web/web_session_snapshot.h"
#include "services/web/official_url_policy.h"
#include "state/session/session_owner_source.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace orvu {

class DeadlineReminderService;
class MoodleApiClient;
class NativeActions;
class OrvuMisClient;
class RemoteUsageSyncService;
class SecureCredentialStore;
class TimetableCacheStore;

enum class AppSessionScope { app, studyWindow };

// What the controller works with. The defaults (createDefault) are the real services on the
// process-wide platform layers; tests pass real services pointed at fake servers and doubles.
struct AppSessionServices {
    std::shared_ptr<MoodleApiClient> moodle;
    std::shared_ptr<OrvuMisClient> mis;
    std::shared_ptr<SecureCredentialStore> credentialStore;
    std::shared_ptr<DeadlineReminderService> reminders;
    std::shared_ptr<NativeActions> nativeActions;
    std::shared_ptr<TimetableCacheStore> timetableCache;
    std::shared_ptr<RemoteUsageSyncService> usageSync;
    // Deletes the learning-site and university-systems cookies from the in-app web views' store.
    std::function<QCoro::Task<>()> clearWebViewCookies;
    // The plain timer wait behind every back-off below.
    std::shared_ptr<Delay> delay;

    // The web views live above this layer: whoever puts the application together passes in how
    // their cookies are cleared.
    [[nodiscard]] static AppSessionServices createDefault(std::function<QCoro::Task<>()> clearWebViewCookies);
};

class AppSessionController;

// Taken when an action starts that must still belong to the same session when it completes.
class AppSessionLease {
public:
    AppSessionLease(QPointer<const AppSessionController> controller, qint64 generation,
        std::shared_ptr<const AuthSession> session, QString username);

    [[nodiscard]] qint64 generation() const { return _generation; }
    [[nodiscard]] const std::shared_ptr<const AuthSession>& session() const { return _session; }
    [[nodiscard]] const QString& username() const { return _username; }
    // Same generation, the very same session object, the same user name, and no sign-out running.
    [[nodiscard]] bool isActive() const;

private:
    QPointer<const AppSessionController> _controller;
    qint64 _generation;
    std::shared_ptr<const AuthSession> _session;
    QString _username;
};

// The one owner of the signed-in session and of the data the tabs share, one per window.
// Every asynchronous step re-checks after each wait that the controller still lives, is not
// disposed, that no sign-in or sign-out moved the authentication generation and that no sign-out
// runs; results of older generations are dropped.
class AppSessionController : public SessionOwnerSource {
    Q_OBJECT

public:
    // The real services; starts restoring the deadline-reminder preference.
    AppSessionController(AppSessionServices services, AppSessionScope scope, QObject* parent = nullptr);
    ~AppSessionController() override;

    [[nodiscard]] AppSessionScope scope() const { return _scope; }

    // Session state.
    [[nodiscard]] const std::shared_ptr<const AuthSession>& session() const { return _session; }
    [[nodiscard]] const QList<TimelineItem>& timeline() const { return _timeline; }
    [[nodiscard]] const QList<CourseSummary>& courses() const { return _courses; }
    [[nodiscard]] const std::optional<PortalAccountProfile>& portalProfile() const { return _portalProfile; }
    [[nodiscard]] const std::optional<QByteArray>& portalPhoto() const { return _portalPhoto; }
    [[nodiscard]] const std::optional<TimetableData>& timetable() const { return _timetable; }
    [[nodiscard]] bool isLoggingIn() const { return _isLoggingIn; }
    [[nodiscard]] bool isLoggingOut() const { return _isLoggingOut; }
    [[nodiscard]] bool isLoadingTimeline() const { return _isLoadingTimeline; }
    [[nodiscard]] bool isLoadingCourses() const { return _isLoadingCourses; }
    [[nodiscard]] bool isLoadingRecentCourses() const { return _isLoadingRecentCourses; }
    [[nodiscard]] bool isLoadingTimetable() const { return _isLoadingTimetable; }
    [[nodiscard]] bool isLoadingPortalProfile() const { return _isLoadingPortalProfile; }
    [[nodiscard]] bool isLoadingPortalPhoto() const { return _isLoadingPortalPhoto; }
    [[nodiscard]] const std::optional<QString>& errorMessage() const { return _errorMessage; }
    [[nodiscard]] const std::optional<QString>& timetableErrorMessage() const { return _timetableErrorMessage; }
    // Empty when none.
    [[nodiscard]] QString username() const override { return _username; }
    [[nodiscard]] const QString& password() const { return _password; }
    [[nodiscard]] bool isRestoringSession() const { return _isRestoringSession; }
    [[nodiscard]] bool hasAttemptedRestore() const { return _hasAttemptedRestore; }
    [[nodiscard]] bool deadlineRemindersEnabled() const { return _deadlineRemindersEnabled; }
    [[nodiscard]] bool isLoadingDeadlineReminderPreference() const { return _isLoadingDeadlineReminderPreference; }
    [[nodiscard]] bool isUpdatingDeadlineReminders() const { return _isUpdatingDeadlineReminders; }
    [[nodiscard]] bool usageDataSharingEnabled() const { return _usageDataSharingEnabled; }
    [[nodiscard]] bool isLoadingUsageDataSharingPreference() const { return _isLoadingUsageDataSharingPreference; }
    [[nodiscard]] bool isUpdatingUsageDataSharing() const { return _isUpdatingUsageDataSharing; }
    [[nodiscard]] const std::optional<QString>& usageDataSharingNotice() const { return _usageDataSharingNotice; }
    [[nodiscard]] qint64 authGeneration() const { return _authGeneration; }
    [[nodiscard]] bool isDisposed() const { return _isDisposed; }

    // A learning-site session exists; in a study window also when user name and password are held.
    [[nodiscard]] bool isLoggedIn() const override;
    // Signing in or out, restoring, or loading the timeline, courses, recent courses or timetable.
    [[nodiscard]] bool isBusy() const;

    [[nodiscard]] NativeActions* nativeActions() const { return _services.nativeActions.get(); }
    // The learning-site client's base URL (no trailing "/"); the pages' site-relative addresses and
    // same-origin checks start from it.
    [[nodiscard]] QString learningSiteBaseUrl() const;

    // Sign-in, restore and sign-out. Outcomes only through the state.
    [[nodiscard]] QCoro::Task<> login(QString username, QString password);
    // At most one successful restore per process.
    [[nodiscard]] QCoro::Task<> restoreSessionIfPossible();
    // Single flight: every caller waits for the one running sign-out.
    [[nodiscard]] QCoro::Task<> logout();
    void clearError();
    [[nodiscard]] std::optional<AppSessionLease> captureSessionLease() const;
    void dispose();

    // Completes when the deadline-reminder preference read at construction has finished.
    [[nodiscard]] QCoro::Task<> whenReminderPreferenceLoaded() const;

    // Learning-site loads that keep state; they never fail to the caller.
    [[nodiscard]] QCoro::Task<> refreshTimeline();
    [[nodiscard]] QCoro::Task<> refreshCourses();
    [[nodiscard]] QCoro::Task<> refreshRecentCourses();

    // Learning-site pass-through operations; they fail with MoodleApiException.
    [[nodiscard]] QCoro::Task<QList<CourseContentSection>> loadCourseContents(qint64 courseId);
    [[nodiscard]] QCoro::Task<QStringList> loadCourseTeacherNames(qint64 courseId);
    [[nodiscard]] QCoro::Task<TimelineDetailData> loadTimelineDetail(TimelineItem item);
    [[nodiscard]] QCoro::Task<QList<ForumPost>> loadForumDiscussionPosts(qint64 discussionId);
    [[nodiscard]] QCoro::Task<> submitAssignmentOnlineText(qint64 assignmentId, QString text);
    [[nodiscard]] QCoro::Task<> submitAssignmentFiles(qint64 assignmentId, QList<UploadFilePayload> files);
    [[nodiscard]] QCoro::Task<QuizAttemptSnapshot> loadQuizAttempt(TimelineItem quiz);
    [[nodiscard]] QCoro::Task<QuizAttemptSnapshot> startQuizAttempt(TimelineItem quiz);
    [[nodiscard]] QCoro::Task<> saveQuizAttempt(QList<QuizAnswerDraft> drafts, QuizAttemptSnapshot snapshot);
    [[nodiscard]] QCoro::Task<> finishQuizAttempt(QList<QuizAnswerDraft> drafts, QuizAttemptSnapshot snapshot);

    // The web session of embedded learning-site pages.
    [[nodiscard]] QCoro::Task<WebSessionSnapshot> prepareWebSession();
    // None in a study window or without credentials.
    [[nodiscard]] QCoro::Task<std::optional<MailAccessCredentials>> loadMailAccessCredentials();
    // None when scheduled, else the text to show.
    [[nodiscard]] QCoro::Task<std::optional<QString>> scheduleAssistantReminder(
        QString title, QString body, Instant time);

    // University systems.
    [[nodiscard]] QCoro::Task<> ensureTimetableLoaded();
    [[nodiscard]] QCoro::Task<> refreshTimetable();
    [[nodiscard]] QCoro::Task<> refreshPortalProfile();
    // Fails with OrvuMisException.
    [[nodiscard]] QCoro::Task<WebSessionSnapshot> prepareOfficialWebSession(OfficialWebTarget target);
    [[nodiscard]] QCoro::Task<> reconcileOfficialWebSession(OfficialWebTarget target, QList<WebSessionCookie> cookies);
    [[nodiscard]] QCoro::Task<> resetOfficialWebSession(OfficialWebTarget target);

    // Settings. The reminder switch returns the text to show, or none.
    [[nodiscard]] QCoro::Task<std::optional<QString>> setDeadlineReminderEnabled(bool enabled);
    [[nodiscard]] QCoro::Task<> setUsageDataSharingEnabled(bool enabled);
    [[nodiscard]] QCoro::Task<> sendUsageHeartbeat();

private:
    enum class LoginOutcome { succeeded, cancelled, transientFailure, permanentFailure };

    struct Credentials {
        QString username;
        QString password;
    };

    // An asynchronous step's hold on the state: the controller (gone when destroyed) and the
    // authentication generation it started under.
    struct AuthOperation {
        QPointer<AppSessionController> controller;
        qint64 generation = 0;
        // The controller lives, is not disposed, the generation is unchanged and no sign-out runs.
        [[nodiscard]] bool holds() const;
        // The controller lives and the generation is still this one (for clearing its own flags).
        [[nodiscard]] bool ownsGeneration() const;
    };

    [[nodiscard]] AuthOperation _beginOperation();
    [[nodiscard]] bool _isCurrentAuthOperation(qint64 generation) const;
    [[nodiscard]] bool _isSigningOut() const;
    void _notify();
    void _clearSessionState();

    // Credentials and their chain.
    [[nodiscard]] QCoro::Task<std::optional<Credentials>> _currentCredentials();
    [[nodiscard]] QCoro::Task<std::optional<Credentials>> _readStoredCredentials();
    [[nodiscard]] QCoro::Task<bool> _saveCredentials(qint64 generation, QString username, QString password);
    [[nodiscard]] QCoro::Task<bool> _clearStoredCredentials(std::optional<qint64> expectedGeneration);

    // Sign-in.
    [[nodiscard]] QCoro::Task<AuthSession> _loginWithRetry(qint64 generation, QString username, QString password);
    [[nodiscard]] QCoro::Task<LoginOutcome> _signIn(
        QString username, QString password, bool saveCredentials, bool clearRejectedCredentials);
    void _startBackgroundLoads(qint64 generation, QString username);
    [[nodiscard]] QCoro::Task<std::shared_ptr<const AuthSession>> _refreshSessionFromSavedCredentials();
    [[nodiscard]] QCoro::Task<std::shared_ptr<const AuthSession>> _runSessionRefresh();
    template <typename T>
    [[nodiscard]] QCoro::Task<T> _withSessionRetry(std::function<QCoro::Task<T>(AuthSession)> operation);
    template <typename T>
    [[nodiscard]] QCoro::Task<T> _passThrough(
        QString messageWithoutSession, std::function<QCoro::Task<T>(AuthSession)> operation);
    // A pass-through operation: `call` with args and the session's token last.
    template <typename T, typename... Params, typename... Args>
    [[nodiscard]] QCoro::Task<T> _siteCall(
        QString messageWithoutSession, QCoro::Task<T> (MoodleApiClient::*call)(Params...), Args... args);
    [[nodiscard]] QCoro::Task<> _runLogout();

    // Learning-site loads.
    // One load that keeps state: sets its busy flag, runs the call through _withSessionRetry and
    // hands the result to store; errors land in errorMessage (fallbackMessage for those that are
    // not the site's). Without a session it sets messageWithoutSession when one is given.
    template <typename T>
    [[nodiscard]] QCoro::Task<> _refreshList(bool AppSessionController::*busyFlag,
        std::optional<QString> messageWithoutSession, QString fallbackMessage,
        std::function<QCoro::Task<T>(AuthSession)> call, std::function<void(T)> store);
    [[nodiscard]] QCoro::Task<> _synchronizeReminders(QList<TimelineItem> items);

    // University systems.
    [[nodiscard]] QCoro::Task<> _loadTimetable(qint64 generation);
    [[nodiscard]] QCoro::Task<TimetableData> _fetchTimetableWithRetry(AuthOperation op, Credentials credentials);
    [[nodiscard]] QCoro::Task<ExamTimetableData> _fetchExamTimetable(Credentials credentials);
    // The exams of the timetable held now when it is of the same semester as fresh and has some.
    [[nodiscard]] std::optional<ExamTimetableData> _heldExamsFor(const TimetableData& fresh) const;
    [[nodiscard]] QCoro::Task<> _saveTimetableToCache(AuthOperation op, QString username, TimetableData timetable);

    // Reminders and usage sharing.
    [[nodiscard]] QCoro::Task<> _restoreDeadlineReminderPreference();
    [[nodiscard]] QCoro::Task<> _prepareUsageSharing(qint64 generation, QString username);
    [[nodiscard]] QCoro::Task<> _synchronizeUsage(qint64 generation, QString username);

    AppSessionScope _scope;
    AppSessionServices _services;

    std::shared_ptr<const AuthSession> _session;
    QList<TimelineItem> _timeline;
    QList<CourseSummary> _courses;
    std::optional<PortalAccountProfile> _portalProfile;
    std::optional<QByteArray> _portalPhoto;
    std::optional<TimetableData> _timetable;
    bool _isLoggingIn = false;
    bool _isLoggingOut = false;
    bool _isLoadingTimeline = false;
    bool _isLoadingCourses = false;
    bool _isLoadingRecentCourses = false;
    bool _isLoadingTimetable = false;
    bool _isLoadingPortalProfile = false;
    bool _isLoadingPortalPhoto = false;
    std::optional<QString> _errorMessage;
    std::optional<QString> _timetableErrorMessage;
    QString _username;
    QString _password;
    bool _isRestoringSession = false;
    bool _hasAttemptedRestore = false;
    bool _deadlineRemindersEnabled = false;
    bool _isLoadingDeadlineReminderPreference = true;
    bool _isUpdatingDeadlineReminders = false;
    bool _usageDataSharingEnabled = false;
    bool _isLoadingUsageDataSharingPreference = false;
    bool _isUpdatingUsageDataSharing = false;
    std::optional<QString> _usageDataSharingNotice;
    qint64 _authGeneration = 0;
    bool _isDisposed = false;

    SharedTask<std::shared_ptr<const AuthSession>> _sessionRefresh;
    SharedTask<> _logoutFuture;
    SharedTask<> _timetableLoad;
    qint64 _timetableLoadGeneration = -1;
    SharedTask<> _reminderPreferenceLoad;
    WriteChain _credentialChain;
    WriteChain _timetableCacheChain;
};

} // namespace orvu
