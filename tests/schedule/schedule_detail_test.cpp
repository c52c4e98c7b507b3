/*
 * Checks the detail sheets that open when a course or deadline card of the schedule page is
 * clicked. A test prepares the session and preferences, opens the page in list layout, clicks a
 * card by its key and reads the sheet back as label/value rows. The session's data has to be in
 * place before the page is opened. Further tests follow teacher links into the chooser, and check
 * keyboard focus, the fit of the sheet in several window sizes and the alignment of the title by
 * looking at rendered pixels. One sheet is closed before the next card is clicked.
 */
#include "schedule/schedule_page_fixture.h"

#include "pages/schedule/schedule_preferences.h"
#include "support/qt_printers.h"
#include "support/scoped_time_zone.h"
#include "widgets/orvu_adaptive_modal.h"
#include "widgets/orvu_text.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>

namespace orvu {
namespace {

using namespace test;

class ScheduleDetailTest : public SchedulePageTest {
protected:
    // The label/value rows of the open sheet, in order.
    QList<QPair<QString, QString>> rows() const
    {
        QList<QPair<QString, QString>> result;
        // Tries the course sheet first, then the deadline sheet. With neither open the list is
        // empty, so a comparison with expected rows fails instead of crashing.
        QWidget* sheet = find(QStringLiteral("schedule-course-detail-sheet"));
        if (!sheet) {
            sheet = find(QStringLiteral("schedule-deadline-detail-sheet"));
        }
        if (!sheet) {
            return result;
        }
        for (QWidget* row : sheet->findChildren<QWidget*>()) {
            // A row's name ends in its label, as in "schedule-info-row-备注", so only the prefix can
            // be matched.
            if (!row->objectName().startsWith(QStringLiteral("schedule-info-row-"))) {
                continue;
            }
            result.append({ row->findChild<OrvuText*>(QStringLiteral("schedule-info-label"))->text(),
                row->findChild<OrvuText*>(QStringLiteral("schedule-info-value"))->text() });
        }
        return result;
    }
    // Null when no sheet or chooser is open, which is how the tests check that one was closed.
    OrvuModalRoute* route() const { return navigator->findChild<OrvuModalRoute*>(); }
    void openList(int width = 1200)
    {
        // Stored before the page opens so that it starts in list layout; the card keys used here
        // begin with "schedule-list-" and belong to that layout.
        preferences->seed(SchedulePreferences::weekLayoutKey(QStringLiteral("alice")), QStringLiteral("list"));
        open(width);
    }
};

TEST_F(ScheduleDetailTest, aTimetableCourseSheetListsItsDetails)
{
    openList();
    // The key holds the date, the course code and the start in minutes after midnight: 600 is
    // 10:00.
    click(QStringLiteral("schedule-list-2026-09-14-course-COMP2010-600"));
    ASSERT_TRUE(route());
    EXPECT_EQ(route()->presentation(), OrvuAdaptiveModalPresentation::dialog);
    EXPECT_TRUE(find(QStringLiteral("schedule-detail-close")));
    EXPECT_EQ(find<OrvuText>(QStringLiteral("schedule-detail-title"))->text(), QStringLiteral("课程详情"));
    EXPECT_TRUE(find(QStringLiteral("schedule-detail-course-COMP2010-600")));
    EXPECT_TRUE(find(QStringLiteral("schedule-detail-accent-COMP2010-600")));
    // The first row is the clicked occurrence alone, the last one every meeting of the week. There
    // is no 备注 row, since a course without a remark leaves it out.
    const QList<QPair<QString, QString>> expected = {
        { QStringLiteral("本次时间"), QStringLiteral("周一 10:00-11:50") },
        { QStringLiteral("课程类型"), QStringLiteral("Major Required") },
        { QStringLiteral("学分"), QStringLiteral("3") },
        { QStringLiteral("节次"), QStringLiteral("1001") },
        { QStringLiteral("本周全部上课时间"), QStringLiteral("Mon 10:00-11:50  /  Wed 10:00-11:50") },
    };
    EXPECT_EQ(rows(), expected);
    click(QStringLiteral("schedule-detail-close"));
    EXPECT_FALSE(route());
}

TEST_F(ScheduleDetailTest, missingFieldsReadNotProvidedAndAMakeUpDayShowsItsOwnWeekday)
{
    openList();
    // Sunday the 20th follows Friday's timetable.
    click(QStringLiteral("schedule-list-2026-09-20-course-ENG1001-480"));
    // The first row names the day the class is held, Sunday, while the weekly times keep the
    // timetable's Friday. Missing type, credits and periods stay visible as "未提供".
    const QList<QPair<QString, QString>> expected = {
        { QStringLiteral("本次时间"), QStringLiteral("周日 8:00-9:50") },
        { QStringLiteral("课程类型"), QStringLiteral("未提供") },
        { QStringLiteral("学分"), QStringLiteral("未提供") },
        { QStringLiteral("节次"), QStringLiteral("未提供") },
        { QStringLiteral("本周全部上课时间"), QStringLiteral("Fri 8:00-9:50") },
        { QStringLiteral("备注"), QStringLiteral("Bring the reader") },
    };
    EXPECT_EQ(rows(), expected);
}

TEST_F(ScheduleDetailTest, aTaCourseSheetHasItsRepeatAndNoTeacherLink)
{
    // Weekday 2 is Tuesday, and 1140 to 1230 minutes are 19:00 to 20:30. The date is the Monday of
    // the week that the repeat row names as "9/14 所在周".
    addTaCourse(taEntry("tue", 2, 1140, 1230, QDate(2026, 9, 14)));
    openList();
    click(QStringLiteral("schedule-list-2026-09-15-course-TA-1140"));
    const QList<QPair<QString, QString>> expected = {
        { QStringLiteral("本次时间"), QStringLiteral("周二 19:00-20:30") },
        { QStringLiteral("重复方式"), QStringLiteral("9/14 所在周") },
        { QStringLiteral("课程类型"), QStringLiteral("TA课") },
        { QStringLiteral("本周全部上课时间"), QStringLiteral("Tue 19:00-20:30") },
    };
    EXPECT_EQ(rows(), expected);
    QWidget* card = find(QStringLiteral("schedule-detail-course-TA-1140"));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->accessibleDescription(), QStringLiteral("19:00-20:30，--"));
    // Looks at every descendant by prefix, because a link's name would end in a teacher text that
    // is not known in advance.
    for (QWidget* child : card->findChildren<QWidget*>()) {
        EXPECT_FALSE(child->objectName().startsWith(QStringLiteral("schedule-teacher-link-")));
    }
}

TEST_F(ScheduleDetailTest, severalTeachersAreChosenBeforeTheProfileOpens)
{
    QStringList opened;
    SchedulePageOptions options;
    // Records the name instead of opening a profile, so the test sees which teacher was asked for
    // and how often.
    options.openTeacherProfile = [&opened](QWidget*, QString name) -> QCoro::Task<> {
        opened.append(name);
        co_return;
    };
    // Mixes both separators and repeats A. The link must split on either one and name A once,
    // giving "A · B", while its key keeps the raw text.
    session.table->courses[0].teacher = QStringLiteral("A、B / A");
    // Does by hand what openList() does, because the options have to be passed to open() as well.
    preferences->seed(SchedulePreferences::weekLayoutKey(QStringLiteral("alice")), QStringLiteral("list"));
    open(1200, 800, std::move(options));
    ASSERT_TRUE(findCard(QStringLiteral("schedule-list-2026-09-14-course-COMP2010-600")));
    // The second key limits the search to one card, as a course that meets twice a week shows the
    // same link on both.
    const CardHit link = findCard(QStringLiteral("schedule-teacher-link-A、B / A"),
        QStringLiteral("schedule-list-2026-09-14-course-COMP2010-600"));
    ASSERT_TRUE(link);
    EXPECT_EQ(link.area.text, QStringLiteral("A · B"));
    EXPECT_EQ(link.area.accessibleName, QStringLiteral("打开教师档案：A · B"));
    click(link);
    ASSERT_TRUE(find(QStringLiteral("schedule-teacher-choice-A")));
    ASSERT_TRUE(find(QStringLiteral("schedule-teacher-choice-B")));
    shoot(QStringLiteral("schedule_teacher_chooser"));
    // Closing without a choice opens nothing.
    QTest::keyClick(route(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(route());
    EXPECT_TRUE(opened.isEmpty());

    click(link);
    click(QStringLiteral("schedule-teacher-choice-B"));
    EXPECT_EQ(opened, QStringList { QStringLiteral("B") });
    // One teacher opens at once.
    click(findCard(
        QStringLiteral("schedule-teacher-link-Zhao"), QStringLiteral("schedule-list-2026-09-15-course-MATH1020-840")));
    // Without the extra parentheses the comma inside the braces would split the macro's arguments.
    EXPECT_EQ(opened, (QStringList { QStringLiteral("B"), QStringLiteral("Zhao") }));
}

// Tab reaches the course sheet's teacher link and then each name of the chooser it opens, and the
// one that has the keys looks it.
TEST_F(ScheduleDetailTest, theSheetsTeacherLinkAndTheChoosersNamesShowTheKeyboardFocus)
{
    openList();
    // Key focus exists only in an active window; without this focusWidget() could be null and the
    // key clicks would have no target.
    navigator->activateWindow();
    QApplication::setActiveWindow(navigator.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(navigator.get()));
    click(QStringLiteral("schedule-list-2026-09-14-course-COMP2010-600"));
    ASSERT_TRUE(route());
    // Presses Tab up to six times until the control has the focus, and returns null if it is
    // missing or was not reached. The limit keeps a broken tab order from looping forever.
    const auto tabTo = [this](const QString& key) -> QWidget* {
        QWidget* target = find(key);
        for (int i = 0; i < 6 && target && QApplication::focusWidget() != target; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            settle();
        }
        return QApplication::focusWidget() == target ? target : nullptr;
    };
    struct Case {
        const char* key;
        const char* next; // where the following Tab goes
    };
    // The order matters: the second case presses Return on the link that the first case leaves
    // focused.
    for (const Case c : { Case { "schedule-teacher-link-Dr. Li、Prof. Wang", "schedule-detail-close" },
             Case { "schedule-teacher-choice-Dr. Li", "schedule-teacher-choice-Prof. Wang" } }) {
        const QString key = QString::fromUtf8(c.key);
        if (key.startsWith(QStringLiteral("schedule-teacher-choice-"))) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); // the link opens the chooser
            settle();
        }
        QWidget* control = tabTo(key);
        ASSERT_TRUE(control) << c.key;
        // Parks the pointer in the corner so that a hover effect cannot account for the difference
        // between the two pictures.
        QTest::mouseMove(navigator.get(), QPoint(1, 1));
        settle();
        const QImage focused = control->grab().toImage();
        // Moving the focus on gives the picture without it; only a visible focus mark makes the
        // two differ.
        ASSERT_TRUE(tabTo(QString::fromUtf8(c.next))) << c.next;
        EXPECT_TRUE(control->grab().toImage() != focused) << c.key << ": the focus does not show";
        // Returns the focus to the control, which the next round needs in order to open the
        // chooser from the link.
        ASSERT_TRUE(tabTo(key)) << c.key;
    }
}

TEST_F(ScheduleDetailTest, aDeadlineSheetShowsItsStateAndDescription)
{
    // Set before the deadlines are built, so that the clock times given here are the ones the
    // sheet shows.
    const ScopedTimeZone zone("Asia/Shanghai");
    TimelineItem overdue = localDeadline(41, { 2026, 9, 15 }, { 9, 0 }, QStringLiteral("Missed essay"));
    overdue.overdue = true;
    overdue.description = QStringLiteral("Submit the PDF.");
    // Has no description, and its sheet is expected to leave out the 说明 row rather than show a
    // placeholder.
    session.items = { overdue, localDeadline(42, { 2026, 9, 16 }, { 23, 59 }, QStringLiteral("Lab report")) };
    openList();
    click(QStringLiteral("schedule-list-2026-09-15-deadline-41"));
    EXPECT_TRUE(find(QStringLiteral("schedule-detail-deadline-card")));
    const QList<QPair<QString, QString>> expectedOverdue = {
        { QStringLiteral("截止时间"), QStringLiteral("9月15日 09:00") },
        { QStringLiteral("状态"), QStringLiteral("已逾期") },
        { QStringLiteral("说明"), QStringLiteral("Submit the PDF.") },
    };
    EXPECT_EQ(rows(), expectedOverdue);
    click(QStringLiteral("schedule-detail-close"));

    click(QStringLiteral("schedule-list-2026-09-16-deadline-42"));
    const QList<QPair<QString, QString>> expectedPending = {
        { QStringLiteral("截止时间"), QStringLiteral("9月16日 23:59") },
        { QStringLiteral("状态"), QStringLiteral("即将截止") },
    };
    EXPECT_EQ(rows(), expectedPending);
}

TEST_F(ScheduleDetailTest, aNarrowWindowOpensBottomSheetsWithoutTheTitleRow)
{
    openList(600);
    click(QStringLiteral("schedule-list-2026-09-14-course-COMP2010-600"));
    ASSERT_TRUE(route());
    // At 600 wide the route turns into a bottom sheet, which is dragged away by its handle and so
    // has neither close button nor title.
    EXPECT_EQ(route()->presentation(), OrvuAdaptiveModalPresentation::bottomSheet);
    EXPECT_TRUE(route()->dragHandle());
    EXPECT_FALSE(find(QStringLiteral("schedule-detail-close")));
    EXPECT_FALSE(find(QStringLiteral("schedule-detail-title")));
    shoot(QStringLiteral("schedule_compact_course_sheet"));
}

// A sheet takes the height of its rows where the window has room and shows them without a scroll
// bar; in the smallest window, as a bottom sheet or as a dialog in a low one, it stays inside the
// window and scrolls down to its last row.
TEST_F(ScheduleDetailTest, aSheetFitsItsRowsOrScrollsToTheLastInsideTheWindow)
{
    struct Case {
        int width;
        int height;
        OrvuAdaptiveModalPresentation presentation;
        bool scrolls;
    };
    for (const Case c : { Case { 1280, 800, OrvuAdaptiveModalPresentation::dialog, false },
             Case { 660, 600, OrvuAdaptiveModalPresentation::bottomSheet, true },
             Case { 1280, 600, OrvuAdaptiveModalPresentation::dialog, false } }) {
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(c.width).arg(c.height).toStdString());
        openList(c.width);
        // openList() takes only a width, so the height is set afterwards, and before the click, so
        // that the sheet opens at the final size.
        navigator->resize(c.width, c.height);
        settle();
        // Academic English has every row, its remark last.
        click(QStringLiteral("schedule-list-2026-09-18-course-ENG1001-480"));
        ASSERT_TRUE(route());
        EXPECT_EQ(route()->presentation(), c.presentation);
        auto* sheet = find<QScrollArea>(QStringLiteral("schedule-course-detail-sheet"));
        ASSERT_TRUE(sheet);
        const QRect window = navigator->rect();
        // Mapped into the navigator's coordinates so that it can be compared with the window's
        // rectangle.
        const QRect shown(sheet->mapTo(navigator.get(), QPoint(0, 0)), sheet->size());
        EXPECT_TRUE(window.contains(shown)) << shown.y() << " + " << shown.height() << " in " << c.height;
        QScrollBar* bar = sheet->verticalScrollBar();
        // A maximum above 0 means that the rows are taller than the viewport.
        EXPECT_EQ(bar->maximum() > 0, c.scrolls) << bar->maximum();
        bar->setValue(bar->maximum());
        settle();
        QWidget* last = find(QStringLiteral("schedule-info-row-备注"));
        ASSERT_TRUE(last);
        const QRect lastShown(last->mapTo(navigator.get(), QPoint(0, 0)), last->size());
        const QRect viewport(sheet->viewport()->mapTo(navigator.get(), QPoint(0, 0)), sheet->viewport()->size());
        // Cutting the viewport down to the window makes sure the row is really on screen, not
        // merely inside a viewport that hangs over the edge.
        EXPECT_TRUE(viewport.intersected(window).contains(lastShown))
            << lastShown.y() << " + " << lastShown.height() << " in " << viewport.y() << " + " << viewport.height();
        // Closes this sheet before the next round opens the page again in another size.
        QTest::keyClick(route(), Qt::Key_Escape);
        settle();
    }
}

