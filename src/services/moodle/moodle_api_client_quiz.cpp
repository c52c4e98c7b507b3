// Quiz attempts: reading, starting, saving and submitting.
#include "core/exceptions.h"
#include "core/whitespace.h"
#include "models/moodle/moodle_json.h"
#include "services/moodle/moodle_api_client.h"
#include "services/net/html_document.h"

#include <QSet>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>

namespace orvu {

namespace {

using J = MoodleJson;

constexpr int kMaxQuizPages = 20;
constexpr qsizetype kLabelLimit = 500;
constexpr qsizetype kTextLimit = 4000;

const QString& changedFieldMessage()
{
    static const QString message = QStringLiteral("测验答案字段已变化，请重新生成答案。");
    return message;
}

bool disabledOrReadOnly(const HtmlElement& element)
{
    return element.hasAttribute(u"disabled") || element.hasAttribute(u"readonly");
}

// The selectors a question is read with, compiled once.
struct QuizSelectors {
    HtmlSelector sequenceCheck = HtmlSelector::parse(QStringLiteral("input[name$=\":sequencecheck\"]"));
    HtmlSelector inputs = HtmlSelector::parse(QStringLiteral("input[name]"));
    HtmlSelector textAreas = HtmlSelector::parse(QStringLiteral("textarea[name]"));
    HtmlSelector lists = HtmlSelector::parse(QStringLiteral("select[name]"));
    HtmlSelector options = HtmlSelector::parse(QStringLiteral("option"));
    HtmlSelector number = HtmlSelector::parse(QStringLiteral(".qno"));
    HtmlSelector text = HtmlSelector::parse(QStringLiteral(".qtext"));
    HtmlSelector state = HtmlSelector::parse(QStringLiteral(".state"));
    HtmlSelector labels = HtmlSelector::parse(QStringLiteral("label[for]"));
    HtmlSelector identified = HtmlSelector::parse(QStringLiteral("*[id]"));
};

const QuizSelectors& selectors()
{
    static const QuizSelectors compiled;
    return compiled;
}

// A question's parsed HTML, with the elements labels are looked up among gathered once.
class QuestionFragment {
public:
    explicit QuestionFragment(HtmlDocument document)
        : _document(std::move(document))
    {
    }
    [[nodiscard]] const HtmlDocument& document() const { return _document; }

    QString labelOf(const HtmlElement& element)
    {
        const QString id = element.id();
        if (!id.isEmpty()) {
            // Compared directly rather than through a selector, so any id text is safe.
            for (const Named& label : _gathered(_labels, selectors().labels, u"for")) {
                if (label.name == id) {
                    return MoodleApiClient::_boundedQuizText(label.element.textContent(), kLabelLimit);
                }
            }
        }
        const HtmlElement parent = element.parent();
        if (parent && parent.tagName() == u"label") {
            return MoodleApiClient::_boundedQuizText(parent.textContent(), kLabelLimit);
        }
        // Newer sites label choices with aria-labelledby instead of <label>.
        const QString labelledBy = element.attribute(u"aria-labelledby").trimmed();
        if (!labelledBy.isEmpty()) {
            for (const Named& candidate : _gathered(_identified, selectors().identified, u"id")) {
                if (candidate.name == labelledBy) {
                    return MoodleApiClient::_boundedQuizText(candidate.element.textContent(), kLabelLimit);
                }
            }
        }
        return {};
    }

private:
    struct Named {
        QString name;
        HtmlElement element;
    };
    const QList<Named>& _gathered(
        std::optional<QList<Named>>& list, const HtmlSelector& selector, QStringView attribute)
    {
        if (!list) {
            list.emplace();
            for (const HtmlElement& element : _document.querySelectorAll(selector)) {
                list->append(Named { element.attribute(attribute), element });
            }
        }
        return *list;
    }

    HtmlDocument _document;
    std::optional<QList<Named>> _labels; // label[for], in document order
    std::optional<QList<Named>> _identified; // *[id], in document order
};

// Whether name is one of this question's own fields, "q<usage>:<slot>_<field>", and not one of the
// question engine's ("…_:sequencecheck", the "…_:flagged" checkbox).
bool ofQuestion(QStringView name, QStringView slot)
{
    if (!name.startsWith(u'q')) {
        return false;
    }
    qsizetype at = 1;
    while (at < name.size() && name[at] >= u'0' && name[at] <= u'9') {
        ++at;
    }
    if (at == 1 || at == name.size() || name[at] != u':' || !name.sliced(at + 1).startsWith(slot)) {
        return false;
    }
    at += 1 + slot.size();
    return at < name.size() && name[at] == u'_' && !name.sliced(at + 1).startsWith(u':');
}

// Whether UTF-8 text is empty once trimmed the way QString trims.
bool isBlank(std::string_view text)
{
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            return QString::fromUtf8(text.data(), qsizetype(text.size())).trimmed().isEmpty();
        }
        if (byte != ' ' && (byte < '\t' || byte > '\r')) {
            return false;
        }
    }
    return true;
}

