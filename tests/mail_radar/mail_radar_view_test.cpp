/*
 * Exercises the mail radar screen by clicking, dragging and reading its widgets, found by object
 * name, over a real controller. RadarRig supplies the world around it: a scripted mailbox and
 * analyser, preferences in memory, a fixed clock and a delay moved by hand. A test first seeds the
 * store, then opens the view, which creates and initialises the controller if there is none yet,
 * so later seeds would miss that first load. Widget changes arrive through the event loop, so
 * tests poll with waitUntil or spin briefly before they read. The status wording is also checked
 * as a plain function of its facts, without widgets, and the last test saves pictures in both
 * themes.
 */
#include "widgets/mail_radar_view.h"

#include "assistant/ai_assistant_controller_test_support.h"
#include "scripted_mail_radar_analyzer.h"
#include "services/assistant/ai_assistant_exceptions.h"
#include "state/mail_radar/mail_radar_controller.h"
#include "theme/app_theme.h"
#include "theme/orvu_theme.h"
#include "widgets/mail_radar_view_parts.h"
#include "widgets/orvu_modal_frame.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_pull_to_refresh.h"
#include "widgets/orvu_surface_card.h"
#include "widgets/orvu_switch.h"
#include "widgets/orvu_text.h"
#include "widgets/orvu_toast.h"

#include "fakes/scripted_mail_service.h"
#include "manual_delay.h"
#include "support/async_test.h"
#include "support/in_memory_preferences.h"
#include "support/qt_printers.h"
#include "support/scoped_time_zone.h"
#include "support/screenshots.h"

#include <QInputMethodEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace orvu {
namespace {

using namespace std::chrono_literals;
using test::await;
using test::spin;
using test::waitUntil;

// The store is seeded under this account and the controller is created for it; the two must agree
// or the seeded items would not be found.
const QString account = QStringLiteral("s2301");
// One instant serves both the controller's clock and the ages in the seeds, so "one hour ago"
// means the same to the data and to the code under test.
const Instant now = test::radarNow;

// The defaults describe an analysed, read, open notice of normal priority that came in an hour
// ago, so a test names just what it cares about. Designated initialisers must follow the order of
// declaration: a new field put in the middle has to be written in that place by the seeds that use
// it.
struct Seed {
    qint64 uid = 0;
    MailRadarPriority priority = MailRadarPriority::normal;
    MailRadarCategory category = MailRadarCategory::notice;
    bool completed = false;
    bool recall = false;
    bool pending = false;
    bool unread = false;
    int hoursAgo = 1;
    // Optional, so that leaving it out differs from a blank subject: unset becomes "邮件 1" for uid
    // 1, while two spaces are stored as two spaces.
    std::optional<QString> subject {};
    QStringList memories {};
    QString deadline {};
};

// Turns a seed into a stored item. Its key joins the mailbox validity and the uid, so uid 5
// becomes "9_5", and that key is what the tests look for in widget names.
MailRadarItem seeded(const Seed& s)
{
    MailRadarItem item;
    item.key = MailRadarItem::keyFor(9, s.uid);
    item.uid = s.uid;
    // The same 9 is reported by the scripted folder and by message reads. A stored item and a
    // listed message with equal uids therefore count as one mail and are not analysed twice.
    item.mailboxUidValidity = 9;
    item.subject = s.subject.value_or(QStringLiteral("邮件 %1").arg(s.uid));
    item.sender = QStringLiteral("教务处 <jw@orvu.test>");
    item.receivedAt = MailRadarTime::utc(now - std::chrono::hours(s.hoursAgo));
    item.analyzedAt = item.receivedAt;
    item.summaryZh = QStringLiteral("摘要 %1").arg(s.uid);
    item.priority = s.priority;
    item.category = s.category;
    item.senderRole = MailRadarSenderRole::teacher;
    item.completed = s.completed;
    item.isRecallNotice = s.recall;
    item.analysisPending = s.pending;
    item.isUnread = s.unread;
    item.deadlineText = s.deadline;
    for (const QString& content : s.memories) {
        AssistantMemorySuggestion suggestion;
        suggestion.content = content;
        suggestion.memoryType = QStringLiteral("episodic");
        // The suggestion points back to its mail; a saved memory is later expected to carry this
        // key as its source.
        suggestion.sourceId = item.key;
        item.memorySuggestions.append(suggestion);
    }
    return item;
}

// The radar of one account over the scripted mailbox and analyser, with stores in memory, and a
// navigator holding the view (for its modals and toasts).
struct RadarRig {
    RadarRig()
    {
        // Answers a folder listing with pages of 50 counted from 1: page 2 starts at index 50, and
        // a page past the end comes back empty. The lambda holds this rig's address and reads
        // inbox and total at call time, so a test can change them between scans.
        mail.onFetchFolder = [this](const test::ScriptedMailService::Call& call) {
            MailFolderSnapshot snapshot;
            // A test can claim more mail than it lists, as with 120 messages in the box and 50 in
            // the inbox list.
            snapshot.totalMessages = total >= 0 ? total : qint64(inbox.size());
            snapshot.mailboxUidValidity = 9;
            snapshot.messages = inbox.mid(qsizetype(call.page - 1) * 50, 50);
            return snapshot;
        };
        mail.onReadMessage = [](const test::ScriptedMailService::Call& call) {
            MailMessageDetail detail;
            // Echoes the requested uid, so a read succeeds for whatever mail is asked for; with no
            // uid in the call, value(0) yields a default one instead of reading out of bounds.
            detail.uid = call.uids.value(0);
            detail.mailboxUidValidity = 9;
            detail.subject = QStringLiteral("邮件 %1").arg(detail.uid);
            return detail;
        };
        // A fixed size keeps the layout the same from run to run. The long list test depends on
        // the height, since it bounds how many cards may be built.
        navigator.resize(760, 900);
    }

    ~RadarRig()
    {
        // An analysis may still be waiting at the gate; opening it lets that work finish before
        // the objects it uses go away.
        if (analyzer->gate) {
            analyzer->gate->complete(true);
        }
        // The view was given a bare pointer to the controller, so it goes first. The QPointer is
        // null if the view has already been deleted elsewhere, and deleting null does nothing.
        delete view;
        if (controller) {
            controller->dispose();
        }
        // Gives work still queued in the event loop a chance to run while the members are alive.
        spin(20ms);
    }

    // Writes the items and, unless told otherwise, consent and the enabled switch as well. Passing
    // false leaves the account without consent, which leads to the consent card instead of the
    // list.
    void seed(const QList<Seed>& seeds, bool consent = true)
    {
        QList<MailRadarItem> items;
        for (const Seed& s : seeds) {
            items.append(seeded(s));
        }
        await(store->save(account, items));
        if (consent) {
            await(store->grantConsent(account));
            await(store->setEnabled(account, true));
        }
    }

    // With initialize false the controller exists but has loaded nothing, which is the state in
    // which the view shows its loading placeholder.
    void makeController(bool initialize = true)
    {
        MailRadarControllerOptions options;
        options.store = store;
        options.clock = clock;
        options.delay = delay;
        controller = std::make_unique<MailRadarController>(analyzer,
            MailAccessCredentials { account, QStringLiteral("s2301@orvu.test"), QStringLiteral("pw") }, &mail, nullptr,
            account, options);
        if (initialize) {
            await(controller->initialize());
        }
    }