// The middle row of what is drawn inside `area` of `picture`: anything clearly darker than the
// dialog's white.
double inkMiddle(const QImage& picture, const QRect& area)
{
    // White has a grey value of 255, so a pixel counts as ink below 195; faint edges of smoothed
    // glyphs are ignored. Widget coordinates serve directly as pixel positions, which requires a
    // device pixel ratio of 1.
    const QRgb background = qRgb(255, 255, 255);
    int top = -1;
    int bottom = -1;
    // One dark pixel is enough for a row, hence the break. The first such row sets the top and
    // each later one moves the bottom: ink in rows 10 to 19 gives 14.5. QRect::bottom() is the
    // last row inside the area, so it is included.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (qGray(picture.pixel(x, y)) < qGray(background) - 60) {
                top = top < 0 ? y : top;
                bottom = y;
                break;
            }
        }
    }
    // A negative result marks an area without ink; callers must reject it before comparing
    // middles.
    return top < 0 ? -1.0 : (top + bottom) / 2.0;
}

TEST_F(ScheduleDetailTest, theDialogsTitleStandsLevelWithItsCloseButton)
{
    openList(1280);
    for (const char* key : { "schedule-list-2026-09-14-course-COMP2010-600", "schedule-list-2026-09-16-deadline-11" }) {
        click(QLatin1String(key));
        auto* title = find<OrvuText>(QStringLiteral("schedule-detail-title"));
        auto* close = find<QAbstractButton>(QStringLiteral("schedule-detail-close"));
        ASSERT_TRUE(title && close) << key;
        // Grabs the whole window once, so that title and button are measured in the same picture
        // and the same coordinates.
        const QImage picture = navigator->grab().toImage();
        auto shown = [&](const QWidget* w) { return QRect(w->mapTo(navigator.get(), QPoint(0, 0)), w->size()); };
        const double titleMiddle = inkMiddle(picture, shown(title));
        const double closeMiddle = inkMiddle(picture, shown(close));
        ASSERT_GE(titleMiddle, 0) << key;
        ASSERT_GE(closeMiddle, 0) << key;
        // Compares the drawn glyphs, not the widgets' boxes, which may be centred even when the
        // text inside them is not.
        EXPECT_NEAR(titleMiddle, closeMiddle, 2.0) << key;
        click(close);
    }
}

TEST_F(ScheduleDetailTest, screenshotsOfTheSheets)
{
    // Makes no checks of its own; it takes a picture of each kind of sheet in a wide window,
    // closing the first before opening the second.
    openList(1280);
    click(QStringLiteral("schedule-list-2026-09-14-course-COMP2010-600"));
    shoot(QStringLiteral("schedule_expanded_course_sheet"));
    click(QStringLiteral("schedule-detail-close"));
    click(QStringLiteral("schedule-list-2026-09-16-deadline-11"));
    shoot(QStringLiteral("schedule_expanded_deadline_sheet"));
}

} // namespace
} // namespace orvu
