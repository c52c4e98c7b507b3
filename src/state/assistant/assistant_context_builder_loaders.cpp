/*
 * Loads the larger sections of an assistant question's context on demand: academic calendar,
 * course catalog, one activity and one quiz attempt. The loaders work as coroutines that copy the
 * session pointer into their own frame, read what they need from the builder before their first
 * wait, then cut the results down to fixed limits. The catalog first picks the courses a question
 * is about, then loads their details in small batches that draw on one shared budget. Activity and
 * quiz loads start by resolving an item id against the live timeline and throw if it does not name
 * exactly one item.
 */
#include "state/assistant/assistant_context_builder.h"

#include "core/completer.h"
#include "core/detach.h"
#include "core/failure_text.h"
#include "core/json.h"
#include "models/assistant/assistant_logging.h"
#include "services/timetable/orvu_academic_calendar.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTextDocumentFragment>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace orvu {

namespace {

using namespace std::chrono_literals;

// Limit for the serialised course list and for the serialised question list, 96 * 1024. Both are
// brought under it by removing whole entries from the end, never by cutting inside an entry.
constexpr qint64 kMaxSectionBytes = 98304;
// The largest signed 32-bit value; larger sizes are reported as this number and negative ones as
// 0.
constexpr qint64 kMaxFileSize = 2147483647;

qint64 clampCount(qint64 value) { return std::clamp<qint64>(value, 0, 1000); }

// Zero and negative times mean that no time is set, so they become none and not a date in 1970.
std::optional<Instant> unixSeconds(qint64 seconds)
{
    if (seconds <= 0) {
        return std::nullopt;
    }
    return Instant::fromMicroseconds(seconds * 1000000);
}

qint64 utf8Size(const Json& json) { return dumpJson(json).size(); }

// Recognises a lost sign-in by the wording of the failure text. The catalog loader depends on
// this: if these messages are reworded elsewhere, a lost sign-in would be counted as ordinary
// failed courses and would no longer end the load.
bool isSignInFailure(const QString& text)
{
    return text.contains(QStringLiteral("请先登录")) || text.contains(QStringLiteral("登录状态已变化"));
}

// First letter of each run of a-z, so "linear algebra 2" gives "la". The input must already be
// lower case, because capitals would be skipped; a name without Latin letters gives an empty
// string.
QString initialism(const QString& lowered)
{
    static const QRegularExpression letters(QStringLiteral("[a-z]+"));
    QString out;
    for (auto it = letters.globalMatch(lowered); it.hasNext();) {
        out.append(it.next().captured(0).at(0));
    }
    return out;
}

// Expects the question in lower case, as it lowers just the course names. Names of one or two
// characters are not searched for, since they would turn up inside unrelated words. An
// abbreviation needs two letters or more: "data structures" is found by "ds", while "physics"
// gives just "p" and is not tried. The search is by plain substring, without word borders.
bool isNamedIn(const CourseSummary& course, const QString& question)
{
    const QString full = course.fullName.toLower();
    const QString shortName = course.shortName.toLower();
    if ((full.size() > 2 && question.contains(full)) || (shortName.size() > 2 && question.contains(shortName))) {
        return true;
    }
    for (const QString& name : { full, shortName }) {
        const QString letters = initialism(name);
        if (letters.size() >= 2 && question.contains(letters)) {
            return true;
        }
    }
    return false;
}

// "去年"/"last year", or the first "20dd" standing alone that is at most next year.
std::optional<int> requestedCalendarYear(const QString& question, int currentYear)
{
    // Checked before the digits, so a question with both "last year" and "2020" means the year
    // before the current one.
    if (question.contains(QStringLiteral("去年")) || question.contains(QStringLiteral("last year"))) {
        return currentYear - 1;
    }
    static const QRegularExpression year(QStringLiteral("(?<![0-9])20[0-9]{2}(?![0-9])"));
    // Just the first match is looked at. With 2025 as the current year, "2024-2025" gives 2024 and
    // "2026" is accepted, but a question whose first year is 2027 gives none even if an earlier
    // year follows it.
    const QRegularExpressionMatch match = year.match(question);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const int value = match.captured(0).toInt();
    if (value > currentYear + 1) {
        return std::nullopt;
    }
    return value;
}

AssistantIveltaFileContext fileContext(
    const QString& name, const QString& mimeType, qint64 size, qint64 modified, const QString& author)
{
    // The values are matched to the fields by position, so this order has to follow the
    // declaration of the context struct.
    return { AssistantContextBuilder::limit(name, 255), AssistantContextBuilder::limit(mimeType, 120),
        std::clamp<qint64>(size, 0, kMaxFileSize), unixSeconds(modified), AssistantContextBuilder::limit(author, 160) };
}

// The fields known from the course summary alone, without a request. It is the whole entry in a
// plain catalog and the base that detailedCourse extends.
AssistantIveltaCourseContext courseFields(const CourseSummary& course)
{
    AssistantIveltaCourseContext item;
    item.courseId = QString::number(course.id);
    item.name = AssistantContextBuilder::limit(course.fullName, 240);
    item.shortName = AssistantContextBuilder::limit(course.shortName, 120);
    item.category = AssistantContextBuilder::limit(course.categoryName, 160);
    item.startAt = course.startDate;
    item.endAt = course.endDate;
    return item;
}

// Outcome of one course load. Test error and timedOut before using the lists: the contents are
// awaited first, so sections may be filled although the teachers then failed.
struct CourseLoad {
    QList<CourseContentSection> sections;
    QStringList teachers;
    std::exception_ptr error;
    bool timedOut = false;
};

// Runs detached, with nobody awaiting it, so a failure is caught and handed over as data through
// the completer. Without that the waiting side would hear of it only as a timeout. The session is
// passed as a shared pointer to keep it alive for as long as the requests run.
QCoro::Task<> runCourseLoad(std::shared_ptr<AssistantContextSessionSource> session, qint64 courseId,
    Completer<std::shared_ptr<CourseLoad>> done)
{
    auto load = std::make_shared<CourseLoad>();
    try {
        // Both requests are on their way before either is awaited.
        QCoro::Task<QList<CourseContentSection>> contents = session->loadCourseContents(courseId);
        QCoro::Task<QStringList> teachers = session->loadCourseTeacherNames(courseId);
        load->sections = co_await contents;
        load->teachers = co_await teachers;
    } catch (const std::exception&) {
        load->error = std::current_exception();
    }
    done.complete(load);
}

// The contents and teachers of one course, or its failure; a load that takes over 5 s is a failure.
QCoro::Task<std::shared_ptr<CourseLoad>> loadCourseWithin(
    std::shared_ptr<AssistantContextSessionSource> session, qint64 courseId)
{
    Completer<std::shared_ptr<CourseLoad>> done;
    // Goes with this frame, so no timer outlives a course that answered in time.
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [done]() mutable {
        // A fresh object, not the one runCourseLoad is filling, because that load may still be
        // running when the limit fires.
        auto late = std::make_shared<CourseLoad>();
        late->timedOut = true;
        done.complete(late);
    });
    // Started before the requests, so the five seconds also cover the work done while sending
    // them.
    limit.start(5000);
    detach(runCourseLoad(session, courseId, done));
    std::shared_ptr<CourseLoad> load = co_await done.future();
    co_return load;
}

