/*
 * Keeps each account's courses as one JSON payload in the preferences store and guards changes
 * with revision numbers. A public operation captures its arguments and queues one of the
 * coroutines below; that coroutine checks the owner, reads through loadStored, compares revisions
 * and passes a changed list to writeState. A change raises the collection revision by one and
 * stamps the entries it adds or replaces with the new number. loadStored also moves values left
 * under older keys, so even a plain load may write. previewImport works in memory and yields the
 * diff that applyImportDiff checks again against storage.
 */
#include "services/ta_courses/ta_course_repository.h"

#include "core/json.h"
#include "core/owner_digest.h"
#include "services/assistant/assistant_action_runtime.h"
#include "services/ta_courses/shared_preferences_ta_course_store.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace orvu {

namespace {

using Store = std::shared_ptr<TaCoursePreferencesStore>;

// The first two are prefixes, completed with a dot and an owner part; the two unscoped names below
// are whole keys shared by the accounts.
const QString currentKeyPrefix = QStringLiteral("orvu.ta_courses.v1");
const QString legacyV2KeyPrefix = QStringLiteral("schedule.ta_courses.v2");
const QString unscopedLegacyKey = QStringLiteral("schedule.ta_courses");
const QString unscopedBackupKey = QStringLiteral("orvu.ta_courses.legacy_unscoped.v1");
constexpr qsizetype maximumOwnerLength = 320;

// The default value, revision 0 with no entries, also stands for an account that has nothing
// stored yet.
struct StoredTaCourses {
    qint64 revision = 0;
    QList<TaCourseEntry> entries;
};

QString optionalText(const std::optional<QString>& value) { return value ? *value : QStringLiteral("null"); }

QString optionalNumber(std::optional<qint64> value) { return value ? QString::number(*value) : QStringLiteral("null"); }

// Returns the normalized owner or throws, before storage is touched. An owner of exactly 320
// UTF-16 units passes, one of 321 does not.
QString requireOwner(const QString& username)
{
    const QString owner = AssistantActionRuntime::normalizeOwner(username);
    if (owner.isEmpty() || owner.size() > maximumOwnerLength) {
        throw TaCourseStorageException(QStringLiteral("当前登录账号不可用。"));
    }
    return owner;
}

// Nothing for a payload that cannot be read at all; entries that fail their own checks and
// repeated ids are skipped.
std::optional<StoredTaCourses> decodeStoredPayload(const QString& text)
{
    try {
        const Json root = Json::parse(text.toStdString());
        const Json* list = &root;
        // Stays a JSON null, so an object without "entries" fails the array check below and gives
        // an empty result rather than nothing. The migration in loadStored depends on that
        // difference.
        Json missing;
        if (root.is_object()) {
            const auto it = root.find("entries");
            // A root that is itself an array is taken as the entry list; only an object is
            // searched for "entries".
            list = it == root.end() ? &missing : &*it;
        }
        StoredTaCourses stored;
        if (!list->is_array()) {
            return stored;
        }
        QSet<QString> seen;
        qint64 highest = 0;
        for (const Json& element : *list) {
            if (!element.is_object()) {
                continue;
            }
            std::optional<TaCourseEntry> entry;
            try {
                entry = TaCourseEntry::fromJson(element);
            } catch (const FormatException&) {
                // Only a FormatException costs just this entry; another standard exception reaches
                // the outer catch and makes the whole payload unreadable.
                continue;
            }
            if (seen.contains(entry->id)) {
                continue;
            }
            // The id is noted only after the entry decoded, so a broken entry does not hide a
            // later good one with the same id. Among good ones the first wins.
            seen.insert(entry->id);
            highest = std::max(highest, entry->revision);
            stored.entries.append(*entry);
        }
        const qint64 storedRevision = root.is_object() ? taCourseIntegerForm(root, "revision").value_or(0) : 0;
        // The collection must not lag behind its entries: a stored revision of 3 with entries at 5
        // and 2 becomes 5, so the next change gets 6 and does not reuse a number. An array root
        // has no revision of its own and takes the highest entry's.
        stored.revision = std::max(storedRevision, highest);
        stored.entries = TaCourseRepository::sortedEntries(std::move(stored.entries));
        return stored;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Replaces the account's whole payload in one setString call. Store and data are taken by value
// because the coroutine may outlive the caller's variables.
QCoro::Task<> saveStored(Store store, QString owner, qint64 revision, QList<TaCourseEntry> entries)
{
    Json list = Json::array();
    for (const auto& entry : entries) {
        list.push_back(entry.toJson());
    }
    Json payload = Json::object();
    payload["version"] = 1;
    payload["revision"] = revision;
    payload["entries"] = std::move(list);
    const bool written
        = co_await store->setString(TaCourseRepository::storageKeyForUsername(owner), dumpJsonText(payload));
    if (!written) {
        throw TaCourseStorageException(QStringLiteral("无法保存 TA 课配置。"));
    }
}

// A refused removal is an error, so the load or change that triggered the cleanup fails with it.
QCoro::Task<> removeLegacy(Store store, QString key)
{
    const bool removed = co_await store->remove(key);
    if (!removed) {
        throw TaCourseStorageException(QStringLiteral("无法清理旧版 TA 课配置。"));
    }
}

// The ownerless value of an older version cannot be told apart by account, so it is kept
// aside once and never shown as anybody's courses.
QCoro::Task<> quarantineUnscopedLegacyIfNeeded(Store store)
{
    const std::optional<QString> legacy = co_await store->getString(unscopedLegacyKey);
    if (!legacy || legacy->isEmpty()) {
        co_return;
    }
    const std::optional<QString> backup = co_await store->getString(unscopedBackupKey);
    // A backup that already has content is kept as it is; only a missing or empty one is filled.
    if (!backup || backup->isEmpty()) {
        const bool written = co_await store->setString(unscopedBackupKey, *legacy);
        if (!written) {
            throw TaCourseStorageException(QStringLiteral("无法保存旧版 TA 课配置迁移备份。"));
        }
    }
    // Runs only once a backup exists, since a failed write has thrown above. If the removal itself
    // fails, the next load finds the backup and just tries the removal again.
    co_await removeLegacy(store, unscopedLegacyKey);
}

// Reads the account's courses, preferring the current key and falling back to the older
// per-account key, whose value is migrated on the way.
QCoro::Task<StoredTaCourses> loadStored(Store store, QString owner)
{
    co_await quarantineUnscopedLegacyIfNeeded(store);
    const QString legacyKey = TaCourseRepository::legacyV2KeyForUsername(owner);
    const std::optional<QString> current = co_await store->getString(TaCourseRepository::storageKeyForUsername(owner));
    if (current && !current->isEmpty()) {
        // With a current value present the older one is no longer read for courses. It can remain
        // when an earlier migration saved the data but failed to remove the old key.
        const std::optional<QString> legacy = co_await store->getString(legacyKey);
        if (legacy) {
            co_await removeLegacy(store, legacyKey);
        }
        co_return decodeStoredPayload(*current).value_or(StoredTaCourses {});
    }
    const std::optional<QString> legacy = co_await store->getString(legacyKey);
    if (!legacy || legacy->isEmpty()) {
        co_return StoredTaCourses {};
    }
    const std::optional<StoredTaCourses> decoded = decodeStoredPayload(*legacy);
    if (!decoded) {
        // Migrating an unreadable value would destroy it; leave it where it is.
        co_return StoredTaCourses {};
    }
    // Save first, remove second: if saving throws, the old value is still there for the next load
    // to migrate.
    co_await saveStored(store, owner, decoded->revision, decoded->entries);
    co_await removeLegacy(store, legacyKey);
    co_return *decoded;
}

TaCourseState stateOf(const QString& owner, const StoredTaCourses& stored)
{
    return TaCourseState { TaCourseRepository::ownerHashForUsername(owner), stored.revision, stored.entries };
}

// Sorts before saving, so the returned state has the same order as the stored payload. The state
// is built from the values just written, without another read.
QCoro::Task<TaCourseState> writeState(Store store, QString owner, qint64 revision, QList<TaCourseEntry> entries)
{
    entries = TaCourseRepository::sortedEntries(std::move(entries));
    co_await saveStored(store, owner, revision, entries);
    co_return stateOf(owner, StoredTaCourses { revision, entries });
}

// Gives the position of the first entry with this id, or -1.
qsizetype indexOfId(const QList<TaCourseEntry>& entries, const QString& id)
{
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries[i].id == id) {
            return i;
        }
    }
    return -1;
}

// The stored entry that an update or delete names, at the revision it names.
qsizetype requireStoredEntry(const QList<TaCourseEntry>& entries, const QString& id, qint64 expectedRevision)
{
    const qsizetype index = indexOfId(entries, id);
    if (index < 0) {
        throw TaCourseConflictException(TaCourseConflictType::missingEntry, id, expectedRevision);
    }
    // For example, a caller that saw revision 3 while the stored entry is at 4 is refused, and the
    // exception carries both numbers.
    if (entries[index].revision != expectedRevision) {
        throw TaCourseConflictException(
            TaCourseConflictType::entryRevisionMismatch, id, expectedRevision, entries[index].revision);
    }
    return index;
}

// Goes through the same queue as the changes because loadStored may migrate old keys.
QCoro::Task<TaCourseState> loadOperation(Store store, QString username)
{
    const QString owner = requireOwner(username);
    const StoredTaCourses stored = co_await loadStored(store, owner);
    co_return stateOf(owner, stored);
}

QCoro::Task<TaCourseState> addOperation(Store store, QString username, TaCourseEntry entry, qint64 expected)
{
    const QString owner = requireOwner(username);
    StoredTaCourses stored = co_await loadStored(store, owner);
    // Adding is checked against the collection revision, as there is no stored entry to compare
    // with. Any change since the caller's load, even to another course, refuses it.
    if (stored.revision != expected) {
        throw TaCourseConflictException(
            TaCourseConflictType::collectionRevisionMismatch, std::nullopt, expected, stored.revision);
    }
    if (indexOfId(stored.entries, entry.id) >= 0) {
        throw TaCourseConflictException(TaCourseConflictType::duplicateEntry, entry.id);
    }
    // With the collection at 7, the new entry and the collection both become 8, whatever revision
    // the passed entry had.
    const qint64 revision = stored.revision + 1;
    stored.entries.append(entry.copyWith(revision));
    co_return co_await writeState(store, owner, revision, std::move(stored.entries));
}

QCoro::Task<TaCourseState> updateOperation(Store store, QString username, TaCourseEntry entry, qint64 expected)
{
    const QString owner = requireOwner(username);
    StoredTaCourses stored = co_await loadStored(store, owner);
    // Only this entry's revision has to match, so changes made to other courses in the meantime do
    // not block the update.
    const qsizetype index = requireStoredEntry(stored.entries, entry.id, expected);
    // Equal course fields mean nothing to write: the collection and entry revisions stay as they
    // are. The revision check above still applies to such an update.
    if (stored.entries[index].hasSameCourseFields(entry)) {
        co_return stateOf(owner, stored);
    }
    const qint64 revision = stored.revision + 1;
    // The entry takes the new collection revision, not its own plus one: an entry at 4 in a
    // collection at 9 becomes 10.
    stored.entries[index] = entry.copyWith(revision);
    co_return co_await writeState(store, owner, revision, std::move(stored.entries));
}

QCoro::Task<TaCourseState> deleteOperation(Store store, QString username, QString entryId, qint64 expected)
{
    const QString owner = requireOwner(username);
    StoredTaCourses stored = co_await loadStored(store, owner);
    const qsizetype index = requireStoredEntry(stored.entries, entryId, expected);
    // A deletion raises the revision although no remaining entry carries the new number. With
    // entries at 3 and 5 and the collection at 5, deleting the second stores 6, which the entries
    // alone could not show.
    const qint64 revision = stored.revision + 1;
    stored.entries.removeAt(index);
    co_return co_await writeState(store, owner, revision, std::move(stored.entries));
}

QCoro::Task<TaCourseState> applyImportOperation(Store store, QString username, TaCourseImportDiff diff)
{
    // A diff with unresolved conflicts is refused before storage is read; the exception names the
    // first of them.
    if (!diff.conflicts.isEmpty()) {
        throw TaCourseConflictException(TaCourseConflictType::importHasConflicts, diff.conflicts.first().id);
    }
    const QString owner = requireOwner(username);
    StoredTaCourses stored = co_await loadStored(store, owner);
    // The owner hash is compared as well, because two accounts can have equal revisions, and a
    // diff previewed for one must not change the other.
    if (diff.ownerHash != TaCourseRepository::ownerHashForUsername(owner) || stored.revision != diff.baseRevision) {
        throw TaCourseConflictException(
            TaCourseConflictType::collectionRevisionMismatch, std::nullopt, diff.baseRevision, stored.revision);
    }
    // The checks for adds, updates and deletes finish before the list is changed, so a refused
    // import leaves the stored courses as they were. addedIds catches an id repeated among the
    // adds themselves, which the stored list cannot reveal.
    QSet<QString> addedIds;
    for (const auto& add : diff.adds) {
        if (indexOfId(stored.entries, add.id) >= 0 || addedIds.contains(add.id)) {
            throw TaCourseConflictException(TaCourseConflictType::duplicateEntry, add.id);
        }
        addedIds.insert(add.id);
    }
    for (const auto& update : diff.updates) {
        (void)requireStoredEntry(stored.entries, update.entry.id, update.expectedRevision);
    }
    for (const auto& removal : diff.deletes) {
        (void)requireStoredEntry(stored.entries, removal.entry.id, removal.revision);
    }
    // Placed after the checks, so even an empty diff must match the owner and base revision; it
    // then returns without writing or raising the revision.
    if (!diff.hasChanges()) {
        co_return stateOf(owner, stored);
    }
    // The import counts as one change: with the collection at 12, its added and updated entries
    // are all stamped 13.
    const qint64 revision = stored.revision + 1;
    QList<TaCourseEntry> entries = stored.entries;
    for (const auto& removal : diff.deletes) {
        // Looked up by id each time, since an earlier removal shifts the positions behind it.
        entries.removeAt(indexOfId(entries, removal.entry.id));
    }
    for (const auto& update : diff.updates) {
        const qsizetype index = indexOfId(entries, update.entry.id);
        // An update whose id was also among the deletes is no longer found and is skipped, so the
        // delete wins.
        if (index >= 0) {
            entries[index] = update.entry.copyWith(revision);
        }
    }
    for (const auto& add : diff.adds) {
        entries.append(add.copyWith(revision));
    }
    co_return co_await writeState(store, owner, revision, std::move(entries));
}

} // namespace

