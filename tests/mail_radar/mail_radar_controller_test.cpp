/*
 * Runs the radar controller over a scripted inbox, a scripted analyzer, a fixed clock, manual
 * delays and an in-memory store. A scan lists pages back to the look-back limit, puts placeholders
 * in the item list, then analyses up to four messages at a time and gives network failures a
 * second pass. To look at a scan half-way, a test sets the analyzer's gate, calls startScan, waits
 * for the running count, then opens the gate and calls finishScan. The store belongs to the
 * fixture, so a second make shows what a new controller finds there.
 */
#include "state/mail_radar/mail_radar_controller.h"

#include "core/completer.h"

#include "scripted_mail_radar_analyzer.h"
#include "services/assistant/ai_assistant_exceptions.h"

#include "fakes/scripted_mail_service.h"
#include "manual_delay.h"
#include "support/async_test.h"
#include "support/error_message.h"
#include "support/in_memory_preferences.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace orvu {
namespace {

using namespace std::chrono_literals;
using test::await;

const QString account = QStringLiteral("s2301");
using test::listed;
using test::ScriptedAnalyzer;
const Instant now = test::radarNow;

class MailRadarControllerTest : public ::testing::Test {
protected:
    MailRadarControllerTest()
    {
        // Reads inbox and total at call time, so tests can change them between scans. Pages start
        // at 1 and hold 50: page 2 begins at index 50, and a page past the end is empty.
        mail.onFetchFolder = [this](const test::ScriptedMailService::Call& call) {
            MailFolderSnapshot snapshot;
            snapshot.totalMessages = total >= 0 ? total : qint64(inbox.size());
            snapshot.mailboxUidValidity = 9;
            const qsizetype from = qsizetype(call.page - 1) * 50;
            snapshot.messages = inbox.mid(from, 50);
            return snapshot;
        };
        // A uid without an entry in details still gets a readable message, with no content but the
        // right identity, so most tests need not write bodies.
        mail.onReadMessage = [this](const test::ScriptedMailService::Call& call) {
            MailMessageDetail detail = details.value(call.uids.value(0));
            detail.uid = call.uids.value(0);
            detail.mailboxUidValidity = 9;
            return detail;
        };
    }

    // Opens the gate before the controller goes, so that a test that ended early leaves no
    // analysis waiting.
    ~MailRadarControllerTest() override
    {
        if (analyzer->gate) {
            analyzer->gate->complete(true);
        }
        controller.reset();
    }

    // Consent is stored before the controller is initialized, because initialize is what reads the
    // stored state. Calling make again replaces the controller but keeps the store, the mailbox
    // log and the analyzer's calls.
    void make(bool consent = true)
    {
        if (consent) {
            await(store->grantConsent(account));
        }
        MailRadarControllerOptions options;
        options.store = store;
        options.clock = clock;
        options.delay = delay;
        controller = std::make_unique<MailRadarController>(analyzer,
            MailAccessCredentials { account, QStringLiteral("s2301@orvu.test"), QStringLiteral("pw") }, &mail, nullptr,
            account, options);
        await(controller->initialize());
    }

    // Starts a scan without waiting for it.
    void startScan() { scanning.emplace(controller->scan()); }
    // Does nothing when no scan was started. The task is moved out before the wait and the
    // optional cleared, so it cannot be awaited twice.
    void finishScan()
    {
        if (scanning) {
            await(std::move(*scanning));
            scanning.reset();
        }
    }
    // A scan lists page 1 once, so the default argument counts scans, and higher pages show how
    // far the listing went.
    int listings(int page = 1) const
    {
        int count = 0;
        for (const auto& call : mail.calls()) {
            count += call.operation == QLatin1String("fetchFolder") && call.page == page ? 1 : 0;
        }
        return count;
    }
    // By value, for coroutine arguments: g++ 12 mishandles a by-value coroutine parameter bound to
    // the inside of a temporary (*optional()).
    MailRadarItem got(qint64 uid) const { return item(uid).value_or(MailRadarItem {}); }
    // Returns a copy, so a value taken before a change keeps the old state. It is empty if the
    // controller has no item for the uid.
    std::optional<MailRadarItem> item(qint64 uid) const
    {
        for (const MailRadarItem& entry : controller->items()) {
            if (entry.uid == uid) {
                return entry;
            }
        }
        return std::nullopt;
    }
    // Message i is i hours old, so uid 1 is the newest and comes first in the queue.
    void seedInbox(int count)
    {
        for (int i = 1; i <= count; ++i) {
            inbox.append(listed(i, now - std::chrono::hours(i)));
        }
    }

