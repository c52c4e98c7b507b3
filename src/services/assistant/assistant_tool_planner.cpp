/*
 * Turns the wording of a question into a list of context sources by keyword rules alone. plan()
 * wraps the text in a Question, derives boolean signals from it, then runs rules that feed a Plan.
 * Later signals build on earlier ones, as the schedule decision does on TA edits and calendar
 * questions, so their order matters. The order of the rules is also the order of the result,
 * because Plan keeps the first position of a source and ignores repeats. The overview-only rule
 * wipes what earlier rules added, so it has to run after them and before the location rule.
 */
#include "services/assistant/assistant_tool_planner.h"

#include <QRegularExpression>

#include <initializer_list>

namespace orvu {

namespace {

using Words = std::initializer_list<const char*>;
using Source = AssistantContextSource;

// The text is trimmed and lower-cased once here, so a keyword passed to any() must itself be
// lower-case to match: "AY2026-27" is found as "ay2026-27".
class Question {
public:
    explicit Question(const QString& text)
        : _text(text.trimmed().toLower())
    {
    }

    // Plain substring search: "assignment" also hits "assignments", and Chinese needs no word
    // splitting. Words that would turn up inside others, such as "add" in "address", go through
    // matches() with word boundaries instead.
    [[nodiscard]] bool any(Words words) const
    {
        for (const char* word : words) {
            if (_text.contains(QString::fromUtf8(word))) {
                return true;
            }
        }
        return false;
    }

    // \b is the ASCII word boundary: "年" is no word character, so "2025年" still names a year.
    [[nodiscard]] bool matches(const QRegularExpression& pattern) const { return pattern.match(_text).hasMatch(); }

private:
    QString _text;
};

QRegularExpression pattern(const char* text)
{
    return QRegularExpression(QString::fromUtf8(text), QRegularExpression::CaseInsensitiveOption);
}

// Collects sources in first-added order without duplicates. The allowed list is held by reference,
// so a Plan must not outlive the list it was built from.
class Plan {
public:
    explicit Plan(const QList<Source>& allowed)
        : _allowed(allowed)
    {
    }

