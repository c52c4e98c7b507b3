#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>

namespace orvu::host {

// The snapshot file in the container shared with the widget program. All file work runs on one
// serial worker, so requests touch the file one at a time in arrival order.
class WidgetSnapshotStore {
public:
    static constexpr const char* kFileName = "orvu-widget-snapshot-v1.json";

    // containerPath empty: $XDG_DATA_HOME/<app-group id>. reloadWidgets runs on the event loop
    // after every successful write or clear.
    explicit WidgetSnapshotStore(QString containerPath = {}, std::function<void()> reloadWidgets = {});
    ~WidgetSnapshotStore();

    // The container folder (created 0700 on first use), or nothing when it cannot be had.
    [[nodiscard]] std::optional<QString> container();
    [[nodiscard]] QString snapshotPath() const;

    // True after the file was replaced whole (0600); false leaves the old file.
    [[nodiscard]] QCoro::Task<bool> write(QByteArray bytes);
    // True when no file is left.
    [[nodiscard]] QCoro::Task<bool> clear();

    [[nodiscard]] static QString defaultContainerPath();

private:
    QString _containerPath;
    bool _containerReady = false;
    std::function<void()> _reloadWidgets;
    QThreadPool _queue;
};

} // namespace orvu::host
