// The readers of the larger learning-site answers: discussion lists, a quiz's attempts and the
// pages of one, assignments and their submission status. Each gives the records of the site's
// shapes (and of odd ones), and the errors every web-service answer gives for what is no answer.
#include "moodle/moodle_test_support.h"

#include "models/moodle/moodle_json.h"
#include "services/moodle/moodle_assignment_record.h"

#include <functional>

namespace orvu::test {
namespace {

// Expected when the body is no readable JSON at all: empty, cut short, with a trailing comma, with
// a byte that is not UTF-8, or nested too deeply. The next constant is for JSON that reads well
// but has a list at the top.
const QString kUnparsable = QStringLiteral("服务端返回了不可解析的 JSON。");
const QString kNotAnObject = QStringLiteral("接口返回格式异常，预期对象。");

// One client is shared by the tests that need an instance: _readAssignmentDetail is called on an
// object, while the _decode and _find readers are static. It is built on first use and kept until
// the program ends. No server stands behind its address, so a test must hand it complete answers.
MoodleApiClient& offlineClient()
{
    static MoodleApiClient client(MoodleApiClientOptions { QStringLiteral("https://ivelta.campus.test"), QString() });
    return client;
}

// Elements are joined as raw text, not through a JSON writer, so a test can pass junk, repeated
// keys or numbers too large for a Json value. Since "more" lands directly behind the closing
// bracket, it must be empty or start with its own comma: key "attempts", one element A and
// kHugeNumber give {"attempts":[A],"totalscore":123456789012345678901234,"warnings":[]}.
QByteArray listAnswer(const char* key, const QList<QByteArray>& elements, const QByteArray& more = {})
{
    return "{\"" + QByteArray(key) + "\":[" + elements.toList().join(',') + "]" + more + ",\"warnings\":[]}";
}

// Past 64 bits: only nlohmann's reader takes it, so the records come from its tree.
const QByteArray kHugeNumber = ",\"totalscore\":123456789012345678901234";

// Runs every reader against every refused body, 5 readers by 12 bodies, so that all of them report
// the same errors. A new reader joins by one entry in the first table, a new kind of bad answer by
// one entry in the second.
TEST(MoodleAnswerReaders, RefuseWhatIsNoAnswer)
{
    const struct {
        const char* name;
        // Name expected in the "no answer" message. Four readers are given it as an argument, here
        // the short "f". The submission status reader takes no such argument and must name its
        // web-service function by itself.
        QString function;
        std::function<void(const QByteArray&)> read;
        bool takesAList; // a list holds none of its records
    } readers[] = {
        { "discussions", QStringLiteral("f"),
            [](const QByteArray& body) { (void)MoodleApiClient::_decodeForumDiscussions(body, QStringLiteral("f")); },
            true },
        { "attempts", QStringLiteral("f"),
            [](const QByteArray& body) { (void)MoodleApiClient::_decodeQuizAttempts(body, QStringLiteral("f")); },
            false },
        { "attempt page", QStringLiteral("f"),
            [](const QByteArray& body) { (void)MoodleApiClient::_decodeQuizAttemptPage(body, QStringLiteral("f")); },
            false },
        { "assignments", QStringLiteral("f"),
            [](const QByteArray& body) { (void)MoodleApiClient::_findAssignmentIn(body, QStringLiteral("f"), 31); },
            false },
        { "submission status", QStringLiteral("mod_assign_get_submission_status"),
            [](const QByteArray& body) {
                // Only the error matters here, so the detail is a throwaway. The null pointer
                // stands for an assignment that was not found, which leaves the status body as the
                // one answer being read.
                TimelineDetailData detail;
                offlineClient()._readAssignmentDetail(detail, nullptr, body, QString(), QStringLiteral("t"));
            },
            false },
    };
    // Balanced brackets, hence well-formed JSON: the depth of 1100 alone has to get it refused.
    // With a much smaller count the body would be an ordinary list and belong with the last two
    // cases.
    const QByteArray deep = QByteArray(1100, '[') + QByteArray(1100, ']');
    const struct {
        QByteArray body;
        std::optional<QString> message; // none: the function's "no answer" message
        // Filled only where the site itself sent an error object; for the other bodies the
        // exception's code must be empty.
        QString errorCode;
        // Marks bodies with a list at the top. They are an error for the readers that need an
        // object, but not for a reader whose takesAList is set.
        bool list = false;
    } cases[] = {
        { "", kUnparsable, {} },
        { R"({"discussions":[{"id":1,}]})", kUnparsable, {} },
        { R"({"attempts":[)", kUnparsable, {} },
        { "{\"subject\":\"\xff\"}", kUnparsable, {} },
        { deep, kUnparsable, {} },
        { R"({"exception":"moodle_exception","errorcode":"invalidtoken","message":"无效的令牌"})",
            QStringLiteral("无效的令牌"), QStringLiteral("invalidtoken") },
        { R"({"exception":"dml_missing_record_exception","errorcode":"invalidrecord","message":"记录不存在"})",
            QStringLiteral("记录不存在"), QStringLiteral("invalidrecord") },
        { R"("text")", std::nullopt, {} },
        { "42", std::nullopt, {} },
        { "null", std::nullopt, {} },
        { "[]", kNotAnObject, {}, true },
        { "[{\"id\":1}]", kNotAnObject, {}, true },
    };
    for (const auto& reader : readers) {
        for (const auto& c : cases) {
            // The body is cut to 60 bytes for the failure text, or the deeply nested one would
            // fill it with 2200 brackets.
            const std::string what = std::string(reader.name) + ": " + c.body.left(60).toStdString();
            // For "[]" the discussion reader gives list and takesAList both true, so refused is
            // false and reading must succeed. The attempts reader gives refused true for the same
            // body and must throw kNotAnObject. A body such as "42" is refused by both.
            const bool refused = !(c.list && reader.takesAList);
            // Both outcomes are checked: the line after the read fails if an error was due, the
            // handler fails if none was. An exception of another type is not caught here and ends
            // the whole test as failed, with the remaining pairs not run.
            try {
                reader.read(c.body);
                EXPECT_FALSE(refused) << what << ": no error";
            } catch (const MoodleApiException& error) {
                EXPECT_TRUE(refused) << what << ": " << error.message().toStdString();
                // A case without a message of its own expects the text built from the reader's
                // function, so "42" given to the attempts reader must yield the sentence with "f"
                // in place of %1.
                EXPECT_EQ(
                    error.message(), c.message.value_or(QStringLiteral("接口 %1 返回格式异常。").arg(reader.function)))
                    << what;
                EXPECT_EQ(error.errorCode(), c.errorCode) << what;
                // Sending the same request again would not mend such an answer, so not one of
                // these errors may invite a retry, the site's own exceptions included.
                EXPECT_FALSE(error.retryable()) << what;
            }
        }
    }
}

// All the cases travel in one answer, which checks the order of the records and the skipping of
// junk along with the single values.
TEST(MoodleAnswerReaders, DiscussionLists)
{
    const struct {
        QByteArray element;
        // Values in order: id, subject, plain text, author, time, replies, pinned, locked. In the
        // first case "discussion" 201 wins over "id" 301. In the second there is no "discussion",
        // so "id" 900 serves; the blank subject gives way to "name", the null author to
        // "usermodifiedfullname" and the null time to "timecreated". In the third the subject is a
        // number with no "name" to replace it, so the placeholder title appears, and 2.9 replies
        // become 2.
        ForumDiscussion expected;
    } cases[] = {
        // As mod_forum_get_forum_discussions writes one.
        { R"({"id": 301, "name": "期中", "groupid": -1, "timemodified": 1764550000, "usermodified": 5,
              "timestart": 0, "timeend": 0, "discussion": 201, "parent": 0, "userid": 5, "created": 1764540000,
              "modified": 1764550000, "mailed": 0, "subject": "期中考试安排", "message": "<p>周三上午</p>",
              "messageformat": 1, "messagetrust": 0, "attachment": false, "totalscore": 0, "mailnow": 0,
              "userfullname": "王老师", "usermodifiedfullname": "王老师", "userpictureurl": "",
              "usermodifiedpictureurl": "", "numreplies": 4, "numunread": 0, "pinned": true, "locked": false,
              "starred": false, "canreply": true, "canlock": false, "canfavourite": true})",
            { 201, QStringLiteral("期中考试安排"), QStringLiteral("周三上午"), QStringLiteral("王老师"), 1764550000, 4,
                true, false } },
        // Fallback keys, null and blank values.
        { R"({"id": 900, "name": "期中安排", "subject": " ", "message": "<p>周三&nbsp;考试</p>",
              "userfullname": null, "usermodifiedfullname": "王助教", "timemodified": null,
              "timecreated": 1764547200, "numreplies": "3", "pinned": "1", "locked": 0})",
            { 900, QStringLiteral("期中安排"), QStringLiteral("周三 考试"), QStringLiteral("王助教"), 1764547200, 3,
                true, false } },
        // Values of other types.
        { R"({"discussion": "17", "subject": 5, "intro": "<b>简介</b>", "userfullname": ["x"],
              "usercreatedfullname": " O&#39;Neil ", "timemodified": "1764547200", "numreplies": 2.9,
              "pinned": "true", "locked": 1})",
            { 17, QStringLiteral("无标题讨论"), QStringLiteral("简介"), QStringLiteral("O'Neil"), 1764547200, 2, true,
                true } },
        // A repeated key gives its last value; a present 0 is kept.
        { R"({"discussion": 0, "id": 9, "subject": "旧", "subject": "新", "pinned": true, "pinned": false})",
            { 0, QStringLiteral("新"), QString(), QStringLiteral("未知用户"), 0, 0, false, false } },
        { "{}", { 0, QStringLiteral("无标题讨论"), QString(), QStringLiteral("未知用户"), 0, 0, false, false } },
    };
    // Three elements that are no objects lead the list and must leave no trace: 8 elements go in
    // and 5 records come out. An empty object is different, as the last case shows: it gives a
    // record made of defaults.
    QList<QByteArray> elements { "7", "null", "\"x\"" };
    QList<ForumDiscussion> expected;
    for (const auto& c : cases) {
        elements.append(c.element);
        expected.append(c.expected);
    }
    // The second pass adds the huge number, which sends the answer through the tree reader. Both
    // ways of reading have to give equal records, so a change to one of them must be carried over
    // to the other.
    for (const QByteArray& more : { QByteArray(), kHugeNumber }) {
        const QList<ForumDiscussion> read
            = MoodleApiClient::_decodeForumDiscussions(listAnswer("discussions", elements, more), QStringLiteral("f"));
        // Stops the test on a wrong count, because the loop below uses the same index for both
        // lists.
        ASSERT_EQ(read.size(), expected.size()) << more.toStdString();
        for (qsizetype i = 0; i < read.size(); ++i) {
            EXPECT_EQ(read[i], expected[i]) << "discussion " << i << more.toStdString() << "\n"
                                            << read[i].subject.toStdString() << " / " << read[i].id;
        }
    }
    // An object whose "discussions" is missing or is no list counts as having none, without an
    // error. That holds even for an object with numbered keys, which is not taken for a list.
    for (const QByteArray& body : { QByteArray(R"({"discussions":"x"})"), QByteArray(R"({"warnings":[]})"),
             QByteArray(R"({"discussions":{"0":{"id":1}}})") }) {
        EXPECT_TRUE(MoodleApiClient::_decodeForumDiscussions(body, QStringLiteral("f")).isEmpty())
            << body.toStdString();
    }
}

