#pragma once

#include "core/shared_task.h"
#include "core/write_chain.h"
#include "models/assistant/assistant_models.h"
#include "models/assistant/assistant_resource.h"

#include <QCoroTask>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>

namespace orvu {

class SessionOwnerSource;
class AssistantResourceLibraryStore;

// The signed-in account's resource library: follows the session (signing out empties it, another
// user loads theirs), loads once at a time, and runs imports and deletions one after another.
// Every result is applied only while the owner and generation it started with are current.
// changed() fires on every change.
class AssistantResourceLibraryController : public QObject {
    Q_OBJECT
public:
    static constexpr int kSummaryFileNameLimit = 24;

    // The library in the documents directory.
    explicit AssistantResourceLibraryController(SessionOwnerSource* session, QObject* parent = nullptr);
    AssistantResourceLibraryController(
        SessionOwnerSource* session, std::shared_ptr<AssistantResourceLibraryStore> store, QObject* parent = nullptr);
    ~AssistantResourceLibraryController() override;

    // Completes once the current account's library is loaded (or joins the load under way).
    [[nodiscard]] virtual QCoro::Task<> initialize();
    virtual void dispose();
    // initialize() was called at least once.
    [[nodiscard]] bool isInitialized() const { return _initialized; }
    [[nodiscard]] bool isDisposed() const { return _disposed; }

    // The signed-in user name, trimmed and lower-cased; none when nobody is signed in.
    [[nodiscard]] const std::optional<QString>& owner() const { return _owner; }
    [[nodiscard]] int generation() const { return _generation; }
    // Newest first.
    [[nodiscard]] QList<AssistantResourceItem> resources() const { return _resources; }
    [[nodiscard]] bool isLoading() const { return _isLoading; }
    // The last load's failure.
    [[nodiscard]] const std::optional<QString>& errorMessage() const { return _errorMessage; }

    // The reference text for a question; AssistantResourceLibraryException "这个资源已不存在。"
    // unless exactly one listed resource has the item's id.
    [[nodiscard]] AssistantInputAttachment createReferenceAttachment(const AssistantResourceItem& item) const;

    // Keeps a finished course ZIP in the library; "当前登录账号不可用。" without a signed-in user.
    [[nodiscard]] QCoro::Task<AssistantResourceItem> importCourseArchive(QString courseTitle, int fileCount,
        QString zipFileName, QStringList fileNames, QString zipPath, qint64 totalBytes);
    // Removes the resource with the item's id; nothing without a signed-in user.
    [[nodiscard]] QCoro::Task<> deleteItem(AssistantResourceItem item);

    // "设备端生成的课程 ZIP，包含 N 个文件，共 B 字节。" and the first 24 names.
    [[nodiscard]] static QString courseArchiveSummary(int fileCount, const QStringList& fileNames, qint64 totalBytes);

Q_SIGNALS:
    void changed();

private:
    [[nodiscard]] std::optional<QString> _normalisedOwner() const;
    void _switchOwner(std::optional<QString> owner);
    void _handleSessionChanged();
    [[nodiscard]] QCoro::Task<> _load(QString owner, int generation);
    [[nodiscard]] bool _isCurrent(const QString& owner, int generation) const;
    void _notify();

    QPointer<SessionOwnerSource> _session;
    std::shared_ptr<AssistantResourceLibraryStore> _store;
    QMetaObject::Connection _sessionListener;
    std::optional<QString> _owner;
    int _generation = 0;
    QList<AssistantResourceItem> _resources;
    bool _isLoading = false;
    std::optional<QString> _errorMessage;
    SharedTask<void> _loadInFlight;
    WriteChain _queue;
    bool _initialized = false;
    bool _disposed = false;
};

} // namespace orvu
