/*
 * Tests the user page: what its identity card says, its desktop and compact layouts, the avatar
 * reveal, the four settings pages, keyboard focus and screenshots. Most tests build a
 * UserPageWindow, which puts a real page over a fake session, then set fields on that session,
 * call notify to publish them and settle to let the page catch up. Input goes in as synthetic
 * clicks and keys, and results are read back from widgets found by object name. StudentIdentity,
 * UserRevealMachine and the compact header height are tested directly, without a window.
 */
#include "config/app_config.h"
#include "pages/profile/acrylic_profile_card.h"
#include "pages/profile/action_tile.h"
#include "pages/profile/schedule_today_highlight_settings.h"
#include "pages/profile/settings_detail_page.h"
#include "pages/profile/user_page.h"
#include "pages/shell/app_shell_inputs.h"
#include "pages/shell/root_shell_page.h"
#include "profile/fake_user_session.h"
#include "profile/gated_preferences.h"
#include "services/updates/app_update_driver.h"
#include "state/app_theme_mode_controller.h"
#include "state/profile/student_avatar_controller.h"
#include "state/updates/app_update_controller.h"
#include "support/async_test.h"
#include "support/contrast.h"
#include "support/fixed_system_appearance.h"
#include "support/in_memory_preferences.h"
#include "support/screenshots.h"
#include "support/tab_walk.h"
#include "widgets/kit_window.h"
#include "widgets/orvu_switch.h"
#include "widgets/orvu_text.h"
#include "widgets/orvu_toast.h"
#include "widgets/student_avatar_stage.h"

#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace orvu {
namespace {

using namespace std::chrono_literals;
using test::FakeUserSession;
using test::KitWindow;

QCoro::Task<AppPackageInfo> package(QString version, QString build) { co_return AppPackageInfo { version, build }; }

// Stands in for a version read that fails. The co_return after the throw is never reached, but it
// makes this function a coroutine, so the exception is kept in the task and comes out where the
// task is awaited, not at the call.
QCoro::Task<AppPackageInfo> unreadable()
{
    throw PlatformException(QStringLiteral("package_info"), QStringLiteral("无法读取版本信息。"));
    co_return AppPackageInfo {};
}

// The user page over a fake session and the real appearance controller, in a themed window.
struct UserPageWindow {
    // Member order matters here. Members are destroyed in reverse, so the window and the page in
    // it go before the session, theme controller, update controller and avatar store that the page
    // was given.
    test::FixedSystemAppearance appearance;
    FakeUserSession session;
    std::shared_ptr<test::InMemoryPreferences> preferences = std::make_shared<test::InMemoryPreferences>();
    AppThemeModeController themeMode { preferences };
    // The factory gives a null driver, so no update check can succeed in these tests;
    // TheUpdateTileSaysWhatTheCheckGave relies on that.
    AppUpdateController update { [] { return std::unique_ptr<AppUpdateDriver>(); } };
    test::GatedPreferences avatarStore;
    // Counts the calls of the disableAssistant callback. That callback holds this, and the page
    // holds pointers to other members, so the struct must stay at one address once built.
    int disabled = 0;
    std::unique_ptr<KitWindow> window;
    // A plain pointer for the tests' use; the page lives in the window's widget tree and must not
    // be used after the window is gone.
    UserPage* page = nullptr;

