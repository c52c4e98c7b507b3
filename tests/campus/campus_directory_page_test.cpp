/*
 * Drives the campus directory page in a real window against a fake server and checks what a user
 * would see, hear of or trigger. The fixture builds the page, types through input method events
 * and reads results back from the object names of child widgets, so those names are part of the
 * contract between page and tests. Work finishes in the event loop, which is why actions are
 * followed by a wait on a condition or a short spin before the checks. Canned answers are set
 * before the action that requests them. The phone link rules are also checked on their own,
 * without a page.
 */
#include "pages/campus/campus_directory_page.h"

#include "support/contrast.h"
#include "support/tab_walk.h"

#include "campus_test_support.h"
#include "pages/campus/campus_directory_organization_view.h"
#include "pages/campus/campus_directory_widgets.h"
#include "pages/campus/official_teacher_detail_page.h"
#include "pages/page_top_bar.h"
#include "widgets/orvu_icon_button.h"
#include "widgets/orvu_key_activation.h"
#include "widgets/orvu_state_panel.h"
#include "widgets/orvu_surface_card.h"
#include "widgets/orvu_text.h"

#include <QAbstractButton>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

namespace orvu {
namespace {

using namespace std::chrono_literals;
using test::click;
using test::directoryTeacher;
using test::FakeResponse;

// The path is shared by the canned answers, so an answer queued here is used up by searches and by
// a unit's teacher section alike.
const QString kTeachers = QStringLiteral("/v1/directory/public/teachers");

// Adds page handling to the shared directory fixture. A test sets up its server data, calls
// open(), and only then uses page or the helpers that look into the window.
class CampusDirectoryPageTest : public test::CampusDirectoryTest {
protected:
    // Returns with the directory loaded. The size decides the layout: the tests get one pane at
    // 800 wide and two at 1100.
    CampusDirectoryPage* open(int width = 800, int height = 760)
    {
        // Has to come first, because the page takes the controller on the next line.
        make();
        page = new CampusDirectoryPage(controller.get(), service());
        window.setRootPage(page);
        showWindow(width, height);
        // EXPECT rather than ASSERT, since a fatal assertion returns without a value and does not
        // compile in a function that returns a pointer. After a timeout the test therefore goes on
        // with a page that is not ready.
        EXPECT_TRUE(test::waitUntil([&] { return page->state() == CampusDirectoryPage::State::ready; }));
        test::spin(20ms);
        return page;
    }

    // Types as an input method commits (Chinese included).
    void type(const QString& text)
    {
        // The text goes in at the cursor, so a second call extends the query: "ab" and then "c"
        // gives "abc". Clear the field first to start a new one.
        page->searchField()->setFocus();
        QInputMethodEvent event;
        event.setCommitString(text);
        // sendEvent delivers synchronously, which is why the event may live on the stack.
        QApplication::sendEvent(page->searchField(), &event);
    }

    // Relies on the loading flag being raised as soon as the text changes, before the debounced
    // request leaves. Otherwise the wait could end before the search had begun.
    void waitForSearch()
    {
        // The spin after it gives the page time to lay out the results once the flag has dropped.
        EXPECT_TRUE(test::waitUntil([&] { return !page->isTeacherSearchLoading(); }));
        test::spin(20ms);
    }

    // Searches the page on top of the window, not necessarily the directory page: once an
    // organisation is pushed, lookups go to that one. Gives null when nothing matches, so check
    // the result before using it.
    template <typename T = QWidget> T* find(const QString& key) const
    {
        return window.currentPage()->findChild<T*>(key);
    }