    // Shows the view in the navigator, in the light theme unless dark is set. A controller made
    // beforehand is kept, and the initialize argument then has no effect.
    MailRadarView& open(AiAssistantController* assistant = nullptr, bool initialize = true, bool dark = false)
    {
        if (!controller) {
            makeController(initialize);
        }
        OrvuTheme::install(&navigator, std::make_shared<OrvuThemeData>(dark ? AppTheme::dark() : AppTheme::light()));
        // The first callback records which mail the view asks to open, so tests can check that a
        // tap reached it and with which key.
        view = new MailRadarView(
            controller.get(), assistant, [this](const MailRadarItem& item) { opened.append(item.key); },
            [](const MailMessageDetail&) {});
        navigator.setRootPage(view);
        navigator.show();
        // Clicks and visibility checks need a window that is really on screen. This is an EXPECT
        // because an ASSERT returns without a value, which does not compile in a function that
        // returns a reference.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&navigator));
        settle();
        return *view;
    }

    // Lets the posted rebuild run.
    static void settle() { spin(10ms); }

    // Searches from the navigator rather than the view, so it also finds modals and menus parented
    // below it. Hidden widgets of the same name are passed over, and null means none is visible. A
    // card scrolled out of sight still counts as visible here.
    template <typename T = QWidget> T* shown(const QString& name) const
    {
        for (T* widget : navigator.findChildren<T*>(name)) {
            if (widget->isVisible()) {
                return widget;
            }
        }
        return nullptr;
    }
    template <typename T = QWidget> QList<T*> allShown(const QString& name, QWidget* under = nullptr) const
    {
        QList<T*> found;
        for (T* widget : (under ? under : view)->findChildren<T*>(name)) {
            // Requires the same window, which leaves out popups that belong to the view but are
            // windows of their own. Visibility is judged relative to the view.
            if (widget->isVisibleTo(view) && widget->window() == view->window()) {
                found.append(widget);
            }
        }
        return found;
    }
    QStringList statusLines() const
    {
        QStringList lines;
        for (OrvuText* text : allShown<OrvuText>(QStringLiteral("mail-radar-status-line"))) {
            lines.append(text->text());
        }
        return lines;
    }
    // An index past the last line gives null, so callers first check the texts with statusLines.
    OrvuText* statusLine(int index) const
    {
        return allShown<OrvuText>(QStringLiteral("mail-radar-status-line")).value(index);
    }
    QWidget* section(const QString& title) const { return shown(QStringLiteral("mail-radar-section-") + title); }
    // Gives an empty string when the section is missing, so a comparison fails with a readable
    // message instead of a crash.
    QString sectionTitle(const QString& title) const
    {
        QWidget* holder = section(title);
        auto* text = holder ? holder->findChild<OrvuText*>(QStringLiteral("mail-radar-section-title")) : nullptr;
        return text ? text->text() : QString();
    }
    // The item keys a section shows, opening a collapsed one first.
    QStringList sectionKeys(const QString& title) const
    {
        QWidget* holder = section(title);
        if (!holder) {
            return {};
        }
        // A section without a head button does not collapse and is read as it stands. Where there
        // is one, the body's visibility is checked first, because a click on an open section would
        // close it.
        if (auto* head = holder->findChild<QAbstractButton*>(QStringLiteral("mail-radar-section-head"))) {
            QWidget* body = holder->findChild<QWidget*>(QStringLiteral("mail-radar-section-body"));
            if (!body->isVisible()) {
                QTest::mouseClick(head, Qt::LeftButton);
                // Rows are built once the opened list is laid out.
                EXPECT_TRUE(waitUntil([&] { return body->findChild<QWidget*>() != nullptr; }));
                settle();
            }
        }
        QStringList keys;
        for (QWidget* child : holder->findChildren<QWidget*>()) {
            // Some sections draw their mail as full cards and others as compact rows, so both name
            // forms are collected, in the order of the widget tree.
            for (const QString& prefix :
                { QStringLiteral("mail-radar-card-9_"), QStringLiteral("mail-radar-row-9_") }) {
                if (child->objectName().startsWith(prefix)) {
                    // The prefix ends in "9_", and stepping back two characters keeps that part:
                    // "mail-radar-card-9_5" has an 18 character prefix, and the text from 16 on is
                    // "9_5".
                    keys.append(child->objectName().mid(prefix.size() - 2));
                }
            }
        }
        return keys;
    }
    // Counts folder listings since the rig was built. With a small inbox one scan makes one
    // listing, so a rise of one shows that exactly one scan reached the mailbox.
    int listings() const
    {
        int count = 0;
        for (const auto& call : mail.calls()) {
            count += call.operation == QLatin1String("fetchFolder") ? 1 : 0;
        }
        return count;
    }
    // Waits for the popup, then clicks the middle of the named entry, as a user would. A failed
    // ASSERT leaves just this helper and the calling test goes on, so callers wait for the effect
    // of the choice themselves.
    void clickMenuEntry(const QString& menuName, const QString& actionName) const
    {
        QMenu* menu = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            menu = shown<QMenu>(menuName);
            return menu != nullptr;
        }));
        QAction* action = menu->findChild<QAction*>(actionName);
        ASSERT_TRUE(action);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    }
    // Replaces the field's content: select everything, delete it, then commit the new text in one
    // piece as an input method does, which carries Chinese characters and leading spaces
    // unchanged.
    static void type(QWidget* field, const QString& text)
    {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Delete);
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(field, &commit);
    }
    static QWidget* toastCard(const QWidget* context) { return OrvuToast::current(context); }

    // The order of these members matters. The store is built from the preferences above it, and
    // destruction runs from the bottom up, so the controller is gone before the mail service it
    // points to.
    std::shared_ptr<test::InMemoryPreferences> preferences = std::make_shared<test::InMemoryPreferences>();
    std::shared_ptr<const SharedPreferencesMailRadarStore> store
        = std::make_shared<SharedPreferencesMailRadarStore>(preferences);
    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(now);
    // A wait handed to this delay ends when a test advances it, so retry pauses take no real time
    // and can be observed while they last.
    std::shared_ptr<test::ManualDelay> delay = std::make_shared<test::ManualDelay>();
    std::shared_ptr<test::ScriptedAnalyzer> analyzer = std::make_shared<test::ScriptedAnalyzer>();
    test::ScriptedMailService mail;
    QList<MailMessageSummary> inbox;
    // A negative value means "as many as the inbox holds"; zero or more is reported as it is.
    qint64 total = -1;
    std::unique_ptr<MailRadarController> controller;
    OrvuNavigator navigator;
    // A guarded pointer, because the view can also be deleted by a test or by its parent widget.
    QPointer<MailRadarView> view;
    // Keys of the mails the view asked to open, in the order of the requests.
    QStringList opened;
};

// Inherits the rig so that tests can use its helpers and members by bare name; each test gets a
// fresh one.
class MailRadarViewTest : public ::testing::Test, public RadarRig { };