    // Animations are off by default, so most tests can check the end state right after settle; a
    // test of the timing itself passes true. The default read answers at once with version 1.4.2
    // and build 57.
    explicit UserPageWindow(
        QSize size = { 1100, 760 }, bool dark = false, bool animations = false,
        std::function<QCoro::Task<AppPackageInfo>()> read
        = [] { return package(QStringLiteral("1.4.2"), QStringLiteral("57")); })
        : appearance(SystemColorScheme::light, animations)
    {
        // The session is filled before the page exists, so the first build already has a name and
        // an account. No portal profile is set, which is why the card starts with "--" as the
        // major.
        session.account = QStringLiteral("chen.wei");
        session.displayName = QStringLiteral("陈伟");
        UserPageInputs inputs;
        inputs.session = &session;
        inputs.themeMode = &themeMode;
        inputs.update = &update;
        inputs.disableAssistant = [this] { ++disabled; };
        inputs.readPackageInfo = std::move(read);
        inputs.avatarPreferences = avatarStore.opener();
        window = std::make_unique<KitWindow>(size, dark ? AppTheme::dark() : AppTheme::light());
        page = new UserPage(std::move(inputs));
        window->navigator->setRootPage(page);
        // Lets the first layout and the version read finish, so that a test starts with a page at
        // rest.
        settle();
    }
    // Runs the events already queued, then spins for 20 ms so that what those events set off can
    // run too. It is far shorter than the 220 ms avatar switch, so it does not wait for
    // animations.
    void settle()
    {
        QApplication::processEvents();
        test::spin(20ms);
    }
    // Searches the whole window, pushed pages and sheets included. Hidden widgets are found as
    // well, so a non-null result says that a widget exists, not that it can be seen; check
    // isVisible for that.
    template <typename T = QWidget> T* find(const QString& name) const { return window->window.findChild<T*>(name); }
    // Opens one of the four entries and gives the pushed settings page.
    SettingsDetailPage* open(const char* entry)
    {
        // A method that returns a value cannot use the ASSERT macros, so a missing tile is
        // reported with EXPECT and answered with null.
        auto* tile = find<ActionTile>(QLatin1String(entry));
        EXPECT_NE(tile, nullptr) << entry;
        if (!tile) {
            return nullptr;
        }
        QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
        settle();
        // Null when the route on top is not a settings page, so callers must check the result
        // before using it.
        return qobject_cast<SettingsDetailPage*>(window->navigator->topRoute());
    }
    // A null widget fails here, but the fatal assertion leaves only this helper and the calling
    // test goes on. The widget is not touched after the click, since the click may rebuild the
    // rows it belongs to.
    void tap(QWidget* w)
    {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        settle();
    }
    // An empty string means that no toast card exists.
    [[nodiscard]] QString toast() const
    {
        // The newest card; the one before may still be leaving.
        const auto cards = window->window.findChildren<OrvuToastCard*>();
        return cards.isEmpty() ? QString() : cards.last()->message();
    }
};

// Pins the order of fallbacks. The name is the portal's user name, then the session's display
// name, then 学生; the major is the department, then the sub-company, then "--". Blank text counts
// as absent, and surrounding blanks are cut.
TEST(StudentIdentity, WhatTheCardSays)
{
    PortalAccountProfile full;
    full.userName = QStringLiteral("  陈伟 ");
    full.department = QStringLiteral("计算机科学与技术");
    full.subCompany = QStringLiteral("信息学院");
    // Two spaces as a department must fall through to the sub-company, so the expected major is
    // 信息学院.
    PortalAccountProfile noDepartment = full;
    noDepartment.department = QStringLiteral("  ");
    PortalAccountProfile nothing;
    struct Case {
        const char* name;
        std::optional<PortalAccountProfile> profile;
        std::optional<QString> displayName;
        QString account;
        QString expectedName, expectedMajor, expectedEmail;
    };
    const Case cases[] = {
        { "nothing known", std::nullopt, std::nullopt, QStringLiteral("chen.wei"), QStringLiteral("学生"),
            QStringLiteral("--"), QStringLiteral("chen.wei@orvu.test") },
        { "no account either", std::nullopt, std::nullopt, QString(), QStringLiteral("学生"), QStringLiteral("--"),
            QStringLiteral("--") },
        { "portal profile", full, QStringLiteral("Chen"), QStringLiteral("chen.wei"), QStringLiteral("陈伟"),
            QStringLiteral("计算机科学与技术"), QStringLiteral("chen.wei@orvu.test") },
        { "no department", noDepartment, std::nullopt, QStringLiteral("x"), QStringLiteral("陈伟"),
            QStringLiteral("信息学院"), QStringLiteral("x@orvu.test") },
        { "empty profile, session name", nothing, QStringLiteral(" Chen Wei "), QStringLiteral("x"),
            QStringLiteral("Chen Wei"), QStringLiteral("--"), QStringLiteral("x@orvu.test") },
        { "typed with blanks, capitals and a domain", std::nullopt, std::nullopt,
            QStringLiteral("  Chen.WEI@Example.com/x "), QStringLiteral("学生"), QStringLiteral("--"),
            QStringLiteral("chen.wei@orvu.test") },
        { "begins with the at-sign", std::nullopt, std::nullopt, QStringLiteral("@orvu.test"), QStringLiteral("学生"),
            QStringLiteral("--"), QStringLiteral("--") },
    };
    for (const Case& c : cases) {
        // The domain is passed in, so these expectations do not depend on the configured mail
        // domain.
        const StudentIdentity identity
            = StudentIdentity::from(c.profile, c.displayName, c.account, QStringLiteral("orvu.test"));
        EXPECT_EQ(identity.name, c.expectedName) << c.name;
        EXPECT_EQ(identity.major, c.expectedMajor) << c.name;
        EXPECT_EQ(identity.email, c.expectedEmail) << c.name;
    }
}

TEST(UserPage, LayoutFollowsTheWidth)
{
    struct Case {
        int width;
        bool desktop;
        int panel;
    };
    // 899 and 900 stand on either side of the switch to the desktop layout. The panel widths fit
    // 38 % of the window up to 430: 900 gives 342, 1000 gives 380, and 1200 would give 456 but
    // stops at 430. The 0 for 899 is not compared.
    const Case cases[] = { { 899, false, 0 }, { 900, true, 342 }, { 1000, true, 380 }, { 1200, true, 430 } };
    for (const Case& c : cases) {
        UserPageWindow w({ c.width, 760 });
        EXPECT_EQ(w.page->isDesktopLayout(), c.desktop) << c.width;
        // The split exists in the compact layout too and is only hidden there, so its presence can
        // be asserted for every width.
        auto* split = w.find(QStringLiteral("user-desktop-split-layout"));
        ASSERT_NE(split, nullptr);
        EXPECT_EQ(split->isVisible(), c.desktop) << c.width;
        if (c.desktop) {
            EXPECT_EQ(w.find(QStringLiteral("user-desktop-identity-panel"))->width(), c.panel) << c.width;
            EXPECT_TRUE(split->isAncestorOf(w.page->profileCard()));
        } else {
            EXPECT_NE(w.find(QStringLiteral("user-mobile-settings-mode")), nullptr);
            EXPECT_TRUE(w.find(QStringLiteral("user-mobile-scroll-view"))->isVisible());
        }
    }
}

TEST(UserPage, CompactHeaderHeight)
{
    struct Case {
        int windowHeight;
        double scale;
        int expected;
    };
    // At scale 1 the heights fit 26 % of the window height with a floor of 244: 700 gives 182,
    // raised to 244, while 1000 gives 260 and 1200 gives 312. For a height of 1000, scales 2 and 3
    // both give 330, so the header stops growing with the text.
    const Case cases[] = { { 700, 1, 244 }, { 1000, 2, 330 }, { 1000, 1, 260 }, { 1000, 3, 330 }, { 1200, 1, 312 } };
    for (const Case& c : cases) {
        EXPECT_EQ(UserPage::compactHeaderHeight(c.windowHeight, c.scale), c.expected)
            << c.windowHeight << " " << c.scale;
    }
}

TEST(UserPage, TheCardShowsTheSessionAndFollowsIt)
{
    UserPageWindow w;
    AcrylicProfileCard* card = w.page->profileCard();
    // The page takes its domain from the configuration, so the expected text reads it from there
    // as well.
    const QString domain = AppConfig::orvuMailDomain();
    EXPECT_EQ(card->identity().name, QStringLiteral("陈伟"));
    // The whole card is one sentence for a screen reader, and the unknown major is read as "--"
    // instead of being left out.
    EXPECT_EQ(card->accessibleName(), QStringLiteral("学生身份，陈伟，专业 --，邮箱 chen.wei@") + domain);
    EXPECT_FALSE(card->isShowingProgress());
    PortalAccountProfile profile;
    profile.userName = QStringLiteral("陈伟伟");
    profile.department = QStringLiteral("软件工程");
    w.session.profile = profile;
    w.session.loadingProfile = true;
    // Setting the fake's fields tells nobody; notify is what makes the page read them again.
    // Without it the card would keep its old identity.
    w.session.notify();
    w.settle();
    EXPECT_EQ(card->identity().major, QStringLiteral("软件工程"));
    EXPECT_TRUE(card->isShowingProgress());
    // The card's tap hides and shows the desktop avatar.
    EXPECT_TRUE(w.find(QStringLiteral("user-desktop-avatar-stage"))->isVisible());
    w.tap(card);
    // Animations are off, so the hidden state is complete after one tap: the stage is gone and its
    // placeholder is shown.
    EXPECT_FALSE(w.page->avatarController()->isRevealed());
    EXPECT_FALSE(w.find(QStringLiteral("user-desktop-avatar-stage"))->isVisible());
    EXPECT_TRUE(w.find(QStringLiteral("user-desktop-avatar-hidden"))->isVisible());
}

TEST(UserPage, ANameThatArrivesLaterGrowsTheCardToItsTwoLines)
{
    // 660 is below the 900 switch and 1100 above it, so the card is checked in both layouts.
    for (const QSize size : { QSize(660, 600), QSize(1100, 760) }) {
        UserPageWindow w(size);
        AcrylicProfileCard* card = w.page->profileCard();
        // Measured with the short name 陈伟, before the long one arrives; the card must end up
        // taller than this.
        const int before = card->height();
        PortalAccountProfile profile;
        profile.userName = QStringLiteral("Alexander Maximilian Wolfgang von Habsburg-Lothringen");
        w.session.profile = profile;
        w.session.notify();
        w.settle();
        auto* name = card->findChild<OrvuText*>(QStringLiteral("user-profile-name"));
        ASSERT_NE(name, nullptr);
        // Fatal, because the height checks below mean something only if the name really wraps to
        // two lines at this width.
        ASSERT_EQ(name->visibleLines().size(), 2) << size.width();
        // The label must be at least as tall as its text needs at its present width; a label that
        // kept its one-line height would fail here.
        EXPECT_GE(name->height(), name->heightForWidth(name->width())) << size.width() << ": the second line is cut";
        EXPECT_GT(card->height(), before) << size.width();
        if (w.page->isDesktopLayout()) {
            QWidget* stage = w.find(QStringLiteral("user-desktop-avatar-stage"));
            EXPECT_GE(stage->mapTo(w.page, QPoint(0, 0)).y(), card->geometry().bottom()) << "the avatar stays below";
        }
    }
}

TEST(UserPage, TheCardsLabelsStandLevelWithTheirValuesAndIcons)
{
    UserPageWindow w;
    for (const char* key : { "user-profile-major", "user-profile-email" }) {
        auto* row = w.find(QLatin1String(key));
        ASSERT_NE(row, nullptr) << key;
        // Only what the row itself draws (glyph, label, value), on nothing.
        QImage ink(row->size(), QImage::Format_ARGB32_Premultiplied);
        ink.fill(Qt::transparent);
        // DrawChildren without DrawWindowBackground leaves the row's own background out. The image
        // then holds only what the parts paint, and alpha alone tells ink from nothing.
        row->render(&ink, QPoint(), QRegion(), QWidget::DrawChildren);
        QList<double> middles;
        // Direct children come in the order they were added, which the checks below read as icon,
        // label, value. Their geometry is relative to the row, and so are the coordinates of the
        // image.
        for (QWidget* part : row->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            const QRect area = part->geometry();
            int top = -1;
            int bottom = -1;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) {
                    // Faint edge pixels of smoothed text are left out, so they do not stretch a
                    // part by a row. One strong pixel is enough to count the row, and the break
                    // then moves on to the next y.
                    if (qAlpha(ink.pixel(x, y)) > 100) {
                        top = top < 0 ? y : top;
                        bottom = y;
                        break;
                    }
                }
            }
            // A part without any ink would leave top at -1 and give a meaningless middle, so the
            // test stops here.
            ASSERT_GE(top, 0) << key;
            // Ink from row 4 to row 13 gives 8.5. Comparing middles allows a tall icon and a
            // shorter label to count as level.
            middles << (top + bottom) / 2.0;
        }
        // Must hold before the list is indexed below.
        ASSERT_EQ(middles.size(), 3) << key;
        EXPECT_NEAR(middles[0], middles[1], 2.0) << key << ": icon and label";
        EXPECT_NEAR(middles[1], middles[2], 2.0) << key << ": label and value";
    }
}

