#include "state/assistant/assistant_context_builder.h"

#include "core/whitespace.h"
#include "models/timetable/campus_time.h"
#include "services/timetable/orvu_academic_calendar.h"

#include <QRegularExpression>
#include <QTime>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace orvu {

namespace {

using Source = AssistantContextSource;
using namespace std::chrono_literals;

constexpr qsizetype kMaxCourses = 24;

QString normalisedForMatching(const QString& text)
{
    QString out;
    for (const QChar c : text.toLower()) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || (u >= 0x3400 && u <= 0x9FFF)) {
            out.append(c);
        }
    }
    return out;
}

QString idText(qint64 id) { return id >= 1 ? QString::number(id) : QString(); }

Instant campusInstant(QDate date, int minutes) { return orvuCampusClockToUtc(CampusDateTime::fromDate(date, minutes)); }

QString courseName(const TimetableCourse& course)
{
    return AssistantContextBuilder::limit(course.name.isEmpty() ? course.code : course.name, 240);
}

// The next start of a meeting that has not ended yet: a class running now counts with today's start.
std::optional<Instant> nextOccurrence(const TimetableData& timetable, Instant now, const TimetableMeeting& meeting)
{
    const CampusDateTime campusNow = toOrvuCampusClock(now);
    const std::optional<QDate> date
        = OrvuAcademicCalendar::nextMeetingDate(CampusDateTime::fromDate(campusNow.date()), meeting, timetable);
    if (!date) {
        return std::nullopt;
    }
    if (campusInstant(*date, meeting.endMinutes) > now) {
        return campusInstant(*date, meeting.startMinutes);
    }
    const std::optional<QDate> next
        = OrvuAcademicCalendar::nextMeetingDate(CampusDateTime::fromDate(date->addDays(1)), meeting, timetable);
    if (!next) {
        return std::nullopt;
    }
    return campusInstant(*next, meeting.startMinutes);
}

Instant instantOf(const QDateTime& time) { return Instant::fromMicroseconds(time.toMSecsSinceEpoch() * 1000); }

} // namespace

AssistantContextBuilder::AssistantContextBuilder(Options options)
    : _session(std::move(options.session))
    , _pages(std::move(options.pages))
    , _taController(options.taCourses)
    , _calendar(std::make_shared<OfficialAcademicCalendarRepository>(std::move(options.calendar)))
    , _clock(options.clock ? std::move(options.clock) : Clock::system())
{
}

// ---- helpers ----

QString AssistantContextBuilder::limit(const QString& text, qsizetype n)
{
    QString out = collapseWhitespace(text);
    if (out.size() <= n) {
        return out;
    }
    qsizetype keep = n;
    // Half a surrogate pair is no character: cut before it.
    if (keep > 0 && out.at(keep - 1).isHighSurrogate()) {
        --keep;
    }
    return out.left(keep);
}

bool AssistantContextBuilder::courseMatches(
    const TimetableCourse& course, const QString& fullName, const QString& shortName)
{
    const QString full = normalisedForMatching(fullName);
    const QString both = normalisedForMatching(fullName + u' ' + shortName);
    const QString code = normalisedForMatching(course.code);
    const QString name = normalisedForMatching(course.name);
    if (!code.isEmpty() && both.contains(code)) {
        return true;
    }
    if (name.isEmpty()) {
        return false;
    }
    return both.contains(name) || (!full.isEmpty() && name.contains(full));
}

QStringList AssistantContextBuilder::teacherNames(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[;/；、\\r\\n]+"));
    QStringList names;
    for (const QString& part : text.split(separators)) {
        const QString name = limit(part, 160);
        if (!name.isEmpty()) {
            names.append(name);
        }
        if (names.size() == 8) {
            break;
        }
    }
    return names;
}

QString AssistantContextBuilder::courseModuleId(const QString& url)
{
    const QUrl parsed(url.trimmed());
    if (!parsed.isValid() || !parsed.hasQuery()) {
        return {};
    }
    const QString id = QUrlQuery(parsed).queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded).trimmed();
    bool ok = false;
    const qint64 value = id.toLongLong(&ok);
    return ok ? QString::number(value) : QString();
}

QString AssistantContextBuilder::_moodleCourseIdFor(const TimetableCourse& course) const
{
    for (const CourseSummary& summary : _session->courses()) {
        if (courseMatches(course, summary.fullName, summary.shortName)) {
            return QString::number(summary.id);
        }
    }
    return {};
}

// ---- sections ----

