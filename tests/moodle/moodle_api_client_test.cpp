/*
 * Drives the web-service client over real connections to a fake site on the local machine and
 * checks what it sends and how it reports failures. A typical test sets or queues an answer on the
 * site, starts a call on the client, waits for it with await or takes its error with
 * moodleErrorOf, and compares the message, the retryable flag and the requests the site recorded.
 * Signing in takes two steps, a token request and then a site-info call, so a failure is tried at
 * either one. The form tests at the end call static helpers directly and need no server.
 */
#include "moodle/moodle_test_support.h"

#include "fakes/test_certificates.h"

namespace orvu::test {
namespace {

using namespace std::chrono_literals;

using MoodleSignInTest = MoodleSiteTest;

// The password is made of characters with a meaning in form bodies, so a slip in the encoding
// would change what the site receives.
TEST_F(MoodleSignInTest, SignsInWithTheTokenAndSiteInfo)
{
    const AuthSession session
        = await(client->loginWithPassword(QString::fromLatin1(kUser), QStringLiteral("a+b &=%c")));
    EXPECT_EQ(session.token, token);
    EXPECT_EQ(session.displayName, QStringLiteral("张三"));
    EXPECT_EQ(session.userId, 42);

    // One request only: signing in must not post the password a second time.
    const auto tokenRequests = site.server().requestsTo(QStringLiteral("/login/token.php"), "POST");
    ASSERT_EQ(tokenRequests.size(), 1);
    const FakeRequest& request = tokenRequests.front();
    // The password arrives intact: "+" is not read as a blank, "&" and "=" do not split it.
    EXPECT_EQ(request.body, QByteArray("username=20230001&password=a%2Bb%20%26%3D%25c&service=moodle_mobile_app"));
    EXPECT_EQ(request.formValue(QStringLiteral("password")), QStringLiteral("a+b &=%c"));
    EXPECT_EQ(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));

    // The site lists web-service calls apart from token requests, so this count is 1 although two
    // requests were sent.
    ASSERT_EQ(site.calls().size(), 1);
    const FakeWsCall& info = site.calls().front();
    EXPECT_EQ(info.function, QStringLiteral("core_webservice_get_site_info"));
    EXPECT_EQ(info.fields.size(), 3) << "no arguments beyond the three protocol fields";
    EXPECT_EQ(info.fields[0].first, QStringLiteral("wstoken"));
    EXPECT_EQ(info.fields[1], (std::pair { QStringLiteral("moodlewsrestformat"), QStringLiteral("json") }));
    EXPECT_EQ(info.fields[2].first, QStringLiteral("wsfunction"));
}

TEST_F(MoodleSignInTest, SiteInfoWithoutFullNameKeepsTheTypedNameAndReadsTextIds)
{
    // The full name is left out and the id is sent as text. The sign-in must still succeed, with
    // the typed user name shown instead and "42" read as 42.
    site.setAnswer(
        QStringLiteral("core_webservice_get_site_info"), Json { { "sitename", "iVelta" }, { "userid", "42" } });
    const AuthSession session
        = await(client->loginWithPassword(QString::fromLatin1(kUser), QStringLiteral("a+b &=%c")));
    EXPECT_EQ(session.displayName, QStringLiteral("20230001"));
    EXPECT_EQ(session.userId, 42);
}

// Goes through the refusals of the token step. Apart from the 502, these are answers about the
// account or the service, which the cases expect as not retryable.
TEST_F(MoodleSignInTest, RejectedCredentialsAndTokenErrors)
{
    const auto wrong = moodleErrorOf(client->loginWithPassword(QString::fromLatin1(kUser), QStringLiteral("a+b")));
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->message(), QStringLiteral("用户名或密码错误，请重试。"));
    EXPECT_FALSE(wrong->retryable());
    // The first attempt checked message and flag, this one the exception's type. Any other type is
    // swallowed on purpose, so the failure is reported by the check below and not by an escaping
    // exception.
    bool isAuthentication = false;
    try {
        await(client->loginWithPassword(QString::fromLatin1(kUser), QStringLiteral("a+b")));
    } catch (const MoodleAuthenticationException&) {
        isAuthentication = true;
    } catch (...) {
    }
    EXPECT_TRUE(isAuthentication);
    EXPECT_TRUE(site.calls().isEmpty()) << "no site-info call without a token";