TEST_F(MailRadarViewTest, ItemsFallIntoEverySectionTheyBelongTo)
{
    // The mix probes which state wins. Uid 4 is urgent, direct, completed and recalled, but
    // pending outranks that and it appears under waiting alone. Uid 3 is completed and recalled
    // and goes to the recall notices. Uid 1 is a low priority notice and belongs to two sections,
    // recent and later reading.
    seed({
        { .uid = 1, .priority = MailRadarPriority::low, .category = MailRadarCategory::notice, .hoursAgo = 1 },
        { .uid = 2, .priority = MailRadarPriority::low, .category = MailRadarCategory::lowPriority, .hoursAgo = 2 },
        { .uid = 3, .completed = true, .recall = true, .hoursAgo = 3 },
        { .uid = 4,
            .priority = MailRadarPriority::urgent,
            .category = MailRadarCategory::direct,
            .completed = true,
            .recall = true,
            .pending = true,
            .hoursAgo = 4 },
        { .uid = 5, .priority = MailRadarPriority::urgent, .category = MailRadarCategory::action, .hoursAgo = 5 },
        { .uid = 6, .priority = MailRadarPriority::high, .category = MailRadarCategory::direct, .hoursAgo = 9 },
        { .uid = 7, .priority = MailRadarPriority::low, .category = MailRadarCategory::direct, .hoursAgo = 6 },
        { .uid = 8, .completed = true, .hoursAgo = 7 },
        { .uid = 9, .recall = true, .hoursAgo = 8 },
        { .uid = 10, .priority = MailRadarPriority::normal, .category = MailRadarCategory::deadline, .hoursAgo = 10 },
    });
    open();
    struct Row {
        QString title;
        QStringList keys;
    };
    // Cards keep the controller's order (open before completed, urgent first, newest first);
    // direct mail and recall notices are newest first.
    for (const Row& row : QList<Row> {
             { "立即处理", { "9_5" } },
             { "直接来信", { "9_7", "9_6" } },
             { "近期关注", { "9_10", "9_1" } },
             { "等待Mirel", { "9_4" } },
             { "稍后阅读", { "9_1", "9_2" } },
             { "已完成", { "9_8" } },
             { "撤回通知", { "9_3", "9_9" } },
         }) {
        // Two orders are told apart here. Uid 10 stands before uid 1 though it is nine hours
        // older, because normal ranks above low. Among direct mail uid 7 precedes uid 6, which has
        // the higher priority but is three hours older.
        EXPECT_EQ(sectionKeys(row.title), row.keys) << row.title.toStdString();
        // The heading is the name, two spaces and the number of entries, so it must agree with the
        // keys just read.
        EXPECT_EQ(sectionTitle(row.title), row.title + QStringLiteral("  ") + QString::number(row.keys.size()));
    }
    // Top to bottom in the fixed order.
    QStringList order;
    // Walks the widget tree, where siblings appear in child order. Titles, heads and bodies share
    // the name prefix with the section holders and are filtered out; what follows the 19 character
    // prefix is the section's name.
    for (QWidget* child : view->findChildren<QWidget*>()) {
        if (child->isVisibleTo(view) && child->objectName().startsWith(QStringLiteral("mail-radar-section-"))
            && !child->objectName().contains(QStringLiteral("title"))
            && !child->objectName().endsWith(QStringLiteral("head"))
            && !child->objectName().endsWith(QStringLiteral("body"))) {
            order.append(child->objectName().mid(19));
        }
    }
    EXPECT_EQ(
        order, (QStringList { "立即处理", "直接来信", "近期关注", "等待Mirel", "稍后阅读", "已完成", "撤回通知" }));
}

TEST_F(MailRadarViewTest, EmptySectionsAndAnEmptyCandidateListAreLeftOut)
{
    // 100 days old, so outside the default window of 90 days but inside the 180 chosen further
    // down. The item is in the store all along; the window alone decides whether it shows.
    seed({ { .uid = 1, .completed = true, .hoursAgo = 24 * 100 } });
    open();
    EXPECT_TRUE(shown(QStringLiteral("mail-radar-status")));
    for (const QString title : { "立即处理", "直接来信", "近期关注", "等待Mirel", "稍后阅读", "已完成", "撤回通知" }) {
        EXPECT_FALSE(section(title)) << title.toStdString();
    }
    EXPECT_FALSE(shown(QStringLiteral("mail-radar-memory-candidates")));
    // A wider window shows the older item at once, before any scan.
    QTest::mouseClick(shown(QStringLiteral("mail-radar-lookback-selector")), Qt::LeftButton);
    // Nothing is scanned here, so the item that appears next can come only from what was stored.
    clickMenuEntry(QStringLiteral("mail-radar-lookback-menu"), QStringLiteral("mail-radar-lookback-180"));
    ASSERT_TRUE(waitUntil([&] { return section(QStringLiteral("已完成")) != nullptr; }));
    EXPECT_EQ(sectionKeys(QStringLiteral("已完成")), QStringList { "9_1" });
    EXPECT_EQ(controller->lookbackDays(), 180);
}

TEST_F(MailRadarViewTest, ALongListBuildsOnlyTheCardsNearTheScreen)
{
    QList<Seed> seeds;
    // One mail per hour puts uid 1 at the top and uid 300 at the bottom. The oldest is twelve and
    // a half days old, well within the window, so age removes none of them.
    for (int uid = 1; uid <= 300; ++uid) {
        Seed s;
        s.uid = uid;
        // Unread, so that opening the last mail later makes a visible change: its dot goes away.
        s.unread = true;
        s.hoursAgo = uid;
        seeds.append(s);
    }
    seed(seeds);
    open();
    const auto built = [&] {
        QStringList keys;
        for (QWidget* child : view->findChildren<QWidget*>()) {
            // Tests for explicit hiding, not for being in sight: cards built beyond the edge
            // count, while cards that were put aside hidden do not.
            if (!child->isHidden() && child->objectName().startsWith(QStringLiteral("mail-radar-card-9_"))) {
                keys.append(child->objectName().mid(16));
            }
        }
        return keys;
    };
    EXPECT_TRUE(built().contains(QStringLiteral("9_1")));
    // A loose bound. At 60 pixels a card, about 15 would fill the 900 pixel window, which leaves
    // room for some built ahead but not for the whole list.
    EXPECT_LT(built().size(), 60);
    auto* scroll = shown<QScrollArea>(QStringLiteral("mail-radar-scroll"));
    QScrollBar* bar = scroll->verticalScrollBar();
    // The scroll range has to stand for cards that are not built yet: more than 18000 pixels for
    // 300 mails. If it covered just the built ones, the bar could not reach the end.
    EXPECT_GT(bar->maximum(), 300 * 60);
    // A card can exist without being in sight, so its rectangle is mapped into the viewport and
    // has to overlap it.
    const auto onScreen = [&](const QString& key) {
        QWidget* card = shown(QStringLiteral("mail-radar-card-") + key);
        return card
            && QRect(card->mapTo(scroll->viewport(), QPoint(0, 0)), card->size())
                   .intersects(scroll->viewport()->rect());
    };
    // Dragged to the end: the last cards are there, the first are gone.
    bar->setValue(bar->maximum());
    ASSERT_TRUE(waitUntil([&] { return onScreen(QStringLiteral("9_300")); }));
    EXPECT_FALSE(built().contains(QStringLiteral("9_1")));
    EXPECT_LT(built().size(), 60);
    // A change elsewhere rebuilds the list where it was.
    const MailRadarItem last = controller->items().last();
    await(controller->markOpened(last));
    // This would also be true if the whole card had vanished, so the check that the card is still
    // on screen has to follow.
    ASSERT_TRUE(waitUntil([&] { return !shown(QStringLiteral("mail-radar-unread-indicator-9_300")); }));
    settle();
    EXPECT_TRUE(onScreen(QStringLiteral("9_300")));
}