QString textOf(JsonView value)
{
    const std::string_view text = value.text();
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

qint64 boundedMaxLength(const QString& attribute)
{
    bool ok = false;
    const qint64 value = attribute.trimmed().toLongLong(&ok);
    if (attribute.isNull() || !ok) {
        return kTextLimit;
    }
    return std::clamp<qint64>(value, 1, kTextLimit);
}

} // namespace

QString MoodleApiClient::_boundedQuizText(const QString& text, qsizetype limit)
{
    return collapseWhitespace(text).left(limit);
}

QString MoodleApiClient::_quizMessages(JsonView answer)
{
    static const JsonKeys keys { "messages" };
    static const JsonKeys messageKeys { "message" };
    JsonView list;
    answer.readMembers(keys, &list);
    QStringList messages;
    for (const JsonView& message : J::objects(list)) {
        JsonView value;
        message.readMembers(messageKeys, &value);
        const QString text = J::textOf(value);
        if (!text.isEmpty()) {
            messages.append(text);
        }
        if (messages.size() == 4) {
            break;
        }
    }
    return messages.join(u' ');
}

std::optional<QuizQuestionData> MoodleApiClient::_parseQuizQuestion(const Json& question)
{
    return _parseQuizQuestion(JsonView(question));
}

std::optional<QuizQuestionData> MoodleApiClient::_parseQuizQuestion(JsonView question)
{
    static const JsonKeys keys { "slot", "html", "number", "type", "status" };
    const JsonMembers<5> m(question, keys);
    const qint64 slot = J::toInt(m["slot"]);
    // The text goes to the HTML parser as the answer holds it.
    const std::string_view html = m["html"].text();
    if (slot < 1 || isBlank(html)) {
        return std::nullopt;
    }
    QuestionFragment fragment(HtmlDocument::parseFragmentUtf8(html));
    const QString slotText = QString::number(slot);
    const auto ofThisQuestion
        = [&slotText](const HtmlElement& element) { return ofQuestion(element.attribute(u"name"), slotText); };

    QuizQuestionData data;
    data.slot = slot;
    const HtmlElement sequenceCheck = fragment.document().querySelector(selectors().sequenceCheck);
    if (sequenceCheck) {
        data.sequenceCheckName = sequenceCheck.attribute(u"name").trimmed();
        data.sequenceCheckValue = sequenceCheck.attribute(u"value").trimmed();
    }

    QList<QuizAnswerField> textInputs;
    QStringList choiceNames;
    std::map<QString, QList<HtmlElement>> choiceInputs;
    for (const HtmlElement& input : fragment.document().querySelectorAll(selectors().inputs)) {
        if (!ofThisQuestion(input) || input == sequenceCheck || disabledOrReadOnly(input)) {
            continue;
        }
        const QString type = input.hasAttribute(u"type") ? input.attribute(u"type").toLower() : QStringLiteral("text");
        const QString name = input.attribute(u"name");
        if (type == u"radio" || type == u"checkbox") {
            if (!choiceInputs.contains(name)) {
                choiceNames.append(name);
            }
            choiceInputs[name].append(input);
        } else if (type == u"text" || type == u"number") {
            textInputs.append(QuizAnswerField { name, QuizAnswerFieldKind::text, fragment.labelOf(input),
                { input.attribute(u"value") }, {}, boundedMaxLength(input.attribute(u"maxlength")), false });
        }
    }
    data.fields = textInputs;

    for (const QString& name : choiceNames) {
        QuizAnswerField field { name, QuizAnswerFieldKind::choice, QString(), {}, {}, kLabelLimit, false };
        for (const HtmlElement& input : choiceInputs[name]) {
            const QString value = input.attribute(u"value");
            if (!value.isEmpty()) {
                field.options.append(QuizAnswerOption { value, fragment.labelOf(input) });
                if (input.hasAttribute(u"checked")) {
                    field.currentValues.append(value);
                }
            }
            field.multiple = field.multiple || input.attribute(u"type").toLower() == u"checkbox";
        }
        if (!field.options.isEmpty()) {
            data.fields.append(std::move(field));
        }
    }

    for (const HtmlElement& area : fragment.document().querySelectorAll(selectors().textAreas)) {
        if (!ofThisQuestion(area) || disabledOrReadOnly(area)) {
            continue;
        }
        data.fields.append(QuizAnswerField { area.attribute(u"name"), QuizAnswerFieldKind::text, fragment.labelOf(area),
            { area.textContent() }, {}, kTextLimit, false });
    }

    for (const HtmlElement& select : fragment.document().querySelectorAll(selectors().lists)) {
        if (!ofThisQuestion(select) || select.hasAttribute(u"disabled")) {
            continue;
        }
        QuizAnswerField field { select.attribute(u"name"), QuizAnswerFieldKind::select, fragment.labelOf(select), {},
            {}, kLabelLimit, select.hasAttribute(u"multiple") };
        for (const HtmlElement& option : select.querySelectorAll(selectors().options)) {
            const QString value = option.hasAttribute(u"value") ? option.attribute(u"value") : QStringLiteral("");
            field.options.append(QuizAnswerOption { value, _boundedQuizText(option.textContent(), kLabelLimit) });
            if (option.hasAttribute(u"selected")) {
                field.currentValues.append(value);
            }
        }
        data.fields.append(std::move(field));
    }

    const HtmlElement number = fragment.document().querySelector(selectors().number);
    QString numberText = number ? number.textContent() : QString();
    if (collapseWhitespace(numberText).isEmpty()) {
        const JsonView mapNumber = m["number"];
        switch (mapNumber.kind()) {
        case JsonView::Kind::string:
            numberText = textOf(mapNumber);
            break;
        case JsonView::Kind::integer:
        case JsonView::Kind::unsignedInteger:
            numberText = QString::number(J::toInt(mapNumber));
            break;
        case JsonView::Kind::decimal:
            // Written as the tree writes a decimal ("2.5", "12.0").
            numberText = QString::fromStdString(mapNumber.toJson().dump());
            break;
        default:
            numberText = QString();
        }
    }
    data.type = m["type"].isString() ? textOf(m["type"]) : QStringLiteral("unknown");
    if (collapseWhitespace(numberText).isEmpty()) {
        numberText = QString::number(slot);
    }
    // A description is no question: it has no number.
    data.number = data.type == u"description" ? QString() : _boundedQuizText(numberText, 40);
    const HtmlElement questionText = fragment.document().querySelector(selectors().text);
    data.text = questionText ? _boundedQuizText(questionText.textContent(), kTextLimit) : QString();
    const HtmlElement state = fragment.document().querySelector(selectors().state);
    data.state = _boundedQuizText(state ? state.textContent() : textOf(m["status"]), 120);
    return data;
}