    // Some codes have a fixed text, such as the one for a wrong address. Otherwise the site's own
    // words are used, trimmed. A token of blanks counts as none, so the third case is a refusal in
    // spite of its "token" member. With no other text than "debuginfo", the error code comes
    // first.
    const struct {
        Json answer;
        QString message;
    } cases[] = {
        { Json { { "error", "Invalid login: you must use the correct URL" }, { "errorcode", "requirecorrectaccess" } },
            QStringLiteral("iVelta 登录地址与学校当前站点不一致，请更新客户端后重试。") },
        { Json::object(), QStringLiteral("未获取到 token，登录失败。") },
        { Json { { "token", "   " }, { "errorcode", "INVALIDLOGIN" }, { "message", " 密码错误 " } },
            QStringLiteral("密码错误") },
        { Json { { "error", "Web service is not available" }, { "errorcode", "servicenotavailable" } },
            QStringLiteral("Web service is not available") },
        { Json { { "errorcode", "restoredaccountresetpassword" }, { "debuginfo", "reset" } },
            QStringLiteral("restoredaccountresetpassword") },
    };
    for (const auto& c : cases) {
        // The handler keeps its own copy of the answer, so it does not depend on the loop
        // variable. Setting it replaces the handler of the case before.
        site.setTokenHandler([answer = c.answer](const FakeRequest&) { return FakeResponse::json(answer); });
        const auto error = moodleErrorOf(client->loginWithPassword(QStringLiteral("u"), QStringLiteral("p")));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message(), c.message);
        EXPECT_FALSE(error->retryable());
    }

    // The status is judged before the body: the message names HTTP 502 and does not complain about
    // the HTML. Being a trouble of the server, it may be tried again.
    site.setTokenHandler([](const FakeRequest&) { return FakeResponse::html("<h1>Bad gateway</h1>", 502); });
    const auto gateway = moodleErrorOf(client->loginWithPassword(QStringLiteral("u"), QStringLiteral("p")));
    ASSERT_TRUE(gateway);
    EXPECT_EQ(gateway->message(), QStringLiteral("登录接口失败（HTTP 502）。"));
    EXPECT_TRUE(gateway->retryable());

    // Valid JSON with status 200 in mind, but a list where the token's object belongs, so it gets
    // a message of its own.
    site.setTokenHandler([](const FakeRequest&) { return FakeResponse::json(Json::array({ 1 })); });
    const auto notMap = moodleErrorOf(client->loginWithPassword(QStringLiteral("u"), QStringLiteral("p")));
    ASSERT_TRUE(notMap);
    EXPECT_EQ(notMap->message(), QStringLiteral("服务端返回结构异常。"));
}

TEST_F(MoodleSignInTest, SiteInfoErrorsPropagate)
{
    // The right password is used below, so the token step succeeds and the error can only come
    // from the site-info call, whose answer is a list instead of an object.
    site.setAnswer(QStringLiteral("core_webservice_get_site_info"), Json::array());
    const auto error = moodleErrorOf(client->loginWithPassword(QString::fromLatin1(kUser), QStringLiteral("a+b &=%c")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), QStringLiteral("接口返回格式异常，预期对象。"));
}

using MoodleWebServiceTest = MoodleSiteTest;

