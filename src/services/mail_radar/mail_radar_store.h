#pragma once

#include "models/mail_radar/mail_radar_item.h"

#include <QList>
#include <QString>

#include <QCoroTask>

#include <memory>

namespace orvu {

class Preferences;

// The radar's three settings of one account.
struct MailRadarPreferences {
    bool consented = false;
    bool enabled = false; // never true without consent
    int lookbackDays = 90;
    bool operator==(const MailRadarPreferences&) const = default;
};

// A local write of the radar that the preferences store did not take.
class MailRadarStorageException : public OrvuError {
public:
    using OrvuError::OrvuError;
};

// Where the radar keeps each account's items and settings.
class MailRadarStore {
public:
    // The look-back windows the radar offers, in days.
    static constexpr int lookbackChoices[] = { 7, 30, 90, 180, 365 };
    static constexpr int defaultLookbackDays = 90;
    [[nodiscard]] static bool isLookbackChoice(qint64 days);

    virtual ~MailRadarStore() = default;
    // Nothing readable, or one unreadable element, reads as no items.
    [[nodiscard]] virtual QCoro::Task<QList<MailRadarItem>> load(QString account) const = 0;
    [[nodiscard]] virtual QCoro::Task<> save(QString account, QList<MailRadarItem> items) const = 0;
    [[nodiscard]] virtual QCoro::Task<MailRadarPreferences> loadPreferences(QString account) const = 0;
    [[nodiscard]] virtual QCoro::Task<> grantConsent(QString account) const = 0;
    [[nodiscard]] virtual QCoro::Task<> revokeConsent(QString account) const = 0;
    // AssistantStateError "邮件雷达尚未取得当前版本同意。" without current consent.
    [[nodiscard]] virtual QCoro::Task<> setEnabled(QString account, bool enabled) const = 0;
    // ArgumentException "不支持的邮件雷达时间范围" for any other number of days.
    [[nodiscard]] virtual QCoro::Task<> setLookbackDays(QString account, int days) const = 0;
};

// The store in the key-value preferences: "mail_radar_items_", "mail_radar_consent_",
// "mail_radar_enabled_" and "mail_radar_lookback_days_", each followed by the account's owner
// (the first 24 hexadecimal digits of its digest). Holds no state of its own.
class SharedPreferencesMailRadarStore final : public MailRadarStore {
public:
    // The consent text of the radar's current version; any other stored text is no consent.
    static inline const QString consentVersion = QStringLiteral("2026-08-14-mail-radar-v2");

    // The process-wide preferences when none is given.
    explicit SharedPreferencesMailRadarStore(std::shared_ptr<Preferences> preferences = {});

    [[nodiscard]] static QString owner(const QString& account);

    QCoro::Task<QList<MailRadarItem>> load(QString account) const override;
    QCoro::Task<> save(QString account, QList<MailRadarItem> items) const override;
    QCoro::Task<MailRadarPreferences> loadPreferences(QString account) const override;
    QCoro::Task<> grantConsent(QString account) const override;
    QCoro::Task<> revokeConsent(QString account) const override;
    QCoro::Task<> setEnabled(QString account, bool enabled) const override;
    QCoro::Task<> setLookbackDays(QString account, int days) const override;

private:
    [[nodiscard]] std::shared_ptr<Preferences> _preferences() const;
    std::shared_ptr<Preferences> _given;
};

// The analysis request id of one message of one account: the same on every device and after every
// restart, shaped as a version-4 UUID, so the backend recognises a repeated request.
[[nodiscard]] QString createStableMailRadarClientRequestId(
    qint64 mailboxUidValidity, qint64 uid, const QString& account);

// The radar order: open before completed, then by priority (urgent first), then newest first.
void sortMailRadarItems(QList<MailRadarItem>& items);
// Local (first) and backend (second) lists by key: an analysed item beats a pending one, else the
// strictly later update wins; first-seen order.
[[nodiscard]] QList<MailRadarItem> mergeMailRadarItems(
    const QList<MailRadarItem>& first, const QList<MailRadarItem>& second);
// Same length and every item of b has an item of a with its key and the same JSON.
[[nodiscard]] bool sameMailRadarItems(const QList<MailRadarItem>& a, const QList<MailRadarItem>& b);

} // namespace orvu