    // The ids of the organisation groups and the names of the other groups, in order.
    QStringList shownGroups() const
    {
        // With no results widget the list stays empty, which is also what a query without matches
        // is expected to give.
        QStringList groups;
        QWidget* results = find(QStringLiteral("campus-directory-search-results"));
        if (!results) {
            return groups;
        }
        // findChildren descends through the whole tree in child order, so the list follows the
        // order of the widgets in the tree, not their positions on screen.
        for (QWidget* child : results->findChildren<QWidget*>()) {
            const QString name = child->objectName();
            if (name.startsWith(QStringLiteral("directory-search-group-"))) {
                // Both prefixes are 23 characters long, so mid(23) leaves just the id or name.
                // "directory-search-group-college-sci" becomes "college-sci".
                groups.append(name.mid(23));
            } else if (name.startsWith(QStringLiteral("directory-search-other-"))) {
                // The leading # keeps a group known only by its name apart from an organisation id
                // in the expected lists.
                groups.append(QLatin1Char('#') + name.mid(23));
            }
        }
        return groups;
    }

    QStringList shownTeachers() const
    {
        QStringList emails;
        QWidget* results = find(QStringLiteral("campus-directory-search-results"));
        // The empty list stands in when there is no results widget, so the loop does not run
        // instead of going through null.
        for (QWidget* child : results ? results->findChildren<QWidget*>() : QList<QWidget*>()) {
            if (child->objectName().startsWith(QStringLiteral("directory-search-teacher-"))) {
                // This prefix is 25 characters long, and the rest of the object name is the
                // teacher's address.
                emails.append(child->objectName().mid(25));
            }
        }
        return emails;
    }

