/*
 * Carries out the mailbox operations that change server state: marking seen, deleting, restoring,
 * storing drafts and sending. Their bodies run through _serialize and obtain the IMAP client from
 * _ensureConnected. Where the caller supplies UIDs, the body selects the folder, compares
 * UIDVALIDITY, issues UID commands and only then adjusts _cache. Composed mail first passes
 * checkedCompose, whose result mime::buildMessage turns into bytes for APPEND or SMTP. The bodies
 * hold the service through a QPointer, because it can be destroyed while a co_await is suspended;
 * the repeated tests of self turn that case into a kClosed error.
 */
#include "config/app_config.h"
#include "services/mail/mail_protocol_error.h"
#include "services/mail/mail_service_io.h"
#include "services/mail/mail_service_io_private.h"
#include "services/mail/mime_message.h"
#include "services/mail/smtp_client.h"

#include <QRegularExpression>
#include <QSet>

namespace orvu {

using namespace mail_messages;

namespace {

const QByteArray kTrashPath = "Deleted Messages";
const QByteArray kDraftsPath = "Drafts";

// Gives functions that are not coroutines themselves a finished task to return: they hand back the
// task of _serialize with a plain return, so they cannot use co_return.
QCoro::Task<> nothing() { co_return; }

// One address per field: a local part, one "@", a domain; nothing that could end a header or an
// SMTP command.
bool isSingleAddress(const QString& address)
{
    // "a@b" passes, since no dot is demanded in the domain, while "a@b, c@d" fails on the comma
    // and the space, and "Ann <a@b>" on the space and the angle brackets. An empty string fails
    // too, so callers decide beforehand whether a field may stay empty.
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s<>,;\"()\\[\\]\\\\]+@[^@\\s<>,;\"()\\[\\]\\\\]+$"));
    return pattern.match(address).hasMatch();
}

// Header values copied from an answered message are kept only as message-id lists.
QByteArray messageIdList(const std::optional<QString>& value)
{
    if (!value) {
        return {};
    }
    // "<a@x> <b@x>" is kept as it stands, brackets included; "a@x" or "<a@x> text" yields an empty
    // array. An empty result makes buildMessage leave the header out, so a malformed value costs
    // the threading information but does not stop the mail.
    static const QRegularExpression pattern(QStringLiteral("^\\s*(<[^<>\\s]+>\\s*)+$"));
    const QString trimmed = value->trimmed();
    return pattern.match(trimmed).hasMatch() ? trimmed.toLatin1() : QByteArray();
}

// Pairs the message with its SMTP envelope. The recipients list includes Bcc whatever keepBcc
// says, so delivery does not depend on which headers are written.
struct CheckedCompose {
    mime::OutgoingMessage message;
    QList<QByteArray> recipients;
};

// Refuses what could inject headers or SMTP commands, with the compose page's field names.
CheckedCompose checkedCompose(const MailComposeData& data, const MailAccessCredentials& credentials, bool sending)
{
    auto field = [](const std::optional<QString>& value) { return value ? value->trimmed() : QString(); };
    const QString to = data.to.trimmed();
    const QString cc = field(data.cc);
    const QString bcc = field(data.bcc);
    // A draft may lack a recipient, but one that is filled in has to be valid even there. With
    // sending false, "" passes and "abc" throws; with sending true, both throw.
    if ((sending || !to.isEmpty()) && !isSingleAddress(to)) {
        throw MailServiceException(QStringLiteral("收件人地址无效，每栏只能填写一个邮箱地址。"));
    }
    if (!cc.isEmpty() && !isSingleAddress(cc)) {
        throw MailServiceException(QStringLiteral("抄送地址无效，每栏只能填写一个邮箱地址。"));
    }
    if (!bcc.isEmpty() && !isSingleAddress(bcc)) {
        throw MailServiceException(QStringLiteral("密送地址无效，每栏只能填写一个邮箱地址。"));
    }
    if (data.subject.contains(u'\r') || data.subject.contains(u'\n')) {
        throw MailServiceException(QStringLiteral("主题不能包含换行。"));
    }
    CheckedCompose checked;
    mime::OutgoingMessage& message = checked.message;
    message.from = credentials.email.toUtf8();
    message.to = to.toUtf8();
    message.cc = cc.toUtf8();
    message.bcc = bcc.toUtf8();
    message.subject = data.subject;
    message.body = data.body;
    // Only a sent message gets the HTML version; a draft is stored with the plain body alone.
    if (sending) {
        message.html = data.html;
    }
    for (const MailComposeAttachment& attachment : data.attachments) {
        if (attachment.name.contains(u'\r') || attachment.name.contains(u'\n')) {
            throw MailServiceException(QStringLiteral("附件名不能包含换行。"));
        }
        message.attachments.append({ attachment.name, mime::mediaTypeForFileName(attachment.name), attachment.bytes });
    }
    message.inReplyTo = messageIdList(data.inReplyTo);
    message.references = messageIdList(data.references);
    // The order is To, Cc, Bcc, with empty fields left out. Duplicates stay: the same address in
    // To and Cc gives two entries.
    for (const QByteArray& address : { message.to, message.cc, message.bcc }) {
        if (!address.isEmpty()) {
            checked.recipients.append(address);
        }
    }
    return checked;
}