// What is left for the whole catalog, passed by reference from course to course. Courses earlier
// in the selection are served first.
struct CatalogBudget {
    int modules = 120;
    int files = 240;
};

// Adds teachers, sections, modules and files within two sets of limits: those of this course and
// the shared budget. With 120 modules in the budget and 32 per course, three large courses use 96
// and a fourth gets 24; later ones still appear, with their sections but without modules. Leaving
// out a section, module or file marks the course as truncated.
AssistantIveltaCourseContext detailedCourse(const CourseSummary& course, const CourseLoad& load, CatalogBudget& budget)
{
    AssistantIveltaCourseContext item = courseFields(course);
    for (const QString& teacher : load.teachers.mid(0, 8)) {
        item.teachers.append(AssistantContextBuilder::limit(teacher, 160));
    }
    if (load.sections.size() > 10) {
        item.truncated = true;
    }
    int courseModules = 0;
    int courseFiles = 0;
    for (const CourseContentSection& section : load.sections.mid(0, 10)) {
        AssistantIveltaSectionContext sectionItem { QString::number(section.id),
            AssistantContextBuilder::limit(section.name, 160), {} };
        for (const CourseModule& module : section.modules) {
            if (courseModules >= 32 || budget.modules <= 0) {
                item.truncated = true;
                // Leaves just this section's modules. The following sections are still listed by
                // name, with no modules once the limit is reached.
                break;
            }
            ++courseModules;
            --budget.modules;
            AssistantIveltaModuleContext moduleItem { QString::number(module.id),
                AssistantContextBuilder::limit(module.name, 240), AssistantContextBuilder::limit(module.modName, 80),
                {} };
            for (const CourseModuleContent& content : module.contents) {
                if (moduleItem.files.size() >= 8 || courseFiles >= 48 || budget.files <= 0) {
                    item.truncated = true;
                    // Ends the file list of this module, which is still added below with the files
                    // taken so far.
                    break;
                }
                ++courseFiles;
                --budget.files;
                moduleItem.files.append(fileContext(
                    content.fileName, content.mimeType, content.fileSize, content.timeModified, content.author));
            }
            sectionItem.modules.append(moduleItem);
        }
        item.sections.append(sectionItem);
    }
    return item;
}