std::optional<AssistantAcademicProfileContext> AssistantContextBuilder::_academicProfile() const
{
    const std::optional<TimetableData> timetable = _session->timetable();
    const std::optional<PortalAccountProfile> portal = _session->portalProfile();
    const QString code = timetable ? timetable->profile.programme.trimmed() : QString();
    const QString name = portal ? portal->majorName().trimmed() : QString();
    if (code.isEmpty() && name.isEmpty()) {
        return std::nullopt;
    }
    const QString year = timetable ? timetable->profile.year.trimmed() : QString();
    return AssistantAcademicProfileContext { limit(code, 80), limit(name, 160), limit(year, 40) };
}

QList<AssistantCourseListItem> AssistantContextBuilder::_courses() const
{
    const QList<CourseSummary> siteCourses = _session->courses();
    const std::optional<TimetableData> timetable = _session->timetable();
    const QList<TimetableCourse> timetableCourses = timetable ? timetable->courses : QList<TimetableCourse>();
    QList<AssistantCourseListItem> items;
    if (siteCourses.isEmpty()) {
        for (const TimetableCourse& course : timetableCourses.mid(0, kMaxCourses)) {
            AssistantCourseContext item { QString(), courseName(course), teacherNames(course.teacher) };
            if (!item.name.isEmpty()) {
                items.append(item);
            }
        }
        return items;
    }
    for (const CourseSummary& summary : siteCourses.mid(0, kMaxCourses)) {
        AssistantCourseContext item { QString::number(summary.id), limit(summary.fullName, 240), {} };
        for (const TimetableCourse& course : timetableCourses) {
            if (item.teachers.size() >= 8) {
                break;
            }
            if (!courseMatches(course, summary.fullName, summary.shortName)) {
                continue;
            }
            for (const QString& teacher : teacherNames(course.teacher)) {
                if (item.teachers.size() < 8 && !item.teachers.contains(teacher)) {
                    item.teachers.append(teacher);
                }
            }
        }
        items.append(item);
    }
    return items;
}

std::optional<AssistantTermContext> AssistantContextBuilder::_term() const
{
    const std::optional<TimetableData> timetable = _session->timetable();
    if (!timetable || timetable->courses.isEmpty()) {
        return std::nullopt;
    }
    return AssistantTermContext { limit(timetable->selectedSemesterName, 160), _clock->now() };
}

QList<AssistantTermCourseContext> AssistantContextBuilder::_termCourses() const
{
    const std::optional<TimetableData> timetable = _session->timetable();
    if (!timetable) {
        return {};
    }
    const Instant now = _clock->now();
    QList<AssistantTermCourseContext> items;
    for (const TimetableCourse& course : timetable->courses.mid(0, kMaxCourses)) {
        AssistantTermCourseContext item;
        item.courseId = _moodleCourseIdFor(course);
        item.name = courseName(course);
        item.teachers = teacherNames(course.teacher);
        if (item.name.isEmpty()) {
            continue;
        }
        for (const TimetableMeeting& meeting : course.meetings) {
            const std::optional<Instant> start = nextOccurrence(*timetable, now, meeting);
            if (start && (!item.nextStartsAt || *start < *item.nextStartsAt)) {
                item.nextStartsAt = start;
                item.nextRoom = limit(meeting.room, 80);
            }
        }
        items.append(item);
    }
    return items;
}

QList<AssistantDeadlineContext> AssistantContextBuilder::_deadlines() const
{
    const Instant from = _clock->now() - 1h;
    QList<TimelineItem> due;
    for (const TimelineItem& item : _session->timeline()) {
        if (item.time && *item.time >= from) {
            due.append(item);
        }
    }
    std::stable_sort(
        due.begin(), due.end(), [](const TimelineItem& a, const TimelineItem& b) { return *a.time < *b.time; });
    QList<AssistantDeadlineContext> items;
    for (const TimelineItem& item : due.mid(0, 40)) {
        items.append({ QString::number(item.id), limit(item.name, 300), limit(item.courseName, 240),
            limit(item.activityType, 80), *item.time, idText(item.courseId), courseModuleId(item.url),
            idText(item.instanceId) });
    }
    return items;
}

