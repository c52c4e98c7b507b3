/*
 * Drives the card lists of the schedule page's list layout as a user would: by mouse, keyboard,
 * tooltip, accessibility actions and a theme switch. Cards and teacher links are drawn areas of
 * one ScheduleSummaryCardList per day, not widgets, so the tests find an area by its key, take its
 * rectangle and send events to the list at that point. outcome() then reads from the window what
 * opened, and reset() closes it so that the next table row starts with nothing open.
 */
#include "schedule/schedule_page_fixture.h"

#include "pages/schedule/schedule_preferences.h"
#include "support/picture_difference.h"
#include "support/qt_printers.h"
#include "support/scoped_time_zone.h"
#include "widgets/orvu_adaptive_modal.h"

#include <QAccessible>
#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>

namespace orvu {
namespace {

using namespace test;

// Wednesday the 16th (today) in the demo week: its class with the teacher link, then tonight's deadline.
const QString kCourse = QStringLiteral("schedule-list-2026-09-16-course-COMP2010-600");
// The key holds the teacher field as the timetable writes it, with 、 between the names. Both
// COMP2010 classes, Monday's and Wednesday's, carry that field, so the key alone does not tell
// which day's link is meant.
const QString kLink = QStringLiteral("schedule-teacher-link-Dr. Li、Prof. Wang");
const QString kDeadline = QStringLiteral("schedule-list-2026-09-16-deadline-11");

class ScheduleListCardsTest : public SchedulePageTest {
protected:
    void SetUp() override
    {
        SchedulePageTest::SetUp();
        preferences->seed(SchedulePreferences::weekLayoutKey(QStringLiteral("alice")), QStringLiteral("list"));
        // Records the name instead of opening a profile. The demo class has two teachers, so its
        // link should end in the choice sheet; a name recorded here would make outcome() report a
        // profile and fail the comparison.
        options.openTeacherProfile = [this](QWidget*, QString name) -> QCoro::Task<> {
            opened.append(name);
            co_return;
        };
    }

    void openList(int width = 1200)
    {
        open(width, 800, options);
        navigator->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(navigator.get()));
    }

    [[nodiscard]] ScheduleSummaryCardList* wednesday() const
    {
        return find<ScheduleSummaryCardList>(QStringLiteral("schedule-list-cards-2026-09-16"));
    }
    // Gives the rectangle in the list's own coordinates, which QTest wants for events sent to the
    // list. A link is searched together with its card key, since Monday's card holds a link with
    // the same key. An empty rectangle means nothing was found.
    [[nodiscard]] QRect rectOf(const QString& key) const
    {
        const CardHit hit = findCard(key, key == kLink ? kCourse : QString());
        return hit ? hit.area.rect : QRect();
    }
    [[nodiscard]] OrvuModalRoute* route() const { return navigator->findChild<OrvuModalRoute*>(); }
    // What the last action opened: a sheet by its key, a teacher's profile by name, or nothing.
    [[nodiscard]] QString outcome() const
    {
        // The two detail sheets are looked for first, then the teacher choice, then the recorded
        // profiles, so "nothing" means that none of the four is there.
        if (find(QStringLiteral("schedule-course-detail-sheet"))) {
            return QStringLiteral("course sheet");
        }
        if (find(QStringLiteral("schedule-deadline-detail-sheet"))) {
            return QStringLiteral("deadline sheet");
        }
        QStringList choices;
        // mid(24) cuts the 24 characters of "schedule-teacher-choice-", so the two demo rows give
        // "choose Dr. Li,Prof. Wang".
        for (const QWidget* row : navigator->findChildren<QWidget*>()) {
            if (row->objectName().startsWith(QStringLiteral("schedule-teacher-choice-"))) {
                choices.append(row->objectName().mid(24));
            }
        }
        if (!choices.isEmpty()) {
            return QStringLiteral("choose ") + choices.join(u',');
        }
        return opened.isEmpty() ? QStringLiteral("nothing") : QStringLiteral("profile ") + opened.join(u',');
    }
    // Closes the modal and lets the event loop run, so that its sheet is not still found by name
    // in the next outcome().
    void reset()
    {
        if (OrvuModalRoute* open = route()) {
            open->close();
            settle();
        }
        opened.clear();
    }

