/*
 * Tests what the widget shows for a fixed Monday morning on campus, from the filtering in
 * WidgetViewModel to the texts, tap and images of OrvuWidgetView. Most tests start from
 * busyMonday(), wrap it in an entry dated kNow and compare the strings that visibleTexts()
 * returns, so layout and wording are checked without reading pixels. The entry's date, not the
 * computer's clock, decides what counts as past, today or upcoming. Class times are shown in
 * campus time while deadlines follow the computer's zone, so tests that compare deadline times
 * hold a ScopedTimeZone while the view is built.
 */
#include "widget_view.h"

#include "support/scoped_time_zone.h"

#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <time.h>

using namespace orvu::widget;
using orvu::test::ScopedTimeZone;

namespace {

// Takes an instant with a zone; text that doesn't parse gives an invalid QDateTime, not an error.
QDateTime at(const char* text) { return parseRfc3339(QString::fromLatin1(text)); }

WidgetCourse course(const char* title, const char* code, const char* room, const char* start, const char* end,
    std::optional<QString> teacher = QStringLiteral("王老师"))
{
    return WidgetCourse { QString::fromUtf8(title), QString::fromUtf8(code), QString::fromUtf8(room), teacher,
        at(start), at(end), false };
}

// Monday 2 March 2026, 09:00 on campus.
const QDateTime kNow = at("2026-03-02T09:00:00+08:00");

// Builds todayCount + 2 courses: an overnight lab from Sunday that is still running at kNow, the
// first todayCount classes of Monday, and one class a week later. todayCount must lie between 0
// and 5, the length of the arrays below. The third class has no room and the fifth no code, which
// the tests for missing fields rely on.
WidgetSnapshot busyMonday(int todayCount)
{
    WidgetSnapshot s;
    s.generatedAt = kNow.addSecs(-60);
    s.campusTimeZone = QStringLiteral("Asia/Shanghai");
    s.courses.append(course("通宵实验", "LAB9", "实验楼", "2026-03-01T20:00:00+08:00", "2026-03-02T10:00:00+08:00"));
    const char* starts[] = { "2026-03-02T10:00:00+08:00", "2026-03-02T12:00:00+08:00", "2026-03-02T14:00:00+08:00",
        "2026-03-02T16:00:00+08:00", "2026-03-02T19:00:00+08:00" };
    const char* ends[] = { "2026-03-02T11:40:00+08:00", "2026-03-02T13:40:00+08:00", "2026-03-02T15:40:00+08:00",
        "2026-03-02T17:40:00+08:00", "2026-03-02T20:40:00+08:00" };
    const char* titles[] = { "高等数学", "大学英语", "程序设计", "线性代数", "中国近现代史纲要" };
    const char* codes[] = { "MATH1001", "ENG1001", "COMP1001", "MATH1002", "" };
    const char* rooms[] = { "T2-201", "T3-105", "", "T1-302", "N-101" };
    for (int i = 0; i < todayCount; ++i) {
        s.courses.append(course(titles[i], codes[i], rooms[i], starts[i], ends[i]));
    }
    s.courses.append(course("体育", "PE1001", "体育馆", "2026-03-09T08:00:00+08:00", "2026-03-09T09:40:00+08:00"));
    // The first two sit on either side of the cut-off: one second before kNow and exactly at it.
    // The others follow after 30, 50 and 80 hours, and the 30-hour one has no course name.
    s.deadlines = {
        WidgetDeadline { QStringLiteral("已过期作业"), QStringLiteral("高等数学"), kNow.addSecs(-1) },
        WidgetDeadline { QStringLiteral("实验报告"), QStringLiteral("程序设计"), kNow },
        WidgetDeadline { QStringLiteral("阅读笔记"), QString(), kNow.addSecs(3600 * 30) },
        WidgetDeadline { QStringLiteral("小组展示"), QStringLiteral("大学英语"), kNow.addSecs(3600 * 50) },
        WidgetDeadline { QStringLiteral("期中复习"), QStringLiteral("线性代数"), kNow.addSecs(3600 * 80) },
    };
    return s;
}

OrvuWidgetEntry entryFor(OrvuWidgetContent content, WidgetSnapshot snapshot)
{
    return OrvuWidgetEntry { kNow, OrvuWidgetConfigurationIntent { content }, std::move(snapshot) };
}

// The family matters even for plain text, since it decides how many rows appear and where the room
// goes.
QStringList textsOf(OrvuWidgetContent content, const WidgetSnapshot& snapshot, WidgetFamily family)
{
    return OrvuWidgetView(entryFor(content, snapshot), family).visibleTexts();
}

} // namespace