TEST(UserPage, NoticesStandBeforeTheEntries)
{
    UserPageWindow w;
    // Without an error the notice does not exist at all; it is not merely hidden.
    EXPECT_EQ(w.find(QStringLiteral("user-error-notice")), nullptr);
    w.session.error = QStringLiteral("登录已过期，请重新登录。");
    w.session.sharingNotice = QStringLiteral("使用状态同步已开启。");
    w.session.notify();
    w.settle();
    QWidget* error = w.find(QStringLiteral("user-error-notice"));
    QWidget* sync = w.find(QStringLiteral("user-sync-notice"));
    ASSERT_NE(error, nullptr);
    ASSERT_NE(sync, nullptr);
    // y() is relative to the parent, so these comparisons need the notices and the entries panel
    // to be siblings.
    EXPECT_LT(error->y(), sync->y());
    EXPECT_LT(sync->y(), w.find(QStringLiteral("user-entries-panel"))->y());
}

TEST(UserPage, VersionInformation)
{
    struct Case {
        const char* name;
        std::function<QCoro::Task<AppPackageInfo>()> read;
        QString full;
        QString entry;
    };
    // The full label joins the trimmed version and build with a plus: " 1.4.2 " and "57" give
    // 1.4.2+57. A blank build drops the plus as well. The entry on the user page shows the version
    // alone, and a failed read shows "--" in both places.
    const Case cases[] = {
        { "version and build", [] { return package(QStringLiteral(" 1.4.2 "), QStringLiteral("57")); },
            QStringLiteral("1.4.2+57"), QStringLiteral("1.4.2") },
        { "no build", [] { return package(QStringLiteral("1.4.2"), QStringLiteral(" ")); }, QStringLiteral("1.4.2"),
            QStringLiteral("1.4.2") },
        { "unreadable", &unreadable, QStringLiteral("--"), QStringLiteral("--") },
    };
    for (const Case& c : cases) {
        UserPageWindow w({ 1100, 760 }, false, false, c.read);
        // The read has ended by now because the window's constructor settles. A failed read must
        // also clear the loading state, or the entry would keep its progress ring.
        EXPECT_FALSE(w.page->isLoadingVersion()) << c.name;
        EXPECT_EQ(w.page->versionLabel(), c.full) << c.name;
        auto* entry = w.find<ActionTile>(QStringLiteral("user-entry-about"));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->valueText()->text(), c.entry) << c.name;
        EXPECT_EQ(entry->progressRing(), nullptr) << c.name;
        SettingsDetailPage* about = w.open("user-entry-about");
        ASSERT_NE(about, nullptr);
        auto* tile = about->findChild<ActionTile*>(QStringLiteral("version-info-tile"));
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->valueText()->text(), c.full) << c.name;
        // The sheet names what this platform does not tell.
        w.tap(tile);
        auto* sheet = w.find(QStringLiteral("user-version-info-modal"));
        ASSERT_NE(sheet, nullptr);
        const auto texts = sheet->findChildren<OrvuText*>();
        QStringList shown;
        for (const OrvuText* text : texts) {
            shown << text->text();
        }
        // The exact count matters: two rows of the sheet have no value on this platform, and a
        // failed version read must show "--" instead of adding a third 不可用.
        EXPECT_EQ(shown.count(QStringLiteral("不可用")), 2) << c.name;
        EXPECT_TRUE(shown.contains(c.full)) << c.name;
    }
}