QString taCourseConflictTypeName(TaCourseConflictType type)
{
    switch (type) {
    case TaCourseConflictType::collectionRevisionMismatch:
        return QStringLiteral("collectionRevisionMismatch");
    case TaCourseConflictType::entryRevisionMismatch:
        return QStringLiteral("entryRevisionMismatch");
    case TaCourseConflictType::missingEntry:
        return QStringLiteral("missingEntry");
    case TaCourseConflictType::duplicateEntry:
        return QStringLiteral("duplicateEntry");
    case TaCourseConflictType::importHasConflicts:
        return QStringLiteral("importHasConflicts");
    }
    // Reached only by a value outside the enumerators; the switch has no default, which lets
    // compilers warn when a new one is not handled.
    return {};
}

// The base class is initialized before the members, so the message reads entryId before it is
// moved into _entryId. Absent values appear as "null" in the text.
TaCourseConflictException::TaCourseConflictException(TaCourseConflictType type, std::optional<QString> entryId,
    std::optional<qint64> expectedRevision, std::optional<qint64> actualRevision)
    : OrvuError(QStringLiteral("TaCourseConflictException(TaCourseConflictType.%1, entryId: %2, expectedRevision: %3, "
                               "actualRevision: %4)")
                    .arg(taCourseConflictTypeName(type), optionalText(entryId), optionalNumber(expectedRevision),
                        optionalNumber(actualRevision)))
    , _type(type)
    , _entryId(std::move(entryId))
    , _expectedRevision(expectedRevision)
    , _actualRevision(actualRevision)
{
}