TEST_F(MailRadarViewTest, CardsShowSubjectTimeSummaryAndBadges)
{
    // Uids 3 and 4 both have blank subjects, one shown as a card and the other as a row, because
    // the two treat blanks differently. Uid 5 has markup in its subject.
    seed({
        { .uid = 1, .pending = true, .unread = true, .hoursAgo = 2 },
        { .uid = 2,
            .priority = MailRadarPriority::high,
            .category = MailRadarCategory::deadline,
            .unread = true,
            .deadline = QStringLiteral("1月3日 18:00") },
        { .uid = 3, .category = MailRadarCategory::direct, .subject = QStringLiteral("  ") },
        { .uid = 4, .completed = true, .unread = true, .subject = QStringLiteral(" \t") },
        { .uid = 5, .recall = true, .subject = QStringLiteral("<b>撤回</b>") },
    });
    open();
    const auto card = [&](int uid) { return shown(QStringLiteral("mail-radar-card-9_%1").arg(uid)); };
    const auto textOf = [&](QWidget* in, const char* name) {
        auto* text = in ? in->findChild<OrvuText*>(QString::fromLatin1(name)) : nullptr;
        return text ? text->text() : QStringLiteral("<none>");
    };
    const auto badges = [&](QWidget* in) {
        QStringList texts;
        for (auto* badge : in->findChildren<mail_radar_view::Badge*>()) {
            texts.append(badge->text());
        }
        return texts;
    };
    ASSERT_TRUE(card(1));
    EXPECT_EQ(textOf(card(1), "mail-radar-card-summary"), QStringLiteral("Mirel分析待重试"));
    // A mail that waits for analysis shows this one badge, without its priority or category.
    EXPECT_EQ(badges(card(1)), QStringList { "等待分析" });
    EXPECT_TRUE(card(1)->findChild<QWidget*>(QStringLiteral("mail-radar-unread-indicator-9_1")));
    // The fixed clock stands at 08:00 campus time on 1 January, and this mail is one hour older.
    EXPECT_EQ(textOf(card(2), "mail-radar-card-time"), QStringLiteral("01-01 07:00"));
    // Priority comes first, then the category, then the stored deadline text with the time zone
    // added to it.
    EXPECT_EQ(badges(card(2)), (QStringList { "重要", "截止事项", "1月3日 18:00（北京时间 UTC+8）" }));
    // Direct mail: no priority, the sender role instead.
    EXPECT_EQ(badges(card(3)), (QStringList { "直接来信", "教师" }));
    EXPECT_FALSE(card(3)->findChild<QWidget*>(QStringLiteral("mail-radar-unread-indicator-9_3")));
    // A blank subject is named on a card and left as stored in a row.
    EXPECT_EQ(textOf(card(3), "mail-radar-card-subject"), QStringLiteral("无主题邮件"));
    // Called for its side effect: it opens the collapsed section so that the row gets built. The
    // returned keys are not needed.
    sectionKeys(QStringLiteral("已完成"));
    QWidget* row = shown(QStringLiteral("mail-radar-row-9_4"));
    ASSERT_TRUE(row);
    EXPECT_EQ(textOf(row, "mail-radar-row-subject"), QStringLiteral(" \t"));
    auto* dot = row->findChild<QWidget*>(QStringLiteral("mail-radar-unread-indicator-9_4"));
    ASSERT_TRUE(dot);
    EXPECT_EQ(dot->accessibleName(), QStringLiteral("未读"));
    EXPECT_EQ(dot->size(), QSize(8, 8));
    // Markup in a subject stays text, in the row and in its tooltip.
    sectionKeys(QStringLiteral("撤回通知"));
    QWidget* recall = shown(QStringLiteral("mail-radar-row-9_5"));
    ASSERT_TRUE(recall);
    auto* recallSubject = recall->findChild<OrvuText*>(QStringLiteral("mail-radar-row-subject"));
    EXPECT_EQ(recallSubject->text(), QStringLiteral("<b>撤回</b>"));
    // Qt renders a tooltip as rich text if it looks like markup. The tooltip passes if it does not
    // look like that, or if its angle brackets are escaped.
    EXPECT_FALSE(Qt::mightBeRichText(recallSubject->toolTip()) && !recallSubject->toolTip().contains("&lt;"));

    // A tap on a card or a row opens the item's detail sheet; from there its message.
    const auto sheetTitle = [&]() -> QString {
        // Stays null if the sheet does not appear in time; the title is then empty and the
        // caller's comparison fails.
        QWidget* sheet = nullptr;
        waitUntil([&] { return (sheet = shown(QStringLiteral("mail-radar-detail-modal"))) != nullptr; });
        auto* frame = sheet ? sheet->findChild<OrvuModalFrame*>() : nullptr;
        return frame ? frame->titleText()->text() : QString();
    };
    QTest::mouseClick(card(2), Qt::LeftButton);
    EXPECT_EQ(sheetTitle(), textOf(card(2), "mail-radar-card-subject"));
    navigator.pop();
    // The first sheet has to be gone before the next tap, or the title would be read from the old
    // one.
    ASSERT_TRUE(waitUntil([&] { return !shown(QStringLiteral("mail-radar-detail-modal")); }));
    QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_FALSE(sheetTitle().isEmpty());
    // Tapping a card or a row shows details and must not call the open callback; that is left to
    // the button inside the sheet.
    EXPECT_TRUE(opened.isEmpty());
    QPushButton* original = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (original = shown<QPushButton>(QStringLiteral("mail-radar-open-message"))); }));
    QTest::mouseClick(original, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened, (QStringList { "9_4" }));
}

TEST_F(MailRadarViewTest, ReceivedTimesAreCampusClockTimesInEveryZone)
{
    seed({});
    // The zones lie on both sides of campus time, so a conversion through the machine's zone would
    // show. The same instant is 09:05 on the 14th in Los Angeles and 06:05 on the 15th in
    // Kiritimati.
    for (const char* zone : { "UTC", "America/Los_Angeles", "Pacific/Kiritimati", "Europe/London", "Asia/Shanghai" }) {
        test::ScopedTimeZone scoped(zone);
        // Eight hours later it is five past midnight, so the date has to change along with the
        // hour.
        const Instant at = Instant::fromUnixSeconds(1786723500); // 2026-08-14 16:05 UTC
        EXPECT_EQ(mailRadarReceivedAtText(MailRadarTime::utc(at)), QStringLiteral("08-15 00:05")) << zone;
        // The same instant marked as local must give the same text as the one marked as UTC.
        EXPECT_EQ(mailRadarReceivedAtText(MailRadarTime::local(at)), QStringLiteral("08-15 00:05")) << zone;
    }
    // And on a card, whatever the machine's zone.
    MailRadarItem august = seeded({ .uid = 2, .completed = false });
    august.receivedAt = MailRadarTime::utc(Instant::fromUnixSeconds(1786723500));
    await(store->save(account, { august }));
    await(store->setLookbackDays(account, 365));
    for (const char* zone : { "America/Los_Angeles", "Pacific/Kiritimati" }) {
        test::ScopedTimeZone scoped(zone);
        // The old view goes before the controller it points to. With the controller gone, open
        // builds both anew, so loading and drawing happen under the zone set above.
        delete view;
        controller.reset();
        open();
        QWidget* card = shown(QStringLiteral("mail-radar-card-9_2"));
        ASSERT_TRUE(card) << zone;
        EXPECT_EQ(
            card->findChild<OrvuText*>(QStringLiteral("mail-radar-card-time"))->text(), QStringLiteral("08-15 00:05"))
            << zone;
    }
}