    // Before the fixture makes its deadlines, so tonight's stays on Wednesday and reads 23:59.
    ScopedTimeZone zone { "Asia/Shanghai" };
    SchedulePageOptions options;
    QStringList opened;
};

TEST_F(ScheduleListCardsTest, aTapOpensWhatWasPressedAndReleasedOn)
{
    openList();
    ScheduleSummaryCardList* list = wednesday();
    ASSERT_TRUE(list);
    const QRect course = rectOf(kCourse);
    const QRect link = rectOf(kLink);
    ASSERT_FALSE(course.isEmpty() || link.isEmpty());
    // Points straight above or below each other, so no press and release reads as a swipe.
    const QPoint onCourse(course.left() + 20, course.top() + 20);
    const QPoint belowCourse(course.left() + 20, course.bottom() + ScheduleSummaryCardList::kGap / 2);
    const QPoint aboveLink(link.center().x(), course.top() + 20);
    const QPoint onDeadline = rectOf(kDeadline).center();
    struct Case {
        const char* name;
        QPoint press;
        QPoint release;
        const char* opens;
    };
    const Case cases[] = {
        { "the course card", onCourse, onCourse, "course sheet" },
        { "the teacher link", link.center(), link.center(), "choose Dr. Li,Prof. Wang" },
        { "the deadline card", onDeadline, onDeadline, "deadline sheet" },
        { "a card, let go in the gap below it", onCourse, belowCourse, "nothing" },
        { "the gap itself", belowCourse, belowCourse, "nothing" },
        { "the link, let go on its card", link.center(), aboveLink, "nothing" },
    };
    // Press and release are separate events with a move between them, because a tap counts when
    // both land on the same area. The week check shows that the gesture was not taken for a swipe.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTest::mousePress(list, Qt::LeftButton, {}, c.press);
        QTest::mouseMove(list, c.release);
        QTest::mouseRelease(list, Qt::LeftButton, {}, c.release);
        settle();
        EXPECT_EQ(outcome(), QString::fromLatin1(c.opens));
        EXPECT_EQ(page->visibleWeekStart(), QDate(2026, 9, 14));
        reset();
    }
}