// Wraps the list under its key so that the measured size includes the surrounding JSON and not
// just the entries.
Json coursesJson(const QList<AssistantIveltaCourseContext>& courses)
{
    Json list = Json::array();
    for (const AssistantIveltaCourseContext& course : courses) {
        list.push_back(course.toJson());
    }
    return Json { { "courses", std::move(list) } };
}

Json questionsJson(const QList<AssistantQuizQuestionContext>& questions)
{
    Json list = Json::array();
    for (const AssistantQuizQuestionContext& question : questions) {
        list.push_back(question.toJson());
    }
    return Json { { "questions", std::move(list) } };
}

// There is no default branch, so a compiler that warns about unhandled enumerators will point here
// when a kind is added. Text is also the answer for a value outside the enum.
QString fieldKindName(QuizAnswerFieldKind kind)
{
    switch (kind) {
    case QuizAnswerFieldKind::choice:
        return QStringLiteral("choice");
    case QuizAnswerFieldKind::select:
        return QStringLiteral("select");
    case QuizAnswerFieldKind::text:
        break;
    }
    return QStringLiteral("text");
}

} // namespace

// ---- academic calendar ----

QCoro::Task<AssistantAcademicCalendarContext> AssistantContextBuilder::loadAcademicCalendar()
{
    // Both pointers are copied into the coroutine's frame. After the wait below, the code uses
    // these locals and static helpers, so a pending load does not reach back into the builder.
    const std::shared_ptr<OfficialAcademicCalendarRepository> repository = _calendar;
    const std::shared_ptr<AssistantContextSessionSource> session = _session;
    const AcademicCalendarBundle bundle = co_await repository->loadBundle();
    // Read after the bundle has arrived, so the facts follow the timetable held at that moment and
    // not the one from the start of the call. Without a timetable a null pointer is passed on.
    const std::optional<TimetableData> timetable = session->timetable();
    const OrvuAcademicCalendarContext facts = OrvuAcademicCalendar::contextFor(timetable ? &*timetable : nullptr);
    AssistantAcademicCalendarContext calendar;
    calendar.semesterTitle = limit(OfficialAcademicCalendarRepository::kBundleTitle, 160);
    calendar.timezone = QStringLiteral("Asia/Shanghai");
    calendar.appliesToSelectedSemester = facts.appliesToSelectedSemester;
    calendar.semesterStartsOn = facts.semesterStarts;
    calendar.lastClassDay = facts.lastClassDay;
    for (const OrvuCalendarEvent& event : facts.events.mid(0, 24)) {
        AssistantAcademicCalendarEventContext item;
        item.kind = orvuCalendarEventKindWireName(event.kind);
        item.name = limit(event.name, 80);
        item.startsOn = event.start;
        item.endsOn = event.end;
        item.reason = limit(event.reason, 160);
        // Not every event carries a source weekday; without one the field keeps its default.
        if (event.sourceWeekday) {
            item.sourceWeekday = *event.sourceWeekday;
        }
        calendar.events.append(item);
    }
    calendar.documents = {
        { QStringLiteral("academic_calendar"), limit(bundle.academicCalendar.title, 240),
            bundle.academicCalendar.uri.toString() },
        { QStringLiteral("class_schedule"), limit(bundle.classSchedule.title, 240),
            bundle.classSchedule.uri.toString() },
    };
    co_return calendar;
}

