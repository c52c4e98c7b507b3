#include "state/session/app_session_controller.h"

#include "core/exceptions.h"
#include "core/whitespace.h"
#include "platform/keychain_secure_storage.h"
#include "platform/method_channel_registry.h"
#include "platform/shared_preferences.h"
#include "services/moodle/moodle_api_client.h"
#include "services/reminders/deadline_reminder_service.h"
#include "services/session/credential_store.h"
#include "services/session/native_actions.h"
#include "services/session/usage_sync_service.h"
#include "services/session/usage_sync_store.h"
#include "services/timetable/timetable_cache_store.h"
#include "services/unisys/orvu_mis_client.h"

#include <chrono>
#include <exception>
#include <functional>
#include <utility>

namespace orvu {

using namespace std::chrono_literals;

namespace {

const QString kSignOutRunningForLogin = QStringLiteral("退出登录处理中，请稍后再登录。");
const QString kSignOutRunning = QStringLiteral("退出登录处理中，请稍后重试。");
const QString kSaveFailedSuffix = QStringLiteral("登录成功，但本地安全存储不可用；下次启动时可能需要重新登录。");
const QString kLoginFailed = QStringLiteral("登录失败，请检查网络后重试。");
const QString kClearFailedSuffix = QStringLiteral("；本地登录信息清理失败，请再次退出登录。");
const QString kStoredCredentialsUnreadable = QStringLiteral("本地登录信息读取失败，请稍后重试。");
const QString kLogoutPartial
    = QStringLiteral("已退出登录，但部分本地登录数据清理失败；请在错误消失前保持应用打开并再次退出。");
const QString kSignInFirst = QStringLiteral("请先登录 iVelta 账号。");
const QString kSessionChanged = QStringLiteral("登录状态已变化，请重试。");
const QString kSessionChangedReopen = QStringLiteral("登录状态已变化，请重新打开页面。");
const QString kUsagePreferenceUnreadable
    = QStringLiteral("登录成功，但使用状态共享偏好读取失败；本次不会向开发者服务上传数据。");
const QString kUsageNotSynchronized = QStringLiteral("学校功能登录成功，但邮箱和最近活跃时间暂未同步到开发者服务。");

// The texts of the site's token errors that a silent re-sign-in can cure.
bool isTokenError(const QString& message)
{
    const QString lower = message.toLower();
    for (const char* marker : { "invalidtoken", "invalid token", "token is invalid", "accessexception" }) {
        if (lower.contains(QLatin1String(marker))) {
            return true;
        }
    }
    return false;
}

// Time-outs, socket and transport errors are worth another attempt; a TLS failure is not.
bool isRetryableTransport(const TransportError& error) { return error.kind() != TransportError::Kind::tls; }

// A started task runs on by itself once its handle is dropped.
void detach(QCoro::Task<> task) { Q_UNUSED(task); }

std::chrono::milliseconds backOff(int failures) { return failures <= 1 ? 350ms : 900ms; }

// Up to three attempts, 350 ms and then 900 ms apart. Errors of type E are retried when marked
// retryable, transport errors always (TLS aside); the guard is checked before and after each wait
// and a broken one ends the loop with sessionChanged.
template <typename E, typename T>
QCoro::Task<T> retryThreeTimes(std::function<bool()> holds, std::shared_ptr<Delay> delay,
    std::function<QCoro::Task<T>()> attempt, std::function<QCoro::Task<>()> beforeWait, E sessionChanged)
{
    for (int failures = 1;; ++failures) {
        std::exception_ptr failure;
        bool retryable = false;
        try {
            T result = co_await attempt();
            co_return result;
        } catch (const E& error) {
            failure = std::current_exception();
            retryable = error.retryable();
        } catch (const TransportError& error) {
            failure = std::current_exception();
            retryable = isRetryableTransport(error);
        }
        if (!retryable || failures >= 3) {
            std::rethrow_exception(failure);
        }
        if (!holds()) {
            throw sessionChanged;
        }
        if (beforeWait) {
            co_await beforeWait();
        }
        co_await delay->wait(backOff(failures));
        if (!holds()) {
            throw sessionChanged;
        }
    }
}

} // namespace

AppSessionServices AppSessionServices::createDefault(std::function<QCoro::Task<>()> clearWebViewCookies)
{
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
    if (!_services.delay) {
        _services.delay = Delay::real();
    }
    _reminderPreferenceLoad = SharedTask<>(_restoreDeadlineReminderPreference());
}

AppSessionController::~AppSessionController() { dispose(); }

bool AppSessionController::isLoggedIn() const
{
    if (_session) {
        return true;
    }
    return _scope == AppSessionScope::studyWindow && !_username.isEmpty() && !_password.isEmpty();
}

bool AppSessionController::isBusy() const
{
    return _isLoggingIn || _isLoggingOut || _isLoadingTimeline || _isLoadingCourses || _isLoadingRecentCourses
        || _isLoadingTimetable || _isRestoringSession;
}

bool AppSessionController::AuthOperation::holds() const
{
    return controller && controller->_isCurrentAuthOperation(generation);
}

bool AppSessionController::AuthOperation::ownsGeneration() const
{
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

bool AppSessionController::_isSigningOut() const { return _isLoggingOut || _logoutFuture.isValid(); }

void AppSessionController::_notify()
{
    if (!_isDisposed) {
        Q_EMIT changed();
    }
}

void AppSessionController::_clearSessionState()
{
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

QCoro::Task<> AppSessionController::whenReminderPreferenceLoaded() const { return _reminderPreferenceLoad.get(); }

// ---------------------------------------------------------------------------------------------
// Credentials

QCoro::Task<std::optional<AppSessionController::Credentials>> AppSessionController::_currentCredentials()
{
    if (_isSigningOut()) {
        co_return std::nullopt;
    }
    const QString username = _username.trimmed();
    if (!username.isEmpty() && !_password.isEmpty()) {
        co_return Credentials { username, _password };
    }
    const AuthOperation op = _beginOperation();
    std::optional<Credentials> stored;
    try {
        stored = co_await _readStoredCredentials();
    } catch (...) {
        co_return std::nullopt;
    }
    if (!stored || !op.holds()) {
        co_return std::nullopt;
    }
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
    auto read = _credentialChain.enqueue([store] { return store->load(); });
    std::optional<StoredCredentials> stored = co_await std::move(read);
    if (!stored) {
        co_return std::nullopt;
    }
    co_return Credentials { stored->username, stored->password };
}

QCoro::Task<bool> AppSessionController::_saveCredentials(qint64 generation, QString username, QString password)
{
    std::shared_ptr<SecureCredentialStore> store = _services.credentialStore;
    if (!store) {
        co_return true;
    }
    const QPointer<AppSessionController> self(this);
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
        if (expectedGeneration && (!self || self->_authGeneration != *expectedGeneration)) {
            co_return true;
        }
        try {
            co_await store->clear();
        } catch (...) {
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
        failure = Failure::other;
    }

    if (!op.holds()) {
        co_return finish(LoginOutcome::cancelled);
    }

    if (failure != Failure::none) {
        _errorMessage = failure == Failure::other ? kLoginFailed : failureMessage;
        _clearSessionState();
        if (failure == Failure::rejected && clearRejectedCredentials) {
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
        readFailed = true;
    }
    if (readFailed && op.controller) {
        co_await _services.delay->wait(250ms);
        if (op.controller) {
            readFailed = false;
            try {
                stored = co_await _readStoredCredentials();
            } catch (...) {
                readFailed = true;
            }
        }
    }
    if (!op.controller) {
        co_return;
    }

    if (readFailed) {
        if (op.holds()) {
            _hasAttemptedRestore = false;
            _errorMessage = kStoredCredentialsUnreadable;
        }
    } else if (stored && op.holds()) {
        if (_scope == AppSessionScope::studyWindow) {
            _username = stored->username;
            _password = stored->password;
        } else {
            const LoginOutcome outcome = co_await _signIn(stored->username, stored->password, false, true);
            if (!op.controller) {
                co_return;
            }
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
    if (!_sessionRefresh.isRunning()) {
        _sessionRefresh = SharedTask<std::shared_ptr<const AuthSession>>(_runSessionRefresh());
    }
    auto running = _sessionRefresh;
    std::shared_ptr<const AuthSession> session;
    try {
        session = co_await running;
    } catch (...) {
        session = nullptr;
    }
    co_return session;
}

QCoro::Task<std::shared_ptr<const AuthSession>> AppSessionController::_runSessionRefresh()
{
    const AuthOperation op = _beginOperation();
    std::optional<Credentials> credentials = co_await _currentCredentials();
    if (!credentials || !op.holds()) {
        co_return std::shared_ptr<const AuthSession>();
    }
    std::optional<AuthSession> signedIn;
    std::optional<QString> rejection;
    try {
        AuthSession session = co_await _loginWithRetry(op.generation, credentials->username, credentials->password);
        signedIn = std::move(session);
    } catch (const MoodleAuthenticationException& error) {
        rejection = error.message();
    } catch (...) {
        co_return std::shared_ptr<const AuthSession>();
    }
    if (!op.controller) {
        co_return std::shared_ptr<const AuthSession>();
    }
    if (rejection) {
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

template <typename T>
QCoro::Task<T> AppSessionController::_withSessionRetry(std::function<QCoro::Task<T>(AuthSession)> operation)
{
    const AuthOperation op = _beginOperation();
    if (!_session) {
        throw MoodleApiException(kSignInFirst);
    }
    AuthSession current = *_session;
    std::shared_ptr<Delay> delay = _services.delay;
    bool refreshed = false;
    int retries = 0;
    while (true) {
        std::exception_ptr failure;
        QString message;
        bool retryable = false;
        try {
            if constexpr (std::is_void_v<T>) {
                co_await operation(current);
                if (!op.holds()) {
                    throw MoodleApiException(kSessionChanged);
                }
                co_return;
            } else {
                T result = co_await operation(current);
                if (!op.holds()) {
                    throw MoodleApiException(kSessionChanged);
                }
                co_return result;
            }
        } catch (const MoodleApiException& error) {
            failure = std::current_exception();
            message = error.message();
            retryable = error.retryable();
        }
        if (!op.holds()) {
            std::rethrow_exception(failure);
        }
        if (!refreshed && isTokenError(message)) {
            refreshed = true;
            std::shared_ptr<const AuthSession> fresh = co_await op.controller->_refreshSessionFromSavedCredentials();
            if (fresh && op.holds()) {
                current = *fresh;
                continue;
            }
            std::rethrow_exception(failure);
        }
        if (!retryable || retries >= 2) {
            std::rethrow_exception(failure);
        }
        ++retries;
        co_await delay->wait(backOff(retries));
        if (!op.holds()) {
            throw MoodleApiException(kSessionChanged);
        }
    }
}

template <typename T>
QCoro::Task<T> AppSessionController::_passThrough(
    QString messageWithoutSession, std::function<QCoro::Task<T>(AuthSession)> operation)
{
    if (!_session) {
        throw MoodleApiException(messageWithoutSession);
    }
    if constexpr (std::is_void_v<T>) {
        co_await _withSessionRetry<T>(std::move(operation));
    } else {
        T result = co_await _withSessionRetry<T>(std::move(operation));
        co_return result;
    }
}

// ---------------------------------------------------------------------------------------------
// Sign-out and disposal

QCoro::Task<> AppSessionController::logout()
{
    if (!_logoutFuture.isValid()) {
        SharedTask<> run(_runLogout());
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
    ++_authGeneration;
    _isLoggingOut = true;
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

    if (_scope == AppSessionScope::app) {
        bool complete = co_await _clearStoredCredentials(std::nullopt);
        if (!self) {
            co_return;
        }
        std::shared_ptr<DeadlineReminderService> reminders = _services.reminders;
        if (reminders) {
            try {
                co_await reminders->disable();
            } catch (...) {
                complete = false;
            }
            try {
                co_await reminders->cancelAll();
            } catch (...) {
                complete = false;
            }
            if (!self) {
                co_return;
            }
        }
        try {
            if (_services.clearWebViewCookies) {
                auto clearCookies = _services.clearWebViewCookies;
                co_await clearCookies();
            }
        } catch (...) {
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
// Learning-site loads

QCoro::Task<> AppSessionController::_synchronizeReminders(QList<TimelineItem> items)
{
    if (!_deadlineRemindersEnabled || !_services.reminders) {
        co_return;
    }
    std::shared_ptr<DeadlineReminderService> reminders = _services.reminders;
    try {
        co_await reminders->synchronize(std::move(items));
    } catch (...) {
    }
}

template <typename T>
QCoro::Task<> AppSessionController::_refreshList(bool AppSessionController::*busyFlag,
    std::optional<QString> messageWithoutSession, QString fallbackMessage,
    std::function<QCoro::Task<T>(AuthSession)> call, std::function<void(T)> store)
{
    if (!_session) {
        if (messageWithoutSession) {
            _errorMessage = std::move(messageWithoutSession);
            _notify();
        }
        co_return;
    }
    const AuthOperation op = _beginOperation();
    this->*busyFlag = true;
    _errorMessage.reset();
    _notify();
    std::optional<QString> failure;
    try {
        T result = co_await _withSessionRetry<T>(std::move(call));
        if (op.holds()) {
            store(std::move(result));
        }
    } catch (const MoodleApiException& error) {
        failure = error.message();
    } catch (...) {
        failure = fallbackMessage;
    }
    if (failure && op.holds()) {
        _errorMessage = std::move(failure);
        _notify();
    }
    // Only the operation of the current generation clears its flag; a newer one owns it now.
    if (op.ownsGeneration()) {
        this->*busyFlag = false;
        _notify();
    }
}

QCoro::Task<> AppSessionController::refreshTimeline()
{
    std::shared_ptr<MoodleApiClient> moodle = _services.moodle;
    return _refreshList<QList<TimelineItem>>(
        &AppSessionController::_isLoadingTimeline, kSignInFirst, QStringLiteral("Timeline 拉取失败，请稍后重试。"),
        [moodle](AuthSession session) { return moodle->fetchAllTimeline(session.token); },
        [this](QList<TimelineItem> items) {
            _timeline = items;
            _notify();
            detach(_synchronizeReminders(std::move(items)));
        });
}

QCoro::Task<> AppSessionController::refreshCourses()
{
    std::shared_ptr<MoodleApiClient> moodle = _services.moodle;
    return _refreshList<QList<CourseSummary>>(
        &AppSessionController::_isLoadingCourses, std::nullopt, QStringLiteral("课程列表加载失败，请稍后重试。"),
        [moodle](AuthSession session) { return moodle->fetchMyCourses(session.token, session.userId); },
        [this](QList<CourseSummary> courses) {
            _courses = std::move(courses);
            _notify();
        });
}

QCoro::Task<> AppSessionController::refreshRecentCourses()
{
    std::shared_ptr<MoodleApiClient> moodle = _services.moodle;
    // Fetched for its effect on the busy state and the error only; the list is not kept.
    return _refreshList<QList<RecentCourse>>(
        &AppSessionController::_isLoadingRecentCourses, std::nullopt,
        QStringLiteral("最近访问课程加载失败，请稍后重试。"),
        [moodle](AuthSession session) { return moodle->fetchRecentCourses(session.token, session.userId); },
        [](QList<RecentCourse>) {});
}

// ---------------------------------------------------------------------------------------------
// Learning-site pass-through operations: the client call with the session's token as its last
// argument, through the guarded call.

template <typename T, typename... Params, typename... Args>
QCoro::Task<T> AppSessionController::_siteCall(
    QString messageWithoutSession, QCoro::Task<T> (MoodleApiClient::*call)(Params...), Args... args)
{
    std::shared_ptr<MoodleApiClient> moodle = _services.moodle;
    return _passThrough<T>(std::move(messageWithoutSession),
        [moodle, call, args...](AuthSession session) { return ((*moodle).*call)(args..., session.token); });
}

QCoro::Task<QList<CourseContentSection>> AppSessionController::loadCourseContents(qint64 courseId)
{
    return _siteCall(QStringLiteral("请先登录后查看课程内容。"), &MoodleApiClient::fetchCourseContents, courseId);
}

QCoro::Task<QStringList> AppSessionController::loadCourseTeacherNames(qint64 courseId)
{
    return _siteCall(QStringLiteral("请先登录后查看课程教师。"), &MoodleApiClient::fetchCourseTeacherNames, courseId);
}

QCoro::Task<TimelineDetailData> AppSessionController::loadTimelineDetail(TimelineItem item)
{
    return _siteCall(QStringLiteral("请先登录后查看详情。"), &MoodleApiClient::fetchTimelineDetail, std::move(item));
}

QCoro::Task<QList<ForumPost>> AppSessionController::loadForumDiscussionPosts(qint64 discussionId)
{
    return _siteCall(
        QStringLiteral("请先登录后查看讨论内容。"), &MoodleApiClient::fetchForumDiscussionPosts, discussionId);
}

QCoro::Task<> AppSessionController::submitAssignmentOnlineText(qint64 assignmentId, QString text)
{
    return _siteCall(QStringLiteral("请先登录后提交作业。"), &MoodleApiClient::submitAssignmentOnlineText, assignmentId,
        std::move(text));
}

QCoro::Task<> AppSessionController::submitAssignmentFiles(qint64 assignmentId, QList<UploadFilePayload> files)
{
    return _siteCall(QStringLiteral("请先登录后提交作业。"), &MoodleApiClient::submitAssignmentFiles, assignmentId,
        std::move(files));
}

QCoro::Task<QuizAttemptSnapshot> AppSessionController::loadQuizAttempt(TimelineItem quiz)
{
    return _siteCall(QStringLiteral("请先登录后读取测验。"), &MoodleApiClient::fetchQuizAttempt, std::move(quiz));
}

QCoro::Task<QuizAttemptSnapshot> AppSessionController::startQuizAttempt(TimelineItem quiz)
{
    return _siteCall(QStringLiteral("请先登录后开始测验。"), &MoodleApiClient::startQuizAttempt, std::move(quiz));
}

QCoro::Task<> AppSessionController::saveQuizAttempt(QList<QuizAnswerDraft> drafts, QuizAttemptSnapshot snapshot)
{
    return _siteCall(QStringLiteral("请先登录后保存测验答案。"), &MoodleApiClient::saveQuizAttempt, std::move(drafts),
        std::move(snapshot));
}

QCoro::Task<> AppSessionController::finishQuizAttempt(QList<QuizAnswerDraft> drafts, QuizAttemptSnapshot snapshot)
{
    return _siteCall(QStringLiteral("请先登录后提交测验。"), &MoodleApiClient::finishQuizAttempt, std::move(drafts),
        std::move(snapshot));
}

// ---------------------------------------------------------------------------------------------
// Web session, mail credentials and assistant reminders

QCoro::Task<WebSessionSnapshot> AppSessionController::prepareWebSession()
{
    const AuthOperation op = _beginOperation();
    if (_isSigningOut()) {
        throw MoodleApiException(kSignOutRunning);
    }
    // A study window builds its web session from the stored credentials alone.
    if (_scope == AppSessionScope::app && !_session) {
        std::shared_ptr<const AuthSession> ignored = co_await _refreshSessionFromSavedCredentials();
        Q_UNUSED(ignored);
    }
    std::optional<Credentials> credentials;
    if (op.holds()) {
        credentials = co_await _currentCredentials();
    }
    if (!credentials || !op.holds()) {
        throw MoodleApiException(QStringLiteral("请先登录后再加载官网页面。"));
    }
    std::shared_ptr<MoodleApiClient> moodle = _services.moodle;
    std::optional<WebSessionSnapshot> snapshot;
    std::exception_ptr failure;
    try {
        WebSessionSnapshot prepared = co_await moodle->prepareWebSession(credentials->username, credentials->password);
        snapshot = std::move(prepared);
    } catch (...) {
        failure = std::current_exception();
    }
    // Whatever the preparation ended with, a page of an older session must not get its cookies.
    if (!op.holds()) {
        moodle->clearWebSession();
        throw MoodleApiException(kSessionChangedReopen);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return std::move(*snapshot);
}

QCoro::Task<std::optional<MailAccessCredentials>> AppSessionController::loadMailAccessCredentials()
{
    if (_scope == AppSessionScope::studyWindow) {
        co_return std::nullopt;
    }
    std::optional<Credentials> credentials = co_await _currentCredentials();
    if (!credentials) {
        co_return std::nullopt;
    }
    co_return MailAccessCredentials::fromUserId(credentials->username, credentials->password);
}

QCoro::Task<std::optional<QString>> AppSessionController::scheduleAssistantReminder(
    QString title, QString body, Instant time)
{
    std::optional<AppSessionLease> lease = captureSessionLease();
    if (!lease) {
        co_return QStringLiteral("请先登录后再让Mirel设置提醒。");
    }
    std::shared_ptr<DeadlineReminderService> reminders = _services.reminders;
    std::optional<QString> refusal;
    try {
        refusal = co_await reminders->scheduleAssistantReminder(title, time, body);
    } catch (...) {
        co_return QStringLiteral("提醒设置失败，请稍后重试。");
    }
    if (refusal) {
        co_return refusal;
    }
    if (!lease->isActive()) {
        co_return QStringLiteral("登录状态已变化，请重新设置提醒。");
    }
    co_return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// University systems

QCoro::Task<> AppSessionController::ensureTimetableLoaded()
{
    if (_timetable) {
        co_return;
    }
    co_await refreshTimetable();
}

QCoro::Task<> AppSessionController::refreshTimetable()
{
    // One load per generation: callers of the same session join the running one.
    if (!_timetableLoad.isRunning() || _timetableLoadGeneration != _authGeneration) {
        _timetableLoadGeneration = _authGeneration;
        _timetableLoad = SharedTask<>(_loadTimetable(_authGeneration));
    }
    auto running = _timetableLoad;
    co_await running;
}

std::optional<ExamTimetableData> AppSessionController::_heldExamsFor(const TimetableData& fresh) const
{
    if (!_timetable || _timetable->exams.isEmpty()) {
        return std::nullopt;
    }
    auto same = [](const QString& a, const QString& b) {
        return collapseWhitespace(a).toLower() == collapseWhitespace(b).toLower();
    };
    if (!same(_timetable->selectedSemesterId, fresh.selectedSemesterId)
        || !same(_timetable->selectedSemesterName, fresh.selectedSemesterName)) {
        return std::nullopt;
    }
    return ExamTimetableData { ExamTimetableAvailability::available, _timetable->exams };
}

QCoro::Task<> AppSessionController::_loadTimetable(qint64 generation)
{
    const AuthOperation op { QPointer<AppSessionController>(this), generation };
    std::optional<Credentials> credentials = co_await _currentCredentials();
    if (!op.holds()) {
        co_return;
    }
    if (!credentials) {
        _timetableErrorMessage = QStringLiteral("请先登录后加载课表。");
        _notify();
        co_return;
    }
    _isLoadingTimetable = true;
    _timetableErrorMessage.reset();
    _notify();

    std::shared_ptr<TimetableCacheStore> cache = _services.timetableCache;
    if (!_timetable && cache) {
        std::optional<TimetableData> cached;
        try {
            cached = co_await cache->load(credentials->username);
        } catch (...) {
        }
        if (cached && op.holds()) {
            _timetable = std::move(cached);
            _notify();
        }
    }

    // A study window shows the cached timetable only.
    if (op.holds() && _scope == AppSessionScope::app && _services.mis) {
        std::optional<QString> failure;
        std::optional<TimetableData> fetched;
        try {
            TimetableData fresh = co_await _fetchTimetableWithRetry(op, *credentials);
            fetched = std::move(fresh);
        } catch (const OrvuMisException& error) {
            failure = error.message();
        } catch (...) {
            failure = QStringLiteral("课表加载失败，请稍后重试。");
        }
        if (fetched && op.holds()) {
            std::optional<ExamTimetableData> exams;
            try {
                ExamTimetableData fresh = co_await _fetchExamTimetable(*credentials);
                exams = std::move(fresh);
            } catch (...) {
            }
            if (op.holds()) {
                const std::optional<ExamTimetableData> held = _heldExamsFor(*fetched);
                TimetableData result = *fetched;
                if (exams && (exams->availability != ExamTimetableAvailability::unavailable || !held)) {
                    result = fetched->withExamTimetable(*exams);
                } else if (held) {
                    result = fetched->withExamTimetable(*held);
                }
                _timetable = result;
                _notify();
                co_await _saveTimetableToCache(op, credentials->username, std::move(result));
            }
        } else if (failure && op.holds()) {
            _timetableErrorMessage = failure;
            _notify();
        }
    }

    if (op.ownsGeneration()) {
        _isLoadingTimetable = false;
        _notify();
    }
}

QCoro::Task<> AppSessionController::_saveTimetableToCache(AuthOperation op, QString username, TimetableData timetable)
{
    std::shared_ptr<TimetableCacheStore> cache = _services.timetableCache;
    if (!cache) {
        co_return;
    }
    auto write = _timetableCacheChain.enqueue([op, cache, username, timetable]() -> QCoro::Task<> {
        // Another session's data must not land in this user's entry, nor a stale one.
        if (!op.holds()) {
            co_return;
        }
        try {
            co_await cache->save(username, timetable);
        } catch (...) {
        }
    });
    co_await std::move(write);
}

QCoro::Task<TimetableData> AppSessionController::_fetchTimetableWithRetry(AuthOperation op, Credentials credentials)
{
    std::shared_ptr<OrvuMisClient> mis = _services.mis;
    std::function<QCoro::Task<TimetableData>()> attempt
        = [mis, credentials] { return mis->fetchTimetable(credentials.password, credentials.username); };
    auto run = retryThreeTimes<OrvuMisException, TimetableData>(
        [op] { return op.holds(); }, _services.delay, std::move(attempt), {}, OrvuMisException(kSessionChangedReopen));
    TimetableData timetable = co_await std::move(run);
    co_return timetable;
}

QCoro::Task<ExamTimetableData> AppSessionController::_fetchExamTimetable(Credentials credentials)
{
    std::shared_ptr<OrvuMisClient> mis = _services.mis;
    ExamTimetableData exams = co_await mis->fetchExamTimetable(credentials.password, credentials.username);
    co_return exams;
}

QCoro::Task<> AppSessionController::refreshPortalProfile()
{
    if (_scope == AppSessionScope::studyWindow || !_services.mis) {
        co_return;
    }
    const AuthOperation op = _beginOperation();
    std::optional<Credentials> credentials = co_await _currentCredentials();
    if (!op.holds()) {
        co_return;
    }
    if (!credentials) {
        _portalProfile.reset();
        _portalPhoto.reset();
        _notify();
        co_return;
    }
    _isLoadingPortalProfile = true;
    _isLoadingPortalPhoto = false;
    _portalPhoto.reset();
    _notify();

    std::shared_ptr<OrvuMisClient> mis = _services.mis;
    std::optional<PortalAccountProfile> profile;
    try {
        PortalAccountProfile fetched
            = co_await mis->fetchPortalAccountProfile(credentials->password, credentials->username);
        profile = std::move(fetched);
    } catch (...) {
        // No message: the profile held before stays.
    }
    if (profile && op.holds()) {
        _portalProfile = profile;
        _notify();
        if (!profile->photoUrl.isEmpty()) {
            _isLoadingPortalPhoto = true;
            _notify();
            std::optional<QByteArray> photo;
            try {
                std::optional<QByteArray> fetched = co_await mis->fetchPortalAccountAvatar(
                    profile->photoUrl, credentials->password, credentials->username);
                photo = std::move(fetched);
            } catch (...) {
            }
            if (op.holds()) {
                _portalPhoto = std::move(photo);
            }
            if (op.ownsGeneration()) {
                _isLoadingPortalPhoto = false;
                _notify();
            }
        }
    } else if (op.holds()) {
        _notify();
    }
    if (op.ownsGeneration()) {
        _isLoadingPortalProfile = false;
        _notify();
    }
}

QCoro::Task<WebSessionSnapshot> AppSessionController::prepareOfficialWebSession(OfficialWebTarget target)
{
    if (_scope == AppSessionScope::studyWindow) {
        throw OrvuMisException(QStringLiteral("请返回掌上ORVU主窗口打开 MIS 或统一门户。"));
    }
    const AuthOperation op = _beginOperation();
    if (_isSigningOut()) {
        throw OrvuMisException(kSignOutRunning);
    }
    std::optional<Credentials> credentials = co_await _currentCredentials();
    if (!credentials || !op.holds() || !_services.mis) {
        throw OrvuMisException(QStringLiteral("请先登录后再加载学校官网页面。"));
    }
    std::shared_ptr<OrvuMisClient> mis = _services.mis;
    std::function<QCoro::Task<WebSessionSnapshot>()> attempt = [mis, credentials, target] {
        return mis->prepareOfficialWebSession(credentials->password, target, credentials->username);
    };
    // The next attempt signs in afresh instead of reusing a session that just failed.
    std::function<QCoro::Task<>()> beforeWait = [mis, target] { return mis->invalidateOfficialWebSession(target); };
    auto run = retryThreeTimes<OrvuMisException, WebSessionSnapshot>([op] { return op.holds(); }, _services.delay,
        std::move(attempt), std::move(beforeWait), OrvuMisException(kSessionChangedReopen));
    WebSessionSnapshot snapshot = co_await std::move(run);
    if (!op.holds()) {
        throw OrvuMisException(kSessionChangedReopen);
    }
    co_return snapshot;
}

QCoro::Task<> AppSessionController::reconcileOfficialWebSession(
    OfficialWebTarget target, QList<WebSessionCookie> cookies)
{
    if (_isSigningOut() || _scope != AppSessionScope::app || !_session || cookies.isEmpty() || !_services.mis) {
        co_return;
    }
    std::shared_ptr<OrvuMisClient> mis = _services.mis;
    co_await mis->reconcileOfficialWebSession(std::move(cookies), target);
}

QCoro::Task<> AppSessionController::resetOfficialWebSession(OfficialWebTarget target)
{
    if (_scope != AppSessionScope::app || _isSigningOut() || !_services.mis) {
        co_return;
    }
    std::shared_ptr<OrvuMisClient> mis = _services.mis;
    co_await mis->invalidateOfficialWebSession(target);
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
    }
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
            if (refusal) {
                _deadlineRemindersEnabled = false;
                _isUpdatingDeadlineReminders = false;
                _notify();
                co_return refusal;
            }
            _deadlineRemindersEnabled = true;
            _notify();
            if (_timeline.isEmpty()) {
                co_await refreshTimeline();
            } else {
                co_await reminders->synchronize(_timeline);
            }
        } else {
            co_await reminders->disable();
            if (self) {
                _deadlineRemindersEnabled = false;
            }
        }
    } catch (...) {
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
    bool enabled = false;
    bool readFailed = false;
    try {
        enabled = usage->isSharingEnabled(username);
    } catch (...) {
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
        failed = true;
    }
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
    if (!usage || _username.isEmpty() || !_usageDataSharingEnabled || _isSigningOut()) {
        co_return;
    }
    const AuthOperation op = _beginOperation();
    bool failed = false;
    try {
        co_await usage->heartbeat(_username);
    } catch (...) {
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