TEST(UserRevealMachine, PullsTapsAndDrags)
{
    bool reduced = false;
    // The machine needs no widgets and no clock: advance passes the milliseconds and frame stands
    // for the next frame. Reduced motion is asked through the callback, so changing the captured
    // variable later changes the same machine.
    UserRevealMachine m([&] { return reduced; });
    m.setExtent(400);
    // A short pull snaps back over 180 ms.
    m.scrollStart();
    // The first number is the scroll position, negative past the top, and the second is the step.
    // A pull of 100 over the extent of 400 reveals 0.25.
    m.scrollUpdate(-100, 100);
    EXPECT_DOUBLE_EQ(m.reveal(), 0.25);
    m.scrollEnd();
    // Half of the 180 ms must leave something revealed, and the second half must end at exactly 0
    // with the animation over.
    m.advance(90);
    EXPECT_GT(m.reveal(), 0);
    m.advance(90);
    EXPECT_DOUBLE_EQ(m.reveal(), 0);
    EXPECT_FALSE(m.isAnimating());

    // A full pull enters avatar mode after the next frame, and the release does not snap back.
    m.scrollStart();
    m.scrollUpdate(-300, 300);
    // From -300 to -450 is a step of 150. The pull passes the extent of 400, and the reveal stops
    // at 1 rather than reaching 1.125.
    m.scrollUpdate(-450, 150);
    EXPECT_DOUBLE_EQ(m.reveal(), 1);
    EXPECT_TRUE(m.isTransitioning());
    // The pull only arms the switch. Between here and frame the machine is in transition but not
    // yet in avatar mode, and a release in that gap must not start the snap-back.
    EXPECT_FALSE(m.isAvatarMode());
    m.scrollEnd();
    EXPECT_FALSE(m.isAnimating()) << "no snap-back";
    m.frame();
    EXPECT_TRUE(m.isAvatarMode());
    EXPECT_FALSE(m.isTransitioning());
    // The pull is used up by the switch, so no leftover offset shifts the page in avatar mode.
    EXPECT_DOUBLE_EQ(m.pullOffset(), 0);

    // Downward drags and upward ones short of 72 do nothing; one that sums to 72 leaves once.
    m.avatarDragStart();
    m.avatarDragUpdate(30);
    m.avatarDragUpdate(-40);
    m.avatarDragEnd();
    // Each drag starts a new sum. The -40 and -32 that follow make -72; had the -40 of the drag
    // before been kept, the first of them would already give -80 and leave avatar mode too early.
    m.avatarDragStart();
    m.avatarDragUpdate(-40);
    EXPECT_TRUE(m.isAvatarMode());
    m.avatarDragUpdate(-32);
    EXPECT_FALSE(m.isAvatarMode());
    EXPECT_TRUE(m.isTransitioning());
    m.avatarDragUpdate(-100); // the finger keeps moving: ignored while the switch runs
    // Exactly 220 ms after the drag reached 72 the settings are back, so the ignored update
    // neither restarted nor lengthened the switch.
    m.advance(220);
    EXPECT_DOUBLE_EQ(m.reveal(), 0);
    EXPECT_FALSE(m.isTransitioning());

    // A second tap while the reveal animates is ignored.
    m.toggleMode();
    // 100 ms and 120 ms make up the 220 ms of a single switch. If the second tap counted, the
    // machine would be on its way back instead of fully revealed.
    m.advance(100);
    m.toggleMode();
    m.advance(120);
    EXPECT_TRUE(m.isAvatarMode());
    EXPECT_DOUBLE_EQ(m.reveal(), 1);

    // Reduced motion: every change at once.
    reduced = true;
    // No advance follows from here on, so each result must already hold when the call returns.
    m.toggleMode();
    EXPECT_FALSE(m.isAvatarMode());
    EXPECT_DOUBLE_EQ(m.reveal(), 0);
    EXPECT_FALSE(m.isTransitioning());
    m.scrollStart();
    // A pull of 50 would reveal 0.125 and then snap back; with reduced motion the release clears
    // it at once.
    m.scrollUpdate(-50, 50);
    m.scrollEnd();
    EXPECT_DOUBLE_EQ(m.reveal(), 0);
}