// Needs no window: the lines are computed from a plain set of facts, so states that are hard to
// reach through a controller can be listed side by side.
TEST(MailRadarStatusLinesTest, LinesFollowTheScanState)
{
    using Tone = MailRadarLineTone;
    // Starts from an idle radar with 10 listed mails, 7 analysed and 3 pending, and lets a case
    // alter that. What a case sets is thus what makes its line differ from the idle one.
    const auto facts = [](auto change) {
        MailRadarStatusFacts f;
        f.enabled = true;
        f.inboxTotal = 120;
        f.foundCount = 12;
        f.queueSize = 5;
        f.firstRoundChecked = 2;
        f.lookbackDays = 30;
        f.visible = 10;
        f.analyzed = 7;
        f.pending = 3;
        change(f);
        return f;
    };
    // Spells out the baseline numbers: 30 days, 12 found, 10 listed, 7 analysed. Several states
    // reuse it as a part of their line.
    const QString tally = QStringLiteral("近 30 天发现 12 封 · 已列出 10 封 · 已完成分析 7 封");
    struct Case {
        const char* name;
        MailRadarStatusFacts facts;
        QList<MailRadarStatusLine> lines;
    };
    const QList<Case> cases {
        { "idle", facts([](auto&) {}), { { tally, Tone::secondary } } },
        { "paused by the user", facts([](auto& f) { f.enabled = false; }),
            { { QStringLiteral("已暂停 · 10 封记录"), Tone::secondary } } },
        { "reading headers", facts([](auto& f) {
             f.scanning = true;
             // Scanning with nothing found yet is what selects the header reading line, which
             // takes its 120 from the inbox total.
             f.foundCount = 0;
         }),
            { { QStringLiteral("正在读取收件箱邮件头 · 共 120 封"), Tone::secondary } } },
        { "nothing to analyse", facts([](auto& f) {
             f.scanning = true;
             // An empty queue reads 0/0 and keeps the tally; it does not fall back to the idle
             // line.
             f.queueSize = 0;
             f.firstRoundChecked = 0;
             f.activeAnalyses = 0;
         }),
            { { QStringLiteral("Mirel分析中 0/0 · ") + tally, Tone::secondary } } },
        { "analysing in parallel", facts([](auto& f) {
             f.scanning = true;
             f.activeAnalyses = 4; // 2 + 4 clamps to the queue
             // Set on purpose although it is not shown: with several analyses running, the second
             // line gives their number instead of one subject.
             f.currentSubject = QStringLiteral("期末安排");
         }),
            { { QStringLiteral("Mirel分析中 5/5 · ") + tally, Tone::secondary },
                { QStringLiteral("正在并行分析 4 封邮件"), Tone::tertiary } } },
        { "one analysis", facts([](auto& f) {
             f.scanning = true;
             // The mail in progress counts as reached, so 2 checked and 1 running make 3/5, and a
             // lone analysis is named by its subject.
             f.activeAnalyses = 1;
             f.currentSubject = QStringLiteral("期末安排");
         }),
            { { QStringLiteral("Mirel分析中 3/5 · ") + tally, Tone::secondary },
                { QStringLiteral("期末安排"), Tone::tertiary, 1 } } },
        { "retry round", facts([](auto& f) {
             f.scanning = true;
             // The line keeps the first round's count, 5/5, and leaves out the window and the
             // number found; the two running retries appear on the second line.
             f.retryRound = true;
             f.firstRoundChecked = 5;
             f.activeAnalyses = 2;
         }),
            { { QStringLiteral("Mirel补试中 · 第一轮已检查 5/5 · 已列出 10 封 · 已完成分析 7 封"), Tone::secondary },
                { QStringLiteral("正在并行补试 2 封邮件"), Tone::tertiary } } },
        { "provider pause", facts([](auto& f) {
             // A provider pause replaces the tally: the error leads, followed by the 3 pending
             // mails.
             f.providerPaused = true;
             f.errorText = QStringLiteral("Mirel上游暂时不可用");
         }),
            { { QStringLiteral("Mirel上游暂时不可用 · 3 封等待重试 · 可刷新立即重试"), Tone::danger } } },
        { "failures waiting", facts([](auto& f) {
             // With mails waiting to be retried the tally stays and the cause is added to it. The
             // next case has an error and no waiting mail, and shows the error alone.
             f.waitingRetry = 2;
             f.errorText = QStringLiteral("网络中断");
         }),
            { { tally + QStringLiteral(" · 2 封等待重试：网络中断"), Tone::danger, 2 } } },
        { "a failure alone", facts([](auto& f) { f.errorText = QStringLiteral("网络中断"); }),
            { { QStringLiteral("网络中断"), Tone::danger, 2 } } },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mailRadarStatusLines(c.facts), c.lines) << c.name;
    }
}

TEST_F(MailRadarViewTest, StatusLinesFollowTheRealController)
{
    // A first look at an inbox of 120 old messages finds none.
    for (int i = 1; i <= 50; ++i) {
        // At least 200 days old, so none falls inside the 90 day window.
        inbox.append(test::listed(i, now - std::chrono::hours(24 * 200 + i)));
    }
    total = 120;
    seed({});
    open();
    await(controller->scan());
    settle();
    EXPECT_EQ(statusLines(), QStringList { "近 90 天发现 0 封 · 已列出 0 封 · 已完成分析 0 封" });
    EXPECT_EQ(statusLine(0)->color(), QColor::fromRgba(orvuTheme(view).textSecondary));

    // The next scan reads the headers and names the inbox total.
    mail.delayNext(QStringLiteral("fetchFolder"), 300ms);
    // A QCoro task starts running when it is created, up to its first suspension. Keeping it in an
    // optional lets the test look at the screen meanwhile, await it later, and put the next scan
    // in the same place.
    std::optional<QCoro::Task<>> scanning(controller->scan());
    // The total of 120 is known from the scan before, and the found count is still 0, which
    // together give this line. The delayed listing keeps it on screen long enough to be seen.
    ASSERT_TRUE(
        waitUntil([&] { return statusLines().value(0) == QStringLiteral("正在读取收件箱邮件头 · 共 120 封"); }));
    auto* scan = shown<mail_radar_view::ScanButton>(QStringLiteral("mail-radar-scan-button"));
    ASSERT_TRUE(scan);
    EXPECT_TRUE(scan->isSpinning());
    EXPECT_FALSE(scan->isEnabled());
    await(std::move(*scanning));

    // Three new messages: one fails twice and waits.
    inbox = { test::listed(201, now - 1h), test::listed(202, now - 2h), test::listed(203, now - 3h) };
    // Back to reporting the real size of the list, now three.
    total = -1;
    analyzer->failNext(202, AiAssistantNetworkException(QStringLiteral("网络中断")));
    // Two failures are queued for one mail: the first is met in the first pass and the second in
    // the retry, so the mail ends up waiting with the later message.
    analyzer->failNext(202, AiAssistantNetworkException(QStringLiteral("网络仍中断")));
    scanning.emplace(controller->scan());
    // The hand-moved delay may be advanced only after the scan has begun to wait on it; an earlier
    // advance could pass before the wait exists and leave the scan hanging.
    ASSERT_TRUE(waitUntil([&] { return delay->pending() > 0 && !controller->isRetryPass(); }));
    ASSERT_TRUE(waitUntil([&] { return controller->firstPassChecked() == 3; }));
    delay->advance(800ms);
    await(std::move(*scanning));
    settle();
    // Three mails found and listed, two analysed, and the remaining one accounts for the single
    // retry, with the second error as its cause.
    EXPECT_EQ(
        statusLines(), QStringList { "近 90 天发现 3 封 · 已列出 3 封 · 已完成分析 2 封 · 1 封等待重试：网络仍中断" });
    EXPECT_EQ(statusLine(0)->color(), QColor::fromRgba(orvuTheme(view).danger));

    // The provider is away: the pause line, in the danger colour.
    analyzer->failNext(202,
        AiAssistantMailRadarNewRequestRequiredException(
            QStringLiteral("Mirel上游暂时不可用，该邮件已保留在分析队列，稍后自动重试。")));
    // Retries the waiting mail at once, without moving the delay, and runs into the provider
    // failure queued above.
    await(controller->retryNow());
    settle();
    ASSERT_TRUE(controller->providerPausedUntil());
    EXPECT_EQ(statusLines(), QStringList { "Mirel上游暂时不可用 · 1 封等待重试 · 可刷新立即重试" });
    EXPECT_EQ(statusLine(0)->color(), QColor::fromRgba(orvuTheme(view).danger));
}

