/*
 * Drives a real MailPage inside an OrvuNavigator window against a scripted mail service, and
 * compares what the page shows with the calls that reach the service. The fixture keeps one
 * in-memory mailbox per folder, and the service's handlers read it at call time, so a test can
 * change a mailbox under an open page. Tests prepare mailboxes, failures and credentials, then
 * call open, which waits for the first load, and act on widgets found by object name or on the
 * page's own methods. The search debounce moves by hand through ManualTimers, while loads, dialogs
 * and route changes are awaited with waitUntil.
 */
#include "pages/mail/mail_page.h"

#include "core/completer.h"
#include "fakes/scripted_mail_service.h"
#include "pages/mail/compose_mail_page.h"
#include "pages/mail/mail_detail_page.h"
#include "services/assistant/assistant_action_runtime.h"
#include "services/mail/mail_sender_avatar_service.h"
#include "services/mail_radar/mail_radar_store.h"
#include "state/assistant/assistant_context_coordinator.h"
#include "state/mail_radar/mail_assistant_intent_controller.h"
#include "state/mail_radar/mail_radar_background_coordinator.h"
#include "state/mail_radar/mail_radar_controller.h"
#include "support/async_test.h"
#include "support/fixed_system_appearance.h"
#include "support/in_memory_preferences.h"
#include "support/manual_timers.h"
#include "support/recording_delay.h"
#include "support/scoped_app_config.h"
#include "support/screenshots.h"
#include "theme/app_theme.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_pull_to_refresh.h"
#include "widgets/orvu_state_panel.h"
#include "widgets/orvu_text.h"
#include "widgets/orvu_toast.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace orvu::test {
namespace {

using namespace std::chrono_literals;

// 2026-12-31 15:00 local time.
const QDateTime kNow(QDate(2026, 12, 31), QTime(15, 0));

// Higher uids are older: uid 1 arrived at 14:00, one hour before kNow, and uid 3 at 12:00, so
// appending uids in ascending order gives a newest-first list. Subject and sender carry the uid,
// which lets a failed check show which row it met.
MailMessageSummary message(qint64 uid, MailFolder folder, qint64 uidValidity, bool seen = true)
{
    MailMessageSummary summary;
    summary.uid = uid;
    summary.folder = folder;
    summary.mailboxUidValidity = uidValidity;
    summary.subject = QStringLiteral("Notice %1").arg(uid);
    summary.sender = QStringLiteral("Teacher %1 <teacher%1@orvu.edu>").arg(uid);
    summary.receivedAt = kNow.addSecs(-3600 * uid);
    summary.isSeen = seen;
    return summary;
}

// A mailbox the scripted service answers from: newest first, pages of the asked size.
struct Mailbox {
    // Names one generation of the mailbox; uids are comparable only within the same value. A test
    // changes it to play a mailbox rebuilt on the server. SetUp replaces the 7 with a value that
    // differs per folder.
    qint64 uidValidity = 7;
    QList<MailMessageSummary> messages;
};

// Answers every sender with no picture, so rows never wait for an image or depend on one.
class NoPortraits final : public MailSenderAvatarService {
public:
    QCoro::Task<std::optional<QByteArray>> loadThumbnail(QString) override { co_return std::nullopt; }
};

// A radar that reports consent and enablement without any collaborators, which is enough for the
// page to show its radar view. It counts scans instead of running them.
class ReadyRadar final : public MailRadarController {
public:
    ReadyRadar()
        : MailRadarController(nullptr, {}, nullptr, nullptr, QStringLiteral("alice"))
    {
    }
    bool consented() const override { return true; }
    bool enabled() const override { return true; }
    QString username() const override { return QStringLiteral("alice"); }
    QCoro::Task<> scan() override
    {
        // Counted before the coroutine returns, so a test can prove that opening the radar asked
        // for a scan although nothing is scanned.
        ++scans;
        co_return;
    }
    int scans = 0;
};

// A coordinator whose controller is there from the start: both the direct getter and the awaited
// path give back the same pointer. The test sets held before it opens the page and keeps ownership
// of the controller.
class HeldRadar final : public MailRadarBackgroundCoordinator {
public:
    HeldRadar()
        : MailRadarBackgroundCoordinator(nullptr, nullptr)
    {
    }
    MailRadarController* controller() const override { return held; }
    QCoro::Task<MailRadarController*> ensureReady() override { co_return held; }
    MailRadarController* held = nullptr;
};

// The real radar of the page's mail service, with its items in memory and no analyses.
class QuietRadar final : public MailRadarController {
public:
    // The account name matches the one the test saves its consent and items under in the store,
    // since both are looked up by user. The clock stands at kNow, the same moment the page is
    // given.
    QuietRadar(MailService* service, std::shared_ptr<const MailRadarStore> store)
        : MailRadarController(nullptr, MailAccessCredentials::fromUserId(QStringLiteral("alice"), QStringLiteral("pw")),
            service, nullptr, QStringLiteral("alice"),
            { .store = std::move(store),
                .clock = std::make_shared<FixedClock>(Instant::fromDateTime(kNow)),
                .delay = {} })
    {
    }
    // Overridden to do nothing, so that showing the radar leaves the stored items as the test
    // wrote them.
    QCoro::Task<> scan() override { co_return; }
};

// Hands its controller over only when the test lets it.
class GatedRadar final : public MailRadarBackgroundCoordinator {
public:
    GatedRadar()
        : MailRadarBackgroundCoordinator(nullptr, nullptr)
    {
    }
    // Null until release, even though held is already set. That makes the page take its waiting
    // path first.
    MailRadarController* controller() const override { return released ? held : nullptr; }
    // Suspends on the gate and hands over held once release completes it. The future is taken into
    // a local first because it is moved into the await.
    QCoro::Task<MailRadarController*> ensureReady() override
    {
        auto waiting = gate.future();
        co_await std::move(waiting);
        co_return held;
    }
    void release()
    {
        // Set before the gate completes: whoever resumes from ensureReady and then asks
        // controller() must already get the pointer and not null.
        released = true;
        gate.complete(true);
    }
    MailRadarController* held = nullptr;
    bool released = false;
    Completer<bool> gate;
};

// Checks that the widget exists, is visible and is enabled before clicking its centre, since a
// click on a hidden or disabled widget would just do nothing and the test would fail somewhere
// later. The assertions return from this helper alone; the calling test records the fatal failure
// and runs on.
void click(QWidget* widget)
{
    ASSERT_TRUE(widget);
    ASSERT_TRUE(widget->isVisible()) << widget->objectName().toStdString();
    ASSERT_TRUE(widget->isEnabled()) << widget->objectName().toStdString();
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Shared set-up for the page tests. The members are the script: boxes, credentials and service may
// be changed before open, and boxes also afterwards, because the handlers look them up again on
// each call.
class MailPageTest : public ::testing::Test {
protected:
    // Also called directly by the retry test, which swaps in a new service and needs the handlers
    // installed on it again.
    void SetUp() override
    {
        OrvuTheme::install(&window, std::make_shared<OrvuThemeData>(AppTheme::light()));
        for (const MailFolder folder : allMailFolders()) {
            // Gives each folder its own validity, so a value carried over from the wrong folder
            // shows up as a mismatch. The tests count on 7 for the inbox and 10 for the trash.
            boxes[folder].uidValidity = 7 + int(folder);
        }
        service->onFetchFolder = [this](const ScriptedMailService::Call& call) {
            const Mailbox& box = boxes[call.folder];
            MailFolderSnapshot snapshot;
            snapshot.folder = call.folder;
            snapshot.mailboxUidValidity = box.uidValidity;
            // The size of the whole mailbox, not of the page: with 60 messages, page 1 reports 60
            // and carries 25. This is what tells the page that more can be loaded.
            snapshot.totalMessages = box.messages.size();
            snapshot.currentPage = call.page;
            snapshot.pageSize = 25;
            snapshot.fetchedAt = kNow;
            // Pages count from 1, so page 2 starts at index 25. Past the end mid returns a shorter
            // or empty list: with 30 messages page 2 holds 5, and with 50 page 3 holds none.
            snapshot.messages = box.messages.mid((call.page - 1) * 25, 25);
            return snapshot;
        };
        // Answers any uid, whether or not the mailbox lists it, with a subject built from that
        // uid. The radar test relies on this to read message 4 from an inbox that lists two.
        service->onReadMessage = [this](const ScriptedMailService::Call& call) {
            MailMessageDetail detail;
            detail.uid = call.uids.value(0);
            detail.folder = call.folder;
            detail.mailboxUidValidity = boxes[call.folder].uidValidity;
            detail.subject = QStringLiteral("Notice %1").arg(detail.uid);
            detail.sender = QStringLiteral("Teacher <teacher@orvu.edu>");
            return detail;
        };
    }

    void TearDown() override
    {
        // The window is closed and the event loop run briefly while the fixture's members still
        // exist, so work queued by the close does not meet destroyed objects.
        window.close();
        spin(20ms);
    }

    // Replaces the folder's list with uids 1 to count. The messages are stamped with the folder's
    // validity as it is now, so a test that changes the validity later leaves the old stamp on
    // them. A count of 0 empties the folder.
    void fill(MailFolder folder, int count, bool seen = true)
    {
        boxes[folder].messages.clear();
        for (int i = 1; i <= count; ++i) {
            boxes[folder].messages.append(message(i, folder, boxes[folder].uidValidity, seen));
        }
    }

    // Builds a page, makes it the window's root and returns once its first load has ended, whether
    // it succeeded or failed. The width picks the layout: 1000 gives the desktop one, 600 the
    // compact one. Calling it again replaces the earlier page, and the page member then points to
    // the new one.
    MailPage* open(int width = 1000, MailRadarBackgroundCoordinator* coordinator = nullptr)
    {
        MailPageOptions options;
        // Returns the service held at the moment of the call, so a test that swaps the service
        // must do so before open.
        options.createMailService = [this] { return service; };
        options.createAvatarService = [] { return std::make_shared<NoPortraits>(); };
        options.loadCredentials = [this]() -> QCoro::Task<std::optional<MailAccessCredentials>> {
            // Reads the member when the page asks, so resetting credentials before open gives a
            // page without an account.
            co_return std::optional<MailAccessCredentials>(credentials);
        };
        // Timers from this factory fire when the test advances them, which lets a test stand one
        // millisecond before the search debounce ends.
        options.timers = timers.factory();
        options.delay = delay;
        options.clock = std::make_shared<FixedClock>(Instant::fromDateTime(kNow));
        page = new MailPage(nullptr, &intents, nullptr, coordinator ? coordinator : &noRadar, std::move(options));
        window.setRootPage(page);
        window.resize(width, 760);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        // Keyboard tests need an active window: a widget reports hasFocus, and the application
        // reports a focus widget, only while its window is active.
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(waitUntil([this] { return !page->state().loading; }));
        return page;
    }

    // Searches the whole window, hidden widgets included, and returns null at once when nothing
    // matches. Use shown for widgets that appear after an event.
    template <typename T = QWidget> T* find(const QString& key) { return window.findChild<T*>(key); }

    // Polls until a widget of that name is visible, looking it up afresh each time because the
    // page rebuilds rows and chips. On a timeout it returns what the last lookup found, which may
    // be null or still hidden.
    QWidget* shown(const QString& key)
    {
        QWidget* widget = nullptr;
        waitUntil([&] {
            widget = find(key);
            return widget && widget->isVisible();
        });
        return widget;
    }

    // Empty both when there is no toast and when the current one is not a text card, so waiting
    // for a non-empty text is enough to know that a message came up.
    QString toastText() const
    {
        auto* card = qobject_cast<OrvuToastCard*>(OrvuToast::current(&window));
        return card ? card->message() : QString();
    }

    int count(const QString& operation) const { return int(service->operations().count(operation)); }

    // Reads the rows in display order through visibleMessages, which gives the search results
    // while a search is active and the folder's list otherwise.
    QList<qint64> shownUids() const
    {
        QList<qint64> uids;
        for (const MailMessageSummary& summary : page->state().visibleMessages()) {
            uids.append(summary.uid);
        }
        return uids;
    }

    // Presses confirm or cancel and waits until the button is destroyed, not just hidden. The
    // QPointer turns null at that point, so a dialog found afterwards is sure to be a new one.
    void answerDialog(bool confirm)
    {
        QPointer<QWidget> button
            = shown(confirm ? QStringLiteral("mail-confirm-action") : QStringLiteral("mail-confirm-cancel"));
        click(button);
        ASSERT_TRUE(waitUntil([&] { return !button; }));
    }

    // Declared first, so the two domains are set before the credentials member below is made from
    // a user id, and stay set until the other members are gone.
    ScopedAppConfig config { [](AppConfigValues& values) {
        values.webDomain = QStringLiteral("orvu.edu");
        values.mailDomain = QStringLiteral("stu.orvu.edu");
    } };
    FixedSystemAppearance appearance { SystemColorScheme::light, false };
    std::shared_ptr<ScriptedMailService> service = std::make_shared<ScriptedMailService>();
    std::shared_ptr<RecordingDelay> delay = std::make_shared<RecordingDelay>();
    std::optional<MailAccessCredentials> credentials
        = MailAccessCredentials::fromUserId(QStringLiteral("alice"), QStringLiteral("pw"));
    QHash<MailFolder, Mailbox> boxes;
    ManualTimers timers;
    MailAssistantIntentController intents;
    MailRadarBackgroundCoordinator noRadar { nullptr, nullptr };
    // Declared after the timers, the intents and the coordinator, whose addresses the page
    // receives. Members are destroyed in reverse order, so the window goes first and those objects
    // outlast it.
    OrvuNavigator window;
    MailPage* page = nullptr;
};

// Counts fetchFolder calls to tell a real reload from a click that changes nothing. The count goes
// from 1 after opening to 2 on leaving the radar, and to 4 after the quick change from sent to
// drafts.
TEST_F(MailPageTest, FolderSelectionReloadsOnlyWhatChangedAndDropsOvertakenLoads)
{
    fill(MailFolder::inbox, 3);
    fill(MailFolder::drafts, 2);
    ReadyRadar radar;
    HeldRadar coordinator;
    coordinator.held = &radar;
    open(1000, &coordinator);
    ASSERT_TRUE(page->state().snapshot);
    EXPECT_EQ(count(QStringLiteral("fetchFolder")), 1);

    // The shown folder again: nothing happens.
    click(shown(QStringLiteral("mail-desktop-folder-inbox")));
    // Gives an unwanted load time to start, as there is no event to wait for when the right
    // outcome is that nothing happens.
    spin(30ms);
    EXPECT_EQ(count(QStringLiteral("fetchFolder")), 1);

    // From the radar, the same folder reloads and leaves the radar.
    click(shown(QStringLiteral("mail-desktop-radar-tile")));
    ASSERT_TRUE(waitUntil([&] { return page->state().radarShown; }));
    EXPECT_TRUE(shown(QStringLiteral("mail-radar-view")));
    EXPECT_GE(radar.scans, 1);
    click(shown(QStringLiteral("mail-desktop-folder-inbox")));
    ASSERT_TRUE(waitUntil([&] { return count(QStringLiteral("fetchFolder")) == 2 && !page->state().loading; }));
    EXPECT_FALSE(page->state().radarShown);

    // A slow load of the sent folder overtaken by the drafts is dropped.
    service->delayNext(QStringLiteral("fetchFolder"), 150ms);
    // The second click comes while the first answer is held back for 150 ms. Both requests reach
    // the service, but the sent folder is empty here, so a late answer that won would show a wrong
    // folder name and no rows.
    click(shown(QStringLiteral("mail-desktop-folder-sent")));
    click(shown(QStringLiteral("mail-desktop-folder-drafts")));
    ASSERT_TRUE(waitUntil([&] { return count(QStringLiteral("fetchFolder")) == 4; }));
    ASSERT_TRUE(waitUntil([&] { return !page->state().loading; }));
    ASSERT_TRUE(page->state().snapshot);
    EXPECT_EQ(page->state().snapshot->folder, MailFolder::drafts);
    EXPECT_EQ(shownUids(), (QList<qint64> { 1, 2 }));
    EXPECT_FALSE(page->state().errorText);
}

// Covers the second page loaded by scrolling, then a third page that arrives with another validity
// and must not be joined to the rows already shown.
TEST_F(MailPageTest, ThePagesLoadInOrderAndANewUidValidityKeepsTheList)
{
    fill(MailFolder::inbox, 60);
    open(600);
    EXPECT_EQ(page->state().visibleMessages().size(), 25);
    auto* scroll = find<QScrollArea>(QStringLiteral("mail-compact-list"));
    ASSERT_TRUE(scroll);
    ASSERT_TRUE(waitUntil([&] { return scroll->verticalScrollBar()->maximum() > 0; }));
    // Stops 100 pixels short of the end: coming near the bottom is enough to start the next page,
    // without touching the button.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() - 100);
    ASSERT_TRUE(waitUntil([&] { return page->state().visibleMessages().size() == 50 && !page->state().loadingMore; }));
    EXPECT_EQ(service->calls().last().page, 2);
    EXPECT_EQ(service->calls().last().uidValidity, std::optional<qint64>(7));
    // Indexes 24 and 25 are the seam between the two pages. Finding uids 25 and 26 there proves
    // that nothing was repeated or skipped where they join.
    EXPECT_EQ(shownUids().mid(24, 2), (QList<qint64> { 25, 26 }));

    // The mailbox was rebuilt meanwhile: the list stays as it was, with a notice.
    boxes[MailFolder::inbox].uidValidity = 99;
    click(shown(QStringLiteral("mail-load-more")));
    ASSERT_TRUE(waitUntil([&] { return page->state().errorText.has_value(); }));
    // Goes over every recorded call, the first load included, so credentials that were emptied or
    // altered between two calls would be caught.
    for (const ScriptedMailService::Call& call : service->calls()) {
        EXPECT_EQ(call.credentials, *credentials) << "the cached account stays whole";
    }
    EXPECT_EQ(*page->state().errorText, QStringLiteral("邮箱内容已更新，请刷新后重试。"));
    EXPECT_EQ(page->state().visibleMessages().size(), 50);
    EXPECT_EQ(page->state().snapshot->currentPage, 2);
    auto* notice = shown(QStringLiteral("mail-error-notice"));
    ASSERT_TRUE(notice);
}

// A retryable failure closes the connection, pauses 350 ms and reads once more; a second failure
// is final. A failure not marked retryable ends the load after a single call, with no close and no
// pause.
TEST_F(MailPageTest, ARetryableReadIsRetriedOnceAfterAFreshConnection)
{
    struct Case {
        const char* what;
        QList<MailServiceException> failures;
        QStringList operations;
        bool loaded;
    };
    // The second argument marks the failure as retryable. The login failure in the third case
    // leaves it out.
    const MailServiceException offline(QStringLiteral("邮箱服务器连接失败，请检查网络后重试。"), true);
    const QList<Case> cases {
        { "once", { offline }, { "fetchFolder", "close", "fetchFolder" }, true },
        { "twice", { offline, offline }, { "fetchFolder", "close", "fetchFolder" }, false },
        { "not retryable", { MailServiceException(QStringLiteral("邮箱登录失败，请检查账号或密码。")) },
            { "fetchFolder" }, false },
    };
    fill(MailFolder::inbox, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh service starts with no recorded operations and no failures left over, so each
        // case can compare the whole operation list. The handlers belong to the service, hence the
        // repeated SetUp.
        service = std::make_shared<ScriptedMailService>();
        SetUp();
        // The delay object is shared by the cases, so the pause recorded for the one before has to
        // be dropped.
        delay->waits.clear();
        for (const MailServiceException& failure : c.failures) {
            service->failNext(QStringLiteral("fetchFolder"), failure);
        }
        open(600);
        EXPECT_EQ(service->operations(), c.operations);
        // One pause goes with the three-step sequence and none with the single call. Even the case
        // that fails twice records just one, since the second failure ends the load.
        EXPECT_EQ(delay->waits.size(), c.operations.size() > 1 ? 1 : 0);
        if (!delay->waits.isEmpty()) {
            EXPECT_EQ(delay->waits[0], 350ms);
        }
        EXPECT_EQ(page->state().snapshot.has_value(), c.loaded);
        if (!c.loaded) {
            ASSERT_TRUE(shown(QStringLiteral("mail-refreshable-state")));
            const QList<OrvuText*> texts = find(QStringLiteral("mail-refreshable-state"))->findChildren<OrvuText*>();
            QStringList shownTexts;
            for (OrvuText* text : texts) {
                shownTexts.append(text->text());
            }
            EXPECT_TRUE(shownTexts.contains(QStringLiteral("加载失败"))) << shownTexts.join('|').toStdString();
            EXPECT_TRUE(shownTexts.contains(c.failures.last().message() + QStringLiteral("\n下拉即可重新读取邮箱。")));
        }
        // Removes the page before the next case swaps the service, so the old page cannot add
        // calls to a new record.
        window.setRootPage(new QWidget);
        spin(10ms);
    }
}

// Each scope searches by its own text: the sender scope by the sender field, every field by the
// main query. The handler returns uid 4 for the sender scope and uid 2 for the others, so the
// visible row shows which search was answered.
TEST_F(MailPageTest, TheAddressScopesSearchByTheirOwnInputAndTheChosenChipGoesBack)
{
    fill(MailFolder::inbox, 5);
    service->onSearchFolder = [this](const ScriptedMailService::Call& call) {
        return QList<MailMessageSummary> { message(call.scope == MailSearchScope::from ? 4 : 2, MailFolder::inbox, 7) };
    };
    open(1000);
    auto* query = find<QLineEdit>(QStringLiteral("mail-search-input"));
    QTest::keyClicks(query, QStringLiteral("exam"));
    EXPECT_TRUE(shown(QStringLiteral("mail-scope-area")));
    click(shown(QStringLiteral("mail-scope-from")));
    EXPECT_EQ(page->state().scope, MailSearchScope::from);
    // Adds to the main query while the sender scope is chosen. No search may follow, but the
    // letter is kept: the later search over every field uses the full text, exams.
    QTest::keyClicks(query, QStringLiteral("s"));
    // Goes past the 500 ms debounce on purpose, so that a count of 0 means no search was planned,
    // not that one is still waiting.
    timers.advance(600ms);
    spin(20ms);
    EXPECT_EQ(count(QStringLiteral("searchFolder")), 0) << "the query does not drive the sender scope";

    auto* sender = qobject_cast<QLineEdit*>(shown(QStringLiteral("mail-sender-input")));
    ASSERT_TRUE(sender);
    EXPECT_TRUE(sender->hasFocus());
    QTest::keyClicks(sender, QStringLiteral("teacher4@orvu.edu"));
    // Steps to 499 ms and then 1 ms more, which pins the debounce to exactly 500 ms after the last
    // key.
    timers.advance(499ms);
    spin(10ms);
    EXPECT_EQ(count(QStringLiteral("searchFolder")), 0) << "still inside the debounce";
    timers.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return page->state().searchResults.has_value(); }));
    EXPECT_EQ(count(QStringLiteral("searchFolder")), 1);
    EXPECT_EQ(service->calls().last().text, QStringLiteral("teacher4@orvu.edu"));
    EXPECT_EQ(service->calls().last().scope, MailSearchScope::from);
    EXPECT_EQ(shownUids(), QList<qint64> { 4 });

    // The chosen chip again: back to every field, searched at once with the query.
    click(shown(QStringLiteral("mail-scope-from")));
    EXPECT_EQ(page->state().scope, MailSearchScope::allText);
    // No timer is advanced here, so the search can only have started from the click itself. The
    // results are checked as well, because the call is recorded before its answer is shown.
    ASSERT_TRUE(waitUntil([&] { return count(QStringLiteral("searchFolder")) == 2 && page->state().searchResults; }));
    EXPECT_EQ(service->calls().last().text, QStringLiteral("exams"));
    EXPECT_EQ(service->calls().last().scope, MailSearchScope::allText);
    EXPECT_EQ(shownUids(), QList<qint64> { 2 });
    EXPECT_FALSE(find(QStringLiteral("mail-load-more"))) << "results have no footer";

    // A failed search says so.
    service->failNext(
        QStringLiteral("searchFolder"), MailServiceException(QStringLiteral("邮箱搜索失败，请稍后重试。")));
    // Changing the scope with text in the query searches straight away, which makes this click
    // meet the scripted failure.
    click(shown(QStringLiteral("mail-scope-subject")));
    ASSERT_TRUE(waitUntil([&] { return !toastText().isEmpty(); }));
    EXPECT_EQ(toastText(), QStringLiteral("搜索失败：邮箱搜索失败，请稍后重试。"));
}