TEST(UserPage, CompactPullAndCardTapRevealTheAvatar)
{
    UserPageWindow w({ 600, 800 });
    ASSERT_FALSE(w.page->isDesktopLayout());
    // The window is 800 high, and 26 % of that is 208, so the floor of 244 applies.
    EXPECT_EQ(w.page->headerHeight(), 244);
    auto* list = w.find<QScrollArea>(QStringLiteral("user-mobile-scroll-view"));
    ASSERT_NE(list, nullptr);
    // The wheel turned up at the top of the list pulls the reveal past its extent.
    for (int i = 0; i < 30; ++i) {
        // Thirty events of 40 pixels add up to 1200, more than the window's height. They have no
        // scroll phase, as from a plain mouse wheel, so the page gets no begin or end of the
        // gesture.
        QWheelEvent wheel(QPointF(50, 400), list->viewport()->mapToGlobal(QPointF(50, 400)), QPoint(0, 40),
            QPoint(0, 40), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(list->viewport(), &wheel);
    }
    // sendEvent delivers directly, so the reveal is complete before the event loop runs. Avatar
    // mode itself comes with the next frame and has to be waited for.
    EXPECT_DOUBLE_EQ(w.page->revealMachine().reveal(), 1);
    ASSERT_TRUE(test::waitUntil([&] { return w.page->revealMachine().isAvatarMode(); }));
    EXPECT_NE(w.find(QStringLiteral("user-mobile-avatar-mode")), nullptr);
    EXPECT_TRUE(w.find(QStringLiteral("user-mobile-avatar-stage"))->isVisible());
    EXPECT_FALSE(list->isVisible());
    // The card goes back to the settings (reduced motion: at once).
    w.tap(w.page->profileCard());
    EXPECT_FALSE(w.page->revealMachine().isAvatarMode());
    EXPECT_TRUE(list->isVisible());
    EXPECT_NE(w.find(QStringLiteral("user-mobile-settings-mode")), nullptr);
}

TEST(UserPage, TheNotificationPageStaysLive)
{
    UserPageWindow w;
    SettingsDetailPage* page = w.open("user-entry-notifications");
    ASSERT_NE(page, nullptr);
    // Looks the tile up anew for every use, so no pointer is kept across a change that may rebuild
    // the rows.
    auto tile = [&](const char* key) { return page->findChild<ActionTile*>(QLatin1String(key)); };
    ASSERT_NE(tile("deadline-reminder-tile"), nullptr);
    EXPECT_EQ(page->findChildren<ActionTile*>().size(), 2) << "the phone platform's rows are not shown";
    EXPECT_FALSE(tile("deadline-reminder-tile")->switchControl()->isOn());

    // Keeps the switch request pending until finishSwitches, which gives the test time to look at
    // the busy tile.
    w.session.holdSwitches = true;
    // This tap goes to the switch and later ones to the tile around it; both must send the same
    // request.
    w.tap(tile("deadline-reminder-tile")->switchControl());
    EXPECT_NE(tile("deadline-reminder-tile")->progressRing(), nullptr) << "busy while it runs";
    w.tap(tile("deadline-reminder-tile"));
    // The list is compared whole, so a second request from the tap on the busy tile would show up
    // as an extra entry.
    EXPECT_EQ(w.session.requests, QStringList { QStringLiteral("reminders=1") }) << "a busy tile ignores taps";
    w.session.finishSwitches();
    w.settle();
    EXPECT_TRUE(tile("deadline-reminder-tile")->switchControl()->isOn());
    EXPECT_EQ(w.toast(), QStringLiteral("DDL 提醒已开启，后续会按截止时间自动提醒。"));

    // A refusal shows the controller's own words.
    w.session.holdSwitches = false;
    // With this text set the fake refuses the change. The tile must show the text as it is and
    // leave the switch on, as it was before the tap.
    w.session.reminderAnswer = QStringLiteral("DDL 提醒设置处理中，请稍后再试。");
    w.tap(tile("deadline-reminder-tile"));
    EXPECT_EQ(w.toast(), QStringLiteral("DDL 提醒设置处理中，请稍后再试。"));
    EXPECT_TRUE(tile("deadline-reminder-tile")->switchControl()->isOn());
    // Back to normal answers, so the next tap really switches the reminders off.
    w.session.reminderAnswer.reset();
    w.tap(tile("deadline-reminder-tile"));
    EXPECT_EQ(w.toast(), QStringLiteral("DDL 提醒已关闭，所有已排程通知已清除。"));

    // Without a learning-site session the sharing row shows its state but does not react.
    w.session.displayName.reset();
    w.session.notify();
    w.settle();
    w.tap(tile("usage-data-sharing-tile"));
    EXPECT_FALSE(w.session.requests.contains(QStringLiteral("sharing=1")));
    w.session.displayName = QStringLiteral("陈伟");
    w.session.notify();
    w.settle();
    w.tap(tile("usage-data-sharing-tile"));
    EXPECT_TRUE(w.session.requests.contains(QStringLiteral("sharing=1")));
    EXPECT_TRUE(tile("usage-data-sharing-tile")->switchControl()->isOn());
}

TEST(UserPage, TodayAccentChipsFollowTheSwitchAndTheTheme)
{
    struct Case {
        bool dark;
        QRgb blue;
    };
    // The literal pins the colour itself, and the lookup below pins that the chip takes it from
    // the shared accent table for the right theme.
    for (const Case& c : { Case { false, 0xFF075EA8 }, Case { true, 0xFF78B9FF } }) {
        UserPageWindow w({ 1100, 760 }, c.dark);
        SettingsDetailPage* page = w.open("user-entry-appearance");
        ASSERT_NE(page, nullptr);
        auto* blue = page->findChild<TodayAccentChoice*>(QStringLiteral("schedule-today-accent-blue"));
        ASSERT_NE(blue, nullptr);
        EXPECT_EQ(blue->swatch().rgba(), c.blue);
        EXPECT_EQ(blue->swatch().rgba(),
            c.dark ? scheduleTodayAccentColors(ScheduleTodayAccent::blue).accentDark
                   : scheduleTodayAccentColors(ScheduleTodayAccent::blue).accentLight);
        EXPECT_TRUE(blue->isSelected());
        // Only the accent changes. The chip is found again afterwards, because a choice rebuilds
        // the rows.
        w.tap(page->findChild<TodayAccentChoice*>(QStringLiteral("schedule-today-accent-amber")));
        EXPECT_EQ(w.themeMode.scheduleTodayAccent(), ScheduleTodayAccent::amber);
        EXPECT_TRUE(page->findChild<TodayAccentChoice*>(QStringLiteral("schedule-today-accent-amber"))->isSelected());
        w.tap(page->findChild<QWidget*>(QStringLiteral("schedule-today-highlight-toggle")));
        EXPECT_FALSE(w.themeMode.scheduleTodayHighlightEnabled());
        // With the highlight off the chips are removed, not just disabled, so the lookup must give
        // null.
        EXPECT_EQ(page->findChild<TodayAccentChoice*>(QStringLiteral("schedule-today-accent-blue")), nullptr);
        // The entry on the user page tells the theme mode only; neither the accent nor the
        // highlight switch may change its text.
        EXPECT_EQ(w.find<ActionTile>(QStringLiteral("user-entry-appearance"))->valueText()->text(),
            QStringLiteral("跟随系统"));
    }
}

TEST(UserPage, TheChosenThemeModeStandsOutInBothThemes)
{
    for (const bool dark : { false, true }) {
        UserPageWindow w({ 1000, 700 }, dark);
        SettingsDetailPage* page = w.open("user-entry-appearance");
        ASSERT_NE(page, nullptr);
        auto* chosen = page->findChild<QRadioButton*>(QStringLiteral("theme-mode-system"));
        auto* other = page->findChild<QRadioButton*>(QStringLiteral("theme-mode-dark"));
        ASSERT_TRUE(chosen && other);
        ASSERT_TRUE(chosen->isChecked());
        ASSERT_FALSE(other->isChecked());
        QStyleOptionButton option;
        option.initFrom(chosen);
        // Limits the comparison to the round mark. The two buttons have different labels, and the
        // text would otherwise supply the contrast that the mark has to show by itself.
        const QRect mark = chosen->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, chosen);
        ASSERT_FALSE(mark.isEmpty());
        const QImage on = chosen->grab(mark).toImage();
        // Reuses the chosen button's rectangle, so both buttons must place the mark at the same
        // spot for the pixels to match up.
        const QImage off = other->grab(mark).toImage();
        // Pixel for pixel, the chosen mark must look clearly unlike an unchosen one.
        double strongest = 1.0;
        // The ratio starts at 1, the value for equal colours, and the loop keeps the largest one
        // found at any position.
        for (int y = 0; y < std::min(on.height(), off.height()); ++y) {
            for (int x = 0; x < std::min(on.width(), off.width()); ++x) {
                strongest = std::max(strongest, test::contrastRatio(on.pixelColor(x, y), off.pixelColor(x, y)));
            }
        }
        EXPECT_GE(strongest, 3.0) << (dark ? "dark" : "light");
    }
}

