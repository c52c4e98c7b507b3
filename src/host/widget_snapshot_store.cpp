/*
 * Keeps one snapshot file in a shared folder and tells the widgets to reload after a change.
 * Saving and deleting run as lambdas on a single-thread pool, while the coroutine waits and then
 * calls the reload callback itself. Neither of them creates the folder, so container() must have
 * succeeded before the first save can open its file.
 */
#include "widget_snapshot_store.h"

#include "orvu_build_config.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

namespace orvu::host {

WidgetSnapshotStore::WidgetSnapshotStore(QString containerPath, std::function<void()> reloadWidgets)
    : _containerPath(containerPath.isEmpty() ? defaultContainerPath() : std::move(containerPath))
    , _reloadWidgets(std::move(reloadWidgets))
{
    // One thread makes the pool a queue: a clear requested after a write cannot overtake it.
    _queue.setMaxThreadCount(1);
}

WidgetSnapshotStore::~WidgetSnapshotStore() { _queue.waitForDone(); }

QString WidgetSnapshotStore::defaultContainerPath()
{
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty()) {
        return {};
    }
    return QDir(dataHome).filePath(QString::fromLatin1(build::kAppGroupId));
}

std::optional<QString> WidgetSnapshotStore::container()
{
    if (_containerPath.isEmpty()) {
        return std::nullopt;
    }
    if (!_containerReady) {
        const QFileInfo info(_containerPath);
        if (info.exists() && !info.isDir()) {
            return std::nullopt;
        }
        if (!info.exists() && !QDir().mkpath(_containerPath)) {
            return std::nullopt;
        }
        // Applied to a folder that already existed as well, so its mode is narrowed too. A failed
        // attempt above leaves the flag unset, and the next call tries again.
        QFile::setPermissions(_containerPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        _containerReady = true;
    }
    return _containerPath;
}

QString WidgetSnapshotStore::snapshotPath() const
{
    return QDir(_containerPath).filePath(QString::fromLatin1(kFileName));
}

QCoro::Task<bool> WidgetSnapshotStore::write(QByteArray bytes)
{
    const QString path = snapshotPath();
    // Copied so that nothing after the co_await reads the store, which may be destroyed while the
    // coroutine is suspended.
    auto reload = _reloadWidgets;
    // Bound to a local first: g++ 12 frees the lambda's captures twice when it is a temporary
    // inside the co_await expression.
    QFuture<bool> done = QtConcurrent::run(&_queue, [path, bytes] {
        if (QFileInfo(path).isDir()) {
            return false;
        }
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            return false;
        }
        // Set on the temporary file before any bytes go in; commit() then renames it over the old
        // snapshot.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        if (file.write(bytes) != bytes.size()) {
            file.cancelWriting();
            return false;
        }
        return file.commit();
    });
    const bool ok = co_await done;
    if (ok && reload) {
        reload();
    }
    co_return ok;
}

QCoro::Task<bool> WidgetSnapshotStore::clear()
{
    const QString path = snapshotPath();
    auto reload = _reloadWidgets;
    QFuture<bool> done = QtConcurrent::run(&_queue, [path] {
        const QFileInfo info(path);
        // exists() follows links and is false for a dangling one, so the link itself is tested too
        // and removed below.
        if (!info.exists() && !info.isSymLink()) {
            return true;
        }
        return QFile::remove(path);
    });
    const bool ok = co_await done;
    if (ok && reload) {
        reload();
    }
    co_return ok;
}

} // namespace orvu::host
