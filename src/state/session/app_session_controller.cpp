/*
 * Runs the sign-in state of the app: signing in, restoring and silently renewing a session,
 * signing out, and the reminder and usage-sharing settings that go with it. Each sign-in,
 * sign-out, rejected renewal and disposal raises _authGeneration. Session work that suspends
 * captures the generation in an AuthOperation first and asks it afterwards whether its result
 * still counts, so late answers cannot revive an ended session. Stored credentials are read, saved
 * and cleared through one chain. State changes reach listeners through _notify(), and a successful
 * sign-in starts the background loads.
 */
#include "state/session/app_session_controller.h"
#include "state/session/app_session_controller_support.h"

#include "core/detach.h"
#include "core/exceptions.h"
#include "core/failure_text.h"
#include "core/whitespace.h"
#include "platform/keychain_secure_storage.h"
#include "platform/method_channel_registry.h"
#include "platform/shared_preferences.h"
#include "services/moodle/moodle_api_client.h"
#include "services/reminders/deadline_reminder_service.h"
#include "services/session/credential_store.h"
#include "services/session/native_actions.h"
#include "services/session/session_logging.h"
#include "services/session/usage_sync_service.h"
#include "services/session/usage_sync_store.h"
#include "services/timetable/timetable_cache_store.h"
#include "services/unisys/orvu_mis_client.h"

#include <chrono>
#include <exception>
#include <functional>
#include <utility>