TEST_F(ScheduleListCardsTest, thePointerShowsWhatCanBeTappedAndTheLinkLightsUp)
{
    openList();
    ScheduleSummaryCardList* list = wednesday();
    ASSERT_TRUE(list);
    const QRect link = rectOf(kLink);
    const QPoint gap(20, rectOf(kCourse).bottom() + ScheduleSummaryCardList::kGap / 2);
    // Start in the gap, so that the reference picture of the link is taken with the pointer
    // elsewhere.
    QTest::mouseMove(list, gap);
    EXPECT_EQ(list->cursor().shape(), Qt::ArrowCursor);
    const QImage before = list->grab(link).toImage();

    QTest::mouseMove(list, rectOf(kCourse).topLeft() + QPoint(40, 20));
    EXPECT_EQ(list->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(list, link.center());
    EXPECT_EQ(list->cursor().shape(), Qt::PointingHandCursor);
    const QImage hovered = list->grab(link).toImage();
    EXPECT_GT(differingShare(before, hovered), 0.2) << "the link's tint shows under the pointer";

    // The link's tooltip names what it opens.
    QHelpEvent help(QEvent::ToolTip, link.center(), list->mapToGlobal(link.center()));
    // Sent directly, which skips the delay Qt waits before it asks for a tooltip. The text joins
    // the names with a middle dot, unlike the 、 in the key.
    QApplication::sendEvent(list, &help);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("打开教师档案：Dr. Li · Prof. Wang"));
    QToolTip::hideText();

    QTest::mouseMove(list, gap);
    EXPECT_EQ(list->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(differingShare(before, list->grab(link).toImage()), 0.0);
}

TEST_F(ScheduleListCardsTest, theKeyboardMovesBetweenCardsAndLinksAndActivatesThem)
{
    struct Case {
        const char* name;
        QList<QKeyCombination> keys;
        const char* focused; // the key of the focused area afterwards
        const char* opens;
    };
    // Each row starts with Tab focus on the first card, and the keys count from there: two Tabs go
    // course, link, deadline, and Shift+Tab returns to the link. Key_Return is the main key and
    // Key_Enter the keypad's, so both are covered.
    const Case cases[] = {
        { "Tab into the day", {}, "course", "nothing" },
        { "Tab to the link", { Qt::Key_Tab }, "link", "nothing" },
        { "Tab to the deadline", { Qt::Key_Tab, Qt::Key_Tab }, "deadline", "nothing" },
        { "and back", { Qt::Key_Tab, Qt::Key_Tab, Qt::ShiftModifier | Qt::Key_Tab }, "link", "nothing" },
        { "Enter on the card", { Qt::Key_Return }, "course", "course sheet" },
        { "Space on the link", { Qt::Key_Tab, Qt::Key_Space }, "link", "choose Dr. Li,Prof. Wang" },
        { "Enter on the deadline", { Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Enter }, "deadline", "deadline sheet" },
    };
    const QHash<QString, QString> keyOf = { { "course", kCourse }, { "link", kLink }, { "deadline", kDeadline } };
    openList();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScheduleSummaryCardList* list = wednesday();
        ASSERT_TRUE(list);
        // As Tab arrives from the widget before it in the focus chain.
        list->clearFocus();
        // setFocus() has no effect on a widget that already has the focus, hence the clearFocus()
        // before it.
        list->setFocus(Qt::TabFocusReason);
        settle();
        for (const QKeyCombination key : c.keys) {
            QTest::keyClick(list, key.key(), key.keyboardModifiers());
        }
        settle();
        // An opened sheet may take the focus away from the list, so a route counts as well; the
        // ring is then not checked.
        ASSERT_TRUE(list->hasFocus() || route());
        const CardHit focused = findCard(keyOf.value(QString::fromLatin1(c.focused)), {}, list);
        ASSERT_TRUE(focused);
        if (!route()) {
            EXPECT_EQ(list->focusedArea(), focused.index);
            // The ring: the brand colour across the top of the area, above its text.
            const QImage picture = list->grab().toImage();
            const QRect r = focused.area.rect;
            const QRgb brand = QColor::fromRgba(orvuTheme(list).brand).rgb();
            bool ring = false;
            // Looks down the middle column through the first 8 rows for an exact match with the
            // brand colour. One matching row is enough, whatever the ring's thickness.
            for (int y = r.top(); y < r.top() + 8; ++y) {
                ring = ring || picture.pixelColor(r.center().x(), y).rgb() == brand;
            }
            EXPECT_TRUE(ring);
            if (focused.area.link) {
                shoot(QStringLiteral("schedule_list_focus_ring"));
            }
        }
        EXPECT_EQ(outcome(), QString::fromLatin1(c.opens));
        reset();
    }
}

TEST_F(ScheduleListCardsTest, tabLeavesTheDayAfterItsLastAreaAndComesBack)
{
    openList();
    ScheduleSummaryCardList* tuesday = find<ScheduleSummaryCardList>(QStringLiteral("schedule-list-cards-2026-09-15"));
    ScheduleSummaryCardList* wednesdayCards = wednesday();
    ASSERT_TRUE(tuesday && wednesdayCards);
    tuesday->setFocus(Qt::TabFocusReason);
    // Focus by Tab lands on area 0, so areaCount() - 1 further Tabs reach the last one; with 2
    // areas that is a single key.
    for (int i = 1; i < tuesday->areaCount(); ++i) {
        QTest::keyClick(tuesday, Qt::Key_Tab);
    }
    EXPECT_EQ(tuesday->focusedArea(), tuesday->areaCount() - 1);
    // Wednesday's cards are out of sight when Tab reaches them.
    QScrollBar* bar = page->scrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum());
    // Without this, the later check of the scrolled view would also pass for a list that had been
    // visible from the start.
    ASSERT_TRUE(wednesdayCards->visibleRegion().isEmpty());
    QTest::keyClick(tuesday, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), wednesdayCards);
    EXPECT_EQ(wednesdayCards->focusedArea(), 0);
    // The list scrolled the focused card into view.
    const QRect shown = wednesdayCards->visibleRegion().boundingRect();
    EXPECT_TRUE(shown.contains(wednesdayCards->area(0).rect));
    // Going back enters the previous day at its last area, not its first, so Shift+Tab retraces
    // the forward path.
    QTest::keyClick(wednesdayCards, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), tuesday);
    EXPECT_EQ(tuesday->focusedArea(), tuesday->areaCount() - 1);
}