// Sends the same call once per answer. Server errors and 429 are worth a retry; the other 4xx
// statuses, unreadable bodies and the site's exceptions are not.
TEST_F(MoodleWebServiceTest, HttpStatusesAndAnswerShapes)
{
    const QString fn = QStringLiteral("core_course_get_contents");
    const struct {
        FakeResponse response;
        QString message; // empty: success
        bool retryable;
    } cases[] = {
        { FakeResponse::withStatus(503), QStringLiteral("接口 core_course_get_contents 调用失败（HTTP 503）。"), true },
        { FakeResponse::withStatus(500), QStringLiteral("接口 core_course_get_contents 调用失败（HTTP 500）。"), true },
        { FakeResponse::withStatus(429), QStringLiteral("接口 core_course_get_contents 调用失败（HTTP 429）。"), true },
        { FakeResponse::withStatus(404), QStringLiteral("接口 core_course_get_contents 调用失败（HTTP 404）。"),
            false },
        { FakeResponse::withStatus(400), QStringLiteral("接口 core_course_get_contents 调用失败（HTTP 400）。"),
            false },
        { FakeResponse::withStatus(499), QStringLiteral("接口 core_course_get_contents 调用失败（HTTP 499）。"),
            false },
        { FakeResponse::malformedJson(), QStringLiteral("服务端返回了不可解析的 JSON。"), false },
        { FakeResponse::html("<html><body>Error</body></html>"), QStringLiteral("服务端返回了不可解析的 JSON。"),
            false },
        { FakeResponse::json(true), QStringLiteral("接口 core_course_get_contents 返回格式异常。"), false },
        { FakeResponse::json(12), QStringLiteral("接口 core_course_get_contents 返回格式异常。"), false },
        { FakeResponse::json(nullptr), QStringLiteral("接口 core_course_get_contents 返回格式异常。"), false },
        { FakeResponse::json(FakeMoodleSite::invalidRecord(QStringLiteral("course"))),
            QStringLiteral("Can't find data record in database table course."), false },
        { FakeResponse::json(Json { { "exception", "x" }, { "errorcode", "nopermissions" } }),
            QStringLiteral("nopermissions"), false },
        { FakeResponse::json(Json { { "exception", "x" } }), QStringLiteral("接口调用失败。"), false },
        // Neither an empty "exception" nor an "errorcode" alone makes an error.
        { FakeResponse::json(Json { { "exception", "" }, { "errorcode", "x" } }), QString(), false },
        { FakeResponse::json(Json::array()), QString(), false },
    };
    for (const auto& c : cases) {
        // Queues one answer for one call. Each turn of the loop must make exactly one call, or the
        // answers would shift to the next case.
        site.enqueueAnswer(fn, c.response);
        Json arguments = Json::object();
        arguments["courseid"] = 7;
        // Success means that no exception is thrown. What the call returns is not looked at, so an
        // empty list and an object with an empty "exception" both pass here.
        if (c.message.isEmpty()) {
            EXPECT_NO_THROW(await(client->_callWebService(fn, arguments, token)));
            continue;
        }
        const auto error = moodleErrorOf(client->_callWebService(fn, arguments, token));
        ASSERT_TRUE(error) << c.message.toStdString();
        EXPECT_EQ(error->message(), c.message);
        EXPECT_EQ(error->retryable(), c.retryable) << c.message.toStdString();
    }
}

TEST_F(MoodleWebServiceTest, ExpiredTokenIsTheSiteExceptionMessage)
{
    // The client is not told; it learns of the lost token from the site's exception, whose message
    // is passed on unchanged.
    site.revokeTokens();
    const auto error = moodleErrorOf(client->fetchMyCourses(token, 42));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), QStringLiteral("无效的令牌 - 找不到令牌"));
    EXPECT_FALSE(error->retryable());
}