// Picks the folder a trashed message goes back to, since its former folder is not known here. The
// order of the tests matters: the \Draft flag wins over the sender, so the user's own unfinished
// mail goes to drafts and not to sent.
QString restoreTarget(const imap::FetchedMessage& message, const QString& ownEmail)
{
    if (message.hasFlag("\\Draft")) {
        return mailFolderPath(MailFolder::drafts);
    }
    const QString own = ownEmail.trimmed();
    if (message.envelope) {
        for (const imap::Address& from : message.envelope->from) {
            if (!own.isEmpty() && from.email().compare(own, Qt::CaseInsensitive) == 0) {
                return mailFolderPath(MailFolder::sent);
            }
        }
    }
    return mailFolderPath(MailFolder::inbox);
}

} // namespace

// Finds a mailbox by its special-use flag, because servers name such folders differently. The
// first box with the flag wins; the fallback is returned when none has it. sendEmail passes an
// empty fallback to learn that there is no such box.
QCoro::Task<QByteArray> IoMailService::_specialMailbox(ClientPtr client, QByteArray flag, QByteArray fallback)
{
    // The listing is requested only while the client holds none. The return value goes unused
    // because the search below reads client->mailboxes(), which is tested again in case it is
    // still unset.
    if (!client->mailboxes()) {
        const QList<imap::MailboxInfo> boxes = co_await client->list();
        Q_UNUSED(boxes);
    }
    if (client->mailboxes()) {
        for (const imap::MailboxInfo& box : *client->mailboxes()) {
            if (box.hasFlag(flag)) {
                co_return box.path;
            }
        }
    }
    co_return fallback;
}

QCoro::Task<> IoMailService::_expungeUids(ClientPtr client, QByteArray uidSet)
{
    // UID EXPUNGE removes only the given messages. Plain EXPUNGE removes whatever carries \Deleted
    // in the selected mailbox, including messages flagged earlier or by another client. Both act
    // on the current selection, so the caller must have selected the right folder.
    if (client->hasCapability("UIDPLUS")) {
        co_await client->uidExpunge(uidSet);
    } else {
        co_await client->expunge();
    }
}

QCoro::Task<> IoMailService::markMessagesSeen(
    MailAccessCredentials credentials, std::optional<qint64> mailboxUidValidity, MailFolder folder, QList<qint64> uids)
{
    QPointer<IoMailService> self(this);
    // The body reads its captures through the closure object, even after a suspension, so that
    // object has to live until the task ends. The captures are copies because the parameters are
    // gone once this function has returned.
    return _serialize<void>([self, credentials, mailboxUidValidity, folder, uids]() -> QCoro::Task<> {
        if (uids.isEmpty()) {
            co_return;
        }
        ClientPtr client = co_await self->_ensureConnected(credentials);
        const imap::MailboxStatus status = co_await client->select(mailFolderPath(folder).toUtf8());
        if (!self) {
            throw MailServiceException(kClosed);
        }
        // A UID names a message only under one UIDVALIDITY, so this check has to come before the
        // first command that uses the caller's UIDs.
        _verifyMailboxIdentity(status.uidValidity, mailboxUidValidity, folder, true);
        // With .SILENT the server is asked not to report the new flags, which is why the loop
        // below updates the cached entries by hand.
        co_await client->uidStore(imap::sequenceSet(uids), "+FLAGS.SILENT", "(\\Seen)");
        if (!self) {
            throw MailServiceException(kClosed);
        }
        for (const qint64 uid : uids) {
            const auto cached = self->_cache.find(CacheKey { folder, status.uidValidity, uid });
            if (cached != self->_cache.end() && !cached->second.hasFlag("\\Seen")) {
                // The flags are copied, extended and written back because they are optional: an
                // entry without flags ends up with \Seen as its only one.
                QList<QByteArray> flags = cached->second.flags.value_or(QList<QByteArray> {});
                flags.append("\\Seen");
                cached->second.flags = flags;
            }
        }
    });
}