namespace orvu {

using namespace session_support;
using namespace std::chrono_literals;

namespace {

const QString kSignOutRunningForLogin = QStringLiteral("退出登录处理中，请稍后再登录。");
// Shown alone or on a new line below the error of a load that has already failed, so the text has
// to read as a complete sentence.
const QString kSaveFailedSuffix = QStringLiteral("登录成功，但本地安全存储不可用；下次启动时可能需要重新登录。");
const QString kLoginFailed = QStringLiteral("登录失败，请检查网络后重试。");
// Begins with a separator because it is only ever appended to the message of a rejected sign-in.
const QString kClearFailedSuffix = QStringLiteral("；本地登录信息清理失败，请再次退出登录。");
const QString kStoredCredentialsUnreadable = QStringLiteral("本地登录信息读取失败，请稍后重试。");
const QString kLogoutPartial
    = QStringLiteral("已退出登录，但部分本地登录数据清理失败；请在错误消失前保持应用打开并再次退出。");
const QString kUsagePreferenceUnreadable
    = QStringLiteral("登录成功，但使用状态共享偏好读取失败；本次不会向开发者服务上传数据。");
const QString kUsageNotSynchronized = QStringLiteral("学校功能登录成功，但邮箱和最近活跃时间暂未同步到开发者服务。");

} // namespace

// Decides whether a failure is about the token. The error code has to match exactly; the message
// is only searched, in lower case, so "Invalid token - token not found" matches through "invalid
// token". An error with neither sign gives false.
bool session_support::isTokenError(const MoodleApiException& error)
{
    for (const char* code : { "invalidtoken", "accessexception", "invalidtimedtoken" }) {
        if (error.errorCode() == QLatin1String(code)) {
            return true;
        }
    }
    const QString lower = error.message().toLower();
    for (const char* marker : { "invalidtoken", "invalid token", "token is invalid", "accessexception" }) {
        if (lower.contains(QLatin1String(marker))) {
            return true;
        }
    }
    return false;
}

AppSessionServices AppSessionServices::createDefault(std::function<QCoro::Task<>()> clearWebViewCookies)
{
    // The cookie callback may be empty; sign-out then skips that step. The delay is passed in as a
    // service too, so the waits between attempts can be replaced.
    AppSessionServices services;
    services.moodle = std::make_shared<MoodleApiClient>();
    services.mis = std::make_shared<OrvuMisClient>();
    services.credentialStore = std::make_shared<SecureCredentialStore>(
        std::make_shared<KeychainSecureStorage>(), std::make_shared<MethodChannelRegistry>());
    services.reminders = std::make_shared<DeadlineReminderService>(sharedPreferences());
    services.nativeActions = std::make_shared<NativeActions>();
    services.timetableCache = std::make_shared<SharedPreferencesTimetableCacheStore>(sharedPreferences());
    RemoteUsageSyncService::Options usage;
    usage.store
        = std::make_shared<SecureUsageSyncStore>(std::make_shared<KeychainSecureStorage>(), sharedPreferences());
    services.usageSync = std::make_shared<RemoteUsageSyncService>(std::move(usage));
    services.clearWebViewCookies = std::move(clearWebViewCookies);
    services.delay = Delay::real();
    return services;
}

// ---------------------------------------------------------------------------------------------
// Lease

AppSessionLease::AppSessionLease(QPointer<const AppSessionController> controller, qint64 generation,
    std::shared_ptr<const AuthSession> session, QString username)
    : _controller(std::move(controller))
    , _generation(generation)
    , _session(std::move(session))
    , _username(std::move(username))
{
}

bool AppSessionLease::isActive() const
{
    // The lease ends with its controller, with a new generation and with a sign-out. It also ends
    // when a silent renewal replaces the session: the generation stays the same then, but the
    // session pointer differs from the one captured.
    const AppSessionController* controller = _controller.data();
    return controller != nullptr && !controller->isDisposed() && controller->authGeneration() == _generation
        && controller->session() == _session && controller->username() == _username && !controller->isLoggingOut();
}

// ---------------------------------------------------------------------------------------------
// Construction and state

AppSessionController::AppSessionController(AppSessionServices services, AppSessionScope scope, QObject* parent)
    : SessionOwnerSource(parent)
    , _scope(scope)
    , _services(std::move(services))
{
    // The retries and the second credential read wait through this delay, so an empty one is
    // replaced before anything can use it.
    if (!_services.delay) {
        _services.delay = Delay::real();
    }
    // The task starts running inside the constructor, up to its first suspension, so _services has
    // to be complete by this point.
    _reminderPreferenceLoad = SharedTask<>(_restoreDeadlineReminderPreference());
}

AppSessionController::~AppSessionController() { dispose(); }

bool AppSessionController::isLoggedIn() const
{
    if (_session) {
        return true;
    }
    // A study window counts as signed in with a username and password alone, because a restore in
    // that scope only copies the stored pair and does not sign in.
    return _scope == AppSessionScope::studyWindow && !_username.isEmpty() && !_password.isEmpty();
}

bool AppSessionController::isBusy() const
{
    // The portal profile and photo loads and the reminder and usage-sharing updates are left out:
    // they have flags of their own and do not make the session busy.
    return _isLoggingIn || _isLoggingOut || _isLoadingTimeline || _isLoadingCourses || _isLoadingRecentCourses
        || _isLoadingTimetable || _isRestoringSession;
}

bool AppSessionController::AuthOperation::holds() const
{
    // The test to make after a suspension before changing session state. It is false when the
    // controller is gone or disposed, when a newer generation has begun, and while a sign-out
    // runs.
    return controller && controller->_isCurrentAuthOperation(generation);
}

bool AppSessionController::AuthOperation::ownsGeneration() const
{
    // Weaker than holds(): it asks only whether no newer operation has taken over, and ignores a
    // running sign-out. _signIn uses it to decide who may clear the signing-in flag.
    return controller && controller->_authGeneration == generation;
}

AppSessionController::AuthOperation AppSessionController::_beginOperation()
{
    return AuthOperation { QPointer<AppSessionController>(this), _authGeneration };
}

bool AppSessionController::_isCurrentAuthOperation(qint64 generation) const
{
    return !_isDisposed && _authGeneration == generation && !_isSigningOut();
}

// The held future counts as well as the flag, because _runLogout lowers the flag and notifies
// before it releases the future.
bool AppSessionController::_isSigningOut() const { return _isLoggingOut || _logoutFuture.isValid(); }

void AppSessionController::_notify()
{
    // Operations may still finish after dispose(); listeners hear nothing from them any more.
    if (!_isDisposed) {
        Q_EMIT changed();
    }
}

void AppSessionController::_clearSessionState()
{
    // Resets memory only: the generation, the error message and the stored credentials stay as
    // they are, and nobody is notified. Callers rely on that, for they set the error message
    // before or after this call and notify once they are done.
    _session.reset();
    _username.clear();
    _password.clear();
    _timeline.clear();
    _courses.clear();
    _portalProfile.reset();
    _portalPhoto.reset();
    _timetable.reset();
    _timetableErrorMessage.reset();
    _usageDataSharingNotice.reset();
    // The loading flags are reset along with the data. _prepareUsageSharing, for one, returns
    // without lowering its flag once its operation no longer holds, so nothing else would lower it
    // after a sign-out.
    _isLoadingTimeline = false;
    _isLoadingCourses = false;
    _isLoadingRecentCourses = false;
    _isLoadingTimetable = false;
    _isLoadingPortalProfile = false;
    _isLoadingPortalPhoto = false;
    _deadlineRemindersEnabled = false;
    _usageDataSharingEnabled = false;
    _isLoadingUsageDataSharingPreference = false;
    _isUpdatingUsageDataSharing = false;
}

void AppSessionController::clearError()
{
    if (_errorMessage) {
        _errorMessage.reset();
        _notify();
    }
}

std::optional<AppSessionLease> AppSessionController::captureSessionLease() const
{
    // A lease needs a real session. A study window that holds only a username and password is
    // signed in by isLoggedIn() but gets no lease here.
    if (!_session || _username.isEmpty() || _isSigningOut()) {
        return std::nullopt;
    }
    return AppSessionLease(QPointer<const AppSessionController>(this), _authGeneration, _session, _username);
}

void AppSessionController::dispose()
{
    if (_isDisposed) {
        return;
    }
    // The flag and the generation change before the clients are disposed, so a request that fails
    // because of the disposal finds its operation no longer valid and leaves the state alone. A
    // second call, such as the destructor's after an explicit dispose(), returns above.
    _isDisposed = true;
    ++_authGeneration;
    if (_services.moodle) {
        _services.moodle->dispose();
    }
    if (_services.mis) {
        _services.mis->dispose();
    }
    if (_services.usageSync) {
        _services.usageSync->dispose();
    }
}

// Completes with the load begun in the constructor. A failed read completes it as well, since the
// load catches and logs the error.
QCoro::Task<> AppSessionController::whenReminderPreferenceLoaded() const { return _reminderPreferenceLoad.get(); }

// ---------------------------------------------------------------------------------------------
// Credentials

QCoro::Task<std::optional<AppSessionController::Credentials>> AppSessionController::_currentCredentials()
{
    if (_isSigningOut()) {
        co_return std::nullopt;
    }
    // Credentials in memory win over the store and are returned without suspending. The store is
    // read only when one of the two is missing.
    const QString username = _username.trimmed();
    if (!username.isEmpty() && !_password.isEmpty()) {
        co_return Credentials { username, _password };
    }
    const AuthOperation op = _beginOperation();
    std::optional<Credentials> stored;
    try {
        stored = co_await _readStoredCredentials();
    } catch (...) {
        // A failed read looks the same to the caller as an empty store. restoreSessionIfPossible()
        // has to tell the two apart and therefore calls _readStoredCredentials() directly.
        qCWarning(lcSession) << "reading the stored credentials failed:" << currentFailureText();
        co_return std::nullopt;
    }
    if (!stored || !op.holds()) {
        co_return std::nullopt;
    }
    // The pair is kept for later calls, but only after op.holds(): without that test a read that
    // ends after a sign-out would put the old password back in memory.
    _username = stored->username;
    _password = stored->password;
    co_return stored;
}

QCoro::Task<std::optional<AppSessionController::Credentials>> AppSessionController::_readStoredCredentials()
{
    std::shared_ptr<SecureCredentialStore> store = _services.credentialStore;
    if (!store) {
        co_return std::nullopt;
    }
    // The read goes through the same chain as saves and clears, so it takes its turn among them.
    // Exceptions are passed on to the caller.
    auto read = _credentialChain.enqueue([store] { return store->load(); });
    std::optional<StoredCredentials> stored = co_await std::move(read);
    if (!stored) {
        co_return std::nullopt;
    }
    co_return Credentials { stored->username, stored->password };
}

QCoro::Task<bool> AppSessionController::_saveCredentials(qint64 generation, QString username, QString password)
{
    // False means only that the store threw. Without a store, or when the pair has been overtaken
    // by a newer generation, the result is true, so the user gets no warning about a save that was
    // not wanted.
    std::shared_ptr<SecureCredentialStore> store = _services.credentialStore;
    if (!store) {
        co_return true;
    }
    const QPointer<AppSessionController> self(this);
    // The generation is compared inside the queued step and not before queueing: a sign-out may
    // happen while the step waits its turn, and a check made earlier would let the old password be
    // written after it.
    auto write = _credentialChain.enqueue([self, store, generation, username, password]() -> QCoro::Task<bool> {
        // A newer sign-in or a sign-out came first: this pair is no longer the session's.
        if (!self || self->_authGeneration != generation) {
            co_return true;
        }
        try {
            // A braced temporary inside co_await is destroyed twice by g++ 12: name it first.
            StoredCredentials credentials { username.trimmed(), password };
            co_await store->save(std::move(credentials));
        } catch (...) {
            qCWarning(lcSession) << "saving the credentials failed:" << currentFailureText();
            co_return false;
        }
        co_return true;
    });
    const bool saved = co_await std::move(write);
    co_return saved;
}

QCoro::Task<bool> AppSessionController::_clearStoredCredentials(std::optional<qint64> expectedGeneration)
{
    std::shared_ptr<SecureCredentialStore> store = _services.credentialStore;
    if (!store) {
        co_return true;
    }
    const QPointer<AppSessionController> self(this);
    auto clear = _credentialChain.enqueue([self, store, expectedGeneration]() -> QCoro::Task<bool> {
        // With a generation given, the clear is skipped once a newer sign-in has begun, which
        // keeps that sign-in's pair in the store. Without one, as at sign-out, the clear runs
        // unconditionally, even if the controller has been destroyed meanwhile.
        if (expectedGeneration && (!self || self->_authGeneration != *expectedGeneration)) {
            co_return true;
        }
        try {
            co_await store->clear();
        } catch (...) {
            qCWarning(lcSession) << "clearing the stored credentials failed:" << currentFailureText();
            co_return false;
        }
        co_return true;
    });
    const bool cleared = co_await std::move(clear);
    co_return cleared;
}

// ---------------------------------------------------------------------------------------------
// Sign-in

QCoro::Task<AuthSession> AppSessionController::_loginWithRetry(qint64 generation, QString username, QString password)
{
    // Rejected credentials are never retried: their exception is not marked retryable.
    const AuthOperation op { QPointer<AppSessionController>(this), generation };
    // The attempt captures the client and the credentials by value, so a retry does not depend on
    // the controller. The predicate handed to the retry helper reports when the sign-in has been
    // overtaken.
    std::shared_ptr<MoodleApiClient> moodle = _services.moodle;
    std::function<QCoro::Task<AuthSession>()> attempt
        = [moodle, username, password] { return moodle->loginWithPassword(username, password); };
    auto run = retryThreeTimes<MoodleApiException, AuthSession>(
        [op] { return op.holds(); }, _services.delay, std::move(attempt), {}, MoodleApiException(kSessionChanged));
    AuthSession session = co_await std::move(run);
    co_return session;
}

QCoro::Task<> AppSessionController::login(QString username, QString password)
{
    // Typed credentials are saved on success, but their rejection does not clear the stored pair:
    // a mistyped password leaves an earlier saved one in place.
    co_await _signIn(std::move(username), std::move(password), true, false);
}

QCoro::Task<AppSessionController::LoginOutcome> AppSessionController::_signIn(
    QString username, QString password, bool saveCredentials, bool clearRejectedCredentials)
{
    if (_isSigningOut()) {
        _errorMessage = kSignOutRunningForLogin;
        _notify();
        co_return LoginOutcome::cancelled;
    }
    // An explicit sign-in uses up the one automatic restore. Raising the generation next makes
    // every operation begun earlier stale, including another sign-in still waiting for its answer.
    _hasAttemptedRestore = true;
    ++_authGeneration;
    const AuthOperation op = _beginOperation();
    _isLoggingIn = true;
    _errorMessage.reset();
    _notify();

    // Ends the sign-in: only the newest sign-in clears the flag.
    auto finish = [op](LoginOutcome outcome) {
        if (op.ownsGeneration()) {
            op.controller->_isLoggingIn = false;
            op.controller->_notify();
        }
        return outcome;
    };

    // The failure is recorded and handled after the try block because co_await is not allowed
    // inside a catch handler, and clearing the stored credentials has to be awaited. Rejected is
    // kept apart from the other kinds since only it can clear the stored pair and count as
    // permanent.
    enum class Failure { none, rejected, site, other };
    Failure failure = Failure::none;
    QString failureMessage;
    std::optional<AuthSession> signedIn;
    try {
        AuthSession session = co_await _loginWithRetry(op.generation, username, password);
        signedIn = std::move(session);
    } catch (const MoodleAuthenticationException& error) {
        failure = Failure::rejected;
        failureMessage = error.message();
    } catch (const MoodleApiException& error) {
        failure = Failure::site;
        failureMessage = error.message();
    } catch (...) {
        qCWarning(lcSession) << "signing in failed:" << currentFailureText();
        failure = Failure::other;
    }

    // First check after the network wait. The controller may be gone, so no member may be touched
    // before it; finish() copes with that because ownsGeneration() tests the pointer too.
    if (!op.holds()) {
        co_return finish(LoginOutcome::cancelled);
    }

    if (failure != Failure::none) {
        _errorMessage = failure == Failure::other ? kLoginFailed : failureMessage;
        // A failed sign-in ends whatever session was there before, whatever the kind of failure.
        // The message set above survives, as _clearSessionState() does not touch it.
        _clearSessionState();
        if (failure == Failure::rejected && clearRejectedCredentials) {
            // Reached only from a restore, where the stored pair itself was refused. Keeping it
            // would have the next start try the same password again.
            const bool cleared = co_await _clearStoredCredentials(op.generation);
            if (!op.holds()) {
                co_return finish(LoginOutcome::cancelled);
            }
            if (!cleared) {
                _errorMessage = failureMessage + kClearFailedSuffix;
            }
        }
        _notify();
        co_return finish(
            failure == Failure::rejected ? LoginOutcome::permanentFailure : LoginOutcome::transientFailure);
    }

    // The session is in place before the save is awaited, so a storage failure costs only the
    // saved pair and not the sign-in. Listeners are told after the save has ended.
    _session = std::make_shared<const AuthSession>(std::move(*signedIn));
    _username = username;
    _password = password;
    bool saved = true;
    if (saveCredentials) {
        saved = co_await _saveCredentials(op.generation, username, password);
        if (!op.holds()) {
            co_return finish(LoginOutcome::cancelled);
        }
    }
    if (saved) {
        _notify();
        _startBackgroundLoads(op.generation, username);
    } else {
        // The loads clear the message when they start: the warning goes in after them so that it
        // stays until a load fails or the user dismisses it.
        _startBackgroundLoads(op.generation, username);
        if (op.holds()) {
            _errorMessage = _errorMessage ? *_errorMessage + u'\n' + kSaveFailedSuffix : kSaveFailedSuffix;
            _notify();
        }
    }
    // Asked again because the notifications and loads above can run listeners, and one of them may
    // already have signed out.
    co_return finish(op.holds() ? LoginOutcome::succeeded : LoginOutcome::cancelled);
}

void AppSessionController::_startBackgroundLoads(qint64 generation, QString username)
{
    // Started without waiting; each keeps its own outcome in the state.
    auto usage = _prepareUsageSharing(generation, std::move(username));
    auto timeline = refreshTimeline();
    auto courses = refreshCourses();
    auto recent = refreshRecentCourses();
    auto portal = refreshPortalProfile();
    detach(std::move(usage));
    detach(std::move(timeline));
    detach(std::move(courses));
    detach(std::move(recent));
    detach(std::move(portal));
}

QCoro::Task<> AppSessionController::restoreSessionIfPossible()
{
    // One attempt per controller, and none when a session exists or is being ended. The attempt is
    // given back below after a failed read or a transient sign-in failure, so a later call can try
    // again.
    if (_hasAttemptedRestore || _session || _isSigningOut()) {
        co_return;
    }
    _hasAttemptedRestore = true;
    const AuthOperation op = _beginOperation();
    _isRestoringSession = true;
    _notify();

    std::optional<Credentials> stored;
    bool readFailed = false;
    try {
        stored = co_await _readStoredCredentials();
    } catch (...) {
        qCWarning(lcSession) << "reading the stored credentials failed:" << currentFailureText();
        readFailed = true;
    }
    // An unreadable store gets one second chance after 250 ms. The flag carries the failure out of
    // the handler, where waiting is not allowed. The pointer is tested before and after the wait
    // because the wait itself goes through a member.
    if (readFailed && op.controller) {
        co_await _services.delay->wait(250ms);
        if (op.controller) {
            readFailed = false;
            try {
                stored = co_await _readStoredCredentials();
            } catch (...) {
                qCWarning(lcSession) << "reading the stored credentials failed again:" << currentFailureText();
                readFailed = true;
            }
        }
    }
    if (!op.controller) {
        co_return;
    }

    if (readFailed) {
        // If the user signed in or out during the read, that newer operation owns the error
        // message and the attempt flag, and this failure is only logged.
        if (op.holds()) {
            _hasAttemptedRestore = false;
            _errorMessage = kStoredCredentialsUnreadable;
        }
    } else if (stored && op.holds()) {
        // A study window takes over the pair without contacting the server. The app scope signs in
        // with it, does not save it again, and asks for it to be cleared if it is rejected.
        if (_scope == AppSessionScope::studyWindow) {
            _username = stored->username;
            _password = stored->password;
        } else {
            const LoginOutcome outcome = co_await _signIn(stored->username, stored->password, false, true);
            // From here only the pointer is tested, not holds(): _signIn raises the generation
            // itself, so op is stale even after a success.
            if (!op.controller) {
                co_return;
            }
            // A rejection keeps the attempt spent, since the same credentials would be refused
            // again. A cancelled outcome also leaves it alone, because something newer has taken
            // over.
            if (outcome == LoginOutcome::transientFailure && !_isSigningOut()) {
                _hasAttemptedRestore = false;
            }
        }
    }
    _isRestoringSession = false;
    _notify();
}

// ---------------------------------------------------------------------------------------------
// Silent re-sign-in and the guarded call

QCoro::Task<std::shared_ptr<const AuthSession>> AppSessionController::_refreshSessionFromSavedCredentials()
{
    if (_isSigningOut()) {
        co_return std::shared_ptr<const AuthSession>();
    }
    // Callers that arrive while a renewal runs join it, so three requests failing together lead to
    // one sign-in and not three.
    if (!_sessionRefresh.isRunning()) {
        _sessionRefresh = SharedTask<std::shared_ptr<const AuthSession>>(_runSessionRefresh());
    }
    // The local copy keeps this renewal's result reachable even if the member is replaced. Nothing
    // after the await uses a member, so the controller may be destroyed during it. Any failure
    // comes back as null.
    auto running = _sessionRefresh;
    std::shared_ptr<const AuthSession> session;
    try {
        session = co_await running;
    } catch (...) {
        qCWarning(lcSession) << "refreshing the session failed:" << currentFailureText();
        session = nullptr;
    }
    co_return session;
}

QCoro::Task<std::shared_ptr<const AuthSession>> AppSessionController::_runSessionRefresh()
{
    // Renews within the current generation instead of starting a new one: work already running for
    // this user stays valid, while leases on the old session end.
    const AuthOperation op = _beginOperation();
    std::optional<Credentials> credentials = co_await _currentCredentials();
    if (!credentials || !op.holds()) {
        co_return std::shared_ptr<const AuthSession>();
    }
    std::optional<AuthSession> signedIn;
    // Holds the rejection until the handler has been left, as the clear below has to be awaited.
    // Other failures return null at once and keep the session and the stored credentials.
    std::optional<QString> rejection;
    try {
        AuthSession session = co_await _loginWithRetry(op.generation, credentials->username, credentials->password);
        signedIn = std::move(session);
    } catch (const MoodleAuthenticationException& error) {
        rejection = error.message();
    } catch (...) {
        qCWarning(lcSession) << "signing in again failed:" << currentFailureText();
        co_return std::shared_ptr<const AuthSession>();
    }
    if (!op.controller) {
        co_return std::shared_ptr<const AuthSession>();
    }
    if (rejection) {
        // The clear compares its generation with the current one when its turn comes. That is why
        // _authGeneration is raised only afterwards; raised earlier, it would make the clear skip
        // itself and leave the refused password stored.
        const bool cleared = co_await _clearStoredCredentials(op.generation);
        if (!op.holds()) {
            co_return std::shared_ptr<const AuthSession>();
        }
        ++_authGeneration;
        _errorMessage = cleared ? *rejection : *rejection + kClearFailedSuffix;
        _clearSessionState();
        _notify();
        co_return std::shared_ptr<const AuthSession>();
    }
    // The new session replaces an existing one only. It is dropped if the user signed out or
    // signed in again during the request.
    if (!op.holds() || !_session) {
        co_return std::shared_ptr<const AuthSession>();
    }
    auto session = std::make_shared<const AuthSession>(std::move(*signedIn));
    _session = session;
    _username = credentials->username;
    _password = credentials->password;
    // A failed save keeps the fresh session: the next restore may ask again.
    const bool saved = co_await _saveCredentials(op.generation, credentials->username, credentials->password);
    Q_UNUSED(saved);
    if (!op.holds()) {
        co_return std::shared_ptr<const AuthSession>();
    }
    _notify();
    co_return session;
}

// ---------------------------------------------------------------------------------------------
// Sign-out and disposal

QCoro::Task<> AppSessionController::logout()
{
    if (!_logoutFuture.isValid()) {
        SharedTask<> run(_runLogout());
        // A run that finished without suspending has already reset _logoutFuture on its way out.
        // Storing it now would keep the future valid, so _isSigningOut() would stay true and
        // refuse every later sign-in. Later calls to logout() join the stored run while it lasts.
        if (!run.isDone()) {
            _logoutFuture = run;
        } else {
            auto done = run;
            co_await done;
            co_return;
        }
    }
    auto running = _logoutFuture;
    co_await running;
}

QCoro::Task<> AppSessionController::_runLogout()
{
    const QPointer<AppSessionController> self(this);
    // Everything up to the first await happens within the call itself: the generation is raised
    // first, so running operations go stale, and then memory and the clients' sessions are
    // cleared. Listeners see the user signed out before any storage work is done.
    ++_authGeneration;
    _isLoggingOut = true;
    // An interrupted sign-in no longer owns the generation, so its finish() will not lower this
    // flag.
    _isLoggingIn = false;
    _isRestoringSession = false;
    _errorMessage.reset();
    _clearSessionState();
    if (_services.moodle) {
        _services.moodle->clearWebSession();
    }
    if (_services.mis) {
        _services.mis->clearSession();
    }
    _notify();

    // Closing the session in a study window clears memory and the clients only; the stored
    // credentials, the reminders and the web view cookies belong to the app scope.
    if (_scope == AppSessionScope::app) {
        bool complete = co_await _clearStoredCredentials(std::nullopt);
        if (!self) {
            co_return;
        }
        // Held in a local so that the service survives the controller while both calls are
        // awaited. Each step has its own handler: a failure marks the sign-out incomplete but does
        // not stop the steps after it.
        std::shared_ptr<DeadlineReminderService> reminders = _services.reminders;
        if (reminders) {
            try {
                co_await reminders->disable();
            } catch (...) {
                qCWarning(lcSession) << "turning the reminders off at sign-out failed:" << currentFailureText();
                complete = false;
            }
            try {
                co_await reminders->cancelAll();
            } catch (...) {
                qCWarning(lcSession) << "cancelling the reminders at sign-out failed:" << currentFailureText();
                complete = false;
            }
            if (!self) {
                co_return;
            }
        }
        try {
            if (_services.clearWebViewCookies) {
                // The callback is copied because its coroutine may use the captures while
                // suspended, and the member goes away with the controller.
                auto clearCookies = _services.clearWebViewCookies;
                co_await clearCookies();
            }
        } catch (...) {
            qCWarning(lcSession) << "clearing the web views cookies failed:" << currentFailureText();
            complete = false;
        }
        if (!self) {
            co_return;
        }
        if (!complete) {
            _errorMessage = kLogoutPartial;
        } else {
            _errorMessage.reset();
        }
    }
    _isLoggingOut = false;
    _notify();
    // Release the held future only when it is still this run's.
    _logoutFuture.reset();
}

// ---------------------------------------------------------------------------------------------
// Deadline reminders

QCoro::Task<> AppSessionController::_restoreDeadlineReminderPreference()
{
    const QPointer<AppSessionController> self(this);
    std::shared_ptr<DeadlineReminderService> reminders = _services.reminders;
    std::optional<bool> enabled;
    try {
        if (reminders) {
            bool stored = co_await reminders->loadEnabled();
            enabled = stored;
        }
    } catch (...) {
        qCWarning(lcSession) << "reading the reminders preference failed:" << currentFailureText();
    }
    // The service is held by a local, but the flags below are members, so both the pointer and the
    // disposed flag are checked first. After a failed read the setting keeps its value and only
    // the loading flag is lowered.
    if (!self || _isDisposed) {
        co_return;
    }
    if (enabled) {
        _deadlineRemindersEnabled = *enabled;
    }
    _isLoadingDeadlineReminderPreference = false;
    _notify();
}

QCoro::Task<std::optional<QString>> AppSessionController::setDeadlineReminderEnabled(bool enabled)
{
    // Changes do not overlap: a second call gets a message at once and alters nothing. The result
    // is the text to show to the user, or nothing on success.
    if (_isUpdatingDeadlineReminders) {
        co_return QStringLiteral("DDL 提醒设置处理中，请稍后再试。");
    }
    const QPointer<AppSessionController> self(this);
    _isUpdatingDeadlineReminders = true;
    _notify();
    std::shared_ptr<DeadlineReminderService> reminders = _services.reminders;
    bool failed = false;
    try {
        if (enabled) {
            std::optional<QString> refusal = co_await reminders->enable();
            if (!self) {
                co_return std::nullopt;
            }
            // A refusal is an answer and not an error: its text goes back to the caller, and the
            // updating flag has to be lowered here because this path skips the common ending.
            if (refusal) {
                _deadlineRemindersEnabled = false;
                _isUpdatingDeadlineReminders = false;
                _notify();
                co_return refusal;
            }
            _deadlineRemindersEnabled = true;
            _notify();
            // With no timeline in memory there is nothing to hand to the service, so it is
            // fetched; otherwise the entries already loaded are used without a request.
            if (_timeline.isEmpty()) {
                co_await refreshTimeline();
            } else {
                co_await reminders->synchronize(_timeline);
            }
        } else {
            co_await reminders->disable();
            // The switch goes off only after the service has finished. If it throws, the switch
            // keeps its old value and the caller gets the failure text.
            if (self) {
                _deadlineRemindersEnabled = false;
            }
        }
    } catch (...) {
        qCWarning(lcSession) << "changing the reminders preference failed:" << currentFailureText();
        failed = true;
    }
    if (!self) {
        co_return std::nullopt;
    }
    _isUpdatingDeadlineReminders = false;
    _notify();
    if (failed) {
        QString message = enabled ? QStringLiteral("DDL 提醒开启失败，请稍后重试。")
                                  : QStringLiteral("DDL 提醒关闭失败，请稍后重试。");
        co_return message;
    }
    co_return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Usage sharing

QCoro::Task<> AppSessionController::_prepareUsageSharing(qint64 generation, QString username)
{
    std::shared_ptr<RemoteUsageSyncService> usage = _services.usageSync;
    if (!usage) {
        co_return;
    }
    const AuthOperation op { QPointer<AppSessionController>(this), generation };
    _isLoadingUsageDataSharingPreference = true;
    _usageDataSharingNotice.reset();
    // Starts as false and stays so when the read throws, so an unreadable preference means that no
    // synchronization is started here.
    bool enabled = false;
    bool readFailed = false;
    try {
        enabled = usage->isSharingEnabled(username);
    } catch (...) {
        qCWarning(lcSession) << "reading the usage-sharing preference failed:" << currentFailureText();
        readFailed = true;
    }
    if (!op.holds()) {
        co_return;
    }
    _usageDataSharingEnabled = enabled;
    if (readFailed) {
        _usageDataSharingNotice = kUsagePreferenceUnreadable;
    } else if (enabled) {
        detach(_synchronizeUsage(generation, username));
    }
    // Checked a second time because the detached synchronization may fail and notify before it
    // first suspends, and a listener may then end the session.
    if (!op.holds()) {
        co_return;
    }
    _isLoadingUsageDataSharingPreference = false;
    _notify();
}

QCoro::Task<> AppSessionController::_synchronizeUsage(qint64 generation, QString username)
{
    std::shared_ptr<RemoteUsageSyncService> usage = _services.usageSync;
    const AuthOperation op { QPointer<AppSessionController>(this), generation };
    bool failed = false;
    try {
        co_await usage->synchronize(username);
    } catch (...) {
        qCInfo(lcSession) << "synchronizing usage data failed:" << currentFailureText();
        failed = true;
    }
    // Only a failure is shown, and only while the same sign-in lasts. A success leaves the notice
    // as it is.
    if (failed && op.holds()) {
        _usageDataSharingNotice = kUsageNotSynchronized;
        _notify();
    }
}

QCoro::Task<> AppSessionController::setUsageDataSharingEnabled(bool enabled)
{
    std::shared_ptr<RemoteUsageSyncService> usage = _services.usageSync;
    const QString username = _username.trimmed();
    if (!usage || username.isEmpty() || _isUpdatingUsageDataSharing) {
        co_return;
    }
    const AuthOperation op = _beginOperation();
    _isUpdatingUsageDataSharing = true;
    _usageDataSharingNotice.reset();
    _notify();

    std::optional<QString> notice;
    try {
        usage->setSharingEnabled(username, enabled);
        if (op.holds()) {
            // The switch changes before the remote call, so when that call fails it keeps the new
            // value and only the notice reports the failure.
            _usageDataSharingEnabled = enabled;
            if (enabled) {
                co_await usage->synchronize(username);
                notice = QStringLiteral("学校邮箱与最近活跃时间已登记；不会上传密码、token、Cookie 或邮件内容。");
            } else {
                co_await usage->deleteRemoteData(username);
                notice = QStringLiteral("使用状态共享已关闭，远端用户、设备和操作记录已请求删除。");
            }
        }
    } catch (const UsageSyncException& error) {
        notice = enabled ? QStringLiteral("共享偏好已开启，但") + error.message()
                         : QStringLiteral("后续上传已停止，但") + error.message()
                + QStringLiteral("请稍后重新开启再关闭以重试删除。");
    } catch (...) {
        qCWarning(lcSession) << "changing the usage-sharing preference failed:" << currentFailureText();
        notice = enabled ? QStringLiteral("共享偏好已开启，但服务端同步失败，请稍后重试。")
                         : QStringLiteral("后续上传已停止，但远端数据删除失败，请稍后重新开启再关闭以重试。");
    }
    if (!op.holds()) {
        co_return;
    }
    _usageDataSharingNotice = notice;
    _isUpdatingUsageDataSharing = false;
    _notify();
}

QCoro::Task<> AppSessionController::sendUsageHeartbeat()
{
    std::shared_ptr<RemoteUsageSyncService> usage = _services.usageSync;
    // Does nothing unless sharing is on for a signed-in user. A heartbeat that succeeds also
    // removes whatever usage notice was showing; one that ends after the session has changed
    // leaves the notice alone.
    if (!usage || _username.isEmpty() || !_usageDataSharingEnabled || _isSigningOut()) {
        co_return;
    }
    const AuthOperation op = _beginOperation();
    bool failed = false;
    try {
        co_await usage->heartbeat(_username);
    } catch (...) {
        qCInfo(lcSession) << "the usage heartbeat failed:" << currentFailureText();
        failed = true;
    }
    if (!op.holds()) {
        co_return;
    }
    if (failed) {
        _usageDataSharingNotice = QStringLiteral("最近活跃时间同步失败；学校功能和本地登录不受影响。");
    } else {
        _usageDataSharingNotice.reset();
    }
    _notify();
}

} // namespace orvu