Json MoodleApiClient::_validatedQuizData(const QuizAttemptSnapshot& snapshot, const QList<QuizAnswerDraft>& drafts)
{
    if (!snapshot.hasActiveAttempt()) {
        throw MoodleApiException(QStringLiteral("测验作答状态已变化，请重新读取题目。"));
    }
    if (drafts.isEmpty()) {
        throw MoodleApiException(QStringLiteral("没有可保存的测验答案。"));
    }
    Json data = Json::array();
    QSet<QString> usedNames;
    QList<const QuizQuestionData*> answered;
    for (const QuizAnswerDraft& draft : drafts) {
        const auto question = std::find_if(snapshot.questions.begin(), snapshot.questions.end(),
            [&](const QuizQuestionData& q) { return q.slot == draft.slot; });
        if (question == snapshot.questions.end() || usedNames.contains(draft.fieldName)) {
            throw MoodleApiException(changedFieldMessage());
        }
        const QuizAnswerField* field = nullptr;
        int matches = 0;
        for (const QuizAnswerField& candidate : question->fields) {
            if (candidate.name == draft.fieldName) {
                field = &candidate;
                ++matches;
            }
        }
        if (matches != 1) {
            throw MoodleApiException(changedFieldMessage());
        }
        usedNames.insert(draft.fieldName);
        if (draft.value.size() > field->maxLength) {
            throw MoodleApiException(QStringLiteral("测验答案超过允许长度。"));
        }
        if (!field->options.isEmpty()
            && std::none_of(field->options.begin(), field->options.end(),
                [&](const QuizAnswerOption& option) { return option.value == draft.value; })) {
            throw MoodleApiException(QStringLiteral("测验选项已变化，请重新生成答案。"));
        }
        data.push_back(Json { { "name", draft.fieldName.toStdString() }, { "value", draft.value.toStdString() } });
        if (!answered.contains(&*question)) {
            answered.append(&*question);
        }
    }
    for (const QuizQuestionData* question : answered) {
        if (question->sequenceCheckName.isEmpty() || question->sequenceCheckValue.isEmpty()) {
            throw MoodleApiException(QStringLiteral("测验题目版本信息缺失，请重新打开原生测验页面。"));
        }
        data.push_back(Json { { "name", question->sequenceCheckName.toStdString() },
            { "value", question->sequenceCheckValue.toStdString() } });
    }
    return data;
}