// Writes an attempt with the members a site sends, of which the tests vary only the id and the
// state. The "uniqueid" is the id plus 100, so a reader that took the wrong member would give 114
// instead of 14.
QByteArray attempt(qint64 id, const char* state)
{
    return dumpJson(Json { { "id", id }, { "quiz", 5 }, { "userid", 42 }, { "attempt", 1 }, { "uniqueid", id + 100 },
        { "layout", "1,0,2,0" }, { "currentpage", 0 }, { "preview", 0 }, { "state", state },
        { "timestart", 1767225600 }, { "timefinish", 0 }, { "timemodified", 1767225600 }, { "timemodifiedoffline", 0 },
        { "timecheckstate", nullptr }, { "sumgrades", nullptr } });
}

// The reader looks for the open attempt with the highest id and falls back to the site's messages
// only when none is open.
TEST(MoodleAnswerReaders, QuizAttempts)
{
    // Eight entries, of which four survive. The blank text, the bare "x" and the number 5 are
    // skipped; of the five usable texts the first four are kept and joined with blanks, so "五" is
    // missing from the expected "一 二 三 四".
    const QByteArray messages = R"(,"messages":[{"message":"一"},{"message":" "},"x",{"message":"二"},)"
                                R"({"message":"三"},{"message":5},{"message":"四"},{"message":"五"}])";
    const struct {
        const char* what;
        QByteArray body;
        // None means that no attempt is open, which is not the same as 0: an attempt in progress
        // without an id still counts as open and gives 0. In the first case 20 and 30 are higher
        // but not in progress, so 14 wins over 11. Among the ids "40", 39.9 and "x" the text "40"
        // is the highest.
        std::optional<qint64> open;
        // Empty as soon as an attempt is open, even if the answer has messages, as the case with
        // ids as text shows. The state must match exactly: a trailing blank or capital letters do
        // not make an attempt open, and then the messages are given.
        QString messages;
    } cases[] = {
        { "the site's shape",
            listAnswer("attempts",
                { attempt(20, "overdue"), attempt(11, "inprogress"), "\"junk\"", attempt(14, "inprogress"),
                    attempt(30, "finished") }),
            14, {} },
        { "ids as text and decimals",
            listAnswer("attempts",
                { R"({"id":"40","state":"inprogress"})", R"({"id":39.9,"state":"inprogress"})",
                    R"({"id":"x","state":"inprogress"})" },
                messages),
            40, {} },
        { "no id", listAnswer("attempts", { R"({"state":"inprogress"})" }), 0, {} },
        { "a repeated state", listAnswer("attempts", { R"({"id":1,"state":"finished","state":"inprogress"})" }), 1,
            {} },
        { "states as written only",
            listAnswer("attempts",
                { R"({"id":2,"state":"inprogress "})", R"({"id":3,"state":"INPROGRESS"})", R"({"id":4})" }, messages),
            std::nullopt, QStringLiteral("一 二 三 四") },
        { "no list", R"({"attempts":{},"messages":[{"message":" 请先登录 "}]})", std::nullopt,
            QStringLiteral("请先登录") },
        { "nothing", "{}", std::nullopt, {} },
        { "huge number", listAnswer("attempts", { attempt(14, "inprogress") }, kHugeNumber), 14, {} },
    };
    for (const auto& c : cases) {
        const MoodleApiClient::_QuizAttempts read = MoodleApiClient::_decodeQuizAttempts(c.body, QStringLiteral("f"));
        EXPECT_EQ(read.openAttemptId, c.open) << c.what;
        EXPECT_EQ(read.messages, c.messages) << c.what;
    }
}

