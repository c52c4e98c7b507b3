/*
 * Keeps one account's TA courses in memory and sends loads and changes through a repository. A new
 * session owner raises the generation, empties the list and starts a load; a change first joins or
 * starts that load, then runs its repository operation and adopts the state it returns. Owner and
 * generation are noted before a wait and compared after it, so a result for an earlier session is
 * reported to its caller but leaves the shared fields alone. Callers get outcomes as result
 * values, while listeners get changed() and read the stored error or conflict.
 */
#include "state/ta_courses/ta_course_controller.h"

#include "core/exceptions.h"
#include "core/failure_text.h"
#include "services/assistant/assistant_action_runtime.h"
#include "services/ta_courses/ta_courses_logging.h"

namespace orvu {

namespace {

std::exception_ptr sessionChangedError()
{
    return std::make_exception_ptr(OrvuError(QStringLiteral("登录状态已变化，请重新操作。")));
}

// Wraps a known result in a finished task, so ensureLoaded(), which is no coroutine itself, can
// return it in the same form as a running load.
QCoro::Task<TaCourseMutationResult> ready(TaCourseMutationResult result) { co_return result; }

} // namespace

TaCourseMutationResult TaCourseMutationResult::failure(std::exception_ptr error)
{
    TaCourseMutationResult result;
    result._error = std::move(error);
    return result;
}

TaCourseMutationResult TaCourseMutationResult::withConflict(const TaCourseConflictException& conflict)
{
    TaCourseMutationResult result;
    // The conflict is kept twice: with its type for callers that want its details, and as an
    // exception so that errorText() treats it like other failures.
    result._conflict = conflict;
    result._error = std::make_exception_ptr(conflict);
    return result;
}

QString TaCourseMutationResult::errorText() const
{
    if (!_error) {
        return {};
    }
    // Rethrowing is the way to get at the type inside an exception_ptr. OrvuError is tried before
    // std::exception, so its own message is used where both would match; an unknown type is logged
    // and gives an empty text.
    try {
        std::rethrow_exception(_error);
    } catch (const OrvuError& error) {
        return error.message();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        qCWarning(lcTaCourses) << "a TA course failure of an unknown type:" << currentFailureText();
    }
    return {};
}

TaCourseController::TaCourseController(
    SessionOwnerSource* session, std::shared_ptr<TaCoursePreferencesStore> store, QObject* parent)
    : QObject(parent)
    , _session(session)
    , _repository(std::make_unique<TaCourseRepository>(std::move(store)))
{
    if (_session) {
        _sessionConnection = connect(_session, &SessionOwnerSource::changed, this, [this] { _syncOwnerWithSession(); });
    }
    _syncOwnerWithSession();
}

TaCourseController::~TaCourseController() { dispose(); }

std::optional<QString> TaCourseController::_normalizedOwner() const
{
    if (!_session || !_session->isLoggedIn()) {
        return std::nullopt;
    }
    // The normalized name is what gets compared later, so two spellings that normalize alike count
    // as the same account and cause no reload.
    const QString owner = AssistantActionRuntime::normalizeOwner(_session->username());
    if (owner.isEmpty()) {
        return std::nullopt;
    }
    return owner;
}

void TaCourseController::_syncOwnerWithSession()
{
    if (_disposed) {
        return;
    }
    const std::optional<QString> next = _normalizedOwner();
    // A session signal that leaves the owner as it was keeps the loaded entries and any running
    // work.
    if (next == _owner) {
        return;
    }
    _owner = next;
    _ownerHash = next ? std::optional<QString>(TaCourseRepository::ownerHashForUsername(*next)) : std::nullopt;
    // The owner alone would not tell two sessions of the same account apart. A load begun at
    // generation 1 is outdated after signing out (2) and in again (3), although the owner is equal
    // once more.
    ++_generation;
    _loadedOwner.reset();
    _loadedGeneration.reset();
    _pendingLoad.reset();
    _clearErrorFields();
    // A change still running belongs to the previous account and will not end this flag.
    _isSaving = false;
    if (!_owner) {
        _clearForSignedOut();
        return;
    }
    _entries.clear();
    _revision = 0;
    // Set before the notice, so listeners see an empty list that is loading, and ensureLoaded()
    // finds the flag set and does not notify a second time.
    _isLoading = true;
    _notify();
    // Runs on by itself; callers that need the result ask ensureLoaded() and join it.
    (void)ensureLoaded();
}

void TaCourseController::_clearForSignedOut()
{
    _entries.clear();
    _revision = 0;
    _ownerHash.reset();
    _loadedOwner.reset();
    _loadedGeneration.reset();
    _pendingLoad.reset();
    _isLoading = false;
    _isSaving = false;
    _clearErrorFields();
    _notify();
}

bool TaCourseController::_isCurrent(const QString& owner, qint64 generation) const
{
    return !_disposed && _owner == owner && _generation == generation;
}

void TaCourseController::_applyState(const TaCourseState& state, const QString& owner, qint64 generation)
{
    _ownerHash = state.ownerHash;
    _revision = state.revision;
    _entries = state.entries;
    // These two marks let ensureLoaded() answer without another read for as long as the owner and
    // generation stay the same.
    _loadedOwner = owner;
    _loadedGeneration = generation;
}

void TaCourseController::_clearErrorFields()
{
    _lastError = nullptr;
    _lastConflict.reset();
}

void TaCourseController::_notify()
{
    if (!_disposed) {
        Q_EMIT changed();
    }
}

QCoro::Task<TaCourseMutationResult> TaCourseController::ensureLoaded()
{
    // Being signed out counts as a successful load of an empty list; _mutate() therefore tests for
    // an owner itself before it comes here.
    if (!_owner) {
        _clearForSignedOut();
        return ready(TaCourseMutationResult::success());
    }
    const QString owner = *_owner;
    // Callers share a load that is still running for the same owner and generation. A finished one
    // is passed over, so after a failed load the next call reads again.
    if (_pendingLoad && _pendingLoad->owner == owner && _pendingLoad->generation == _generation
        && _pendingLoad->task.isRunning()) {
        return _pendingLoad->task.get();
    }
    if (_loadedOwner == owner && _loadedGeneration == _generation) {
        return ready(TaCourseMutationResult::success());
    }
    if (!_isLoading) {
        _isLoading = true;
        _notify();
    }
    const quint64 serial = ++_loadSerial;
    SharedTask<TaCourseMutationResult> task(_runLoad(owner, _generation, serial));
    // The load runs up to its first suspension inside the call and may already be over. Its own
    // clean-up in _runLoad() has then passed, so recording it here would leave a finished task
    // behind.
    if (task.isRunning()) {
        _pendingLoad = PendingLoad { task, owner, _generation, serial };
    }
    return task.get();
}

QCoro::Task<TaCourseMutationResult> TaCourseController::_runLoad(QString owner, qint64 generation, quint64 serial)
{
    const LivenessToken alive = _liveness.token();
    TaCourseMutationResult result = co_await _loadOwner(owner, generation);
    // Clears the record of this load and no other. If load 1 was replaced by load 2 during the
    // wait, the serials differ and the end of load 1 leaves the newer record in place.
    if (alive && _pendingLoad && _pendingLoad->serial == serial) {
        _pendingLoad.reset();
    }
    co_return result;
}

QCoro::Task<TaCourseMutationResult> TaCourseController::_loadOwner(QString owner, qint64 generation)
{
    const LivenessToken alive = _liveness.token();
    std::optional<TaCourseState> state;
    std::optional<TaCourseConflictException> conflict;
    std::exception_ptr error;
    try {
        state = co_await _repository->load(owner);
    } catch (const TaCourseConflictException& raised) {
        conflict = raised;
    } catch (...) {
        error = std::current_exception();
    }
    // The token goes first, because _isCurrent() reads members of the controller.
    const bool current = alive && _isCurrent(owner, generation);
    if (state) {
        // Even a successful read is a failure for the caller once the session has moved on, and
        // its entries are not adopted.
        if (!current) {
            co_return TaCourseMutationResult::failure(sessionChangedError());
        }
        _applyState(*state, owner, generation);
        _isLoading = false;
        _clearErrorFields();
        _notify();
        co_return TaCourseMutationResult::success();
    }
    if (conflict) {
        if (current) {
            _isLoading = false;
            _lastConflict = conflict;
            _notify();
        }
        co_return TaCourseMutationResult::withConflict(*conflict);
    }
    if (current) {
        _isLoading = false;
        _lastError = error;
        _notify();
    }
    co_return TaCourseMutationResult::failure(error);
}

// Common path of all changes. The operation is taken by value, so it and what it captured stay in
// this coroutine's frame until the repository has finished.
template <typename Operation> QCoro::Task<TaCourseMutationResult> TaCourseController::_mutate(Operation operation)
{
    const LivenessToken alive = _liveness.token();
    if (!_owner) {
        _lastError = std::make_exception_ptr(OrvuError(QStringLiteral("请先登录后管理 TA 课。")));
        _notify();
        co_return TaCourseMutationResult::failure(_lastError);
    }
    const QString owner = *_owner;
    const qint64 generation = _generation;
    // The list is loaded before it is changed; when that fails, the load's own result is returned
    // and the operation does not run.
    const TaCourseMutationResult loaded = co_await ensureLoaded();
    if (!loaded.isSuccess()) {
        co_return loaded;
    }
    if (!alive || !_isCurrent(owner, generation)) {
        co_return TaCourseMutationResult::failure(sessionChangedError());
    }
    _isSaving = true;
    _clearErrorFields();
    _notify();
    // A listener of changed() may have destroyed the controller, and the operation is about to use
    // it.
    if (!alive) {
        co_return TaCourseMutationResult::failure(sessionChangedError());
    }

    std::optional<TaCourseState> state;
    std::optional<TaCourseConflictException> conflict;
    std::exception_ptr error;
    try {
        state = co_await operation(owner);
    } catch (const TaCourseConflictException& raised) {
        conflict = raised;
    } catch (...) {
        error = std::current_exception();
    }
    if (!alive) {
        co_return TaCourseMutationResult::failure(sessionChangedError());
    }
    const bool current = _isCurrent(owner, generation);
    TaCourseMutationResult result;
    if (state) {
        if (current) {
            _applyState(*state, owner, generation);
            _clearErrorFields();
            _notify();
        } else {
            // The repository has completed the change, but for an account that is no longer the
            // current one, so the caller is told that the session changed.
            result = TaCourseMutationResult::failure(sessionChangedError());
        }
    } else if (conflict) {
        if (current) {
            _lastConflict = conflict;
            _notify();
        }
        result = TaCourseMutationResult::withConflict(*conflict);
    } else {
        if (current) {
            _lastError = error;
            _notify();
        }
        result = TaCourseMutationResult::failure(error);
    }
    // An outdated change must leave the flag alone, since by now it may belong to a change of the
    // new account.
    if (current) {
        _isSaving = false;
        _notify();
    }
    co_return result;
}

QCoro::Task<TaCourseMutationResult> TaCourseController::addEntry(
    const TaCourseEntry& entry, qint64 expectedCollectionRevision)
{
    // The entry is captured by copy, because the caller's reference may be gone by the time the
    // load has been awaited. The expected revision goes to the repository as given.
    return _mutate([this, entry, expectedCollectionRevision](const QString& owner) {
        return _repository->addEntry(owner, entry, expectedCollectionRevision);
    });
}

QCoro::Task<TaCourseMutationResult> TaCourseController::updateEntry(
    const TaCourseEntry& entry, qint64 expectedEntryRevision)
{
    return _mutate([this, entry, expectedEntryRevision](
                       const QString& owner) { return _repository->updateEntry(owner, entry, expectedEntryRevision); });
}

QCoro::Task<TaCourseMutationResult> TaCourseController::deleteEntry(
    const QString& entryId, qint64 expectedEntryRevision)
{
    return _mutate([this, entryId, expectedEntryRevision](const QString& owner) {
        return _repository->deleteEntry(owner, entryId, expectedEntryRevision);
    });
}

QCoro::Task<TaCourseMutationResult> TaCourseController::applyImportDiff(const TaCourseImportDiff& diff)
{
    return _mutate([this, diff](const QString& owner) { return _repository->applyImportDiff(owner, diff); });
}

TaCourseImportDiff TaCourseController::previewImport(const QList<TaCourseEntry>& imported) const
{
    // Compares against the state in memory and does not wait for a load. While the first load of
    // an account runs, that state has no entries and revision 0.
    return _repository->previewImport(TaCourseState { _ownerHash.value_or(QString()), _revision, _entries }, imported);
}

std::optional<QString> TaCourseController::errorMessage() const
{
    // A conflict takes precedence over a stored error, as it tells the user more exactly what to
    // do next.
    if (_lastConflict) {
        switch (_lastConflict->type()) {
        case TaCourseConflictType::collectionRevisionMismatch:
            return QStringLiteral("TA 课配置已变化，请重新打开后再操作。");
        case TaCourseConflictType::entryRevisionMismatch:
            return QStringLiteral("这条 TA 课已被更新，请重新打开后再保存。");
        case TaCourseConflictType::missingEntry:
            return QStringLiteral("这条 TA 课已不存在，请刷新后再操作。");
        case TaCourseConflictType::duplicateEntry:
            return QStringLiteral("导入内容包含重复 TA 课，请检查文件后重试。");
        case TaCourseConflictType::importHasConflicts:
            return QStringLiteral("导入内容与当前 TA 课配置冲突，请先处理冲突。");
        }
    }
    if (_lastError) {
        try {
            // A storage failure shows its own message; other types go to the log and give the
            // general text below.
            std::rethrow_exception(_lastError);
        } catch (const TaCourseStorageException& error) {
            return error.message();
        } catch (...) {
            qCWarning(lcTaCourses) << "saving the TA courses failed:" << currentFailureText();
        }
        return QStringLiteral("TA 课配置保存失败，请稍后重试。");
    }
    return std::nullopt;
}

void TaCourseController::clearErrors()
{
    // Without anything to clear, listeners are not notified.
    if (!_lastError && !_lastConflict) {
        return;
    }
    _clearErrorFields();
    _notify();
}

// May be called early by the owner and again by the destructor; the second call does nothing. From
// then on _isCurrent() is false and _notify() is silent, so work still running ends without
// touching the entries.
void TaCourseController::dispose()
{
    if (_disposed) {
        return;
    }
    _disposed = true;
    disconnect(_sessionConnection);
}

} // namespace orvu
