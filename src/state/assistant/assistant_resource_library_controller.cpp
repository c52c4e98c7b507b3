/*
 * Holds the resource list of the signed-in account in memory and keeps it in step with a store. A
 * session change replaces the owner, clears the list and starts a load for the new account. Loads,
 * imports and deletions each remember the owner and generation they began with, and touch the list
 * only if _isCurrent still accepts both. Imports and deletions go through one queue, and each
 * changes the list only after its store operation has succeeded.
 */
#include "state/assistant/assistant_resource_library_controller.h"

#include "models/assistant/assistant_logging.h"
#include "services/assistant/assistant_resource_library_store.h"
#include "state/session/session_owner_source.h"

#include "core/detach.h"

namespace orvu {

namespace {

const QString kNoAccount = QStringLiteral("当前登录账号不可用。");

} // namespace

AssistantResourceLibraryController::AssistantResourceLibraryController(SessionOwnerSource* session, QObject* parent)
    : AssistantResourceLibraryController(session, std::make_shared<FileSystemAssistantResourceLibraryStore>(), parent)
{
}

AssistantResourceLibraryController::AssistantResourceLibraryController(
    SessionOwnerSource* session, std::shared_ptr<AssistantResourceLibraryStore> store, QObject* parent)
    : QObject(parent)
    , _session(session)
    , _store(std::move(store))
{
    // A null session is accepted: there is then no listener, and the owner stays empty.
    if (_session) {
        _sessionListener = connect(_session, &SessionOwnerSource::changed, this, [this] { _handleSessionChanged(); });
    }
    // The owner is set without loading anything, so the first load waits for initialize() or a
    // session change.
    _owner = _normalisedOwner();
}

AssistantResourceLibraryController::~AssistantResourceLibraryController() { dispose(); }

std::optional<QString> AssistantResourceLibraryController::_normalisedOwner() const
{
    if (!_session || !_session->isLoggedIn()) {
        return std::nullopt;
    }
    // Trimming and lower-casing make " Alice " and "alice" the same owner, so such a difference in
    // the name does not count as a change of account.
    const QString owner = _session->username().trimmed().toLower();
    return owner.isEmpty() ? std::nullopt : std::optional<QString>(owner);
}

void AssistantResourceLibraryController::_switchOwner(std::optional<QString> owner)
{
    // The generation separates two stays of the same user. If a load starts for A at generation 0
    // and the session goes to B and back to A, the generation is 2, and the old load is rejected
    // although the owner matches again.
    ++_generation;
    _owner = std::move(owner);
    _resources.clear();
    _isLoading = false;
    _errorMessage.reset();
    // Without this reset, initialize() could join the previous owner's load and never start one
    // for the new owner.
    _loadInFlight.reset();
    _notify();
}

void AssistantResourceLibraryController::_handleSessionChanged()
{
    if (_disposed) {
        return;
    }
    const std::optional<QString> owner = _normalisedOwner();
    if (owner == _owner) {
        return;
    }
    _switchOwner(owner);
    if (_owner) {
        detach(initialize());
    }
}

bool AssistantResourceLibraryController::_isCurrent(const QString& owner, int generation) const
{
    return !_disposed && _owner == owner && _generation == generation;
}

void AssistantResourceLibraryController::_notify()
{
    if (!_disposed) {
        Q_EMIT changed();
    }
}

QCoro::Task<> AssistantResourceLibraryController::initialize()
{
    // Set before any check, so it records the call even if the controller is disposed or nobody is
    // signed in.
    _initialized = true;
    if (_disposed) {
        co_return;
    }
    const std::optional<QString> owner = _normalisedOwner();
    // Compares with the session directly, so an account change that has not reached the listener
    // is handled here too.
    if (owner != _owner) {
        _switchOwner(owner);
    }
    if (!_owner) {
        co_return;
    }
    // Only a running load is joined. Calling initialize() after a load has finished reads the
    // library again.
    if (!_loadInFlight.isRunning()) {
        _loadInFlight = SharedTask<void>(_load(*_owner, _generation));
    }
    // The local copy keeps the awaited task in hand when an account change resets the member
    // during the wait.
    const SharedTask<void> load = _loadInFlight;
    co_await load;
}

QCoro::Task<> AssistantResourceLibraryController::_load(QString owner, int generation)
{
    // The controller may be destroyed while the store is working. The guarded pointer detects
    // that, and the copied shared pointer keeps the store alive meanwhile.
    const QPointer<AssistantResourceLibraryController> self(this);
    const std::shared_ptr<AssistantResourceLibraryStore> store = _store;
    _isLoading = true;
    _errorMessage.reset();
    _notify();

    // Stays empty only on failure, which keeps a failed load apart from a library that loaded with
    // no items.
    std::optional<QList<AssistantResourceItem>> loaded;
    QString failure;
    try {
        auto loading = store->load(owner);
        loaded = co_await std::move(loading);
    } catch (const OrvuError& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    // A stale load leaves isLoading and the error alone, because they now belong to the current
    // owner's state.
    if (!self || !self->_isCurrent(owner, generation)) {
        co_return;
    }
    if (loaded) {
        self->_resources = std::move(*loaded);
    } else {
        qCInfo(lcAssistant) << "the resource library did not load:" << failure;
        // A failed load also empties the list, so items from an earlier load are not shown beside
        // the error.
        self->_resources.clear();
        self->_errorMessage = failure;
    }
    self->_isLoading = false;
    self->_notify();
}

AssistantInputAttachment AssistantResourceLibraryController::createReferenceAttachment(
    const AssistantResourceItem& item) const
{
    const AssistantResourceItem* match = nullptr;
    int matches = 0;
    for (const AssistantResourceItem& listed : _resources) {
        if (listed.id == item.id) {
            match = &listed;
            ++matches;
        }
    }
    if (matches != 1) {
        throw AssistantResourceLibraryException(QStringLiteral("这个资源已不存在。"));
    }
    // The attachment is built from the listed resource; the caller's item serves only for its id.
    return match->toReferenceAttachment();
}

// At most 24 trimmed, non-blank names are listed. With 30 such names the summary shows 24 and says
// that 6 more are not listed. The file count and byte total are printed as passed in.
QString AssistantResourceLibraryController::courseArchiveSummary(
    int fileCount, const QStringList& fileNames, qint64 totalBytes)
{
    QStringList parts { QStringLiteral("设备端生成的课程 ZIP，包含 ") + QString::number(fileCount)
        + QStringLiteral(" 个文件，共 ") + QString::number(totalBytes) + QStringLiteral(" 字节。") };
    QStringList named;
    for (const QString& name : fileNames) {
        const QString trimmed = name.trimmed();
        if (!trimmed.isEmpty() && named.size() < kSummaryFileNameLimit) {
            named.append(trimmed);
        }
    }
    if (!named.isEmpty()) {
        parts.append(QStringLiteral("文件：") + named.join(QStringLiteral("、")));
    }
    if (fileNames.size() > kSummaryFileNameLimit) {
        parts.append(QStringLiteral("另有 ") + QString::number(fileNames.size() - kSummaryFileNameLimit)
            + QStringLiteral(" 个文件未在摘要中列出。"));
    }
    return parts.join(QLatin1Char(' '));
}

namespace {

// The queued steps keep only values: the controller may be gone when they run.
QCoro::Task<AssistantResourceItem> runImport(std::shared_ptr<AssistantResourceLibraryStore> store, QString owner,
    QString zipFileName, QString zipPath, QString courseTitle, QString summary)
{
    auto importing = store->importFile(owner, zipFileName, AssistantResourceKind::courseArchive,
        QStringLiteral("application/zip"), zipPath, courseTitle, summary);
    AssistantResourceItem item = co_await std::move(importing);
    co_return item;
}

} // namespace

QCoro::Task<AssistantResourceItem> AssistantResourceLibraryController::importCourseArchive(
    QString courseTitle, int fileCount, QString zipFileName, QStringList fileNames, QString zipPath, qint64 totalBytes)
{
    // Since this is a coroutine, the exception reaches the caller when the returned task is
    // awaited.
    if (!_owner) {
        throw AssistantResourceLibraryException(kNoAccount);
    }
    const QPointer<AssistantResourceLibraryController> self(this);
    const QString owner = *_owner;
    const int generation = _generation;
    const QString summary = courseArchiveSummary(fileCount, fileNames, totalBytes);
    // The lambda hands its captures to runImport by value, so the running step owns its data and
    // does not rely on the lambda or the controller.
    auto queued = _queue.enqueue([store = _store, owner, zipFileName, zipPath, courseTitle, summary] {
        return runImport(store, owner, zipFileName, zipPath, courseTitle, summary);
    });
    AssistantResourceItem item = co_await std::move(queued);
    // If the account changed meanwhile, only the list update is skipped; the caller still receives
    // the imported item.
    if (self && self->_isCurrent(owner, generation)) {
        // The new item goes to the front and replaces a listed one with the same id. This keeps
        // ids unique here, which createReferenceAttachment depends on.
        QList<AssistantResourceItem> next { item };
        for (const AssistantResourceItem& listed : std::as_const(self->_resources)) {
            if (listed.id != item.id) {
                next.append(listed);
            }
        }
        self->_resources = std::move(next);
        self->_errorMessage.reset();
        self->_notify();
    }
    co_return item;
}

namespace {

QCoro::Task<> runDelete(std::shared_ptr<AssistantResourceLibraryStore> store, QString owner, AssistantResourceItem item)
{
    auto deleting = store->deleteItem(owner, item);
    co_await std::move(deleting);
}

} // namespace

QCoro::Task<> AssistantResourceLibraryController::deleteItem(AssistantResourceItem item)
{
    if (!_owner) {
        co_return;
    }
    const QPointer<AssistantResourceLibraryController> self(this);
    const QString owner = *_owner;
    const int generation = _generation;
    // Copied first, because the item is moved into the queued step and the id is needed again
    // after the wait.
    const QString id = item.id;
    auto queued
        = _queue.enqueue([store = _store, owner, item = std::move(item)] { return runDelete(store, owner, item); });
    // A failed deletion throws here, so the resource stays listed.
    co_await std::move(queued);
    if (self && self->_isCurrent(owner, generation)) {
        self->_resources.removeIf([&id](const AssistantResourceItem& listed) { return listed.id == id; });
        self->_errorMessage.reset();
        self->_notify();
    }
}

void AssistantResourceLibraryController::dispose()
{
    if (_disposed) {
        return;
    }
    // Set first: from here on _isCurrent is false and _notify is silent, so work still under way
    // can no longer change the list or emit. A second call, such as the destructor's after an
    // explicit dispose(), returns early.
    _disposed = true;
    disconnect(_sessionListener);
    // Drops every receiver connected to changed(), including those connected by other objects.
    disconnect(this, &AssistantResourceLibraryController::changed, nullptr, nullptr);
}

} // namespace orvu
