/*
 * Reduces a local and a remote conversation list to one. The remote entries are laid down first in
 * an ordered table, then each local entry is added or merged with the entry already under its id.
 * A merge compares the two message lists from the start: if one is a prefix of the other, a single
 * conversation comes out, otherwise the older copy gets an id derived from its content. The
 * functions keep no state between calls, so the same inputs give the same result.
 */
#include "state/assistant/assistant_sync_merge.h"

#include "core/json.h"

#include <QHash>

#include <openssl/evp.h>

#include <algorithm>
#include <stdexcept>

namespace orvu {

namespace {

constexpr qsizetype kConversationLimit = 36;
constexpr qsizetype kDivergentDigestDigits = 12;

// Entries keyed by id in the order their ids first appeared; a later entry of the same id takes
// the earlier one's place.
class ConversationTable {
public:
    // A replaced entry keeps its position, so the positions stored in _index stay right without
    // being rewritten.
    void put(AssistantConversation conversation)
    {
        const auto found = _index.constFind(conversation.id);
        if (found != _index.constEnd()) {
            _entries[*found] = std::move(conversation);
            return;
        }
        _index.insert(conversation.id, _entries.size());
        _entries.append(std::move(conversation));
    }
    [[nodiscard]] const AssistantConversation* find(const QString& id) const
    {
        const auto found = _index.constFind(id);
        return found == _index.constEnd() ? nullptr : &_entries[*found];
    }
    // Moves the entries out while _index still holds their positions, so the table must not be
    // used afterwards.
    [[nodiscard]] QList<AssistantConversation> take() { return std::move(_entries); }

private:
    QList<AssistantConversation> _entries;
    QHash<QString, qsizetype> _index;
};

} // namespace

QList<AssistantConversation> conversationsWithMessages(const QList<AssistantConversation>& conversations)
{
    QList<AssistantConversation> result;
    result.reserve(conversations.size());
    for (const AssistantConversation& conversation : conversations) {
        if (!conversation.messages.isEmpty()) {
            result.append(conversation);
        }
    }
    return result;
}

bool sameMessageCore(const AssistantStoredMessage& a, const AssistantStoredMessage& b)
{
    return a.role == b.role && a.content == b.content && a.createdAt == b.createdAt;
}

QString divergentConversationId(const AssistantConversation& older)
{
    // Whatever toJson writes takes part in the name, so a change to its format gives an unchanged
    // copy a different id.
    const QByteArray text = dumpJson(older.toJson());
    // OpenSSL's digest uses the processor's SHA instructions: a full history hashes several times
    // faster than with Qt's portable one.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.constData(), static_cast<size_t>(text.size()), digest, &length, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 is unavailable");
    }
    const QByteArray hex = QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(length)).toHex();
    // SHA-256 gives 64 hex digits and the first 12 are kept: id "c1" becomes "c1.sync-" and 12
    // digits.
    return older.id + QStringLiteral(".sync-") + QString::fromLatin1(hex.left(kDivergentDigestDigits));
}

AssistantConversationMerge mergeSameConversation(
    const AssistantConversation& remote, const AssistantConversation& local)
{
    const qsizetype shorter = std::min(remote.messages.size(), local.messages.size());
    qsizetype shared = 0;
    while (shared < shorter && sameMessageCore(remote.messages[shared], local.messages[shared])) {
        ++shared;
    }
    // Ties go to the remote copy.
    const bool localIsNewer = local.updatedAt > remote.updatedAt;
    const AssistantConversation& newer = localIsNewer ? local : remote;
    const AssistantConversation& older = localIsNewer ? remote : local;

    // With 3 remote and 5 local messages whose first 3 match, shared and shorter are both 3 and
    // the local copy is the base, even if its updatedAt is older. Only equal lengths let the time
    // decide.
    if (shared == shorter) {
        const AssistantConversation& base = remote.messages.size() == local.messages.size()
            ? newer
            : (remote.messages.size() > local.messages.size() ? remote : local);
        AssistantConversation result = base;
        // Both copies hold the first shared messages, so newer can be indexed here even when it is
        // the shorter one. Messages past that point keep the feedback of the base.
        for (qsizetype i = 0; i < shared; ++i) {
            result.messages[i].feedback = newer.messages[i].feedback;
        }
        result.updatedAt = newer.updatedAt;
        return { std::move(result), std::nullopt };
    }

    AssistantConversation copy;
    copy.id = divergentConversationId(older);
    copy.title = older.title;
    copy.createdAt = older.createdAt;
    copy.updatedAt = older.updatedAt;
    copy.messages = older.messages;
    // Joins the group the newer copy is already in; a copy without a group starts one under its
    // own id.
    copy.branchGroupId = newer.branchGroupId.value_or(newer.id);
    // shared is the index of the first message that differs: 2 when the first two match.
    copy.branchedFromMessageIndex = shared;
    copy.kind = older.kind;
    copy.studyDocument = older.studyDocument;
    return { newer, std::move(copy) };
}

QList<AssistantConversation> mergeConversationSnapshots(
    const QList<AssistantConversation>& local, const QList<AssistantConversation>& remote)
{
    ConversationTable table;
    // Remote goes in first, so the copy found below can be passed as the remote argument, which
    // wins ties.
    for (const AssistantConversation& conversation : remote) {
        if (!conversation.messages.isEmpty()) {
            table.put(conversation);
        }
    }
    for (const AssistantConversation& conversation : local) {
        if (conversation.messages.isEmpty()) {
            continue;
        }
        // Points into the table's own list, so it must not be used after the next put.
        const AssistantConversation* kept = table.find(conversation.id);
        if (kept == nullptr) {
            table.put(conversation);
            continue;
        }
        AssistantConversationMerge merged = mergeSameConversation(*kept, conversation);
        table.put(std::move(merged.primary));
        if (merged.divergent) {
            // The same older copy gives the same id again, so a branch that is already listed is
            // replaced and not doubled.
            table.put(std::move(*merged.divergent));
        }
    }
    QList<AssistantConversation> result = table.take();
    std::stable_sort(result.begin(), result.end(),
        [](const AssistantConversation& a, const AssistantConversation& b) { return a.updatedAt > b.updatedAt; });
    // Cutting after the sort drops the oldest: of 40 conversations the last 4 go. Branches count
    // towards the limit too.
    if (result.size() > kConversationLimit) {
        result.resize(kConversationLimit);
    }
    return result;
}

} // namespace orvu
