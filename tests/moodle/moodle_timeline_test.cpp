/*
 * Checks how the client turns calendar pages into one timeline, and how it reads course lists,
 * contents and teachers. The page tests call the decoder directly with raw bytes; the fixture
 * tests queue answers on the fake site, let the client page through them and then read the cursors
 * from the site's call log. Paging depends on the limit of 50, the "canloadmore" flag and a cursor
 * that has to grow, with a cap on the number of pages. Merged events are deduplicated by id and
 * sorted by time.
 */
#include "moodle/moodle_test_support.h"

#include "models/moodle/moodle_json.h"

namespace orvu::test {
namespace {

using MoodleTimelineTest = MoodleSiteTest;

constexpr qint64 kMonday = 1767225600; // 2026-01-01T00:00:00Z

// Derives the varying values from the id so that events are easy to tell apart: id 3 is named 作业3
// and passes 303 and 503 as its last two numbers. The course is the same for all.
Json eventWith(qint64 id, qint64 timeSort)
{
    return FakeMoodleSite::event(id, QStringLiteral("作业%1").arg(id), QStringLiteral("assign"), timeSort, 7,
        QStringLiteral("数据结构"), 300 + id, 500 + id);
}

// Builds an answer whose "lastid" is whatever the caller says, even if it contradicts the events,
// which lets tests shape the cursor freely. Without canLoadMore the key is left out entirely,
// which is not the same as sending false.
Json page(const QList<Json>& events, qint64 lastId, std::optional<bool> canLoadMore = std::nullopt)
{
    Json list = Json::array();
    for (const Json& e : events) {
        list.push_back(e);
    }
    // front() must not be called on an empty list, so an empty page gets a "firstid" of 0.
    Json answer { { "events", list }, { "firstid", events.isEmpty() ? 0 : events.front()["id"].get<qint64>() },
        { "lastid", lastId } };
    if (canLoadMore) {
        answer["canloadmore"] = *canLoadMore;
    }
    return answer;
}

// Lists the "aftereventid" of each timeline call in call order. The list shows the number of pages
// fetched and where each one started.
QList<qint64> cursorsOf(const FakeMoodleSite& site)
{
    QList<qint64> cursors;
    for (const FakeWsCall& call : site.calls(QStringLiteral("core_calendar_get_action_events_by_timesort"))) {
        cursors.append(call.intArgument("aftereventid"));
    }
    return cursors;
}

// A page's records are read straight from the parsed answer: every variant a site may send must
// give the records the whole tree gives.
TEST(MoodleTimelinePage, GivesTheRecordsOfTheWholeAnswer)
{
    Json full = eventWith(1, kMonday);
    Json courseAsText = eventWith(2, kMonday);
    courseAsText["course"] = "  线性代数 ";
    courseAsText["courseid"] = "12";
    // Holds few of the usual keys: the id is text, the time has a fraction, and name, description
    // and instance come under alternative keys.
    Json sparse { { "id", "3" }, { "eventname", "无名" }, { "timedue", 1767225600.5 },
        { "formatteddescription", "<p>a&nbsp;b</p>" }, { "activityinstance", 9 } };
    // A "timesort" of 0 beside a non-zero "timecreated", with no action object to take a link
    // from.
    Json noAction = eventWith(4, 0);
    noAction.erase("action");
    noAction["timecreated"] = kMonday;
    // Known keys with unexpected kinds of value: an array for the course, null for the action,
    // text for the flag and an object for the title. The decoder must step over nested values
    // without losing its place in the event.
    Json oddKinds = eventWith(5, kMonday);
    oddKinds["course"] = Json::array({ Json { { "fullname", "x" } } });
    oddKinds["action"] = nullptr;
    oddKinds["overdue"] = "true";
    oddKinds["title"] = Json { { "nested", 1 } };
    const QList<Json> events { full, courseAsText, sparse, noAction, oddKinds };
    // The edits below match compact JSON with no space after the colon. Had the first one found
    // nothing, the check for id 11 further down would fail.
    QByteArray text = dumpJson(page(events, 5, true));
    // A repeated key: first place, last value; and things other than events in the list.
    text.replace("\"id\":1,", "\"id\":1,\"activityname\":\"旧\",\"id\":11,");
    // The 7 and the null are no objects, so they must give no record and must not shift the events
    // after them.
    text.replace("\"events\":[", "\"events\":[7,null,");
    // The same page in three forms: plain, wrapped in "data", and with a number too large for 64
    // bits.
    const QByteArray bodies[] = {
        text,
        "{\"data\":" + text + ",\"warnings\":[]}",
        // Only nlohmann's reader takes a number past 64 bits: the records come from its tree.
        QByteArray(text).replace("\"timeduration\":0", "\"timeduration\":123456789012345678901234"),
    };
    for (const QByteArray& body : bodies) {
        const std::string where = body.left(40).toStdString();
        // The reference result comes from parsing the whole body and converting each event from
        // that tree, so the test compares two ways of reading and not hand-written values.
        const Json whole = Json::parse(body.begin(), body.end());
        const bool underData = whole.contains("data");
        const Json& top = underData ? whole["data"] : whole;
        const TimelinePage read = MoodleApiClient::_decodeTimelinePage(body, QStringLiteral("f"));
        // The list holds pointers to events, not copies, so the parsed tree has to stay alive
        // until the loop is done.
        const std::vector<const Json*> expected = MoodleJson::objectsOf(top, "events");
        ASSERT_EQ(read.events.size(), qsizetype(expected.size())) << where;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(read.events[qsizetype(i)], TimelineItem::fromMoodleJson(*expected[i])) << where << " event " << i;
        }
        // The first event carries ids 1 and 11; the later one counts, and the earlier name 旧 must
        // not surface.
        EXPECT_EQ(read.events.front().id, 11) << where;
        EXPECT_EQ(read.events.front().name, QStringLiteral("作业1")) << where;
        // The page's own members are read where the events are not: at the top.
        EXPECT_EQ(read.lastId, underData ? 0 : 5) << where;
        // In the wrapped body both members sit below "data", so the page reports 0 and false
        // although the inner object says 5 and true.
        EXPECT_EQ(read.canLoadMore, !underData) << where;
    }
}

// What is no page is refused with the errors of every web-service call.
TEST(MoodleTimelinePage, RefusesWhatIsNoPage)
{
    // The rows are an exception reported by the site, an array, a bare string, a trailing comma
    // and an empty body. Only the first has an error code; the bare string's message names the
    // called function, here f.
    const struct {
        QByteArray body;
        QString message;
        QString errorCode;
    } cases[] = {
        { R"({"exception":"moodle_exception","errorcode":"invalidtoken","message":"无效的令牌"})",
            QStringLiteral("无效的令牌"), QStringLiteral("invalidtoken") },
        { "[]", QStringLiteral("接口返回格式异常，预期对象。"), {} },
        { R"("text")", QStringLiteral("接口 f 返回格式异常。"), {} },
        { R"({"events":[{"id":1,}]})", QStringLiteral("服务端返回了不可解析的 JSON。"), {} },
        { "", QStringLiteral("服务端返回了不可解析的 JSON。"), {} },
    };
    for (const auto& c : cases) {
        try {
            (void)MoodleApiClient::_decodeTimelinePage(c.body, QStringLiteral("f"));
            // Reached only if decoding returned normally, which is a failure for each of these
            // bodies.
            ADD_FAILURE() << c.body.toStdString() << ": no error";
        } catch (const MoodleApiException& error) {
            EXPECT_EQ(error.message(), c.message) << c.body.toStdString();
            EXPECT_EQ(error.errorCode(), c.errorCode) << c.body.toStdString();
        }
    }
}

TEST_F(MoodleTimelineTest, ReadsEveryPageWithAdvancingCursors)
{
    // Ids and times rise together, so the sorted result is also in id order and its ends can be
    // checked by id.
    for (qint64 id = 1; id <= 120; ++id) {
        site.events.append(eventWith(id, kMonday + id * 3600));
    }
    const QList<TimelineItem> items = await(client->fetchAllTimeline(token));
    ASSERT_EQ(items.size(), 120);
    EXPECT_EQ(items.front().id, 1);
    EXPECT_EQ(items.back().id, 120);
    // 120 events make pages of 50, 50 and 20. The cursor moves from 0 to 50 to 100, and the short
    // third page ends the run.
    EXPECT_EQ(cursorsOf(site), (QList<qint64> { 0, 50, 100 }));
    const FakeWsCall first = site.calls().front();
    // The whole field list is compared, order included. The first three fields come before the
    // function's own arguments, which is what other tests skip with mid(3).
    const QList<std::pair<QString, QString>> expected {
        { QStringLiteral("wstoken"), token },
        { QStringLiteral("moodlewsrestformat"), QStringLiteral("json") },
        { QStringLiteral("wsfunction"), QStringLiteral("core_calendar_get_action_events_by_timesort") },
        { QStringLiteral("timesortfrom"), QStringLiteral("0") },
        { QStringLiteral("timesortto"), QStringLiteral("4102444800") },
        { QStringLiteral("limitnum"), QStringLiteral("50") },
        { QStringLiteral("aftereventid"), QStringLiteral("0") },
    };
    EXPECT_EQ(first.fields, expected);
}

TEST_F(MoodleTimelineTest, PagingStopsAsTheCursorRulesSay)
{
    const QString fn = QStringLiteral("core_calendar_get_action_events_by_timesort");
    // Shared by the cases below, which cut pages of different lengths from it.
    QList<Json> fifty;
    for (qint64 id = 1; id <= 50; ++id) {
        fifty.append(eventWith(id, kMonday + id));
    }

    // A full page without "canloadmore" goes on from its last id; 49 events end it.
    site.enqueueAnswer(fn, FakeResponse::json(page(fifty, 50, false)));
    site.enqueueAnswer(fn, FakeResponse::json(page(fifty.mid(0, 49), 49, false)));
    // The flag is false on both pages, yet the full first page leads to a second request. The 49
    // events of that page repeat known ids, so the total stays at 50.
    EXPECT_EQ(await(client->fetchAllTimeline(token)).size(), 50);
    EXPECT_EQ(cursorsOf(site), (QList<qint64> { 0, 50 }));

    // "canloadmore" keeps a short page going; an empty page ends.
    site.clearLog();
    site.enqueueAnswer(fn, FakeResponse::json(page(fifty.mid(0, 10), 10, true)));
    // The empty page ends the run; it adds no events, so the ten from the first page remain.
    site.enqueueAnswer(fn, FakeResponse::json(page({}, 0)));
    EXPECT_EQ(await(client->fetchAllTimeline(token)).size(), 10);
    EXPECT_EQ(cursorsOf(site), (QList<qint64> { 0, 10 }));

    // No "lastid" and "lasteventid": the largest id of the page is the cursor...
    site.clearLog();
    // Both id members are made useless, one removed and one 0, so the cursor has to come from the
    // events, whose largest id is 20.
    Json noIds = page(fifty.mid(0, 20), 0, true);
    noIds.erase("lastid");
    noIds["lasteventid"] = 0;
    site.enqueueAnswer(fn, FakeResponse::json(noIds));
    site.enqueueAnswer(fn, FakeResponse::json(page({}, 0)));
    await(client->fetchAllTimeline(token));
    EXPECT_EQ(cursorsOf(site), (QList<qint64> { 0, 20 }));

    // ...and when that does not pass the cursor either, paging ends.
    site.clearLog();
    site.enqueueAnswer(fn, FakeResponse::json(page(fifty, 50, true)));
    // The cursor is at 50, while this page offers a "lastid" of 3 and a largest id of 10. Going on
    // would request the same events again, so the client stops although the flag is true.
    site.enqueueAnswer(fn, FakeResponse::json(page(fifty.mid(0, 10), 3, true)));
    EXPECT_EQ(await(client->fetchAllTimeline(token)).size(), 50);
    EXPECT_EQ(cursorsOf(site), (QList<qint64> { 0, 50 }));

    // "lasteventid" stands in for a zero "lastid".
    site.clearLog();
    Json byEventId = page(fifty.mid(0, 5), 0, true);
    // 77 is used as the cursor and not 5, the largest id on the page, so "lasteventid" ranks
    // before the ids of the events.
    byEventId["lasteventid"] = 77;
    site.enqueueAnswer(fn, FakeResponse::json(byEventId));
    site.enqueueAnswer(fn, FakeResponse::json(page({}, 0)));
    await(client->fetchAllTimeline(token));
    EXPECT_EQ(cursorsOf(site), (QList<qint64> { 0, 77 }));
}

TEST_F(MoodleTimelineTest, AtMostFiftyPages)
{
    // A site that always claims more: every page has new ids.
    site.setHandler(QStringLiteral("core_calendar_get_action_events_by_timesort"), [](const FakeWsCall& call) {
        // Each answer holds one event just past the cursor, so the cursor grows and the flag stays
        // true. Neither rule can end the run, which leaves the page limit: 50 calls with one event
        // each.
        const qint64 after = call.intArgument("aftereventid");
        return FakeResponse::json(page({ eventWith(after + 1, kMonday + after) }, after + 1, true));
    });
    const QList<TimelineItem> items = await(client->fetchAllTimeline(token));
    EXPECT_EQ(site.calls().size(), 50);
    EXPECT_EQ(items.size(), 50);
}

TEST_F(MoodleTimelineTest, DropsDuplicatesAndBadIdsAndSortsTimelessLast)
{
    const QString fn = QStringLiteral("core_calendar_get_action_events_by_timesort");
    Json timeless = eventWith(5, 0);
    timeless["timedue"] = kMonday; // the present "timesort" of 0 wins
    // An id of 0 is not valid, and neither is the text below that does not read as a number; both
    // events are dropped.
    Json zeroId = eventWith(0, kMonday);
    Json textId = eventWith(9, kMonday);
    textId["id"] = "abc";
    // Same id as an event on the first page but with a later time and another name, so the result
    // shows which copy was kept.
    Json duplicate = eventWith(3, kMonday + 99);
    duplicate["name"] = "later copy";
    site.enqueueAnswer(fn,
        FakeResponse::json(
            page({ eventWith(3, kMonday + 50), timeless, zeroId, textId, eventWith(4, kMonday + 10) }, 5, true)));
    site.enqueueAnswer(fn, FakeResponse::json(page({ duplicate, eventWith(6, kMonday + 20), Json("junk") }, 6, false)));
    const QList<TimelineItem> items = await(client->fetchAllTimeline(token));
    QList<qint64> ids;
    for (const TimelineItem& item : items) {
        ids.append(item.id);
    }
    // By time after kMonday the order is 4 (+10), 6 (+20) and 3 (+50). Event 5 has no time and
    // goes last.
    EXPECT_EQ(ids, (QList<qint64> { 4, 6, 3, 5 }));
    EXPECT_EQ(items[2].name, QStringLiteral("作业3")) << "the first occurrence wins";
    EXPECT_FALSE(items[3].time.has_value());
}

TEST_F(MoodleTimelineTest, EventsUnderDataAndBadPages)
{
    const QString fn = QStringLiteral("core_calendar_get_action_events_by_timesort");
    // The events are found below "data" as well. With one event and no flag at the top the page
    // counts as the last, so one answer is enough.
    site.enqueueAnswer(
        fn, FakeResponse::json(Json { { "data", Json { { "events", Json::array({ eventWith(8, kMonday) }) } } } }));
    const QList<TimelineItem> items = await(client->fetchAllTimeline(token));
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.front().id, 8);