// Enter skips the debounce, and the search it replaces must not run later as a second one. The
// count of searchFolder calls shows both.
TEST_F(MailPageTest, EnterSearchesAtOnceWhatWasTyped)
{
    fill(MailFolder::inbox, 5);
    service->onSearchFolder = [this](const ScriptedMailService::Call&) {
        return QList<MailMessageSummary> { message(3, MailFolder::inbox, 7) };
    };
    open(1000);
    auto* query = find<QLineEdit>(QStringLiteral("mail-search-input"));
    QTest::keyClicks(query, QStringLiteral("exam"));
    QTest::keyClick(query, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return page->state().searchResults.has_value(); }));
    EXPECT_EQ(count(QStringLiteral("searchFolder")), 1);
    EXPECT_EQ(service->calls().last().text, QStringLiteral("exam"));
    EXPECT_EQ(shownUids(), QList<qint64> { 3 });
    // The text is the same as in the search just made, so this Return adds no call. Advancing the
    // timers then shows that the debounce started by typing was dropped too.
    QTest::keyClick(query, Qt::Key_Return);
    timers.advance(600ms);
    spin(20ms);
    EXPECT_EQ(count(QStringLiteral("searchFolder")), 1) << "nothing new to search, and the pause searches nothing more";

    click(shown(QStringLiteral("mail-scope-to")));
    auto* recipient = qobject_cast<QLineEdit*>(shown(QStringLiteral("mail-recipient-input")));
    ASSERT_TRUE(recipient);
    QTest::keyClicks(recipient, QStringLiteral("alice@stu.orvu.edu"));
    // Key_Enter is the keypad key and distinct from Key_Return in Qt, so the recipient field is
    // tried with the one the query field was not.
    QTest::keyClick(recipient, Qt::Key_Enter);
    ASSERT_TRUE(waitUntil([&] { return count(QStringLiteral("searchFolder")) == 2; }));
    EXPECT_EQ(service->calls().last().text, QStringLiteral("alice@stu.orvu.edu"));
    EXPECT_EQ(service->calls().last().scope, MailSearchScope::to);
}