TaCourseRepository::TaCourseRepository(std::shared_ptr<TaCoursePreferencesStore> store)
    : _store(store ? std::move(store) : std::make_shared<SharedPreferencesTaCourseStore>())
{
}

// An operation reads, compares and writes over several awaits. Without the queue, two of them
// could both pass the check at revision 5 and both write 6, losing one change.
template <typename F> QCoro::Task<TaCourseState> TaCourseRepository::_enqueue(F operation)
{
    // Each operation starts after the previous one ended, whatever its outcome.
    return _chain.enqueue(std::move(operation));
}

QCoro::Task<TaCourseState> TaCourseRepository::load(const QString& username)
{
    // The lambda holds copies because the operation may start after the caller's references are
    // gone. It captures the store pointer rather than this object, as do the other queued
    // operations.
    return _enqueue([store = _store, username] { return loadOperation(store, username); });
}

QCoro::Task<TaCourseState> TaCourseRepository::addEntry(
    const QString& username, const TaCourseEntry& entry, qint64 expectedCollectionRevision)
{
    return _enqueue([store = _store, username, entry, expectedCollectionRevision] {
        return addOperation(store, username, entry, expectedCollectionRevision);
    });
}

QCoro::Task<TaCourseState> TaCourseRepository::updateEntry(
    const QString& username, const TaCourseEntry& entry, qint64 expectedEntryRevision)
{
    return _enqueue([store = _store, username, entry, expectedEntryRevision] {
        return updateOperation(store, username, entry, expectedEntryRevision);
    });
}

