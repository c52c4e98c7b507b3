#pragma once

#include "core/exceptions.h"
#include "core/write_chain.h"
#include "models/ta_courses/ta_course_entry.h"
#include "services/ta_courses/ta_course_preferences_store.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace orvu {

struct TaCourseState {
    QString ownerHash;
    qint64 revision = 0;
    QList<TaCourseEntry> entries; // in collection order
};

enum class TaCourseConflictType {
    collectionRevisionMismatch,
    entryRevisionMismatch,
    missingEntry,
    duplicateEntry,
    importHasConflicts,
};

[[nodiscard]] QString taCourseConflictTypeName(TaCourseConflictType type);

// The change was based on a state that is no longer the stored one.
class TaCourseConflictException : public OrvuError {
public:
    TaCourseConflictException(TaCourseConflictType type, std::optional<QString> entryId = std::nullopt,
        std::optional<qint64> expectedRevision = std::nullopt, std::optional<qint64> actualRevision = std::nullopt);
    [[nodiscard]] TaCourseConflictType type() const noexcept { return _type; }
    [[nodiscard]] const std::optional<QString>& entryId() const noexcept { return _entryId; }
    [[nodiscard]] std::optional<qint64> expectedRevision() const noexcept { return _expectedRevision; }
    [[nodiscard]] std::optional<qint64> actualRevision() const noexcept { return _actualRevision; }
    // "TaCourseConflictException(TaCourseConflictType.missingEntry, entryId: ..., ...)".
    [[nodiscard]] QString toString() const { return message(); }

private:
    TaCourseConflictType _type;
    std::optional<QString> _entryId;
    std::optional<qint64> _expectedRevision;
    std::optional<qint64> _actualRevision;
};

class TaCourseStorageException : public OrvuError {
public:
    using OrvuError::OrvuError;
};

struct TaCourseImportUpdate {
    TaCourseEntry entry;
    qint64 expectedRevision = 0; // revision of the stored entry it replaces
};

struct TaCourseImportConflict {
    QString id;
};

struct TaCourseImportDelete {
    TaCourseEntry entry;
    qint64 revision = 0;
};

// What an import would change, reviewed before it is applied.
struct TaCourseImportDiff {
    QString ownerHash;
    qint64 baseRevision = 0;
    QList<TaCourseEntry> adds; // in collection order
    QList<TaCourseImportUpdate> updates;
    QList<TaCourseImportConflict> conflicts;
    QList<TaCourseImportDelete> deletes;

    [[nodiscard]] bool hasChanges() const { return !adds.isEmpty() || !updates.isEmpty() || !deletes.isEmpty(); }
};

// The teaching-assistant courses of each account in the preferences store. Holds no copy of the
// data: every operation reads storage afresh and refuses a change whose base is no longer current,
// which keeps the repositories of several windows consistent.
class TaCourseRepository {
public:
    // Without a store the process-wide preferences are used.
    explicit TaCourseRepository(std::shared_ptr<TaCoursePreferencesStore> store = {});

    [[nodiscard]] QCoro::Task<TaCourseState> load(const QString& username);
    [[nodiscard]] QCoro::Task<TaCourseState> addEntry(
        const QString& username, const TaCourseEntry& entry, qint64 expectedCollectionRevision);
    [[nodiscard]] QCoro::Task<TaCourseState> updateEntry(
        const QString& username, const TaCourseEntry& entry, qint64 expectedEntryRevision);
    [[nodiscard]] QCoro::Task<TaCourseState> deleteEntry(
        const QString& username, const QString& entryId, qint64 expectedEntryRevision);
    [[nodiscard]] QCoro::Task<TaCourseState> applyImportDiff(const QString& username, const TaCourseImportDiff& diff);

    // In memory only, outside the operation chain.
    [[nodiscard]] TaCourseImportDiff previewImport(
        const TaCourseState& current, const QList<TaCourseEntry>& imported) const;

    [[nodiscard]] static QString ownerHashForUsername(const QString& username);
    [[nodiscard]] static QString storageKeyForUsername(const QString& username);
    [[nodiscard]] static QString legacyV2KeyForUsername(const QString& username);
    [[nodiscard]] static QList<TaCourseEntry> sortedEntries(QList<TaCourseEntry> entries);

private:
    template <typename F> QCoro::Task<TaCourseState> _enqueue(F operation);

    std::shared_ptr<TaCoursePreferencesStore> _store;
    WriteChain _chain;
};

} // namespace orvu