    // Null until open() or the test itself creates the page.
    CampusDirectoryPage* page = nullptr;
};

TEST_F(CampusDirectoryPageTest, oneCharacterFiltersOrganisationsOfEveryCategoryWithoutAskingForTeachers)
{
    open();
    shot(page, QStringLiteral("directory-one-pane"));
    EXPECT_EQ(page->topBar()->titleText()->text(), QStringLiteral("政教信息"));
    EXPECT_EQ(page->searchField()->placeholderText(), QStringLiteral("搜索全部政教信息"));
    type(QStringLiteral("y"));
    // Checking right after typing would prove little, as a debounced request would not have left
    // yet. The wait gives a wrongly scheduled one time to show up in the count.
    test::spin(350ms);
    EXPECT_EQ(teacherRequests(), 0);
    EXPECT_FALSE(find(QStringLiteral("campus-directory-search-progress")));
    // Colleges first, then the institute, then administration; each by its Chinese name.
    EXPECT_EQ(shownGroups(),
        (QStringList { QStringLiteral("college-eng"), QStringLiteral("college-sci"), QStringLiteral("institute-ias"),
            QStringLiteral("admin-registry") }));
    EXPECT_EQ(page->clearButton()->toolTip(), QStringLiteral("清除搜索"));
    EXPECT_TRUE(page->clearButton()->isVisible());

    // Clearing returns to the categories, focused and dimmed at once (reduced motion).
    click(page->clearButton());
    test::spin(20ms);
    EXPECT_FALSE(page->isSearching());
    EXPECT_TRUE(page->searchField()->hasFocus());
    EXPECT_TRUE(page->isDimmed());
    EXPECT_DOUBLE_EQ(page->contentOpacity(), CampusDirectoryPage::kDimmedOpacity);
    // The shift is 1.8 % of the content height, rounded to whole pixels: a height of 700 gives
    // 12.6 and so 13.
    EXPECT_EQ(page->contentShift(), int(std::round(0.018 * page->content()->height())));
    EXPECT_TRUE(find(QStringLiteral("campus-directory-tile-college-sci"))->isVisible());
    EXPECT_FALSE(page->clearButton()->isVisible());
    shot(page, QStringLiteral("directory-dimmed"));
}

TEST_F(CampusDirectoryPageTest, keystrokesWithinTheDebounceSendOneRequestAndLateAnswersAreDropped)
{
    makers.directoryTeachers = { directoryTeacher("王小明", "xm.wang@orvu.edu", Json::array({ "理学院" })) };
    open();
    type(QStringLiteral("ab"));
    // Must stay shorter than the debounce. If it outlasted it, "ab" would go out as a request of
    // its own and the count below would be 2.
    test::spin(100ms);
    type(QStringLiteral("c"));
    EXPECT_TRUE(page->isTeacherSearchLoading());
    waitForSearch();
    ASSERT_EQ(teacherRequests(), 1);
    // The query holds the whole text as it stood when the debounce ran out, not the part typed
    // last.
    EXPECT_EQ(makers.server().lastRequest()->rawQuery, "q=abc&offset=0&limit=60");

    // The answer for "xm" comes after the text became "xm.": only the later one counts.
    page->searchField()->clear();
    // Starts the request count from zero, so that 1 and 2 below stand for "xm" and "xm.". Without
    // it the first wait would be met at once by the request for "abc".
    makers.server().clearLog();
    // A queued answer serves one request, here the one for "xm". The next request gets the
    // ordinary answer, which contains 王小明. The late teacher's address also contains "xm.", so
    // matching the text cannot be what keeps him off the list.
    makers.server().enqueue("GET", kTeachers,
        FakeResponse::json(
            { { "items", Json::array({ directoryTeacher("王迟到", "xm.late@orvu.edu") }) }, { "total", 1 } })
            .after(400ms));
    type(QStringLiteral("xm"));
    // The first request has to be under way before the text changes, or the debounce would merge
    // both edits and no late answer would exist.
    ASSERT_TRUE(test::waitUntil([&] { return teacherRequests() == 1; }));
    type(QStringLiteral("."));
    ASSERT_TRUE(test::waitUntil([&] { return teacherRequests() == 2; }));
    test::spin(600ms); // the late answer's 400 ms are over
    EXPECT_TRUE(test::waitUntil([&] { return !page->isTeacherSearchLoading(); }));
    EXPECT_EQ(shownTeachers(), QStringList { QStringLiteral("xm.wang@orvu.edu") });
}

TEST_F(CampusDirectoryPageTest, foundTeachersGroupUnderTheirHomesAndExactNamesHideTheRest)
{
    // The fake server gives these same four teachers whatever the query, so the differences
    // between the cases come from the page's own matching, ranking and grouping. The English and
    // the Chinese unit name of the science college both have to lead to college-sci.
    const Json items = Json::array({ directoryTeacher("王小华", "xh.wang@orvu.edu", Json::array({ "学生处" })),
        directoryTeacher("王雪华", "xuehua.wang@orvu.edu"),
        directoryTeacher("王小明", "xm.wang@orvu.edu", Json::array({ "School of Science" })),
        directoryTeacher("王晓明", "xiaoming.wang@orvu.edu", Json::array({ "理学院" })) });
    makers.server().route("GET", kTeachers, FakeResponse::json({ { "items", items }, { "total", 4 } }));
    open(1100, 800);
    struct Case {
        QString query;
        QStringList groups;
        QStringList teachers;
    };
    // The expected lists are ordered. "qqqq" has to stay last, because the check after the loop
    // looks at the empty state it leaves behind.
    const QList<Case> cases {
        // Administration is never a home: 王小华 goes under its unit's name.
        { QStringLiteral("xiaohua"), { QStringLiteral("#学生处") }, { QStringLiteral("xh.wang@orvu.edu") } },
        { QStringLiteral("xuehua"), { QStringLiteral("#其他师资") }, { QStringLiteral("xuehua.wang@orvu.edu") } },
        // An exact name shows only the exact teachers (王晓明 reads the same), still under their home.
        { QStringLiteral("王小明"), { QStringLiteral("college-sci") },
            { QStringLiteral("xm.wang@orvu.edu"), QStringLiteral("xiaoming.wang@orvu.edu") } },
        // Initials and one typing error find all four, none of them exactly.
        { QStringLiteral("wxm"),
            { QStringLiteral("college-sci"), QStringLiteral("#其他师资"), QStringLiteral("#学生处") },
            { QStringLiteral("xm.wang@orvu.edu"), QStringLiteral("xiaoming.wang@orvu.edu"),
                QStringLiteral("xuehua.wang@orvu.edu"), QStringLiteral("xh.wang@orvu.edu") } },
        { QStringLiteral("qqqq"), {}, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        // Without this, the new query would be appended to the one before.
        page->searchField()->clear();
        type(c.query);
        waitForSearch();
        EXPECT_EQ(shownGroups(), c.groups);
        EXPECT_EQ(shownTeachers(), c.teachers);
        if (c.query == QStringLiteral("wxm")) {
            shot(page, QStringLiteral("directory-search-results"));
        }
    }
    // A null name makes findChild match by type alone, so this takes the first state panel it
    // finds.
    auto* empty = find<OrvuStatePanel>(QString());
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->titleText()->text(), QStringLiteral("没有匹配的政教信息"));
}

TEST_F(CampusDirectoryPageTest, twoPanesFollowTheCategoryAndAdministrationShowsNoTeachers)
{
    open(1100, 800);
    EXPECT_TRUE(page->isTwoPane());
    QWidget* master = find(QStringLiteral("campus-directory-master-pane"));
    ASSERT_TRUE(master);
    EXPECT_EQ(master->width(), CampusDirectoryPage::kMasterPaneWidth);
    // Nothing has been clicked yet: with two panes an organisation is selected from the start, so
    // the detail side is filled.
    EXPECT_TRUE(find(QStringLiteral("campus-directory-detail-college-sci")));
    click(find(QStringLiteral("campus-directory-tile-college-eng")));
    test::spin(30ms);
    EXPECT_EQ(page->selectedOrganizationId(), QStringLiteral("college-eng"));
    EXPECT_TRUE(find(QStringLiteral("campus-directory-detail-college-eng")));

    click(page->categorySegment(CampusDirectoryCategory::administration));
    test::spin(30ms);
    // Changing the category moves the selection to an organisation of the new one; college-eng
    // would have no tile there.
    EXPECT_EQ(page->selectedOrganizationId(), QStringLiteral("admin-registry"));
    auto* registry = find<CampusDirectoryOrganizationView>(QStringLiteral("campus-directory-detail-admin-registry"));
    ASSERT_TRUE(registry);
    EXPECT_FALSE(registry->teacherSection());
    shot(page, QStringLiteral("directory-two-panes"));
    // Embedded staff of an administrative office is not shown either.
    click(find(QStringLiteral("campus-directory-tile-admin-students")));
    test::spin(30ms);
    auto* students = find<CampusDirectoryOrganizationView>(QStringLiteral("campus-directory-detail-admin-students"));
    ASSERT_TRUE(students);
    EXPECT_FALSE(students->teacherSection());

    // Narrow again: one pane, and a tile pushes the organisation as a page of its own.
    window.resize(800, 800);
    test::spin(30ms);
    EXPECT_FALSE(page->isTwoPane());
    EXPECT_FALSE(find(QStringLiteral("campus-directory-master-pane")));
    click(find(QStringLiteral("campus-directory-tile-admin-registry")));
    test::spin(30ms);
    // The pushed organisation is itself the current page now. If the click had pushed nothing, the
    // cast would give null and the next check would fail.
    auto* pushed = qobject_cast<CampusDirectoryOrganizationView*>(window.currentPage());
    ASSERT_TRUE(pushed);
    EXPECT_EQ(pushed->organization().id, QStringLiteral("admin-registry"));
}

// Tab goes from control to control, never onto a scroll area that shows no focus.
TEST_F(CampusDirectoryPageTest, tabNeverStopsOnABareScrollArea)
{
    open(1100, 800);
    // Joining the stops and comparing with an empty string puts the offending ones into the
    // failure message, where a count would only say how many there were.
    EXPECT_EQ(test::bareScrollStops(page, 40).join(QStringLiteral(", ")), QString());
}

TEST_F(CampusDirectoryPageTest, theKeyboardWalksTheCategoriesAndTilesWithoutLosingTheFocus)
{
    open(1100, 800);
    struct Step {
        QString focus;
        Qt::Key key;
        CampusDirectoryCategory category;
        QString selected;
        QString focusAfter;
    };
    // The steps build on each other and cannot be reordered freely: the admin-students tile exists
    // only because the second step switched to administration.
    const QList<Step> steps {
        { QStringLiteral("campus-directory-category-college"), Qt::Key_Right,
            CampusDirectoryCategory::researchInstitute, QStringLiteral("institute-ias"),
            QStringLiteral("campus-directory-category-research_institute") },
        { QStringLiteral("campus-directory-category-research_institute"), Qt::Key_Right,
            CampusDirectoryCategory::administration, QStringLiteral("admin-registry"),
            QStringLiteral("campus-directory-category-administration") },
        { QStringLiteral("campus-directory-tile-admin-students"), Qt::Key_Space,
            CampusDirectoryCategory::administration, QStringLiteral("admin-students"),
            QStringLiteral("campus-directory-tile-admin-students") },
        // Return on a category takes it as a tap does.
        { QStringLiteral("campus-directory-category-research_institute"), Qt::Key_Return,
            CampusDirectoryCategory::researchInstitute, QStringLiteral("institute-ias"),
            QStringLiteral("campus-directory-category-research_institute") },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.focus.toStdString());
        QWidget* control = find(step.focus);
        ASSERT_TRUE(control);
        control->setFocus(Qt::TabFocusReason);
        QTest::keyClick(control, step.key);
        test::spin(50ms);
        EXPECT_EQ(page->selectedCategory(), step.category);
        // value_or turns a missing selection into an ordinary mismatch rather than reading an
        // empty optional.
        EXPECT_EQ(page->selectedOrganizationId().value_or(QString()), step.selected);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        EXPECT_EQ(focus->objectName(), step.focusAfter);
        // A selection change may rebuild tiles and panes, and the focus must not end up outside
        // the page when that happens.
        EXPECT_TRUE(page->isAncestorOf(focus));
    }
}

// The keyboard focus on a category shows as a ring that follows the segment's rounded shape: its
// corners keep the selector's fill and its edge stands out from it, in both themes.
TEST_F(CampusDirectoryPageTest, aFocusedCategoryShowsARoundedRingInBothThemes)
{
    open(1100, 800);
    auto* selector = find(QStringLiteral("campus-directory-categories"));
    ASSERT_TRUE(selector);
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(dark ? "dark" : "light");
        OrvuTheme::install(&window, std::make_shared<OrvuThemeData>(dark ? AppTheme::dark() : AppTheme::light()));
        test::spin(60ms);
        // Read after the theme is installed, so that the fill compared below belongs to the theme
        // being drawn.
        const OrvuThemeExtension& t = orvuTheme(page);
        QAbstractButton* segment = page->categorySegment(CampusDirectoryCategory::researchInstitute);
        // The tab reason makes this count as keyboard focus, the case in which the ring is wanted.
        segment->setFocus(Qt::TabFocusReason);
        test::spin(30ms);
        ASSERT_TRUE(segment->hasFocus());
        EXPECT_EQ(segment->height(), 36);
        const QImage shot = selector->grab().toImage();
        // The grab covers the whole selector, so points within the segment need its offset added.
        // Widget coordinates are used directly as image pixels, which holds at a device pixel
        // ratio of 1.
        const QPoint origin = segment->mapTo(selector, QPoint());
        const QColor fill = OrvuThemeExtension::color(t.surfaceMuted);
        const QPoint corners[] = { { 0, 0 }, { segment->width() - 1, 0 }, { 0, segment->height() - 1 },
            { segment->width() - 1, segment->height() - 1 } };
        for (const QPoint corner : corners) {
            // A ratio of 1 means equal luminance; the small margin allows for a trace of
            // smoothing. A square ring would colour these corner pixels and push the ratio up.
            EXPECT_LT(test::contrastRatio(shot.pixelColor(origin + corner), fill), 1.1)
                << corner.x() << "," << corner.y();
        }
        // One pixel in from the left at half height, 18 of 36, where the side is straight and the
        // ring is not affected by the rounding.
        const QColor edge = shot.pixelColor(origin + QPoint(1, segment->height() / 2));
        EXPECT_GE(test::contrastRatio(edge, fill), 3.0);
    }
}

