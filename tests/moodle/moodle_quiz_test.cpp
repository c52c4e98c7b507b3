#include "moodle/moodle_test_support.h"

namespace orvu::test {
namespace {

// Answer blocks as a site of this kind renders them; "{prefix}" is the question's field prefix.
const QString kShortAnswer = QStringLiteral(
    "<label for=\"{prefix}answer\">答案：</label>"
    "<span class=\"answer\"><input type=\"text\" name=\"{prefix}answer\" id=\"{prefix}answer\" size=\"80\" "
    "class=\"form-control d-inline\" value=\"旧答案\" maxlength=\"0\"/></span>"
    "<input type=\"hidden\" name=\"{prefix}:flagged\" value=\"0\"/>");

const QString kNumber
    = QStringLiteral("<label>数值 <input type=\"NUMBER\" name=\"{prefix}answer\" maxlength=\"100000\"/></label>"
                     "<input type=\"text\" name=\"{prefix}unit\" maxlength=\"12\" readonly/>"
                     "<input type=\"text\" name=\"{prefix}note\" maxlength=\"x\" disabled/>"
                     "<input type=\"text\" name=\"q7:12_answer\" value=\"其他题\"/>"
                     "<input name=\"{prefix}plain\" maxlength=\" 30 \"/>");

const QString kRadio = QStringLiteral(
    "<div class=\"answer\">"
    "<div class=\"r0\"><input type=\"radio\" name=\"{prefix}answer\" value=\"0\" id=\"{prefix}answer0\" "
    "aria-labelledby=\"{prefix}answer0_label\"/><div class=\"d-flex w-auto\" id=\"{prefix}answer0_label\" "
    "data-region=\"answer-label\"><span class=\"answernumber\">a. </span><div class=\"flex-fill "
    "ml-1\">北京</div></div></div>"
    "<div class=\"r1\"><input type=\"radio\" name=\"{prefix}answer\" value=\"1\" id=\"{prefix}answer1\" "
    "checked=\"checked\"/>"
    "<label for=\"{prefix}answer1\" class=\"ml-1\"><span class=\"answernumber\">b. </span>上海</label></div>"
    "<div class=\"r0\"><input type=\"radio\" name=\"{prefix}answer\" value=\"-1\" id=\"{prefix}clear\" "
    "class=\"sr-only\"/>"
    "<label for=\"{prefix}clear\">清除我的选择</label></div>"
    "<input type=\"radio\" name=\"{prefix}empty\" value=\"\"/><input type=\"radio\" name=\"{prefix}empty\"/>"
    "</div>");

const QString kCheckbox
    = QStringLiteral("<input type=\"hidden\" name=\"{prefix}choice0\" value=\"0\"/>"
                     "<input type=\"checkbox\" name=\"{prefix}choice0\" value=\"1\" id=\"{prefix}choice0\" checked/>"
                     "<label for=\"{prefix}choice0\">选项 \"甲\"</label>"
                     "<input type=\"hidden\" name=\"{prefix}choice1\" value=\"0\"/>"
                     "<input type=\"checkbox\" name=\"{prefix}choice1\" value=\"1\" id=\"{prefix}choice1\"/>"
                     "<label for=\"{prefix}choice1\">选项乙</label>");

const QString kEssay
    = QStringLiteral("<textarea name=\"{prefix}answer\" id=\"{prefix}answer_id\" rows=\"15\" cols=\"60\" "
                     "class=\"qtype_essay_plain qtype_essay_response form-control\">第一行\n  第二行</textarea>"
                     "<label for=\"{prefix}answer_id\" class=\"sr-only\">作答内容</label>"
                     "<input type=\"hidden\" name=\"{prefix}answerformat\" value=\"2\"/>"
                     "<textarea name=\"{prefix}locked\" readonly>不可改</textarea>");

const QString kSelect = QStringLiteral(
    "<table class=\"answer\"><tbody><tr class=\"r0\"><td class=\"text\"><p>中国的首都</p></td><td class=\"control\">"
    "<label class=\"accesshide\" for=\"menu{prefix}sub0\">答案 1</label>"
    "<select id=\"menu{prefix}sub0\" class=\"select custom-select menu{prefix}sub0\" name=\"{prefix}sub0\">"
    "<option value=\"\">选择...</option><option value=\"1\" selected=\"selected\">北京</option>"
    "<option value=\"2\">上海</option></select></td></tr></tbody></table>"
    "<select name=\"{prefix}sub1\" multiple><option selected>无值</option><option value=\"9\" "
    "selected>九</option></select>"
    "<select name=\"{prefix}sub2\" disabled><option value=\"1\">一</option></select>");

QuizQuestionData parsed(qint64 slot, const QString& answerHtml)
{
    const auto question = MoodleApiClient::_parseQuizQuestion(FakeMoodleSite::questionHtml(
        slot, QString::number(slot), QStringLiteral("题目  %1\n文字").arg(slot), answerHtml));
    EXPECT_TRUE(question.has_value());
    return question.value_or(QuizQuestionData {});
}

TEST(MoodleQuizParsingTest, TextInputs)
{
    const QuizQuestionData shortAnswer = parsed(1, kShortAnswer);
    EXPECT_EQ(shortAnswer.slot, 1);
    EXPECT_EQ(shortAnswer.number, QStringLiteral("1"));
    EXPECT_EQ(shortAnswer.type, QStringLiteral("shortanswer"));
    EXPECT_EQ(shortAnswer.text, QStringLiteral("题目 1 文字"));
    EXPECT_EQ(shortAnswer.state, QStringLiteral("还未作答"));
    EXPECT_EQ(shortAnswer.sequenceCheckName, QStringLiteral("q7:1_:sequencecheck"));
    EXPECT_EQ(shortAnswer.sequenceCheckValue, QStringLiteral("1"));
    ASSERT_EQ(shortAnswer.fields.size(), 1);
    const QuizAnswerField& text = shortAnswer.fields[0];
    EXPECT_EQ(text.name, QStringLiteral("q7:1_answer"));
    EXPECT_EQ(text.kind, QuizAnswerFieldKind::text);
    EXPECT_EQ(text.label, QStringLiteral("答案："));
    EXPECT_EQ(text.currentValues, QStringList { QStringLiteral("旧答案") });
    EXPECT_EQ(text.maxLength, 1) << "maxlength 0 is kept at the lower bound";
    EXPECT_TRUE(text.options.isEmpty());
    EXPECT_FALSE(text.multiple);

    const QuizQuestionData number = parsed(2, kNumber);
    ASSERT_EQ(number.fields.size(), 2) << "read-only, disabled and other slots' inputs give no field";
    EXPECT_EQ(number.fields[0].name, QStringLiteral("q7:2_answer"));
    EXPECT_EQ(number.fields[0].label, QStringLiteral("数值"));
    EXPECT_EQ(number.fields[0].maxLength, 4000);
    EXPECT_EQ(number.fields[0].currentValues, QStringList { QString() });
    EXPECT_EQ(number.fields[1].name, QStringLiteral("q7:2_plain"));
    EXPECT_EQ(number.fields[1].maxLength, 30);
}

TEST(MoodleQuizParsingTest, ChoiceGroups)
{
    const QuizQuestionData radio = parsed(3, kRadio);
    ASSERT_EQ(radio.fields.size(), 1) << "a group without any option value gives no field";
    const QuizAnswerField& group = radio.fields[0];
    EXPECT_EQ(group.kind, QuizAnswerFieldKind::choice);
    EXPECT_EQ(group.label, QString());
    EXPECT_EQ(group.maxLength, 500);
    EXPECT_FALSE(group.multiple);
    EXPECT_EQ(group.currentValues, QStringList { QStringLiteral("1") });
    EXPECT_EQ(
        group.options, (QList<QuizAnswerOption> { { "0", "a. 北京" }, { "1", "b. 上海" }, { "-1", "清除我的选择" } }));

    const QuizQuestionData checkbox = parsed(4, kCheckbox);
    ASSERT_EQ(checkbox.fields.size(), 2);
    EXPECT_TRUE(checkbox.fields[0].multiple);
    EXPECT_EQ(checkbox.fields[0].options, (QList<QuizAnswerOption> { { "1", "选项 \"甲\"" } }));
    EXPECT_EQ(checkbox.fields[0].currentValues, QStringList { QStringLiteral("1") });
    EXPECT_TRUE(checkbox.fields[1].currentValues.isEmpty());
}

TEST(MoodleQuizParsingTest, TextAreasAndDropDownLists)
{
    const QuizQuestionData essay = parsed(5, kEssay);
    ASSERT_EQ(essay.fields.size(), 1);
    EXPECT_EQ(essay.fields[0].kind, QuizAnswerFieldKind::text);
    EXPECT_EQ(essay.fields[0].label, QStringLiteral("作答内容"));
    EXPECT_EQ(essay.fields[0].currentValues, QStringList { QStringLiteral("第一行\n  第二行") });
    EXPECT_EQ(essay.fields[0].maxLength, 4000);

    const QuizQuestionData match = parsed(6, kSelect);
    ASSERT_EQ(match.fields.size(), 2) << "a disabled list gives no field";
    const QuizAnswerField& first = match.fields[0];
    EXPECT_EQ(first.kind, QuizAnswerFieldKind::select);
    EXPECT_EQ(first.label, QStringLiteral("答案 1"));
    EXPECT_EQ(first.options, (QList<QuizAnswerOption> { { "", "选择..." }, { "1", "北京" }, { "2", "上海" } }));
    EXPECT_EQ(first.currentValues, QStringList { QStringLiteral("1") });
    EXPECT_FALSE(first.multiple);
    EXPECT_TRUE(match.fields[1].multiple);
    EXPECT_EQ(match.fields[1].currentValues, (QStringList { QString(), QStringLiteral("9") }));
}

TEST(MoodleQuizParsingTest, FieldOrderAndQuestionFallbacks)
{
    const QuizQuestionData mixed = parsed(8, kSelect + kEssay + kRadio + kShortAnswer);
    QList<QuizAnswerFieldKind> kinds;
    for (const QuizAnswerField& field : mixed.fields) {
        kinds.append(field.kind);
    }
    EXPECT_EQ(kinds,
        (QList<QuizAnswerFieldKind> { QuizAnswerFieldKind::text, QuizAnswerFieldKind::choice, QuizAnswerFieldKind::text,
            QuizAnswerFieldKind::select, QuizAnswerFieldKind::select }));
    EXPECT_EQ(mixed.fields[2].name, QStringLiteral("q7:8_answer")) << "the text area comes after the choice group";

    const auto bare = MoodleApiClient::_parseQuizQuestion(
        Json { { "slot", "3" }, { "number", 12 }, { "status", " 已作答 " }, { "html", "<p>没有题号</p>" } });
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->number, QStringLiteral("12"));
    EXPECT_EQ(bare->type, QStringLiteral("unknown"));
    EXPECT_EQ(bare->state, QStringLiteral("已作答"));
    EXPECT_EQ(bare->text, QString());
    EXPECT_TRUE(bare->sequenceCheckName.isEmpty());
    EXPECT_TRUE(bare->fields.isEmpty());
    EXPECT_EQ(MoodleApiClient::_parseQuizQuestion(Json { { "slot", 4 }, { "html", "<p>x</p>" } })->number,
        QStringLiteral("4"));
    EXPECT_FALSE(MoodleApiClient::_parseQuizQuestion(Json { { "slot", 0 }, { "html", "<p>x</p>" } }));
    EXPECT_FALSE(MoodleApiClient::_parseQuizQuestion(Json { { "slot", 2 }, { "html", "  " } }));