QCoro::Task<> IoMailService::deleteMessages(
    MailAccessCredentials credentials, std::optional<qint64> mailboxUidValidity, MailFolder folder, QList<qint64> uids)
{
    if (uids.isEmpty()) {
        return nothing();
    }
    QPointer<IoMailService> self(this);
    return _serialize<void>([self, credentials, mailboxUidValidity, folder, uids]() -> QCoro::Task<> {
        ClientPtr client = co_await self->_ensureConnected(credentials);
        // Looked up before the folder is selected, as the result decides below between moving and
        // deleting for good.
        const QByteArray trash = co_await self->_specialMailbox(client, "\\Trash", kTrashPath);
        const imap::MailboxStatus status = co_await client->select(mailFolderPath(folder).toUtf8());
        if (!self) {
            throw MailServiceException(kClosed);
        }
        _verifyMailboxIdentity(status.uidValidity, mailboxUidValidity, folder, true);
        const QByteArray set = imap::sequenceSet(uids);
        // The path is compared too, so a folder that is the server's trash under another enum
        // value also counts. Messages already there are removed for good instead of being moved
        // onto themselves.
        const bool inTrash = folder == MailFolder::trash || mailFolderPath(folder).toUtf8() == trash;
        // C++ forbids co_await inside a catch handler, so the handler only records the failure and
        // the follow-up commands run after the try block.
        bool failed = false;
        try {
            if (inTrash) {
                co_await client->uidStore(set, "+FLAGS.SILENT", "(\\Deleted)");
                co_await self->_expungeUids(client, set);
            } else if (client->hasCapability("MOVE")) {
                co_await client->uidMove(set, trash);
            } else {
                // Without MOVE the same effect takes three commands, and the copy has to come
                // first: once the messages are expunged there is nothing left to copy.
                co_await client->uidCopy(set, trash);
                co_await client->uidStore(set, "+FLAGS.SILENT", "(\\Deleted)");
                co_await self->_expungeUids(client, set);
            }
        } catch (const MailProtocolError& error) {
            qCInfo(lcMail) << "moving mail to the trash failed, flagging instead:" << error.message();
            failed = true;
        }
        if (failed) {
            if (!inTrash) {
                try {
                    co_await client->uidCopy(set, kTrashPath);
                } catch (const MailProtocolError& error) {
                    qCInfo(lcMail) << "copying mail to the trash failed:" << error.message();
                }
            }
            co_await client->uidStore(set, "+FLAGS.SILENT", "(\\Deleted)");
            co_await self->_expungeUids(client, set);
        }
        if (!self) {
            throw MailServiceException(kClosed);
        }
        // The key uses the UIDVALIDITY from the select above, so entries cached under another
        // value are not touched.
        for (const qint64 uid : uids) {
            self->_cache.erase(CacheKey { folder, status.uidValidity, uid });
        }
    });
}