TEST_F(CampusDirectoryPageTest, theTeacherSectionPagesThroughTheUnitAndRetriesAfterAFailure)
{
    // One more than a page of 60, so the engineering college needs exactly one further load, while
    // the science college gets a single teacher.
    for (int i = 0; i < 61; ++i) {
        makers.directoryTeachers.append(directoryTeacher(QStringLiteral("工程师%1").arg(i).toUtf8().constData(),
            QStringLiteral("e%1@orvu.edu").arg(i).toUtf8().constData(), Json::array({ "工学院" })));
    }
    makers.directoryTeachers.append(directoryTeacher("李雷", "li.lei@orvu.edu", Json::array({ "理学院" })));
    open(1100, 800);
    auto* science = find<CampusDirectoryOrganizationView>(QStringLiteral("campus-directory-detail-college-sci"));
    ASSERT_TRUE(science && science->teacherSection());
    TeacherDirectorySection* section = science->teacherSection();
    ASSERT_TRUE(test::waitUntil([&] { return !section->isLoading(); }));
    EXPECT_EQ(section->teachers().size(), 1);
    // Everyone is shown: nothing more to load.
    EXPECT_FALSE(section->loadMoreButton());
    // rawQuery is the query as sent, so the Chinese unit name appears as percent-encoded UTF-8.
    EXPECT_EQ(makers.server().lastRequest()->rawQuery, "unit=%E7%90%86%E5%AD%A6%E9%99%A2&offset=0&limit=60");

    click(find(QStringLiteral("campus-directory-tile-college-eng")));
    test::spin(30ms);
    auto* engineering = find<CampusDirectoryOrganizationView>(QStringLiteral("campus-directory-detail-college-eng"));
    section = engineering->teacherSection();
    ASSERT_TRUE(test::waitUntil([&] { return !section->isLoading(); }));
    EXPECT_EQ(section->teachers().size(), 60);
    // The total is the server's count for the unit, not the number loaded; 60 against 61 is what
    // keeps the load button there.
    EXPECT_EQ(section->total(), 61);
    EXPECT_EQ(
        engineering->findChild<OrvuText*>(QStringLiteral("directory-teacher-total"))->text(), QStringLiteral("61 位"));
    ASSERT_TRUE(section->loadMoreButton());
    EXPECT_EQ(section->loadMoreButton()->text(), QStringLiteral("加载更多"));
    section->loadMoreButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return !section->isLoadingMore(); }));
    EXPECT_EQ(section->teachers().size(), 61);
    EXPECT_FALSE(section->loadMoreButton());
    // The offset equals the number of teachers already loaded, so the second page begins right
    // after the first.
    EXPECT_EQ(makers.server().lastRequest()->rawQuery, "unit=%E5%B7%A5%E5%AD%A6%E9%99%A2&offset=60&limit=60");

    // Queued for a single request: returning to the science college asks again and gets the 404,
    // and the retry then receives the ordinary answer.
    makers.server().enqueue("GET", kTeachers, FakeResponse::withStatus(404));
    click(find(QStringLiteral("campus-directory-tile-college-sci")));
    test::spin(30ms);
    // Look the view and its section up again, since the pane has shown another organisation in
    // between and the old pointers may no longer be the ones on display.
    science = find<CampusDirectoryOrganizationView>(QStringLiteral("campus-directory-detail-college-sci"));
    section = science->teacherSection();
    ASSERT_TRUE(test::waitUntil([&] { return !section->isLoading(); }));
    EXPECT_EQ(section->errorText(), QStringLiteral("师资目录暂时不可用（HTTP 404）。"));
    auto* panel = science->findChild<OrvuStatePanel*>();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->titleText()->text(), QStringLiteral("师资目录加载失败"));
    ASSERT_TRUE(section->retryButton());
    EXPECT_EQ(section->retryButton()->text(), QStringLiteral("重试"));
    section->retryButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return !section->isLoading(); }));
    EXPECT_FALSE(section->errorText());
    EXPECT_EQ(section->teachers().size(), 1);
}