// The scope chips take Return and Enter from the keyboard as they take a tap; a held key picks once.
TEST_F(MailPageTest, TheScopeChipsAnswerReturnAndEnter)
{
    fill(MailFolder::inbox, 5);
    open(1000);
    QTest::keyClicks(find<QLineEdit>(QStringLiteral("mail-search-input")), QStringLiteral("exam"));
    struct Press {
        Qt::Key key;
        QString chip;
        MailSearchScope scope;
    };
    // The presses build on each other. The second moves the choice from subject to recipient, and
    // the third hits the chip that is already chosen, which falls back to every field and leaves
    // that chip unchecked.
    const Press presses[] = {
        { Qt::Key_Return, QStringLiteral("mail-scope-subject"), MailSearchScope::subject },
        { Qt::Key_Enter, QStringLiteral("mail-scope-to"), MailSearchScope::to },
        { Qt::Key_Return, QStringLiteral("mail-scope-to"), MailSearchScope::allText },
    };
    for (const Press& press : presses) {
        SCOPED_TRACE(press.chip.toStdString());
        auto* chip = qobject_cast<QPushButton*>(shown(press.chip));
        ASSERT_TRUE(chip);
        chip->setFocus(Qt::TabFocusReason);
        // Sends the press without a release, as a key that stays down would.
        QTest::sendKeyEvent(QTest::KeyAction::Press, chip, press.key, QString(), Qt::NoModifier);
        // The last argument marks the event as an auto-repeat. If a repeat counted as a new press,
        // the subject chip would be picked and at once given up again, ending in the scope for
        // every field.
        QKeyEvent held(QEvent::KeyPress, press.key, Qt::NoModifier, QString(), true);
        // Looked up again, since picking a scope may rebuild the chips and leave the earlier
        // pointer behind.
        if (shown(press.chip)) {
            QApplication::sendEvent(shown(press.chip), &held);
        }
        spin(20ms);
        EXPECT_EQ(page->state().scope, press.scope);
        auto* chosen = qobject_cast<QPushButton*>(shown(press.chip));
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->isChecked(), press.scope != MailSearchScope::allText);
    }
}