TEST_F(MailRadarViewTest, TheStatusBlockControlsTheRadar)
{
    seed({ { .uid = 1 } });
    open();
    auto* toggle = shown<OrvuSwitch>(QStringLiteral("mail-radar-enabled-switch"));
    ASSERT_TRUE(toggle);
    EXPECT_TRUE(toggle->isOn());
    // The name says what a click would do, not the present state: "pause" while on, and "turn on"
    // while off.
    EXPECT_EQ(toggle->accessibleName(), QStringLiteral("暂停邮件雷达"));
    QTest::mouseClick(toggle, Qt::LeftButton);
    // The switch is looked up afresh on every poll, because a rebuild may replace the widget and
    // leave the old pointer behind.
    ASSERT_TRUE(waitUntil([&] {
        auto* now = shown<OrvuSwitch>(QStringLiteral("mail-radar-enabled-switch"));
        return now && !now->isOn();
    }));
    toggle = shown<OrvuSwitch>(QStringLiteral("mail-radar-enabled-switch"));
    EXPECT_EQ(toggle->accessibleName(), QStringLiteral("开启邮件雷达"));
    EXPECT_FALSE(controller->enabled());
    EXPECT_EQ(statusLines(), QStringList { "已暂停 · 1 封记录" });
    // Switched off, nothing to scan.
    auto* scan = shown<QAbstractButton>(QStringLiteral("mail-radar-scan-button"));
    EXPECT_FALSE(scan->isEnabled());
    EXPECT_EQ(scan->toolTip(), QStringLiteral("分析新邮件"));

    QTest::mouseClick(toggle, Qt::LeftButton);
    // Also waits for the radar to be idle, so that a scan started by switching on is not counted
    // as one from the button pressed below.
    ASSERT_TRUE(waitUntil([&] { return controller->enabled() && !controller->isScanning(); }));
    settle();
    const int before = listings();
    scan = shown<QAbstractButton>(QStringLiteral("mail-radar-scan-button"));
    ASSERT_TRUE(scan->isEnabled());
    QTest::mouseClick(scan, Qt::LeftButton);
    // Exactly one more listing: a single click must not start two scans.
    ASSERT_TRUE(waitUntil([&] { return listings() == before + 1 && !controller->isScanning(); }));

    // Revoking asks first; "取消" keeps everything.
    const auto revoke = [&](const char* button) {
        // Goes the whole way through the menu and the confirmation, checks the wording, then
        // presses the answer named by the argument, so cancel and confirm share one path.
        QTest::mouseClick(shown(QStringLiteral("mail-radar-settings-button")), Qt::LeftButton);
        clickMenuEntry(QStringLiteral("mail-radar-settings-menu"), QStringLiteral("mail-radar-settings-revoke"));
        QPushButton* answer = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            answer = shown<QPushButton>(QString::fromLatin1(button));
            return answer != nullptr;
        }));
        auto* title = shown<OrvuText>(QStringLiteral("mail-radar-confirm-title"));
        EXPECT_EQ(title->text(), QStringLiteral("撤回邮件雷达同意？"));
        EXPECT_EQ(shown<OrvuText>(QStringLiteral("mail-radar-confirm-text"))->text(),
            QStringLiteral("后台分析将停止，已有雷达记录保留在本机。"));
        QTest::mouseClick(answer, Qt::LeftButton);
    };
    revoke("mail-radar-confirm-cancel");
    // There is nothing to wait for when no change is expected, so the event loop gets a moment in
    // which an unwanted revocation could show itself.
    spin(50ms);
    EXPECT_TRUE(controller->consented());
    revoke("mail-radar-confirm-action");
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("mail-radar-consent-card")) != nullptr; }));
    EXPECT_FALSE(controller->consented());
    // Revoking ends the consent but keeps the stored records, as the dialog promises.
    EXPECT_EQ(controller->items().size(), 1);
}

TEST_F(MailRadarViewTest, LoadingThenConsentThenTheList)
{
    seed({ { .uid = 1 } }, false);
    inbox = { test::listed(1, now - 1h), test::listed(2, now - 2h) };
    // Made first and left uninitialised, so that the loading state stays up until the test
    // initialises the controller itself.
    makeController(false);
    open(nullptr, false);
    EXPECT_TRUE(shown(QStringLiteral("mail-radar-view-loading")));
    EXPECT_FALSE(shown(QStringLiteral("mail-radar-consent-card")));
    // The view is already open at this point, so this also checks that it follows the controller
    // from loading to the consent card.
    await(controller->initialize());
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("mail-radar-consent-card")) != nullptr; }));
    EXPECT_FALSE(shown(QStringLiteral("mail-radar-view-loading")));
    QStringList paragraphs;
    for (OrvuText* text : allShown<OrvuText>(QStringLiteral("mail-radar-consent-paragraph"))) {
        paragraphs.append(text->text());
    }
    EXPECT_EQ(paragraphs, mail_radar_view::consentParagraphs());
    EXPECT_EQ(paragraphs.value(2),
        QStringLiteral("不会发送邮箱密码、Cookie、Token 或其他登录凭据。分析结果仅在本机按当前账号保存。"));
    // The window is chosen before consenting.
    QTest::mouseClick(shown(QStringLiteral("mail-radar-lookback-selector")), Qt::LeftButton);
    clickMenuEntry(QStringLiteral("mail-radar-lookback-menu"), QStringLiteral("mail-radar-lookback-30"));
    ASSERT_TRUE(waitUntil([&] { return controller->lookbackDays() == 30; }));
    QTest::mouseClick(shown(QStringLiteral("mail-radar-consent-button")), Qt::LeftButton);
    // Consenting starts a scan by itself, so the test waits for the list to appear and for that
    // scan to end.
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("mail-radar-scroll")) && !controller->isScanning(); }));
    settle();
    EXPECT_TRUE(controller->consented());
    EXPECT_EQ(controller->lookbackDays(), 30);
    // One mail was stored beforehand and one came from the inbox; the 30 days picked before
    // consenting are still in force.
    EXPECT_EQ(statusLines(), QStringList { "近 30 天发现 2 封 · 已列出 2 封 · 已完成分析 2 封" });
}

