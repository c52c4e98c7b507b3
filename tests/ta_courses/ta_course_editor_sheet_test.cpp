/*
 * Drives the TA course editor the way a user would: opens it from the page, clicks and types into
 * widgets found by object name, then checks both what the form shows and the entry it returns.
 * Opening the editor starts a coroutine that stays suspended while the form is up, so edit()
 * launches it detached and save() waits for its completion flag. Every test calls open() first,
 * then edit(), and only then touches the form. The cases cover defaults, editing, time correction,
 * the choice of week, refusals, time zones and the narrow layout.
 */
#include "ta_course_page_fixture.h"

#include "support/scoped_time_zone.h"
#include "widgets/orvu_adaptive_modal.h"

#include <QCalendarWidget>
#include <QLineEdit>

namespace orvu::test {
namespace {

// Keeps the outcome of the latest editor run in done and result, which the detached coroutine
// writes through its self pointer. One fixture therefore follows one editor at a time: a second
// edit() should come only after the first form has been saved or closed.
class TaCourseEditorTest : public TaCoursePageTest {
protected:
    void edit(std::optional<TaCourseEntry> initial = std::nullopt, bool isNew = false)
    {
        // Cleared before the launch because a test may call edit() repeatedly; a leftover true
        // would let save() return before the new form had answered.
        done = false;
        result.reset();
        // Everything the coroutine needs is passed as a parameter and nothing is captured.
        // Parameters are copied into the coroutine frame, whereas captures would live in this
        // temporary lambda and be gone by the time the editor resumes it.
        detach([](TaCourseManagerPage* on, std::optional<TaCourseEntry> entry, bool fresh,
                   TaCourseEditorTest* self) -> QCoro::Task<> {
            auto editing = on->openEditor(std::move(entry), fresh);
            self->result = co_await std::move(editing);
            self->done = true;
        }(page, std::move(initial), isNew, this));
        settle();
        // A fatal assertion returns only from the function it stands in, so a failure here ends
        // edit() and not the calling test.
        ASSERT_TRUE(sheet());
    }

    TaCourseEditorSheet* sheet() const { return find<TaCourseEditorSheet>(QString()); }
    // A missing button yields an empty string, so a wrong object name shows up as a text mismatch
    // instead of a null dereference.
    QString buttonText(const QString& name) const
    {
        auto* button = find<QPushButton>(name);
        return button ? button->text() : QString();
    }
    // False means either unchecked or absent; only a true answer proves that the button exists.
    bool checked(const QString& name) const
    {
        auto* button = find<QPushButton>(name);
        return button && button->isChecked();
    }
    // Clicks save and waits for the coroutine to finish, since the result arrives through it and
    // not from the click. If the editor ends without a value, or the wait fails, the caller gets a
    // default entry and the field checks have to catch it.
    TaCourseEntry save()
    {
        click(QStringLiteral("ta-course-editor-save"));
        EXPECT_TRUE(waitUntil([&] { return done; }));
        return result.value_or(TaCourseEntry {});
    }