    std::shared_ptr<test::InMemoryPreferences> preferences = std::make_shared<test::InMemoryPreferences>();
    std::shared_ptr<const SharedPreferencesMailRadarStore> store
        = std::make_shared<SharedPreferencesMailRadarStore>(preferences);
    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(now);
    std::shared_ptr<test::ManualDelay> delay = std::make_shared<test::ManualDelay>();
    std::shared_ptr<ScriptedAnalyzer> analyzer = std::make_shared<ScriptedAnalyzer>();
    test::ScriptedMailService mail;
    QList<MailMessageSummary> inbox;
    // Negative means that the mailbox reports the real size of the inbox. A test sets it to claim
    // more messages than it holds.
    qint64 total = -1;
    QHash<qint64, MailMessageDetail> details;
    std::unique_ptr<MailRadarController> controller;
    std::optional<QCoro::Task<>> scanning;
};

TEST_F(MailRadarControllerTest, WithoutConsentNothingIsScanned)
{
    make(false);
    EXPECT_FALSE(controller->isLoading());
    EXPECT_FALSE(controller->isReady());
    await(controller->scan());
    // Switching on is not a substitute for consent: it has no effect here, and the mailbox log
    // stays empty.
    await(controller->setEnabled(true));
    EXPECT_TRUE(mail.calls().isEmpty());
}

TEST_F(MailRadarControllerTest, AnEmptyInboxRunsNoPass)
{
    make();
    await(controller->scan());
    EXPECT_EQ(listings(), 1);
    EXPECT_EQ(controller->foundCount(), 0);
    EXPECT_EQ(controller->queueSize(), 0);
    EXPECT_FALSE(controller->isScanning());
    EXPECT_TRUE(analyzer->calls.isEmpty());
    // An empty inbox counts as a finished scan, not as a failure.
    EXPECT_FALSE(controller->errorText());
}

TEST_F(MailRadarControllerTest, TheListingStopsAtTheWindowAndEveryNewMessageIsAnalysed)
{
    make();
    // 90 days is the window in force until setLookbackDays changes it.
    const Instant cutoff = now - std::chrono::hours(24 * 90);
    // Gives uids 100 down to 53, one an hour. With uids 48 and 51 below they fill the 50 places of
    // page 1, so uids 50 and 49 land on page 2.
    for (int i = 0; i < 48; ++i) {
        inbox.append(listed(100 - i, now - std::chrono::hours(i)));
    }
    inbox.append(listed(48, now, std::nullopt)); // found, but never listed without UIDVALIDITY
    inbox.append(listed(51, cutoff)); // exactly at the cut-off: inside
    inbox.append(listed(50, cutoff - 1s)); // page 2 holds only older messages
    inbox.append(listed(49, cutoff - 2s));
    // 500 messages would be ten pages. The listing still ends after page 2, so it is the age of
    // the messages and not the total that stops it.
    total = 500;
    await(controller->scan());
    EXPECT_EQ(listings(1), 1);
    EXPECT_EQ(listings(2), 1);
    EXPECT_EQ(listings(3), 0);
    EXPECT_EQ(controller->inboxTotal(), 500);
    EXPECT_EQ(controller->foundCount(), 50);
    // One less than was found: uid 48 has no UIDVALIDITY, without which its uid is no lasting
    // identity, so it gets neither an analysis nor an item.
    EXPECT_EQ(controller->queueSize(), 49);
    EXPECT_EQ(controller->firstPassChecked(), 49);
    EXPECT_EQ(controller->items().size(), 49);
    EXPECT_FALSE(item(48));
    ASSERT_TRUE(item(51));
    EXPECT_FALSE(item(51)->analysisPending);
    EXPECT_TRUE(item(51)->isUnread);
    EXPECT_EQ(item(51)->summaryZh, QStringLiteral("分析 51"));
    // Newest first, each under its stable request id; the reads never mark a message seen.
    EXPECT_EQ(analyzer->calls.first().uid, 100);
    EXPECT_EQ(analyzer->calls.first().requestId, createStableMailRadarClientRequestId(9, 100, account));
    for (const auto& call : mail.calls()) {
        EXPECT_FALSE(call.markAsSeen);
    }
    // Stored, so a new controller starts from them; an analysed item is never analysed again.
    make();
    EXPECT_EQ(controller->items().size(), 49);
    await(controller->scan());
    // The second scan lists the inbox again, but the 49 stored results keep the call count where
    // it was.
    EXPECT_EQ(analyzer->calls.size(), 49);
}

TEST_F(MailRadarControllerTest, PlaceholdersWaitForTheirAnalysisInQueueOrder)
{
    make();
    analyzer->gate.emplace();
    // Uids 1, 2 and 4 share one time, so only the tie-breaks decide their order; uid 2 gets an
    // attachment and uid 4 a recall subject. Uids 5 and 6 are older and wait for a slot.
    inbox = { listed(1, now - 1h), listed(2, now - 1h), listed(3, now), listed(4, now - 1h), listed(5, now - 2h),
        listed(6, now - 3h) };
    inbox[1].hasAttachments = true;
    inbox[3].subject = QStringLiteral("Recall: 邮件 4");
    startScan();
    // Four is the number of analyses that run at once. The gate holds them there, so the state can
    // be read without a race.
    ASSERT_TRUE(test::waitUntil([&] { return analyzer->running == 4; }));
    // All six are visible as placeholders before a single analysis has ended, so the user sees the
    // messages while they wait.
    EXPECT_EQ(controller->items().size(), 6);
    EXPECT_EQ(controller->pendingCount(), 6);
    EXPECT_EQ(item(2)->summaryZh, QStringLiteral("等待Mirel分析"));
    EXPECT_TRUE(item(2)->analysisPending);
    EXPECT_EQ(controller->activeAnalyses(), 4);
    EXPECT_EQ(controller->currentSubject(), QStringLiteral("邮件 3"));
    QList<qint64> order;
    for (const auto& call : analyzer->calls) {
        order.append(call.uid);
    }
    // Newest first; at the same time recall notices, then plain messages, then attachments.
    EXPECT_EQ(order, (QList<qint64> { 3, 4, 1, 2 }));
    analyzer->gate->complete(true);
    finishScan();
    EXPECT_EQ(controller->pendingCount(), 0);
    EXPECT_EQ(controller->analyzedCount(), 6);
}

TEST_F(MailRadarControllerTest, ScanRequestsDuringAScanCauseOneMore)
{
    make();
    seedInbox(1);
    analyzer->gate.emplace();
    startScan();
    ASSERT_TRUE(test::waitUntil([&] { return analyzer->running == 1; }));
    std::vector<QCoro::Task<>> joined;
    // Three requests arrive while the first scan is held. They are kept and awaited only after the
    // gate has opened.
    for (int i = 0; i < 3; ++i) {
        joined.push_back(controller->scan());
    }
    analyzer->gate->complete(true);
    finishScan();
    for (auto& task : joined) {
        await(std::move(task));
    }
    // One listing for the running scan and one for the three requests together. Dropping them
    // could miss mail that arrived after the first listing, and running each would be wasted work.
    EXPECT_EQ(listings(), 2);
}

TEST_F(MailRadarControllerTest, FailuresAreRetriedOnceInASecondPass)
{
    make();
    seedInbox(7);
    // Uid 2 fails in both passes, uid 5 only in the first. The quota error of uid 6 is not worth a
    // second try, as repeating it would give the same answer.
    analyzer->failNext(2, AiAssistantNetworkException(QStringLiteral("网络中断")));
    analyzer->failNext(2, AiAssistantNetworkException(QStringLiteral("网络仍中断")));
    analyzer->failNext(5, AiAssistantNetworkException(QStringLiteral("网络中断")));
    analyzer->failNext(6, AiAssistantQuotaExceededException(QStringLiteral("本月额度已用完")));
    startScan();
    // Seven analysis limits and the wait before the second pass.
    ASSERT_TRUE(test::waitUntil([&] { return controller->firstPassChecked() == 7 && delay->pending() == 8; }));
    EXPECT_FALSE(controller->isRetryPass());
    // Long enough for the pause before the second pass, far too short for the 90 s analysis limits
    // that wait in the same manual delay.
    delay->advance(800ms);
    finishScan();
    // Seven in the first pass, then uids 2 and 5 again: nine calls, with uid 6 left out.
    EXPECT_EQ(analyzer->calls.size(), 9);
    EXPECT_EQ(controller->waitingRetryCount(), 2); // the quota error and the second failure
    EXPECT_TRUE(item(2)->analysisPending);
    EXPECT_FALSE(item(5)->analysisPending);
    EXPECT_TRUE(item(6)->analysisPending);
    // The message comes from the second pass; the texts of the first pass do not remain.
    EXPECT_EQ(controller->errorText(), QStringLiteral("网络仍中断"));
    EXPECT_FALSE(controller->isScanning());
}

TEST_F(MailRadarControllerTest, AnUpstreamPauseHoldsScansUntilForced)
{
    make();
    seedInbox(3);
    analyzer->failNext(1,
        AiAssistantMailRadarNewRequestRequiredException(
            QStringLiteral("Mirel上游暂时不可用，该邮件已保留在分析队列，稍后自动重试。")));
    const QString stableId = createStableMailRadarClientRequestId(9, 1, account);
    await(controller->scan());
    // The pause is counted from the fixed clock, which stands still here, so it cannot run out
    // during the test.
    EXPECT_EQ(controller->providerPausedUntil(), now + 120s);
    EXPECT_EQ(controller->waitingRetryCount(), 1);
    EXPECT_TRUE(item(1)->analysisPending);
    // The stable id is given up, because the error asks for a new request and the old id would
    // refer to the failed one. 36 characters is the length of a UUID written with hyphens.
    EXPECT_NE(item(1)->analysisRequestId, stableId);
    EXPECT_EQ(item(1)->analysisRequestId.size(), 36);
    const qsizetype analysed = analyzer->calls.size();
    // At most one call per message: the others may already have been running when the pause began,
    // but nothing is tried a second time.
    EXPECT_LE(analysed, 3);

    await(controller->scan());
    // No new listing: an ordinary scan returns during the pause without asking the mailbox.
    EXPECT_EQ(listings(), 1);
    // The forced way lifts the pause first and then scans, and the waiting message is sent under
    // its new id.
    await(controller->retryNow());
    EXPECT_EQ(listings(), 2);
    EXPECT_FALSE(controller->providerPausedUntil());
    EXPECT_FALSE(item(1)->analysisPending);
    EXPECT_NE(analyzer->calls.last().requestId, stableId);
}

TEST_F(MailRadarControllerTest, SwitchingOffMidScanStoresNoLaterResult)
{
    make();
    seedInbox(2);
    analyzer->gate.emplace();
    startScan();
    ASSERT_TRUE(test::waitUntil([&] { return analyzer->running == 2; }));
    EXPECT_TRUE(analyzer->calls.first().isActive());
    await(controller->setEnabled(false));
    // The analyzer was given a callback, and switching off turns its answer to false while the
    // analysis is still running. That is how work in flight learns that its result is no longer
    // wanted.
    EXPECT_FALSE(analyzer->calls.first().isActive());
    analyzer->gate->complete(true);
    finishScan();
    // The gate was opened after the switch-off, so both analyses did finish. The placeholders stay
    // pending and can be analysed after the radar is switched on again.
    EXPECT_TRUE(item(1)->analysisPending);
    EXPECT_TRUE(item(2)->analysisPending);
    EXPECT_FALSE(controller->isScanning());
    EXPECT_EQ(await(store->loadPreferences(account)).enabled, false);
}

TEST_F(MailRadarControllerTest, ALookBackChangeRestartsTheScan)
{
    make();
    seedInbox(2);
    // 100 days old: outside the first window of 90 days, inside the new one of 180.
    inbox.append(listed(3, now - std::chrono::hours(24 * 100)));
    analyzer->gate.emplace();
    startScan();
    ASSERT_TRUE(test::waitUntil([&] { return analyzer->running == 2; }));
    // The copy completes the same future that the held analyses wait on. The optional can then be
    // emptied, so the restarted scan finds no gate.
    Completer<bool> opened = *analyzer->gate;
    // Started but not yet awaited, so the change meets a scan that is still held.
    auto changing = controller->setLookbackDays(180);
    opened.complete(true);
    analyzer->gate.reset();
    await(std::move(changing));
    finishScan();
    EXPECT_EQ(controller->lookbackDays(), 180);
    // One listing by the interrupted scan and one by the restarted scan, which has to list again
    // because the wider window reaches further back.
    EXPECT_EQ(listings(), 2);
    EXPECT_FALSE(item(3)->analysisPending);
    EXPECT_EQ(await(store->loadPreferences(account)).lookbackDays, 180);
    // Refused windows change nothing.
    await(controller->setLookbackDays(14));
    EXPECT_EQ(controller->lookbackDays(), 180);
}

TEST_F(MailRadarControllerTest, AnAnalysisPastItsLimitFreesItsSlot)
{
    make();
    seedInbox(1);
    analyzer->gate.emplace();
    startScan();
    ASSERT_TRUE(test::waitUntil([&] { return analyzer->running == 1; }));
    // Reaches the limit for one analysis while the analyzer still holds its answer. The scan must
    // be able to end without it, or one stuck message would block a slot for good.
    delay->advance(90s);
    finishScan();
    EXPECT_EQ(
        controller->errorText(), QStringLiteral("单封邮件分析超过安全时限，已释放该分析位置；刷新后会自动重试。"));
    EXPECT_EQ(controller->waitingRetryCount(), 1);
    EXPECT_EQ(controller->activeAnalyses(), 0);
    EXPECT_FALSE(analyzer->calls.first().isActive());
    // The abandoned analysis ends later; its result is never stored.
    analyzer->gate->complete(true);
    test::spin(20ms);
    EXPECT_TRUE(item(1)->analysisPending);
}

TEST_F(MailRadarControllerTest, ItemChangesAreStoredOneAfterAnother)
{
    make();
    seedInbox(2);
    MailMessageDetail detail;
    detail.plainText = QStringLiteral("见 https://a.test/1 和 https://a.test/2");
    // The second attachment has a blank part id, so it cannot be fetched and is missing from the
    // downloadable list below.
    detail.attachments = { { QStringLiteral("a.pdf"), 10, QStringLiteral("application/pdf"), QStringLiteral("2") },
        { QStringLiteral("b.pdf"), 10, QStringLiteral("application/pdf"), QStringLiteral(" ") } };
    details.insert(1, detail);
    await(controller->scan());
    // Created after the scan, so the scan's own notifications are not counted.
    QSignalSpy notified(controller.get(), &MailRadarController::changed);

    const MailRadarItem unread = got(1);
    await(controller->markOpened(unread));
    EXPECT_FALSE(item(1)->isUnread);
    const int writes = preferences->writeCount();
    const MailRadarItem read = got(1).copyWith(MailRadarTime::utc(now));
    await(controller->markOpened(read));
    // Opening an item that is already read changes nothing, so nothing is written either.
    EXPECT_EQ(preferences->writeCount(), writes);

    const MailRadarItem second = got(2);
    await(controller->setCompleted(second, true));
    EXPECT_TRUE(item(2)->completed);
    // Completing an item also marks it read, here and on the server, as the mailbox call checked
    // next shows.
    EXPECT_FALSE(item(2)->isUnread);
    EXPECT_EQ(mail.calls().last().operation, QStringLiteral("markMessagesSeen"));
    EXPECT_EQ(mail.calls().last().uids, QList<qint64> { 2 });
    EXPECT_EQ(controller->items().last().uid, 2); // completed items sort last
    mail.failNext(QStringLiteral("markMessagesSeen"), MailServiceException(QStringLiteral("连接失败")));
    EXPECT_EQ(test::errorMessageOf([&] {
        const MailRadarItem one = got(1);
        await(controller->setCompleted(one, true));
    }),
        QStringLiteral("连接失败"));
    // The server is asked first. When it refuses, the item stays uncompleted, so the list does not
    // claim something that the mailbox does not know.
    EXPECT_FALSE(item(1)->completed);

    const MailRadarItem toCorrect = got(1);
    await(controller->correctCategory(toCorrect, MailRadarCategory::event));
    EXPECT_EQ(item(1)->category, MailRadarCategory::event);
    EXPECT_TRUE(item(1)->userCorrectedCategory);
    EXPECT_GE(notified.count(), 3);

    // Links, attachments and their guards.
    const MailRadarItem first = got(1);
    // Links are numbered from 1 in the order they appear in the text, so 2 is the second address
    // and 0 is refused.
    const MailRadarActionLink secondLink { QStringLiteral("打开"), 2 };
    const MailRadarActionLink none { QStringLiteral("打开"), 0 };
    // Three requests against the attachment in part 2: a blank part id is invalid, a different
    // name for the same part means that the message has changed, and a name that differs only by
    // outer blanks still matches.
    const MailAttachment blank { QStringLiteral("a.pdf"), 0, {}, QStringLiteral(" ") };
    const MailAttachment other { QStringLiteral("c.pdf"), 0, {}, QStringLiteral("2") };
    const MailAttachment same { QStringLiteral(" a.pdf "), 0, {}, QStringLiteral("2") };
    EXPECT_EQ(await(controller->resolveActionLink(first, secondLink)), QUrl(QStringLiteral("https://a.test/2")));
    EXPECT_EQ(test::errorMessageOf([&] { (void)await(controller->resolveActionLink(first, none)); }),
        QStringLiteral("邮件中的外部链接已变化，请刷新后重试。"));
    EXPECT_EQ(await(controller->loadDownloadableAttachments(first)).size(), 1);
    EXPECT_EQ(test::errorMessageOf([&] { (void)await(controller->downloadAttachment(first, blank)); }),
        QStringLiteral("附件参数无效。"));
    EXPECT_EQ(test::errorMessageOf([&] { (void)await(controller->downloadAttachment(first, other)); }),
        QStringLiteral("附件已变化，请刷新邮件后重试。"));
    mail.onDownloadAttachment = [](const test::ScriptedMailService::Call&) { return QByteArray("%PDF"); };
    EXPECT_EQ(await(controller->downloadAttachment(first, same)), "%PDF");
    // The message was read once for all of these.
    int reads = 0;
    for (const auto& call : mail.calls()) {
        reads += call.operation == QLatin1String("readMessage") && call.uids == QList<qint64> { 1 } ? 1 : 0;
    }
    EXPECT_EQ(reads, 2); // once by the scan, once for the view
}

TEST_F(MailRadarControllerTest, MemorySuggestionsAreResolvedOnTheirItem)
{
    // Builds an item as it would be read from storage, with two suggestions of identical text, so
    // a match by text alone could not tell them apart.
    const auto stored = [](int uid, const char* received) {
        return MailRadarItem::fromJson(Json { { "key", "9_" + std::to_string(uid) }, { "uid", uid },
            { "mailbox_uid_validity", 9 }, { "received_at", received }, { "analyzed_at", received },
            { "related_thread_key", "项目" },
            { "memory_suggestions",
                Json::array({ Json { { "content", "选修了项目课" } }, Json { { "content", "选修了项目课" } } }) } });
    };
    // Saved before make, because the controller loads its items while it is initialized.
    await(store->save(account,
        { stored(1, "2026-12-31T00:00:00.000Z"), stored(2, "2026-12-30T00:00:00.000Z"),
            stored(3, "2026-12-31T12:00:00.000Z") }));
    make();
    // Three items with two pending suggestions each.
    ASSERT_EQ(controller->pendingMemorySuggestions().size(), 6);
    const MailRadarMemorySuggestionRef first = controller->pendingMemorySuggestions().first();
    // Uid 3 was received at noon on the last day and is the newest, so its suggestions come first.
    EXPECT_EQ(first.item.uid, 3);
    const std::optional<QString> edited = QStringLiteral(" 选修了项目课程 ");
    await(controller->resolveMemorySuggestion(
        first.item, first.suggestion, AssistantMemorySuggestionStatus::saved, edited));
    const MailRadarItem changed = got(3);
    EXPECT_EQ(changed.memorySuggestions[0].status, AssistantMemorySuggestionStatus::saved);
    // The edited text replaces the suggested one, with the blanks around it removed.
    EXPECT_EQ(changed.memorySuggestions[0].content, QStringLiteral("选修了项目课程"));
    // The twin with the same text is untouched: only the suggestion that was passed in is
    // resolved, which leaves 5 of the 6 pending.
    EXPECT_EQ(changed.memorySuggestions[1].status, AssistantMemorySuggestionStatus::pending);
    EXPECT_EQ(controller->pendingMemorySuggestions().size(), 5);
    // Already resolved: nothing happens.
    const int writes = preferences->writeCount();
    // The suggestion is saved already, and a later dismissal must not overturn that decision or
    // cause a write.
    await(controller->resolveMemorySuggestion(
        changed, changed.memorySuggestions[0], AssistantMemorySuggestionStatus::dismissed));
    EXPECT_EQ(preferences->writeCount(), writes);
    // The thread's other items, newest first.
    const QList<MailRadarItem> related = controller->relatedTo(changed);
    // The item itself is left out of its own thread. Uid 1 is a day newer than uid 2 and comes
    // first.
    ASSERT_EQ(related.size(), 2);
    EXPECT_EQ(related[0].uid, 1);
    EXPECT_EQ(related[1].uid, 2);
}

TEST_F(MailRadarControllerTest, NothingIsNotifiedAfterDispose)
{
    make();
    seedInbox(2);
    analyzer->gate.emplace();
    startScan();
    ASSERT_TRUE(test::waitUntil([&] { return analyzer->running == 2; }));
    // Attached in mid-scan, after the placeholders were announced, so the count covers only what
    // follows.
    QSignalSpy notified(controller.get(), &MailRadarController::changed);
    controller->dispose();
    analyzer->gate->complete(true);
    // The scan's task still has to end after dispose; a caller that awaits it must not be left
    // hanging.
    finishScan();
    test::spin(20ms);
    EXPECT_EQ(notified.count(), 0);
    // The analyses finished after dispose, and their results were dropped rather than put into the
    // items.
    EXPECT_TRUE(item(1)->analysisPending);
    await(controller->scan());
    // The one listing is from before dispose. A later scan returns without touching the mailbox.
    EXPECT_EQ(listings(), 1);
}

} // namespace
} // namespace orvu