TEST_F(MailRadarViewTest, PullingDownRescansAndKeepsTheIndicatorUntilDone)
{
    seed({ { .uid = 1 } });
    inbox = { test::listed(1, now - 1h), test::listed(2, now - 2h) };
    open();
    OrvuPullToRefresh* pull = view->pullToRefresh();
    ASSERT_TRUE(pull);
    // Closes a gate in the analyser, which holds the scan open so that the indicator can be
    // examined while work is under way.
    analyzer->gate.emplace();
    QWidget* card = shown(QStringLiteral("mail-radar-card-9_1"));
    ASSERT_TRUE(card);
    const QPoint start = card->rect().center();
    // A little beyond the trigger distance, so rounding or a start threshold does not leave the
    // pull just short.
    const int distance = OrvuPullToRefresh::kPullDistance + 20;
    QTest::mousePress(card, Qt::LeftButton, {}, start);
    // Moves in quarters, as a drag arrives in steps. Multiplying before dividing makes the last
    // step land on the full distance.
    for (int step = 1; step <= 4; ++step) {
        QTest::mouseMove(card, start + QPoint(0, distance * step / 4));
    }
    QTest::mouseRelease(card, Qt::LeftButton, {}, start + QPoint(0, distance));
    // The inbox has two mails but uid 1 is already stored and analysed, so one analysis runs.
    ASSERT_TRUE(waitUntil([&] { return analyzer->running == 1; }));
    EXPECT_EQ(listings(), 1);
    EXPECT_FALSE(navigator.findChild<QWidget*>(QStringLiteral("mail-radar-detail-modal"))) << "a pull is no tap";
    // Rebuilds during the scan keep the indicator.
    spin(50ms);
    EXPECT_TRUE(pull->isRefreshing());
    EXPECT_TRUE(pull->isVisible());
    // The same object must survive the rebuilds; a new one would lose the running animation and
    // leave the pointer held here dangling.
    EXPECT_EQ(view->pullToRefresh(), pull);
    analyzer->gate->complete(true);
    ASSERT_TRUE(waitUntil([&] { return !pull->isRefreshing(); }));
    EXPECT_FALSE(pull->isVisible());
    EXPECT_EQ(listings(), 1);
    // Removed so that the next scan is not tied to a gate, and the rig's cleanup does not complete
    // this one a second time.
    analyzer->gate.reset();

    // Three notches up at the top do the same.
    auto* scroll = shown<QScrollArea>(QStringLiteral("mail-radar-scroll"));
    ASSERT_TRUE(scroll);
    // In Qt a wheel notch is an angle delta of 120, and a positive value scrolls up. The list is
    // already at its top, so the turns count as a pull.
    for (int notch = 0; notch < 3; ++notch) {
        const QPoint at = scroll->viewport()->rect().center();
        QWheelEvent wheel(at, scroll->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(scroll->viewport(), &wheel);
    }
    ASSERT_TRUE(waitUntil([&] { return listings() == 2 && !pull->isRefreshing(); }));
}

TEST_F(MailRadarViewTest, CandidatesNeedAnAssistant)
{
    seed({ { .uid = 1, .memories = { QStringLiteral("选修了项目课") } } });
    open();
    // A candidate's widget name is made of the mail's key and the candidate's text, so changed
    // text also means a different name.
    auto* row = shown(QStringLiteral("mail-radar-memory-9_1-选修了项目课"));
    ASSERT_TRUE(row);
    EXPECT_EQ(shown<OrvuText>(QStringLiteral("mail-radar-memory-title"))->text(), QStringLiteral("记忆候选  1"));
    QTest::mouseClick(row->findChild<QAbstractButton*>(QStringLiteral("mail-radar-memory-save")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return toastCard(view) != nullptr; }));
    auto* toast = static_cast<OrvuToastCard*>(toastCard(view));
    EXPECT_EQ(toast->message(), QStringLiteral("Mirel记忆暂不可用"));
    EXPECT_EQ(toast->kind(), OrvuToastKind::danger);
    // A save that cannot be carried out must not use up the candidate; it stays pending for
    // another try.
    EXPECT_EQ(controller->pendingMemorySuggestions().size(), 1);

    // Dismissing needs none.
    QTest::mouseClick(row->findChild<QAbstractButton*>(QStringLiteral("mail-radar-memory-dismiss")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !shown(QStringLiteral("mail-radar-memory-candidates")); }));
    // The dismissed candidate stays in the item with its new status instead of being removed, so
    // the decision is on record.
    EXPECT_EQ(controller->items().first().memorySuggestions.first().status, AssistantMemorySuggestionStatus::dismissed);
}

// Joins a real assistant controller with the radar rig, for the paths in which a candidate becomes
// a memory.
class MailRadarViewMemoryTest : public test::AssistantControllerTest {
protected:
    // The view holds a pointer to the assistant, so it is deleted before the base fixture tears
    // down. The rig's own cleanup then finds its guarded pointer null.
    void TearDown() override
    {
        delete rig.view;
        test::AssistantControllerTest::TearDown();
    }
    // Bound to key 9_1, so tests of this fixture seed uid 1. Gives null once the candidate is
    // gone.
    QWidget* candidate(const QString& content) const
    {
        return rig.shown(QStringLiteral("mail-radar-memory-9_1-") + content);
    }
    // Searches inside the candidate's own row, because the buttons carry the same names in every
    // row.
    void press(const QString& content, const char* button) const
    {
        QWidget* row = candidate(content);
        ASSERT_TRUE(row);
        QTest::mouseClick(row->findChild<QAbstractButton*>(QString::fromLatin1(button)), Qt::LeftButton);
    }
    AssistantMemorySuggestionStatus status(int index) const
    {
        return rig.controller->items().first().memorySuggestions.value(index).status;
    }
    // A member instead of a base class, so bare names such as clock do not refer to the rig.
    RadarRig rig;
};

TEST_F(MailRadarViewMemoryTest, ASavedCandidateIsMarkedOnlyWhenTheMemoryExists)
{
    AiAssistantController& a = ready();
    rig.seed({ { .uid = 1, .memories = { QStringLiteral("选修了项目课"), QStringLiteral("住在东区") } } });
    rig.open(&a);
    press(QStringLiteral("选修了项目课"), "mail-radar-memory-save");
    ASSERT_TRUE(waitUntil([&] { return !candidate(QStringLiteral("选修了项目课")); }));
    ASSERT_EQ(a.memories().size(), 1);
    EXPECT_EQ(a.memories().first().content, QStringLiteral("选修了项目课"));
    EXPECT_EQ(a.memories().first().memoryType, QStringLiteral("episodic"));
    EXPECT_EQ(a.memories().first().sourceId, QStringLiteral("9_1"));
    EXPECT_EQ(status(0), AssistantMemorySuggestionStatus::saved);
    auto* toast = static_cast<OrvuToastCard*>(RadarRig::toastCard(rig.view));
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->message(), QStringLiteral("已保存到Mirel记忆"));
    EXPECT_EQ(toast->kind(), OrvuToastKind::success);
    // Two candidates were seeded and one was saved, so the heading counts one.
    EXPECT_EQ(rig.shown<OrvuText>(QStringLiteral("mail-radar-memory-title"))->text(), QStringLiteral("记忆候选  1"));

    // The assistant refuses a 51st memory: the candidate stays pending, and the view says nothing.
    OrvuToast::hide(rig.view);
    // One memory exists already and this adds 49, from 1 to 49, which makes exactly 50. The next
    // save is the 51st.
    for (int i = 1; i < 50; ++i) {
        clock->advance(1s);
        await(a.addMemory(QStringLiteral("记忆 %1").arg(i)));
    }
    // The earlier success toast has to be gone first; otherwise the check below that no toast
    // appears would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return RadarRig::toastCard(rig.view) == nullptr; }));
    press(QStringLiteral("住在东区"), "mail-radar-memory-save");
    // The refusal is recorded in the assistant. Waiting for it shows that the save was attempted
    // before the candidate is checked for being unchanged.
    ASSERT_TRUE(waitUntil([&] { return a.errorMessage().has_value(); }));
    spin(50ms);
    EXPECT_EQ(a.memories().size(), 50);
    EXPECT_EQ(status(1), AssistantMemorySuggestionStatus::pending);
    EXPECT_TRUE(candidate(QStringLiteral("住在东区")));
    EXPECT_EQ(RadarRig::toastCard(rig.view), nullptr);
}

