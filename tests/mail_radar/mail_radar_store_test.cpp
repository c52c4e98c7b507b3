/*
 * Runs the mail-radar store against in-memory preferences and checks both the stored keys and what
 * is read back. Accounts are normalised and turned into an owner text that ends each key, which is
 * why spellings of one account share their data. Consent comes before the switch, while the
 * look-back window and the saved items outlast a withdrawn consent. The last tests need no store:
 * they check the request IDs and the functions that merge, sort and compare item lists.
 */
#include "services/mail_radar/mail_radar_store.h"

#include "support/async_test.h"
#include "support/error_message.h"
#include "support/in_memory_preferences.h"

#include <gtest/gtest.h>

namespace orvu {
namespace {

using test::await;

// Pinned as a literal because seeded and expected keys are built from it. A change in how owners
// are derived would leave existing data under keys that are no longer looked up.
const QString owner = QStringLiteral("ca2f7d1125136ab2f9db3a71"); // of "s2301"

// Items with the same uid are equal, and the time offset is in seconds. No update time is set, so
// a merge falls back on the analysis time, which equals the received time here.
MailRadarItem item(qint64 uid, MailRadarPriority priority = MailRadarPriority::normal, qint64 receivedSeconds = 0)
{
    MailRadarItem item;
    item.key = MailRadarItem::keyFor(9, uid);
    item.uid = uid;
    item.mailboxUidValidity = 9;
    item.priority = priority;
    item.receivedAt = MailRadarTime::utc(Instant::fromUnixSeconds(1798761600 + receivedSeconds));
    item.analyzedAt = item.receivedAt;
    item.summaryZh = QStringLiteral("摘要 %1").arg(uid);
    return item;
}

class MailRadarStoreTest : public ::testing::Test {
protected:
    // Must stay above the store: members are initialised in the order of declaration, and the
    // store is built from this pointer.
    std::shared_ptr<test::InMemoryPreferences> preferences = std::make_shared<test::InMemoryPreferences>();
    const SharedPreferencesMailRadarStore store { preferences };
};

TEST_F(MailRadarStoreTest, AccountsDifferingInCaseShareTheirKeys)
{
    EXPECT_EQ(SharedPreferencesMailRadarStore::owner(QStringLiteral(" S2301 ")), owner);
    await(store.grantConsent(QStringLiteral("S2301 ")));
    await(store.save(QStringLiteral("s2301"), { item(1) }));
    // Two spellings of the account were used, yet there is one set of four keys. They are listed
    // in alphabetical order.
    EXPECT_EQ(preferences->values().keys(),
        (QList<QString> { QStringLiteral("mail_radar_consent_") + owner, QStringLiteral("mail_radar_enabled_") + owner,
            QStringLiteral("mail_radar_items_") + owner, QStringLiteral("mail_radar_lookback_days_") + owner }));
    EXPECT_EQ(preferences->values().value(QStringLiteral("mail_radar_consent_") + owner),
        QStringLiteral("2026-08-14-mail-radar-v2"));
    const QList<MailRadarItem> loaded = await(store.load(QStringLiteral(" s2301")));
    ASSERT_EQ(loaded.size(), 1);
    // Compared as JSON because the two items differ in memory: saving writes the analysis time as
    // updated_at, so the loaded item has an update time and item(1) has none. Written out, both
    // give the same text.
    EXPECT_EQ(loaded[0].toJson(), item(1).toJson());
    EXPECT_EQ(await(store.loadPreferences(QStringLiteral("S2301"))), (MailRadarPreferences { true, true, 90 }));
}

// The expected values are consent, switch and days. An outdated consent also turns the switch off
// although "true" is stored, and a current consent with no stored switch counts as on. Days are
// read regardless of consent, but 45 is not one of the choices and becomes 90.
TEST_F(MailRadarStoreTest, SettingsReadWithTheirFallbacks)
{
    const QString account = QStringLiteral("s2301");
    struct Case {
        const char* what;
        std::optional<QString> consent;
        std::optional<QString> enabled;
        std::optional<QString> days;
        MailRadarPreferences expected;
    } cases[] = {
        { "nothing stored", std::nullopt, std::nullopt, std::nullopt, { false, false, 90 } },
        { "an earlier consent", QStringLiteral("2026-05-01-mail-radar-v1"), QStringLiteral("true"),
            QStringLiteral("30"), { false, false, 30 } },
        { "consent without a switch", QStringLiteral("2026-08-14-mail-radar-v2"), std::nullopt, QStringLiteral("45"),
            { true, true, 90 } },
        { "switched off", QStringLiteral("2026-08-14-mail-radar-v2"), QStringLiteral("false"), QStringLiteral("365"),
            { true, false, 365 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new map for each case keeps values of the one before from leaking in. The fixture's
        // store still holds the old map, so a store of its own is built on the new one.
        preferences = std::make_shared<test::InMemoryPreferences>();
        const SharedPreferencesMailRadarStore fresh(preferences);
        const auto put = [&](const char* prefix, const std::optional<QString>& value) {
            if (value) {
                preferences->seed(QLatin1String(prefix) + owner, *value);
            }
        };
        put("mail_radar_consent_", c.consent);
        put("mail_radar_enabled_", c.enabled);
        put("mail_radar_lookback_days_", c.days);
        EXPECT_EQ(await(fresh.loadPreferences(account)), c.expected);
    }

    // Granting fixes a look-back outside the choices and keeps a chosen one.
    const SharedPreferencesMailRadarStore current(preferences);
    // Works on the map left by the last case, so consent is already there and is granted again.
    // The stored 45 turns into 90, while 30 is kept.
    for (const auto& [stored, expected] : { std::pair { "45", 90 }, std::pair { "30", 30 } }) {
        preferences->seed(QStringLiteral("mail_radar_lookback_days_") + owner, QString::fromLatin1(stored));
        await(current.grantConsent(account));
        EXPECT_EQ(await(current.loadPreferences(account)).lookbackDays, expected);
    }
}

TEST_F(MailRadarStoreTest, ConsentSwitchAndWindowRefuseWhatTheyCannotTake)
{
    const QString account = QStringLiteral("s2301");
    EXPECT_EQ(test::errorMessageOf<AssistantStateError>([&] { await(store.setEnabled(account, true)); }),
        QStringLiteral("邮件雷达尚未取得当前版本同意。"));
    // The refusal has to come before any write, or a switch would be stored for an account without
    // consent.
    EXPECT_TRUE(preferences->values().isEmpty());
    await(store.grantConsent(account));
    await(store.save(account, { item(1) }));
    await(store.setEnabled(account, false));
    EXPECT_EQ(await(store.loadPreferences(account)), (MailRadarPreferences { true, false, 90 }));
    // The window takes a fixed set of choices, so 14 is refused when set, while an odd stored
    // value is quietly replaced when read.
    EXPECT_EQ(test::errorMessageOf<ArgumentException>([&] { await(store.setLookbackDays(account, 14)); }),
        QStringLiteral("不支持的邮件雷达时间范围"));
    await(store.setLookbackDays(account, 180));
    // Withdrawing consent also turns the switch off, but the chosen 180 days and the saved item
    // remain.
    await(store.revokeConsent(account));
    EXPECT_EQ(await(store.loadPreferences(account)), (MailRadarPreferences { false, false, 180 }));
    EXPECT_EQ(await(store.load(account)).size(), 1);
    // Granting again switches the radar back on.
    await(store.grantConsent(account));
    EXPECT_EQ(await(store.loadPreferences(account)), (MailRadarPreferences { true, true, 180 }));

    // A failed write reaches the caller as an exception, even when the list to save is empty.
    preferences->setFailWrites(true);
    EXPECT_EQ(test::errorMessageOf<MailRadarStorageException>([&] { await(store.save(account, {})); }),
        QStringLiteral("邮件雷达数据未能保存到本机。"));
}

// Entries that are not objects are skipped, so [good, 7] still gives one item. An object that
// cannot be read, here through a uid stored as text, costs the whole list, including the good item
// beside it. Malformed text gives an empty list and no exception.
TEST_F(MailRadarStoreTest, OneUnreadableItemDiscardsTheStoredList)
{
    const QString key = QStringLiteral("mail_radar_items_") + owner;
    const QString good = dumpJsonText(item(1).toJson());
    Json rejected = item(2).toJson();
    rejected["uid"] = "2";
    struct Case {
        QString stored;
        int expected;
    } cases[] = {
        { QStringLiteral("[%1, 7]").arg(good), 1 },
        { QStringLiteral("[%1, %2]").arg(good, dumpJsonText(rejected)), 0 },
        { QStringLiteral("{\"items\": []}"), 0 },
        { QStringLiteral("[%1").arg(good), 0 },
        { QString(), 0 },
    };
    for (const Case& c : cases) {
        preferences->seed(key, c.stored);
        EXPECT_EQ(await(store.load(QStringLiteral("s2301"))).size(), c.expected) << c.stored.left(40).toStdString();
    }
}

// The first two rows share one ID because case, outer spaces and the part from the @ on do not
// count. "@s2301" has nothing before the @ and gets a different ID. The literals pin the
// derivation, since a changed ID would no longer match one made earlier for the same mail.
TEST(MailRadarRequestId, IsStableAndShapedLikeAVersionFourUuid)
{
    struct Case {
        QString account;
        qint64 uidValidity;
        qint64 uid;
        QString expected;
    } cases[] = {
        { QStringLiteral("S2301"), 9, 42, QStringLiteral("d7f38c20-6b3e-4e81-a355-7be9d30d9dc8") },
        { QStringLiteral(" s2301@orvu.test "), 9, 42, QStringLiteral("d7f38c20-6b3e-4e81-a355-7be9d30d9dc8") },
        { QStringLiteral("@s2301"), 9, 42, QStringLiteral("dd480c12-ff4f-494a-9bee-a707e572fc4d") },
        { QStringLiteral("张三"), 1700000001, 812, QStringLiteral("2495110f-0dd4-462a-9386-95a32115c7a3") },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(createStableMailRadarClientRequestId(c.uidValidity, c.uid, c.account), c.expected);
    }
    // A few fixed examples could have the right digits by chance, so 199 uids are tried. In the
    // 8-4-4-4-12 layout, index 14 starts the third group and holds the version, and index 19
    // starts the fourth and holds the variant.
    for (qint64 uid = 1; uid < 200; ++uid) {
        const QString id = createStableMailRadarClientRequestId(7, uid, QStringLiteral("s2301"));
        ASSERT_EQ(id.size(), 36);
        EXPECT_EQ(id[14], QLatin1Char('4'));
        EXPECT_TRUE(QStringLiteral("89ab").contains(id[19])) << id.toStdString();
    }
}

TEST(MailRadarItems, MergeSortAndCompare)
{
    // A finished analysis beats a pending one on either side, whatever the order. Otherwise the
    // later update time wins, down to one microsecond, and a tie goes to the local item.
    const MailRadarTime base = MailRadarTime::utc(Instant::fromUnixSeconds(1798800000));
    MailRadarItem pending = item(1);
    pending.analysisPending = true;
    MailRadarItem analysed = item(1);
    analysed.summaryZh = QStringLiteral("已分析");
    const MailRadarItem older = item(2).copyWith(base);
    const MailRadarItem later
        = item(2).copyWith(MailRadarTime::utc(base.instant.addMicroseconds(1)), { .completed = true });
    const MailRadarItem sameTime = item(2).copyWith(base, { .isUnread = true });
    MailRadarItem byAnalysis = item(3);
    byAnalysis.analyzedAt = base;
    // One second before the analysis time of byAnalysis. If a missing update time counted as
    // oldest, this item would win the merge.
    const MailRadarItem updatedEarlier = item(3).copyWith(MailRadarTime::utc(base.instant.addSeconds(-1)));

    struct Case {
        const char* what;
        MailRadarItem local;
        MailRadarItem remote;
        MailRadarItem expected;
    } cases[] = {
        { "local analysed, remote pending", analysed, pending, analysed },
        { "local pending, remote analysed", pending, analysed, analysed },
        { "remote one microsecond later", older, later, later },
        { "equal times keep the local one", older, sameTime, older },
        { "no update time: the analysis time counts", byAnalysis, updatedEarlier, byAnalysis },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(mergeMailRadarItems({ c.local }, { c.remote }), QList<MailRadarItem> { c.expected });
    }
    // First-seen order, local first.
    const QList<MailRadarItem> merged = mergeMailRadarItems({ item(5), item(4) }, { item(6), item(4) });
    EXPECT_EQ(merged, (QList<MailRadarItem> { item(5), item(4), item(6) }));

    // Completed items go last, so 13 ends the list although it is urgent and the newest. The rest
    // go by priority, then newest first: 12 at 20 seconds comes before 11 at 10.
    QList<MailRadarItem> list { item(10, MailRadarPriority::low, 50), item(11, MailRadarPriority::urgent, 10),
        item(12, MailRadarPriority::urgent, 20),
        item(13, MailRadarPriority::urgent, 99).copyWith(base, { .completed = true }),
        item(14, MailRadarPriority::high, 0) };
    sortMailRadarItems(list);
    QList<qint64> order;
    for (const MailRadarItem& entry : list) {
        order.append(entry.uid);
    }
    EXPECT_EQ(order, (QList<qint64> { 12, 11, 14, 10, 13 }));

    // Order does not matter, but size, keys and content do. The third check has the same key on
    // both sides and differs in the summary alone.
    EXPECT_TRUE(sameMailRadarItems({ item(1), item(2) }, { item(2), item(1) }));
    EXPECT_FALSE(sameMailRadarItems({ item(1) }, { item(1), item(2) }));
    EXPECT_FALSE(sameMailRadarItems({ item(1) }, { analysed }));
    EXPECT_FALSE(sameMailRadarItems({ item(1) }, { item(3) }));
}

} // namespace
} // namespace orvu