// Deletes two of four rows without reading the folder again. The scripted mailbox still holds all
// four, so a hidden reload would bring rows 2 and 3 back.
TEST_F(MailPageTest, DeletingRemovesTheRowsAndKeepsTheTotalUntilTheNextLoad)
{
    fill(MailFolder::inbox, 4, false);
    open(1000);
    click(shown(QStringLiteral("mail-desktop-check-2")));
    click(shown(QStringLiteral("mail-desktop-check-3")));
    EXPECT_EQ(page->state().selection, (QSet<qint64> { 2, 3 }));
    EXPECT_EQ(find<QCheckBox>(QStringLiteral("mail-desktop-select-all"))->checkState(), Qt::PartiallyChecked);

    click(shown(QStringLiteral("mail-desktop-delete")));
    auto* question = qobject_cast<OrvuText*>(shown(QStringLiteral("mail-confirm-text")));
    ASSERT_TRUE(question);
    EXPECT_EQ(question->text(), QStringLiteral("删除已选中的 2 封邮件？"));
    answerDialog(true);
    ASSERT_TRUE(waitUntil([&] { return page->state().selection.isEmpty() && !page->state().mutating; }));
    const ScriptedMailService::Call& call = service->calls().last();
    EXPECT_EQ(call.operation, QStringLiteral("deleteMessages"));
    EXPECT_EQ(call.uids, (QList<qint64> { 2, 3 }));
    // The delete carries the validity the list was read under, which ties uids 2 and 3 to that
    // generation of the mailbox.
    EXPECT_EQ(call.uidValidity, std::optional<qint64>(7));
    EXPECT_EQ(shownUids(), (QList<qint64> { 1, 4 }));
    EXPECT_FALSE(find(QStringLiteral("mail-desktop-row-2")));
    // The total of 4 still comes from the last snapshot, while the unread count follows the rows
    // that are left: uids 1 and 4, both unread, give 2.
    EXPECT_EQ(
        find<OrvuText>(QStringLiteral("mail-desktop-status"))->text(), QStringLiteral("收件箱  ·  4 封  ·  2 封未读"));
    EXPECT_EQ(count(QStringLiteral("fetchFolder")), 1) << "no reload";

    // A failed delete keeps the rows and says why.
    click(shown(QStringLiteral("mail-desktop-check-1")));
    // Queued before the dialog is confirmed, so that the very next delete meets it. Both remaining
    // rows have to survive.
    service->failNext(QStringLiteral("deleteMessages"), MailServiceException(QStringLiteral("邮件操作失败。")));
    click(shown(QStringLiteral("mail-desktop-delete")));
    answerDialog(true);
    ASSERT_TRUE(waitUntil([&] { return !toastText().isEmpty(); }));
    EXPECT_EQ(toastText(), QStringLiteral("删除失败：邮件操作失败。"));
    EXPECT_EQ(shownUids(), (QList<qint64> { 1, 4 }));
}

// Selects in the compact layout: a long press on row 2 turns the mode on and picks that row, and a
// plain click then adds row 3. In the trash the action restores instead of deleting.
TEST_F(MailPageTest, CompactMultiSelectStartsWithALongPressAndRestoresInTheTrash)
{
    fill(MailFolder::trash, 3);
    open(600);
    page->_selectFolder(MailFolder::trash);
    ASSERT_TRUE(
        waitUntil([&] { return page->state().snapshot && page->state().snapshot->folder == MailFolder::trash; }));
    // Held as a QPointer because entering multi-select rebuilds the rows while the button is still
    // down. A plain pointer would dangle by the time of the release.
    QPointer<QWidget> row = shown(QStringLiteral("mail-row-2"));
    ASSERT_TRUE(row);
    QTest::mousePress(row, Qt::LeftButton, {}, row->rect().center());
    // The press is timed by the running event loop, not by the manual timers, so the test has to
    // wait for real.
    spin(650ms);
    // The row was rebuilt under the pointer; the button goes up elsewhere.
    QTest::mouseRelease(row && row->isVisible() ? row.data() : page, Qt::LeftButton, {}, QPoint(1, 1));
    ASSERT_TRUE(page->state().multiSelectMode);
    EXPECT_EQ(page->state().selection, QSet<qint64> { 2 });
    click(shown(QStringLiteral("mail-row-3")));
    EXPECT_EQ(page->state().selection, (QSet<qint64> { 2, 3 }));
    EXPECT_EQ(find<OrvuText>(QStringLiteral("mail-multi-select-count"))->text(), QStringLiteral("已选 2 封"));
    auto* action = find<QPushButton>(QStringLiteral("mail-multi-select-action"));
    EXPECT_EQ(action->text(), QStringLiteral("恢复"));
    click(action);
    auto* question = qobject_cast<OrvuText*>(shown(QStringLiteral("mail-confirm-text")));
    ASSERT_TRUE(question);
    EXPECT_EQ(question->text(), QStringLiteral("将已选 2 封邮件恢复到原文件夹？"));
    answerDialog(true);
    ASSERT_TRUE(waitUntil([&] { return !page->state().multiSelectMode; }));
    EXPECT_EQ(service->calls().last().operation, QStringLiteral("restoreMessages"));
    // The restore call hands the account's full address to the service as its text.
    EXPECT_EQ(service->calls().last().text, credentials->email);
    EXPECT_EQ(shownUids(), QList<qint64> { 1 });
    EXPECT_EQ(count(QStringLiteral("readMessage")), 0) << "a long press opens nothing";
}