    // An array in place of an object is an error here, unlike the course calls below, which treat
    // an odd shape as an empty list.
    site.enqueueAnswer(fn, FakeResponse::json(Json::array()));
    const auto error = moodleErrorOf(client->fetchAllTimeline(token));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), QStringLiteral("接口返回格式异常，预期对象。"));
}

using MoodleCoursesTest = MoodleSiteTest;

TEST_F(MoodleCoursesTest, EnrolledRecentContentsAndTeachers)
{
    site.courses = { FakeMoodleSite::course(7, QStringLiteral("数据结构"), QStringLiteral("DS")),
        FakeMoodleSite::course(9, QStringLiteral("操作系统"), QStringLiteral("OS")) };
    site.recentCourses = { FakeMoodleSite::course(9, QStringLiteral("操作系统"), QStringLiteral("OS")) };
    const QList<CourseSummary> courses = await(client->fetchMyCourses(token, 42));
    ASSERT_EQ(courses.size(), 2);
    EXPECT_EQ(courses[1].fullName, QStringLiteral("操作系统"));
    EXPECT_EQ(courses[0].progress, 40);
    // The user id passed by the caller is sent as the last field of the request.
    EXPECT_EQ(site.calls().back().fields.back(), (std::pair { QStringLiteral("userid"), QStringLiteral("42") }));

    const QList<RecentCourse> recent = await(client->fetchRecentCourses(token, 42));
    ASSERT_EQ(recent.size(), 1);
    EXPECT_EQ(site.calls().back().field(QStringLiteral("limit")), QStringLiteral("10"));

    // Both shapes of the course lists, and anything else as empty.
    site.setAnswer(QStringLiteral("core_enrol_get_users_courses"),
        Json { { "courses", Json::array({ FakeMoodleSite::course(3, QStringLiteral("线代"), "LA") }) } });
    EXPECT_EQ(await(client->fetchMyCourses(token, 42)).size(), 1);
    // "courses" holds text and not a list, which gives an empty result and no error.
    site.setAnswer(QStringLiteral("core_course_get_recent_courses"), Json { { "courses", "none" } });
    EXPECT_TRUE(await(client->fetchRecentCourses(token, 42)).isEmpty());

    // The sections arrive as 2 and then 0 with a stray string behind them. The result is ordered
    // by section number, so the unnamed section 0 comes first with its placeholder name, and the
    // string is dropped.
    site.courseContents.insert(7, Json::parse(R"([{"id":2,"section":2,"name":"第二章","modules":[]},
                           {"id":1,"section":0,"name":"","modules":[{"id":44,"name":"作业一","modname":"assign"}]},
                           "junk"])"));
    const QList<CourseContentSection> sections = await(client->fetchCourseContents(7, token));
    ASSERT_EQ(sections.size(), 2);
    EXPECT_EQ(sections[0].name, QStringLiteral("未命名章节"));
    EXPECT_EQ(sections[0].modules.size(), 1);
    EXPECT_EQ(sections[1].sectionNumber, 2);
    site.setAnswer(QStringLiteral("core_course_get_contents"), Json::object());
    EXPECT_TRUE(await(client->fetchCourseContents(7, token)).isEmpty());

    // Builds nine distinct teachers and, after the third, a second 老师2 under another id and a
    // contact with blank names.
    for (int i = 0; i < 9; ++i) {
        site.courseContacts[7].append(
            Json { { "id", i }, { "fullname", QStringLiteral("老师%1").arg(i).toStdString() } });
        if (i == 2) {
            site.courseContacts[7].append(Json { { "id", 99 }, { "fullname", "老师2" } });
            site.courseContacts[7].append(Json { { "id", 98 }, { "fullname", " " }, { "displayname", "" } });
        }
    }
    const QStringList teachers = await(client->fetchCourseTeacherNames(7, token));
    // Names are deduplicated by text and not by id, blank ones are skipped, and the list stops at
    // eight. So 老师0 to 老师7 remain and 老师8 is cut off.
    EXPECT_EQ(teachers.size(), 8);
    EXPECT_EQ(teachers.first(), QStringLiteral("老师0"));
    EXPECT_EQ(teachers.last(), QStringLiteral("老师7"));
    const FakeWsCall byField = site.calls().back();
    EXPECT_EQ(byField.field(QStringLiteral("field")), QStringLiteral("id"));
    EXPECT_EQ(byField.field(QStringLiteral("value")), QStringLiteral("7"));
    // A course that the site does not know gives an empty list, not an error.
    EXPECT_TRUE(await(client->fetchCourseTeacherNames(404, token)).isEmpty());
}

} // namespace
} // namespace orvu::test