QList<AssistantScheduleContext> AssistantContextBuilder::_schedule() const
{
    const Instant now = _clock->now();
    const Instant windowEnd = now + 604800s;
    QList<AssistantScheduleContext> items;
    const auto inWindow = [&](Instant start, Instant end) { return end > now && start < windowEnd; };
    if (const std::optional<TimetableData> timetable = _session->timetable()) {
        for (const TimetableCourse& course : timetable->courses) {
            for (const TimetableMeeting& meeting : course.meetings) {
                const std::optional<Instant> start = nextOccurrence(*timetable, now, meeting);
                if (!start) {
                    continue;
                }
                const Instant end = *start + std::chrono::minutes(meeting.endMinutes - meeting.startMinutes);
                if (!inWindow(*start, end)) {
                    continue;
                }
                items.append({ _moodleCourseIdFor(course), courseName(course), limit(meeting.room, 80), *start, end });
            }
        }
    }
    if (_taController) {
        const QDate today = toOrvuCampusClock(now).date();
        for (const TaCourseEntry& entry : _taController->entries()) {
            for (int offset = 0; offset <= 7; ++offset) {
                const QDate date = today.addDays(offset);
                if (date.dayOfWeek() != entry.weekday) {
                    continue;
                }
                // The week test runs on the campus date, as the desktop widget places TA classes.
                const QDateTime week = TaCourseEntry::normalizeWeekStart(QDateTime(date, QTime(0, 0)));
                if (!entry.appliesToWeek(week)) {
                    continue;
                }
                const Instant start = campusInstant(date, int(entry.startMinutes));
                const Instant end = campusInstant(date, int(entry.endMinutes));
                if (!inWindow(start, end)) {
                    continue;
                }
                const QString title = entry.title.trimmed();
                items.append({ QStringLiteral("ta:") + entry.id,
                    limit(title.isEmpty() ? QStringLiteral("TA课") : QStringLiteral("TA：") + title, 220),
                    limit(entry.location, 80), start, end });
            }
        }
    }
    std::stable_sort(items.begin(), items.end(),
        [](const AssistantScheduleContext& a, const AssistantScheduleContext& b) { return a.startsAt < b.startsAt; });
    return items.mid(0, 40);
}

AssistantExamTimetableContext AssistantContextBuilder::_examTimetable() const
{
    const std::optional<TimetableData> timetable = _session->timetable();
    if (!timetable) {
        return { QString(), QString(), QStringLiteral("unavailable"), {} };
    }
    AssistantExamTimetableContext exams { limit(timetable->selectedSemesterId, 120),
        limit(timetable->selectedSemesterName, 160), examTimetableAvailabilityName(timetable->examAvailability), {} };
    for (const ExamTimetableEntry& exam : timetable->exams.mid(0, 40)) {
        exams.entries.append({ limit(exam.courseCode, 80), limit(exam.courseName, 240),
            orvuCampusClockToUtc(exam.startsAt()), orvuCampusClockToUtc(exam.endsAt()), limit(exam.room, 80),
            limit(exam.seat, 80), limit(exam.remark, 240) });
    }
    return exams;
}

QList<AssistantTaCourseContext> AssistantContextBuilder::_taCourses() const
{
    if (!_taController) {
        return {};
    }
    const qint64 revision = _taController->revision();
    QList<AssistantTaCourseContext> items;
    for (const TaCourseEntry& entry : _taController->entries().mid(0, kMaxCourses)) {
        AssistantTaCourseContext item;
        item.id = limit(entry.id, 120);
        item.title = limit(entry.title, 160);
        item.location = limit(entry.location, 160);
        item.weekday = entry.weekday;
        item.startMinutes = entry.startMinutes;
        item.endMinutes = entry.endMinutes;
        item.repeatType = taCourseRepeatTypeName(entry.repeatType);
        if (entry.weekStart) {
            item.weekStart = instantOf(TaCourseEntry::normalizeWeekStart(*entry.weekStart));
        }
        item.entryRevision = entry.revision;
        item.collectionRevision = revision;
        items.append(item);
    }
    return items;
}

// ---- the payload ----

AssistantContextPayload AssistantContextBuilder::build(
    const QList<AssistantContextSource>& sources, const AssistantContextLoadedSections& loaded) const
{
    const AssistantContextPageSnapshot snapshot = _pages->snapshot();
    AssistantContextPayload payload;
    payload.sources = sources;
    const auto wants = [&](Source source) { return sources.contains(source); };
    if (wants(Source::academicProfile)) {
        payload.academicProfile = _academicProfile();
    }
    if (wants(Source::courses)) {
        payload.courses = _courses();
    }
    if (wants(Source::termCourses)) {
        payload.term = _term();
        payload.termCourses = _termCourses();
    }
    if (wants(Source::iveltaCourseCatalog)) {
        payload.iveltaCourseCatalog = loaded.iveltaCourseCatalog;
    }
    if (wants(Source::iveltaActivity)) {
        payload.iveltaActivity = loaded.iveltaActivity;
    }
    if (wants(Source::iveltaQuizAttempt)) {
        payload.iveltaQuizAttempt = loaded.iveltaQuizAttempt;
    }
    if (wants(Source::deadlines)) {
        payload.deadlines = _deadlines();
    }
    if (wants(Source::schedule)) {
        payload.schedule = _schedule();
    }
    if (wants(Source::academicCalendar)) {
        payload.academicCalendar = loaded.academicCalendar;
    }
    if (wants(Source::examTimetable)) {
        payload.examTimetable = _examTimetable();
    }
    if (wants(Source::mailSummaries)) {
        payload.mailSummaries = loaded.mailSummaries ? *loaded.mailSummaries : snapshot.mailSummaries;
    }
    if (wants(Source::selectedMail)) {
        payload.selectedMail = snapshot.selectedMail;
    }
    if (wants(Source::schoolActivities)) {
        payload.schoolActivities = snapshot.schoolActivities;
    }
    if (wants(Source::taCourses)) {
        payload.taCourses = _taCourses();
        if (_taController) {
            payload.taCourseCollectionRevision = _taController->revision();
        }
    }
    if (wants(Source::currentPage)) {
        payload.currentPage = snapshot.currentPage;
    }
    if (wants(Source::currentLocation)) {
        payload.currentLocation = loaded.currentLocation;
    }
    return payload;
}

