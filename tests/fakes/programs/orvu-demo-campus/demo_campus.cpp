/*
 * Sets up a whole pretend university on loopback servers for one demo student, with dates placed
 * around a single instant. The constructor sets the student's identity first and then runs the
 * fill steps, which load the learning site, the campus systems, the makers' service, the public
 * site and the mailbox. The steps share that student and the table in demoCourses(), so one course
 * shows up as a Moodle course, a timetable row, an exam and a teacher review. Once filled,
 * backends() and mailTunnels() translate the public host names into the local ports that answer
 * for them.
 */
#include "demo_campus.h"

#include "models/campus/official_teacher_profile.h"
#include "models/timetable/campus_time.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QUrl>

#include <algorithm>
#include <chrono>

namespace orvu::demo {

namespace {

using namespace std::chrono_literals;
using test::FakeMoodleSite;
using test::FakeResponse;

// Json strings are UTF-8 std::string values, and toStdString() converts to exactly that, so
// Chinese text passes through unchanged.
std::string s(const QString& text) { return text.toStdString(); }

// One course as the different systems see it: the learning site shows name and teacher, while the
// timetable page shows code, name and teacherEnglish. The ids, codes and names are also typed out
// by hand in the course contents, the activities, the exam page and the reviews, so a change here
// has to be repeated there.
struct DemoCourse {
    qint64 id;
    const char* code;
    QString name;
    QString englishName;
    QString teacher;
    QString teacherEnglish;
    // Weekly meetings as the MIS writes them, and the room of each.
    QStringList meetings;
    // Runs parallel to meetings: entry i is the room of meeting i. Both lists are joined with <br>
    // into neighbouring table cells, so they need the same length, or the rooms slide against the
    // times.
    QStringList rooms;
};

const QList<DemoCourse>& demoCourses()
{
    // The order counts. The timetable gives the extra meeting to index 0 and the General Education
    // category to index 2, and the learning site takes indexes 1 and 0 as its recent courses. Add
    // new courses at the end.
    static const QList<DemoCourse> courses = {
        { 101, "COMP2012", QStringLiteral("数据结构"), QStringLiteral("Data Structures"), QStringLiteral("王家明"),
            QStringLiteral("Dr. WONG Ka Ming"),
            { QStringLiteral("Mon 10:00-11:50"), QStringLiteral("Wed 10:00-11:50") },
            { QStringLiteral("T3-301"), QStringLiteral("T3-301") } },
        { 102, "MATH2003", QStringLiteral("线性代数"), QStringLiteral("Linear Algebra"), QStringLiteral("李秀芬"),
            QStringLiteral("Dr. LEE Sau Fan"), { QStringLiteral("Tue 14:00-15:50"), QStringLiteral("Thu 14:00-15:50") },
            { QStringLiteral("T2-205"), QStringLiteral("T2-205") } },
        { 103, "GEST1010", QStringLiteral("大学写作"), QStringLiteral("University Writing"), QStringLiteral("张慧"),
            QStringLiteral("Prof. ZHANG Hui"), { QStringLiteral("Fri 9:00-10:50"), QStringLiteral("Mon 15:00-16:50") },
            { QStringLiteral("T5-101"), QStringLiteral("T5-102") } },
    };
    return courses;
}

QString weekdayName(int dayOfWeek)
{
    // Days run from 1 for Monday to 7 for Sunday, so 1 gives index 0 and 7 gives index 6. The
    // remainder wraps larger values, 8 being Monday again, but the argument must be at least 1:
    // C++ keeps the sign, so 0 would give index -1.
    static const char* names[] = { "Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun" };
    return QString::fromLatin1(names[(dayOfWeek - 1) % 7]);
}

QString htmlEscaped(const QString& text) { return text.toHtmlEscaped(); }

// A plain page of the university's own sites: a title bar, the body and a link back home.
QByteArray simplePage(const QString& title, const QString& body, const QString& homeHref)
{
    // Only the title is escaped here. The body and the home address go in as they are, so a caller
    // must escape any plain text it puts into the body. The three values are passed in a single
    // arg() call, which replaces the markers in one pass, so a percent sign and digit inside the
    // body are not taken for another marker.
    return QStringLiteral(
        "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>%1</title>"
        "<style>body{margin:0;font-family:sans-serif;color:#1f2933;background:#f5f7fa}"
        "header{background:#1d4f91;color:#fff;padding:14px 20px}header a{color:#fff;text-decoration:none}"
        "main{max-width:760px;margin:0 auto;padding:16px 20px}h1{font-size:1.4em}"
        "section{background:#fff;border-radius:8px;padding:12px 16px;margin:12px 0}"
        "ul{padding-left:1.2em}li{margin:6px 0}a{color:#1d4f91}</style></head><body>"
        "<header><a href=\"%2\">澄川联合学院</a></header><main><h1>%1</h1>%3</main></body></html>")
        .arg(htmlEscaped(title), homeHref, body)
        .toUtf8();
}

// A plain round avatar, so the portal photo is a real image.
QByteArray avatarPng()
{
    QImage image(96, 96, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, so it is filled before painting. The transparent
    // fill also leaves the corners around the disc see-through.
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is saved, as QPainter must be finished
        // with its device by then.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x3d, 0x7e, 0xd6));
        painter.drawEllipse(0, 0, 96, 96);
        painter.setBrush(QColor(0xf3, 0xf6, 0xfb));
        painter.drawEllipse(30, 16, 36, 36);
        // Shoulders under the head: QPainter counts angles in sixteenths of a degree,
        // anticlockwise from three o'clock, so 0 to 180 * 16 is the upper half of the ellipse. Its
        // box runs from x 14 to 82 and is centred on 48, like the head above it and the 96 pixel
        // disc.
        painter.drawChord(14, 58, 68, 60, 0, 180 * 16);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A buffer has no file name whose suffix could tell the format, so the format is named.
    image.save(&buffer, "PNG");
    return bytes;
}

Json sectionModule(qint64 id, const QString& name, const QString& modName, qint64 instance, const QString& extra = {})
{
    // Two numbers identify a module. The id is the course-module id that goes into the view
    // address, and instance is the activity's own number within its type. The context id is
    // derived as 9000 + id, so module 402 has context 9402, and the file address below repeats
    // that number.
    Json module { { "id", id },
        { "url",
            s(QStringLiteral("https://%1/mod/%2/view.php?id=%3")
                    .arg(QString::fromLatin1(DemoCampus::kLearningSiteHost), modName)
                    .arg(id)) },
        { "name", s(name) }, { "instance", instance }, { "contextid", 9000 + id }, { "visible", 1 },
        { "uservisible", true }, { "visibleoncoursepage", 1 },
        { "modicon",
            s(QStringLiteral("https://%1/theme/image.php/boost/%2/1/monologo")
                    .arg(QString::fromLatin1(DemoCampus::kLearningSiteHost), modName)) },
        { "modname", s(modName) }, { "modplural", s(modName) }, { "indent", 0 }, { "onclick", "" },
        { "afterlink", nullptr }, { "customdata", "\"\"" }, { "noviewlink", false }, { "completion", 1 },
        { "dates", Json::array() } };
    if (!extra.isEmpty()) {
        module["description"] = s(extra);
    }
    if (modName == u"resource") {
        // Only a resource carries a file. The percent-encoded name is the last arg() on purpose:
        // its text can look like place markers, as 一 becomes %E4%B8%80 and %80 counts as one, so
        // no further arg() may scan the string after it. _fillLearningSite() later reads this
        // address back to register the file's bytes.
        module["contents"] = Json::array({ Json { { "type", "file" }, { "filename", s(name + QStringLiteral(".pdf")) },
            { "filepath", "/" }, { "filesize", 245760 },
            { "fileurl",
                s(QStringLiteral("https://%1/webservice/pluginfile.php/%2/mod_resource/content/1/%3.pdf")
                        .arg(QString::fromLatin1(DemoCampus::kLearningSiteHost))
                        .arg(9000 + id)
                        .arg(QString::fromLatin1(QUrl::toPercentEncoding(name)))) },
            { "timecreated", 1764547200 }, { "timemodified", 1764547200 }, { "sortorder", 1 },
            { "mimetype", "application/pdf" }, { "isexternalfile", false }, { "userid", 5 }, { "author", "教务处" },
            { "license", "allrightsreserved" } } });
    }
    return module;
}

Json section(qint64 id, int number, const QString& name, const QString& summary, Json modules)
{
    // The number is the section's place in its course, and the calls here count it from 0 for the
    // unnamed general section. The id is a separate number, such as 1001 for section 0 of course
    // 101.
    return Json { { "id", id }, { "name", s(name) }, { "visible", 1 }, { "summary", s(summary) },
        { "summaryformat", 1 }, { "section", number }, { "hiddenbynumsections", 0 }, { "uservisible", true },
        { "modules", std::move(modules) } };
}

} // namespace

DemoCampus::DemoCampus(Instant now)
{
    // The student comes before the fill steps, because they copy the name, login and password into
    // accounts, pages and forum posts. All steps that deal in dates receive the same now, so
    // deadlines, classes, exams and mail agree with each other even if filling takes a while.
    _student.userName = QStringLiteral("2430012345");
    _student.password = QStringLiteral("demo-2026");
    _student.name = QStringLiteral("陈小文");
    _student.romanName = QStringLiteral("CHAN Siu Man");
    // The submission template in _fillLearningSite() has this number written into its JSON as
    // userid, so the two have to change together.
    _student.learningSiteUserId = 2048;
    _fillLearningSite(now);
    _fillCampusSystems(now);
    _fillMakers();
    _fillPortalPages();
    _fillPublicSite();
    _fillMailbox(now);
}

QHash<QString, quint16> DemoCampus::mailTunnels() const
{
    // The keys are host and port together, unlike the bare host names of backends(). 993 and 465
    // are the usual ports for IMAP and SMTP with TLS from the first byte, which is how both local
    // servers speak. _smtp is empty until _fillMailbox() has created the sink, so this may be
    // called only after that step.
    return { { QString::fromLatin1(kImapHost) + QStringLiteral(":993"), _dovecot.port() },
        { QString::fromLatin1(kSmtpHost) + QStringLiteral(":465"), _smtp->port() } };
}

// This is the mail login as well as the address: _fillMailbox() registers it with both mail
// servers under the student's password.
QString DemoCampus::mailAddress() const { return _student.userName + u'@' + QString::fromLatin1(kMailDomain); }

namespace {

// One sample message as a mail server stores it: UTF-8 header words and a base64 text body.
QByteArray sampleMessage(
    const QString& from, const QString& to, const QString& subject, const QString& body, const QDateTime& date, int n)
{
    // Makes one encoded word and never splits it, so subjects have to stay short. The twelve
    // characters of 高等数学第十二周作业说明 are 36 bytes in UTF-8 and 48 in base64, and with the 12
    // characters of framing they make 60, within the 75 that mail allows for one word.
    const auto word = [](const QString& text) { return "=?UTF-8?B?" + text.toUtf8().toBase64() + "?="; };
    return "From: " + from.toUtf8() + "\r\nTo: " + to.toUtf8() + "\r\nSubject: " + word(subject)
        + "\r\nDate: " + date.toString(Qt::RFC2822Date).toUtf8() + "\r\nMessage-ID: <demo-" + QByteArray::number(n)
        + "@campus.test>\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n"
          "Content-Transfer-Encoding: base64\r\n\r\n"
        + body.toUtf8().toBase64() + "\r\n";
}

} // namespace

void DemoCampus::_fillMailbox(Instant now)
{
    const QString address = mailAddress();
    // The user is added before the messages are saved, because each save names this login as the
    // owner of the mailbox.
    _dovecot.setUser(address, _student.password);
    // The sink takes its one login when it is constructed, so it is created here, once the address
    // can be built, and not together with the other servers.
    _smtp = std::make_unique<test::TestSmtpSink>(address, _student.password);
    const QDateTime at = now.toLocalDateTime();
    struct Sample {
        QString from, subject, body;
        qint64 hoursAgo;
    };
    // Listed from oldest to newest, at 60, 26 and 3 hours ago. They are saved in this order, so
    // the order in which IMAP numbers them agrees with their Date headers.
    const QList<Sample> samples {
        { QStringLiteral("教务处 <registry@campus.test>"), QStringLiteral("关于期末考试安排的通知"),
            QStringLiteral("各位同学：\n\n本学期期末考试安排已发布，请登录教务系统查看个人考试时间与考场。\n\n教务处"),
            60 },
        { QStringLiteral("图书馆 <library@campus.test>"), QStringLiteral("借阅图书即将到期提醒"),
            QStringLiteral("你借阅的《数据结构与算法》将于三天后到期，请按时归还或在线续借。"), 26 },
        { QStringLiteral("林老师 <lin@campus.test>"), QStringLiteral("高等数学第十二周作业说明"),
            QStringLiteral("同学们好，本周作业为习题 12.1 至 12.4，请于周五 23:59 前在 iVelta 提交。"), 3 },
    };
    int n = 0;
    for (const Sample& sample : samples) {
        // Counts from 1 and goes into the Message-ID, which keeps the ids of the samples distinct.
        ++n;
        // The age is turned into seconds and subtracted: 26 hours become addSecs(-93600). No
        // mailbox is named, so the message lands in INBOX, the default of save().
        _dovecot.save(address,
            sampleMessage(sample.from, address, sample.subject, sample.body, at.addSecs(-3600 * sample.hoursAgo), n));
    }
}

QHash<QString, quint16> DemoCampus::backends()
{
    // One server answers for the sign-on, MIS and portal hosts, so three names share this port.
    // What belongs to a single host is registered with hostRoute(), as _fillPortalPages() does for
    // the portal.
    const quint16 campus = _campus.server().port();
    return { { QString::fromLatin1(kLearningSiteHost), _site.server().port() },
        { QString::fromLatin1(test::FakeCampusSystems::kSsoHost), campus },
        { QString::fromLatin1(test::FakeCampusSystems::kMisHost), campus },
        { QString::fromLatin1(test::FakeCampusSystems::kPortalHost), campus },
        { QString::fromLatin1(kMakersHost), _makers.server().port() },
        { test::FakeRegistrySite::kHost, _registry.server().port() },
        { QString::fromLatin1(kPublicSiteHost), _publicSite.port() } };
}

void DemoCampus::clearLogs()
{
    // The campus server is cleared once for its three hosts. The logs of the two mail servers are
    // not touched.
    _site.clearLog();
    _campus.server().clearLog();
    _makers.server().clearLog();
    _registry.server().clearLog();
    _publicSite.clearLog();
}

void DemoCampus::_fillLearningSite(Instant now)
{
    // The steps below build on each other: course contents give the plugin files, activities give
    // the events, events give the assignments their due dates, and assignments give the submission
    // states. Moving a step ahead of the one it reads from leaves its part empty or without dates.
    _site.siteName = QStringLiteral("iVelta 学习平台");
    _site.addUser(_student.userName, _student.password, _student.name, _student.learningSiteUserId);
    // The site's answers name the address the student reaches it at, not the loopback port.
    _site.siteUrl = QStringLiteral("https://") + QString::fromLatin1(kLearningSiteHost);

    const QList<DemoCourse>& courses = demoCourses();
    for (const DemoCourse& course : courses) {
        Json record = FakeMoodleSite::course(course.id, course.name, QString::fromLatin1(course.code));
        record["summary"]
            = s(QStringLiteral("<p>%1（%2），授课教师：%3。</p>").arg(course.name, course.englishName, course.teacher));
        _site.courses.append(record);
        _site.courseContacts[course.id] = { Json { { "id", 500 + course.id }, { "fullname", s(course.teacher) } } };
    }
    // Needs at least two courses and has to follow the loop that appends them. The second course
    // is listed first.
    _site.recentCourses = { _site.courses[1], _site.courses[0] };

    // Course 101: an assignment (with its detail) and a forum with a discussion.
    _site.courseContents.insert(101,
        Json::array({ section(1001, 0, QString(), QStringLiteral("<p>课程公告与答疑。</p>"),
                          Json::array({ sectionModule(401, QStringLiteral("课程答疑区"), QStringLiteral("forum"), 41),
                              sectionModule(402, QStringLiteral("课程大纲"), QStringLiteral("resource"), 42) })),
            section(1002, 1, QStringLiteral("第一章 线性表"), QStringLiteral("<p>顺序表与链表。</p>"),
                Json::array({ sectionModule(403, QStringLiteral("第一章讲义"), QStringLiteral("resource"), 43),
                    sectionModule(301, QStringLiteral("实验一：链表"), QStringLiteral("assign"), 31) })),
            section(1003, 2, QStringLiteral("第二章 栈与队列"), QString(),
                Json::array({ sectionModule(404, QStringLiteral("第二章讲义"), QStringLiteral("resource"), 44),
                    sectionModule(302, QStringLiteral("实验二：栈的应用"), QStringLiteral("assign"), 32),
                    sectionModule(501, QStringLiteral("第二章小测"), QStringLiteral("quiz"), 51) })) }));
    // The module and instance numbers must match the activities table further down: 303 with
    // instance 33 here is the row { 303, "assign", 33, 102 } there. Resources have no row in that
    // table, since no deadline points at them.
    _site.courseContents.insert(102,
        Json::array({ section(2001, 0, QString(), QStringLiteral("<p>每周二、四下午上课。</p>"),
                          Json::array({ sectionModule(411, QStringLiteral("课程通知"), QStringLiteral("forum"), 45) })),
            section(2002, 1, QStringLiteral("矩阵与行列式"), QString(),
                Json::array({ sectionModule(412, QStringLiteral("矩阵讲义"), QStringLiteral("resource"), 46),
                    sectionModule(303, QStringLiteral("习题一"), QStringLiteral("assign"), 33),
                    sectionModule(502, QStringLiteral("行列式测验"), QStringLiteral("quiz"), 52) })),
            section(2003, 2, QStringLiteral("向量空间"), QString(),
                Json::array({ sectionModule(304, QStringLiteral("习题二"), QStringLiteral("assign"), 34) })) }));
    _site.courseContents.insert(103,
        Json::array(
            { section(3001, 0, QString(), QStringLiteral("<p>写作与表达。</p>"),
                  Json::array({ sectionModule(421, QStringLiteral("写作指南"), QStringLiteral("resource"), 47) })),
                section(3002, 1, QStringLiteral("议论文"), QString(),
                    Json::array({ sectionModule(305, QStringLiteral("短文一"), QStringLiteral("assign"), 35),
                        sectionModule(306, QStringLiteral("期末论文提纲"), QStringLiteral("assign"), 36) })) }));

    // Each resource's file, a small PDF the study viewer opens with the browser session.
    const QString servicePath = QStringLiteral("/webservice/pluginfile.php");
    // as_const keeps the loop from detaching the Qt container, which would copy it if its data
    // were shared.
    for (const Json& sections : std::as_const(_site.courseContents)) {
        for (const Json& section : sections) {
            for (const Json& module : section["modules"]) {
                // Modules other than resources have no contents, so the empty default makes the
                // loop do nothing for them. value() returns a copy, which the range-for keeps
                // alive until the loop ends.
                for (const Json& file : module.value("contents", Json::array())) {
                    // path() gives the decoded path, so the percent-encoded name from
                    // sectionModule() turns back into plain characters. The key is what follows
                    // the service path: module 402 is registered under
                    // /9402/mod_resource/content/1/课程大纲.pdf.
                    const QString path = QUrl(QString::fromStdString(file["fileurl"].get<std::string>())).path();
                    if (path.startsWith(servicePath)) {
                        _site.pluginFiles.insert(path.mid(servicePath.size()),
                            test::FakeRegistrySite::makePdf(
                                QStringLiteral("Lecture notes %1").arg(module["id"].get<qint64>()), 3));
                    }
                }
            }
        }
    }

    // The modules the timeline's items resolve through, and each assignment's record.
    struct Activity {
        // The course-module id, the same number as the id given to sectionModule(). The instance
        // below is the one the forum records use as their own id: forum 41 is module 401.
        qint64 cmid;
        const char* modName;
        qint64 instance;
        qint64 courseId;
        QString name;
    };
    // The deadlines refer to these rows by position, so a row inserted in the middle would shift
    // them onto other activities. Append new rows at the end.
    const QList<Activity> activities = {
        { 301, "assign", 31, 101, QStringLiteral("实验一：链表") },
        { 302, "assign", 32, 101, QStringLiteral("实验二：栈的应用") },
        { 501, "quiz", 51, 101, QStringLiteral("第二章小测") },
        { 401, "forum", 41, 101, QStringLiteral("课程答疑区") },
        { 303, "assign", 33, 102, QStringLiteral("习题一") },
        { 304, "assign", 34, 102, QStringLiteral("习题二") },
        { 502, "quiz", 52, 102, QStringLiteral("行列式测验") },
        { 411, "forum", 45, 102, QStringLiteral("课程通知") },
        { 305, "assign", 35, 103, QStringLiteral("短文一") },
        { 306, "assign", 36, 103, QStringLiteral("期末论文提纲") },
    };
    for (const Activity& activity : activities) {
        _site.courseModules.append(FakeMoodleSite::courseModule(
            activity.cmid, QString::fromLatin1(activity.modName), activity.instance, activity.courseId, activity.name));
    }

    // A dozen deadlines around now: three overdue, one within the hour, the rest over two weeks.
    const qint64 t = now.secondsSinceEpoch();
    // Looks up the display name for an event. An id that is not in the table gives an empty string
    // rather than an error.
    const auto courseName = [&](qint64 id) {
        for (const DemoCourse& course : courses) {
            if (course.id == id) {
                return course.name;
            }
        }
        return QString();
    };
    struct Deadline {
        qint64 id;
        qsizetype activity; // index into activities
        // Relative to now and negative when already past. Hours and minutes convert to seconds
        // without loss: -26h is stored as -93600 and 40min as 2400.
        std::chrono::seconds offset;
        QString suffix; // a later closing of the same activity
    };
    // Row 9004 reads: activities[6], the quiz 502 of course 102, closes 40 minutes from now.
    // Activities 6 and 9 occur twice, each time with a later date, a suffix and an event id of its
    // own, so one activity can have two entries in the timeline.
    const QList<Deadline> deadlines = {
        { 9001, 8, -3 * 24h, {} },
        { 9002, 4, -26h, {} },
        { 9003, 0, -3h, {} },
        { 9004, 6, 40min, {} },
        { 9005, 1, 5h, {} },
        { 9006, 5, 28h, {} },
        { 9007, 2, 2 * 24h, {} },
        { 9008, 9, 3 * 24h + 4h, {} },
        { 9009, 3, 4 * 24h, {} },
        { 9010, 7, 6 * 24h, {} },
        { 9011, 6, 9 * 24h, QStringLiteral("（补测）") },
        { 9012, 9, 12 * 24h, QStringLiteral("（终稿）") },
    };
    for (const Deadline& deadline : deadlines) {
        const Activity& activity = activities[deadline.activity];
        // count() is in whole seconds, the unit of t, so the two add up directly to a Unix time.
        const qint64 due = t + deadline.offset.count();
        const QString name = activity.name + deadline.suffix;
        Json event = FakeMoodleSite::event(deadline.id, name, QString::fromLatin1(activity.modName), due,
            activity.courseId, courseName(activity.courseId), activity.instance, activity.cmid);
        // Decided once, against the instant the demo was built with. A deadline that passes while
        // the demo is running keeps overdue as false, and one that falls exactly on now is not
        // overdue.
        event["overdue"] = due < t;
        // modName is a plain C string, so it is wrapped to compare the text and not the pointer.
        // For a forum the name set by event() is replaced with one that says the posting period
        // closes.
        if (QLatin1String(activity.modName) == u"forum") {
            event["activitystr"] = "讨论截止";
            event["name"] = s(name + QStringLiteral(" 发帖截止"));
        }
        _site.events.append(event);
    }

    for (const Activity& activity : activities) {
        if (QLatin1String(activity.modName) != u"assign") {
            continue;
        }
        Json assignment
            = FakeMoodleSite::assignment(activity.instance, activity.cmid, activity.courseId, activity.name);
        for (const Json& event : _site.events) {
            // Both tests matter, since an instance number identifies an activity only within its
            // module type. Where an assignment has several events, the last one in the list wins:
            // instance 36 has events at 3 days 4 hours and at 12 days, and ends up due in 12 days.
            if (event.value("instance", qint64(0)) == activity.instance && event.value("modulename", "") == "assign") {
                assignment["duedate"] = event.value("timesort", qint64(0));
            }
        }
        assignment["intro"]
            = s(QStringLiteral("<p>%1：按要求完成后以 PDF 提交，不超过 5 个文件。</p>").arg(activity.name));
        _site.assignments.append(assignment);
    }
    // The state of an assignment nobody has handed in yet, parsed once and then copied for each
    // assignment. The 31 in it is only the template's value, as the loop below overwrites it.
    const Json newSubmission = Json::parse(R"({
      "gradingsummary": null,
      "lastattempt": {
        "submission": {"id": 0, "userid": 2048, "attemptnumber": 0, "timecreated": 0, "timemodified": 0,
          "status": "new", "groupid": 0, "assignment": 31, "latest": 1, "plugins": [
            {"type": "file", "name": "文件提交", "fileareas": [{"area": "submission_files", "files": []}]},
            {"type": "comments", "name": "提交评论"}]},
        "submissiongroupmemberswhoneedtosubmit": [], "submissionsenabled": true, "locked": false,
        "graded": false, "canedit": true, "caneditowner": true, "cansubmit": true, "extensionduedate": null,
        "timelimit": 0, "blindmarking": false, "gradingstatus": "notgraded", "usergroups": []},
      "warnings": []})");
    for (const Json& assignment : _site.assignments) {
        // A copy for each assignment, so that setting the number below does not alter the
        // template.
        Json status = newSubmission;
        status["lastattempt"]["submission"]["assignment"] = assignment.value("id", qint64(0));
        _site.submissionStatus.insert(assignment.value("id", qint64(0)), status);
    }

