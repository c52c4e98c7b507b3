/*
 * Reconciles the memories held on this device with the copy the backend stores, using whole-list
 * snapshots and a version number. mergeMemorySnapshots folds both lists into one entry per id and
 * passes the result through boundedMemories, so every merged list is sorted and limited the same
 * way. Two coroutines build on this: one for the first synchronisation of an account, one for
 * later uploads that may meet a version conflict. Both ask isActive after loading and return
 * nothing once the caller is no longer current.
 */
#include "state/assistant/assistant_memory_sync.h"

#include "core/json.h"
#include "models/assistant/assistant_logging.h"

#include <QHash>

#include <algorithm>

namespace orvu {

QString assistantMemoryText(const QString& text)
{
    if (text.size() <= kAssistantMemoryTextLimit) {
        return text;
    }
    // Index 999 holds the last unit that would be kept. If it is a high surrogate, its partner
    // sits at 1000 and would be cut off, so only 999 units are returned.
    const qsizetype cut = text.at(kAssistantMemoryTextLimit - 1).isHighSurrogate() ? kAssistantMemoryTextLimit - 1
                                                                                   : kAssistantMemoryTextLimit;
    return text.left(cut);
}

QList<AssistantMemoryEntry> boundedMemories(QList<AssistantMemoryEntry> entries)
{
    // The limits below keep whichever entries come first, so the sort must precede them. Being
    // stable, it leaves entries with equal times in their incoming order.
    std::stable_sort(entries.begin(), entries.end(),
        [](const AssistantMemoryEntry& a, const AssistantMemoryEntry& b) { return a.updatedAt > b.updatedAt; });
    QList<AssistantMemoryEntry> live;
    QList<AssistantMemoryEntry> tombstones;
    for (AssistantMemoryEntry& entry : entries) {
        QList<AssistantMemoryEntry>& kind = entry.deleted ? tombstones : live;
        // Each kind has its own limit, so deletions never push out live memories: 60 live entries
        // and 10 tombstones give 50 and 10.
        const qsizetype limit = entry.deleted ? kAssistantMemoryTombstoneLimit : kAssistantLiveMemoryLimit;
        if (kind.size() < limit) {
            kind.append(std::move(entry));
        }
    }
    live.append(tombstones);
    return live;
}

QList<AssistantMemoryEntry> mergeMemorySnapshots(
    const QList<AssistantMemoryEntry>& local, const QList<AssistantMemoryEntry>& remote)
{
    QList<AssistantMemoryEntry> kept;
    QHash<QString, qsizetype> index;
    // The index maps an id to its position in kept. Positions stay valid because entries are only
    // appended or overwritten in place.
    const auto take = [&](const AssistantMemoryEntry& entry) {
        const auto found = index.constFind(entry.id);
        if (found == index.constEnd()) {
            index.insert(entry.id, kept.size());
            kept.append(entry);
            return;
        }
        AssistantMemoryEntry& current = kept[*found];
        if (entry.updatedAt > current.updatedAt
            || (entry.updatedAt == current.updatedAt && entry.deleted && !current.deleted)) {
            current = entry;
        }
    };
    // Remote entries go in first, so on equal times the remote one stays unless the local one is a
    // tombstone and it is not.
    for (const AssistantMemoryEntry& entry : remote) {
        take(entry);
    }
    for (const AssistantMemoryEntry& entry : local) {
        take(entry);
    }
    return boundedMemories(std::move(kept));
}

QByteArray assistantMemoryListText(const QList<AssistantMemoryEntry>& entries)
{
    Json list = Json::array();
    for (const AssistantMemoryEntry& entry : entries) {
        list.push_back(entry.toJson());
    }
    return dumpJson(list);
}

QCoro::Task<std::optional<AssistantSyncUpload<AssistantMemoryEntry>>> saveSynchronizedMemories(
    AiAssistantService& service, QString owner, QList<AssistantMemoryEntry> snapshot, qint64 knownVersion,
    AssistantOperationActive isActive)
{
    // C++ allows no co_await inside a catch handler, so an empty value carries the conflict out to
    // the code below. Other exceptions leave the coroutine.
    std::optional<AssistantMemorySnapshot> saved;
    try {
        QCoro::Task<AssistantMemorySnapshot> saving = service.saveMemories(owner, snapshot, knownVersion);
        saved = co_await std::move(saving);
    } catch (const AiAssistantMemoryConflictException&) {
        qCInfo(lcAssistant) << "memories changed on another device; merging before the upload";
    }
    if (saved) {
        // No list is returned here because the backend took the snapshot unchanged.
        co_return AssistantSyncUpload<AssistantMemoryEntry> { saved->version, std::nullopt };
    }
    if (!isActive()) {
        co_return std::nullopt;
    }
    QCoro::Task<AssistantMemorySnapshot> loading = service.loadMemories(owner);
    const AssistantMemorySnapshot loaded = co_await std::move(loading);
    if (!isActive()) {
        co_return std::nullopt;
    }
    // The second save names the version just loaded, since the merge already contains that
    // version's entries.
    QList<AssistantMemoryEntry> merged = mergeMemorySnapshots(snapshot, loaded.entries);
    // A second conflict is not resolved again: it fails this upload and the runner retries later.
    QCoro::Task<AssistantMemorySnapshot> resaving = service.saveMemories(owner, merged, loaded.version);
    const AssistantMemorySnapshot resaved = co_await std::move(resaving);
    co_return AssistantSyncUpload<AssistantMemoryEntry> { resaved.version, std::move(merged) };
}

QCoro::Task<std::optional<QList<AssistantMemoryEntry>>> synchronizeMemorySnapshots(AiAssistantService& service,
    QString owner, QList<AssistantMemoryEntry> local, AssistantOperationActive isActive,
    AssistantSyncVersionSink setVersion)
{
    QCoro::Task<AssistantMemorySnapshot> loading = service.loadMemories(owner);
    const AssistantMemorySnapshot loaded = co_await std::move(loading);
    if (!isActive()) {
        co_return std::nullopt;
    }
    setVersion(loaded.version);
    QList<AssistantMemoryEntry> merged = mergeMemorySnapshots(local, loaded.entries);
    // Version 0 uploads even when the lists match. Otherwise the remote list is bounded before the
    // comparison, so a different order or an excess of entries on the backend does not cause an
    // upload by itself.
    if (loaded.version == 0
        || assistantMemoryListText(merged) != assistantMemoryListText(boundedMemories(loaded.entries))) {
        QCoro::Task<AssistantMemorySnapshot> saving = service.saveMemories(owner, merged, loaded.version);
        const AssistantMemorySnapshot saved = co_await std::move(saving);
        if (!isActive()) {
            co_return std::nullopt;
        }
        setVersion(saved.version);
    }
    co_return merged;
}

} // namespace orvu