QList<AssistantContextSource> AssistantContextBuilder::availableSources() const
{
    const AssistantContextPageSnapshot snapshot = _pages->snapshot();
    const QList<CourseSummary> siteCourses = _session->courses();
    const QList<TimelineItem> timeline = _session->timeline();
    const std::optional<TimetableData> timetable = _session->timetable();
    const bool hasTimetableCourses = timetable && !timetable->courses.isEmpty();
    const bool hasMeetings = timetable
        && std::any_of(timetable->courses.begin(), timetable->courses.end(),
            [](const TimetableCourse& course) { return !course.meetings.isEmpty(); });
    const bool hasTaEntries = _taController && !_taController->entries().isEmpty();
    QList<Source> sources;
    if (_academicProfile()) {
        sources.append(Source::academicProfile);
    }
    if (!siteCourses.isEmpty() || hasTimetableCourses) {
        sources.append(Source::courses);
    }
    if (hasTimetableCourses) {
        sources.append(Source::termCourses);
    }
    if (!siteCourses.isEmpty()) {
        sources.append(Source::iveltaCourseCatalog);
    }
    if (!timeline.isEmpty()) {
        sources.append(Source::iveltaActivity);
    }
    if (std::any_of(timeline.begin(), timeline.end(), [](const TimelineItem& item) { return item.time.has_value(); })) {
        sources.append(Source::deadlines);
    }
    if (hasMeetings || hasTaEntries) {
        sources.append(Source::schedule);
    }
    sources.append(Source::academicCalendar);
    if (!_session->username().trimmed().isEmpty()) {
        sources.append(Source::examTimetable);
    }
    if (!snapshot.mailSummaries.isEmpty() || _pages->canLoadMailSummaries()) {
        sources.append(Source::mailSummaries);
    }
    if (snapshot.selectedMail) {
        sources.append(Source::selectedMail);
    }
    if (!snapshot.schoolActivities.isEmpty()) {
        sources.append(Source::schoolActivities);
    }
    sources.append(Source::taCourses);
    if (snapshot.currentPage) {
        sources.append(Source::currentPage);
    }
    return sources;
}

QList<AssistantContextSource> AssistantContextBuilder::planningSources() const
{
    QList<Source> sources = availableSources();
    const auto add = [&](Source source) {
        if (!sources.contains(source)) {
            sources.append(source);
        }
    };
    const bool signedIn = !_session->username().trimmed().isEmpty();
    if (signedIn) {
        for (const Source source : { Source::academicProfile, Source::schedule, Source::termCourses,
                 Source::iveltaCourseCatalog, Source::iveltaActivity, Source::iveltaQuizAttempt }) {
            add(source);
        }
    }
    add(Source::academicCalendar);
    if (signedIn) {
        add(Source::examTimetable);
    }
    add(Source::currentLocation);
    return sources;
}

QCoro::Task<QList<AssistantMailSummaryContext>> AssistantContextBuilder::loadMailSummaries()
{
    const std::shared_ptr<AssistantContextPageSource> pages = _pages;
    QList<AssistantMailSummaryContext> summaries = co_await pages->loadMailSummaries();
    co_return summaries;
}

QCoro::Task<TaCourseMutationResult> AssistantContextBuilder::ensureTaCoursesLoaded()
{
    const QPointer<TaCourseController> controller = _taController;
    if (!controller) {
        co_return TaCourseMutationResult::success();
    }
    TaCourseMutationResult result = co_await controller->ensureLoaded();
    co_return result;
}

} // namespace orvu
