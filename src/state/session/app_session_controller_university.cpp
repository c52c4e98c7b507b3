#include "state/session/app_session_controller.h"
#include "state/session/app_session_controller_support.h"

#include "core/detach.h"
#include "core/failure_text.h"
#include "services/session/session_logging.h"
#include "services/timetable/timetable_cache_store.h"
#include "services/unisys/orvu_mis_client.h"

#include <exception>
#include <functional>
#include <utility>

namespace orvu {

using namespace session_support;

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
            qCInfo(lcSession) << "reading the cached timetable failed:" << currentFailureText();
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
            qCWarning(lcSession) << "loading the timetable failed:" << currentFailureText();
            failure = QStringLiteral("课表加载失败，请稍后重试。");
        }
        if (fetched && op.holds()) {
            std::optional<ExamTimetableData> exams;
            try {
                ExamTimetableData fresh = co_await _fetchExamTimetable(*credentials);
                exams = std::move(fresh);
            } catch (...) {
                qCInfo(lcSession) << "loading the exam timetable failed:" << currentFailureText();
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
            qCWarning(lcSession) << "caching the timetable failed:" << currentFailureText();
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
        qCInfo(lcSession) << "loading the portal profile failed:" << currentFailureText();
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
                qCInfo(lcSession) << "loading the portal photo failed:" << currentFailureText();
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

} // namespace orvu