// "加载更多" pressed from the keyboard: its glyph shows on its face, and the focus stays on it while
// there is more and then goes on to the first teacher the last page added.
TEST_F(CampusDirectoryPageTest, loadingMoreFromTheKeyboardKeepsTheFocusInTheSection)
{
    // Needed for the Return press below, because a QPushButton outside a dialog reacts to Space
    // but not to Return by default.
    activateFocusedButtonsOnEnter();
    // Gives pages of 60, 60 and 10. The numbering starts at 0, so the last page begins with e120,
    // the teacher expected to take the focus when no more are left.
    for (int i = 0; i < 130; ++i) {
        makers.directoryTeachers.append(directoryTeacher(QStringLiteral("工程师%1").arg(i).toUtf8().constData(),
            QStringLiteral("e%1@orvu.edu").arg(i).toUtf8().constData(), Json::array({ "工学院" })));
    }
    open(1100, 800);
    click(find(QStringLiteral("campus-directory-tile-college-eng")));
    test::spin(30ms);
    auto* engineering = find<CampusDirectoryOrganizationView>(QStringLiteral("campus-directory-detail-college-eng"));
    ASSERT_TRUE(engineering);
    TeacherDirectorySection* section = engineering->teacherSection();
    ASSERT_TRUE(test::waitUntil([&] { return !section->isLoading(); }));
    const struct {
        Qt::Key key;
        int shown;
        QString focus;
    } presses[] = {
        { Qt::Key_Space, 120, QStringLiteral("directory-teacher-load-more") },
        { Qt::Key_Return, 130, QStringLiteral("directory-teacher-e120@orvu.edu") },
    };
    for (const auto& press : presses) {
        SCOPED_TRACE(press.shown);
        // Fetched anew in each round, so the test does not depend on the button surviving a load.
        QPushButton* more = section->loadMoreButton();
        ASSERT_TRUE(more);
        const QImage face = more->grab().toImage();
        // A point near the left edge at half height, away from the icon and text, gives the colour
        // of the button's face.
        const QColor fill = face.pixelColor(4, more->height() / 2);
        const QImage glyph = more->icon().pixmap(more->iconSize()).toImage();
        // 1 is the lowest possible contrast ratio, so an empty or fully transparent icon keeps it
        // and fails the check.
        double strongest = 1;
        for (int y = 0; y < glyph.height(); ++y) {
            for (int x = 0; x < glyph.width(); ++x) {
                // Skips the half-transparent pixels at the glyph's edges, whose stored colour is
                // not what appears once blended with the face.
                if (glyph.pixelColor(x, y).alpha() > 200) {
                    strongest = std::max(strongest, test::contrastRatio(glyph.pixelColor(x, y), fill));
                }
            }
        }
        EXPECT_GE(strongest, 3.0);
        more->setFocus(Qt::TabFocusReason);
        QTest::keyClick(more, press.key);
        ASSERT_TRUE(test::waitUntil([&] { return !section->isLoadingMore(); }));
        test::spin(50ms);
        EXPECT_EQ(section->teachers().size(), press.shown);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        EXPECT_EQ(focus->objectName(), press.focus);
        EXPECT_TRUE(focus->isVisible());
    }
}