TEST(WidgetViewModel, FiltersAgainstTheEntryDate)
{
    const WidgetViewModel model
        = WidgetViewModel::make(entryFor(OrvuWidgetContent::overview, busyMonday(5)), WidgetFamily::small);
    // The overnight lab started yesterday: upcoming, but not a class of today.
    EXPECT_EQ(model.todayCourses.size(), 5);
    // Upcoming goes by the end time: the lab runs until 10:00 and it is 09:00. The seven are the
    // lab, the five classes of Monday and the one next week.
    EXPECT_EQ(model.upcomingCourses.first().title, QStringLiteral("通宵实验"));
    EXPECT_EQ(model.upcomingCourses.size(), 7);
    // Due exactly now is kept, one second ago is not.
    EXPECT_EQ(model.upcomingDeadlines.first().title, QStringLiteral("实验报告"));
    EXPECT_EQ(model.upcomingDeadlines.size(), 4);
    EXPECT_EQ(model.campusScheduleHeader, QStringLiteral("周一 3/2"));
}

TEST(WidgetViewModel, ALateClassBelongsToTheDayItStarts)
{
    WidgetSnapshot s = busyMonday(0);
    s.courses = { course("夜课", "N1", "A1", "2026-03-02T23:30:00+08:00", "2026-03-03T00:30:00+08:00") };
    EXPECT_EQ(
        WidgetViewModel::make(entryFor(OrvuWidgetContent::schedule, s), WidgetFamily::small).todayCourses.size(), 1);
    // At 00:10 on Tuesday the class still has 20 minutes to run, but it began on Monday, so
    // Tuesday's list is empty.
    const OrvuWidgetEntry tuesday { at("2026-03-03T00:10:00+08:00"), { OrvuWidgetContent::schedule }, s };
    EXPECT_TRUE(WidgetViewModel::make(tuesday, WidgetFamily::small).todayCourses.isEmpty());
}

TEST(WidgetViewModel, UnknownZoneFallsBackToCampusOffset)
{
    // 28800 seconds is eight hours, the same offset as Asia/Shanghai, so a zone name the system
    // doesn't know leaves class times unchanged.
    EXPECT_EQ(campusZoneFor(QStringLiteral("Mars/Olympus")).offsetFromUtc(kNow), 28800);
    EXPECT_EQ(campusZoneFor(QStringLiteral("Asia/Shanghai")).offsetFromUtc(kNow), 28800);
}

TEST(WidgetView, ScheduleLimitsByFamily)
{
    const WidgetSnapshot s = busyMonday(5);
    struct Case {
        WidgetFamily family;
        int rows;
        const char* more;
    };
    // The rest line counts what was left out of five classes: 5 - 2 = 3 for small and 5 - 3 = 2
    // for medium. A null `more` means no such line may appear, because all five fit.
    const Case cases[] = {
        { WidgetFamily::small, 2, "另有 3 节课程" },
        { WidgetFamily::medium, 3, "另有 2 节课程" },
        { WidgetFamily::large, 5, nullptr },
        { WidgetFamily::extraLarge, 5, nullptr },
    };
    for (const auto& c : cases) {
        const QStringList texts = textsOf(OrvuWidgetContent::schedule, s, c.family);
        int rows = 0;
        for (const char* title : { "高等数学", "大学英语", "程序设计", "线性代数", "中国近现代史纲要" }) {
            for (const QString& text : texts) {
                // Cards append the code to the title, as in "程序设计 (COMP1001)", so the match is on
                // the start of the text. The break counts a title once even if several texts begin
                // with it.
                if (text.startsWith(QString::fromUtf8(title))) {
                    ++rows;
                    break;
                }
            }
        }
        EXPECT_EQ(rows, c.rows) << familyName(c.family).toStdString();
        const bool hasMore = std::any_of(
            texts.begin(), texts.end(), [](const QString& t) { return t.startsWith(QStringLiteral("另有")); });
        EXPECT_EQ(hasMore, c.more != nullptr);
        if (c.more) {
            EXPECT_TRUE(texts.contains(QString::fromUtf8(c.more)));
        }
    }
}

TEST(WidgetView, EmptyRoomsAndCodes)
{
    const WidgetSnapshot s = busyMonday(5);
    // Compact rows show the code when the room is empty; cards say the room is not yet known.
    EXPECT_TRUE(textsOf(OrvuWidgetContent::schedule, s, WidgetFamily::medium).contains(QStringLiteral("COMP1001")));
    // Large cards put the code in brackets after the title. The fifth class has no code and must
    // show its bare title, without empty brackets.
    const QStringList cards = textsOf(OrvuWidgetContent::schedule, s, WidgetFamily::large);
    EXPECT_TRUE(cards.contains(QStringLiteral("教室待定")));
    EXPECT_TRUE(cards.contains(QStringLiteral("程序设计 (COMP1001)")));
    EXPECT_TRUE(cards.contains(QStringLiteral("中国近现代史纲要")));
    EXPECT_TRUE(cards.contains(QStringLiteral("10:00 – 11:40")));

    WidgetSnapshot roomless = busyMonday(0);
    roomless.courses = { course("讲座", "L1", "", "2026-03-02T10:00:00+08:00", "2026-03-02T11:00:00+08:00") };
    // With no room the line ends after the time, leaving no trailing separator.
    EXPECT_TRUE(textsOf(OrvuWidgetContent::overview, roomless, WidgetFamily::small)
                    .contains(QStringLiteral("3月2日 周一 10:00–11:00")));
}

