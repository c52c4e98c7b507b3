/*
 * Searches folders, opens messages and downloads attachments, keeping what it fetched in _cache
 * under folder, UIDVALIDITY and UID. Each operation connects, selects the folder and drops stale
 * cache entries before it uses a UID. Reading and downloading share _loadStructure, which supplies
 * the envelope and body structure that decide which sections to request. Sections fetched by one
 * operation serve later ones: a message that was read can be searched by its text, and its
 * attachments may need no further request.
 */
#include "services/mail/mail_message_content.h"
#include "services/mail/mail_service_io.h"
#include "services/mail/mail_service_io_private.h"

#include <algorithm>

namespace orvu {

using namespace mail_messages;

namespace {

// Larger messages are read as their header and inline parts only.
constexpr qint64 kWholeMessageLimit = 65536;

// Looks the message up by UID instead of taking the first entry, since an IMAP server may also
// send data about other messages. Returns null when the UID is absent; the pointer refers into the
// list, which must outlive it.
const imap::FetchedMessage* withUid(const QList<imap::FetchedMessage>& messages, qint64 uid)
{
    const auto found = std::find_if(
        messages.begin(), messages.end(), [uid](const imap::FetchedMessage& m) { return m.uid && *m.uid == uid; });
    return found == messages.end() ? nullptr : &*found;
}

// The query must already be lower case, because only the address side is converted here.
bool addressMatches(const QList<imap::Address>& addresses, const QString& query)
{
    return std::any_of(addresses.begin(), addresses.end(), [&](const imap::Address& address) {
        return address.email().toLower().contains(query) || address.name.toLower().contains(query);
    });
}

} // namespace

// Fills a cache entry in up to two steps: the envelope if the message is not cached yet, then the
// body structure if the entry lacks it. A message already opened costs no request. On return
// bodyStructure is set, as every other path throws, and callers dereference it without a check.
QCoro::Task<imap::FetchedMessage> IoMailService::_loadStructure(ClientPtr client, CacheKey key)
{
    QPointer<IoMailService> self(this);
    const qint64 uid = std::get<2>(key);
    const QByteArray uidText = QByteArray::number(uid);
    imap::FetchedMessage entry;
    const auto cached = _cache.find(key);
    if (cached != _cache.end()) {
        // Works on a copy, since the map may change or the service may vanish during the waits
        // below.
        entry = cached->second;
    } else {
        const QList<imap::FetchedMessage> fetched
            = co_await client->uidFetch(uidText, "(UID FLAGS RFC822.SIZE ENVELOPE)");
        if (!self) {
            throw MailServiceException(kClosed);
        }
        const imap::FetchedMessage* found = withUid(fetched, uid);
        // A UID that no longer exists is not an IMAP error; the server simply returns no data for
        // it.
        if (!found) {
            throw MailServiceException(kNotFound);
        }
        entry = *found;
        _cache[key] = entry;
    }
    if (!entry.bodyStructure) {
        const QList<imap::FetchedMessage> fetched
            = co_await client->uidFetch(uidText, "(UID FLAGS RFC822.SIZE BODYSTRUCTURE)");
        if (!self) {
            throw MailServiceException(kClosed);
        }
        const imap::FetchedMessage* found = withUid(fetched, uid);
        if (!found) {
            throw MailServiceException(kNotFound);
        }
        if (!found->bodyStructure) {
            throw MailServiceException(kNoStructure);
        }
        entry.bodyStructure = found->bodyStructure;
        // Flags and size are replaced only by values the server actually sent, so a sparse reply
        // does not erase known ones.
        if (found->flags) {
            entry.flags = found->flags;
        }
        if (found->size) {
            entry.size = found->size;
        }
        if (!entry.envelope) {
            entry.envelope = found->envelope;
        }
        _cache[key] = entry;
    }
    co_return entry;
}

QCoro::Task<QList<MailMessageSummary>> IoMailService::searchFolder(
    MailAccessCredentials credentials, MailFolder folder, QString query, MailSearchScope scope)
{
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty()) {
        // A ready task that bypasses the queue. The lambda captures nothing, so its coroutine does
        // not depend on the temporary closure that ends with this statement.
        return []() -> QCoro::Task<QList<MailMessageSummary>> { co_return QList<MailMessageSummary> {}; }();
    }
    QPointer<IoMailService> self(this);
    return _serialize<QList<MailMessageSummary>>(
        [self, credentials, folder, needle, scope]() -> QCoro::Task<QList<MailMessageSummary>> {
            ClientPtr client = co_await self->_ensureConnected(credentials);
            const imap::MailboxStatus status = co_await client->select(mailFolderPath(folder).toUtf8());
            if (!self) {
                throw MailServiceException(kClosed);
            }
            self->_discardStaleMailboxCache(folder, status.uidValidity);
            QList<MailMessageSummary> results;
            // Message numbers start at 1, so an empty folder has no valid range to ask for.
            if (status.exists <= 0) {
                co_return results;
            }
            // Matching is done here on all envelopes of the folder, not by the server, so the cost
            // grows with the folder's size.
            const QList<imap::FetchedMessage> fetched
                = co_await client->fetch("1:" + QByteArray::number(status.exists), "(UID FLAGS RFC822.SIZE ENVELOPE)");
            if (!self) {
                throw MailServiceException(kClosed);
            }
            for (const imap::FetchedMessage& message : fetched) {
                if (!message.uid) {
                    continue;
                }
                const CacheKey key { folder, status.uidValidity, *message.uid };
                // Caching also the messages that do not match spares a later read of them the
                // envelope request.
                self->_cacheEnvelope(key, message);
                const imap::Envelope envelope = message.envelope.value_or(imap::Envelope {});
                const bool bySubject = envelope.subject.toLower().contains(needle);
                const bool byFrom = addressMatches(envelope.from, needle);
                // Copy recipients count as recipients.
                const bool byTo = addressMatches(envelope.to, needle) || addressMatches(envelope.cc, needle);
                bool matched = false;
                switch (scope) {
                case MailSearchScope::subject:
                    matched = bySubject;
                    break;
                case MailSearchScope::from:
                    matched = byFrom;
                    break;
                case MailSearchScope::to:
                    matched = byTo;
                    break;
                case MailSearchScope::allText: {
                    matched = bySubject || byFrom || byTo;
                    // Bodies are searched only where this instance has read them.
                    const auto cached = self->_cache.find(key);
                    // A read message holds either the whole text under "" or, when large, a
                    // "HEADER" section plus parts; either one shows that there is content to
                    // search. Extracting the text is skipped when a header field has already
                    // matched.
                    if (!matched && cached != self->_cache.end()
                        && (cached->second.section("") || cached->second.section("HEADER"))) {
                        matched = mail_text::contentOf(cached->second).plainSource.toLower().contains(needle);
                    }
                    break;
                }
                }
                if (matched) {
                    results.append(mail_text::summaryOf(message, folder, status.uidValidity));
                }
            }
            std::stable_sort(results.begin(), results.end(), mail_text::newerFirst);
            co_return results;
        });
}

