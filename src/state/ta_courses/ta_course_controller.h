#pragma once

#include "core/liveness.h"
#include "core/shared_task.h"
#include "models/ta_courses/ta_course_entry.h"
#include "services/ta_courses/ta_course_repository.h"
#include "state/session/session_owner_source.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

namespace orvu {

// The outcome of a controller operation; operations never throw.
class TaCourseMutationResult {
public:
    [[nodiscard]] static TaCourseMutationResult success() { return {}; }
    [[nodiscard]] static TaCourseMutationResult failure(std::exception_ptr error);
    // Both the conflict and the error are the exception.
    [[nodiscard]] static TaCourseMutationResult withConflict(const TaCourseConflictException& conflict);

    [[nodiscard]] bool isSuccess() const { return !_conflict && !_error; }
    [[nodiscard]] const std::optional<TaCourseConflictException>& conflict() const { return _conflict; }
    [[nodiscard]] std::exception_ptr error() const { return _error; }
    // The error's own message, or empty.
    [[nodiscard]] QString errorText() const;

private:
    std::optional<TaCourseConflictException> _conflict;
    std::exception_ptr _error;
};

// The signed-in account's teaching-assistant courses, one per window. Follows the session's
// account, loads its collection, runs every change through one guarded path and keeps the last
// error or conflict for the pages that show it.
class TaCourseController : public QObject {
    Q_OBJECT

public:
    // Without a store the repository uses the process-wide preferences.
    explicit TaCourseController(
        SessionOwnerSource* session, std::shared_ptr<TaCoursePreferencesStore> store = {}, QObject* parent = nullptr);
    ~TaCourseController() override;

    [[nodiscard]] const QList<TaCourseEntry>& entries() const { return _entries; }
    [[nodiscard]] qint64 revision() const { return _revision; }
    [[nodiscard]] bool isLoading() const { return _isLoading; }
    [[nodiscard]] bool isSaving() const { return _isSaving; }
    [[nodiscard]] const std::optional<QString>& owner() const { return _owner; }
    [[nodiscard]] const std::optional<QString>& ownerHash() const { return _ownerHash; }
    [[nodiscard]] qint64 generation() const { return _generation; }
    [[nodiscard]] std::exception_ptr lastError() const { return _lastError; }
    [[nodiscard]] const std::optional<TaCourseConflictException>& lastConflict() const { return _lastConflict; }

    // One load per account and generation, however many callers ask meanwhile.
    [[nodiscard]] QCoro::Task<TaCourseMutationResult> ensureLoaded();
    [[nodiscard]] QCoro::Task<TaCourseMutationResult> addEntry(
        const TaCourseEntry& entry, qint64 expectedCollectionRevision);
    [[nodiscard]] QCoro::Task<TaCourseMutationResult> updateEntry(
        const TaCourseEntry& entry, qint64 expectedEntryRevision);
    [[nodiscard]] QCoro::Task<TaCourseMutationResult> deleteEntry(const QString& entryId, qint64 expectedEntryRevision);
    [[nodiscard]] QCoro::Task<TaCourseMutationResult> applyImportDiff(const TaCourseImportDiff& diff);

    // Against the collection in memory.
    [[nodiscard]] TaCourseImportDiff previewImport(const QList<TaCourseEntry>& imported) const;

    // The text to show for the last conflict or error, or nothing.
    [[nodiscard]] std::optional<QString> errorMessage() const;
    void clearErrors();
    void dispose();

Q_SIGNALS:
    void changed();

private:
    struct PendingLoad {
        SharedTask<TaCourseMutationResult> task;
        QString owner;
        qint64 generation = 0;
        quint64 serial = 0;
    };

    [[nodiscard]] std::optional<QString> _normalizedOwner() const;
    void _syncOwnerWithSession();
    void _clearForSignedOut();
    [[nodiscard]] bool _isCurrent(const QString& owner, qint64 generation) const;
    void _applyState(const TaCourseState& state, const QString& owner, qint64 generation);
    void _clearErrorFields();
    void _notify();
    [[nodiscard]] QCoro::Task<TaCourseMutationResult> _runLoad(QString owner, qint64 generation, quint64 serial);
    [[nodiscard]] QCoro::Task<TaCourseMutationResult> _loadOwner(QString owner, qint64 generation);
    template <typename Operation> [[nodiscard]] QCoro::Task<TaCourseMutationResult> _mutate(Operation operation);

    QPointer<SessionOwnerSource> _session;
    std::unique_ptr<TaCourseRepository> _repository;
    std::optional<QString> _owner;
    std::optional<QString> _ownerHash;
    qint64 _generation = 0;
    std::optional<QString> _loadedOwner;
    std::optional<qint64> _loadedGeneration;
    std::optional<PendingLoad> _pendingLoad;
    quint64 _loadSerial = 0;
    qint64 _revision = 0;
    QList<TaCourseEntry> _entries;
    bool _isLoading = false;
    bool _isSaving = false;
    std::exception_ptr _lastError;
    std::optional<TaCourseConflictException> _lastConflict;
    bool _disposed = false;
    QMetaObject::Connection _sessionConnection;
    Liveness _liveness;
};

} // namespace orvu