TEST(WidgetView, DeadlinesListAndCourseNameFallback)
{
    const WidgetSnapshot s = busyMonday(1);
    // Deadlines are shown in the computer's zone, so it is pinned before any text is made. kNow is
    // 01:00 in UTC, and 30 hours later is 07:00 on 3 March.
    ScopedTimeZone zone("UTC");
    const QStringList small = textsOf(OrvuWidgetContent::deadlines, s, WidgetFamily::small);
    EXPECT_TRUE(small.contains(QStringLiteral("实验报告")));
    EXPECT_TRUE(small.contains(QStringLiteral("程序设计 · 3月2日 01:00")));
    EXPECT_TRUE(small.contains(QStringLiteral("3月3日 07:00"))); // no course name: the date alone
    // Small has room for two deadlines, and the expired one takes up neither place. The third
    // upcoming deadline is therefore missing here, while large reaches the fourth.
    EXPECT_FALSE(small.contains(QStringLiteral("小组展示")));
    EXPECT_FALSE(small.contains(QStringLiteral("已过期作业")));
    EXPECT_TRUE(textsOf(OrvuWidgetContent::deadlines, s, WidgetFamily::large).contains(QStringLiteral("期中复习")));
}

TEST(WidgetView, ClassesInCampusTimeDeadlinesInTheComputersZone)
{
    // In New York kNow is 20:00 on 1 March, five hours behind UTC. The lab also reads 20:00 on
    // that day, but in campus time: converted to New York it would start at 07:00. Its line names
    // the start day alone, although the class ends on the next.
    ScopedTimeZone zone("America/New_York");
    const QStringList texts = textsOf(OrvuWidgetContent::overview, busyMonday(1), WidgetFamily::medium);
    EXPECT_TRUE(texts.contains(QStringLiteral("3月1日 周日 20:00–10:00 · 实验楼")));
    EXPECT_TRUE(texts.contains(QStringLiteral("截止 3月1日 20:00")));
}

TEST(WidgetView, EmptyStatesShowTheHintOnlyWhenNothingWasRead)
{
    // Keeps the generatedAt set by busyMonday(), so this snapshot counts as read though its lists
    // are empty. WidgetSnapshot::empty() is the state in which nothing was read, and there the
    // hint to open the application appears.
    WidgetSnapshot nothing = busyMonday(0);
    nothing.courses.clear();
    nothing.deadlines.clear();
    for (OrvuWidgetContent content :
        { OrvuWidgetContent::overview, OrvuWidgetContent::deadlines, OrvuWidgetContent::schedule }) {
        EXPECT_FALSE(textsOf(content, nothing, WidgetFamily::small).contains(QStringLiteral("打开掌上ORVU同步")));
        EXPECT_TRUE(textsOf(content, WidgetSnapshot::empty(), WidgetFamily::small)
                        .contains(QStringLiteral("打开掌上ORVU同步")));
    }
    const QStringList overview = textsOf(OrvuWidgetContent::overview, WidgetSnapshot::empty(), WidgetFamily::small);
    EXPECT_TRUE(overview.contains(QStringLiteral("近期没有课程")));
    EXPECT_TRUE(overview.contains(QStringLiteral("近期没有 DDL")));
    EXPECT_TRUE(
        textsOf(OrvuWidgetContent::schedule, nothing, WidgetFamily::large).contains(QStringLiteral("今天没有课程")));
}

TEST(WidgetView, OverviewShowsANextWeekClassWithItsDate)
{
    WidgetSnapshot s = busyMonday(0);
    // Keeps just the class of next Monday. The braces copy the element before the list is
    // replaced, so reading from the list being assigned is fine.
    s.courses = { s.courses.last() };
    // The small widget has no room for the room beside the time: it goes on a line of its own.
    const QStringList small = textsOf(OrvuWidgetContent::overview, s, WidgetFamily::small);
    EXPECT_TRUE(small.contains(QStringLiteral("3月9日 周一 08:00–09:40"))) << small.join(u'|').toStdString();
    EXPECT_TRUE(small.contains(QStringLiteral("体育馆")));
    EXPECT_TRUE(textsOf(OrvuWidgetContent::overview, s, WidgetFamily::medium)
                    .contains(QStringLiteral("3月9日 周一 08:00–09:40 · 体育馆")));
}