QCoro::Task<TaCourseState> TaCourseRepository::deleteEntry(
    const QString& username, const QString& entryId, qint64 expectedEntryRevision)
{
    return _enqueue([store = _store, username, entryId, expectedEntryRevision] {
        return deleteOperation(store, username, entryId, expectedEntryRevision);
    });
}

QCoro::Task<TaCourseState> TaCourseRepository::applyImportDiff(const QString& username, const TaCourseImportDiff& diff)
{
    return _enqueue([store = _store, username, diff] { return applyImportOperation(store, username, diff); });
}

// Sorts each imported entry into adds, updates, conflicts or no change, and treats stored entries
// that the import lacks as deletes.
TaCourseImportDiff TaCourseRepository::previewImport(
    const TaCourseState& current, const QList<TaCourseEntry>& imported) const
{
    QHash<QString, qsizetype> currentById;
    for (qsizetype i = 0; i < current.entries.size(); ++i) {
        currentById.insert(current.entries[i].id, i);
    }
    TaCourseImportDiff diff;
    diff.ownerHash = current.ownerHash;
    diff.baseRevision = current.revision;
    QSet<QString> seen;
    for (const auto& entry : imported) {
        // The first occurrence has already been classified; each repeat adds a conflict, and that
        // blocks applying the diff.
        if (seen.contains(entry.id)) {
            diff.conflicts.append({ entry.id });
            continue;
        }
        seen.insert(entry.id);
        const auto found = currentById.constFind(entry.id);
        if (found == currentById.constEnd()) {
            diff.adds.append(entry);
            continue;
        }
        const TaCourseEntry& stored = current.entries[*found];
        // Compared before the revisions, so an unchanged course is no conflict even if its
        // imported revision is old.
        if (stored.hasSameCourseFields(entry)) {
            continue;
        }
        // The imported revision shows which version was edited. With the stored entry at 4, an
        // edited import at 4 is an update, while one at 3 or 5 is a conflict.
        if (stored.revision == entry.revision) {
            diff.updates.append({ entry, stored.revision });
        } else {
            diff.conflicts.append({ entry.id });
        }
    }
    // The import is taken as the full collection: an empty list would delete everything stored.
    // Conflicting ids are in seen, so they are not listed as deletes too.
    for (const auto& stored : current.entries) {
        if (!seen.contains(stored.id)) {
            diff.deletes.append({ stored, stored.revision });
        }
    }
    diff.adds = sortedEntries(std::move(diff.adds));
    return diff;
}