TEST(UserPage, KeyboardChoicesOnTheAppearancePageKeepTheFocus)
{
    UserPageWindow w({ 1000, 700 });
    SettingsDetailPage* page = w.open("user-entry-appearance");
    ASSERT_NE(page, nullptr);
    struct Step {
        const char* focus;
        Qt::Key key;
        const char* focusAfter;
    };
    // Each choice rebuilds the rows; the focus stays on the control the user is at. Return and Enter
    // choose as Space does.
    const Step steps[] = {
        { "theme-mode-system", Qt::Key_Down, "theme-mode-light" },
        { "theme-mode-light", Qt::Key_Down, "theme-mode-dark" },
        { "schedule-today-accent-amber", Qt::Key_Space, "schedule-today-accent-amber" },
        { "schedule-today-accent-violet", Qt::Key_Return, "schedule-today-accent-violet" },
        { "schedule-today-accent-amber", Qt::Key_Enter, "schedule-today-accent-amber" },
        { "schedule-today-accent-violet", Qt::Key_Return, "schedule-today-accent-violet" },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.focus);
        // Found again in each step, since the step before may have replaced the widget.
        auto* target = page->findChild<QWidget*>(QLatin1String(step.focus));
        ASSERT_NE(target, nullptr);
        target->setFocus(Qt::TabFocusReason);
        QTest::keyClick(target, step.key);
        w.settle();
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        // Compared by name and not by pointer, because the focused control may be a new widget
        // built in place of the old one.
        EXPECT_EQ(focus->objectName(), QLatin1String(step.focusAfter));
        EXPECT_TRUE(page->isAncestorOf(focus));
        if (QLatin1String(step.focus).startsWith(QLatin1String("schedule-today-accent-"))) {
            auto* chip = qobject_cast<TodayAccentChoice*>(focus);
            ASSERT_NE(chip, nullptr);
            // The focus would stay here even if the key did nothing, so the selection shows that
            // it was taken.
            EXPECT_TRUE(chip->isSelected()) << "the key chose it";
        }
    }
    EXPECT_EQ(w.themeMode.themeMode(), AppThemeMode::dark);
    EXPECT_EQ(w.themeMode.scheduleTodayAccent(), ScheduleTodayAccent::violet);
    EXPECT_EQ(w.window->navigator->topRoute(), page) << "the page is still open";

    // A tile's own switch, which has no name of its own.
    w.window->navigator->pop();
    w.settle();
    page = w.open("user-entry-notifications");
    ASSERT_NE(page, nullptr);
    auto* tile = page->findChild<ActionTile*>(QStringLiteral("deadline-reminder-tile"));
    ASSERT_NE(tile, nullptr);
    auto* toggle = tile->findChild<OrvuSwitch*>();
    ASSERT_NE(toggle, nullptr);
    const bool before = w.session.reminders;
    toggle->setFocus(Qt::TabFocusReason);
    QTest::keyClick(toggle, Qt::Key_Return);
    w.settle();
    EXPECT_NE(w.session.reminders, before);
    auto* focus = qobject_cast<OrvuSwitch*>(QApplication::focusWidget());
    ASSERT_NE(focus, nullptr);
    auto* focusTile = page->findChild<ActionTile*>(QStringLiteral("deadline-reminder-tile"));
    ASSERT_NE(focusTile, nullptr);
    // The switch has no object name to compare, so being inside the newly found reminder tile
    // shows that it is the right one.
    EXPECT_TRUE(focusTile->isAncestorOf(focus));
}

