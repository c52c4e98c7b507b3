/*
 * Runs the calendar page in a shown window against a fake registry site and checks what it
 * displays, which requests it causes and where keyboard focus lands. The load is asynchronous, so
 * a test sets its routes and theme first, then calls open(), then waits for a page state or a
 * rendered document before it asserts. Reaching the ready state and having a PDF view that is
 * ready are separate waits. Routes can be swapped while a test runs, which is how refresh, retry
 * and overtaking loads are staged. The last test enters through the home page instead and steers
 * the application's own client to the fake site.
 */
#include "pages/calendar/academic_calendar_page.h"

#include "fakes/fake_registry_site.h"
#include "pages/home/home_page.h"
#include "pages/page_top_bar.h"
#include "pages/shell/root_shell_page.h"
#include "state/shell/root_shell_controller.h"
#include "support/async_test.h"
#include "support/in_memory_preferences.h"
#include "support/picture_difference.h"
#include "support/qt_printers.h"
#include "theme/app_theme.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_icon_button.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_state_panel.h"
#include "widgets/orvu_text.h"
#include "widgets/pdf_page_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QNetworkProxy>
#include <QPdfDocument>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace orvu {
namespace {

using namespace std::chrono_literals;
using Kind = AcademicCalendarDocumentKind;
using Repository = OfficialAcademicCalendarRepository;
using test::FakeRegistrySite;
using test::FakeResponse;

// Writes a picture for a person to look at. No test reads it back, and a second shot with the same
// name replaces the first.
void saveShot(QWidget* widget, const QString& name)
{
    QDir().mkpath(QStringLiteral("/tmp/shots/calendar"));
    widget->grab().save(QStringLiteral("/tmp/shots/calendar/%1.png").arg(name));
}

// The texts a state panel shows (title, then message).
QStringList panelTexts(QWidget* body)
{
    QStringList texts;
    // A null body or one without a panel leaves the list empty, so the comparison with the
    // expected texts fails instead of following a null pointer.
    if (auto* panel = body ? body->findChild<OrvuStatePanel*>() : nullptr) {
        texts.append(panel->titleText()->text());
        // The message is optional: the loading panel gives one text, the error panel two.
        if (panel->messageText()) {
            texts.append(panel->messageText()->text());
        }
    }
    return texts;
}

// Clicks the centre of a widget that must exist and be visible. The ASSERT checks return from this
// helper only, so after a failed one the calling test records the failure and carries on.
void click(QWidget* widget)
{
    ASSERT_TRUE(widget);
    ASSERT_TRUE(widget->isVisible());
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Shared setup for the page tests. The window is declared after the site and so is destroyed
// before it, while the site that supplied the client factory still exists. The page pointer is
// null until open() runs, and the helpers below dereference it, so they must be called afterwards.
class AcademicCalendarPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The theme goes in before any page exists, so the page is built with it. A test that
        // wants another one installs it again before open().
        OrvuTheme::install(&window, std::make_shared<OrvuThemeData>(AppTheme::light()));
        window.resize(900, 760);
    }

    AcademicCalendarPage* open()
    {
        // Only the client factory is given, so the repository's time limits keep their defaults.
        page = new AcademicCalendarPage(Repository::Options { site.clientFactory() });
        window.setRootPage(page);
        window.show();
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        return page;
    }

    bool waitForState(AcademicCalendarPage::State state)
    {
        return test::waitUntil([&] { return page->state() == state; });
    }

    bool waitForDocument()
    {
        // The page has no view while it loads, so the pointer is tested first. It is read again on
        // each poll because a refresh drops the view that was there before.
        return test::waitUntil([&] { return page->pdfView() && page->pdfView()->isReady(); });
    }

    // Gives null when no descendant carries that object name, which the tests also use to show
    // that a part is absent.
    QWidget* find(const QString& key) const { return page->findChild<QWidget*>(key); }

    FakeRegistrySite site;
    OrvuNavigator window;
    AcademicCalendarPage* page = nullptr;
};