QString TaCourseRepository::ownerHashForUsername(const QString& username) { return ownerDigest(username); }

QString TaCourseRepository::storageKeyForUsername(const QString& username)
{
    return currentKeyPrefix + u'.' + ownerHashForUsername(username);
}

// Must keep producing the old form, the normalized owner in URL-safe Base64, or loadStored would
// not find earlier data. The current key uses the owner hash instead.
QString TaCourseRepository::legacyV2KeyForUsername(const QString& username)
{
    const QByteArray owner = AssistantActionRuntime::normalizeOwner(username).toUtf8();
    return legacyV2KeyPrefix + u'.' + QString::fromLatin1(owner.toBase64(QByteArray::Base64UrlEncoding));
}

// Defines the collection order: single-week courses after the others, then week start, weekday,
// start time and id.
QList<TaCourseEntry> TaCourseRepository::sortedEntries(QList<TaCourseEntry> entries)
{
    // An entry without a week start counts as 0 milliseconds, the epoch, and so sorts ahead of
    // later dates in its group.
    auto weekStartMs
        = [](const TaCourseEntry& entry) { return entry.weekStart ? entry.weekStart->toMSecsSinceEpoch() : qint64(0); };
    std::stable_sort(entries.begin(), entries.end(), [&](const TaCourseEntry& a, const TaCourseEntry& b) {
        const bool aSingle = a.repeatType == TaCourseRepeatType::singleWeek;
        const bool bSingle = b.repeatType == TaCourseRepeatType::singleWeek;
        if (aSingle != bSingle) {
            return !aSingle;
        }
        const qint64 aStart = weekStartMs(a);
        const qint64 bStart = weekStartMs(b);
        if (aStart != bStart) {
            return aStart < bStart;
        }
        if (a.weekday != b.weekday) {
            return a.weekday < b.weekday;
        }
        if (a.startMinutes != b.startMinutes) {
            return a.startMinutes < b.startMinutes;
        }
        // The id settles remaining ties, so with unique ids the result does not depend on the
        // input order.
        return a.id < b.id;
    });
    return entries;
}

} // namespace orvu