TEST_F(MoodleWebServiceTest, TransportFailuresCarryTheLabel)
{
    // Qt resends a request once on a connection reset before any answer, so every try is reset.
    site.setHandler(QStringLiteral("core_course_get_contents"),
        [](const FakeWsCall&) { return FakeResponse::failure(FakeFault::reset); });
    const auto reset = moodleErrorOf(client->fetchCourseContents(7, token));
    ASSERT_TRUE(reset);
    EXPECT_EQ(reset->message(), QStringLiteral("接口 core_course_get_contents网络连接失败，请稍后重试。"));
    EXPECT_TRUE(reset->retryable());

    // The queued answer goes before the handler set above, which is still in place and would reset
    // the connection. The timeout message shows that the queue was used.
    site.enqueueAnswer(QStringLiteral("core_course_get_contents"), FakeResponse::failure(FakeFault::hang));
    const auto hang = moodleErrorOf(client->fetchCourseContents(7, token));
    ASSERT_TRUE(hang);
    EXPECT_EQ(hang->message(), QStringLiteral("接口 core_course_get_contents请求超时，请稍后重试。"));
    EXPECT_TRUE(hang->retryable());

    // The delay of 5 seconds only has to be longer than the time the client allows for signing in.
    // If that limit were raised past it, the answer would arrive and give the "no token" error
    // instead.
    site.setTokenHandler([](const FakeRequest&) { return FakeResponse::json(Json::object()).after(5s); });
    const auto slowSignIn = moodleErrorOf(client->loginWithPassword(QStringLiteral("u"), QStringLiteral("p")));
    ASSERT_TRUE(slowSignIn);
    EXPECT_EQ(slowSignIn->message(), QStringLiteral("登录请求超时，请稍后重试。"));
}

TEST(MoodleTransportTest, UntrustedCertificateIsNotRetryable)
{
    // An authority the client has not been told of. The certificate names the right host, so the
    // unknown issuer is the only thing wrong with it.
    const TestCertificateAuthority other(QStringLiteral("Unknown Campus CA"));
    FakeHttpServer server(
        other.issueServerIdentity(QStringLiteral("127.0.0.1"), TestCertificateAuthority::defaultSubjectAltNames()));
    // Any request would be answered with a token. The sign-in can therefore fail only because the
    // client breaks off the connection first.
    server.route("*", QStringLiteral("*"), FakeResponse::json(Json { { "token", "t" } }));
    MoodleApiClient client(MoodleApiClientOptions { server.origin(), QStringLiteral("127.0.0.1") });
    const auto error = moodleErrorOf(client.loginWithPassword(QStringLiteral("u"), QStringLiteral("p")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), QStringLiteral("iVelta 安全证书链暂不可用，请更新客户端或联系学校。"));
    EXPECT_FALSE(error->retryable());
    // The check comes before anything is sent, so the server has not seen the user name or the
    // password.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST(MoodleTransportTest, RefusedConnectionIsRetryable)
{
    // A server is started just to learn a free port and is gone at the end of the inner block. The
    // port must be copied out before that; afterwards nothing listens there and the connection is
    // refused.
    quint16 port = 0;
    {
        FakeHttpServer gone;
        port = gone.port();
    }
    MoodleApiClient client(MoodleApiClientOptions { QStringLiteral("https://127.0.0.1:%1").arg(port), QString() });
    const auto error = moodleErrorOf(client.fetchMyCourses(QStringLiteral("t"), 1));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), QStringLiteral("接口 core_enrol_get_users_courses网络连接失败，请稍后重试。"));
    EXPECT_TRUE(error->retryable());
}

TEST_F(MoodleWebServiceTest, DisposeIsIdempotentAndEndsCallsInFlight)
{
    // The late answer keeps the call open long enough for the client to be disposed in the middle
    // of it.
    site.enqueueAnswer(QStringLiteral("core_enrol_get_users_courses"),
        FakeResponse::json(Json::array()).after(std::chrono::seconds(5)));
    auto pending = client->fetchMyCourses(token, 42);
    // Without this wait dispose could run before the request has left, and the test would no
    // longer cover a call in flight. The count of 1 at the end relies on it too.
    ASSERT_TRUE(site.server().waitForRequests(1));
    client->dispose();
    client->dispose();
    EXPECT_TRUE(client->isDisposed());
    // The call has to end with an error instead of staying pending, and that error may be retried.
    const auto error = moodleErrorOf(std::move(pending));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->retryable());
    // A disposed client sends nothing more.
    const auto after = moodleErrorOf(client->fetchMyCourses(token, 42));
    ASSERT_TRUE(after);
    EXPECT_EQ(site.server().requests().size(), 1);
}