TEST_F(AcademicCalendarPageTest, showsTheCalendarAndSwitchesToTheScheduleWithoutDownloadingAgain)
{
    open();
    EXPECT_EQ(page->topBar()->titleText()->text(), QStringLiteral("校历"));
    EXPECT_EQ(page->refreshButton()->toolTip(), QStringLiteral("刷新校历"));
    ASSERT_TRUE(waitForState(AcademicCalendarPage::State::ready));
    ASSERT_TRUE(waitForDocument());
    // Lets pending layout and painting run before the positions are measured and the picture is
    // taken.
    test::spin(50ms);

    QWidget* selector = find(QStringLiteral("academic-calendar-selector"));
    ASSERT_TRUE(selector);
    EXPECT_TRUE(selector->isVisible());
    QAbstractButton* calendar = page->segment(Kind::academicCalendar);
    QAbstractButton* schedule = page->segment(Kind::classSchedule);
    EXPECT_EQ(calendar->text(), QStringLiteral("本学期校历"));
    EXPECT_EQ(schedule->text(), QStringLiteral("课程计划"));
    EXPECT_TRUE(calendar->isChecked());
    EXPECT_FALSE(schedule->isChecked());
    EXPECT_EQ(page->pdfView()->title(), QStringLiteral("Academic Calendar for S1 of AY2026-27.pdf"));
    EXPECT_EQ(page->pdfView()->bytes(), site.calendarPdf);
    EXPECT_EQ(page->pdfView()->pageCount(), 2);
    // The selector runs across the width above the document, which fills the rest.
    EXPECT_GT(selector->width(), page->width() * 3 / 4);
    // Both corners are mapped into the page's coordinates, so their heights can be compared
    // whatever the widgets' parents are.
    EXPECT_LT(selector->mapTo(page, QPoint(0, 0)).y(), page->pdfView()->mapTo(page, QPoint(0, 0)).y());
    EXPECT_GT(page->pdfView()->height(), page->height() / 2);
    saveShot(&window, QStringLiteral("calendar"));

    // Taken once the page is ready. Switching to the schedule and back must leave this number
    // unchanged, which shows that both documents are served from what the first load brought.
    const int requests = site.server().requests().size();
    click(schedule);
    ASSERT_TRUE(waitForDocument());
    test::spin(50ms);
    EXPECT_EQ(page->selectedKind(), Kind::classSchedule);
    EXPECT_TRUE(schedule->isChecked());
    EXPECT_FALSE(calendar->isChecked());
    EXPECT_EQ(page->pdfView()->title(), QStringLiteral("Class Schedule for S1 of AY2026-27.pdf"));
    EXPECT_EQ(page->pdfView()->bytes(), site.schedulePdf);
    // Reads the text of the first page (index 0) from the opened document, so the check covers
    // what the view has parsed and not just the bytes it was handed.
    EXPECT_EQ(page->pdfView()->document()->getAllText(0).text().contains(QStringLiteral("Class Schedule")), true);
    saveShot(&window, QStringLiteral("schedule"));

    click(calendar);
    ASSERT_TRUE(waitForDocument());
    EXPECT_EQ(page->pdfView()->bytes(), site.calendarPdf);
    EXPECT_EQ(site.server().requests().size(), requests);
}

TEST_F(AcademicCalendarPageTest, refreshShowsLoadingThenLoadsBothAgainAndKeepsTheSelection)
{
    open();
    ASSERT_TRUE(waitForDocument());
    click(page->segment(Kind::classSchedule));
    ASSERT_TRUE(waitForDocument());
    // Opening the page has already asked for the calendar, so the refresh is measured as a
    // difference from this count.
    const int calendarRequests = site.requestCount(FakeRegistrySite::kLinkedCalendarPath);

    // The index answers slowly this time: the loading panel stands in for the documents meanwhile.
    site.server().hostRoute(FakeRegistrySite::kHost, "GET", FakeRegistrySite::kIndexPath, [](const test::FakeRequest&) {
        return FakeResponse::html(
            FakeRegistrySite::indexPage(FakeRegistrySite::siteUrl(FakeRegistrySite::kLinkedCalendarPath),
                FakeRegistrySite::siteUrl(FakeRegistrySite::kLinkedSchedulePath)))
            .after(400ms);
    });
    click(page->refreshButton());
    // No event loop runs between the click and this check, so the switch to loading and the
    // removal of the old view have to happen within the click itself.
    EXPECT_EQ(page->state(), AcademicCalendarPage::State::loading);
    EXPECT_EQ(page->pdfView(), nullptr);
    QWidget* loading = find(QStringLiteral("academic-calendar-loading"));
    ASSERT_TRUE(loading);
    // 50 ms is well inside the 400 ms the index takes, so the loading panel is still up for the
    // checks and the picture.
    test::spin(50ms);
    EXPECT_TRUE(loading->isVisible());
    EXPECT_EQ(panelTexts(loading), QStringList { QStringLiteral("正在加载校历") });
    saveShot(&window, QStringLiteral("loading"));

    ASSERT_TRUE(waitForState(AcademicCalendarPage::State::ready));
    ASSERT_TRUE(waitForDocument());
    EXPECT_EQ(page->selectedKind(), Kind::classSchedule);
    EXPECT_TRUE(page->segment(Kind::classSchedule)->isChecked());
    EXPECT_EQ(page->pdfView()->bytes(), site.schedulePdf);
    // Exactly one more request: a refresh downloads the calendar again instead of reusing the
    // bytes it has.
    EXPECT_EQ(site.requestCount(FakeRegistrySite::kLinkedCalendarPath), calendarRequests + 1);
}