// Follows four intents: one refused at once, a delete that is declined, a restore queued behind
// it, and a restore from an outdated mailbox. Each names a folder, uid and validity and carries an
// identity built from the same three values.
TEST_F(MailPageTest, AssistantIntentsAreCheckedAgainAndTakenOneAfterAnother)
{
    fill(MailFolder::inbox, 3);
    fill(MailFolder::trash, 3);
    open(1000);
    const auto identity = [](const QString& folder, qint64 uid, qint64 validity) {
        return AssistantActionRuntime::mailIdentity(folder, uid, validity);
    };

    // A restore that names the inbox is refused before anything is read or asked.
    intents.setPendingIntent(
        { AssistantMailIntentKind::restore, MailFolder::inbox, 2, 7, identity(QStringLiteral("inbox"), 2, 7) });
    ASSERT_TRUE(waitUntil([&] { return !toastText().isEmpty(); }));
    EXPECT_EQ(toastText(), QStringLiteral("邮件操作引用无效，请重新询问Mirel。"));
    EXPECT_FALSE(find(QStringLiteral("mail-confirm-action")));
    EXPECT_EQ(count(QStringLiteral("readMessage")), 0);

    // A delete asks about the re-read message; a second intent waits until the first is done.
    intents.setPendingIntent(
        { AssistantMailIntentKind::deleteMail, MailFolder::inbox, 2, 7, identity(QStringLiteral("inbox"), 2, 7) });
    auto* question = qobject_cast<OrvuText*>(shown(QStringLiteral("mail-confirm-text")));
    ASSERT_TRUE(question);
    // The quoted subject comes from the message read for this intent, which is why one readMessage
    // is on record while the question is open.
    EXPECT_EQ(question->text(), QStringLiteral("删除“Notice 2”？"));
    EXPECT_EQ(find<OrvuText>(QStringLiteral("mail-confirm-title"))->text(), QStringLiteral("确认删除邮件"));
    intents.setPendingIntent(
        { AssistantMailIntentKind::restore, MailFolder::trash, 3, 10, identity(QStringLiteral("trash"), 3, 10) });
    spin(30ms);
    // Still 1 although the second intent is set: it must not even read its message while the first
    // question is unanswered.
    EXPECT_EQ(count(QStringLiteral("readMessage")), 1);
    answerDialog(false);
    EXPECT_EQ(count(QStringLiteral("deleteMessages")), 0) << "declined";

    // answerDialog has waited for the first dialog to be destroyed, so this title belongs to the
    // queued intent. It appears without another trigger, and the page has moved to the trash by
    // itself.
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("mail-confirm-title")) != nullptr; }));
    EXPECT_EQ(find<OrvuText>(QStringLiteral("mail-confirm-title"))->text(), QStringLiteral("确认恢复邮件"));
    EXPECT_EQ(page->state().currentFolder, MailFolder::trash);
    answerDialog(true);
    ASSERT_TRUE(waitUntil([&] { return toastText() == QStringLiteral("邮件已恢复。"); }));
    const QList<ScriptedMailService::Call>& calls = service->calls();
    auto restore = std::find_if(calls.begin(), calls.end(),
        [](const ScriptedMailService::Call& c) { return c.operation == QStringLiteral("restoreMessages"); });
    ASSERT_NE(restore, calls.end());
    EXPECT_EQ(restore->uids, QList<qint64> { 3 });
    EXPECT_EQ(restore->uidValidity, std::optional<qint64>(10));
    // Waits for both flags, because the folder is read again after the restore and that call must
    // be recorded before the last one is checked.
    ASSERT_TRUE(waitUntil([&] { return !page->state().loading && !page->state().intentBusy; }));
    EXPECT_EQ(calls.last().operation, QStringLiteral("fetchFolder")) << "the folder is read again";

    // A mailbox rebuilt since the assistant saw it.
    intents.setPendingIntent(
        { AssistantMailIntentKind::restore, MailFolder::trash, 3, 9, identity(QStringLiteral("trash"), 3, 9) });
    EXPECT_TRUE(waitUntil([&] { return toastText() == QStringLiteral("邮箱内容已更新，请重新询问Mirel。"); }))
        << toastText().toStdString();
}

// Uses a real controller with one stored item behind a gated coordinator. The item's message has
// uid 4 while the inbox lists just 1 and 2, so opening it cannot depend on the visible list.
TEST_F(MailPageTest, TheRadarWaitsForItsControllerThenOpensAndAnswersItsMessages)
{
    auto preferences = std::make_shared<InMemoryPreferences>();
    auto store = std::make_shared<SharedPreferencesMailRadarStore>(preferences);
    // Consent and the item are saved before initialize runs, so that the controller finds both in
    // the store when it starts.
    await(store->grantConsent(QStringLiteral("alice")));
    MailRadarItem stored;
    // The key is made from validity and uid, the same pair stored in the fields below. The card
    // and reply button are found by this key later.
    stored.key = MailRadarItem::keyFor(boxes[MailFolder::inbox].uidValidity, 4);
    stored.uid = 4;
    stored.mailboxUidValidity = boxes[MailFolder::inbox].uidValidity;
    stored.subject = QStringLiteral("Notice 4");
    stored.sender = QStringLiteral("Teacher <teacher@orvu.edu>");
    stored.receivedAt = MailRadarTime::fromDateTime(kNow.addSecs(-3600));
    stored.analyzedAt = stored.receivedAt;
    stored.summaryZh = QStringLiteral("请按时提交作业。");
    await(store->save(QStringLiteral("alice"), { stored }));
    QuietRadar radar(service.get(), store);
    await(radar.initialize());
    GatedRadar coordinator;
    coordinator.held = &radar;
    fill(MailFolder::inbox, 2);
    open(1000, &coordinator);

    // Selected before the coordinator has the controller: a progress indicator in place of the list.
    click(shown(QStringLiteral("mail-desktop-radar-tile")));
    ASSERT_TRUE(shown(QStringLiteral("mail-radar-loading")));
    EXPECT_FALSE(find(QStringLiteral("mail-radar-view")));
    // The row exists but is hidden: the loading view covers the list's place without tearing the
    // list down.
    EXPECT_FALSE(find(QStringLiteral("mail-desktop-row-1"))->isVisible());
    coordinator.release();
    ASSERT_TRUE(shown(QStringLiteral("mail-radar-view")));
    EXPECT_FALSE(find(QStringLiteral("mail-radar-loading")));

    // "查看原始邮件" in the item's sheet: the detail page of the item's message.
    click(shown(QStringLiteral("mail-radar-card-") + stored.key));
    click(shown(QStringLiteral("mail-radar-open-message")));
    MailDetailPage* detail = nullptr;
    // Waits for the loaded message and not just for the page, since the route opens before its
    // message has been read.
    ASSERT_TRUE(waitUntil([&] {
        detail = qobject_cast<MailDetailPage*>(window.currentPage());
        return detail && detail->detail();
    }));
    EXPECT_EQ(detail->detail()->uid, 4);
    EXPECT_EQ(detail->detail()->folder, MailFolder::inbox);
    // Opened from the radar, the message has no list to step through, so there is no next one.
    EXPECT_FALSE(detail->findChild<QPushButton*>(QStringLiteral("mail-detail-next"))->isEnabled());
    window.popRoute(detail);
    ASSERT_TRUE(waitUntil([&] { return window.currentPage() == page; }));

    // "回复邮件": the compose page answering the loaded message.
    click(shown(QStringLiteral("mail-radar-card-") + stored.key));
    click(shown(QStringLiteral("mail-radar-reply-") + stored.key));
    ComposeMailPage* compose = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (compose = qobject_cast<ComposeMailPage*>(window.currentPage())); }));
    EXPECT_EQ(compose->composeData().subject, QStringLiteral("Re: Notice 4"));
    EXPECT_EQ(compose->composeData().to, QStringLiteral("teacher@orvu.edu"));
}

