/*
 * Holds the calendar of the first semester of 2026/27 as a fixed table of events and works out
 * which weekday's classes, if any, run on a date. The table is built once, and the semester
 * limits, holidays and make-up days are found in it by their shared name constants. appliesTo
 * decides from the selected semester's text whether this calendar concerns a timetable, and the
 * date queries pass that answer to _classDay. Where it does not apply, a date simply keeps its own
 * weekday.
 */
#include "services/timetable/orvu_academic_calendar.h"

#include "core/whitespace.h"

#include <QRegularExpression>

namespace orvu {

namespace {

using Kind = OrvuCalendarEventKind;

// Table and lookups share these constants because eventNamed compares the whole text. They are
// initialised at program start, so static initialisers in other files must not call events().
const QString semesterBeginsName
    = QStringLiteral("Semester I Begins / First Day of Classes / 第一学期开始及首个上课日");
const QString lastClassDayName = QStringLiteral("Semester I Last Day of Classes / 第一学期最后上课日");
const QString midAutumnName = QStringLiteral("Mid-Autumn Festival / 中秋节假期");
const QString nationalDayName = QStringLiteral("National Day holidays / 国庆节假期");
const QString readingWeekName = QStringLiteral("Reading Week / 阅读周");
const QString fridayMakeUpName
    = QStringLiteral("Make-up for Friday\u2019s class / All Staff on Duty / 周五课程补课及全体教职员上班");
const QString mondayMakeUpName
    = QStringLiteral("Make-up for Monday\u2019s class / All Staff on Duty / 周一课程补课及全体教职员上班");
const QString militaryTrainingName = QStringLiteral("Military Training for Year 1 Students / 一年级学生军训");

// The end is a day in the same month and defaults to the start day, so a span across a month's end
// needs two events. The source weekday counts from 1 for Monday to 7 for Sunday, as Qt does.
OrvuCalendarEvent makeEvent(Kind kind, const QString& name, int year, int month, int day,
    std::optional<int> endDay = std::nullopt, const QString& reason = {},
    std::optional<int> sourceWeekday = std::nullopt)
{
    return OrvuCalendarEvent { kind, name, QDate(year, month, day), QDate(year, month, endDay.value_or(day)), reason,
        sourceWeekday };
}

QList<OrvuCalendarEvent> buildEvents()
{
    // Ordered by start date. Spans may overlap: 6 January 2027 lies within the military training
    // and is also the day of the board meetings.
    return {
        makeEvent(Kind::term, QStringLiteral("Summer Term Ends (AY2025/26) / 2025/26 夏季学期结束"), 2026, 8, 18),
        makeEvent(
            Kind::registration, QStringLiteral("Registration of Year 1 Students / 一年级学生注册"), 2026, 8, 23, 24),
        makeEvent(Kind::registration,
            QStringLiteral("New Student Orientation & English Enhancement Programme / 新生迎新及英语强化课程"), 2026, 8,
            25, 31),
        makeEvent(Kind::term, semesterBeginsName, 2026, 9, 1),
        makeEvent(Kind::registration, QStringLiteral("Course Add/Drop / 选退课期"), 2026, 9, 1, 14),
        makeEvent(Kind::makeUpClass, fridayMakeUpName, 2026, 9, 20, std::nullopt,
            QStringLiteral("按周五课表补课；全体教职员上班"), 5),
        makeEvent(Kind::holiday, midAutumnName, 2026, 9, 25, 27),
        makeEvent(Kind::holiday, nationalDayName, 2026, 10, 1, 7),
        makeEvent(Kind::makeUpClass, mondayMakeUpName, 2026, 10, 10, std::nullopt,
            QStringLiteral("按周一课表补课；全体教职员上班"), 1),
        makeEvent(Kind::readingWeek, readingWeekName, 2026, 10, 25, 31),
        makeEvent(Kind::teaching, lastClassDayName, 2026, 12, 11),
        makeEvent(Kind::exam, QStringLiteral("Reserved for CET / 大学英语四、六级考试预留"), 2026, 12, 12),
        makeEvent(Kind::exam, QStringLiteral("Revision for Final Examinations / 期末考试复习期"), 2026, 12, 13, 15),
        makeEvent(Kind::exam, QStringLiteral("Semester I Final Examinations / 第一学期期末考试"), 2026, 12, 16, 27),
        makeEvent(Kind::term, militaryTrainingName, 2026, 12, 28, 31),
        makeEvent(Kind::holiday, QStringLiteral("New Year holiday / 元旦假期"), 2027, 1, 1),
        makeEvent(Kind::term, militaryTrainingName, 2027, 1, 2, 11),
        makeEvent(Kind::administrative, QStringLiteral("Faculty Board Meetings / 学院委员会会议"), 2027, 1, 6),
        makeEvent(Kind::administrative, QStringLiteral("Senate Meeting / 校务委员会会议"), 2027, 1, 8),
        makeEvent(Kind::term, QStringLiteral("Release of Grade Reports / Semester I Ends / 成绩报告发布及第一学期结束"),
            2027, 1, 11),
        makeEvent(Kind::holiday, QStringLiteral("Chinese New Year holidays (University closed) / 春节假期（大学关闭）"),
            2027, 1, 24, 31),
    };
}

// Returns the first event of that name, so a name used twice, like the military training, gives
// only its first span. The reference stays valid because the table is static.
const OrvuCalendarEvent& eventNamed(const QString& name)
{
    for (const OrvuCalendarEvent& event : OrvuAcademicCalendar::events())
        if (event.name == name)
            return event;
    // Reaching this is undefined behaviour, so an event that is looked up by name must not be
    // removed from the table while the lookup remains.
    Q_UNREACHABLE();
}

bool isRightYearPair(const QRegularExpressionMatch& match)
{
    const int first = match.captured(1).toInt();
    const QString second = match.captured(2);
    // A two-digit year takes its century from the first: for 2026/27, 2026 / 100 * 100 + 27 =
    // 2027. A four-digit year is used as it is.
    const int secondYear = second.size() == 2 ? first / 100 * 100 + second.toInt() : second.toInt();
    return first == 2026 && secondYear == 2027;
}

} // namespace

QString orvuCalendarEventKindWireName(OrvuCalendarEventKind kind)
{
    // There is no default case, so compilers that check enum switches can warn when a kind is
    // added without a name. A value outside the enum gives an empty string.
    switch (kind) {
    case Kind::term:
        return QStringLiteral("term");
    case Kind::registration:
        return QStringLiteral("registration");
    case Kind::makeUpClass:
        return QStringLiteral("make_up_class");
    case Kind::holiday:
        return QStringLiteral("holiday");
    case Kind::readingWeek:
        return QStringLiteral("reading_week");
    case Kind::teaching:
        return QStringLiteral("teaching");
    case Kind::exam:
        return QStringLiteral("exam");
    case Kind::administrative:
        return QStringLiteral("administrative");
    }
    return {};
}

const QList<OrvuCalendarEvent>& OrvuAcademicCalendar::events()
{
    // Built on the first call and kept until the program ends, so callers may hold references into
    // it.
    static const QList<OrvuCalendarEvent> table = buildEvents();
    return table;
}

QDate OrvuAcademicCalendar::semesterStarts() { return eventNamed(semesterBeginsName).start; }
QDate OrvuAcademicCalendar::lastClassDay() { return eventNamed(lastClassDayName).start; }

bool OrvuAcademicCalendar::appliesTo(const TimetableData& timetable)
{
    // The closing word boundary lets 2026-2027 match in full: the two-digit choice first takes 20,
    // fails at the boundary, and the four-digit choice then takes 2027.
    static const QRegularExpression yearPair
        = webRegularExpression(QStringLiteral("(?:ay\\s*)?(20\\d{2})\\s*[-/]\\s*(\\d{2}|20\\d{2})\\b"));
    // The neighbours must not be digits, so 202601 does not count as the year 2026.
    static const QRegularExpression year2026Alone = webRegularExpression(QStringLiteral("(?:^|\\D)2026(?:$|\\D)"));
    // The characters around the term are checked so that "semester ii" and "s10" are not read as
    // the first semester.
    static const QRegularExpression semesterOne
        = webRegularExpression(QStringLiteral("(?:^|[^a-z0-9])(?:semester|sem|s)\\s*(?:1|i)(?:$|[^a-z0-9])"));
    static const QRegularExpression semesterOneChinese = webRegularExpression(QStringLiteral("第\\s*(?:1|一)\\s*学期"));

    // The space keeps the end of the id from running into the start of the name, which could hide
    // or invent a match.
    const QString text = (timetable.selectedSemesterId + u' ' + timetable.selectedSemesterName).toLower();
    bool anyPair = false;
    bool rightPair = false;
    for (auto it = yearPair.globalMatch(text); it.hasNext();) {
        anyPair = true;
        if (isRightYearPair(it.next()))
            rightPair = true;
    }
    // A year pair outweighs a lone 2026. "2025-2026 semester 1" contains 2026 but is refused for
    // its pair, while "semester 1 2026" is accepted.
    const bool yearTest = rightPair || (!anyPair && year2026Alone.match(text).hasMatch());
    const bool semesterTest = semesterOne.match(text).hasMatch() || semesterOneChinese.match(text).hasMatch();
    return yearTest && semesterTest;
}

// The caller passes in whether the calendar applies, so that a search over many dates runs the
// text matching only once.
OrvuClassDay OrvuAcademicCalendar::_classDay(bool applies, QDate d)
{
    if (!applies)
        return { d, d.dayOfWeek(), std::nullopt };
    // Both limits are class days themselves. Outside them there is no weekday and no label, which
    // differs from a holiday, where the label gives the reason.
    if (d < semesterStarts() || d > lastClassDay())
        return { d, std::nullopt, std::nullopt };
    static const std::pair<const QString*, QString> holidays[] = {
        { &midAutumnName, QStringLiteral("中秋假期") },
        { &nationalDayName, QStringLiteral("国庆假期") },
        { &readingWeekName, QStringLiteral("Reading Week 假期") },
    };
    // Holidays are tested before make-up days and the plain weekday, so a date within a holiday
    // span has no classes.
    for (const auto& [name, label] : holidays)
        if (eventNamed(*name).contains(d))
            return { d, std::nullopt, label };
    static const std::pair<const QString*, QString> makeUpDays[] = {
        { &fridayMakeUpName, QStringLiteral("补周五课程") },
        { &mondayMakeUpName, QStringLiteral("补周一课程") },
    };
    for (const auto& [name, label] : makeUpDays) {
        const OrvuCalendarEvent& event = eventNamed(*name);
        // Only the start is compared, as make-up events last one day. Sunday 20 September 2026
        // gives weekday 5, so Friday's classes run.
        if (event.start == d)
            return { d, event.sourceWeekday, label };
    }
    return { d, d.dayOfWeek(), std::nullopt };
}

OrvuClassDay OrvuAcademicCalendar::classDayFor(const TimetableData& timetable, QDate date)
{
    return _classDay(appliesTo(timetable), date);
}

OrvuClassDay OrvuAcademicCalendar::classDayFor(const TimetableData& timetable, CampusDateTime date)
{
    // Only the date part counts; the time of day has no influence.
    return classDayFor(timetable, date.date());
}

std::optional<QDate> OrvuAcademicCalendar::nextMeetingDate(
    CampusDateTime from, const TimetableMeeting& meeting, const TimetableData& timetable)
{
    const bool applies = appliesTo(timetable);
    const QDate start = from.date();
    // The search includes the starting day, even if the meeting's hour has passed, and covers 371
    // dates. From Saturday 19 September 2026 a Friday meeting is found on the 20th, the make-up
    // day. After the last class day of an applicable calendar nothing is found.
    for (int i = 0; i <= 370; ++i) {
        const QDate date = start.addDays(i);
        if (_classDay(applies, date).weekday == meeting.weekday)
            return date;
    }
    return std::nullopt;
}

OrvuAcademicCalendarContext OrvuAcademicCalendar::contextFor(const TimetableData* timetable)
{
    // A null timetable is allowed: the calendar is then marked as not applying, but its dates and
    // events are still filled in. The null test must come before the dereference.
    return OrvuAcademicCalendarContext { QString::fromLatin1(orvuCampusTimeZoneName),
        timetable != nullptr && appliesTo(*timetable), semesterStarts(), lastClassDay(), events() };
}

} // namespace orvu