// Tab walks the user page and its settings pages from control to control, never onto a scroll
// area that shows no focus.
TEST(UserPage, TabNeverStopsOnABareScrollArea)
{
    UserPageWindow w({ 1000, 700 });
    EXPECT_EQ(test::bareScrollStops(w.page, 40), QStringList());
    for (const char* entry : { "user-entry-appearance", "user-entry-notifications" }) {
        SCOPED_TRACE(entry);
        SettingsDetailPage* page = w.open(entry);
        ASSERT_NE(page, nullptr);
        // Joined into one string, so a failure prints the names of the scroll areas that took the
        // focus.
        EXPECT_EQ(test::bareScrollStops(page, 40).join(QStringLiteral(", ")), QString());
        // The page must be closed before the next round can click another entry on the user page.
        w.window->navigator->pop();
        w.settle();
    }
}

TEST(UserPage, AccountPage)
{
    UserPageWindow w;
    SettingsDetailPage* page = w.open("user-entry-account");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->findChildren<ActionTile*>().size(), 2);
    auto tile = [&](const char* key) { return page->findChild<ActionTile*>(QLatin1String(key)); };
    // Cancel comes first, then confirm. The counter is read after both and must be 1; a 2 would
    // mean that cancelling switches the assistant off as well.
    for (const char* answer : { "disable-assistant-cancel", "disable-assistant-confirm" }) {
        w.tap(tile("disable-assistant-tile"));
        QWidget* dialog = w.window->navigator->topRoute();
        ASSERT_NE(dialog, nullptr);
        auto* button = dialog->findChild<QPushButton*>(QLatin1String(answer));
        ASSERT_NE(button, nullptr) << answer;
        w.tap(button);
    }
    EXPECT_EQ(w.disabled, 1) << "only 停用 switches the assistant off";

    // A busy session mutes the sign-out row. The same tap is tried before and after, so the count
    // goes from 0 to 1 only once the session is idle again.
    w.session.busy = true;
    w.session.notify();
    w.settle();
    EXPECT_FALSE(tile("logout-tile")->isActionable());
    w.tap(tile("logout-tile"));
    EXPECT_EQ(w.session.logouts, 0) << "muted while the timetable refreshes";
    w.session.busy = false;
    w.session.notify();
    w.settle();
    w.tap(tile("logout-tile"));
    EXPECT_EQ(w.session.logouts, 1);
}

// The middle row of what is drawn clearly darker than the light dialog inside `area`.
double inkMiddle(const QImage& picture, const QRect& area)
{
    // Stays -1 until a row with ink is found. The area must lie within the picture and be given in
    // its pixels.
    int top = -1;
    int bottom = -1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            // Dark means a grey value below 195, so this works only on a light dialog; on a dark
            // one nearly every pixel would count.
            if (qGray(picture.pixel(x, y)) < 195) {
                top = top < 0 ? y : top;
                bottom = y;
                break;
            }
        }
    }
    // Ink from row 10 to row 21 gives 15.5. An area without ink gives -1, which callers must rule
    // out before comparing.
    return top < 0 ? -1.0 : (top + bottom) / 2.0;
}

TEST(UserPage, TheVersionSheetsTitleStandsLevelWithItsCloseButton)
{
    UserPageWindow w({ 1000, 700 });
    ASSERT_NE(w.open("user-entry-about"), nullptr);
    auto* tile = w.find(QStringLiteral("version-info-tile"));
    ASSERT_NE(tile, nullptr);
    // By the keyboard, as a user who tabbed to the row.
    tile->setFocus(Qt::TabFocusReason);
    QTest::keyClick(tile, Qt::Key_Return);
    w.settle();
    auto* title = w.find(QStringLiteral("user-version-info-title"));
    auto* close = w.find(QStringLiteral("user-version-info-close"));
    ASSERT_TRUE(title && close);
    QWidget* root = &w.window->window;
    const QImage picture = root->grab().toImage();
    // Gives a widget's rectangle in the coordinates of the grabbed window, however deeply the
    // widget is nested.
    auto shown = [&](const QWidget* widget) { return QRect(widget->mapTo(root, QPoint(0, 0)), widget->size()); };
    const double titleMiddle = inkMiddle(picture, shown(title));
    const double closeMiddle = inkMiddle(picture, shown(close));
    ASSERT_GE(titleMiddle, 0);
    ASSERT_GE(closeMiddle, 0);
    EXPECT_NEAR(titleMiddle, closeMiddle, 2.0);
    // The key goes to whatever has the focus, so this also needs the sheet to have taken the focus
    // when it opened.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    w.settle();
    // The about page must still be on top: one Escape closes the sheet and not the page below it.
    EXPECT_NE(qobject_cast<SettingsDetailPage*>(w.window->navigator->topRoute()), nullptr) << "Escape closed it";
}