TEST_F(CampusDirectoryPageTest, contactChipsDialTheDigitsAndComposeNeedsASignedInUser)
{
    open(1100, 800);
    click(page->categorySegment(CampusDirectoryCategory::administration));
    test::spin(30ms);
    auto* registry = find<CampusDirectoryOrganizationView>(QStringLiteral("campus-directory-detail-admin-registry"));
    ASSERT_TRUE(registry);
    DirectoryContactChip* phone = nullptr;
    DirectoryContactChip* mail = nullptr;
    DirectoryContactChip* office = nullptr;
    // Chips are told apart by their visible text, so these strings have to match the contact
    // details in the fixture's data.
    for (DirectoryContactChip* chip : registry->findChildren<DirectoryContactChip*>()) {
        if (chip->text() == QStringLiteral("+1 (23) 45-6")) {
            phone = chip;
        } else if (chip->text() == QStringLiteral("registry@orvu.edu")) {
            mail = chip;
        } else if (chip->text() == QStringLiteral("行政楼 A201")) {
            office = chip;
        }
    }
    ASSERT_TRUE(phone && mail && office);
    EXPECT_FALSE(office->isTappable());
    click(phone);
    ASSERT_EQ(dialled.size(), 1);
    // Brackets, spaces and the hyphen fall away, while the plus sign stays in front.
    EXPECT_EQ(dialled.first().toString(), QStringLiteral("tel:+123456"));
    click(mail);
    // No user is signed in here, so the tap ends in a toast instead of the composer. The toast may
    // come later, hence the wait.
    ASSERT_TRUE(test::waitUntil([&] { return !toastText().isEmpty(); }));
    EXPECT_EQ(toastText(), QStringLiteral("请先登录后再写邮件"));
}