// With no account to read with, opening an item must end quietly: no new route and no call to the
// service.
TEST_F(MailPageTest, WithoutCredentialsARadarItemOpensNothing)
{
    credentials.reset();
    open(1000);
    MailRadarItem item;
    item.key = MailRadarItem::keyFor(7, 1);
    item.uid = 1;
    item.mailboxUidValidity = 7;
    await(page->_openRadarMessage(item));
    spin(30ms);
    EXPECT_EQ(window.currentPage(), page);
    EXPECT_EQ(count(QStringLiteral("readMessage")), 0);
}

// Checks the two sources of the assistant's summaries: the list on screen, and a loader that adds
// the drafts. Both stop at 24 entries, though 30 inbox messages and 15 drafts exist.
TEST_F(MailPageTest, TheSummaryLoaderPutsDraftsFirstAndFallsBackToTheList)
{
    fill(MailFolder::inbox, 30);
    fill(MailFolder::drafts, 15);
    boxes[MailFolder::inbox].messages[0].sender = QStringLiteral("  教务处   Office <JWC@orvu.edu>  ");
    boxes[MailFolder::inbox].messages[0].preview = QStringLiteral("第一行\n\n 第二行");
    open(1000);
    const QList<AssistantMailSummaryContext> visible = page->_assistantMailSummaries();
    ASSERT_EQ(visible.size(), 24);
    // Runs of spaces inside the name shrink to one and the ends are trimmed, the address is
    // lowered, and line breaks in the preview become single spaces.
    EXPECT_EQ(visible[0].senderName, QStringLiteral("教务处 Office"));
    EXPECT_EQ(visible[0].senderEmail, QStringLiteral("jwc@orvu.edu"));
    EXPECT_EQ(visible[0].preview, QStringLiteral("第一行 第二行"));
    EXPECT_EQ(visible[0].folder, QStringLiteral("inbox"));

    const QList<AssistantMailSummaryContext> loaded = await(page->_loadAssistantMailSummaries());
    ASSERT_EQ(loaded.size(), 24);
    // Drafts take at most half of the 24 places: 12 of the 15 are used, and the inbox fills the
    // other 12 starting from uid 1.
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(loaded[i].folder, QStringLiteral("drafts"));
    }
    EXPECT_EQ(loaded[12].folder, QStringLiteral("inbox"));
    EXPECT_EQ(loaded[12].uid, 1);
    EXPECT_EQ(service->calls().last().folder, MailFolder::drafts);
    EXPECT_EQ(service->calls().last().page, 1);

    // The next folder read fails, and the loader then returns the same entries as the on-screen
    // list instead of failing or coming back empty.
    service->failNext(
        QStringLiteral("fetchFolder"), MailServiceException(QStringLiteral("邮箱加载失败，请稍后重试。")));
    const QList<AssistantMailSummaryContext> fallback = await(page->_loadAssistantMailSummaries());
    EXPECT_EQ(fallback, visible);
}

// The scope is installed on the window before the page opens, so the page can find the coordinator
// and register. The snapshot gives the 3 inbox rows, the loader 1 draft plus those 3.
TEST_F(MailPageTest, TheAssistantReadsTheSummariesThroughItsCoordinatorWhileThePageLives)
{
    fill(MailFolder::inbox, 3);
    fill(MailFolder::drafts, 1);
    AssistantContextCoordinator coordinator;
    AssistantContextScope::install(&window, &coordinator, nullptr);
    open(1000);
    ASSERT_TRUE(waitUntil([&] { return coordinator.contributions().size() == 1; }));
    EXPECT_EQ(coordinator.snapshot().mailSummaries.size(), 3);
    const QList<AssistantMailSummaryContext> loaded = await(coordinator.loadMailSummaries());
    ASSERT_EQ(loaded.size(), 4);
    EXPECT_EQ(loaded[0].folder, QStringLiteral("drafts"));
    // Replacing the root page ends its contribution, which happens here before the local
    // coordinator goes out of scope.
    window.setRootPage(new QWidget);
    ASSERT_TRUE(waitUntil([&] { return coordinator.contributions().isEmpty(); }));
}

// The detail page steps through the list as it was when the first message opened. That list was 1,
// 2, 3, so from 2 the next is 3 even after a refresh has cut the folder down to one message.
TEST_F(MailPageTest, NeighbourNavigationStaysInsideTheListTakenWhenTheFirstMessageOpened)
{
    fill(MailFolder::inbox, 3, false);
    open(1000);
    click(find(QStringLiteral("mail-desktop-row-2")));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<MailDetailPage*>(window.currentPage()); }));
    // Index 1 is uid 2. It turns seen in the page's own snapshot without a reload, and its
    // neighbour stays unread.
    EXPECT_TRUE(page->state().snapshot->messages[1].isSeen) << "seen locally";
    EXPECT_FALSE(page->state().snapshot->messages[2].isSeen);

    // The list changes underneath; the detail's neighbours do not.
    fill(MailFolder::inbox, 1);
    await(page->_refreshFolder());
    ASSERT_EQ(page->state().visibleMessages().size(), 1);
    auto* next = find<QPushButton>(QStringLiteral("mail-detail-next"));
    ASSERT_TRUE(next);
    ASSERT_TRUE(next->isEnabled());
    click(next);
    MailDetailPage* detail = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        detail = qobject_cast<MailDetailPage*>(window.currentPage());
        return detail && detail->detail() && detail->detail()->uid == 3;
    }));
    EXPECT_EQ(window.depth(), 1) << "the route was replaced";
    // uid 3 is the last entry of the kept list, so stepping ends here while the way back stays
    // open.
    EXPECT_FALSE(detail->findChild<QPushButton*>(QStringLiteral("mail-detail-next"))->isEnabled());
    EXPECT_TRUE(detail->findChild<QPushButton*>(QStringLiteral("mail-detail-previous"))->isEnabled());
}

// A message opens from the keyboard too: a row takes the focus from Tab and opens on Enter or Space.
TEST_F(MailPageTest, ARowReachedWithTheKeyboardOpensOnEnterOrSpace)
{
    fill(MailFolder::inbox, 2, false);
    struct Case {
        int width;
        const char* row;
        Qt::Key key;
    };
    for (const Case& c :
        { Case { 1000, "mail-desktop-row-1", Qt::Key_Return }, Case { 600, "mail-row-1", Qt::Key_Space } }) {
        SCOPED_TRACE(c.row);
        open(c.width);
        QWidget* row = shown(QLatin1String(c.row));
        ASSERT_TRUE(row);
        EXPECT_TRUE(row->focusPolicy() & Qt::TabFocus);
        row->setFocus(Qt::TabFocusReason);
        // Without the focus the key would still reach the row, as keyClick sends it there
        // directly, so the focus itself has to be checked first.
        ASSERT_TRUE(row->hasFocus());
        spin(30ms);
        EXPECT_TRUE(window.grab().save(
            screenshotPath(QStringLiteral("mail"), QStringLiteral("mail-row-focused-%1").arg(c.width))));
        QTest::keyClick(row, c.key);
        ASSERT_TRUE(waitUntil([&] { return qobject_cast<MailDetailPage*>(window.currentPage()); }));
        window.pop();
        ASSERT_TRUE(waitUntil([&] { return window.currentPage() == page; }));
        // Drops this case's page, so that the next lookup cannot find a row from the old layout.
        window.setRootPage(new QWidget);
    }
}