TEST(WidgetView, AccentColourFollowsCodeAndTitle)
{
    const WidgetCourse empty {};
    // With neither code nor title there is nothing to add up, and the first colour is used.
    EXPECT_EQ(courseAccentColor(empty), QColor(0xff, 0x3b, 0x30));
    // "A" is 65, 65 mod 6 = 5: purple.
    WidgetCourse a {};
    a.title = QStringLiteral("A");
    EXPECT_EQ(courseAccentColor(a), QColor(0xaf, 0x52, 0xde));
    // Moving the letter from the title to the code must leave the colour unchanged: the two count
    // as one run of text, with no mark where one ends.
    WidgetCourse split = a;
    split.code = QStringLiteral("A");
    split.title.clear();
    EXPECT_EQ(courseAccentColor(split), courseAccentColor(a));
}

TEST(WidgetView, TapOpensTheApplication)
{
    OrvuWidgetView view(entryFor(OrvuWidgetContent::overview, busyMonday(2)), WidgetFamily::small);
    view.show();
    // The spy has to be connected before the click, because it records only signals sent after
    // that. One click must give exactly one signal.
    QSignalSpy tapped(&view, &OrvuWidgetView::tapped);
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(80, 120));
    EXPECT_EQ(tapped.count(), 1);
}

TEST(WidgetView, TimesAreNeverCutInAnyFamily)
{
    // A morning class in a room with a long name, seen before it starts.
    WidgetSnapshot s = busyMonday(5);
    s.courses.prepend(course(
        "程序设计", "COMP1001", "Teaching Building 2-201", "2026-03-02T08:00:00+08:00", "2026-03-02T08:50:00+08:00"));
    const QRegularExpression time(QStringLiteral("[0-9]{2}:[0-9]{2}"));
    // Deadline texts contain times too, so the zone is fixed to keep their wording the same on any
    // computer.
    const ScopedTimeZone zone("Asia/Shanghai");
    for (OrvuWidgetContent content :
        { OrvuWidgetContent::overview, OrvuWidgetContent::deadlines, OrvuWidgetContent::schedule }) {
        for (WidgetFamily family :
            { WidgetFamily::small, WidgetFamily::medium, WidgetFamily::large, WidgetFamily::extraLarge }) {
            OrvuWidgetEntry entry = entryFor(content, s);
            // Moves the entry back to 07:30, before the added class starts at 08:00. At kNow,
            // 09:00, that class would already be over and its long room name would not be tested.
            entry.date = at("2026-03-02T07:30:00+08:00");
            const OrvuWidgetView view(entry, family);
            const std::string where = rawValue(content).toStdString() + " " + familyName(family).toStdString();
            // Guards the loop below: if the view showed no times at all, finding none among the
            // cut texts would prove nothing.
            ASSERT_FALSE(view.visibleTexts().filter(time).isEmpty()) << where;
            // Other texts may be cut; the rule is that no clock time is among them. A shortened
            // room name is accepted in the schedule, but not in the overview.
            for (const QString& text : view.cutTexts()) {
                EXPECT_FALSE(text.contains(time)) << where << ": " << text.toStdString();
                // The overview gives the room a line of its own where it does not fit beside the time.
                if (content == OrvuWidgetContent::overview) {
                    EXPECT_FALSE(text.contains(QStringLiteral("Teaching"))) << where << ": " << text.toStdString();
                }
            }
        }
    }
}

TEST(WidgetView, RendersEveryFamilyAndContent)
{
    // The images go below the current working folder and stay there after the run. They are not
    // compared with stored ones; the test checks their size and that they can be saved. If
    // mkpath() fails, the save() checks report it.
    const QString folder = QDir::current().absoluteFilePath(QStringLiteral("screenshots/widget"));
    QDir().mkpath(folder);
    for (OrvuWidgetContent content :
        { OrvuWidgetContent::overview, OrvuWidgetContent::deadlines, OrvuWidgetContent::schedule }) {
        for (WidgetFamily family :
            { WidgetFamily::small, WidgetFamily::medium, WidgetFamily::large, WidgetFamily::extraLarge }) {
            const QImage image = OrvuWidgetView(entryFor(content, busyMonday(5)), family).render();
            // render() draws at twice the logical size of the family, for sharp output on dense
            // screens.
            EXPECT_EQ(image.size(), familySize(family) * 2);
            EXPECT_TRUE(image.save(QStringLiteral("%1/%2-%3.png").arg(folder, rawValue(content), familyName(family))));
        }
        // The empty state is drawn in the medium family alone, giving one further image per
        // content.
        EXPECT_TRUE(OrvuWidgetView(entryFor(content, WidgetSnapshot::empty()), WidgetFamily::medium)
                        .render()
                        .save(QStringLiteral("%1/%2-empty.png").arg(folder, rawValue(content))));
    }
}