// Nested values become flat names in brackets, one field for each plain value: [1, {"b": 2}] under
// "a" gives a[0]=1 and a[1][b]=2.
TEST(MoodleFormTest, FlatteningFollowsTheSiteArrayConvention)
{
    MoodleFormFields fields;
    // Null adds no field, not even an empty one, so "absent" does not occur in the expected list.
    MoodleApiClient::_appendFormField(fields, QStringLiteral("absent"), Json());
    MoodleApiClient::_appendFormField(fields, QStringLiteral("a"), Json::parse(R"([1, {"b": 2}])"));
    MoodleApiClient::_appendFormField(fields, QStringLiteral("plugindata"),
        Json::parse(R"({"onlinetext_editor": {"text": "答 案+1", "format": 1, "itemid": 0}})"));
    MoodleApiClient::_appendFormField(fields, QStringLiteral("flags"), Json::parse(R"([true, false, 1.5, -3])"));
    // Setting a name again replaces its value where it stands: a[0] changes from 1 to 9 and
    // remains the first entry, and no second a[0] is added at the end.
    MoodleApiClient::_appendFormField(fields, QStringLiteral("a[0]"), Json(9));
    // The order counts. Members keep the order in which they were written, so "text" comes before
    // "format"; sorted keys would put it last.
    const QList<std::pair<QString, QString>> expected {
        { QStringLiteral("a[0]"), QStringLiteral("9") },
        { QStringLiteral("a[1][b]"), QStringLiteral("2") },
        { QStringLiteral("plugindata[onlinetext_editor][text]"), QStringLiteral("答 案+1") },
        { QStringLiteral("plugindata[onlinetext_editor][format]"), QStringLiteral("1") },
        { QStringLiteral("plugindata[onlinetext_editor][itemid]"), QStringLiteral("0") },
        { QStringLiteral("flags[0]"), QStringLiteral("true") },
        { QStringLiteral("flags[1]"), QStringLiteral("false") },
        { QStringLiteral("flags[2]"), QStringLiteral("1.5") },
        { QStringLiteral("flags[3]"), QStringLiteral("-3") },
    };
    EXPECT_EQ(fields.entries(), expected);
    // Brackets in names are escaped as well as values. In the value below a blank becomes %20 and
    // a plus sign %2B, so the plus cannot be read back as a blank.
    EXPECT_TRUE(fields.encoded().startsWith("a%5B0%5D=9&a%5B1%5D%5Bb%5D=2&"));
    EXPECT_TRUE(fields.encoded().contains("=%E7%AD%94%20%E6%A1%88%2B1&"));
}

// The first usable text wins, with "message" before "error". Blank texts and values that are no
// text are passed over: a message of 5 gives way to the error code "c".
TEST(MoodleFormTest, ErrorExtraction)
{
    const struct {
        const char* json;
        QString expected;
    } cases[] = {
        { R"({"message":" m ","error":"e"})", QStringLiteral("m") },
        { R"({"message":"  ","error":"e"})", QStringLiteral("e") },
        { R"({"message":5,"errorcode":"c"})", QStringLiteral("c") },
        { R"({"debuginfo":"d"})", QStringLiteral("d") },
        { R"({})", QStringLiteral("接口调用失败。") },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MoodleApiClient::_extractWsError(Json::parse(c.json)), c.expected) << c.json;
    }
    // A caller can supply its own last resort, which takes the place of the general sentence when
    // the object holds no text.
    EXPECT_EQ(MoodleApiClient::_extractWsError(Json::object(), QStringLiteral("备用")), QStringLiteral("备用"));
}

} // namespace
} // namespace orvu::test
