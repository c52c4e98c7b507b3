/*
 * Keeps the user's list of memories and settles the suggestions attached to chat messages. Each
 * change edits a copy of _memoryEntries, bounds it, puts it back and runs _persistAndSyncMemories,
 * which saves locally first and queues an upload only if that save succeeds. Deleted entries stay
 * in the list as marks, so code that shows or counts memories has to go through memories(). Saving
 * or dismissing a suggestion first settles the memory list, then rewrites the suggestion's status
 * in the current conversation and persists the history.
 */
#include "state/assistant/ai_assistant_controller.h"

#include "services/assistant/assistant_memory_store.h"
#include "state/assistant/assistant_memory_sync.h"

#include <algorithm>
#include <utility>

namespace orvu {

namespace {

const QString kMemoryLimitText = QStringLiteral("Mirel最多保存 50 条记忆。");

// Makes texts comparable regardless of case and outer spaces: " Likes Tea " and "likes tea" both
// give "likes tea". Inner spacing still counts.
QString memoryKey(const QString& text) { return text.trimmed().toLower(); }

} // namespace

QList<AssistantMemoryEntry> AiAssistantController::memories() const
{
    QList<AssistantMemoryEntry> live;
    for (const AssistantMemoryEntry& entry : _memoryEntries) {
        if (!entry.deleted) {
            live.append(entry);
        }
    }
    // Newest first; the stable sort leaves entries with equal times in their stored order.
    std::stable_sort(live.begin(), live.end(),
        [](const AssistantMemoryEntry& a, const AssistantMemoryEntry& b) { return a.updatedAt > b.updatedAt; });
    return live;
}

QString AiAssistantController::_newUuid() const { return _createRequestId(); }

QCoro::Task<> AiAssistantController::addMemory(QString text, QString memoryType, QString sourceId)
{
    text = text.trimmed();
    if (!_owner || text.isEmpty()) {
        co_return;
    }
    // Only live entries count towards the limit, so deleting a memory frees a place although its
    // mark remains in _memoryEntries.
    if (memories().size() >= kAssistantLiveMemoryLimit) {
        _errorMessage = kMemoryLimitText;
        _notify();
        co_return;
    }
    const Instant now = _clock->now();
    AssistantMemoryEntry entry;
    entry.id = _newUuid();
    entry.content = assistantMemoryText(text);
    entry.createdAt = now;
    entry.updatedAt = now;
    entry.memoryType = std::move(memoryType);
    entry.sourceId = std::move(sourceId);
    QList<AssistantMemoryEntry> entries = _memoryEntries;
    entries.prepend(std::move(entry));
    // The list changes before the save is awaited, so a failed save leaves the new entry visible
    // in memories().
    _memoryEntries = boundedMemories(std::move(entries));
    QCoro::Task<> storing = _persistAndSyncMemories(*_owner);
    co_await std::move(storing);
}

QCoro::Task<> AiAssistantController::updateMemory(QString id, QString text)
{
    text = text.trimmed();
    if (!_owner || text.isEmpty()) {
        co_return;
    }
    const Instant now = _clock->now();
    QList<AssistantMemoryEntry> entries = _memoryEntries;
    for (AssistantMemoryEntry& entry : entries) {
        // Deleted entries are skipped, so an edit cannot bring one back. An id that matches
        // nothing changes no entry, yet the list is still saved and queued for upload.
        if (entry.id == id && !entry.deleted) {
            entry = entry.copyWith(assistantMemoryText(text), now);
        }
    }
    _memoryEntries = boundedMemories(std::move(entries));
    QCoro::Task<> storing = _persistAndSyncMemories(*_owner);
    co_await std::move(storing);
}

QCoro::Task<> AiAssistantController::deleteMemory(QString id)
{
    if (!_owner) {
        co_return;
    }
    const Instant now = _clock->now();
    QList<AssistantMemoryEntry> entries = _memoryEntries;
    for (AssistantMemoryEntry& entry : entries) {
        if (entry.id == id) {
            // The entry is emptied and flagged rather than removed, which leaves a record of the
            // deletion to save and upload with the rest.
            entry = entry.copyWith(QString(), now, true);
        }
    }
    _memoryEntries = boundedMemories(std::move(entries));
    QCoro::Task<> storing = _persistAndSyncMemories(*_owner);
    co_await std::move(storing);
}

QCoro::Task<> AiAssistantController::saveMemorySuggestion(
    const AssistantStoredMessage& message, const AssistantMemorySuggestion& suggestion, QString text)
{
    // Only the addresses are kept across the waits: the caller's records may be gone by then.
    const AssistantStoredMessage* messageAddress = &message;
    const AssistantMemorySuggestion* suggestionAddress = &suggestion;
    // A copy made before the first wait; type, source and status are read from it, never from the
    // reference after a suspension.
    const AssistantMemorySuggestion chosen = suggestion;
    text = text.trimmed();
    if (!_owner || chosen.status != AssistantMemorySuggestionStatus::pending || text.isEmpty()) {
        co_return;
    }
    const QString owner = *_owner;
    const QList<AssistantMemoryEntry> live = memories();
    // A text that is already a live memory is not added twice, but the suggestion is still marked
    // as saved below.
    const bool known = std::any_of(live.begin(), live.end(),
        [&](const AssistantMemoryEntry& entry) { return memoryKey(entry.content) == memoryKey(text); });
    if (!known) {
        // addMemory has the same check but returns normally when the list is full. Without
        // stopping here, the suggestion would be marked as saved with no memory behind it.
        if (live.size() >= kAssistantLiveMemoryLimit) {
            _errorMessage = kMemoryLimitText;
            _notify();
            co_return;
        }
        const LivenessToken alive = _liveness.token();
        QCoro::Task<> adding = addMemory(text, chosen.memoryType, chosen.sourceId);
        co_await std::move(adding);
        // If the controller was destroyed during the wait, no member may be touched. A mere change
        // of owner is caught later, when _updateMemorySuggestion compares the owner captured
        // above.
        if (!alive) {
            co_return;
        }
    }
    QCoro::Task<> marking = _updateMemorySuggestion(
        owner, messageAddress, suggestionAddress, text, AssistantMemorySuggestionStatus::saved);
    co_await std::move(marking);
}

QCoro::Task<> AiAssistantController::dismissMemorySuggestion(
    const AssistantStoredMessage& message, const AssistantMemorySuggestion& suggestion)
{
    const AssistantStoredMessage* messageAddress = &message;
    const AssistantMemorySuggestion* suggestionAddress = &suggestion;
    const AssistantMemorySuggestion chosen = suggestion;
    if (!_owner || chosen.status != AssistantMemorySuggestionStatus::pending) {
        co_return;
    }
    const QString owner = *_owner;
    // Searches deleted entries too, so a source that already has a memory or a mark gets no second
    // one. With an empty sourceId no mark is written and only the suggestion's status changes.
    const bool sourceKnown = std::any_of(_memoryEntries.begin(), _memoryEntries.end(),
        [&](const AssistantMemoryEntry& entry) { return entry.sourceId == chosen.sourceId; });
    if (!chosen.sourceId.isEmpty() && !sourceKnown) {
        const Instant now = _clock->now();
        AssistantMemoryEntry mark;
        mark.id = _newUuid();
        mark.createdAt = now;
        mark.updatedAt = now;
        // The mark is born deleted and without content: it records the source in the list but
        // never shows up in memories() or counts towards the limit.
        mark.deleted = true;
        mark.memoryType = chosen.memoryType;
        mark.sourceId = chosen.sourceId;
        QList<AssistantMemoryEntry> entries = _memoryEntries;
        entries.prepend(std::move(mark));
        _memoryEntries = boundedMemories(std::move(entries));
        const LivenessToken alive = _liveness.token();
        QCoro::Task<> storing = _persistAndSyncMemories(owner);
        co_await std::move(storing);
        if (!alive) {
            co_return;
        }
    }
    QCoro::Task<> marking = _updateMemorySuggestion(
        owner, messageAddress, suggestionAddress, chosen.content, AssistantMemorySuggestionStatus::dismissed);
    co_await std::move(marking);
}

QCoro::Task<> AiAssistantController::_persistAndSyncMemories(QString owner)
{
    const LivenessToken alive = _liveness.token();
    const qint64 generation = _generation;
    // A refused write reaches the caller; the change stays in memory, unsynchronised.
    const std::shared_ptr<AssistantMemoryStore> store = _memoryStore;
    QCoro::Task<> storing = store->save(owner, _memoryEntries);
    co_await std::move(storing);
    // The token is tested first because _isCurrent needs a living controller. A changed session
    // ends here, without an upload or a notification.
    if (!alive || !_isCurrent(owner, generation)) {
        co_return;
    }
    _errorMessage.reset();
    _notify();
    // Reads the list again instead of reusing what was saved, so changes made during the wait go
    // into this upload as well.
    _enqueueMemorySync(owner, _memoryEntries);
}

QCoro::Task<> AiAssistantController::_updateMemorySuggestion(QString owner, const AssistantStoredMessage* message,
    const AssistantMemorySuggestion* suggestion, QString text, AssistantMemorySuggestionStatus status)
{
    if (_disposed || _owner != owner) {
        co_return;
    }
    const std::optional<AssistantConversation> current = currentConversation();
    if (!current) {
        co_return;
    }
    const QList<AssistantStoredMessage>& messages = current->messages;
    // The pointers serve as identity only and are never dereferenced. The match relies on QList's
    // implicit sharing: this copy has the same element addresses as long as neither list has
    // detached. Keep the access const, since a mutable iterator would detach the list and nothing
    // would match. If the messages were replaced meanwhile, the method returns without a change.
    const auto messageAt = std::find_if(messages.cbegin(), messages.cend(),
        [&](const AssistantStoredMessage& candidate) { return &candidate == message; });
    if (messageAt == messages.cend()) {
        co_return;
    }
    const QList<AssistantMemorySuggestion>& suggestions = messageAt->memorySuggestions;
    const auto suggestionAt = std::find_if(suggestions.cbegin(), suggestions.cend(),
        [&](const AssistantMemorySuggestion& candidate) { return &candidate == suggestion; });
    if (suggestionAt == suggestions.cend()) {
        co_return;
    }
    QList<AssistantMemorySuggestion> newSuggestions = suggestions;
    // The offset found in the shared list is valid in the copy: a match on the third suggestion
    // gives 2, and writing to index 2 detaches newSuggestions while suggestionAt still points into
    // the old list.
    newSuggestions[suggestionAt - suggestions.cbegin()] = suggestionAt->copyWith(assistantMemoryText(text), status);
    QList<AssistantStoredMessage> newMessages = messages;
    newMessages[messageAt - messages.cbegin()]
        = messageAt->copyWith({ .memorySuggestions = std::move(newSuggestions) });
    _replaceConversation(current->copyWith(std::move(newMessages), { .updatedAt = _clock->now() }));
    _notify();
    // This also leads to the history upload, which is queued once the write has succeeded.
    QCoro::Task<> writing = _persistHistory(owner);
    co_await std::move(writing);
}

} // namespace orvu