// One document failing is enough to fail the whole load: the schedule is still served here, yet
// the page shows the error.
TEST_F(AcademicCalendarPageTest, aFailedLoadShowsTheErrorAndRetryLoadsAgain)
{
    // The calendar answers 404 at its linked and at its fallback address.
    site.server().hostRoute(
        FakeRegistrySite::kHost, "GET", FakeRegistrySite::kLinkedCalendarPath, FakeResponse::withStatus(404));
    site.server().hostRoute(
        FakeRegistrySite::kHost, "GET", FakeRegistrySite::kFallbackCalendarPath, FakeResponse::withStatus(404));
    open();
    ASSERT_TRUE(waitForState(AcademicCalendarPage::State::failed));
    test::spin(50ms);
    QWidget* error = find(QStringLiteral("academic-calendar-error"));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isVisible());
    // Fixed texts only: the failure's own message stays out of sight.
    EXPECT_EQ(
        panelTexts(error), (QStringList { QStringLiteral("校历加载失败"), QStringLiteral("请检查网络后重试。") }));
    // The selector is gone altogether, not merely hidden.
    EXPECT_EQ(find(QStringLiteral("academic-calendar-selector")), nullptr);
    ASSERT_TRUE(page->retryButton());
    EXPECT_EQ(page->retryButton()->text(), QStringLiteral("重试"));
    EXPECT_FALSE(page->retryButton()->icon().isNull());
    saveShot(&window, QStringLiteral("error"));

    // The site recovers; retry loads both documents.
    site.server().hostRoute(FakeRegistrySite::kHost, "GET", FakeRegistrySite::kFallbackCalendarPath,
        [this](const test::FakeRequest&) { return FakeResponse::ok(site.calendarPdf, "application/pdf"); });
    // Only the fallback address has been mended. The linked one still answers 404, so the retry
    // succeeds by way of the fallback.
    click(page->retryButton());
    EXPECT_EQ(page->state(), AcademicCalendarPage::State::loading);
    ASSERT_TRUE(waitForState(AcademicCalendarPage::State::ready));
    ASSERT_TRUE(waitForDocument());
    EXPECT_EQ(page->pdfView()->bytes(), site.calendarPdf);
    // Opening the page counts as the first load and the retry as the second.
    EXPECT_EQ(page->loadCount(), 2);
}