// The slot serves as number and title too, so slot 2 is expected as "2" and "第2题", and a mix-up of
// two questions shows in several values at once.
Json question(qint64 slot, const QString& answerHtml)
{
    return FakeMoodleSite::questionHtml(slot, QString::number(slot), QStringLiteral("第%1题").arg(slot), answerHtml);
}

// Reads one page of an attempt in several ways: by expected values, against the reader of a single
// question, with a huge number added, with very many tags, and with odd members.
TEST(MoodleAnswerReaders, QuizAttemptPages)
{
    // The page should give one field with the label's text as its label and the "value" as its
    // current answer. "{prefix}" ends up as the question's own prefix: for slot 2 the field is
    // expected to be named "q7:2_answer".
    const QString shortAnswer
        = QStringLiteral("<label for=\"{prefix}answer\">答案：</label><input type=\"text\" name=\"{prefix}answer\" "
                         "id=\"{prefix}answer\" value=\"旧答案\"/>");
    // Two inputs of one name make a single field with two options. Which option is chosen comes
    // from "checked", so the current value is "1" and not the label "乙".
    const QString choice = QStringLiteral(
        "<input type=\"radio\" name=\"{prefix}answer\" value=\"0\" id=\"{prefix}a0\"/><label "
        "for=\"{prefix}a0\">甲</label><input type=\"radio\" name=\"{prefix}answer\" value=\"1\" id=\"{prefix}a1\" "
        "checked/><label for=\"{prefix}a1\">乙</label>");
    // Ten elements, six questions. Dropped are the bare text, slot 6 whose html is a number, slot
    // 0, and slot 8 whose html is blank. Slot 2 stands before slot 1 on purpose: the page keeps
    // the answer's order and does not sort. In slot 7 the html occurs twice and the last one
    // counts, hence the number "新".
    const QList<QByteArray> elements {
        dumpJson(question(2, shortAnswer)),
        "\"junk\"",
        dumpJson(question(1, choice)),
        R"({"slot":"3","number":12,"status":" 已作答 ","html":"<p>没有题号</p>"})",
        R"({"slot":4,"number":2.5,"html":"<p>x</p>"})",
        R"({"slot":5,"number":"五","type":"description","html":"<div class=\"qtext\">说明</div>"})",
        R"({"slot":6,"html":5})",
        R"({"slot":0,"html":"<p>x</p>"})",
        R"({"slot":8,"html":"  "})",
        R"({"slot":7,"type":"","html":"<span class=\"qno\">旧</span>","html":"<span class=\"qno\">新</span>"})",
    };
    // The added members start with the comma that listAnswer needs. Of the two messages the blank
    // one is left out, so the text expected below has no leading separator.
    const QByteArray body = listAnswer("questions", elements,
        R"(,"attempt":{"id":14,"state":"inprogress"},"messages":[{"message":"  "},{"message":"请在截止前提交。"}],)"
        R"("nextpage":1)");
    const MoodleApiClient::_QuizAttemptPage page = MoodleApiClient::_decodeQuizAttemptPage(body, QStringLiteral("f"));
    EXPECT_EQ(page.messages, QStringLiteral("请在截止前提交。"));
    EXPECT_EQ(page.nextPage, 1);
    const struct {
        qint64 slot;
        QString number;
        // A missing type reads as "unknown" (slots 3 and 4), while a present but empty one stays
        // empty (slot 7).
        QString type;
        QString text;
        QString state;
        QStringList fieldNames;
    } expected[] = {
        { 2, "2", "shortanswer", "第2题", "还未作答", { "q7:2_answer" } },
        { 1, "1", "shortanswer", "第1题", "还未作答", { "q7:1_answer" } },
        { 3, "12", "unknown", "", "已作答", {} },
        { 4, "2.5", "unknown", "", "", {} },
        { 5, "", "description", "说明", "", {} },
        { 7, "新", "", "", "", {} },
    };
    // The loop and the fixed positions used after it rely on this count, so a mismatch ends the
    // test here.
    ASSERT_EQ(page.questions.size(), qsizetype(std::size(expected)));
    for (qsizetype i = 0; i < page.questions.size(); ++i) {
        const QuizQuestionData& q = page.questions[i];
        const auto& e = expected[i];
        EXPECT_EQ(q.slot, e.slot) << i;
        EXPECT_EQ(q.number, e.number) << i;
        EXPECT_EQ(q.type, e.type) << i;
        EXPECT_EQ(q.text, e.text) << i;
        EXPECT_EQ(q.state, e.state) << i;
        QStringList names;
        for (const QuizAnswerField& field : q.fields) {
            names.append(field.name);
        }
        // Comparing whole lists of names checks the number and order of the fields as well. It
        // also shows that the sequence check is not among them: it has a member of its own,
        // checked next.
        EXPECT_EQ(names, e.fieldNames) << i;
    }
    EXPECT_EQ(page.questions[0].sequenceCheckName, QStringLiteral("q7:2_:sequencecheck"));
    EXPECT_EQ(page.questions[0].fields[0].label, QStringLiteral("答案："));
    EXPECT_EQ(page.questions[0].fields[0].currentValues, QStringList { QStringLiteral("旧答案") });
    EXPECT_EQ(page.questions[1].fields[0].options,
        (QList<QuizAnswerOption> {
            { QStringLiteral("0"), QStringLiteral("甲") }, { QStringLiteral("1"), QStringLiteral("乙") } }));
    EXPECT_EQ(page.questions[1].fields[0].currentValues, QStringList { QStringLiteral("1") });
    // Every question as the reader of one question gives it from the tree.
    const Json tree = Json::parse(body.begin(), body.end());
    // Collects what the page must equal. Elements that are no objects are left out before the
    // call, and a question the single reader gives nothing for is skipped, so both lists shrink by
    // the same four elements.
    QList<QuizQuestionData> one;
    for (const Json& element : tree["questions"]) {
        if (element.is_object()) {
            if (std::optional<QuizQuestionData> q = MoodleApiClient::_parseQuizQuestion(element)) {
                one.append(*q);
            }
        }
    }
    EXPECT_EQ(page.questions, one);
    // This answer has the same questions but neither messages nor a next page, so only the
    // questions are compared.
    const QByteArray huge = listAnswer("questions", elements, kHugeNumber);
    EXPECT_EQ(MoodleApiClient::_decodeQuizAttemptPage(huge, QStringLiteral("f")).questions, page.questions);

    // More tags than the nesting limit: the depth is looked at, and only a deep one is refused.
    const auto pageWith
        = [](const QByteArray& html) { return R"({"questions":[{"slot":1,"html":")" + html + R"("}]})"; };
    // These 3000 spans lie side by side, so the nesting stays shallow although the tags are many.
    // Their attribute uses single quotes because the html is placed unescaped into a JSON string.
    // The number is read once, not 3000 times over.
    const QByteArray siblings = QByteArray("<span class='qno'>九</span>").repeated(3000);
    const auto shallow = MoodleApiClient::_decodeQuizAttemptPage(pageWith(siblings), QStringLiteral("f"));
    ASSERT_EQ(shallow.questions.size(), 1);
    EXPECT_EQ(shallow.questions[0].number, QStringLiteral("九"));
    // The same number of tags, now one inside the other. The JSON around them is flat and reads
    // well, so the refusal comes from the html and is a FormatException, not the
    // MoodleApiException of an unreadable answer.
    const QByteArray deep = QByteArray("<div>").repeated(3000) + QByteArray("</div>").repeated(3000);
    try {
        (void)MoodleApiClient::_decodeQuizAttemptPage(pageWith(deep), QStringLiteral("f"));
        ADD_FAILURE() << "a question nested past the limit was read";
    } catch (const FormatException& error) {
        EXPECT_EQ(error.message(), QStringLiteral("页面内容嵌套过深，无法读取。"));
    }

    const struct {
        QByteArray body;
        // Text and decimals are turned into whole numbers, 1.9 into 1. Missing, null or unreadable
        // gives 0, while -1 is kept as it is, so callers can tell the two apart.
        qint64 nextPage;
    } next[] = {
        { "{}", 0 },
        { R"({"nextpage":"2"})", 2 },
        { R"({"nextpage":1.9})", 1 },
        { R"({"nextpage":-1})", -1 },
        { R"({"nextpage":"x"})", 0 },
        { R"({"nextpage":null,"questions":"x","messages":{}})", 0 },
    };
    for (const auto& c : next) {
        const MoodleApiClient::_QuizAttemptPage read
            = MoodleApiClient::_decodeQuizAttemptPage(c.body, QStringLiteral("f"));
        EXPECT_EQ(read.nextPage, c.nextPage) << c.body.toStdString();
        EXPECT_TRUE(read.questions.isEmpty()) << c.body.toStdString();
        EXPECT_TRUE(read.messages.isEmpty()) << c.body.toStdString();
    }
}