MoodleApiClient::_QuizAttempts MoodleApiClient::_decodeQuizAttempts(const QByteArray& body, const QString& wsfunction)
{
    const JsonDocument document = _parseAnswer(body, wsfunction);
    const JsonView answer = _asJsonMap(document.root());
    static const JsonKeys keys { "attempts" };
    static const JsonKeys attemptKeys { "state", "id" };
    JsonView list;
    answer.readMembers(keys, &list);
    _QuizAttempts result;
    // The newest: the largest id, the first of equal ones.
    for (const JsonView& attempt : J::objects(list)) {
        const JsonMembers<2> a(attempt, attemptKeys);
        if (a["state"].text() != "inprogress") {
            continue;
        }
        const qint64 id = J::toInt(a["id"]);
        if (!result.openAttemptId || id > *result.openAttemptId) {
            result.openAttemptId = id;
        }
    }
    if (!result.openAttemptId) {
        result.messages = _quizMessages(answer);
    }
    return result;
}

MoodleApiClient::_QuizAttemptPage MoodleApiClient::_decodeQuizAttemptPage(
    const QByteArray& body, const QString& wsfunction)
{
    const JsonDocument document = _parseAnswer(body, wsfunction);
    const JsonView answer = _asJsonMap(document.root());
    static const JsonKeys keys { "questions", "nextpage" };
    const JsonMembers<2> m(answer, keys);
    _QuizAttemptPage page;
    page.messages = _quizMessages(answer);
    const std::vector<JsonView> questions = J::objects(m["questions"]);
    page.questions.reserve(qsizetype(questions.size()));
    for (const JsonView& question : questions) {
        std::optional<QuizQuestionData> parsed = _parseQuizQuestion(question);
        if (parsed) {
            page.questions.append(std::move(*parsed));
        }
    }
    page.nextPage = J::toInt(m["nextpage"]);
    return page;
}

QCoro::Task<qint64> MoodleApiClient::_resolveQuizId(TimelineItem item, QString token)
{
    if (item.instanceId < 1) {
        throw MoodleApiException(QStringLiteral("该测验缺少有效的 Quiz 实例标识。"));
    }
    // A timeline event's "instance" is the course module's id, not the quiz's; so is the "id" of
    // its address. The module says which quiz it holds. Without an address, or where the look-up
    // does not answer, the item's own id is the best there is.
    const QUrl url(item.url);
    const qint64 courseModuleId = url.isValid() ? QUrlQuery(url).queryItemValue(QStringLiteral("id")).toLongLong() : 0;
    if (courseModuleId > 0) {
        Json arguments = Json::object();
        arguments["cmid"] = courseModuleId;
        const std::optional<qint64> quizId = co_await _lookUpModuleInstance(
            QStringLiteral("core_course_get_course_module"), std::move(arguments), QStringLiteral("quiz"), token);
        if (quizId) {
            co_return *quizId;
        }
    }
    co_return item.instanceId;
}

QCoro::Task<QuizAttemptSnapshot> MoodleApiClient::fetchQuizAttempt(TimelineItem item, QString token)
{
    const qint64 quizId = co_await _resolveQuizId(item, token);
    co_return co_await _fetchQuizAttempt(std::move(item), quizId, std::move(token));
}