// 重试 from the keyboard: the keys wait on the refresh action through the load, come back to 重试
// when it fails again (the same key retries, it does not leave the page) and go to the selected
// document's segment when it succeeds.
TEST_F(AcademicCalendarPageTest, theKeysFollowRetryThroughTheLoad)
{
    site.server().hostRoute(
        FakeRegistrySite::kHost, "GET", FakeRegistrySite::kLinkedCalendarPath, FakeResponse::withStatus(404));
    site.server().hostRoute(
        FakeRegistrySite::kHost, "GET", FakeRegistrySite::kFallbackCalendarPath, FakeResponse::withStatus(404));
    open();
    // Qt reports a focus widget only while one of the application's windows is active, so the
    // window has to be active before focus can be followed.
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(waitForState(AcademicCalendarPage::State::failed));
    // Names the widget that has the focus. With no focus at all it gives an empty string, so lost
    // focus appears as a mismatch and not as a crash.
    const auto keys
        = [] { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); };
    page->retryButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(page->retryButton(), Qt::Key_Space);
    // Seeing the loading state here matters for the next wait: without it, waiting for the failed
    // state could match the failure of the first load.
    EXPECT_EQ(page->state(), AcademicCalendarPage::State::loading);
    EXPECT_EQ(keys(), QStringLiteral("academic-calendar-refresh"));
    ASSERT_TRUE(waitForState(AcademicCalendarPage::State::failed));
    EXPECT_EQ(keys(), QStringLiteral("academic-calendar-retry"));

    site.server().hostRoute(FakeRegistrySite::kHost, "GET", FakeRegistrySite::kFallbackCalendarPath,
        [this](const test::FakeRequest&) { return FakeResponse::ok(site.calendarPdf, "application/pdf"); });
    // The key goes to whichever widget holds the focus, not to the retry button by name, so this
    // also proves that focus came back to a place where the same key retries.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(waitForState(AcademicCalendarPage::State::ready));
    EXPECT_EQ(window.currentPage(), page);
    // Three loads: the opening one, the retry that failed and the retry that succeeded.
    EXPECT_EQ(page->loadCount(), 3);
    EXPECT_EQ(keys(), QStringLiteral("academic-calendar-segment-calendar"));
}

TEST_F(AcademicCalendarPageTest, onlyTheLatestLoadIsShown)
{
    open();
    ASSERT_TRUE(waitForDocument());
    // A slow load that fails, overtaken by a quick one that succeeds.
    site.server().hostRoute(FakeRegistrySite::kHost, "GET", FakeRegistrySite::kLinkedCalendarPath,
        FakeResponse::withStatus(404).after(300ms));
    site.server().hostRoute(
        FakeRegistrySite::kHost, "GET", FakeRegistrySite::kFallbackCalendarPath, FakeResponse::withStatus(404));
    click(page->refreshButton());
    // Three further requests cover the index and both documents, so the first load's calendar
    // request has already met the slow 404 before the route changes below. Swapping the route
    // earlier could let the first load succeed, and nothing would be overtaken.
    ASSERT_TRUE(site.server().waitForRequests(site.server().requests().size() + 3));
    site.server().hostRoute(FakeRegistrySite::kHost, "GET", FakeRegistrySite::kLinkedCalendarPath,
        [this](const test::FakeRequest&) { return FakeResponse::ok(site.calendarPdf, "application/pdf"); });
    click(page->refreshButton());
    ASSERT_TRUE(waitForState(AcademicCalendarPage::State::ready));
    test::spin(600ms); // the first load has failed by now
    // The late failure belongs to a load that has been replaced, so it must not turn the ready
    // page into an error.
    EXPECT_EQ(page->state(), AcademicCalendarPage::State::ready);
    EXPECT_TRUE(page->pdfView());
}