    void add(Source source)
    {
        // A source that is not offered is dropped silently, so the rules below need no check of
        // their own.
        if (_allowed.contains(source) && !_sources.contains(source)) {
            _sources.append(source);
        }
    }
    void addAlways(Source source)
    {
        if (!_sources.contains(source)) {
            _sources.append(source);
        }
    }
    void clear() { _sources.clear(); }
    [[nodiscard]] const QList<Source>& sources() const { return _sources; }

private:
    const QList<Source>& _allowed;
    QList<Source> _sources;
};

} // namespace

AssistantToolPlan AssistantToolPlanner::plan(const QString& question, const QList<AssistantContextSource>& allowed)
{
    // The patterns are static so that they are compiled on the first call and reused by later
    // ones.
    static const QRegularExpression taPattern
        = pattern("\\b(?:ta\\s+courses?|tutorials?|workshops?|lab\\s+sessions?|office\\s+hours?)\\b");
    static const QRegularExpression editPattern
        = pattern("\\b(?:add|create|edit|update|delete|remove|move|reschedule|change)\\b");
    static const QRegularExpression mySchedulePattern
        = pattern("\\b(?:my\\s+schedule|my\\s+classes|personal\\s+schedule|my\\s+other\\s+plans)\\b");
    static const QRegularExpression conflictPattern = pattern("\\b(?:conflicts?|clashes?|overlaps?)\\b");
    static const QRegularExpression yearPattern = pattern("\\b20\\d{2}\\b");

    const Question q(question);

    const bool siteMention = q.any({ "ivelta", "moodle" });
    // This signal has no effect on its own: it only lets overviewOnly hold although task words are
    // present.
    const bool restriction
        = q.any({ "只读取", "只列出", "只使用", "仅使用", "不要使用", "不要查询", "不要读取", "勿读取", "overview only",
            "course list only", "only the course overview", "use only", "only use", "do not query", "don't query",
            "do not use", "don't use", "do not read", "don't read", "do not load", "don't load" });
    const bool taskWords = q.any({ "ddl", "截止", "作业", "测验", "课件", "文件", "老师", "教师", "deadline",
        "assignment", "quiz", "courseware", "file", "teacher" });
    // "moodle course list" qualifies because no task word appears. "moodle course list and
    // deadlines" does not, since "deadline" is a task word, while "moodle course list, don't load
    // deadlines" qualifies again through the restriction.
    const bool overviewOnly = siteMention
        && q.any({ "课程概览", "课程列表", "课程名称", "课程代码", "course overview", "course list", "course names",
            "course ids", "course codes" })
        && (restriction || !taskWords);
    const bool profile = q.any({ "专业信息", "专业代码", "专业名称", "年级", "我的专业", "我们专业", "本专业",
        "结合专业", "结合一下专业", "专业导师", "专业老师", "专业教师", "my programme", "my program", "our programme",
        "our program", "my major", "our major", "my degree", "my discipline", "academic profile", "programme code",
        "program code", "programme name", "program name", "year level", "faculty for my major", "supervisor for my",
        "advisor for my" });
    // Needs both a teacher word and a profile word. It keeps a question about a teacher's
    // availability from being read as the user's own agenda.
    const bool teacherProfile = q.any({ "老师", "教师", "教授", "导师", "teacher", "faculty", "professor", "lecturer",
                                    "supervisor", "advisor" })
        && q.any({ "科研", "研究方向", "专业方向", "时间安排", "办公时间", "个人介绍", "简介", "任职", "research",
            "specialism", "specialization", "availability", "office hour", "biography", "profile" });
    // Either a phrase that names the document outright, or one hit from each of three groups:
    // "AY2026-27 Semester 1 PDF" gives "pdf", "semester 1" and "2026-27". Two of the three are not
    // enough.
    const bool calendarDocument = q.any({ "校历 pdf", "校历pdf", "官方校历文件", "academic calendar pdf",
                                      "official academic calendar", "class schedule pdf", "official class schedule" })
        || (q.any({ "pdf", "document", "official document", "文件名", "链接", "file name", "filename", "https link",
                "link", "url" })
            && q.any({ "semester 1", "semester i", "s1", "第一学期" })
            && q.any({ "ay2026-27", "ay 2026-27", "2026-27", "2026-2027" }));
    const bool calendar = calendarDocument
        || q.any({ "校历", "假期", "补课", "调休", "reading week", "阅读周", "academic calendar", "make up class",
            "holiday" });
    const bool ta = q.any({ "ta课", "ta 课", "助教课", "助教课程" }) || q.matches(taPattern);
    const bool taEdit = ta
        && (q.any({ "新增", "增加", "创建", "编辑", "修改", "删除", "移除", "移动", "移到", "挪到", "调到", "改到",
                "改为", "改成", "变更", "设为", "调整" })
            || q.matches(editPattern));
    const bool mySchedule = q.any({ "我的课表", "和我的课表", "与我的课表", "我其他安排", "我的其他安排" })
        || q.matches(mySchedulePattern);
    // A clash counts only together with the user's own schedule; it is what lets a TA edit pull in
    // the schedule below.
    const bool conflict = mySchedule && (q.any({ "冲突", "撞课", "重叠" }) || q.matches(conflictPattern));
    const bool timetable
        = q.any({ "课表", "我的安排", "安排我", "我有什么课", "我有啥课", "我的课程", "我今天", "我明天", "今天我",
              "明天我", "几点", "timetable", "my schedule", "my classes", "my class", "my agenda", "what do i have",
              "what's on my schedule", "what is on my schedule" })
        || (!calendarDocument && q.any({ "class schedule", "course schedule" }));
    // "schedule" is also found inside "reschedule", so TA edits are excluded here and do not
    // become agenda questions.
    const bool agenda
        = q.any({ "今天", "明天", "本周", "下周", "接下来", "要紧的", "待处理", "日程", "schedule", "calendar", "today",
              "tomorrow", "this week", "next week", "what should i do next", "what should i deal with next" })
        && !teacherProfile && !taEdit;
    const bool siteDeadlineAgenda = agenda && q.any({ "ivelta ddl", "ivelta 截止", "ivelta deadline", "ivelta due" });
    // "holidays this week" is an agenda question by "this week", but names no classes, exams or
    // deadlines, so it gets the academic calendar without the personal schedule.
    const bool calendarOnly = calendar
        && !q.any({ "安排", "日程", "课程", "课表", "ddl", "考试", "what do i have", "my schedule", "my agenda",
            "classes", "deadlines", "exams" });
    bool wantsSchedule = false;
    // A TA edit needs the schedule only to check for clashes. "Reschedule the tutorial if it
    // conflicts with my schedule" plans schedule, then taCourses; "reschedule the tutorial" plans
    // taCourses alone.
    if (timetable || (agenda && !calendarOnly)) {
        wantsSchedule = taEdit ? conflict : true;
    }
    const bool exams = q.any({ "考试安排", "考试时间", "考试", "期末考试", "考场", "座位", "exam timetable",
        "exam schedule", "final exam", "exam room", "exam seat" });
    const bool past = q.any({ "上学期", "上一学期", "去年", "往年", "历史课程", "以前的课程", "last semester",
                          "previous term", "last year", "past course" })
        || q.matches(yearPattern);
    // The toolkit named in the page phrases is the one this application is built with.
    const bool currentPageWords = q.any({ "当前页面", "这个页面", "当前打开", "正在看的", "这门课", "这个作业",
        "这个测验", "这里", "current page", "this page", "this course", "this assignment", "this quiz", "当前 qt 页面",
        "当前 qt 页面语义", "current qt page", "current qt page semantics" });
    // TA, profile and calendar-document questions have rules of their own, so a general word such
    // as "class" or "term" in them must not add the course sources.
    const bool courseWords = !ta && !profile && !calendarDocument
        && q.any({ "课程", "老师", "教师", "教授", "导师", "办公室", "办公地点", "这学期", "本学期", "上学期",
            "上一学期", "剩下的课", "复习", "课件", "课程资料", "资料包", "打包", "zip", "course", "class", "teacher",
            "faculty", "professor", "office", "semester", "term" });
    const bool courseListWords
        = q.any({ "哪些课程", "课程列表", "所有课程", "剩下的课", "这学期", "本学期", "上学期", "上一学期", "去年",
            "往年", "历史课程", "以前的课程", "老师", "教师", "教授", "导师", "办公室", "办公地点", "课件", "课程资料",
            "资料包", "打包", "zip", "which course", "course list", "all courses", "semester", "term", "teacher",
            "faculty", "professor", "lecturer", "supervisor", "advisor", "office", "courseware", "course material" });
    const bool catalogWords = q.any({ "老师", "教师", "教授", "导师", "课件", "讲义", "课程资料", "章节", "课程内容",
        "文件清单", "上学期", "上一学期", "去年", "往年", "历史课程", "以前的课程", "teacher", "faculty", "professor",
        "lecturer", "supervisor", "advisor", "courseware", "lecture note", "course material", "module", "section",
        "last semester", "previous term", "last year", "past course" });
    const bool deadlineWords = q.any({ "ddl", "截止", "作业", "提交", "测验", "待办", "要紧的", "待处理", "需要处理",
        "assignment", "quiz", "deadline", "due", "to-do", "todo", "upcoming work" });
    const bool activityWords = q.any({ "作业要求", "作业内容", "提交作业", "上传作业", "帮我提交", "作业文件",
        "文件提交", "测验", "assignment requirement", "submit assignment", "upload assignment", "quiz" });
    // The second form catches phrases with words in between: "submit my quiz" has no "submit quiz"
    // in it but holds both "quiz" and "submit".
    const bool quiz = q.any({ "答题", "作答", "答案", "保存答案", "交卷", "提交测验", "完成测验", "answer quiz",
                          "quiz answer", "save answer", "finish quiz", "submit quiz" })
        || (q.any({ "测验", "quiz" }) && q.any({ "提交", "完成", "submit", "finish" }));
    const bool mailWords = q.any({ "邮件", "邮箱", "收件箱", "发给", "回复", "email", "mail", "inbox" });
    const bool eventWords = q.any({ "活动", "讲座", "比赛", "报名", "activity", "event" });
    const bool locationWords = q.any({ "我在哪", "我现在在哪", "当前位置", "我的位置", "定位", "附近", "离我",
        "current location", "where am i", "near me" });

    Plan plan(allowed);
    if (profile) {
        plan.add(Source::academicProfile);
    }
    if (currentPageWords) {
        plan.add(Source::currentPage);
    }
    // In a schedule question a bare "class" is not enough for the course list. "My classes today"
    // plans schedule, deadlines, academicCalendar and examTimetable, without courses.
    if (courseWords && (!wantsSchedule || courseListWords)) {
        plan.add(Source::courses);
        if (!past) {
            plan.add(Source::termCourses);
        }
    }
    if (catalogWords && !profile) {
        plan.add(Source::iveltaCourseCatalog);
    }
    if (deadlineWords) {
        plan.add(Source::deadlines);
    }
    if (activityWords) {
        plan.add(Source::iveltaActivity);
        plan.add(Source::deadlines);
    }
    // "Submit my quiz" ends up as deadlines, iveltaActivity, iveltaQuizAttempt: the two rules
    // above have already added the first two, and the repeats here change nothing.
    if (quiz) {
        plan.add(Source::iveltaQuizAttempt);
        plan.add(Source::iveltaActivity);
        plan.add(Source::deadlines);
    }
    // The second alternative brings in the schedule for questions about current courses that no
    // schedule word announced; teacher profiles and past terms are kept out of it.
    if (wantsSchedule || (!teacherProfile && !past && courseWords && courseListWords)) {
        plan.add(Source::schedule);
        if (!taEdit) {
            plan.add(Source::deadlines);
        }
        if (courseWords && courseListWords) {
            plan.add(Source::termCourses);
        }
    }
    if (calendar || (agenda && !quiz)) {
        plan.add(Source::academicCalendar);
    }
    // An agenda question also gets the exam timetable, unless it is about taking a quiz or finding
    // a calendar document; exam words add it regardless.
    if (exams || (agenda && !quiz && !calendarDocument)) {
        plan.add(Source::examTimetable);
    }
    if (mailWords) {
        plan.add(Source::selectedMail);
        plan.add(Source::mailSummaries);
        plan.add(Source::courses);
        plan.add(Source::termCourses);
    }
    if (eventWords) {
        plan.add(Source::schoolActivities);
    }
    if (ta && (!wantsSchedule || taEdit)) {
        plan.add(Source::taCourses);
    }
    if (siteMention) {
        // "ivelta deadline this week" is answered by deadlines, so this rule leaves the course
        // list out.
        if (!siteDeadlineAgenda) {
            plan.add(Source::courses);
        }
        plan.add(Source::deadlines);
        if (q.any({ "内容", "文件", "课件", "老师", "教师", "content", "file", "material", "teacher" })) {
            plan.add(Source::iveltaCourseCatalog);
        }
        if (q.any({ "作业", "提交", "测验", "assignment", "quiz" })) {
            plan.add(Source::iveltaActivity);
        }
    }
    // Runs after the other keyword rules because it discards their result. When courses is not
    // among the allowed sources, the list stays empty.
    if (overviewOnly) {
        plan.clear();
        plan.add(Source::courses);
    }
    // Placed after clear() so that a location request survives an overview-only question.
    if (locationWords) {
        plan.addAlways(Source::currentLocation);
    }
    return { plan.sources(), locationWords };
}

} // namespace orvu