QCoro::Task<MailMessageDetail> IoMailService::readMessage(MailAccessCredentials credentials,
    std::optional<qint64> expectedUidValidity, MailFolder folder, qint64 uid, bool markAsSeen)
{
    QPointer<IoMailService> self(this);
    return _serialize<MailMessageDetail>(
        [self, credentials, expectedUidValidity, folder, uid, markAsSeen]() -> QCoro::Task<MailMessageDetail> {
            ClientPtr client = co_await self->_ensureConnected(credentials);
            const imap::MailboxStatus status = co_await client->select(mailFolderPath(folder).toUtf8());
            if (!self) {
                throw MailServiceException(kClosed);
            }
            // A UID means something only together with its UIDVALIDITY, so here the expected value
            // is mandatory, unlike for the first page of a listing.
            _verifyMailboxIdentity(status.uidValidity, expectedUidValidity, folder, true);
            self->_discardStaleMailboxCache(folder, status.uidValidity);
            const CacheKey key { folder, status.uidValidity, uid };
            imap::FetchedMessage entry = co_await self->_loadStructure(client, key);
            if (!self) {
                throw MailServiceException(kClosed);
            }
            // In IMAP, fetching BODY[...] sets the \Seen flag on the server, while BODY.PEEK[...]
            // returns the same data and leaves the flag alone.
            const QByteArray body = markAsSeen ? "BODY[" : "BODY.PEEK[";
            QByteArray items = "(UID FLAGS ";
            // An unknown size counts as 0 and so as small. At 65536 bytes the request is (UID
            // FLAGS BODY[]); at 65537 with one inline part 1 it is (UID FLAGS BODY[HEADER]
            // BODY[1]), which leaves large attachments on the server until they are asked for.
            if (entry.size.value_or(0) <= kWholeMessageLimit) {
                items += body + "])";
            } else {
                items += body + "HEADER]";
                for (const imap::BodyPart* part : mail_text::inlineParts(*entry.bodyStructure)) {
                    items += ' ' + body + part->partId.toLatin1() + ']';
                }
                items += ')';
            }
            const QList<imap::FetchedMessage> fetched = co_await client->uidFetch(QByteArray::number(uid), items);
            if (!self) {
                throw MailServiceException(kClosed);
            }
            const imap::FetchedMessage* found = withUid(fetched, uid);
            if (!found) {
                throw MailServiceException(kNotFound);
            }
            // The new sections replace the old list, so attachment bytes added by an earlier
            // download leave the cache entry.
            entry.sections = found->sections;
            if (found->flags) {
                entry.flags = found->flags;
            }
            self->_cache[key] = entry;
            co_return mail_text::toDetail(entry, folder, status.uidValidity);
        });
}