TEST_F(AcademicCalendarPageTest, theDocumentZoomsPansAndPagesWithKeysAndMouse)
{
    open();
    ASSERT_TRUE(waitForDocument());
    PdfPageView* view = page->pdfView();
    const double fitted = view->zoom();
    EXPECT_GT(fitted, 0.5);

    // The zoom keys work as soon as the page shows, before the document is clicked.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // With the focus cleared, the keys are sent to the window and have to reach the view from
    // there.
    if (QWidget* focused = QApplication::focusWidget()) {
        focused->clearFocus();
    }
    // More presses than the range needs, from whatever zoom the page opened with. The exact
    // comparison afterwards shows that the surplus presses stop at the limit and do not run past
    // it.
    for (int i = 0; i < 30; ++i) {
        QTest::keyClick(&window, Qt::Key_Minus, Qt::ControlModifier);
    }
    EXPECT_DOUBLE_EQ(view->zoom(), PdfPageView::minZoom);
    for (int i = 0; i < 30; ++i) {
        QTest::keyClick(&window, Qt::Key_Plus, Qt::ControlModifier);
    }
    EXPECT_DOUBLE_EQ(view->zoom(), PdfPageView::maxZoom);
    // Returns to exactly 1.0 from the maximum, which gives the next step a known start.
    QTest::keyClick(&window, Qt::Key_0, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(view->zoom(), 1.0);
    // The equals key zooms in like the plus key, which needs Shift on many keyboards. One step
    // from 1.0 gives 1.25.
    QTest::keyClick(&window, Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(view->zoom(), 1.25);
    view->setFocus();

    // Zoomed in, the page is larger than the view: dragging pans it both ways.
    view->setZoom(3.0);
    // The scroll bars' ranges must follow the new zoom before their maximum is used.
    test::spin(20ms);
    QScrollBar* vertical = view->verticalScrollBar();
    QScrollBar* horizontal = view->horizontalScrollBar();
    // Starting from the middle leaves room to scroll in both directions, so the drag is not cut
    // short at an end.
    vertical->setValue(vertical->maximum() / 2);
    horizontal->setValue(horizontal->maximum() / 2);
    const QPoint before(horizontal->value(), vertical->value());
    // A scroll area receives its mouse events on the viewport, so the drag is sent there and its
    // points are in viewport coordinates.
    QWidget* surface = view->viewport();
    const QPoint start = surface->rect().center();
    QTest::mousePress(surface, Qt::LeftButton, {}, start);
    QTest::mouseMove(surface, start + QPoint(-60, -80));
    QTest::mouseRelease(surface, Qt::LeftButton, {}, start + QPoint(-60, -80));
    // The paper follows the pointer: moving it 60 left and 80 up raises the scroll positions by 60
    // and 80.
    EXPECT_EQ(QPoint(horizontal->value(), vertical->value()), before + QPoint(60, 80));

    QTest::keyClick(view, Qt::Key_End);
    EXPECT_EQ(vertical->value(), vertical->maximum());
    // Going back to 0 gives the Page Down check below a known start.
    QTest::keyClick(view, Qt::Key_Home);
    EXPECT_EQ(vertical->value(), 0);
    QTest::keyClick(view, Qt::Key_PageDown);
    EXPECT_GT(vertical->value(), 0);
    saveShot(&window, QStringLiteral("zoomed"));

    // Far in, only the part on screen is rendered, still sharp: the table's top-left corner shows.
    view->setZoom(PdfPageView::maxZoom);
    test::spin(20ms);
    horizontal->setValue(0);
    vertical->setValue(1100);
    test::spin(20ms);
    const QImage shown = view->viewport()->grab().toImage();
    int blue = 0;
    // Looks at every second pixel in each direction, about a quarter of the picture, which is
    // enough to find a coloured area.
    for (int y = 0; y < shown.height(); y += 2) {
        for (int x = 0; x < shown.width(); x += 2) {
            const QColor c = shown.pixelColor(x, y);
            // Counts a sample when its blue exceeds its red by more than 60. White, grey and black
            // have equal channels and never count: for white, 255 > 315 is false.
            blue += c.blue() > c.red() + 60 ? 1 : 0;
        }
    }
    EXPECT_GT(blue, 100);
    saveShot(&window, QStringLiteral("zoomed_max"));
}

TEST_F(AcademicCalendarPageTest, closingThePageWhileItLoadsLeavesTheLoadToEndQuietly)
{
    // The 200 ms delay keeps the calendar answer outstanding while the page is deleted.
    site.server().hostRoute(
        FakeRegistrySite::kHost, "GET", FakeRegistrySite::kLinkedCalendarPath, [this](const test::FakeRequest&) {
            return FakeResponse::ok(site.calendarPdf, "application/pdf").after(200ms);
        });
    open();
    // A second request means the index has been read and a document asked for, so the load is
    // truly under way.
    ASSERT_TRUE(site.server().waitForRequests(2));
    delete page;
    // Cleared so that the fixture does not keep a pointer to the deleted page.
    page = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return site.requestCount(FakeRegistrySite::kLinkedSchedulePath) == 1; }));
    // Longer than the 200 ms delay, so the calendar answer arrives while the page no longer
    // exists. One request in the end means the load was not started over.
    test::spin(400ms);
    EXPECT_EQ(site.requestCount(FakeRegistrySite::kLinkedCalendarPath), 1);
}

