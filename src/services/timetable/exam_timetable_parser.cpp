/*
 * Extracts exam entries from the tables of an HTML page. In each table the first row that names a
 * date, a time and a course column becomes the header, and its positions decide which cell of the
 * rows below feeds which field. Rows that cannot be read are skipped without an error, so a page
 * with no usable row yields an empty result. The entries of all tables are joined before
 * duplicates are removed.
 */
#include "services/timetable/exam_timetable_parser.h"

#include "core/whitespace.h"
#include "models/timetable/exam_timetable.h"
#include "models/timetable/timetable_data.h"
#include "services/net/html_document.h"

#include <QRegularExpression>

namespace orvu {

namespace {

// Headers form the outer loop so that the leftmost match wins, whichever pattern it meets. For the
// headers "date", "exam date" the result is 0; with the loops swapped, the first pattern would
// pick 1.
std::optional<qsizetype> findColumn(const QStringList& headers, const std::vector<QRegularExpression>& patterns)
{
    for (qsizetype i = 0; i < headers.size(); ++i)
        for (const QRegularExpression& expression : patterns)
            if (expression.match(headers[i]).hasMatch())
                return i;
    return std::nullopt;
}

// An absent column or a short row gives an empty string. That leaves optional fields blank and
// makes an absent time fail to parse.
QString cellAt(const QStringList& cells, std::optional<qsizetype> column)
{
    return column && *column < cells.size() ? cells[*column] : QString();
}

std::optional<ExamTimetableEntry> tryParseRow(const QStringList& cells, const ExamTimetableColumns& columns)
{
    const std::optional<QDate> date = ExamTimetableEntry::parseDate(cellAt(cells, columns.date));
    const auto range = parseExamTimeRange(cellAt(cells, columns.time));
    if (!date || !range)
        return std::nullopt;
    ExamTimetableEntry entry {
        .courseCode = cellAt(cells, columns.courseCode),
        .courseName = cellAt(cells, columns.courseName),
        .date = *date,
        .startMinutes = range->first,
        .endMinutes = range->second,
        .room = cellAt(cells, columns.room),
        .seat = cellAt(cells, columns.seat),
        .remark = cellAt(cells, columns.remark),
    };
    // A course code or a name is enough to keep the row; room, seat and remark may all be blank.
    if (entry.courseCode.isEmpty() && entry.courseName.isEmpty())
        return std::nullopt;
    return entry;
}

// A row's own cells, not those of tables nested in them; each nested table is read by itself, so
// every element of the page is looked at once however deep the tables nest.
QStringList cellTexts(const HtmlElement& row)
{
    QStringList texts;
    for (const HtmlElement& cell : row.children()) {
        const QString tag = cell.tagName();
        // Column spans are not expanded: a cell that spans three columns still counts as one,
        // which is how entriesOfTable recognises a footnote.
        if (tag == u"td" || tag == u"th")
            texts.append(TimetableData::normalize(cell.textOutsideNestedTables()));
    }
    return texts;
}

// The table's own rows: the parser puts every row into a <thead>, <tbody> or <tfoot> of its table.
QList<HtmlElement> rowsOf(const HtmlElement& table)
{
    QList<HtmlElement> rows;
    for (const HtmlElement& child : table.children()) {
        const QString tag = child.tagName();
        if (tag == u"tr") {
            rows.append(child);
        } else if (tag == u"thead" || tag == u"tbody" || tag == u"tfoot") {
            for (const HtmlElement& row : child.children())
                if (row.tagName() == u"tr")
                    rows.append(row);
        }
    }
    return rows;
}

QList<ExamTimetableEntry> entriesOfTable(const HtmlElement& table)
{
    QList<ExamTimetableEntry> entries;
    const QList<HtmlElement> rows = rowsOf(table);
    // The last row is never tried as a header, since no data could follow it. Tables with no rows
    // or a single row therefore give nothing.
    for (qsizetype headerIndex = 0; headerIndex + 1 < rows.size(); ++headerIndex) {
        const QStringList headers = cellTexts(rows[headerIndex]);
        const ExamTimetableColumns columns = ExamTimetableColumns::fromHeaders(headers);
        if (!columns.isHeaderRow())
            continue;
        for (qsizetype i = headerIndex + 1; i < rows.size(); ++i) {
            const QStringList cells = cellTexts(rows[i]);
            if (cells.size() < headers.size())
                continue; // a footnote spanning the table
            // A header repeated further down drops out here, because its time cell holds no time
            // range.
            if (auto entry = tryParseRow(cells, columns))
                entries.append(std::move(*entry));
        }
        // The first header row serves the whole table; later rows are not searched for another
        // one.
        break;
    }
    return entries;
}

} // namespace

ExamTimetableColumns ExamTimetableColumns::fromHeaders(const QStringList& headers)
{
    static const auto compile = [](std::initializer_list<const char*> texts) {
        std::vector<QRegularExpression> patterns;
        for (const char* text : texts)
            patterns.push_back(webRegularExpression(QString::fromUtf8(text)));
        return patterns;
    };
    static const auto courseCode = compile({ "course\\s*code", "module\\s*code", "课程代码" });
    static const auto courseName = compile({ "course\\s*(?:name|title)", "module\\s*(?:name|title)", "课程名称" });
    // The bare word is anchored, so a header like "release date" is not taken for the exam date.
    // The time patterns work the same way.
    static const auto date = compile({ "exam\\s*date", "^date$", "考试日期" });
    static const auto time = compile({ "exam\\s*time", "^time$", "考试时间" });
    static const auto room = compile({ "venue", "room", "考场" });
    static const auto seat = compile({ "seat", "座位" });
    static const auto remark = compile({ "remark", "note", "备注" });

    // The patterns are written in lowercase, so the headers are lowered to match them.
    QStringList lowered;
    for (const QString& header : headers)
        lowered.append(header.toLower());
    // These values are positional and share one type, so they must follow the field order of the
    // struct; a swapped pair would still compile.
    return ExamTimetableColumns { findColumn(lowered, courseCode), findColumn(lowered, courseName),
        findColumn(lowered, date), findColumn(lowered, time), findColumn(lowered, room), findColumn(lowered, seat),
        findColumn(lowered, remark) };
}

std::optional<int> parseExamClockMinutes(const QString& text)
{
    static const QRegularExpression clock
        = webRegularExpression(QStringLiteral("^([0-9]{1,2}):([0-9]{2})\\s*(AM|PM)?$"));
    // Uppercased first because the pattern knows only AM and PM in capitals.
    const QRegularExpressionMatch match = clock.match(text.trimmed().toUpper());
    if (!match.hasMatch())
        return std::nullopt;
    int hour = match.captured(1).toInt();
    const int minutes = match.captured(2).toInt();
    const QString half = match.captured(3);
    if (minutes >= 60)
        return std::nullopt;
    // Without AM or PM the hour runs from 0 to 23, so 24:00 is refused. With one of them it runs
    // from 1 to 12, so 0:30 AM and 13:00 PM are refused.
    if (half.isEmpty()) {
        if (hour > 23)
            return std::nullopt;
    } else {
        if (hour < 1 || hour > 12)
            return std::nullopt;
        // Twelve is the special case: 12:15 AM becomes 15 and 12:15 PM stays 735, while 9:30 PM
        // becomes 21 * 60 + 30 = 1290.
        if (half == u"AM" && hour == 12)
            hour = 0;
        else if (half == u"PM" && hour != 12)
            hour += 12;
    }
    return hour * 60 + minutes;
}

std::optional<std::pair<int, int>> parseExamTimeRange(const QString& text)
{
    // Both ends are anchored, so a cell with further text around the range is refused.
    static const QRegularExpression range
        = webRegularExpression(QStringLiteral("^([0-9]{1,2}:[0-9]{2}\\s*(?:AM|PM)?)\\s*(?:-|\u2013|\u2014|to)\\s*"
                                              "([0-9]{1,2}:[0-9]{2}\\s*(?:AM|PM)?)$"),
            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = range.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const std::optional<int> start = parseExamClockMinutes(match.captured(1));
    const std::optional<int> end = parseExamClockMinutes(match.captured(2));
    // Equal times are refused, and so is a range past midnight: 11:00 PM - 1:00 AM gives 1380 and
    // 60.
    if (!start || !end || *start >= *end)
        return std::nullopt;
    return std::pair { *start, *end };
}

ExamTimetableData ExamTimetableData::fromHtml(const QString& html)
{
    static const HtmlSelector tables = HtmlSelector::parse(QStringLiteral("table"));
    QList<ExamTimetableEntry> entries;
    for (const HtmlElement& table : HtmlDocument::parse(html).querySelectorAll(tables))
        entries.append(entriesOfTable(table));
    ExamTimetableData data;
    // Runs over the joined list, so an exam repeated in another table can be recognised as well.
    data.entries = deduplicateEntries(entries);
    data.availability
        = data.entries.isEmpty() ? ExamTimetableAvailability::empty : ExamTimetableAvailability::available;
    return data;
}

} // namespace orvu
