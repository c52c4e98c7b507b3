/*
 * Selects and words the study history for the home tab with functions that keep no state; the
 * caller supplies the current time.
 */
#include "pages/home/home_study_history.h"

#include <QSet>

#include <algorithm>
#include <chrono>

namespace orvu::home_study {

namespace {

// Sorts its own copy, leaving the caller's list alone. The stable sort keeps conversations with
// equal times in their given order.
QList<HomeStudyConversation> newestFirst(QList<HomeStudyConversation> history)
{
    std::stable_sort(
        history.begin(), history.end(), [](const auto& a, const auto& b) { return a.updatedAt > b.updatedAt; });
    return history;
}

} // namespace

QList<HomeStudyConversation> recentDocuments(const QList<HomeStudyConversation>& history)
{
    QList<HomeStudyConversation> result;
    QSet<QString> seen;
    for (const HomeStudyConversation& conversation : newestFirst(history)) {
        // In newest-first order the first conversation met for a document key is its newest, so
        // later ones with that key are dropped.
        if (!conversation.studyDocument || seen.contains(conversation.studyDocument->key)) {
            continue;
        }
        seen.insert(conversation.studyDocument->key);
        result.append(conversation);
        if (result.size() == 3) {
            break;
        }
    }
    return result;
}

QList<HomeStudyConversation> recentActivity(const QList<HomeStudyConversation>& history)
{
    return newestFirst(history).mid(0, 2);
}

QString relativeTime(Instant time, Instant now)
{
    using namespace std::chrono;
    const auto elapsed = now - time;
    // The cast drops the fraction, so 59 seconds count as 0 minutes. A time later than now gives
    // zero or less and also reads as "刚刚".
    const qint64 minutes = duration_cast<std::chrono::minutes>(elapsed).count();
    if (minutes < 1) {
        return QStringLiteral("刚刚");
    }
    if (minutes < 60) {
        return QStringLiteral("%1 分钟前").arg(minutes);
    }
    const qint64 hours = minutes / 60;
    if (hours < 24) {
        return QStringLiteral("%1 小时前").arg(hours);
    }
    const qint64 days = hours / 24;
    if (days < 7) {
        return QStringLiteral("%1 天前").arg(days);
    }
    if (days < 30) {
        // Whole units only: 13 days are 1 week and 29 days are 4 weeks.
        return QStringLiteral("%1 周前").arg(days / 7);
    }
    if (days < 365) {
        // Months count as 30 days, so 364 days read as 12 months.
        return QStringLiteral("%1 个月前").arg(days / 30);
    }
    return QStringLiteral("%1 年前").arg(days / 365);
}

} // namespace orvu::home_study