TEST_F(ScheduleListCardsTest, assistiveToolsReadOneChildPerCardAndLink)
{
    struct Child {
        QAccessible::Role role;
        const char* name;
        const char* description;
        const char* opens;
    };
    // The order is that of the list's areas: child i must match area(i). The class runs from
    // minute 600 to minute 710 of the day, hence 10:00-11:50.
    const Child expected[] = {
        { QAccessible::Button, "课程：Data Structures", "10:00-11:50，T2-301", "course sheet" },
        { QAccessible::Link, "打开教师档案：Dr. Li · Prof. Wang", "", "choose Dr. Li,Prof. Wang" },
        { QAccessible::Button, "DDL：Lab report", "截止时间 9月16日 23:59", "deadline sheet" },
    };
    openList();
    ScheduleSummaryCardList* list = wednesday();
    ASSERT_TRUE(list);
    QAccessibleInterface* group = QAccessible::queryAccessibleInterface(list);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->role(), QAccessible::Grouping);
    ASSERT_EQ(group->childCount(), int(std::size(expected)));
    for (int i = 0; i < group->childCount(); ++i) {
        const Child& c = expected[i];
        SCOPED_TRACE(c.name);
        QAccessibleInterface* child = group->child(i);
        ASSERT_TRUE(child && child->isValid());
        EXPECT_EQ(child, group->child(i)) << "one object per area";
        EXPECT_EQ(child->role(), c.role);
        EXPECT_EQ(child->text(QAccessible::Name), QString::fromUtf8(c.name));
        EXPECT_EQ(child->text(QAccessible::Description), QString::fromUtf8(c.description));
        EXPECT_EQ(child->parent(), group);
        EXPECT_EQ(group->indexOfChild(child), i);
        const QRect area = list->area(i).rect;
        // Accessibility rectangles are in screen coordinates while area(i) is in the list's, hence
        // the mapping; childAt() below takes a screen point too.
        EXPECT_EQ(child->rect(), QRect(list->mapToGlobal(area.topLeft()), area.size()));
        EXPECT_EQ(group->childAt(child->rect().center().x(), child->rect().center().y()), child);
        EXPECT_TRUE(child->state().focusable);

        QAccessibleActionInterface* actions = child->actionInterface();
        ASSERT_TRUE(actions);
        // Focus is set and checked before the press, because the press opens a sheet over the
        // list.
        actions->doAction(QAccessibleActionInterface::setFocusAction());
        EXPECT_TRUE(child->state().focused);
        EXPECT_EQ(group->focusChild(), child);
        actions->doAction(QAccessibleActionInterface::pressAction());
        settle();
        EXPECT_EQ(outcome(), QString::fromLatin1(c.opens));
        reset();
    }
}

TEST_F(ScheduleListCardsTest, aLiveThemeSwitchDrawsTheCardsAsAListOpenedInThatTheme)
{
    // In the first pass the page opens light, is switched to dark while shown, and is then
    // compared with a page opened dark; the second pass goes the other way.
    for (const bool toDark : { true, false }) {
        SCOPED_TRACE(toDark ? "to dark" : "to light");
        dark = !toDark;
        openList(900);
        OrvuTheme::install(
            navigator.get(), std::make_shared<OrvuThemeData>(toDark ? AppTheme::dark() : AppTheme::light()));
        settle();
        ASSERT_TRUE(wednesday());
        const QImage switched = wednesday()->grab().toImage();
        // The card's own surface, right of the accent and below the text.
        const QRect card = rectOf(kCourse);
        EXPECT_EQ(switched.pixelColor(card.left() + 12, card.bottom() - 4).rgb(),
            QColor::fromRgba(orvuTheme(wednesday()).surface).rgb());
        shoot(toDark ? QStringLiteral("schedule_list_cards_dark") : QStringLiteral("schedule_list_cards_light"));

        // openList() replaces the navigator, so the widgets of the switched page are gone; the
        // picture taken from it stays usable because it holds its own pixels.
        dark = toDark;
        openList(900);
        ASSERT_TRUE(wednesday());
        EXPECT_LT(differingShare(switched, wednesday()->grab().toImage()), 0.01);
    }
}

} // namespace
} // namespace orvu