    // Tells an editor that is still open from one that was dismissed, since result is empty in
    // both cases.
    bool done = false;
    std::optional<TaCourseEntry> result;
};

TEST_F(TaCourseEditorTest, aNewFormIsMondayEightToEightFiftyWeeklyAndSavesAFreshDraft)
{
    open(900);
    edit();
    EXPECT_EQ(textOf(QStringLiteral("ta-course-editor-heading")), QStringLiteral("新增 TA 课"));
    EXPECT_TRUE(find(QStringLiteral("ta-course-editor-modal")));
    EXPECT_TRUE(find(QStringLiteral("ta-course-editor-content")));
    EXPECT_TRUE(find(QStringLiteral("orvu-adaptive-modal-dialog")));
    EXPECT_TRUE(find(QStringLiteral("ta-course-editor-close")));
    {
        // The heading's letters stand on the close button's centre line.
        settle();
        QWidget* heading = find(QStringLiteral("ta-course-editor-heading"));
        QWidget* close = find(QStringLiteral("ta-course-editor-close"));
        const QImage shot = heading->grab().toImage();
        // The top right corner is taken as plain background, so the heading's text must not reach
        // it.
        const QRgb background = shot.pixel(shot.width() - 1, 0);
        int top = -1;
        int bottom = -1;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                // Ink is anything more than 80 grey levels darker than the background: on white
                // (255) a pixel counts below 175, which leaves out the faint edges of antialiased
                // letters.
                if (qGray(shot.pixel(x, y)) + 80 < qGray(background)) {
                    // The first inked row fixes top, while bottom moves on with each later one.
                    // One dark pixel settles a row, hence the break.
                    top = top < 0 ? y : top;
                    bottom = y;
                    break;
                }
            }
        }
        // Without any ink both bounds stay at -1 and the centre below would mean nothing.
        ASSERT_GE(top, 0);
        const QWidget* form = heading->parentWidget();
        // Both centres are mapped into the common parent, as the heading and the button each have
        // their own origin. Ink in rows 6 to 17 of the heading has its centre at 11.5 below the
        // heading's top.
        const double inkCentre = heading->mapTo(form, QPoint(0, 0)).y() + (top + bottom) / 2.0;
        const double closeCentre = close->mapTo(form, QPoint(0, 0)).y() + close->height() / 2.0;
        EXPECT_NEAR(inkCentre, closeCentre, 2.0);
    }
    auto* title = find<QLineEdit>(QStringLiteral("ta-course-editor-title"));
    auto* location = find<QLineEdit>(QStringLiteral("ta-course-editor-location"));
    ASSERT_TRUE(title && location);
    EXPECT_EQ(title->text(), QString());
    EXPECT_TRUE(title->hasFocus());
    EXPECT_EQ(title->placeholderText(), QStringLiteral("例如：TA Workshop"));
    EXPECT_EQ(location->placeholderText(), QStringLiteral("例如：B201 / Zoom"));
    EXPECT_TRUE(checked(QStringLiteral("ta-course-editor-weekday-1")));
    EXPECT_FALSE(checked(QStringLiteral("ta-course-editor-weekday-2")));
    EXPECT_EQ(buttonText(QStringLiteral("ta-course-editor-start")), QStringLiteral("8:00"));
    EXPECT_EQ(buttonText(QStringLiteral("ta-course-editor-end")), QStringLiteral("8:50"));
    EXPECT_TRUE(checked(QStringLiteral("ta-course-editor-repeat-weekly")));
    // With weekly repetition the week button still exists but is hidden, so it can be looked up
    // and asked for its visibility.
    EXPECT_FALSE(find(QStringLiteral("ta-course-editor-week"))->isVisible());
    shoot(QStringLiteral("editor-dialog"));

    // Saving the untouched form shows that an empty title is accepted. Times are minutes since
    // midnight: 8:00 is 480 and 8:50 is 530.
    const TaCourseEntry first = save();
    EXPECT_FALSE(first.id.isEmpty());
    EXPECT_EQ(first.title, QString());
    EXPECT_EQ(first.revision, 0);
    EXPECT_EQ(first.weekday, 1);
    EXPECT_EQ(first.startMinutes, 480);
    EXPECT_EQ(first.endMinutes, 530);
    EXPECT_EQ(first.repeatType, TaCourseRepeatType::weekly);
    EXPECT_FALSE(first.weekStart);
    edit();
    // A second untouched form must not reuse the first one's id, or two new courses would share
    // one identity.
    EXPECT_NE(save().id, first.id);
}