// Rows and controls are rebuilt as the list changes, and the keyboard focus must not get lost on
// the way. Three situations are tried: paging in with Tab, selecting with Space, and pressing the
// load-more button.
TEST_F(MailPageTest, TheKeyboardFocusStaysInTheListWhenItChanges)
{
    fill(MailFolder::inbox, 30, false);
    // Compares by object name and not by pointer, so a control rebuilt under the same name counts
    // as keeping the focus. Empty when nothing has it.
    const auto focusedKey = [] {
        QWidget* focused = QApplication::focusWidget();
        return focused ? focused->objectName() : QString();
    };

    // Tabbing down the rows loads the next page on the way; the Tab goes on into it.
    open(1000);
    shown(QStringLiteral("mail-desktop-row-1"))->setFocus(Qt::TabFocusReason);
    // Row 27 exists only once the second page is in, so reaching it proves that tabbing loaded it.
    // The limit of 60 steps ends the loop if the focus goes round in circles.
    for (int i = 0; i < 60 && focusedKey() != QStringLiteral("mail-desktop-row-27"); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // A control outside the desktop list, the load-more button included, has another prefix,
        // so the test stops at the step where the focus strays.
        ASSERT_TRUE(focusedKey().startsWith(QStringLiteral("mail-desktop-"))) << focusedKey().toStdString();
    }
    EXPECT_EQ(focusedKey(), QStringLiteral("mail-desktop-row-27"));
    EXPECT_EQ(page->state().visibleMessages().size(), 30);

    // Space on a row's check box, and on a tile in multi-select, keeps that control focused.
    struct Case {
        int width;
        const char* key;
    };
    for (const Case& c : { Case { 1000, "mail-desktop-check-2" }, Case { 600, "mail-row-2" } }) {
        SCOPED_TRACE(c.key);
        window.setRootPage(new QWidget);
        open(c.width);
        // The compact list has no check boxes, so its tiles toggle the selection only in
        // multi-select mode.
        if (c.width < 880) {
            page->_toggleMultiSelect();
        }
        shown(QLatin1String(c.key))->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        ASSERT_TRUE(waitUntil([&] { return page->state().selection == QSet<qint64> { 2 }; }));
        EXPECT_EQ(focusedKey(), QLatin1String(c.key));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        ASSERT_TRUE(waitUntil([&] { return page->state().selection.isEmpty(); }));
        EXPECT_EQ(focusedKey(), QLatin1String(c.key));
    }

    // "加载更多" pressed from the keyboard: the focus waits on the last row, then moves to the first new one.
    window.setRootPage(new QWidget);
    open(600);
    // Set after open, so that it holds back the second page and not the first load. The 100 ms
    // leave time to look at the state in between.
    service->delayNext(QStringLiteral("fetchFolder"), 100ms);
    shown(QStringLiteral("mail-load-more"))->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(focusedKey(), QStringLiteral("mail-load-more"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(page->state().loadingMore);
    // The pressed button cannot keep the focus while loading, so it goes to row 25, the last of
    // the first page. Once the next five rows arrive it moves on to row 26, the first of them.
    EXPECT_EQ(focusedKey(), QStringLiteral("mail-row-25"));
    ASSERT_TRUE(waitUntil([&] { return !page->state().loadingMore; }));
    EXPECT_EQ(page->state().visibleMessages().size(), 30);
    EXPECT_EQ(focusedKey(), QStringLiteral("mail-row-26"));
}

// A draft opens for editing instead of reading. The delayed read keeps the row's spinner up long
// enough to be seen, and openingUid is cleared once the compose page is there.
TEST_F(MailPageTest, DraftsOpenInTheComposePageWithARowSpinner)
{
    fill(MailFolder::drafts, 2);
    open(1000);
    page->_selectFolder(MailFolder::drafts);
    ASSERT_TRUE(
        waitUntil([&] { return page->state().snapshot && page->state().snapshot->folder == MailFolder::drafts; }));
    service->delayNext(QStringLiteral("readMessage"), 100ms);
    click(shown(QStringLiteral("mail-desktop-row-1")));
    ASSERT_TRUE(shown(QStringLiteral("mail-desktop-spinner-1")));
    EXPECT_EQ(page->state().openingUid, std::optional<qint64>(1));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ComposeMailPage*>(window.currentPage()); }));
    EXPECT_FALSE(page->state().openingUid);
    // Taken while the compose page is open, so that the one extra read counted below can only come
    // from closing it.
    const int fetches = count(QStringLiteral("fetchFolder"));
    window.popRoute(window.currentPage());
    ASSERT_TRUE(waitUntil([&] { return count(QStringLiteral("fetchFolder")) == fetches + 1; }))
        << "the drafts are read again after the compose page closes";
}

// Tests both sides of the limit: 879 pixels is still compact, 880 is desktop, and resizing an open
// page is enough to switch. The compact menu puts drafts before sent, the desktop column sent
// before drafts.
TEST_F(MailPageTest, LayoutsSplitAt880AndOrderTheirFoldersDifferently)
{
    fill(MailFolder::inbox, 2);
    open(879);
    EXPECT_FALSE(page->isDesktopLayout());
    EXPECT_TRUE(shown(QStringLiteral("mail-compact-top-bar")));
    click(shown(QStringLiteral("mail-folder-menu-button")));
    QMenu* menu = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (menu = window.findChild<QMenu*>(QStringLiteral("mail-folder-menu"))); }));
    QStringList items;
    for (QAction* action : menu->actions()) {
        items.append(action->text());
    }
    EXPECT_EQ(items, (QStringList { "收件箱", "草稿箱", "已发送", "已删除" }));
    menu->close();

    window.resize(880, 760);
    ASSERT_TRUE(waitUntil([&] { return page->isDesktopLayout(); }));
    EXPECT_TRUE(shown(QStringLiteral("mail-desktop-workspace")));
    EXPECT_FALSE(find(QStringLiteral("mail-compact-top-bar"))->isVisible());
    // Increasing y positions mean that the buttons stand below each other in the order of the
    // keys.
    QList<int> tops;
    for (const char* key : { "inbox", "sent", "drafts", "trash" }) {
        tops.append(find(QStringLiteral("mail-desktop-folder-") + QString::fromLatin1(key))->y());
    }
    EXPECT_TRUE(std::is_sorted(tops.begin(), tops.end())) << "inbox, sent, drafts, trash";
    EXPECT_EQ(find<QPushButton>(QStringLiteral("mail-desktop-folder-inbox"))->text(), QStringLiteral("收件箱    2"));
}