TEST(UserPage, AnEntryOpenedFromTheKeyboardHandsTheKeysToItsPageAndTakesThemBack)
{
    UserPageWindow w({ 1000, 700 });
    // Qt reports a focus widget only for an active window, and this test reads it several times.
    w.window->window.activateWindow();
    auto* entry = w.find(QStringLiteral("user-entry-appearance"));
    ASSERT_NE(entry, nullptr);
    entry->setFocus(Qt::TabFocusReason);
    QTest::keyClick(entry, Qt::Key_Return);
    w.settle();
    auto* page = qobject_cast<SettingsDetailPage*>(w.window->navigator->topRoute());
    ASSERT_NE(page, nullptr);
    // A second Enter goes to the page now shown, not to the hidden entry (which would open it twice).
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    w.settle();
    // The depth counts the pages pushed over the root, so 1 means that the second Return did not
    // open another one.
    EXPECT_EQ(w.window->navigator->depth(), 1);
    auto* back = page->findChild<QAbstractButton*>(QStringLiteral("page-top-bar-back"));
    ASSERT_NE(back, nullptr);
    back->setFocus(Qt::TabFocusReason);
    QTest::keyClick(back, Qt::Key_Return);
    w.settle();
    EXPECT_EQ(w.window->navigator->depth(), 0);
    // Going back must return the focus to the entry that opened the page, so that keyboard users
    // continue where they left off.
    EXPECT_EQ(QApplication::focusWidget(), w.find(QStringLiteral("user-entry-appearance")));
}

TEST(UserPage, TheUpdateTileSaysWhatTheCheckGave)
{
    UserPageWindow w;
    SettingsDetailPage* about = w.open("user-entry-about");
    ASSERT_NE(about, nullptr);
    auto* tile = about->findChild<ActionTile*>(QStringLiteral("app-update-check-tile"));
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->valueText()->text(), QStringLiteral("自动检查"));
    // No update driver on this build: the check fails, and says so.
    w.tap(tile);
    // The check runs on after the tap has settled, so the toast is polled for.
    ASSERT_TRUE(test::waitUntil([&] { return w.toast() == QStringLiteral("检查更新失败"); }));
}

TEST(UserPage, TheDesktopAvatarSwitchTakes220Ms)
{
    // The only window here with animations on, since the switch itself is what is watched.
    UserPageWindow w({ 1100, 760 }, false, true);
    QWidget* stage = w.find(QStringLiteral("user-desktop-avatar-stage"));
    // Each switch is looked at before the event loop runs again: a machine that stalls for the
    // whole 220 ms during a wait would otherwise see it over.
    const auto press = [&] {
        // Clicks without settling, unlike tap, so the next line sees the very first state of the
        // switch.
        QWidget* card = w.page->profileCard();
        QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
    };
    press();
    // The stage stays visible until the fade has ended; hiding it at the click would cut the
    // animation off.
    EXPECT_TRUE(stage->isVisible()) << "still fading out";
    ASSERT_TRUE(test::waitUntil([&] { return !stage->isVisible(); }, 2s));
    EXPECT_TRUE(w.find(QStringLiteral("user-desktop-avatar-hidden"))->isVisible());
    press();
    EXPECT_TRUE(stage->isVisible());
    EXPECT_GT(stage->y(), w.find(QStringLiteral("user-desktop-avatar-hidden"))->y()) << "slides up from below";
    // The placeholder marks the resting place. The slide starts below it and must end at exactly
    // its y.
    ASSERT_TRUE(
        test::waitUntil([&] { return stage->y() == w.find(QStringLiteral("user-desktop-avatar-hidden"))->y(); }, 2s));
}

TEST(UserPage, TheShellsFifthTabIsThePage)
{
    // The page reads the system appearance, so a fixed one is in place before it is built.
    test::FixedSystemAppearance appearance(SystemColorScheme::light, false);
    AppShellInputs inputs;
    // The page has no parent here, so the pointer owns it. The inputs are left at their defaults,
    // and the page must cope with being built from them.
    std::unique_ptr<QWidget> page(RootShellPage::buildTabPage(AppTab::user, inputs));
    EXPECT_NE(qobject_cast<UserPage*>(page.get()), nullptr);
}

TEST(UserPage, Screenshots)
{
    struct Case {
        const char* name;
        QSize size;
        bool dark;
        const char* entry; // a settings page to open, or none
        bool avatarMode;
    };
    const Case cases[] = {
        { "user_desktop_light", { 1200, 800 }, false, nullptr, false },
        { "user_desktop_dark", { 1200, 800 }, true, nullptr, false },
        { "user_compact_light", { 420, 820 }, false, nullptr, false },
        { "user_compact_avatar_dark", { 420, 820 }, true, nullptr, true },
        { "user_notifications_light", { 1000, 700 }, false, "user-entry-notifications", false },
        { "user_appearance_dark", { 1000, 700 }, true, "user-entry-appearance", false },
        { "user_about_light", { 1000, 700 }, false, "user-entry-about", false },
        { "user_account_dark", { 1000, 700 }, true, "user-entry-account", false },
    };
    // The images are written for people to look at; the test itself checks only that each one was
    // saved.
    for (const Case& c : cases) {
        UserPageWindow w(c.size, c.dark);
        w.session.sharingNotice = QStringLiteral("使用状态同步已开启。");
        PortalAccountProfile profile;
        profile.userName = QStringLiteral("陈伟");
        profile.department = QStringLiteral("计算机科学与技术");
        w.session.profile = profile;
        w.session.notify();
        w.settle();
        if (c.avatarMode) {
            // In the compact layout a tap on the card switches from the settings to the avatar, at
            // once because animations are off.
            w.tap(w.page->profileCard());
        }
        if (c.entry) {
            w.open(c.entry);
        }
        test::spin(60ms);
        EXPECT_TRUE(
            w.window->window.grab().save(test::screenshotPath(QStringLiteral("profile"), QLatin1String(c.name))));
        // The about case gives a second picture with the version sheet open, taken after the
        // page's own picture so that the sheet does not cover it. Both sides are compared as text,
        // since comparing two char pointers would compare addresses.
        if (c.entry && std::string(c.entry) == "user-entry-about") {
            w.tap(w.find(QStringLiteral("version-info-tile")));
            test::spin(60ms);
            EXPECT_TRUE(w.window->window.grab().save(
                test::screenshotPath(QStringLiteral("profile"), QStringLiteral("user_version_sheet"))));
        }
    }
}

} // namespace
} // namespace orvu
