/*
 * Ties actions to accounts and objects by comparing normalized text and hashing descriptive
 * fields. The object identities all go through identityDigest, and each puts a fixed kind word
 * first, so a course and a timeline item that share a number still get different digests. The
 * ownership check uses the same trimming and lower-casing as the digests. Nothing here keeps
 * state, so the functions can be called in any order.
 */
#include "services/assistant/assistant_action_runtime.h"

#include <QCryptographicHash>

namespace orvu {

QString AssistantActionRuntime::normalizeOwner(const QString& username) { return username.trimmed().toLower(); }

bool AssistantActionRuntime::actionBelongsToUser(const AssistantAction& action, const QString& username)
{
    // An action without an owner becomes an empty string here and is refused below. An owner " Bob
    // " matches the user name "bob".
    const QString owner = normalizeOwner(action.sessionOwner.value_or(QString()));
    return !owner.isEmpty() && owner == normalizeOwner(username);
}

bool AssistantActionRuntime::actionExpired(const AssistantAction& action, Instant now)
{
    // Without an expiry the action never expires. With one, an instant equal to it already counts
    // as expired.
    return action.expiresAt && !(*action.expiresAt > now);
}

QString AssistantActionRuntime::identityDigest(const QStringList& parts)
{
    QStringList normalized;
    normalized.reserve(parts.size());
    for (const QString& part : parts) {
        normalized.append(part.trimmed().toLower());
    }
    // The separator keeps part boundaries visible: "ab", "c" and "a", "bc" would otherwise hash
    // alike. The order and number of parts count too, so changing a list below changes the digests
    // it yields.
    const QByteArray joined = normalized.join(QChar(0x1F)).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(joined, QCryptographicHash::Sha256).toHex());
}

QString AssistantActionRuntime::mailIdentity(const QString& folder, qint64 uid, qint64 uidValidity)
{
    // An IMAP uid is only unique together with its folder and uidValidity, so all three go in.
    return identityDigest({ QStringLiteral("mail"), folder, QString::number(uid), QString::number(uidValidity) });
}

QString AssistantActionRuntime::mailAttachmentIdentity(
    const QString& folder, qint64 uid, qint64 uidValidity, const QString& partId)
{
    return identityDigest(
        { QStringLiteral("mail_attachment"), folder, QString::number(uid), QString::number(uidValidity), partId });
}

QString AssistantActionRuntime::courseIdentity(const CourseSummary& course)
{
    return identityDigest({ QStringLiteral("course"), QString::number(course.id), course.fullName, course.shortName,
        course.categoryName });
}

QString AssistantActionRuntime::timelineIdentity(const TimelineItem& item)
{
    // A missing time still adds an empty part, so the part count stays the same.
    return identityDigest({ QStringLiteral("timeline"), QString::number(item.id), QString::number(item.courseId),
        QString::number(item.instanceId), item.name, item.activityType, item.moduleName,
        item.time ? item.time->toIso8601() : QString() });
}

QString AssistantActionRuntime::taCourseEntryIdentity(qint64 collectionRevision, const TaCourseEntry& entry)
{
    // With the collection revision included, a change anywhere that raises it gives even an
    // untouched entry a new identity.
    return identityDigest({ QStringLiteral("ta_course_entry"), entry.id, entry.title, entry.location,
        QString::number(entry.weekday), QString::number(entry.startMinutes), QString::number(entry.endMinutes),
        taCourseRepeatTypeName(entry.repeatType),
        entry.weekStart ? Instant::fromDateTime(*entry.weekStart).toIso8601() : QString(),
        QString::number(entry.revision), QString::number(collectionRevision) });
}

QString AssistantActionRuntime::taCourseCollectionIdentity(qint64 revision)
{
    return identityDigest({ QStringLiteral("ta_course_collection"), QString::number(revision) });
}

} // namespace orvu