QCoro::Task<QByteArray> IoMailService::downloadAttachment(MailAccessCredentials credentials,
    std::optional<qint64> mailboxUidValidity, MailFolder folder, QString partId, qint64 uid)
{
    QPointer<IoMailService> self(this);
    const QString id = partId.trimmed();
    return _serialize<QByteArray>(
        [self, credentials, mailboxUidValidity, folder, id, uid]() -> QCoro::Task<QByteArray> {
            if (id.isEmpty()) {
                throw MailServiceException(kBadPartId);
            }
            ClientPtr client = co_await self->_ensureConnected(credentials);
            const imap::MailboxStatus status = co_await client->select(mailFolderPath(folder).toUtf8());
            if (!self) {
                throw MailServiceException(kClosed);
            }
            _verifyMailboxIdentity(status.uidValidity, mailboxUidValidity, folder, true);
            self->_discardStaleMailboxCache(folder, status.uidValidity);
            const CacheKey key { folder, status.uidValidity, uid };
            imap::FetchedMessage entry = co_await self->_loadStructure(client, key);
            if (!self) {
                throw MailServiceException(kClosed);
            }
            // The list points into entry's body structure, so entry must stay in place while it is
            // used. The requested id is only compared with the ids found there; the section sent
            // to the server is taken from the matching part.
            const QList<const imap::BodyPart*> attachments = mail_text::attachmentParts(*entry.bodyStructure);
            const auto info = std::find_if(
                attachments.begin(), attachments.end(), [&](const imap::BodyPart* part) { return part->partId == id; });
            if (info == attachments.end()) {
                bool numeric = false;
                (void)id.toLongLong(&numeric);
                // Where a message has attachments 2 and 3, an unlisted "7" is reported as not
                // found and "2.1", which is not a whole number, as a bad parameter. Where it has
                // none, both are reported as not found.
                throw MailServiceException(numeric || attachments.isEmpty() ? kNoAttachment : kBadPartId);
            }
            const imap::BodyPart part = **info;
            // A message read earlier may already hold these bytes, for example as part of its
            // whole text.
            if (const std::optional<QByteArray> held = mail_text::partBytes(entry, part)) {
                co_return *held;
            }
            const QByteArray section = part.partId.toLatin1();
            // The PEEK form keeps a download from marking the message as read.
            const QList<imap::FetchedMessage> fetched
                = co_await client->uidFetch(QByteArray::number(uid), "(UID BODY.PEEK[" + section + "])");
            if (!self) {
                throw MailServiceException(kClosed);
            }
            const imap::FetchedMessage* found = withUid(fetched, uid);
            if (!found || !found->section(section)) {
                throw MailServiceException(kNoAttachment);
            }
            // The section is stored as received, so partBytes handles it like one from a read, and
            // the next download of this part can be served from the cache.
            entry.sections.append({ section, *found->section(section) });
            self->_cache[key] = entry;
            co_return mail_text::partBytes(entry, part).value_or(QByteArray());
        });
}

} // namespace orvu