QByteArray assignmentsAnswer(const QList<QByteArray>& courses)
{
    return "{\"courses\":[" + courses.toList().join(',') + "],\"warnings\":[]}";
}

// The huge number case below searches for the exact text "timemodified":1, written here. If it
// changes in one place only, the replacement finds nothing and the case still passes, without the
// number it is meant to try.
QByteArray courseWith(qint64 id, const QList<QByteArray>& assignments)
{
    return "{\"id\":" + QByteArray::number(id) + ",\"fullname\":\"课程\",\"shortname\":\"C\",\"timemodified\":1,"
        + "\"assignments\":[" + assignments.toList().join(',') + "]}";
}

// Follows the two steps behind an assignment's detail: find the record by its id among all
// courses, then fill the detail from that record and the status answer.
TEST(MoodleAnswerReaders, AssignmentsAndSubmissionStatus)
{
    // Every search below asks for id 31. The other assignment has id 30 and shows that a neighbour
    // in the same or another course is not taken. The name holds an escaped "&", which the title
    // must show decoded.
    const QByteArray site = dumpJson(FakeMoodleSite::assignment(31, 44, 8, QStringLiteral("实验&amp;一")));
    const QByteArray other = dumpJson(FakeMoodleSite::assignment(30, 43, 8, QStringLiteral("别的")));
    // The 3 among the files and the "x" among the plugins are no objects and must be skipped,
    // leaving one submitted file. The online text is empty, yet its plugin is enough to mark
    // online text as enabled.
    const QByteArray status = dumpJson(Json::parse(R"({
      "lastattempt": {"submission": {"id": 5, "status": "new", "plugins": [
          {"type": "file", "fileareas": [{"area": "submission_files", "files": [
             {"filename": "报告.pdf", "filesize": 2048, "fileurl": "https://x/pluginfile.php/9/a.pdf",
              "timemodified": 1764550000, "mimetype": "application/pdf"}, 3]}, "x"]},
          {"type": "onlinetext", "editorfields": [{"name": "onlinetext", "text": ""}]}]},
        "canedit": true, "gradingstatus": "notgraded"},
      "feedback": {"plugins": [{"type": "comments", "editorfields": [{"text": " <p>好</p> "}]}]},
      "warnings": []})"));
    const struct {
        const char* what;
        QByteArray assignments;
        // In the case of a repeated id the object says 31 and then 32; the last value counts, so
        // the search for 31 finds nothing. Of two separate assignments with id 31, however, the
        // first is taken.
        std::optional<QString> title; // none: not found
    } finds[] = {
        { "the site's shape", assignmentsAnswer({ courseWith(7, { other }), courseWith(8, { other, site }) }),
            QStringLiteral("实验&一") },
        { "an id as text", assignmentsAnswer({ courseWith(8, { R"({"id":"31","name":"文本编号"})" }) }),
            QStringLiteral("文本编号") },
        { "the first of two",
            assignmentsAnswer({ courseWith(8, { R"({"id":31,"name":"甲"})", R"({"id":31,"name":"乙"})" }) }),
            QStringLiteral("甲") },
        { "a repeated id", assignmentsAnswer({ courseWith(8, { R"({"id":31,"name":"甲","id":32})" }) }), std::nullopt },
        { "not there", assignmentsAnswer({ courseWith(7, { other }) }), std::nullopt },
        { "odd lists", R"({"courses":["x",{"assignments":{}},{"assignments":[7,null]}]})", std::nullopt },
        { "no courses", R"({"courses":"x"})", std::nullopt },
        { "huge number",
            assignmentsAnswer({ courseWith(8, { site }) })
                .replace("\"timemodified\":1,", "\"timemodified\":1" + kHugeNumber + ","),
            QStringLiteral("实验&一") },
    };
    for (const auto& c : finds) {
        const auto found = MoodleApiClient::_findAssignmentIn(c.assignments, QStringLiteral("f"), 31);
        ASSERT_EQ(found.has_value(), c.title.has_value()) << c.what;
        TimelineDetailData detail;
        // The pointer refers into "found", which therefore has to live through the call. Null is a
        // valid argument: the title then falls back to the timeline's name, and the rest comes
        // from the status answer.
        offlineClient()._readAssignmentDetail(
            detail, found ? &*found : nullptr, status, QStringLiteral("时间线名称"), QStringLiteral("t"));
        EXPECT_EQ(detail.title, c.title.value_or(QStringLiteral("时间线名称"))) << c.what;
        EXPECT_EQ(detail.submissionStatus, QStringLiteral("new")) << c.what;
        EXPECT_EQ(detail.gradingStatus, QStringLiteral("notgraded")) << c.what;
        EXPECT_TRUE(detail.canEdit) << c.what;
        // Trimmed, but with its tags kept, unlike the introduction, which is expected as plain
        // text.
        EXPECT_EQ(detail.feedback, QStringLiteral("<p>好</p>")) << c.what;
        ASSERT_EQ(detail.submittedFiles.size(), 1) << c.what;
        EXPECT_EQ(detail.submittedFiles[0],
            (SubmissionFile { QStringLiteral("报告.pdf"), QStringLiteral("https://x/pluginfile.php/9/a.pdf"), 2048,
                QStringLiteral("application/pdf"), 1764550000 }))
            << c.what;
        EXPECT_TRUE(detail.onlineTextEnabled) << c.what;
        // Tells the full record from the short handwritten ones by its title; a case without a
        // title compares as unequal. Limits, due date and introduction come from the assignment
        // record alone, so the other cases expect 0 and an empty text.
        const bool fromSite = c.title == QStringLiteral("实验&一");
        EXPECT_EQ(detail.fileSubmissionEnabled, true) << c.what << ": the submission has a file plugin";
        EXPECT_EQ(detail.maxFiles, fromSite ? 5 : 0) << c.what;
        EXPECT_EQ(detail.maxBytes, fromSite ? 10485760 : 0) << c.what;
        EXPECT_EQ(detail.dueTime, fromSite ? 1767225600 : 0) << c.what;
        EXPECT_EQ(detail.introText, fromSite ? QStringLiteral("完成实验报告并提交。") : QString()) << c.what;
    }

    // Members missing or of other types in either answer.
    const auto detailOf = [](const QByteArray& assignment, const QByteArray& statusBody) {
        const auto found = MoodleApiClient::_findAssignmentIn(
            assignmentsAnswer({ courseWith(8, { assignment }) }), QStringLiteral("f"), 31);
        // Not an ASSERT, because GoogleTest's ASSERT macros return without a value and this lambda
        // returns a detail. The call below copes with a missing record by passing null.
        EXPECT_TRUE(found.has_value()) << assignment.toStdString();
        TimelineDetailData detail;
        offlineClient()._readAssignmentDetail(
            detail, found ? &*found : nullptr, statusBody, QStringLiteral("时间线名称"), QStringLiteral("t"));
        return detail;
    };
    // The least that can be found, an id and nothing else, with an empty status. Each member must
    // then have its default.
    const TimelineDetailData bare = detailOf(R"({"id":31})", "{}");
    EXPECT_EQ(bare.title, QStringLiteral("时间线名称"));
    EXPECT_EQ(bare.submissionStatus, QString());
    EXPECT_FALSE(bare.canEdit);
    EXPECT_FALSE(bare.fileSubmissionEnabled);
    EXPECT_TRUE(bare.introFiles.isEmpty());
    EXPECT_EQ(bare.feedback, QString());

    // Nearly every member has an unexpected type or a fallback key. The blank name yields the
    // timeline's name, "activity" serves as the introduction, the due date is read from text, and
    // 1.5 and 1048576.9 lose their fractions. In the status, "submissionstatus" stands in for
    // "status" and is trimmed, and a grading status that is a number gives an empty text.
    const TimelineDetailData odd = detailOf(
        R"({"id":31,"name":" ","activity":"<p>活动&nbsp;说明</p>","duedate":"1767225600","cutoffdate":1.5,
            "introattachments":null,"introfiles":[{"filename":"a.png","fileurl":"https://ivelta.campus.test/pluginfile.php/1/a.png"}],
            "configs":[{"plugin":"FILE","name":"Enabled","value":true},{"plugin":"file","name":"maxfilesubmissions","value":"7"},
                       {"plugin":"file","name":"maxfilesubmissions","value":"9"},"x",
                       {"plugin":"onlinetext","name":"enabled","value":"yes"},
                       {"plugin":"file","name":"maxsubmissionsizebytes","value":1048576.9}]})",
        R"({"lastattempt":{"submission":{"submissionstatus":" draft ","plugins":{"type":"file"}},"gradingstatus":5,
            "canedit":"true"},"feedback":[]})");
    EXPECT_EQ(odd.title, QStringLiteral("时间线名称"));
    EXPECT_EQ(odd.introText, QStringLiteral("活动 说明"));
    EXPECT_EQ(odd.dueTime, 1767225600);
    EXPECT_EQ(odd.cutoffTime, 1);
    ASSERT_EQ(odd.introFiles.size(), 1) << "a null list of attachments gives the intro files";
    // The token passed to the call is appended as a query to the address of the introduction's
    // file.
    EXPECT_EQ(odd.introFiles[0].url, QStringLiteral("https://ivelta.campus.test/pluginfile.php/1/a.png?token=t"));
    EXPECT_TRUE(odd.fileSubmissionEnabled);
    // The entry is there and is named "enabled", but its value "yes" does not count as switched
    // on.
    EXPECT_FALSE(odd.onlineTextEnabled);
    // The opposite of a key repeated within one object, where the last value counts: these are two
    // list entries of the same name, 7 and then 9.
    EXPECT_EQ(odd.maxFiles, 7) << "the first entry of a name counts";
    EXPECT_EQ(odd.maxBytes, 1048576);
    EXPECT_EQ(odd.submissionStatus, QStringLiteral("draft"));
    EXPECT_EQ(odd.gradingStatus, QString());
    EXPECT_TRUE(odd.canEdit);
    EXPECT_TRUE(odd.submittedFiles.isEmpty());

    // Null and an empty list differ. Null lets "introfiles" step in, as above, while an empty list
    // is an answer in itself and blocks that fallback. A "lastattempt" that is a list is treated
    // like a missing one.
    const TimelineDetailData listed
        = detailOf(R"({"id":31,"introattachments":[],"introfiles":[{"filename":"a.png"}]})", R"({"lastattempt":[]})");
    EXPECT_TRUE(listed.introFiles.isEmpty()) << "an empty list of attachments is kept";
    EXPECT_FALSE(listed.canEdit);
}

} // namespace
} // namespace orvu::test
