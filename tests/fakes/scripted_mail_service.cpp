/*
 * Stands in for a mail service by recording each call and answering from handlers, delays and
 * failures that a test sets beforehand. The public operations pack their arguments into a call
 * record and pass it to _run(), which logs it and queues the scripted answer. Delays and failures
 * are kept per operation name and used up one per call, the delay before the failure and the
 * failure before the handler. Without a script, an operation succeeds with a default result.
 */
#include "fakes/scripted_mail_service.h"

#include <QCoroTimer>
#include <QPointer>

namespace orvu::test {

namespace {

// The operation name is also the key for failNext() and delayNext(), so a test must spell it
// exactly the same. Fields without a parameter here, such as the text or the draft, are set by the
// caller afterwards.
ScriptedMailService::Call makeCall(const char* operation, MailAccessCredentials credentials = {},
    MailFolder folder = MailFolder::inbox, int page = 0, std::optional<qint64> uidValidity = std::nullopt,
    QList<qint64> uids = {})
{
    ScriptedMailService::Call call;
    call.operation = QString::fromLatin1(operation);
    call.credentials = std::move(credentials);
    call.folder = folder;
    call.page = page;
    call.uidValidity = uidValidity;
    call.uids = std::move(uids);
    return call;
}

} // namespace

// Failures queue up in order: after two for "sendEmail", the first two sends throw and the third
// reaches the handler.
void ScriptedMailService::failNext(const QString& operation, MailServiceException error)
{
    _failures[operation].append(std::move(error));
}

void ScriptedMailService::delayNext(const QString& operation, std::chrono::milliseconds delay)
{
    _delays[operation].append(delay);
}

QStringList ScriptedMailService::operations() const
{
    QStringList names;
    for (const Call& call : _calls) {
        names.append(call.operation);
    }
    return names;
}

// Not a coroutine itself, so the call is recorded as soon as the operation is called, before its
// queued part gets a turn. The recorded order is therefore the order of calls, not of completion.
template <typename T> QCoro::Task<T> ScriptedMailService::_run(Call call, std::function<T(const Call&)> handler)
{
    _calls.append(call);
    ++_running;
    // The service may be destroyed while a queued call waits or sleeps; the guarded pointer lets
    // the call notice that.
    QPointer<ScriptedMailService> self(this);
    return _queue.enqueue([self, call, handler]() -> QCoro::Task<T> {
        std::optional<std::chrono::milliseconds> delay;
        // value() gives an empty list for an unknown name without adding an entry to the table.
        if (self && !self->_delays.value(call.operation).isEmpty()) {
            delay = self->_delays[call.operation].takeFirst();
        }
        if (delay) {
            co_await QCoro::sleepFor(*delay);
        }
        // Checked again after the sleep, since members must not be touched once the service is
        // gone. The caller gets an error saying that the mailbox connection is closed.
        if (!self) {
            throw MailServiceException(QStringLiteral("邮箱连接已关闭，请重试。"));
        }
        // Lowered before the outcome is decided, so a call that fails is no longer counted as
        // running either.
        --self->_running;
        // A scripted failure replaces the handler for this call; the handler does not see it.
        if (!self->_failures.value(call.operation).isEmpty()) {
            throw self->_failures[call.operation].takeFirst();
        }
        if constexpr (std::is_void_v<T>) {
            if (handler) {
                handler(call);
            }
        } else {
            co_return handler ? handler(call) : T {};
        }
    });
}

// Operations without a result share the one handler onOther, which can tell them apart by the
// operation name in the call.
QCoro::Task<> ScriptedMailService::_runVoid(Call call) { return _run<void>(std::move(call), onOther); }

QCoro::Task<MailFolderSnapshot> ScriptedMailService::fetchFolder(MailAccessCredentials credentials, MailFolder folder,
    int page, std::optional<qint64> expectedMailboxUidValidity, int pageSize)
{
    Call call = makeCall("fetchFolder", credentials, folder, page, expectedMailboxUidValidity);
    std::function<MailFolderSnapshot(const Call&)> handler = onFetchFolder;
    if (!handler) {
        // The default answer echoes the request, so the caller gets a snapshot that matches the
        // account, folder and page it asked for. The page size is captured because the call record
        // does not carry it.
        handler = [pageSize](const Call& c) {
            MailFolderSnapshot snapshot;
            snapshot.accountEmail = c.credentials.email;
            snapshot.folder = c.folder;
            snapshot.currentPage = c.page;
            snapshot.pageSize = pageSize;
            snapshot.fetchedAt = QDateTime::currentDateTime();
            return snapshot;
        };
    }
    return _run<MailFolderSnapshot>(call, handler);
}

QCoro::Task<QList<MailMessageSummary>> ScriptedMailService::searchFolder(
    MailAccessCredentials credentials, MailFolder folder, QString query, MailSearchScope scope)
{
    Call call = makeCall("searchFolder", credentials, folder);
    // The text field is shared: here it holds the query, for attachments the part id and for
    // restored messages the user's own address.
    call.text = query;
    call.scope = scope;
    return _run<QList<MailMessageSummary>>(call, onSearchFolder);
}

QCoro::Task<MailMessageDetail> ScriptedMailService::readMessage(MailAccessCredentials credentials,
    std::optional<qint64> expectedUidValidity, MailFolder folder, qint64 uid, bool markAsSeen)
{
    // A single message is recorded as a list of one uid, in the same field as the operations on
    // several messages.
    Call call = makeCall("readMessage", credentials, folder, 0, expectedUidValidity, QList<qint64> { uid });
    call.markAsSeen = markAsSeen;
    return _run<MailMessageDetail>(call, onReadMessage);
}

QCoro::Task<QByteArray> ScriptedMailService::downloadAttachment(MailAccessCredentials credentials,
    std::optional<qint64> mailboxUidValidity, MailFolder folder, QString partId, qint64 uid)
{
    Call call = makeCall("downloadAttachment", credentials, folder, 0, mailboxUidValidity, QList<qint64> { uid });
    call.text = partId;
    return _run<QByteArray>(call, onDownloadAttachment);
}

QCoro::Task<> ScriptedMailService::markMessagesSeen(
    MailAccessCredentials credentials, std::optional<qint64> mailboxUidValidity, MailFolder folder, QList<qint64> uids)
{
    return _runVoid(makeCall("markMessagesSeen", credentials, folder, 0, mailboxUidValidity, uids));
}

QCoro::Task<> ScriptedMailService::deleteMessages(
    MailAccessCredentials credentials, std::optional<qint64> mailboxUidValidity, MailFolder folder, QList<qint64> uids)
{
    return _runVoid(makeCall("deleteMessages", credentials, folder, 0, mailboxUidValidity, uids));
}

QCoro::Task<> ScriptedMailService::restoreMessages(
    MailAccessCredentials credentials, std::optional<qint64> mailboxUidValidity, QList<qint64> uids, QString ownEmail)
{
    // The operation has no folder parameter; the call is recorded with the trash as its folder.
    Call call = makeCall("restoreMessages", credentials, MailFolder::trash, 0, mailboxUidValidity, uids);
    call.text = ownEmail;
    return _runVoid(call);
}

QCoro::Task<std::optional<MailDraftIdentity>> ScriptedMailService::saveDraft(MailComposeData composeData,
    MailAccessCredentials credentials, std::optional<qint64> draftUid, std::optional<qint64> draftUidValidity)
{
    // The draft's uid goes into its own field, which can stay empty for a draft without one; the
    // uid list is left empty.
    Call call = makeCall("saveDraft", credentials, MailFolder::drafts, 0, draftUidValidity);
    call.compose = composeData;
    call.draftUid = draftUid;
    return _run<std::optional<MailDraftIdentity>>(call, onSaveDraft);
}

QCoro::Task<> ScriptedMailService::sendEmail(MailComposeData composeData, MailAccessCredentials credentials)
{
    Call call = makeCall("sendEmail", credentials);
    call.compose = composeData;
    return _runVoid(call);
}

QCoro::Task<> ScriptedMailService::startInboxMonitoring(MailAccessCredentials credentials)
{
    // Changes at the moment of the call, so the flag is set even while the operation is delayed
    // and also when it then fails.
    _monitoring = true;
    return _runVoid(makeCall("startInboxMonitoring", credentials));
}

QCoro::Task<> ScriptedMailService::stopInboxMonitoring()
{
    _monitoring = false;
    return _runVoid(makeCall("stopInboxMonitoring"));
}

QCoro::Task<> ScriptedMailService::close()
{
    _monitoring = false;
    // Counts requests to close, including those with a scripted failure. Later calls are still
    // accepted and recorded.
    ++_closes;
    return _runVoid(makeCall("close"));
}

} // namespace orvu::test
