#include "unisys/unisys_test_support.h"

#include "core/exceptions.h"
#include "models/unisys/portal_account_profile.h"
#include "services/net/html_document.h"
#include "services/timetable/exam_timetable_parser.h"

namespace orvu {
namespace {

using test::CampusClientTest;
using test::FakeResponse;
using test::misFailureOf;

const char* kLoginPath = "/auth/pwd/tencent/login";

QByteArray repeated(const QByteArray& part, int times)
{
    QByteArray out;
    out.reserve(part.size() * times);
    for (int i = 0; i < times; ++i) {
        out += part;
    }
    return out;
}

QByteArray nestedDivs(int depth) { return repeated("<div>", depth) + "x" + repeated("</div>", depth); }

// A usable exam table at the bottom of tables nested in one another's cells.
QByteArray examTableNestedIn(int depth)
{
    const QByteArray table = "<table><tr><th>Course Code</th><th>Course Title</th><th>Exam Date</th><th>Exam "
                             "Time</th></tr><tr><td>COMP1001</td><td>Programming</td><td>2026-12-16</td><td>9:30 AM - "
                             "11:30 AM</td></tr></table>";
    return "<html><body>" + repeated("<table><tr><td>layout", depth) + table + repeated("</td></tr></table>", depth)
        + "</body></html>";
}

class HostileAnswers : public CampusClientTest {
protected:
    void openMis()
    {
        test::await(peer.ensureMis(password(), user()));
        server().clearLog();
    }
};

TEST_F(HostileAnswers, PagesNestedTooDeepAreFormatErrorsAndDeepTablesStillRead)
{
    openMis();
    campus.setTimetableHtml(
        "<html><head><title>ORVU MIS</title></head><body>" + nestedDivs(100'000) + "</body></html>");
    EXPECT_EQ(misFailureOf(client.fetchTimetable(password(), user())).message, "MIS 课表解析失败，请稍后重试。");

    campus.setExamPageHtml("<html><body>" + nestedDivs(100'000) + "</body></html>");
    const auto deep = misFailureOf(client.fetchExamTimetable(password(), user()));
    EXPECT_EQ(deep.message, "MIS 考试时间页面解析失败，请稍后重试。");
    EXPECT_TRUE(deep.retryable);

    campus.setExamPageHtml(examTableNestedIn(400));
    const ExamTimetableData exams = test::await(client.fetchExamTimetable(password(), user()));
    ASSERT_EQ(exams.entries.size(), 1);
    EXPECT_EQ(exams.entries.first().courseCode, "COMP1001");
}

TEST_F(HostileAnswers, AnOversizedAnswerIsRefusedWithItsMessage)
{
    server().enqueue("POST", kLoginPath,
        FakeResponse::ok(
            "{\"data\":{\"success\":\"1\",\"pad\":\"" + QByteArray(9 * 1024 * 1024, 'a') + "\"}}", "application/json"));
    EXPECT_EQ(misFailureOf(peer.loginToSso(password(), user())).message, "学校接口返回的数据超过安全大小限制。");
    EXPECT_FALSE(client.ssoUserName().has_value());
}

TEST_F(HostileAnswers, AStrayByteInASignOnAnswerDoesNotFailTheSignOn)
{
    server().enqueue("POST", kLoginPath,
        FakeResponse::ok("{\"data\":{\"success\":\"1\",\"message\":\"ok \xff\xfe\"}}", "application/json"));
    EXPECT_EQ(misFailureOf(peer.loginToSso(password(), user())).message, "<no error>");
    EXPECT_EQ(client.ssoUserName(), std::optional<QString>(user()));
}

TEST_F(HostileAnswers, CookiesWithControlCharactersAreIgnored)
{
    server().enqueue("POST", kLoginPath,
        FakeResponse::json(Json::object({ { "data", { { "success", "1" } } } }))
            .setCookie("crlf=1\rX-Injected: yes; Path=/; Secure")
            .setCookie("nul=a\x01"
                       "b; Path=/; Secure")
            .setCookie("fine=1; Path=/; Secure"));
    test::await(peer.loginToSso(password(), user()));
    QStringList names;
    for (const StoredWebCookie& cookie : client.cookieJar().cookies()) {
        names.append(cookie.name);
    }
    EXPECT_TRUE(names.contains("fine"));
    EXPECT_FALSE(names.contains("crlf"));
    EXPECT_FALSE(names.contains("nul"));
}

TEST(HostileReaders, DeepJsonAndHtmlAreRefusedQuicklyAndShallowOnesRead)
{
    const QByteArray deepJson = repeated("[", 100'000) + repeated("]", 100'000);
    EXPECT_THROW(parseJson(deepJson, QStringLiteral("bad")), FormatException);
    EXPECT_FALSE(tryParseJson(deepJson).has_value());
    const QByteArray allowed = repeated("[", 1000) + repeated("]", 1000);
    EXPECT_TRUE(tryParseJson(allowed).has_value());
    // Brackets inside strings are text, not depth.
    EXPECT_TRUE(tryParseJson("[\"" + repeated("[", 5000) + "\"]").has_value());

    const struct {
        const char* name;
        QByteArray html;
        bool tooDeep;
    } pages[] = {
        { "100,000 nested divs", nestedDivs(100'000), true },
        { "self-closed divs still nest", repeated("<div/>", 5000), true },
        { "3,000 unclosed paragraphs and cells", repeated("<p>a<td>b<li>c", 3000), false },
        { "tags inside a script are text", "<script>" + repeated("<div>", 5000) + "</script>", false },
        { "3,000 sibling divs", repeated("<div>x</div>", 3000), false },
        { "SVG's self-closing paths", "<svg>" + repeated("<path d='M0 0'/>", 5000) + "</svg>", false },
        { "a comment full of tags", "<!--" + repeated("<div>", 5000) + "-->", false },
    };
    for (const auto& page : pages) {
        EXPECT_EQ(HtmlDocument::nestsTooDeep(QString::fromUtf8(page.html)), page.tooDeep) << page.name;
    }
    EXPECT_THROW(ExamTimetableData::fromHtml(QString::fromUtf8(nestedDivs(100'000))), FormatException);
    EXPECT_EQ(ExamTimetableData::fromHtml(QString::fromUtf8(examTableNestedIn(400))).entries.size(), 1);
}

TEST(HostileReaders, PortalRecordsBeyondTheUsualShapes)
{
    // Above INT64_MAX a number keeps its digits; a card nested deeper than any real one is not searched.
    const Json account = Json::object({ { "username", "张三" } });
    const PortalAccountProfile base = PortalAccountProfile::fromPortalJson(account);
    const Json huge = Json::object({ { "label", "学院" }, { "value", std::uint64_t(18446744073709551615ULL) } });
    EXPECT_EQ(base.mergeResourceCardJson(huge).college, "18446744073709551615");

    const auto nested = [](int depth) {
        Json card = Json::object({ { "label", "性别" }, { "value", "女" } });
        for (int i = 0; i < depth; ++i) {
            card = Json::object({ { "fields", Json::array({ std::move(card) }) } });
        }
        return card;
    };
    EXPECT_EQ(base.mergeResourceCardJson(nested(3)).gender, "女");
    EXPECT_EQ(base.mergeResourceCardJson(nested(100'000)).gender, "");
}

} // namespace
} // namespace orvu