TEST_F(AcademicCalendarPageTest, darkTheme)
{
    // Replaces the light theme from SetUp() before the page is created.
    OrvuTheme::install(&window, std::make_shared<OrvuThemeData>(AppTheme::dark()));
    open();
    ASSERT_TRUE(waitForDocument());
    test::spin(50ms);
    // The page background around the paper follows the theme.
    const QImage shown = page->pdfView()->viewport()->grab().toImage();
    // The sample lies 3 pixels in from the left and bottom edges, beside the paper. The expected
    // colour comes from the installed theme, so a change to the palette needs no change here.
    EXPECT_EQ(shown.pixelColor(3, shown.height() - 3), QColor::fromRgba(orvuTheme(page).canvas));
    saveShot(&window, QStringLiteral("calendar_dark"));
}

TEST_F(AcademicCalendarPageTest, aLiveThemeSwitchGivesTheSelectorTheNewColoursBothWays)
{
    open();
    ASSERT_TRUE(waitForDocument());
    // The window starts out light, so the first round switches to dark and the second switches
    // back. That catches a colour that is updated in one direction only.
    for (const bool dark : { true, false }) {
        const auto theme = std::make_shared<OrvuThemeData>(dark ? AppTheme::dark() : AppTheme::light());
        OrvuTheme::install(&window, theme);
        test::spin(30ms);
        const QImage switched = page->selector()->grab().toImage();

        // The same page opened in that theme.
        OrvuNavigator fresh;
        OrvuTheme::install(&fresh, theme);
        // The same size gives both selectors the same layout, without which the pictures could not
        // be compared pixel by pixel.
        fresh.resize(window.size());
        auto* other = new AcademicCalendarPage(Repository::Options { site.clientFactory() });
        fresh.setRootPage(other);
        fresh.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&fresh));
        ASSERT_TRUE(test::waitUntil([&] { return other->pdfView() && other->pdfView()->isReady(); }));
        test::spin(30ms);
        const QImage opened = other->selector()->grab().toImage();
        saveShot(&window, dark ? QStringLiteral("switched_dark") : QStringLiteral("switched_light"));
        // Less than one percent may differ, which leaves room for small drawing differences but
        // not for a selector still in its old colours.
        EXPECT_LT(test::differingShare(switched, opened), 0.01) << (dark ? "dark" : "light");
    }
}

TEST(AcademicCalendarFromHome, theCalendarTileOpensTheCalendarPage)
{
    FakeRegistrySite site;
    // The application's own HTTP client finds the fake site through the process's proxy.
    struct RestoreProxy {
        QNetworkProxy previous = QNetworkProxy::applicationProxy();
        ~RestoreProxy() { QNetworkProxy::setApplicationProxy(previous); }
    } restoreProxy;
    QNetworkProxy::setApplicationProxy(site.server().proxy());
    OrvuNavigator navigator;
    OrvuTheme::install(&navigator, std::make_shared<OrvuThemeData>(AppTheme::light()));
    // Preferences kept in memory mean the test neither reads nor changes stored settings.
    RootShellController tabs { std::make_shared<test::InMemoryPreferences>() };
    AppShellInputs inputs;
    inputs.shell = &tabs;
    auto* shell = new RootShellPage(inputs);
    navigator.setRootPage(shell);
    navigator.resize(1200, 860);
    navigator.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&navigator));
    test::spin(20ms);
    auto* home = qobject_cast<HomePage*>(shell->pageFor(AppTab::home));
    ASSERT_TRUE(home);
    auto* tile = home->findChild<QWidget*>(QStringLiteral("home-quick-action-校历"));
    click(tile);
    test::spin(20ms);
    // The depth counts pages above the root: 1 with the calendar page open, 0 again after going
    // back.
    ASSERT_EQ(navigator.depth(), 1);
    auto* page = qobject_cast<AcademicCalendarPage*>(navigator.currentPage());
    ASSERT_TRUE(page);
    EXPECT_TRUE(test::waitUntil([&] { return page->pdfView() && page->pdfView()->isReady(); }));
    EXPECT_EQ(page->pdfView()->bytes(), site.calendarPdf);
    // Its back button returns to the home tab.
    click(page->topBar()->backButton());
    test::spin(50ms);
    EXPECT_EQ(navigator.depth(), 0);
}

} // namespace
} // namespace orvu