    // Slot 1 must not take the fields of slot 10.
    const auto ten = MoodleApiClient::_parseQuizQuestion(Json {
        { "slot", 1 }, { "html", "<input type=\"text\" name=\"q7:10_answer\"/><input name=\"q7:1_answer\"/>" } });
    ASSERT_TRUE(ten);
    ASSERT_EQ(ten->fields.size(), 1);
    EXPECT_EQ(ten->fields[0].name, QStringLiteral("q7:1_answer"));

    EXPECT_EQ(MoodleApiClient::_boundedQuizText(QStringLiteral(" a \n\u3000 b "), 40), QStringLiteral("a b"));
    EXPECT_EQ(MoodleApiClient::_boundedQuizText(QStringLiteral("一二三四"), 2), QStringLiteral("一二"));
}

QuizAttemptSnapshot snapshotWith(QList<QuizQuestionData> questions)
{
    QuizAttemptSnapshot snapshot;
    snapshot.itemId = QStringLiteral("812");
    snapshot.quizId = 5;
    snapshot.attemptId = 9001;
    snapshot.state = QStringLiteral("inprogress");
    snapshot.canFinish = true;
    snapshot.canSave = true;
    snapshot.questions = std::move(questions);
    return snapshot;
}

TEST(MoodleQuizValidationTest, DraftsAreCheckedAgainstTheAttempt)
{
    QuizQuestionData one = parsed(1, kShortAnswer);
    QuizQuestionData two = parsed(3, kRadio);
    QuizQuestionData doubled = parsed(4, QStringLiteral("<input name=\"{prefix}x\"/><input name=\"{prefix}x\"/>"));
    QuizQuestionData unversioned = parsed(5, kEssay);
    unversioned.sequenceCheckValue.clear();
    const QuizAttemptSnapshot snapshot = snapshotWith({ one, two, doubled, unversioned });
    QuizAttemptSnapshot finished = snapshot;
    finished.state = QStringLiteral("finished");
    QuizAttemptSnapshot noAttempt = snapshot;
    noAttempt.attemptId = 0;

    const QString changed = QStringLiteral("测验答案字段已变化，请重新生成答案。");
    const struct {
        const char* what;
        const QuizAttemptSnapshot* snapshot;
        QList<QuizAnswerDraft> drafts;
        QString message;
    } cases[] = {
        { "finished attempt", &finished, { { 1, "q7:1_answer", "a" } },
            QStringLiteral("测验作答状态已变化，请重新读取题目。") },
        { "no attempt", &noAttempt, { { 1, "q7:1_answer", "a" } },
            QStringLiteral("测验作答状态已变化，请重新读取题目。") },
        { "no drafts", &snapshot, {}, QStringLiteral("没有可保存的测验答案。") },
        { "unknown slot", &snapshot, { { 9, "q7:1_answer", "a" } }, changed },
        { "unknown field", &snapshot, { { 1, "q7:1_other", "a" } }, changed },
        { "field of another slot", &snapshot, { { 1, "q7:3_answer", "1" } }, changed },
        { "field twice in the question", &snapshot, { { 4, "q7:4_x", "a" } }, changed },
        { "field twice in the drafts", &snapshot, { { 1, "q7:1_answer", "a" }, { 1, "q7:1_answer", "b" } }, changed },
        { "too long", &snapshot, { { 1, "q7:1_answer", "ab" } }, QStringLiteral("测验答案超过允许长度。") },
        { "unknown option", &snapshot, { { 3, "q7:3_answer", "7" } },
            QStringLiteral("测验选项已变化，请重新生成答案。") },
        { "no version", &snapshot, { { 5, "q7:5_answer", "x" } },
            QStringLiteral("测验题目版本信息缺失，请重新打开原生测验页面。") },
    };
    for (const auto& c : cases) {
        try {
            (void)MoodleApiClient::_validatedQuizData(*c.snapshot, c.drafts);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const MoodleApiException& error) {
            EXPECT_EQ(error.message(), c.message) << c.what;
            EXPECT_FALSE(error.retryable()) << c.what;
        }
    }

    const Json data
        = MoodleApiClient::_validatedQuizData(snapshot, { { 3, "q7:3_answer", "0" }, { 1, "q7:1_answer", "b" } });
    EXPECT_EQ(data, Json::parse(R"([{"name":"q7:3_answer","value":"0"},{"name":"q7:1_answer","value":"b"},
                                   {"name":"q7:3_:sequencecheck","value":"1"},{"name":"q7:1_:sequencecheck","value":"1"}])"));
}

using MoodleQuizFlowTest = MoodleSiteTest;

TimelineItem quizItem(qint64 instanceId)
{
    TimelineItem item;
    item.id = 812;
    item.moduleName = QStringLiteral("quiz");
    item.instanceId = instanceId;
    return item;
}

Json attempt(qint64 id, const char* state)
{
    return Json { { "id", id }, { "quiz", 5 }, { "userid", 42 }, { "attempt", 1 }, { "uniqueid", id + 100 },
        { "layout", "1,0,2,0" }, { "currentpage", 0 }, { "preview", 0 }, { "state", state },
        { "timestart", 1767225600 }, { "timefinish", 0 }, { "timemodified", 1767225600 }, { "timemodifiedoffline", 0 },
        { "timecheckstate", nullptr }, { "sumgrades", nullptr } };
}

Json questionsPage(QList<Json> questions, std::optional<qint64> nextPage = std::nullopt, QStringList messages = {})
{
    Json list = Json::array();
    for (Json& q : questions) {
        list.push_back(std::move(q));
    }
    Json page { { "questions", list } };
    if (nextPage) {
        page["nextpage"] = *nextPage;
    }
    Json messageList = Json::array();
    for (const QString& m : messages) {
        messageList.push_back(Json { { "message", m.toStdString() } });
    }
    page["messages"] = messageList;
    return page;
}

Json question(qint64 slot, const QString& html = kShortAnswer)
{
    return FakeMoodleSite::questionHtml(slot, QString::number(slot), QStringLiteral("第%1题").arg(slot), html);
}

TEST_F(MoodleQuizFlowTest, ReadsTheNewestInProgressAttemptPageByPage)
{
    site.quizAttempts.insert(5,
        Json::array({ attempt(20, "overdue"), attempt(11, "inprogress"), "junk", attempt(14, "inprogress"),
            attempt(30, "finished") }));
    site.attemptPages.insert(14,
        { questionsPage({ question(2), question(1) }, 1, { "  ", "请在截止前提交。" }),
            questionsPage({ question(1, kRadio), question(3, kEssay) }, 2, { "第二页" }),
            questionsPage({ Json { { "slot", 4 }, { "html", "<p>说明</p>" } } }, -1) });
    const QuizAttemptSnapshot snapshot = await(client->fetchQuizAttempt(quizItem(5), token));

    const FakeWsCall attempts = site.calls().front();
    EXPECT_EQ(attempts.fields.mid(3),
        (QList<std::pair<QString, QString>> {
            { "quizid", "5" }, { "status", "unfinished" }, { "includepreviews", "0" } }));
    QList<QString> pages;
    for (const FakeWsCall& call : site.calls(QStringLiteral("mod_quiz_get_attempt_data"))) {
        EXPECT_EQ(call.field(QStringLiteral("attemptid")), QStringLiteral("14"));
        pages.append(call.field(QStringLiteral("page")).value_or(QString()));
    }
    EXPECT_EQ(pages, (QList<QString> { "0", "1", "2" }));

    EXPECT_EQ(snapshot.itemId, QStringLiteral("812"));
    EXPECT_EQ(snapshot.quizId, 5);
    EXPECT_EQ(snapshot.attemptId, 14);
    EXPECT_EQ(snapshot.state, QStringLiteral("inprogress"));
    EXPECT_TRUE(snapshot.hasActiveAttempt());
    EXPECT_FALSE(snapshot.canStart);
    EXPECT_TRUE(snapshot.canSave);
    EXPECT_TRUE(snapshot.canFinish);
    EXPECT_FALSE(snapshot.truncated);
    EXPECT_EQ(snapshot.accessMessage, QStringLiteral("请在截止前提交。 第二页"));
    QList<qint64> slotOrder;
    for (const QuizQuestionData& q : snapshot.questions) {
        slotOrder.append(q.slot);
    }
    EXPECT_EQ(slotOrder, (QList<qint64> { 1, 2, 3, 4 }));
    EXPECT_EQ(snapshot.questions[0].fields[0].kind, QuizAnswerFieldKind::text) << "the first read of slot 1 wins";
    EXPECT_TRUE(snapshot.questions[3].fields.isEmpty()) << "a question without fields is kept";
}

TEST_F(MoodleQuizFlowTest, PagingEndsAndTruncates)
{
    site.quizAttempts.insert(5, Json::array({ attempt(14, "inprogress") }));
    site.attemptPages.insert(14, { questionsPage({ question(1) }, 0) });
    EXPECT_FALSE(await(client->fetchQuizAttempt(quizItem(5), token)).truncated);
    EXPECT_EQ(site.calls(QStringLiteral("mod_quiz_get_attempt_data")).size(), 1) << "nextpage equal to the page";

    site.clearLog();
    site.setHandler(QStringLiteral("mod_quiz_get_attempt_data"), [](const FakeWsCall& call) {
        const qint64 page = call.intArgument("page");
        Json answer = questionsPage({ question(page + 1) });
        answer["nextpage"] = std::to_string(page + 1); // a numeric text
        return FakeResponse::json(answer);
    });
    const QuizAttemptSnapshot truncated = await(client->fetchQuizAttempt(quizItem(5), token));
    EXPECT_TRUE(truncated.truncated);
    EXPECT_EQ(truncated.questions.size(), 20);
    EXPECT_EQ(site.calls(QStringLiteral("mod_quiz_get_attempt_data")).size(), 20);

    site.setAnswer(QStringLiteral("mod_quiz_get_attempt_data"), Json::array());
    const auto notMap = moodleErrorOf(client->fetchQuizAttempt(quizItem(5), token));
    ASSERT_TRUE(notMap);
    EXPECT_EQ(notMap->message(), QStringLiteral("接口返回格式异常，预期对象。"));
}

TEST_F(MoodleQuizFlowTest, NoOpenAttemptAndBadIds)
{
    site.setAnswer(QStringLiteral("mod_quiz_get_user_attempts"),
        Json { { "attempts", Json::array({ attempt(3, "overdue") }) },
            { "messages",
                Json::array({ Json { { "message", "一" } }, Json { { "message", "二" } }, Json { { "message", "" } },
                    Json { { "message", "三" } }, Json { { "message", "四" } }, Json { { "message", "五" } } }) } });
    const QuizAttemptSnapshot none = await(client->fetchQuizAttempt(quizItem(5), token));
    EXPECT_EQ(none.attemptId, 0);
    EXPECT_EQ(none.state, QStringLiteral("not_started"));
    EXPECT_TRUE(none.canStart);
    EXPECT_FALSE(none.canSave);
    EXPECT_FALSE(none.canFinish);
    EXPECT_FALSE(none.hasActiveAttempt());
    EXPECT_EQ(none.accessMessage, QStringLiteral("一 二 三 四"));

    site.clearLog();
    const auto noInstance = moodleErrorOf(client->fetchQuizAttempt(quizItem(0), token));
    ASSERT_TRUE(noInstance);
    EXPECT_EQ(noInstance->message(), QStringLiteral("该测验缺少有效的 Quiz 实例标识。"));
    EXPECT_TRUE(site.calls().isEmpty());

    site.setAnswer(QStringLiteral("mod_quiz_get_user_attempts"),
        Json { { "attempts", Json::array({ Json { { "id", "x" }, { "state", "inprogress" } } }) } });
    const auto noId = moodleErrorOf(client->fetchQuizAttempt(quizItem(5), token));
    ASSERT_TRUE(noId);
    EXPECT_EQ(noId->message(), QStringLiteral("测验作答记录缺少有效标识。"));
}

TEST_F(MoodleQuizFlowTest, StartSaveAndFinish)
{
    site.attemptPages.insert(9001, { questionsPage({ question(1), question(2, kRadio) }) });
    const QuizAttemptSnapshot started = await(client->startQuizAttempt(quizItem(5), token));
    EXPECT_EQ(site.calledFunctions(),
        (QStringList { "mod_quiz_start_attempt", "mod_quiz_get_user_attempts", "mod_quiz_get_attempt_data" }));
    EXPECT_EQ(site.calls().front().fields.mid(3),
        (QList<std::pair<QString, QString>> { { "quizid", "5" }, { "forcenew", "0" } }));
    EXPECT_EQ(started.attemptId, 9001);
    ASSERT_EQ(started.questions.size(), 2);

    const QList<QuizAnswerDraft> drafts { { 1, "q7:1_answer", "x" }, { 2, "q7:2_answer", "1" } };
    await(client->saveQuizAttempt(drafts, started, token));
    const FakeWsCall save = site.calls().back();
    EXPECT_EQ(save.function, QStringLiteral("mod_quiz_save_attempt"));
    EXPECT_EQ(save.fields.mid(3),
        (QList<std::pair<QString, QString>> { { "attemptid", "9001" }, { "data[0][name]", "q7:1_answer" },
            { "data[0][value]", "x" }, { "data[1][name]", "q7:2_answer" }, { "data[1][value]", "1" },
            { "data[2][name]", "q7:1_:sequencecheck" }, { "data[2][value]", "1" },
            { "data[3][name]", "q7:2_:sequencecheck" }, { "data[3][value]", "1" } }));

    await(client->finishQuizAttempt(drafts, started, token));
    const FakeWsCall finish = site.calls().back();
    EXPECT_EQ(finish.function, QStringLiteral("mod_quiz_process_attempt"));
    EXPECT_EQ(finish.fields.size(), 3 + 1 + 8 + 2);
    EXPECT_EQ(
        finish.fields.mid(12), (QList<std::pair<QString, QString>> { { "finishattempt", "1" }, { "timeup", "0" } }));

    // A rejected draft list sends nothing.
    site.clearLog();
    EXPECT_TRUE(moodleErrorOf(client->finishQuizAttempt({ { 2, "q7:2_answer", "9" } }, started, token)));
    EXPECT_TRUE(site.calls().isEmpty());
}

} // namespace
} // namespace orvu::test