TEST_F(TaCourseEditorTest, anExistingEntryIsEditedWithItsIdAndRevisionAndTrimmedTexts)
{
    open(900);
    TaCourseEntry entry = taCourse(QStringLiteral("c1"), 4, 600, QStringLiteral("答疑"), QStringLiteral("B201"));
    entry.revision = 7;
    edit(entry);
    EXPECT_EQ(textOf(QStringLiteral("ta-course-editor-heading")), QStringLiteral("编辑 TA 课"));
    EXPECT_TRUE(checked(QStringLiteral("ta-course-editor-weekday-4")));
    auto* location = find<QLineEdit>(QStringLiteral("ta-course-editor-location"));
    EXPECT_EQ(location->text(), QStringLiteral("B201"));
    // Typing adds to the text already there, so B201 has to go first. The typed value carries
    // blanks at both ends to show that saving trims them and keeps the one inside.
    location->clear();
    type(location, QStringLiteral("  图书馆 3F "));
    click(QStringLiteral("ta-course-editor-weekday-6"));
    const TaCourseEntry saved = save();
    EXPECT_EQ(saved.id, QStringLiteral("c1"));
    EXPECT_EQ(saved.revision, 7);
    EXPECT_EQ(saved.title, QStringLiteral("答疑"));
    EXPECT_EQ(saved.location, QStringLiteral("图书馆 3F"));
    EXPECT_EQ(saved.weekday, 6);

    // An assistant draft is a new course even though it comes with an entry.
    TaCourseEntry draft = taCourse(QStringLiteral("draft-9"), 2, 840, QStringLiteral("Lab"));
    // The heading follows the isNew flag, not the presence of an entry, and the draft's own id
    // survives instead of being replaced by a fresh one.
    edit(draft, true);
    EXPECT_EQ(textOf(QStringLiteral("ta-course-editor-heading")), QStringLiteral("新增 TA 课"));
    EXPECT_EQ(save().id, QStringLiteral("draft-9"));
}

// A picked time always stands, and the other end moves only if the order would break, keeping
// fifty minutes between them. Start 9:00 (540) is past 530, so the end becomes 590, or 9:50. End
// 0:30 would need a start of -20, which is held at 0. Start 23:30 (1410) gives 1460, shown as
// 24:20 rather than wrapped to the next day.
TEST_F(TaCourseEditorTest, aPickedTimePushesOrPullsTheOtherEnd)
{
    struct Case {
        const char* name;
        qint64 start;
        qint64 end;
        bool pickStart;
        int hour;
        int minute;
        const char* shownStart;
        const char* shownEnd;
    };
    const Case cases[] = {
        { "start past the end pushes the end", 480, 530, true, 9, 0, "9:00", "9:50" },
        { "end before the start pulls the start to midnight", 480, 530, false, 0, 30, "0:00", "0:30" },
        { "late start ends after midnight", 480, 530, true, 23, 30, "23:30", "24:20" },
        { "end before the start pulls it back fifty minutes", 600, 650, false, 9, 0, "8:10", "9:00" },
        { "an end after the start moves nothing", 480, 530, false, 17, 45, "8:00", "17:45" },
    };
    open(900);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TaCourseEntry entry = taCourse(QStringLiteral("t"), 1, c.start, QStringLiteral("T"));
        entry.endMinutes = c.end;
        edit(entry);
        click(c.pickStart ? QStringLiteral("ta-course-editor-start") : QStringLiteral("ta-course-editor-end"));
        EXPECT_TRUE(find(QStringLiteral("ta-course-time-picker-modal")));
        auto* hours = find<QSpinBox>(QStringLiteral("ta-course-time-picker-hour"));
        ASSERT_TRUE(hours);
        // The picker opens on the time of the button that was clicked; whole division gives its
        // hour, so 530 / 60 is 8.
        EXPECT_EQ(hours->value(), int((c.pickStart ? c.start : c.end) / 60));
        if (c.hour == 23) {
            shoot(QStringLiteral("editor-time-picker"));
        }
        pickTime(c.hour, c.minute);
        EXPECT_EQ(buttonText(QStringLiteral("ta-course-editor-start")), QString::fromUtf8(c.shownStart));
        EXPECT_EQ(buttonText(QStringLiteral("ta-course-editor-end")), QString::fromUtf8(c.shownEnd));
        // Ends this case's coroutine before the next edit() resets the shared flags. Each
        // corrected pair has its end after its start, so saving is not refused.
        save();
    }

    // Cancelling the picker keeps both times.
    edit();
    click(QStringLiteral("ta-course-editor-start"));
    // Changes only the picker's field; the form takes a time over on confirm, so 15:00 must leave
    // no trace after cancel.
    find<QSpinBox>(QStringLiteral("ta-course-time-picker-hour"))->setValue(15);
    click(QStringLiteral("ta-course-time-picker-cancel"));
    EXPECT_EQ(buttonText(QStringLiteral("ta-course-editor-start")), QStringLiteral("8:00"));
    EXPECT_EQ(save().startMinutes, 480);
}

