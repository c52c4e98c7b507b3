/*
 * Holds what the source files of the service have in common: the user-visible error texts, the
 * conversion and ordering of listing rows, and the body of the _serialize template, which must be
 * visible wherever it is instantiated. _serialize is the frame around each queued operation: it
 * pauses monitoring, runs the work, maps a failure, resumes monitoring and only then delivers the
 * result or the error.
 */
#pragma once

// Shared by the source files of IoMailService only.

#include "services/mail/mail_logging.h"
#include "services/mail/mail_message_text.h"
#include "services/mail/mail_service_io.h"

#include <QPointer>

#include <type_traits>

namespace orvu::mail_messages {

inline const QString kConnectFailed = QStringLiteral("邮箱服务器连接失败，请检查网络后重试。");
inline const QString kReconnecting = QStringLiteral("邮箱连接中断，正在重新建立连接。");
inline const QString kLoginFailed
    = QStringLiteral("邮箱登录失败，请确认当前账号已开通邮箱，且邮箱密码与登录密码一致。");
// A prefix: _mapError appends the server's own trimmed text, and uses kLoadFailed when that text
// is empty.
inline const QString kServerSaid = QStringLiteral("邮箱服务返回错误：");
inline const QString kLoadFailed = QStringLiteral("邮箱加载失败，请稍后重试。");
// Thrown when the service was destroyed during a wait, or when close() overtook a login.
inline const QString kClosed = QStringLiteral("邮箱连接已关闭，请重试。");
inline const QString kSentCopyFailed = QStringLiteral("邮件已发出，但未能保存到已发送：");

inline const QString kNotFound = QStringLiteral("未找到这封邮件，请先刷新后重试。");
inline const QString kNoStructure = QStringLiteral("无法读取邮件结构，请稍后重试。");
inline const QString kBadPartId = QStringLiteral("附件参数错误。");
inline const QString kNoAttachment = QStringLiteral("未找到该附件。");

} // namespace orvu::mail_messages

namespace orvu::mail_text {

// One listing or search row of a fetched envelope (no preview, HTML or attachment flags: only
// envelopes are fetched).
inline MailMessageSummary summaryOf(
    const imap::FetchedMessage& message, MailFolder folder, std::optional<qint64> uidValidity)
{
    MailMessageSummary summary;
    // A missing UID becomes 0, which names no message in IMAP, so callers should filter such
    // entries out first, as searchFolder does.
    summary.uid = message.uid.value_or(0);
    summary.subject = resolvedSubject(message.envelope ? message.envelope->subject : QString());
    summary.sender = resolvedSender(message.envelope ? message.envelope->from : QList<imap::Address>());
    summary.receivedAt = message.envelope ? message.envelope->date : std::nullopt;
    summary.isSeen = message.hasFlag("\\Seen");
    summary.folder = folder;
    summary.mailboxUidValidity = uidValidity;
    return summary;
}

// Newest first: by date when both have one, else by UID.
inline bool newerFirst(const MailMessageSummary& a, const MailMessageSummary& b)
{
    // The strict comparison makes equal dates tie, and a stable sort then leaves those rows in
    // their existing order.
    if (a.receivedAt && b.receivedAt) {
        return *a.receivedAt > *b.receivedAt;
    }
    return a.uid > b.uid;
}

} // namespace orvu::mail_text

namespace orvu {

template <typename T, typename F> QCoro::Task<T> IoMailService::_serialize(F operation)
{
    QPointer<IoMailService> self(this);
    return _queue.enqueue([self, operation = std::move(operation)]() mutable -> QCoro::Task<T> {
        // The service may have been destroyed while this operation waited for its turn.
        if (!self) {
            throw MailServiceException(mail_messages::kClosed);
        }
        bool paused = false;
        // The connection is stopped from monitoring first so that it is free for the operation's
        // commands. paused records that it was this call that stopped it, so monitoring is never
        // started here for a client that was not monitoring before.
        if (self->_monitoring && self->_client && self->_client->isMonitoring()) {
            ClientPtr client = self->_client;
            co_await client->stopMonitoring();
            paused = true;
            if (!self) {
                throw MailServiceException(mail_messages::kClosed);
            }
        }
        std::exception_ptr failure;
        // An optional lets T be a type without a default constructor; void operations store a bool
        // in its place.
        std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
        try {
            if constexpr (std::is_void_v<T>) {
                co_await operation();
                result = true;
            } else {
                result.emplace(co_await operation());
            }
        } catch (...) {
            // The exception is stored because co_await is not allowed inside a catch handler, and
            // monitoring still has to be resumed after a failure.
            failure = std::current_exception();
        }
        if (!self) {
            throw MailServiceException(mail_messages::kClosed);
        }
        if (failure) {
            // Mapping comes before the resume step because it may discard a broken client; the
            // test below then finds no client and does not try to monitor over it.
            failure = std::make_exception_ptr(self->_mapError(failure));
        }
        // The flag is read again because stopInboxMonitoring or close() may have cleared it while
        // the operation ran.
        if (paused && self->_monitoring && self->_client && self->_client->isConnected()
            && !self->_client->isMonitoring()) {
            ClientPtr client = self->_client;
            try {
                co_await client->startMonitoring("INBOX");
            } catch (const OrvuError& error) {
                qCInfo(lcMail) << "restarting inbox monitoring failed:" << error.message();
            }
        }
        if (failure) {
            std::rethrow_exception(failure);
        }
        if constexpr (!std::is_void_v<T>) {
            co_return std::move(*result);
        }
    });
}

} // namespace orvu
