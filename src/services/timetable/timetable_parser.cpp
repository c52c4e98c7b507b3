/*
 * Turns the HTML of the timetable page into a TimetableData. fromHtml parses the document once and
 * then reads the semester list, the course table and the profile fields from it; readCourse fills
 * one course from a table row, and extractTimetableCellLines splits the cells that can hold
 * several lines. Options and rows that lack the needed parts are skipped rather than reported, so
 * a page without courses yields an empty course list and no error from this code.
 */
#include "services/timetable/timetable_parser.h"

#include "models/timetable/timetable_data.h"

namespace orvu {

QStringList extractTimetableCellLines(const HtmlElement& cell)
{
    QStringList lines;
    const QString text = cell.textWithLineBreaks();
    for (const QStringView piece : QStringView(text).split(u'\n')) {
        // Normalising comes before the empty check, so a line that normalises to nothing is
        // dropped too and the lines after it move up one position.
        QString line = TimetableData::normalize(piece);
        if (!line.isEmpty())
            lines.append(std::move(line));
    }
    return lines;
}

namespace {

QString firstText(const HtmlDocument& document, const HtmlSelector& selector)
{
    return TimetableData::normalize(document.querySelector(selector).textContent());
}

// The caller must pass at least eight cells, because indexes 0 to 7 are read without a check. The
// header is the row's th and is not counted among them.
TimetableCourse readCourse(const HtmlElement& header, const QList<HtmlElement>& cells)
{
    TimetableCourse course;
    course.section = TimetableData::normalize(header.textContent());
    course.category = TimetableData::normalize(cells[0].textContent());
    course.code = TimetableData::normalize(cells[1].textContent());
    course.name = TimetableData::normalize(cells[2].textContent());
    course.teacher = extractTimetableCellLines(cells[3]).join(QStringLiteral("; "));
    course.rooms = extractTimetableCellLines(cells[5]);
    // The rooms must already be filled here, since each time line looks up the room at its own
    // index. With three time lines and two rooms, the third meeting gets an empty room.
    const QStringList times = extractTimetableCellLines(cells[4]);
    // Pairing is by line position, so a line that is no meeting ("TBA") still uses up its room.
    for (qsizetype k = 0; k < times.size(); ++k) {
        const QString room = k < course.rooms.size() ? course.rooms[k] : QString();
        if (auto meeting = TimetableMeeting::tryParse(times[k], room))
            course.meetings.append(std::move(*meeting));
    }
    course.units = TimetableData::normalize(cells[6].textContent());
    course.remark = TimetableData::normalize(cells[7].textContent());
    return course;
}

} // namespace

TimetableData TimetableData::fromHtml(const QString& html)
{
    // The selectors never change, so they are parsed on the first call and reused by later ones.
    static const HtmlSelector semesterOptions = HtmlSelector::parse(QStringLiteral("#semesterList option"));
    static const HtmlSelector courseRows = HtmlSelector::parse(QStringLiteral("table.tablestyle-2 tr"));
    static const HtmlSelector headerCell = HtmlSelector::parse(QStringLiteral("th"));
    static const HtmlSelector dataCell = HtmlSelector::parse(QStringLiteral("td"));
    static const HtmlSelector studentId = HtmlSelector::parse(QStringLiteral(".studentid span"));
    static const HtmlSelector studentName = HtmlSelector::parse(QStringLiteral(".name span"));
    static const HtmlSelector programme = HtmlSelector::parse(QStringLiteral(".programme span"));
    static const HtmlSelector year = HtmlSelector::parse(QStringLiteral(".year span"));

    const HtmlDocument document = HtmlDocument::parse(html);
    TimetableData data;

    for (const HtmlElement& option : document.querySelectorAll(semesterOptions)) {
        TimetableSemester semester { option.attribute(u"value").trimmed(), normalize(option.textContent()),
            option.hasAttribute(u"selected") };
        // Dropping an option without an id or name at this point also keeps it from becoming the
        // selected semester below, even if the page marks it as selected.
        if (!semester.id.isEmpty() && !semester.name.isEmpty())
            data.semesters.append(std::move(semester));
    }
    // The first option marked as selected wins. With none marked, the first in the list is taken,
    // and with an empty list both selected fields keep their initial values.
    const auto selected = std::find_if(data.semesters.cbegin(), data.semesters.cend(),
        [](const TimetableSemester& semester) { return semester.isSelected; });
    if (selected != data.semesters.cend()) {
        data.selectedSemesterId = selected->id;
        data.selectedSemesterName = selected->name;
    } else if (!data.semesters.isEmpty()) {
        data.selectedSemesterId = data.semesters.first().id;
        data.selectedSemesterName = data.semesters.first().name;
    }

    for (const HtmlElement& row : document.querySelectorAll(courseRows)) {
        const HtmlElement header = row.querySelector(headerCell);
        if (header.isNull())
            continue;
        const QList<HtmlElement> cells = row.querySelectorAll(dataCell);
        // Headings and spacer rows have fewer cells; a ninth cell and beyond are not read.
        if (cells.size() < 8)
            continue;
        data.courses.append(readCourse(header, cells));
    }

    data.profile = TimetableProfile { firstText(document, studentId), firstText(document, studentName),
        firstText(document, programme), firstText(document, year) };
    return data;
}

} // namespace orvu