    // The forum ids 41 and 45 are the instance numbers from the activities table, and they are
    // also the keys under which the discussions are stored below.
    _site.forums = {
        Json { { "id", 41 }, { "course", 101 }, { "type", "general" }, { "name", "课程答疑区" }, { "cmid", 401 },
            { "intro", "<p>关于课程内容和实验的问题请在此提问。</p>" }, { "introformat", 1 } },
        Json { { "id", 45 }, { "course", 102 }, { "type", "news" }, { "name", "课程通知" }, { "cmid", 411 },
            { "intro", "<p>老师发布的通知。</p>" }, { "introformat", 1 } },
    };
    // Two days before now. Posts and replies are dated as offsets from this moment, up to a little
    // over an hour later, so they stay in the past.
    const qint64 posted = t - 2 * 24 * 3600;
    // Takes two ids: the first belongs to the entry itself, while discussionId is the key its
    // posts are stored under, 601 and 201 for the first one. The replies value is not counted from
    // the posts, so it has to be kept one below their number: discussion 201 has three posts and
    // gives 2.
    const auto discussion = [&](qint64 id, qint64 discussionId, const QString& subject, const QString& message,
                                const QString& author, int replies, bool pinned) {
        return Json { { "id", id }, { "name", s(subject) }, { "groupid", -1 }, { "timemodified", posted + 3600 },
            { "usermodified", 5 }, { "timestart", 0 }, { "timeend", 0 }, { "discussion", discussionId },
            { "parent", 0 }, { "userid", 5 }, { "created", posted }, { "modified", posted + 3600 }, { "mailed", 0 },
            { "subject", s(subject) }, { "message", s(message) }, { "messageformat", 1 }, { "messagetrust", 0 },
            { "attachment", false }, { "totalscore", 0 }, { "mailnow", 0 }, { "userfullname", s(author) },
            { "usermodifiedfullname", s(author) }, { "userpictureurl", "" }, { "usermodifiedpictureurl", "" },
            { "numreplies", replies }, { "numunread", 0 }, { "pinned", pinned }, { "locked", false },
            { "starred", false }, { "canreply", true }, { "canlock", false }, { "canfavourite", true } };
    };
    _site.forumDiscussions.insert(41,
        Json::array({ discussion(601, 201, QStringLiteral("实验一的提交格式"),
                          QStringLiteral("<p>报告请用 PDF，代码打包为 zip。</p>"), QStringLiteral("王家明"), 2, true),
            discussion(602, 202, QStringLiteral("链表删除结点的边界情况"),
                QStringLiteral("<p>删除头结点时要注意什么？</p>"), QStringLiteral("林同学"), 1, false) }));
    _site.forumDiscussions.insert(45,
        Json::array({ discussion(611, 211, QStringLiteral("下周二改到 T2-301 上课"),
            QStringLiteral("<p>教室临时调整一次。</p>"), QStringLiteral("李秀芬"), 0, true) }));
    const auto post = [&](qint64 id, const QString& subject, const QString& message, const QString& author,
                          qint64 created) {
        return Json { { "id", id }, { "subject", s(subject) }, { "message", s(message) },
            { "author", Json { { "fullname", s(author) } } }, { "timecreated", created }, { "isprivatereply", false } };
    };
    // The opening post comes first and repeats the subject and text of its discussion, and the
    // replies follow in order of time.
    _site.discussionPosts.insert(201,
        Json::array({ post(7001, QStringLiteral("实验一的提交格式"),
                          QStringLiteral("<p>报告请用 PDF，代码打包为 zip。</p>"), QStringLiteral("王家明"), posted),
            post(7002, QStringLiteral("回复：实验一的提交格式"), QStringLiteral("<p>截图可以放在报告里吗？</p>"),
                _student.name, posted + 1800),
            post(7003, QStringLiteral("回复：实验一的提交格式"), QStringLiteral("<p>可以。</p>"),
                QStringLiteral("王家明"), posted + 3600) }));
    _site.discussionPosts.insert(202,
        Json::array({ post(7011, QStringLiteral("链表删除结点的边界情况"),
                          QStringLiteral("<p>删除头结点时要注意什么？</p>"), QStringLiteral("林同学"), posted + 600),
            post(7012, QStringLiteral("回复：链表删除结点的边界情况"),
                QStringLiteral("<p>记得更新头指针，空表单独处理。</p>"), QStringLiteral("王家明"), posted + 4000) }));
    _site.discussionPosts.insert(211,
        Json::array({ post(7021, QStringLiteral("下周二改到 T2-301 上课"), QStringLiteral("<p>教室临时调整一次。</p>"),
            QStringLiteral("李秀芬"), posted) }));
}

void DemoCampus::_fillCampusSystems(Instant now)
{
    _campus.setAccount(_student.userName, _student.password);

    // The semester's weekly meetings, plus one in the next hour on the campus clock, or tomorrow
    // morning when the campus evening is late, so the next class is always today or tomorrow.
    const CampusDateTime campusNow = toOrvuCampusClock(now);
    // From 21:00 on, the next full hour would be 22:00 or later, so the class moves to 8:00 the
    // next day. weekday() % 7 + 1 steps to that day and wraps the week: Monday 1 becomes 2, Sunday
    // 7 becomes 1.
    const bool lateEvening = campusNow.hour() >= 21;
    const int extraWeekday = lateEvening ? campusNow.weekday() % 7 + 1 : campusNow.weekday();
    // Examples: at 14:20 the class is 15:00-15:50, at 20:10 it is 21:00-21:50, and at 3:00 it is
    // 8:00-8:50, as max() allows no start before 8.
    const int extraStart = lateEvening ? 8 : std::max(campusNow.hour() + 1, 8);
    QString tableRows;
    const QList<DemoCourse>& courses = demoCourses();
    for (qsizetype i = 0; i < courses.size(); ++i) {
        const DemoCourse& course = courses[i];
        // Copies, because the course table is shared and constant. Meeting and room are appended
        // together below, which keeps the two lists the same length.
        QStringList meetings = course.meetings;
        QStringList rooms = course.rooms;
        if (i == 0) {
            meetings.append(
                QStringLiteral("%1 %2:00-%3:50").arg(weekdayName(extraWeekday)).arg(extraStart).arg(extraStart));
            rooms.append(QStringLiteral("T3-305"));
        }
        // One row with the nine columns of the heading below: section, category, code, title,
        // teacher, time, room, units and an empty remark. The section number is 1001 plus the
        // index. Meetings and rooms are joined with the same <br>, so line n of one cell belongs
        // to line n of the other.
        tableRows
            += QStringLiteral("<tr><th>%1</th><td>%2</td><td>%3</td><td>%4</td><td>%5</td><td>%6</td>"
                              "<td>%7</td><td>3</td><td></td></tr>\n")
                   .arg(1001 + i)
                   .arg(i == 2 ? QStringLiteral("General Education") : QStringLiteral("Major Required"),
                       QString::fromLatin1(course.code), htmlEscaped(course.name), htmlEscaped(course.teacherEnglish),
                       meetings.join(QStringLiteral("<br>")), rooms.join(QStringLiteral("<br>")));
    }
    // The percent sign in width="100%" stays as it is, because arg() treats only a percent sign
    // followed by a digit as a marker. Keep that in mind when editing the markup. The rows go in
    // as finished HTML, with their text values already escaped in the loop above.
    const QString timetable = QStringLiteral(
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>My Timetable</title></head><body>\n"
        "<div class=\"student-info\">\n"
        "<p class=\"studentid\">Student ID: <span>%1</span></p>\n"
        "<p class=\"name\">Name: <span>%2</span></p>\n"
        "<p class=\"programme\">Programme: <span>Computer Science</span></p>\n"
        "<p class=\"year\">Year: <span>2</span></p>\n</div>\n"
        "<form action=\"/mis/student/tts/timetable_min.do\" method=\"post\">"
        "<select id=\"semesterList\" name=\"semester\">"
        "<option value=\"\">-- Please select --</option>"
        "<option value=\"2026-27-1\">2026-27 Semester 1</option>"
        "<option value=\"2026-27-2\" selected=\"selected\">2026-27 Semester 2</option>"
        "</select></form>\n"
        "<table class=\"tablestyle-2\" width=\"100%\">\n"
        "<tr><th colspan=\"9\">Semester timetable</th></tr>\n"
        "<tr class=\"heading\"><th>Section</th><th>Category</th><th>Course Code</th><th>Course Title</th>"
        "<th>Teacher</th><th>Time</th><th>Room</th><th>Units</th><th>Remark</th></tr>\n%3"
        "</table></body></html>")
                                  .arg(_student.userName, _student.romanName, tableRows);
    _timetableHtml = timetable.toUtf8();
    _campus.setTimetableHtml(_timetableHtml);

    // The final exams, two to three weeks ahead.
    const QDate today = campusNow.date();
    // Dates count from the campus date, not from that of the machine running the demo. If today is
    // 2027-03-01 there, the exams fall on 2027-03-16, 2027-03-18 and 2027-03-21. Codes and titles
    // are written out here and have to match demoCourses().
    const QString exams = QStringLiteral(
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Examination Timetable</title></head>"
        "<body><h2>Final Examination Timetable</h2><table border=\"1\" class=\"exam\">"
        "<tr><td colspan=\"7\"><b>Semester 2, 2026-27 Final Examination Timetable</b></td></tr>"
        "<tr><th>Course Code</th><th>Course Title</th><th>Exam Date</th><th>Exam Time</th><th>Venue</th>"
        "<th>Seat No.</th><th>Remarks</th></tr>"
        "<tr><td>COMP2012</td><td>数据结构</td><td>%1</td><td>9:30-11:30</td><td>Gym "
        "Hall</td><td>A12</td><td></td></tr>"
        "<tr><td>MATH2003</td><td>线性代数</td><td>%2</td><td>14:30-16:30</td><td>T1-101</td><td>37</td>"
        "<td>可携带计算器</td></tr>"
        "<tr><td>GEST1010</td><td>大学写作</td><td>%3</td><td>10:00-12:00</td><td>T5-101</td><td>8</td>"
        "<td>Open book</td></tr>"
        "<tr><td colspan=\"7\">* Students must arrive 15 minutes before the examination starts.</td></tr>"
        "</table></body></html>")
                              .arg(today.addDays(15).toString(Qt::ISODate), today.addDays(17).toString(Qt::ISODate),
                                  today.addDays(20).toString(Qt::ISODate));
    _examPageHtml = exams.toUtf8();
    _campus.setExamPageHtml(_examPageHtml);

    // The icon field holds only the photo's path. The picture itself is handed over separately by
    // setPhoto() below.
    _campus.setAccountData(Json { { "userid", 20461 }, { "username", s(_student.name) }, { "jobs", "本科生" },
        { "subcompanyname", "理工学院" }, { "deptname", "计算机科学与技术" }, { "dormitory", "东区 7 栋 512" },
        { "icon", s(QString::fromLatin1(test::FakeCampusSystems::kPhotoPath) + QStringLiteral("?fileid=20461")) } });
    _campus.setResourceCard(
        Json { { "status", "1" }, { "data", Json { { "xb", "女" }, { "xy", "理工学院" }, { "pycc", "本科" } } } });
    _campus.setPhoto(avatarPng(), "image/png");
}

void DemoCampus::_fillPortalPages()
{
    // The portal's home, and the leave-application form the home tab's 请假申请 opens.
    test::FakeHttpServer& server = _campus.server();
    const QString portal = QString::fromLatin1(test::FakeCampusSystems::kPortalHost);
    // Name and number are escaped here because simplePage() inserts the body unchanged. The
    // faculty, department and degree line repeats the values given to setAccountData(), so the two
    // should be edited together.
    const QByteArray home = simplePage(QStringLiteral("统一门户"),
        QStringLiteral(
            "<section><p>欢迎你，<strong>%1</strong>（%2）</p><p>理工学院 · 计算机科学与技术 · 本科生</p></section>"
            "<section><h2>常用服务</h2><ul>"
            "<li><a "
            "href=\"/spa/workflow/static4form/index.html#/main/workflow/req?iscreate=1&amp;workflowid=57\">请假申请</"
            "a></li>"
            "<li><a href=\"#notices\">通知公告</a></li>"
            "<li><a href=\"https://www.campus.test/\">学校主页</a></li></ul></section>"
            "<section id=\"notices\"><h2>通知公告</h2><ul>"
            "<li>关于本学期期末考试安排的通知</li><li>东区宿舍热水检修通知</li></ul></section>")
            .arg(htmlEscaped(_student.name), htmlEscaped(_student.userName)),
        QStringLiteral("/wui/index.html"));
    server.hostRoute(portal, "GET", QStringLiteral("/wui/index.html"), FakeResponse::html(home));
    // The fields sit in no form element and there is no button, so the page can be filled in but
    // sends nothing.
    const QByteArray leave = simplePage(QStringLiteral("请假申请"),
        QStringLiteral("<section><p>申请人：%1（%2）</p>"
                       "<p><label>请假类型：<select><option>事假</option><option>病假</option></select></label></p>"
                       "<p><label>开始日期：<input type=\"date\"></label></p>"
                       "<p><label>结束日期：<input type=\"date\"></label></p>"
                       "<p><label>事由：<br><textarea rows=\"4\" cols=\"40\"></textarea></label></p>"
                       "<p>演示环境不接受提交。</p></section>")
            .arg(htmlEscaped(_student.name), htmlEscaped(_student.userName)),
        QStringLiteral("/wui/index.html"));
    // The home page links here with a long part after the # sign. Browsers keep that part to
    // themselves, so the route names just the path.
    server.hostRoute(portal, "GET", QStringLiteral("/spa/workflow/static4form/index.html"), FakeResponse::html(leave));
}

void DemoCampus::_fillPublicSite()
{
    // The pages the home tab's 官方地图 and 公开目录 and the sign-in's privacy link open.
    const QString host = QString::fromLatin1(kPublicSiteHost);
    const QString home = QStringLiteral("/");
    const struct {
        // Serves as the route and is also written as a link in the first page's list, so a changed
        // path needs the same change there.
        const char* path;
        QString title;
        // Finished HTML, which simplePage() inserts without escaping.
        QString body;
    } pages[] = {
        { "/", QStringLiteral("澄川联合学院"),
            QStringLiteral("<section><ul><li><a href=\"/campus_life/Campus_Map.htm\">校园地图</a></li>"
                           "<li><a href=\"/en/about_us/contact_us.htm\">公开目录</a></li>"
                           "<li><a href=\"/privacy/\">隐私政策</a></li></ul></section>") },
        { "/privacy/", QStringLiteral("隐私政策"),
            QStringLiteral(
                "<section><p>"
                "澄川联合学院重视你的个人信息。本政策说明我们在提供校园网络服务时收集哪些信息、如何使用和保护这些信息。"
                "</p></section>"
                "<section><h2>我们收集的信息</h2><ul><li>学号、姓名及所属院系，用于身份认证；</li>"
                "<li>课程、成绩与考试安排，用于向你展示学业信息；</li><li>设备与访问日志，用于保障系统安全。</li></"
                "ul></section>"
                "<section><h2>信息的使用与共享</h2><p>信息仅用于教学与校园服务，除法律法规要求外，不会向第三方提供。</"
                "p></section>"
                "<section><h2>你的权利</h2><p>你可以查询、更正你的个人信息，或联系信息技术服务中心：it@campus.test。</"
                "p></section>") },
        { "/campus_life/Campus_Map.htm", QStringLiteral("校园地图"),
            QStringLiteral("<section><ul><li>东区：学生宿舍 1–8 栋、东区食堂</li><li>教学区：T1–T5 教学楼、图书馆</li>"
                           "<li>西区：体育馆、运动场、行政楼</li></ul></section>") },
        { "/en/about_us/contact_us.htm", QStringLiteral("公开目录"),
            QStringLiteral("<section><ul><li>教务处：0756-3620001 · registry@campus.test</li>"
                           "<li>学生事务处：0756-3620002 · sao@campus.test</li>"
                           "<li>信息技术服务中心：0756-3620003 · it@campus.test</li>"
                           "<li>校园保安（24 小时）：0756-3620110</li></ul></section>") },
    };
    for (const auto& page : pages) {
        // Each page is registered for the public host only, and its title bar leads back to the
        // first entry, "/".
        _publicSite.hostRoute(
            host, "GET", QString::fromLatin1(page.path), FakeResponse::html(simplePage(page.title, page.body, home)));
    }
}

void DemoCampus::_fillMakers()
{
    // The makers' service answers enrolment, heartbeats, deletion and the assistant's quota,
    // capabilities, snapshots and study documents on its own. The public campus directory: the
    // schools of the demo's courses, an institute and two offices, with the courses' teachers.
    const auto organization
        = [](const char* id, const char* category, const QString& nameCn, const char* nameEn, const QString& shortName,
              const QString& unit, const QString& office, const char* phone, const char* email, QStringList duties) {
              // Json::array() makes these empty lists. A default Json would be null and would
              // reach the client as null instead of [].
              Json phones = Json::array();
              Json emails = Json::array();
              // Looks at the first character, so an empty string adds no entry. The institute has
              // no phone number and gets an empty list rather than a list with one blank number.
              if (*phone) {
                  phones.push_back(phone);
              }
              if (*email) {
                  emails.push_back(email);
              }
              Json responsibilities = Json::array();
              for (const QString& duty : duties) {
                  responsibilities.push_back(s(duty));
              }
              // teacher_unit is the tie to the teachers: it holds the same text as a teacher's
              // unit_names. The institute and the two offices pass an empty unit, as no teacher
              // here belongs to them.
              return Json { { "id", id }, { "category", category }, { "name_cn", s(nameCn) }, { "name_en", nameEn },
                  { "short_name", s(shortName) }, { "website_url", std::string("https://www.campus.test/") + id },
                  { "teacher_unit", s(unit) }, { "office", s(office) }, { "phones", phones }, { "emails", emails },
                  { "responsibilities", responsibilities }, { "contacts", Json::array() }, { "staff", Json::array() } };
          };
    const auto teacher = [](const QString& name, const QString& english, const QString& email, const QString& title,
                             const QString& unit) {
        return Json { { "name", s(name) }, { "name_en", s(english) }, { "email", s(email) }, { "title", s(title) },
            { "position", "" }, { "unit_names", Json::array({ s(unit) }) }, { "match_type", "candidate" },
            { "source_updated_at", "2026-09-01T00:00:00Z" } };
    };
    // Shared by the organizations and the teachers, so that the unit text on both sides is the
    // same.
    const QString science = QStringLiteral("理工学院");
    const QString humanities = QStringLiteral("人文学院");
    _makers.directoryOrganizations = { { "organizations",
        Json::array({ organization("college-sci", "college", science, "School of Science and Engineering",
                          QStringLiteral("理工"), science, QStringLiteral("T3 教学楼 201"), "0755-8801 2301",
                          "sse@campus.test", { QStringLiteral("本科教学"), QStringLiteral("实验室管理") }),
            organization("college-hum", "college", humanities, "School of Humanities", QStringLiteral("人文"),
                humanities, QStringLiteral("T5 教学楼 105"), "0755-8801 2501", "hum@campus.test",
                { QStringLiteral("通识写作课程") }),
            organization("institute-ias", "research_institute", QStringLiteral("高等研究院"),
                "Institute for Advanced Study", QStringLiteral("高研"), QString(), QStringLiteral("图书馆 8 楼"), "",
                "ias@campus.test", {}),
            organization("admin-registry", "administration", QStringLiteral("教务处"), "Registry",
                QStringLiteral("教务"), QString(), QStringLiteral("行政楼 A201"), "0755-8801 1201",
                "registry@campus.test", { QStringLiteral("选课与成绩"), QStringLiteral("学籍管理") }),
            organization("admin-students", "administration", QStringLiteral("学生处"), "Student Affairs",
                QStringLiteral("学生"), QString(), QStringLiteral("行政楼 B102"), "0755-8801 1102",
                "students@campus.test", { QStringLiteral("奖助学金"), QStringLiteral("宿舍管理") }) }) } };
    // The names are the teachers of demoCourses(), and their order is the order of the review
    // lists below, which are matched by position.
    _makers.directoryTeachers = {
        teacher(QStringLiteral("王家明"), QStringLiteral("WONG Ka Ming"), QStringLiteral("kmwong@campus.test"),
            QStringLiteral("副教授"), science),
        teacher(QStringLiteral("李秀芬"), QStringLiteral("LEE Sau Fan"), QStringLiteral("sflee@campus.test"),
            QStringLiteral("副教授"), science),
        teacher(QStringLiteral("张慧"), QStringLiteral("ZHANG Hui"), QStringLiteral("huizhang@campus.test"),
            QStringLiteral("教授"), humanities),
    };
    // Other students' reviews of each teacher, under the key the application derives.
    const auto review = [](const char* id, int overall, int engagement, const QString& comment, const char* code,
                            const QString& course, const char* updated) {
        // Each review carries one course as evidence, from the first semester of 2026-27, the one
        // before the semester selected on the timetable page. Three of the ratings are the same in
        // all reviews; the overall rating and the engagement vary.
        return Json { { "id", id }, { "overall_rating", overall }, { "teaching_engagement", engagement },
            { "grading_generosity", 3 }, { "attendance_frequency", 2 }, { "course_workload", 3 },
            { "comment", s(comment) }, { "course_linked", true },
            { "course_evidence",
                Json::array({ { { "course_code", code }, { "course_name", s(course) }, { "semester_id", "2026-27-1" },
                    { "semester_name", "2026-27 第一学期" } } }) },
            { "moderation_status", "visible" }, { "hidden_reason", "" }, { "version", 1 }, { "updated_at", updated } };
    };
    // The outer position is the teacher's index in directoryTeachers: the first list, with two
    // reviews, belongs to 王家明.
    const QList<QList<Json>> reviewsOfTeachers = {
        { review("rev_demo1", 5, 5, QStringLiteral("讲得清楚，实验指导很细。"), "COMP2012", QStringLiteral("数据结构"),
              "2026-12-20T08:00:00Z"),
            review("rev_demo2", 4, 4, QStringLiteral("作业量偏大，但收获多。"), "COMP2012", QStringLiteral("数据结构"),
                "2026-12-12T10:30:00Z") },
        { review("rev_demo3", 4, 3, QStringLiteral("板书工整，习题课有用。"), "MATH2003", QStringLiteral("线性代数"),
            "2026-12-18T06:15:00Z") },
        { review("rev_demo4", 5, 4, QStringLiteral("批改认真，每篇都有评语。"), "GEST1010", QStringLiteral("大学写作"),
            "2026-12-22T02:45:00Z") },
    };
    // Stops at the shorter of the two lists, so a teacher added without reviews simply has none.
    for (qsizetype i = 0; i < _makers.directoryTeachers.size() && i < reviewsOfTeachers.size(); ++i) {
        // The key comes from the application's own profile class, not from a copy of its rule, so
        // reviews are still found if that rule changes. Teachers with equal keys would share one
        // entry, and the later one would replace the earlier.
        const QString key = OfficialTeacherProfile::fromJson(_makers.directoryTeachers.at(i)).reviewKey();
        _makers.reviews[key] = reviewsOfTeachers.at(i);
    }
}

} // namespace orvu::demo