TEST(PhoneDialerTest, onlyDigitsAndPlusReachTheTelLink)
{
    struct Case {
        QString number;
        QString uri;
    };
    // Digits after a word are kept too, so the extension 12 runs on behind 075588012301. A script
    // link is reduced to its one digit, and a number with no digits gives an empty link rather
    // than a bare "tel:".
    const QList<Case> cases {
        { QStringLiteral("+1 (23) 45-6"), QStringLiteral("tel:+123456") },
        { QStringLiteral("0755-8801 2301 转 12"),
            QStringLiteral("tel:0755880123011"
                           "2") },
        { QStringLiteral("javascript:alert(1)"), QStringLiteral("tel:1") },
        { QStringLiteral("--"), QString() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number.toStdString());
        EXPECT_EQ(PhoneDialer::telUri(c.number).toString(), c.uri);
    }
}

TEST_F(CampusDirectoryPageTest, aDirectoryThatCannotBeLoadedShowsItsError)
{
    // Set before the page exists, since loading starts without any further action by the test.
    makers.server().route("GET", QStringLiteral("/v1/directory/public/organizations"), FakeResponse::withStatus(404));
    // open() is of no use here, because it waits for the ready state and uses the fixture's usual
    // service.
    make();
    RemoteCampusDirectoryService::Options options;
    options.delay = retryDelayOf(delay);
    // No resource lies at this path. Both sources have to fail for the page to reach the failed
    // state: the server with its 404 and the built-in copy.
    options.fallbackAsset = QStringLiteral(":/no/such/asset.json");
    page
        = new CampusDirectoryPage(controller.get(), std::make_shared<RemoteCampusDirectoryService>(std::move(options)));
    window.setRootPage(page);
    showWindow(800, 600);
    ASSERT_TRUE(test::waitUntil([&] { return page->state() == CampusDirectoryPage::State::failed; }));
    auto* panel = page->findChild<OrvuStatePanel*>();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->titleText()->text(), QStringLiteral("目录加载失败"));
    // The message comes from the built-in copy, the last source tried, and not from the HTTP
    // status.
    EXPECT_EQ(panel->messageText()->text(), QStringLiteral("无法读取内置政教目录。"));
}

} // namespace
} // namespace orvu