// The picker's fields step with the arrow buttons around them (wrapping past midnight and the
// full hour) and draw no arrows of their own.
TEST_F(TaCourseEditorTest, theTimePickersArrowsStepTheHourAndTheMinute)
{
    open(900);
    edit();
    click(QStringLiteral("ta-course-editor-start"));
    auto* hours = find<QSpinBox>(QStringLiteral("ta-course-time-picker-hour"));
    auto* minutes = find<QSpinBox>(QStringLiteral("ta-course-time-picker-minute"));
    ASSERT_TRUE(hours && minutes);
    EXPECT_EQ(hours->buttonSymbols(), QAbstractSpinBox::NoButtons);
    EXPECT_EQ(minutes->buttonSymbols(), QAbstractSpinBox::NoButtons);
    struct Step {
        const char* button;
        const char* tooltip;
        int hour;
        int minute;
    };
    // The steps build on each other, starting from 8:00. The minute wraps without carrying into
    // the hour: one down from 9:00 is 9:59, not 8:59, and one up from there is 9:00 again.
    const Step steps[] = {
        { "ta-course-time-picker-hour-up", "增加小时", 9, 0 },
        { "ta-course-time-picker-minute-down", "减少分钟", 9, 59 },
        { "ta-course-time-picker-minute-up", "增加分钟", 9, 0 },
        { "ta-course-time-picker-hour-down", "减少小时", 8, 0 },
        { "ta-course-time-picker-hour-up", "增加小时", 9, 0 },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.button);
        QWidget* button = find(QString::fromLatin1(step.button));
        ASSERT_TRUE(button);
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(step.tooltip));
        click(button);
        EXPECT_EQ(hours->value(), step.hour);
        EXPECT_EQ(minutes->value(), step.minute);
    }
    shoot(QStringLiteral("editor-time-picker-steps"));
    click(QStringLiteral("ta-course-time-picker-confirm"));
    EXPECT_EQ(buttonText(QStringLiteral("ta-course-editor-start")), QStringLiteral("9:00"));
}

// The expected text names a fixed date, so this test depends on the current week being the one
// that starts on Monday 14 September 2026.
TEST_F(TaCourseEditorTest, aSingleWeekTakesThisWeekUntilAnotherIsPickedAndWeeklyForgetsIt)
{
    open(900);
    edit();
    click(QStringLiteral("ta-course-editor-repeat-single"));
    EXPECT_TRUE(checked(QStringLiteral("ta-course-editor-repeat-single")));
    EXPECT_EQ(buttonText(QStringLiteral("ta-course-editor-week")), QStringLiteral("2026年9月14日 所在周"));
    shoot(QStringLiteral("editor-single-week"));
    click(QStringLiteral("ta-course-editor-repeat-weekly"));
    EXPECT_FALSE(find(QStringLiteral("ta-course-editor-week"))->isVisible());
    TaCourseEntry saved = save();
    EXPECT_EQ(saved.repeatType, TaCourseRepeatType::weekly);
    // The week offered while the single option was selected must not leak into a weekly entry.
    EXPECT_FALSE(saved.weekStart);

    edit();
    click(QStringLiteral("ta-course-editor-repeat-single"));
    click(QStringLiteral("ta-course-editor-week"));
    auto* calendar = find<QCalendarWidget>(QStringLiteral("ta-course-week-picker-calendar"));
    ASSERT_TRUE(calendar);
    EXPECT_EQ(calendar->minimumDate(), QDate(2020, 1, 1));
    EXPECT_EQ(calendar->maximumDate(), QDate(2035, 12, 31));
    EXPECT_EQ(calendar->selectedDate(), QDate(2026, 9, 14));
    // 1 October 2026 is a Thursday, so its week starts on Monday 28 September, in the previous
    // month.
    calendar->setSelectedDate(QDate(2026, 10, 1));
    click(QStringLiteral("ta-course-week-picker-confirm"));
    EXPECT_EQ(buttonText(QStringLiteral("ta-course-editor-week")), QStringLiteral("2026年9月28日 所在周"));
    saved = save();
    ASSERT_TRUE(saved.weekStart);
    EXPECT_EQ(saved.weekStart->date(), QDate(2026, 9, 28));
}

