/*
 * Replaces the mail radar's analysis with answers built in memory, so code that takes a
 * MirelMailRadarAnalyzer can run without a backend or mailbox. analyze() records the call, waits
 * if gate is set, then throws the next failure queued for that uid or returns an item made from
 * message and listRow. listed() builds such list rows.
 */
#pragma once

#include "core/completer.h"
#include "services/mail_radar/mail_radar_analyzer.h"

#include <QHash>
#include <QList>

#include <exception>
#include <optional>

namespace orvu::test {

inline const Instant radarNow = Instant::fromUnixSeconds(1798761600); // 2027-01-01 00:00 UTC

// Analyses answered by the test: a summary per uid, queued failures, and a gate that holds every
// analysis until the test opens it.
class ScriptedAnalyzer final : public MirelMailRadarAnalyzer {
public:
    ScriptedAnalyzer()
        : MirelMailRadarAnalyzer(nullptr, nullptr)
    {
    }

    struct Call {
        QString requestId;
        qint64 uid = 0;
        AssistantOperationActive isActive;
    };

    QCoro::Task<MailRadarItem> analyze(QString requestId, MailAccessCredentials, MailMessageDetail message,
        AssistantOperationActive isActive, MailService*, MailMessageSummary listRow, QString) const override
    {
        calls.append({ requestId, message.uid, isActive });
        // Counts the analyses held at the gate; without a gate it drops back before the method
        // goes on.
        ++running;
        if (gate) {
            auto opened = gate->future();
            co_await std::move(opened);
        }
        --running;
        // value() checks without inserting an entry. Each queued error is used up by one analysis,
        // in the order added.
        if (!failures.value(message.uid).isEmpty()) {
            std::rethrow_exception(failures[message.uid].takeFirst());
        }
        MailRadarItem item;
        // listRow must carry both mailboxUidValidity and receivedAt, as both are dereferenced
        // here.
        item.key = MailRadarItem::keyFor(*listRow.mailboxUidValidity, message.uid);
        item.uid = message.uid;
        item.mailboxUidValidity = *listRow.mailboxUidValidity;
        item.subject = message.subject;
        item.summaryZh = QStringLiteral("分析 %1").arg(message.uid);
        item.receivedAt = MailRadarTime::fromDateTime(*listRow.receivedAt);
        item.analyzedAt = MailRadarTime::utc(radarNow);
        item.analysisRequestId = requestId;
        co_return item;
    }

    // The error is stored as type E, so pass the concrete type the caller should catch.
    template <typename E> void failNext(qint64 uid, E error) { failures[uid].append(std::make_exception_ptr(error)); }

    mutable QList<Call> calls;
    mutable QHash<qint64, QList<std::exception_ptr>> failures;
    mutable std::optional<Completer<bool>> gate;
    mutable int running = 0;
};

inline MailMessageSummary listed(qint64 uid, Instant received, std::optional<qint64> uidValidity = 9)
{
    MailMessageSummary message;
    message.uid = uid;
    message.subject = QStringLiteral("邮件 %1").arg(uid);
    message.sender = QStringLiteral("教务处 <jw@orvu.test>");
    message.receivedAt = received.toUtcDateTime();
    message.mailboxUidValidity = uidValidity;
    return message;
}

} // namespace orvu::test