QCoro::Task<> IoMailService::restoreMessages(
    MailAccessCredentials credentials, std::optional<qint64> mailboxUidValidity, QList<qint64> uids, QString ownEmail)
{
    if (uids.isEmpty()) {
        return nothing();
    }
    QPointer<IoMailService> self(this);
    return _serialize<void>([self, credentials, mailboxUidValidity, uids, ownEmail]() -> QCoro::Task<> {
        ClientPtr client = co_await self->_ensureConnected(credentials);
        const imap::MailboxStatus status = co_await client->select(kTrashPath);
        if (!self) {
            throw MailServiceException(kClosed);
        }
        _verifyMailboxIdentity(status.uidValidity, mailboxUidValidity, MailFolder::trash, true);
        const QByteArray set = imap::sequenceSet(uids);
        // restoreTarget needs the flags and the sender, so both are fetched before anything is
        // changed.
        const QList<imap::FetchedMessage> fetched = co_await client->uidFetch(set, "(UID FLAGS ENVELOPE)");
        // Groups UIDs by target so that each folder needs one COPY. If 4 is a draft and 7 and 9
        // are received mail, the groups are drafts with 4 and inbox with 7 and 9, hence two
        // commands.
        QList<QPair<QString, QList<qint64>>> groups;
        auto addTo = [&groups](const QString& target, qint64 uid) {
            for (auto& [path, members] : groups) {
                if (path == target) {
                    members.append(uid);
                    return;
                }
            }
            groups.append({ target, { uid } });
        };
        QSet<qint64> returned;
        for (const imap::FetchedMessage& message : fetched) {
            // A server may send FETCH data nobody asked for, so replies without a UID or for other
            // messages are ignored.
            if (message.uid && uids.contains(*message.uid)) {
                returned.insert(*message.uid);
                addTo(restoreTarget(message, ownEmail), *message.uid);
            }
        }
        // UIDs the server did not describe go to the inbox group, so they are still part of a copy
        // before the whole set is flagged \Deleted.
        for (const qint64 uid : uids) {
            if (!returned.contains(uid)) {
                addTo(mailFolderPath(MailFolder::inbox), uid);
            }
        }
        // The copies come before the flagging: if one throws, nothing has been marked \Deleted and
        // the messages are still in the trash, though groups handled earlier already have their
        // copies.
        for (const auto& [path, members] : std::as_const(groups)) {
            co_await client->uidCopy(imap::sequenceSet(members), path.toUtf8());
        }
        co_await client->uidStore(set, "+FLAGS.SILENT", "(\\Deleted)");
        // Plain EXPUNGE serves two cases: no UIDPLUS, or a server that announces it but refuses
        // the command. The flag carries the second case out of the catch handler, where co_await
        // is not allowed.
        bool plainExpunge = !client->hasCapability("UIDPLUS");
        if (!plainExpunge) {
            try {
                co_await client->uidExpunge(set);
            } catch (const MailProtocolError& error) {
                qCInfo(lcMail) << "UID EXPUNGE refused, expunging the trash:" << error.message();
                plainExpunge = true;
            }
        }
        if (plainExpunge) {
            co_await client->expunge();
        }
        if (!self) {
            throw MailServiceException(kClosed);
        }
        for (const qint64 uid : uids) {
            self->_cache.erase(CacheKey { MailFolder::trash, status.uidValidity, uid });
        }
    });
}

QCoro::Task<std::optional<MailDraftIdentity>> IoMailService::saveDraft(MailComposeData composeData,
    MailAccessCredentials credentials, std::optional<qint64> draftUid, std::optional<qint64> draftUidValidity)
{
    QPointer<IoMailService> self(this);
    return _serialize<std::optional<MailDraftIdentity>>(
        [self, composeData, credentials, draftUid,
            draftUidValidity]() -> QCoro::Task<std::optional<MailDraftIdentity>> {
            CheckedCompose checked = checkedCompose(composeData, credentials, false);
            // A draft has to keep its Bcc header, or the field would be empty when the draft is
            // opened again.
            checked.message.keepBcc = true;
            ClientPtr client = co_await self->_ensureConnected(credentials);
            const QByteArray drafts = co_await self->_specialMailbox(client, "\\Drafts", kDraftsPath);
            const imap::MailboxStatus status = co_await client->select(kDraftsPath);
            if (!self) {
                throw MailServiceException(kClosed);
            }
            self->_discardStaleMailboxCache(MailFolder::drafts, status.uidValidity);
            if (draftUid) {
                // Replacing a draft deletes by UID, so without a UIDVALIDITY on both sides it is
                // refused before anything is stored. A first save has no draftUid and skips this.
                if (!draftUidValidity || !status.uidValidity) {
                    throw MailServiceException(QStringLiteral("草稿箱身份不可用，请刷新草稿箱后重试。"));
                }
                _verifyMailboxIdentity(status.uidValidity, draftUidValidity, MailFolder::drafts, true);
            }
            const QByteArray raw = mime::buildMessage(checked.message);
            std::optional<imap::AppendUid> appended;
            bool retry = false;
            try {
                appended = co_await client->append(drafts, "(\\Draft \\Seen)", raw);
            } catch (const MailProtocolError& error) {
                // Retrying makes sense only under a different name; if the flagged mailbox is
                // already kDraftsPath, the same APPEND would just be repeated, so the error goes
                // to the caller.
                if (drafts == kDraftsPath) {
                    throw;
                }
                qCInfo(lcMail) << "saving to the flagged drafts mailbox failed:" << error.message();
                retry = true;
            }
            if (retry) {
                appended = co_await client->append(kDraftsPath, "(\\Draft \\Seen)", raw);
            }
            // The old version goes only once the new one is stored.
            if (draftUid) {
                const QByteArray old = QByteArray::number(*draftUid);
                try {
                    co_await client->uidStore(old, "+FLAGS.SILENT", "(\\Deleted)");
                    co_await self->_expungeUids(client, old);
                } catch (const MailProtocolError& error) {
                    // Only logged, because the new version is already stored; reporting a failed
                    // save would be wrong. The old draft may then remain beside the new one.
                    qCWarning(lcMail) << "removing the previous draft failed:" << error.message();
                }
                if (self) {
                    self->_cache.erase(CacheKey { MailFolder::drafts, status.uidValidity, *draftUid });
                }
            }
            // An empty result means the server did not report the new UID, not that saving failed.
            // The caller then has no identity with which to replace this draft next time.
            if (!appended) {
                co_return std::nullopt;
            }
            co_return MailDraftIdentity { appended->uid, appended->uidValidity };
        });
}