// ---- course catalog ----

bool AssistantContextBuilder::needsIveltaCourseDetails(const QString& question)
{
    static const QStringList words { QStringLiteral("老师"), QStringLiteral("教师"), QStringLiteral("教授"),
        QStringLiteral("导师"), QStringLiteral("课件"), QStringLiteral("讲义"), QStringLiteral("资料"),
        QStringLiteral("文件"), QStringLiteral("章节"), QStringLiteral("活动"), QStringLiteral("打包"),
        QStringLiteral("下载"), QStringLiteral("ppt"), QStringLiteral("pptx"), QStringLiteral("pdf"),
        QStringLiteral("幻灯片"), QStringLiteral("zip"), QStringLiteral("teacher"), QStringLiteral("professor"),
        QStringLiteral("courseware"), QStringLiteral("slides"), QStringLiteral("presentation"),
        QStringLiteral("material"), QStringLiteral("file"), QStringLiteral("section"), QStringLiteral("module"),
        QStringLiteral("download") };
    const QString lowered = question.toLower();
    return std::any_of(words.begin(), words.end(), [&](const QString& word) { return lowered.contains(word); });
}

// Tries the narrowest reading first: courses named in the question, then a calendar year, then the
// last semester, and otherwise the full candidate list. A named course wins over a time, so
// "linear algebra last year" returns the courses matching that name whatever their dates. The
// order of the result matters, because the catalog loader keeps the front of it.
QList<CourseSummary> AssistantContextBuilder::selectIveltaCourses(const QString& question) const
{
    const QString lowered = question.toLower();
    QList<CourseSummary> candidates;
    for (const CourseSummary& course : _session->courses()) {
        // Counts accepted candidates, so courses with an id of zero or less do not use up the 80
        // places.
        if (candidates.size() == 80) {
            break;
        }
        if (course.id > 0) {
            candidates.append(course);
        }
    }
    QList<CourseSummary> named;
    for (const CourseSummary& course : candidates) {
        if (isNamedIn(course, lowered)) {
            named.append(course);
        }
    }
    if (!named.isEmpty()) {
        return named;
    }
    const Instant now = _clock->now();
    const int currentYear = QDateTime::fromMSecsSinceEpoch(now.microsecondsSinceEpoch() / 1000).date().year();
    const std::optional<int> year = requestedCalendarYear(lowered, currentYear);
    if (!year) {
        static const QStringList pastWords { QStringLiteral("上学期"), QStringLiteral("上一学期"),
            QStringLiteral("last semester"), QStringLiteral("previous term") };
        if (!std::any_of(pastWords.begin(), pastWords.end(), [&](const QString& w) { return lowered.contains(w); })) {
            return candidates;
        }
        QList<CourseSummary> ended;
        QList<CourseSummary> undated;
        for (const CourseSummary& course : candidates) {
            if (!course.endDate) {
                undated.append(course);
            } else if (*course.endDate < now) {
                ended.append(course);
            }
        }
        // With no course known to have ended, "last semester" cannot be told apart from the rest,
        // so the whole list is returned and not an empty one.
        if (ended.isEmpty()) {
            return candidates;
        }
        std::stable_sort(ended.begin(), ended.end(),
            [](const CourseSummary& a, const CourseSummary& b) { return *a.endDate > *b.endDate; });
        // The sort above puts the latest end first, which makes this the reference point for the
        // semester.
        const Instant latest = *ended.first().endDate;
        QList<CourseSummary> recent;
        for (const CourseSummary& course : ended) {
            // 15552000 s is 180 days, measured back from the latest ended course and not from
            // today. If that one ended on 30 June, a course that ended on 10 January of a common
            // year (171 days earlier) is kept and one from 20 December (192 days) is not. Exactly
            // 180 days is already outside.
            if (*course.endDate > latest - 15552000s) {
                recent.append(course);
            }
        }
        // Undated courses are kept because they cannot be ruled out. They go last, so the caller's
        // limit drops them before the dated ones.
        return recent + undated;
    }
    const Instant yearStart
        = Instant::fromMicroseconds(QDateTime(QDate(*year, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch() * 1000);
    const Instant nextYearStart
        = Instant::fromMicroseconds(QDateTime(QDate(*year + 1, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch() * 1000);
    const QString y = QString::number(*year);
    const QStringList yearNames { y, QString::number(*year - 1) + u'-' + y, y + u'-' + QString::number(*year + 1) };
    QList<CourseSummary> chosen;
    for (const CourseSummary& course : candidates) {
        if (course.startDate || course.endDate) {
            const Instant first = course.startDate.value_or(*course.endDate);
            const Instant last = course.endDate.value_or(*course.startDate);
            // Keeps a course whose span touches the year, even if it starts before or ends after
            // it. For 2024, a course from September 2023 to January 2024 is included. The upper
            // bound is exclusive: a start at midnight on 1 January 2025 is outside.
            if (first < nextYearStart && !(last < yearStart)) {
                chosen.append(course);
            }
            continue;
        }
        // Without dates, the year has to appear in one of the names. A course called "Physics
        // 2024-2025" is therefore chosen for 2024 and for 2025.
        const QString names = course.fullName + u' ' + course.shortName + u' ' + course.categoryName;
        if (std::any_of(yearNames.begin(), yearNames.end(), [&](const QString& n) { return names.contains(n); })) {
            chosen.append(course);
        }
    }
    // Dated courses come first, ordered by start or, lacking that, by end; equal dates and undated
    // courses are ordered by full name.
    std::stable_sort(chosen.begin(), chosen.end(), [](const CourseSummary& a, const CourseSummary& b) {
        const std::optional<Instant> ka = a.startDate ? a.startDate : a.endDate;
        const std::optional<Instant> kb = b.startDate ? b.startDate : b.endDate;
        if (ka.has_value() != kb.has_value()) {
            return ka.has_value();
        }
        if (ka && *ka != *kb) {
            return *ka < *kb;
        }
        return a.fullName < b.fullName;
    });
    // May be empty: a year that matches no course gives an empty catalog, with no return to the
    // full list as for the last semester.
    return chosen;
}

// Builds the catalog from the summaries alone, or with contents and teachers when includeDetails
// or the wording of the question asks for them. Single course failures and timeouts are counted
// and skipped; a lost sign-in is thrown to the caller.
QCoro::Task<AssistantIveltaCourseCatalogContext> AssistantContextBuilder::loadIveltaCourseCatalog(
    QString question, std::optional<bool> includeDetails)
{
    const std::shared_ptr<AssistantContextSessionSource> session = _session;
    const QList<CourseSummary> selected = selectIveltaCourses(question);
    const bool details = includeDetails ? *includeDetails : needsIveltaCourseDetails(question);
    // Detailed entries cost requests and space, so half as many are taken. The rest of the
    // selection is counted as omitted.
    const QList<CourseSummary> taken = selected.mid(0, details ? 12 : 24);
    AssistantIveltaCourseCatalogContext catalog;
    if (!details) {
        for (const CourseSummary& course : taken) {
            catalog.courses.append(courseFields(course));
        }
        // With 30 courses selected, 24 are listed, 6 are omitted, and the catalog is truncated and
        // not complete.
        catalog.complete = taken.size() == selected.size();
        catalog.omittedCourseCount = clampCount(selected.size() - taken.size());
        catalog.truncated = taken.size() < selected.size();
        co_return catalog;
    }
    qint64 failed = 0;
    CatalogBudget budget;
    bool anyTruncated = false;
    // Twelve courses make four batches, so with the 5 s limit per course the waiting adds up to
    // about 20 s at worst.
    for (qsizetype at = 0; at < taken.size(); at += 3) {
        // Three courses at a time: the next three start when all three ended.
        std::vector<QCoro::Task<std::shared_ptr<CourseLoad>>> running;
        for (qsizetype i = at; i < std::min(at + 3, taken.size()); ++i) {
            running.push_back(loadCourseWithin(session, taken[i].id));
        }
        // Awaited in the order they were started, whichever answers first. This keeps the catalog
        // in selection order and makes the spending of the shared budget independent of network
        // timing.
        for (size_t i = 0; i < running.size(); ++i) {
            const std::shared_ptr<CourseLoad> load = co_await running[i];
            const CourseSummary& course = taken[at + qsizetype(i)];
            if (load->error) {
                QString text;
                try {
                    // An exception pointer can be read only by throwing it again, hence this inner
                    // try just to get the text.
                    std::rethrow_exception(load->error);
                } catch (const std::exception& error) {
                    text = failureText(error);
                }
                if (isSignInFailure(text)) {
                    // Ends the whole catalog, since the remaining courses need the same sign-in.
                    // The original exception is passed on unchanged.
                    std::rethrow_exception(load->error);
                }
                qCInfo(lcAssistant) << "a catalog course failed to load:" << text;
                ++failed;
                continue;
            }
            if (load->timedOut) {
                qCInfo(lcAssistant) << "a catalog course took too long to load";
                ++failed;
                continue;
            }
            AssistantIveltaCourseContext item = detailedCourse(course, *load, budget);
            anyTruncated = anyTruncated || item.truncated;
            catalog.courses.append(item);
        }
    }
    // Set before the size check, which may turn it on as well; complete is worked out after both.
    catalog.truncated = taken.size() < selected.size() || anyTruncated;
    qint64 dropped = 0;
    // The list is serialised again after each removal, until it fits or is empty. Courses at the
    // end of the selection go first.
    while (!catalog.courses.isEmpty() && utf8Size(coursesJson(catalog.courses)) > kMaxSectionBytes) {
        catalog.courses.removeLast();
        ++dropped;
        catalog.truncated = true;
    }
    catalog.complete = failed == 0 && !catalog.truncated;
    // Failed courses are counted apart from omitted ones. With 15 selected, 12 taken, 1 failed and
    // 2 dropped for size, 9 remain, 5 are omitted and 1 has failed, which adds up to 15 again.
    catalog.omittedCourseCount = clampCount(selected.size() - taken.size() + dropped);
    catalog.failedCourseCount = clampCount(failed);
    co_return catalog;
}

// ---- one activity, one quiz ----

TimelineItem AssistantContextBuilder::_uniqueTimelineItem(const QString& itemId, const QString& failure) const
{
    const QString wanted = itemId.trimmed();
    QList<TimelineItem> found;
    for (const TimelineItem& item : _session->timeline()) {
        if (QString::number(item.id) == wanted) {
            found.append(item);
        }
    }
    if (found.size() != 1) {
        throw AssistantContextStateException(failure);
    }
    return found.first();
}

QCoro::Task<AssistantIveltaActivityContext> AssistantContextBuilder::loadIveltaActivity(QString itemId)
{
    const std::shared_ptr<AssistantContextSessionSource> session = _session;
    const TimelineItem item = _uniqueTimelineItem(itemId, QStringLiteral("iVelta 活动稳定标识已失效。"));
    // Not caught here: without the detail the load fails, whereas the course contents requested
    // next are optional.
    const TimelineDetailData detail = co_await session->loadTimelineDetail(item);

    std::optional<CourseModule> module;
    if (item.courseId >= 1) {
        try {
            const QList<CourseContentSection> sections = co_await session->loadCourseContents(item.courseId);
            // An address without a usable id converts to 0, which switches off matching by module
            // id.
            const qint64 moduleId = courseModuleId(item.url).toLongLong();
            QList<CourseModule> byEither;
            QList<CourseModule> byId;
            for (const CourseContentSection& section : sections) {
                for (const CourseModule& candidate : section.modules) {
                    const bool idMatches = moduleId >= 1 && candidate.id == moduleId;
                    if (idMatches || (item.instanceId >= 1 && candidate.instanceId == item.instanceId)) {
                        byEither.append(candidate);
                    }
                    if (idMatches) {
                        byId.append(candidate);
                    }
                }
            }
            // A single module found by either id is accepted. If there are several, the module id
            // from the address decides. For example, with id 50 and instance 7, module 50 and a
            // module 80 with instance 7 both match, and 50 is taken. If that is not unique either,
            // no module is used.
            if (byEither.size() == 1) {
                module = byEither.first();
            } else if (moduleId >= 1 && byId.size() == 1) {
                module = byId.first();
            }
        } catch (const std::exception& error) {
            // The activity is still described from its detail without its module.
            qCInfo(lcAssistant) << "an activity's course contents failed to load:" << failureText(error);
        }
    }

    AssistantIveltaActivityContext activity;
    activity.itemId = QString::number(item.id);
    // The intro files and the module's contents are not merged; the module serves just as a
    // substitute when the detail has no files.
    if (!detail.introFiles.isEmpty()) {
        for (const SubmissionFile& file : detail.introFiles.mid(0, 8)) {
            activity.files.append(fileContext(file.name, file.mimeType, file.size, file.timeModified, QString()));
        }
    } else if (module) {
        for (const CourseModuleContent& content : module->contents.mid(0, 8)) {
            activity.files.append(fileContext(
                content.fileName, content.mimeType, content.fileSize, content.timeModified, content.author));
        }
    }
    QString summary = detail.introText;
    if (summary.trimmed().isEmpty() && module) {
        // The module description is HTML, so it is turned into plain text before it is measured
        // and cut.
        summary = QTextDocumentFragment::fromHtml(module->description).toPlainText().trimmed();
    }
    if (summary.trimmed().isEmpty()) {
        summary = item.description;
    }
    activity.summary = limit(summary, 4000);

    // Finds a date by words in its label or data id. The order of the module's dates decides, not
    // the order of the words: the first dated entry containing one of them is returned. Without a
    // module, or without a match, the result is none.
    const auto moduleDate = [&](std::initializer_list<const char*> words) -> std::optional<Instant> {
        if (!module) {
            return std::nullopt;
        }
        for (const CourseModuleDate& date : module->dates) {
            if (date.timestamp <= 0) {
                continue;
            }
            const QString key = (date.label + u' ' + date.dataId).toLower();
            for (const char* word : words) {
                if (key.contains(QLatin1String(word))) {
                    return unixSeconds(date.timestamp);
                }
            }
        }
        return std::nullopt;
    };
    activity.openAt = detail.openDate() ? detail.openDate() : moduleDate({ "open", "start" });
    activity.dueAt = detail.dueDate() ? detail.dueDate() : moduleDate({ "due" });
    // The timeline item's own time stands in for a missing due date. Opening and closing times
    // have no such substitute and stay empty.
    if (!activity.dueAt) {
        activity.dueAt = item.time;
    }
    activity.closeAt = detail.cutoffDate() ? detail.cutoffDate() : moduleDate({ "close", "end" });

    activity.courseId = item.courseId >= 1 ? QString::number(item.courseId) : QString();
    // Without a matched module the id from the address is still given, though no course content
    // confirmed it.
    activity.courseModuleId = module ? QString::number(module->id) : courseModuleId(item.url);
    activity.instanceId = module ? QString::number(module->instanceId)
                                 : (item.instanceId >= 1 ? QString::number(item.instanceId) : QString());

    QString type = module ? module->modName.toLower() : QString();
    // The module's own type comes first, then the item's module name, its activity type and last
    // the address: a path with "/mod/assign/" gives "assign". The result is not empty, since
    // "unknown" ends the chain.
    if (type.trimmed().isEmpty()) {
        static const QRegularExpression modPath(QStringLiteral("/mod/([^/]+)/"));
        const QRegularExpressionMatch match = modPath.match(item.url);
        if (!item.moduleName.trimmed().isEmpty()) {
            type = item.moduleName;
        } else if (!item.activityType.trimmed().isEmpty()) {
            type = item.activityType;
        } else if (match.hasMatch()) {
            type = match.captured(1);
        } else {
            type = QStringLiteral("unknown");
        }
    }
    activity.activityType = limit(type.toLower(), 80);

    QString title = detail.title;
    if (title.trimmed().isEmpty() && module) {
        title = module->name;
    }
    if (title.trimmed().isEmpty()) {
        title = item.name;
    }
    activity.title = limit(title, 300);
    activity.courseName = limit(item.courseName, 240);
    activity.submissionStatus = limit(detail.submissionStatus, 80);
    activity.canEditSubmission = detail.canEdit;
    activity.supportsFileSubmission = detail.fileSubmissionEnabled;
    activity.supportsOnlineTextSubmission = detail.onlineTextEnabled;
    activity.maxFileSubmissions = std::clamp<qint64>(detail.maxFiles, 0, 100);
    activity.maxSubmissionSizeBytes = std::clamp<qint64>(detail.maxBytes, 0, kMaxFileSize);
    co_return activity;
}

QCoro::Task<AssistantIveltaQuizAttemptContext> AssistantContextBuilder::loadIveltaQuizAttempt(QString itemId)
{
    const std::shared_ptr<AssistantContextSessionSource> session = _session;
    const TimelineItem item = _uniqueTimelineItem(itemId, QStringLiteral("iVelta 测验稳定标识已失效。"));
    // The three fields are searched together, so one of them mentioning a quiz is enough. This is
    // settled before the attempt is requested.
    const QString kind = (item.activityType + u' ' + item.moduleName + u' ' + item.url).toLower();
    if (!kind.contains(QLatin1String("quiz"))) {
        throw AssistantContextStateException(QStringLiteral("该 iVelta 活动不是 Quiz。"));
    }
    const QuizAttemptSnapshot attempt = co_await session->loadQuizAttempt(item);

    // Shared by the whole attempt. When the fields are used up, later questions are still listed
    // with their prompt but without fields.
    int fieldBudget = 200;
    int optionBudget = 400;
    // Fields or options left out by their budgets make the attempt as incomplete as dropped questions.
    bool cut = false;
    QList<AssistantQuizQuestionContext> questions;
    for (const QuizQuestionData& question : attempt.questions.mid(0, 40)) {
        AssistantQuizQuestionContext q;
        q.slot = question.slot;
        q.number = limit(question.number, 40);
        q.type = limit(question.type, 80);
        q.prompt = limit(question.text, 4000);
        q.status = limit(question.state, 120);
        // The smallest of what exists, the limit per question and what is left of the budget. A
        // question with 30 fields gives 20 and sets cut.
        const qsizetype fields = std::min<qsizetype>({ question.fields.size(), 20, qsizetype(fieldBudget) });
        cut = cut || fields < question.fields.size();
        for (const QuizAnswerField& field : question.fields.mid(0, fields)) {
            --fieldBudget;
            AssistantQuizAnswerFieldContext f;
            f.name = limit(field.name, 160);
            f.kind = fieldKindName(field.kind);
            f.label = limit(field.label, 500);
            for (const QString& value : field.currentValues.mid(0, 20)) {
                f.currentValues.append(limit(value, 4000));
            }
            // Worked out anew for each field because the budget shrinks in between. Ten fields
            // with 50 options get 40 apiece and use up all 400; an eleventh gets none.
            const qsizetype options = std::min<qsizetype>({ field.options.size(), 40, qsizetype(optionBudget) });
            cut = cut || options < field.options.size();
            for (const QuizAnswerOption& option : field.options.mid(0, options)) {
                --optionBudget;
                f.options.append({ limit(option.value, 500), limit(option.label, 500) });
            }
            f.maxLength = std::clamp<qint64>(field.maxLength, 1, 4000);
            f.multiple = field.multiple;
            q.fields.append(f);
        }
        questions.append(q);
    }
    // Whole questions are removed from the end, so those that remain keep their fields and
    // options.
    while (!questions.isEmpty() && utf8Size(questionsJson(questions)) > kMaxSectionBytes) {
        questions.removeLast();
    }
    AssistantIveltaQuizAttemptContext context;
    context.itemId = attempt.itemId;
    context.quizId = attempt.quizId;
    context.attemptId = attempt.attemptId;
    context.state = limit(attempt.state, 80);
    context.canStart = attempt.canStart;
    context.canSave = attempt.canSave;
    context.canFinish = attempt.canFinish;
    context.accessMessage = limit(attempt.accessMessage, 1000);
    context.questions = questions;
    // Comparing the counts covers both the limit of 40 and the removal for size: an attempt with
    // 45 questions is truncated even if 40 fit. The attempt's own flag is kept when it was already
    // incomplete on arrival.
    context.truncated = attempt.truncated || questions.size() < attempt.questions.size() || cut;
    co_return context;
}

} // namespace orvu