QCoro::Task<QuizAttemptSnapshot> MoodleApiClient::_fetchQuizAttempt(TimelineItem item, qint64 quizId, QString token)
{
    QuizAttemptSnapshot snapshot;
    snapshot.itemId = QString::number(item.id);
    snapshot.quizId = quizId;

    Json arguments = Json::object();
    arguments["quizid"] = quizId;
    arguments["status"] = "unfinished";
    arguments["includepreviews"] = 0;
    const QString attemptsFunction = QStringLiteral("mod_quiz_get_user_attempts");
    const QByteArray attemptsBody = co_await _callWebServiceBody(attemptsFunction, std::move(arguments), token);
    const _QuizAttempts attempts = _decodeQuizAttempts(attemptsBody, attemptsFunction);
    if (!attempts.openAttemptId) {
        snapshot.state = QStringLiteral("not_started");
        snapshot.canStart = true;
        snapshot.accessMessage = attempts.messages;
        co_return snapshot;
    }
    const qint64 attemptId = *attempts.openAttemptId;
    if (attemptId < 1) {
        throw MoodleApiException(QStringLiteral("测验作答记录缺少有效标识。"));
    }

    const QString pageFunction = QStringLiteral("mod_quiz_get_attempt_data");
    QString messages;
    QList<QuizQuestionData> questions;
    QSet<qint64> seenSlots;
    qint64 page = 0;
    int pagesRead = 0;
    while (true) {
        Json pageArguments = Json::object();
        pageArguments["attemptid"] = attemptId;
        pageArguments["page"] = page;
        const QByteArray body = co_await _callWebServiceBody(pageFunction, std::move(pageArguments), token);
        _QuizAttemptPage data = _decodeQuizAttemptPage(body, pageFunction);
        ++pagesRead;
        if (!data.messages.isEmpty()) {
            messages = (messages.isEmpty() ? data.messages : messages + u' ' + data.messages).trimmed();
        }
        for (QuizQuestionData& question : data.questions) {
            if (seenSlots.contains(question.slot)) {
                continue;
            }
            seenSlots.insert(question.slot);
            questions.append(std::move(question));
        }
        const qint64 next = data.nextPage;
        if (next < 0 || next == page) {
            break;
        }
        if (pagesRead == kMaxQuizPages) {
            snapshot.truncated = true;
            break;
        }
        page = next;
    }
    std::stable_sort(questions.begin(), questions.end(),
        [](const QuizQuestionData& a, const QuizQuestionData& b) { return a.slot < b.slot; });
    snapshot.attemptId = attemptId;
    // Only an attempt in progress is read.
    snapshot.state = QStringLiteral("inprogress");
    snapshot.canStart = false;
    snapshot.canSave = std::any_of(
        questions.begin(), questions.end(), [](const QuizQuestionData& q) { return !q.fields.isEmpty(); });
    snapshot.canFinish = true;
    snapshot.accessMessage = messages;
    snapshot.questions = std::move(questions);
    co_return snapshot;
}

QCoro::Task<QuizAttemptSnapshot> MoodleApiClient::startQuizAttempt(TimelineItem item, QString token)
{
    const qint64 quizId = co_await _resolveQuizId(item, token);
    Json arguments = Json::object();
    arguments["quizid"] = quizId;
    arguments["forcenew"] = 0;
    const Json answer = co_await _callWebService(QStringLiteral("mod_quiz_start_attempt"), std::move(arguments), token);
    // A refused start (a wrong password, an attempt still open elsewhere) answers an empty
    // attempt ("[]") and says why in its warnings.
    const Json& started = _asJsonMap(answer);
    const Json& attempt = J::member(started, "attempt");
    if (!attempt.is_object() || J::intOf(attempt, "id") < 1) {
        throw MoodleApiException(
            _firstWarning(J::member(started, "warnings")).value_or(QStringLiteral("测验暂时无法开始，请稍后重试。")));
    }
    co_return co_await _fetchQuizAttempt(std::move(item), quizId, std::move(token));
}

QCoro::Task<> MoodleApiClient::saveQuizAttempt(
    QList<QuizAnswerDraft> drafts, QuizAttemptSnapshot snapshot, QString token)
{
    Json arguments = Json::object();
    arguments["attemptid"] = snapshot.attemptId;
    arguments["data"] = _validatedQuizData(snapshot, drafts);
    const Json answer = co_await _callWebService(QStringLiteral("mod_quiz_save_attempt"), std::move(arguments), token);
    _requireSaved(answer, snapshot.attemptId);
}

QCoro::Task<> MoodleApiClient::finishQuizAttempt(
    QList<QuizAnswerDraft> drafts, QuizAttemptSnapshot snapshot, QString token)
{
    Json arguments = Json::object();
    arguments["attemptid"] = snapshot.attemptId;
    arguments["data"] = _validatedQuizData(snapshot, drafts);
    arguments["finishattempt"] = 1;
    arguments["timeup"] = 0;
    const Json answer
        = co_await _callWebService(QStringLiteral("mod_quiz_process_attempt"), std::move(arguments), token);
    _requireSaved(answer, snapshot.attemptId);
}

} // namespace orvu