// The small icon buttons keep their size and sit centred in the rows they share with an input.
TEST_F(MailPageTest, TheIconButtonsSitCentredInsideTheirRows)
{
    fill(MailFolder::inbox, 2);
    open(600);
    QTest::keyClicks(find<QLineEdit>(QStringLiteral("mail-search-input")), QStringLiteral("exam"));
    click(shown(QStringLiteral("mail-scope-from")));
    // Both fields need text, as their clear buttons are looked for below. The manual timers stand
    // still, so no search starts in between.
    QTest::keyClicks(find<QLineEdit>(QStringLiteral("mail-sender-input")), QStringLiteral("zhang"));
    struct Case {
        const char* button;
        const char* row; // the input the button sits beside
        const char* frame; // what must hold the button whole
    };
    const Case cases[] = {
        { "mail-compose-action", "mail-search-control", "mail-compact-top-bar" },
        { "mail-search-clear", "mail-search-input", "mail-search-control" },
        { "mail-sender-input-clear", "mail-sender-input", "mail-scope-area" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        QWidget* button = shown(QLatin1String(c.button));
        ASSERT_TRUE(button);
        QWidget* row = find(QLatin1String(c.row));
        QWidget* frame = find(QLatin1String(c.frame));
        EXPECT_EQ(button->size(), QSize(32, 32));
        // The button's rectangle in the frame's own coordinates, so contains also fails when a
        // single edge is cut off.
        const QRect inFrame(button->mapTo(frame, QPoint(0, 0)), button->size());
        EXPECT_TRUE(frame->rect().contains(inFrame));
        const int buttonMiddle = button->mapTo(&window, button->rect().center()).y();
        const int rowMiddle = row->mapTo(&window, row->rect().center()).y();
        // Centres are whole pixels, so one pixel of difference is allowed: a 32-pixel height has
        // its middle at 15, a 33-pixel height at 16.
        EXPECT_LE(std::abs(buttonMiddle - rowMiddle), 1);
    }
}

// The partial state comes from picking some of the rows. A click on the box goes to checked from
// both the unchecked and the partial state, and to unchecked only when everything was selected.
TEST_F(MailPageTest, UnreadOnlyWithNothingUnreadAndTheSelectAllBox)
{
    fill(MailFolder::inbox, 3);
    open(1000);
    auto* all = find<QCheckBox>(QStringLiteral("mail-desktop-select-all"));
    EXPECT_EQ(all->checkState(), Qt::Unchecked);
    click(all);
    EXPECT_EQ(all->checkState(), Qt::Checked);
    EXPECT_EQ(page->state().selection.size(), 3);
    click(shown(QStringLiteral("mail-desktop-check-1")));
    EXPECT_EQ(all->checkState(), Qt::PartiallyChecked);
    click(all);
    EXPECT_EQ(all->checkState(), Qt::Checked);
    click(all);
    EXPECT_EQ(all->checkState(), Qt::Unchecked);
    EXPECT_TRUE(page->state().selection.isEmpty());

    click(shown(QStringLiteral("mail-desktop-unread")));
    EXPECT_TRUE(page->state().unreadOnly);
    // All three messages are seen, so the filter leaves no rows. The page then names the filter as
    // the reason, and the select-all box has nothing to act on.
    QWidget* empty = shown(QStringLiteral("mail-empty-list"));
    ASSERT_TRUE(empty);
    QStringList texts;
    for (OrvuText* text : empty->findChildren<OrvuText*>()) {
        texts.append(text->text());
    }
    EXPECT_EQ(texts, (QStringList { "没有匹配的邮件", "当前没有未读邮件。" }));
    EXPECT_FALSE(all->isEnabled());
}

// Refreshes twice, by a pull and by F5, and counts one more folder read for each. The drag starts
// on a row, so it must not be taken for a long press there.
TEST_F(MailPageTest, PullingAndF5RefreshTheFolder)
{
    fill(MailFolder::inbox, 2);
    open(600);
    auto* pull = find<OrvuPullToRefresh>(QStringLiteral("mail-refresh-indicator"));
    ASSERT_TRUE(pull);
    QWidget* row = shown(QStringLiteral("mail-row-1"));
    ASSERT_TRUE(row);
    const QPoint start = row->rect().center();
    const int distance = OrvuPullToRefresh::kPullDistance + 20;
    QTest::mousePress(row, Qt::LeftButton, {}, start);
    // Moves in four steps, as a drag would. Multiplying before dividing makes the last step land
    // exactly on the full distance, even if that is not divisible by 4.
    for (int step = 1; step <= 4; ++step) {
        QTest::mouseMove(row, start + QPoint(0, distance * step / 4));
    }
    QTest::mouseRelease(row, Qt::LeftButton, {}, start + QPoint(0, distance));
    ASSERT_TRUE(waitUntil([&] { return count(QStringLiteral("fetchFolder")) == 2 && !page->state().loading; }));

    page->setFocus();
    QTest::keyClick(page, Qt::Key_F5);
    ASSERT_TRUE(waitUntil([&] { return count(QStringLiteral("fetchFolder")) == 3 && !page->state().loading; }));
    EXPECT_FALSE(page->state().multiSelectMode) << "a pull is no long press";
}

// Needs no page or service, since these helpers work on their arguments alone. The current time is
// passed in, which keeps the results the same on any day.
TEST(MailPageHelpersTest, TextLimitsSenderPartsAndRowTimes)
{
    // "😀" is a surrogate pair: a limit inside it keeps neither half.
    EXPECT_EQ(_limitAssistantText(QStringLiteral("  a \n\t b  "), 10), QStringLiteral("a b"));
    EXPECT_EQ(_limitAssistantText(QStringLiteral("ab😀cd"), 3), QStringLiteral("ab"));
    EXPECT_EQ(_limitAssistantText(QStringLiteral("ab😀cd"), 4), QStringLiteral("ab😀"));
    EXPECT_EQ(_limitAssistantText(QStringLiteral("甲\u3000乙"), 10), QStringLiteral("甲 乙"));

    struct Sender {
        QString text, name, address;
    };
    // With angle brackets the name is the text before them, empty if there is none. A bare address
    // is cut out of the text, and the spaces on both sides of it stay, hence the double space.
    for (const Sender& s : QList<Sender> {
             { "张老师 <Zhang@ORVU.edu>", "张老师", "zhang@orvu.edu" },
             { "<office@orvu.edu>", "", "office@orvu.edu" },
             { "notice Office@Orvu.edu today", "notice  today", "office@orvu.edu" },
             { "教务处", "教务处", "" },
         }) {
        const auto [name, address] = _assistantSenderParts(s.text);
        EXPECT_EQ(name, s.name) << s.text.toStdString();
        EXPECT_EQ(address, s.address) << s.text.toStdString();
    }

    struct Time {
        QDateTime at;
        QString text;
    };
    // Calendar days decide, not elapsed hours: 23:59 the day before is just over 15 hours before
    // kNow, yet it reads as yesterday. Older dates show month and day without the year, so a
    // message from a year ago reads 12-31.
    for (const Time& t : QList<Time> {
             { QDateTime(QDate(2026, 12, 31), QTime(0, 5)), "00:05" },
             { QDateTime(QDate(2026, 12, 30), QTime(23, 59)), "昨天" },
             { QDateTime(QDate(2026, 12, 29), QTime(12, 0)), "12-29" },
             { QDateTime(QDate(2025, 12, 31), QTime(12, 0)), "12-31" },
         }) {
        EXPECT_EQ(mailRowTimeText(t.at, kNow), t.text) << t.at.toString().toStdString();
    }
    EXPECT_EQ(mailRowTimeText(std::nullopt, kNow), QString());
}

// Saves pictures of the page in its main states. Apart from the saving itself it checks little, so
// the states have to be set up in the right order.
TEST_F(MailPageTest, Screenshots)
{
    fill(MailFolder::inbox, 6, false);
    boxes[MailFolder::inbox].messages[1].isSeen = true;
    boxes[MailFolder::inbox].messages[2].hasAttachments = true;
    boxes[MailFolder::inbox].messages[0].subject = QStringLiteral("期末考试安排与座位表");
    boxes[MailFolder::inbox].messages[0].sender = QStringLiteral("教务处 <jwc@orvu.edu>");
    boxes[MailFolder::inbox].messages[1].preview = QStringLiteral("同学们好，本周五下午的讲座改到图书馆报告厅。");
    boxes[MailFolder::inbox].messages[3].hasHtml = true;
    const auto save = [this](const QString& name) {
        // Lets pending layout and painting finish before the window is grabbed.
        spin(80ms);
        EXPECT_TRUE(window.grab().save(screenshotPath(QStringLiteral("mail"), name)));
    };
    for (const bool dark : { false, true }) {
        OrvuTheme::install(&window, std::make_shared<OrvuThemeData>(dark ? AppTheme::dark() : AppTheme::light()));
        const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        open(1100);
        save(QStringLiteral("mail-page-desktop") + suffix);
        window.resize(600, 800);
        spin(50ms);
        save(QStringLiteral("mail-page-compact") + suffix);
        window.setRootPage(new QWidget);
    }
    OrvuTheme::install(&window, std::make_shared<OrvuThemeData>(AppTheme::light()));
    open(600);
    page->_toggleMultiSelect();
    page->_toggleSelectMessage(2);
    save(QStringLiteral("mail-page-multi-select"));
    page->_toggleMultiSelect();
    QTest::keyClicks(find<QLineEdit>(QStringLiteral("mail-search-input")), QStringLiteral("exam"));
    click(shown(QStringLiteral("mail-scope-from")));
    save(QStringLiteral("mail-page-scope-area"));

    // Set before the page is built, so that its first load is the one held back. The 400 ms
    // outlast the 80 ms pause in save, which leaves the loading state on the picture.
    service->delayNext(QStringLiteral("fetchFolder"), 400ms);
    window.setRootPage(new QWidget);
    // Built by hand because open returns only after loading has ended, when there would be no
    // loading state left to show.
    MailPageOptions options;
    options.createMailService = [this] { return service; };
    options.createAvatarService = [] { return std::make_shared<NoPortraits>(); };
    options.loadCredentials = [this]() -> QCoro::Task<std::optional<MailAccessCredentials>> {
        co_return std::optional<MailAccessCredentials>(credentials);
    };
    options.timers = timers.factory();
    page = new MailPage(nullptr, &intents, nullptr, &noRadar, std::move(options));
    window.setRootPage(page);
    save(QStringLiteral("mail-page-loading"));
    // The held load is waited out, so that it does not run into the pages opened next.
    ASSERT_TRUE(waitUntil([&] { return !page->state().loading; }));

    // Without an account the page ends in its error state. The same empty inbox with the account
    // restored then gives the plain empty state.
    credentials.reset();
    fill(MailFolder::inbox, 0);
    open(1000);
    save(QStringLiteral("mail-page-error"));
    credentials = MailAccessCredentials::fromUserId(QStringLiteral("alice"), QStringLiteral("pw"));
    open(1000);
    save(QStringLiteral("mail-page-empty"));
}

} // namespace
} // namespace orvu::test