TEST_F(MailRadarViewMemoryTest, TheEditorKeepsBlankTextAndSavesTheEditedText)
{
    AiAssistantController& a = ready();
    rig.seed({ { .uid = 1, .memories = { QStringLiteral("选修了项目课") } } });
    rig.open(&a);
    // Looked up on each use, so it gives null once the editor has closed and finds the new one
    // after it is opened again.
    const auto editor = [&] { return rig.shown<QPlainTextEdit>(QStringLiteral("mail-radar-memory-editor")); };

    // Closed by its close button: nothing changes.
    press(QStringLiteral("选修了项目课"), "mail-radar-memory-edit");
    ASSERT_TRUE(waitUntil([&] { return editor() != nullptr; }));
    EXPECT_EQ(editor()->toPlainText(), QStringLiteral("选修了项目课"));
    ASSERT_TRUE(waitUntil([&] { return editor()->hasFocus(); }));
    auto* frame = rig.shown<OrvuModalFrame>(QString());
    // A null name matches frames of every name, and the loop settles on the last visible one in
    // the tree, passing over hidden frames.
    for (OrvuModalFrame* f : rig.navigator.findChildren<OrvuModalFrame*>()) {
        frame = f->isVisible() ? f : frame;
    }
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->titleText()->text(), QStringLiteral("编辑记忆候选"));
    QTest::mouseClick(frame->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return editor() == nullptr; }));
    spin(50ms);
    EXPECT_TRUE(a.memories().isEmpty());
    EXPECT_EQ(status(0), AssistantMemorySuggestionStatus::pending);

    press(QStringLiteral("选修了项目课"), "mail-radar-memory-edit");
    ASSERT_TRUE(waitUntil([&] { return editor() != nullptr; }));
    // Three spaces are text to the field but empty once trimmed, so saving is refused and the
    // editor stays open.
    RadarRig::type(editor(), QStringLiteral("   "));
    QTest::mouseClick(rig.shown<QPushButton>(QStringLiteral("mail-radar-memory-editor-save")), Qt::LeftButton);
    spin(50ms);
    ASSERT_TRUE(editor()) << "blank text keeps the editor open";
    RadarRig::type(editor(), QStringLiteral("  选修了项目管理课  "));
    // The counter takes the text as typed: eight characters and four spaces make 12. Saving trims
    // it, so the memory holds eight.
    EXPECT_EQ(
        rig.shown<OrvuText>(QStringLiteral("mail-radar-memory-editor-counter"))->text(), QStringLiteral("12/1000"));
    QTest::mouseClick(rig.shown<QPushButton>(QStringLiteral("mail-radar-memory-editor-save")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return status(0) == AssistantMemorySuggestionStatus::saved; }));
    ASSERT_EQ(a.memories().size(), 1);
    EXPECT_EQ(a.memories().first().content, QStringLiteral("选修了项目管理课"));
    // The edited wording is written back to the candidate too, so the mail's record and the memory
    // agree.
    EXPECT_EQ(rig.controller->items().first().memorySuggestions.first().content, QStringLiteral("选修了项目管理课"));
}

// Grabs the navigator rather than the view, so the picture contains whatever lies over the page as
// well. Settling first lets a pending rebuild or resize take effect.
void grabAll(RadarRig& rig, const QString& name)
{
    RadarRig::settle();
    rig.navigator.grab().save(test::screenshotPath(QStringLiteral("mail_radar"), name));
}

// Produces pictures for people to look at and compares nothing. Each state uses a rig of its own,
// so none carries over data, theme or size from another.
TEST_F(MailRadarViewTest, Screenshots)
{
    for (const bool dark : { false, true }) {
        const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        {
            RadarRig loading;
            loading.seed({}, false);
            // Left uninitialised, which keeps the loading placeholder on screen for the picture.
            loading.makeController(false);
            loading.open(nullptr, false, dark);
            grabAll(loading, QStringLiteral("loading") + suffix);
        }
        {
            RadarRig consent;
            consent.seed({}, false);
            // Initialised but without consent, so the consent card is what gets drawn.
            consent.open(nullptr, true, dark);
            grabAll(consent, QStringLiteral("consent") + suffix);
        }
        RadarRig list;
        list.seed({
            { .uid = 1,
                .priority = MailRadarPriority::urgent,
                .category = MailRadarCategory::deadline,
                .unread = true,
                .hoursAgo = 1,
                .subject = QStringLiteral("【紧急】期末考试座位表已发布，请核对个人信息"),
                .memories = { QStringLiteral("选修了项目管理课") },
                .deadline = QStringLiteral("1月3日 18:00") },
            { .uid = 2,
                .priority = MailRadarPriority::high,
                .category = MailRadarCategory::action,
                .hoursAgo = 3,
                .subject = QStringLiteral("实验报告提交提醒") },
            { .uid = 3,
                .category = MailRadarCategory::direct,
                .unread = true,
                .hoursAgo = 2,
                .subject = QStringLiteral("关于毕业设计的讨论"),
                .memories = { QStringLiteral("毕业设计导师是王老师") } },
            { .uid = 4,
                .priority = MailRadarPriority::low,
                .category = MailRadarCategory::event,
                .hoursAgo = 5,
                .subject = QStringLiteral("社团招新讲座") },
            { .uid = 5,
                .pending = true,
                .unread = true,
                .hoursAgo = 0,
                .subject = QStringLiteral("Re: Course project") },
            { .uid = 6, .completed = true, .hoursAgo = 30, .subject = QStringLiteral("图书馆借阅到期") },
            { .uid = 7, .recall = true, .hoursAgo = 40, .subject = QStringLiteral("撤回：会议通知") },
        });
        list.open(nullptr, true, dark);
        // Opens the later reading section so that its rows are in the picture; the keys it returns
        // are ignored.
        list.sectionKeys(QStringLiteral("稍后阅读"));
        grabAll(list, QStringLiteral("list") + suffix);
        // The same open view at phone width, made taller because narrow cards wrap and need more
        // height.
        list.navigator.resize(390, 1400);
        grabAll(list, QStringLiteral("list-narrow") + suffix);
    }
}

} // namespace
} // namespace orvu