QCoro::Task<> IoMailService::sendEmail(MailComposeData composeData, MailAccessCredentials credentials)
{
    QPointer<IoMailService> self(this);
    return _serialize<void>([self, composeData, credentials]() -> QCoro::Task<> {
        CheckedCompose checked = checkedCompose(composeData, credentials, true);
        // The IMAP connection is made before anything goes out by SMTP, so a failure here ends the
        // operation while the message is still unsent.
        ClientPtr client = co_await self->_ensureConnected(credentials);
        if (!self) {
            throw MailServiceException(kClosed);
        }
        // Bcc travels only in the envelope; the kept copy may show it.
        const QByteArray wire = mime::buildMessage(checked.message);
        checked.message.keepBcc = true;
        const QByteArray copy = mime::buildMessage(checked.message);
        smtp::SmtpClient::Options options;
        options.host = self->_outgoingHost();
        options.port = self->_options.smtpPort.value_or(465);
        options.clientDomain = AppConfig::orvuMailDomain();
        if (self->_options.connectTimeLimit) {
            options.connectTimeLimit = *self->_options.connectTimeLimit;
        }
        auto smtpClient = std::make_shared<smtp::SmtpClient>(options);
        std::exception_ptr failure;
        try {
            co_await smtpClient->connectToServer();
            co_await smtpClient->authenticate(credentials.email, credentials.password);
            co_await smtpClient->send(credentials.email.toUtf8(), checked.recipients, wire);
        } catch (...) {
            // The exception is held so that the disconnect below runs after success and failure
            // alike; it cannot be awaited in the handler. Rethrowing the pointer keeps the
            // original exception type.
            failure = std::current_exception();
        }
        co_await smtpClient->disconnectFromServer();
        if (failure) {
            std::rethrow_exception(failure);
        }
        if (!self) {
            throw MailServiceException(kClosed);
        }
        // The message is out: a refused copy must not read as a failed send, or the user sends it twice.
        std::exception_ptr copyFailure;
        try {
            // No fallback name is given: when no mailbox carries \Sent, the copy is skipped
            // without an error.
            const QByteArray sent = co_await self->_specialMailbox(client, "\\Sent", QByteArray());
            if (!sent.isEmpty()) {
                const std::optional<imap::AppendUid> stored = co_await client->append(sent, "(\\Seen)", copy);
                Q_UNUSED(stored);
            }
        } catch (...) {
            copyFailure = std::current_exception();
        }
        if (copyFailure) {
            // _mapError needs the service, so if that is gone the closed text is used instead.
            // Both messages start with kSentCopyFailed, which separates this case from a send that
            // failed.
            if (!self) {
                throw MailServiceException(kSentCopyFailed + kClosed);
            }
            const MailServiceException mapped = self->_mapError(copyFailure);
            throw MailServiceException(kSentCopyFailed + mapped.message());
        }
    });
}

} // namespace orvu