TEST_F(TaCourseEditorTest, saveRefusesAnEndNotAfterTheStartAndASingleWeekWithoutAWeek)
{
    open(900);
    TaCourseEntry inverted = taCourse(QStringLiteral("x"), 1, 600, QStringLiteral("X"));
    // Equal times are the boundary case: a course of zero length is refused just like a reversed
    // one.
    inverted.endMinutes = 600;
    edit(inverted, true);
    click(QStringLiteral("ta-course-editor-save"));
    // A refused save leaves the coroutine suspended and the form open, which is why the close
    // button can still be clicked afterwards.
    EXPECT_FALSE(done);
    EXPECT_EQ(toastText(), QStringLiteral("结束时间必须晚于开始时间"));
    click(QStringLiteral("ta-course-editor-close"));
    ASSERT_TRUE(waitUntil([&] { return done; }));
    // Closing finishes the editor without a value, which is how a caller tells it from a save.
    EXPECT_FALSE(result);

    edit(taCourse(QStringLiteral("y"), 1, 600, QStringLiteral("Y"), {}, TaCourseRepeatType::singleWeek), true);
    // An entry that arrives as single-week without a week is not given the current one, unlike a
    // form switched to single by hand; the user has to choose.
    EXPECT_EQ(buttonText(QStringLiteral("ta-course-editor-week")), QStringLiteral("选择一周"));
    click(QStringLiteral("ta-course-editor-save"));
    EXPECT_FALSE(done);
    EXPECT_EQ(toastText(), QStringLiteral("请选择适用周"));
}

TEST_F(TaCourseEditorTest, aPickedThursdayIsStoredAsItsMondayInEveryZone)
{
    open(900);
    // Around the European and American daylight-saving ends and the southern summer.
    const QList<QPair<QDate, QDate>> days = { { QDate(2026, 10, 29), QDate(2026, 10, 26) },
        { QDate(2026, 11, 5), QDate(2026, 11, 2) }, { QDate(2026, 4, 9), QDate(2026, 4, 6) } };
    // Each zone runs all three dates. The Mondays directly follow a Sunday on which the clocks
    // changed in one of them: 25 October in Berlin, 1 November in New York, 5 April in Auckland.
    for (const char* zone : { "Asia/Shanghai", "America/New_York", "Europe/Berlin", "Pacific/Auckland" }) {
        const ScopedTimeZone scoped(zone);
        for (const auto& [thursday, monday] : days) {
            SCOPED_TRACE(std::string(zone) + " " + thursday.toString(Qt::ISODate).toStdString());
            edit();
            click(QStringLiteral("ta-course-editor-repeat-single"));
            click(QStringLiteral("ta-course-editor-week"));
            find<QCalendarWidget>(QStringLiteral("ta-course-week-picker-calendar"))->setSelectedDate(thursday);
            click(QStringLiteral("ta-course-week-picker-confirm"));
            const TaCourseEntry saved = save();
            ASSERT_TRUE(saved.weekStart);
            // A detour through UTC would show here as a wrong day: Monday 00:00 in Shanghai is
            // still Sunday 16:00 in UTC.
            EXPECT_EQ(saved.weekStart->date(), monday);
            EXPECT_EQ(saved.weekStart->time(), QTime(0, 0));
            EXPECT_EQ(saved.weekStart->timeSpec(), Qt::LocalTime);
        }
    }
}

TEST_F(TaCourseEditorTest, onANarrowWindowTheEditorIsABottomSheetWithoutACloseButton)
{
    open(420, 900);
    edit();
    EXPECT_TRUE(find(QStringLiteral("orvu-adaptive-modal-sheet")));
    // The close button is not created at all in this layout, whereas the 900 wide window of the
    // first test has one.
    EXPECT_FALSE(find(QStringLiteral("ta-course-editor-close")));
    EXPECT_TRUE(find(QStringLiteral("ta-course-editor-save"))->isVisible());
    shoot(QStringLiteral("editor-sheet"));
}

} // namespace
} // namespace orvu::test
