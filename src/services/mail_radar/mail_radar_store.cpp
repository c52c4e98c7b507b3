/*
 * Stores each account's radar items and settings in the key-value preferences, and orders, merges
 * and compares item lists. Items travel as one JSON array under a single key. The settings are
 * three separate entries that loadPreferences combines, so an enabled flag counts only beside a
 * current consent. Every write goes through stored(), which turns a refused write into an
 * exception. The free functions at the end work on their arguments alone and touch no preferences.
 */
#include "services/mail_radar/mail_radar_store.h"

#include "core/exceptions.h"
#include "core/failure_text.h"
#include "core/owner_digest.h"
#include "models/assistant/assistant_json.h"
#include "platform/preferences.h"
#include "platform/shared_preferences.h"
#include "services/mail_radar/mail_radar_logging.h"

#include <QCryptographicHash>
#include <QHash>

#include <algorithm>

namespace orvu {

namespace {

QString itemsKey(const QString& account)
{
    return QStringLiteral("mail_radar_items_") + SharedPreferencesMailRadarStore::owner(account);
}
QString consentKey(const QString& account)
{
    return QStringLiteral("mail_radar_consent_") + SharedPreferencesMailRadarStore::owner(account);
}
QString enabledKey(const QString& account)
{
    return QStringLiteral("mail_radar_enabled_") + SharedPreferencesMailRadarStore::owner(account);
}
QString lookbackKey(const QString& account)
{
    return QStringLiteral("mail_radar_lookback_days_") + SharedPreferencesMailRadarStore::owner(account);
}

// Turns a false write result into an exception. Methods with several writes therefore stop at the
// first refused one, and their order decides what state remains.
void stored(bool written)
{
    if (!written) {
        throw MailRadarStorageException(QStringLiteral("邮件雷达数据未能保存到本机。"));
    }
}

// The rank is the position in allMailRadarPriorities(), so reordering that list reorders the
// radar.
int priorityRank(MailRadarPriority priority) { return int(allMailRadarPriorities().indexOf(priority)); }

// An item that was never updated counts as changed when it was analysed.
Instant changeTime(const MailRadarItem& item) { return item.updatedAt.value_or(item.analyzedAt).instant; }

} // namespace

bool MailRadarStore::isLookbackChoice(qint64 days)
{
    return std::find(std::begin(lookbackChoices), std::end(lookbackChoices), days) != std::end(lookbackChoices);
}

SharedPreferencesMailRadarStore::SharedPreferencesMailRadarStore(std::shared_ptr<Preferences> preferences)
    : _given(std::move(preferences))
{
}

std::shared_ptr<Preferences> SharedPreferencesMailRadarStore::_preferences() const
{
    // Looked up on each call when no store was given, so the constructor does not touch the
    // process-wide preferences.
    return _given ? _given : sharedPreferences();
}

QString SharedPreferencesMailRadarStore::owner(const QString& account) { return ownerDigest(account).left(24); }

QCoro::Task<QList<MailRadarItem>> SharedPreferencesMailRadarStore::load(QString account) const
{
    const std::optional<QString> text = _preferences()->getString(itemsKey(account));
    if (!text || text->isEmpty()) {
        co_return QList<MailRadarItem>();
    }
    QList<MailRadarItem> items;
    try {
        const Json list = parseJson(text->toUtf8());
        if (!list.is_array()) {
            throw FormatException(QStringLiteral("邮件雷达条目格式无效。"));
        }
        for (const Json& element : list) {
            // Elements that are not objects are skipped one by one, while an object that fromJson
            // rejects throws and drops the whole list.
            if (element.is_object()) {
                items.append(MailRadarItem::fromJson(element));
            }
        }
    } catch (const std::exception& error) {
        // The next save replaces what could not be read.
        qCWarning(lcMailRadar) << "stored radar items could not be read and are ignored:" << failureText(error);
        co_return QList<MailRadarItem>();
    }
    co_return items;
}

QCoro::Task<> SharedPreferencesMailRadarStore::save(QString account, QList<MailRadarItem> items) const
{
    Json list = Json::array();
    for (const MailRadarItem& item : items) {
        list.push_back(item.toJson());
    }
    stored(_preferences()->setString(itemsKey(account), dumpJsonText(list)));
    co_return;
}

QCoro::Task<MailRadarPreferences> SharedPreferencesMailRadarStore::loadPreferences(QString account) const
{
    const std::shared_ptr<Preferences> preferences = _preferences();
    MailRadarPreferences settings;
    // A missing entry compares unequal to the version text, so it reads as no consent, just like
    // an older version.
    settings.consented = preferences->getString(consentKey(account)) == consentVersion;
    const std::optional<qint64> days = preferences->getInt(lookbackKey(account));
    // The choice is checked on the 64-bit value before narrowing to int. A stored 45 is no choice
    // and reads as 90.
    settings.lookbackDays = days && isLookbackChoice(*days) ? int(*days) : defaultLookbackDays;
    // With consent, a missing flag reads as on. Without consent the flag is ignored, even when it
    // is stored as true.
    settings.enabled = settings.consented && preferences->getBool(enabledKey(account)).value_or(true);
    co_return settings;
}

QCoro::Task<> SharedPreferencesMailRadarStore::grantConsent(QString account) const
{
    const std::shared_ptr<Preferences> preferences = _preferences();
    // Consent is written first: if a later write is refused, the account has consented and the
    // other two settings fall back to what loadPreferences makes of them.
    stored(preferences->setString(consentKey(account), consentVersion));
    stored(preferences->setBool(enabledKey(account), true));
    const std::optional<qint64> days = preferences->getInt(lookbackKey(account));
    // A valid earlier choice survives a new consent; only a missing or unsupported one is replaced
    // by the default.
    if (!days || !isLookbackChoice(*days)) {
        stored(preferences->setInt(lookbackKey(account), defaultLookbackDays));
    }
    co_return;
}

QCoro::Task<> SharedPreferencesMailRadarStore::revokeConsent(QString account) const
{
    const std::shared_ptr<Preferences> preferences = _preferences();
    // Removing consent first matters: should the second write be refused, loadPreferences already
    // reports the radar as disabled.
    stored(preferences->remove(consentKey(account)));
    stored(preferences->setBool(enabledKey(account), false));
    co_return;
}

QCoro::Task<> SharedPreferencesMailRadarStore::setEnabled(QString account, bool enabled) const
{
    const std::shared_ptr<Preferences> preferences = _preferences();
    // Checked for switching off as well as on, so the flag is not written here without current
    // consent.
    if (preferences->getString(consentKey(account)) != consentVersion) {
        throw AssistantStateError(QStringLiteral("邮件雷达尚未取得当前版本同意。"));
    }
    stored(preferences->setBool(enabledKey(account), enabled));
    co_return;
}

QCoro::Task<> SharedPreferencesMailRadarStore::setLookbackDays(QString account, int days) const
{
    if (!isLookbackChoice(days)) {
        throw ArgumentException(QStringLiteral("不支持的邮件雷达时间范围"));
    }
    stored(_preferences()->setInt(lookbackKey(account), days));
    co_return;
}

// Hashes the account's local part, the mailbox validity and the message uid, then shapes the first
// 16 bytes as a UUID. No random or time value goes in, which is what makes the id repeatable.
QString createStableMailRadarClientRequestId(qint64 mailboxUidValidity, qint64 uid, const QString& account)
{
    QString accountPart = account.trimmed().toLower();
    const qsizetype at = accountPart.indexOf(QLatin1Char('@'));
    if (at > 0) {
        accountPart = accountPart.left(at);
    }
    // The separator keeps neighbouring numbers apart: validity 1 with uid 23 and validity 12 with
    // uid 3 would otherwise both read "123".
    const QChar nul(u'\0');
    // The trailing version text is part of the hash, so changing it changes every id and the
    // backend no longer recognises earlier requests.
    const QString input = accountPart + nul + QString::number(mailboxUidValidity) + nul + QString::number(uid) + nul
        + QStringLiteral("2026-08-14-mail-radar-v3");
    QByteArray bytes = QCryptographicHash::hash(input.toUtf8(), QCryptographicHash::Sha256).left(16);
    // Sets the UUID version nibble to 4, for example 0xAB becomes 0x4B. The next line sets the
    // variant bits, for example 0xC5 becomes 0x85.
    bytes[6] = char((quint8(bytes[6]) & 0x0F) | 0x40);
    bytes[8] = char((quint8(bytes[8]) & 0x3F) | 0x80);
    const QString hex = QString::fromLatin1(bytes.toHex());
    // The 32 hexadecimal digits are split 8-4-4-4-12.
    return hex.mid(0, 8) + QLatin1Char('-') + hex.mid(8, 4) + QLatin1Char('-') + hex.mid(12, 4) + QLatin1Char('-')
        + hex.mid(16, 4) + QLatin1Char('-') + hex.mid(20, 12);
}

void sortMailRadarItems(QList<MailRadarItem>& items)
{
    // Items equal in all three criteria may end up in either order, because std::sort is not
    // stable.
    std::sort(items.begin(), items.end(), [](const MailRadarItem& a, const MailRadarItem& b) {
        if (a.completed != b.completed) {
            return !a.completed;
        }
        if (a.priority != b.priority) {
            return priorityRank(a.priority) < priorityRank(b.priority);
        }
        return a.receivedAt.instant > b.receivedAt.instant;
    });
}

QList<MailRadarItem> mergeMailRadarItems(const QList<MailRadarItem>& first, const QList<MailRadarItem>& second)
{
    QList<MailRadarItem> merged;
    // Maps a key to its index in merged. An index stays valid when append reallocates the list,
    // which a pointer would not.
    QHash<QString, qsizetype> positions;
    const auto take = [&](const MailRadarItem& item) {
        const auto found = positions.constFind(item.key);
        if (found == positions.constEnd()) {
            positions.insert(item.key, merged.size());
            merged.append(item);
            return;
        }
        MailRadarItem& chosen = merged[*found];
        // When just one of the two is pending, times are not compared: the analysed item wins even
        // if the pending one changed later.
        if (chosen.analysisPending != item.analysisPending) {
            if (chosen.analysisPending) {
                chosen = item;
            }
            return;
        }
        // On equal times the item taken first stays, so a local item wins a tie against the
        // backend's.
        if (changeTime(item) > changeTime(chosen)) {
            chosen = item;
        }
    };
    for (const MailRadarItem& item : first) {
        take(item);
    }
    for (const MailRadarItem& item : second) {
        take(item);
    }
    return merged;
}

// Looks items up by key, so order does not matter: lists holding x, y and y, x with equal contents
// are the same.
bool sameMailRadarItems(const QList<MailRadarItem>& a, const QList<MailRadarItem>& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    QHash<QString, QByteArray> encoded;
    for (const MailRadarItem& item : a) {
        encoded.insert(item.key, dumpJson(item.toJson()));
    }
    for (const MailRadarItem& item : b) {
        const auto found = encoded.constFind(item.key);
        if (found == encoded.constEnd() || *found != dumpJson(item.toJson())) {
            return false;
        }
    }
    return true;
}

} // namespace orvu
