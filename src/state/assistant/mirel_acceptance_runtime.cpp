/*
 * Answers the bridge's status and turn requests from the window's assistant and session. The
 * controller adapter holds its controller weakly, forwards each call, and answers with a plain
 * default once the controller is gone. A turn runs in a fixed order: login check, initialization,
 * optional mode and conversation changes, a message count, the send, and then a search for the
 * answer among the messages added after that count. Conversations are passed around as copies, so
 * the turn compares a snapshot from before the send with one from after it. A turn that cannot
 * give an answer ends in an exception with a short code.
 */
#include "state/assistant/mirel_acceptance_runtime.h"

#include "core/detach.h"
#include "state/assistant/ai_assistant_controller.h"
#include "state/session/session_owner_source.h"

#include <QCoroTimer>

#include <chrono>

namespace orvu {

namespace {

// Each refusal made here carries the same number, so a caller has to tell the cases apart by the
// code string.
MirelAcceptanceException refused(const char* code, const QString& message)
{
    return MirelAcceptanceException(QString::fromLatin1(code), message, 409);
}

// Text of spaces only counts as missing and gives the fallback; other text is returned as it is,
// untrimmed. The fallback is read as UTF-8 because callers pass Chinese literals.
QString orDefault(const std::optional<QString>& text, const char* fallback)
{
    return text && !text->trimmed().isEmpty() ? *text : QString::fromUtf8(fallback);
}

// Opens the page without waiting for it to close again.
QCoro::Task<> openDetached(std::function<QCoro::Task<>()> open)
{
    // The callable is a by-value parameter and so lives in the coroutine frame: if it is a lambda
    // coroutine, its captures must last until the opening ends.
    auto opening = open();
    co_await std::move(opening);
}

// An empty list becomes an empty JSON array, not null, so the result's fields keep one type.
template <typename Record> Json jsonList(const QList<Record>& records)
{
    Json list = Json::array();
    for (const Record& record : records) {
        list.push_back(record.toJson());
    }
    return list;
}

MirelAcceptanceConversation acceptanceConversation(const AssistantConversation& conversation)
{
    MirelAcceptanceConversation result { conversation.id, conversation.title, {} };
    for (const AssistantStoredMessage& message : conversation.messages) {
        result.messages.append({ message.role, message.content, message.isError, message.compactError,
            jsonList(message.activities), jsonList(message.actions), jsonList(message.suggestions),
            jsonList(message.memorySuggestions), message.createdAt.toIso8601() });
    }
    return result;
}

} // namespace

// ---- ControllerAcceptanceAssistant ----

ControllerAcceptanceAssistant::ControllerAcceptanceAssistant(AiAssistantController* controller)
    : _controller(controller)
{
}

QCoro::Task<> ControllerAcceptanceAssistant::initialize()
{
    if (!_controller) {
        co_return;
    }
    auto initializing = _controller->initialize();
    co_await std::move(initializing);
}

bool ControllerAcceptanceAssistant::enabled() const { return _controller && _controller->enabled(); }

bool ControllerAcceptanceAssistant::loading() const { return _controller && _controller->loading(); }

bool ControllerAcceptanceAssistant::sending() const { return _controller && _controller->sending(); }

// Capabilities that are not loaded yet count as unavailable, just like a controller that is gone.
bool ControllerAcceptanceAssistant::capabilitiesAvailable() const
{
    return _controller && _controller->capabilities() && _controller->capabilities()->available;
}

std::optional<QString> ControllerAcceptanceAssistant::errorText() const
{
    return _controller ? _controller->errorMessage() : std::nullopt;
}

// Without a controller this reports the medium mode, the same value that status() gives without an
// assistant.
QString ControllerAcceptanceAssistant::thinkingMode() const
{
    return wireName(_controller ? _controller->thinkingMode() : AssistantThinkingMode::medium);
}

// The parameter hides the free function wireName used in thinkingMode(), so that function cannot
// be called by its plain name in this body.
QCoro::Task<> ControllerAcceptanceAssistant::setThinkingMode(QString wireName)
{
    const QPointer<AiAssistantController> controller = _controller;
    if (!controller) {
        co_return;
    }
    auto setting = controller->setThinkingMode(parseAssistantThinkingMode(wireName));
    co_await std::move(setting);
}

QCoro::Task<> ControllerAcceptanceAssistant::startNewConversation()
{
    const QPointer<AiAssistantController> controller = _controller;
    if (!controller) {
        co_return;
    }
    auto starting = controller->startNewConversation();
    co_await std::move(starting);
}

std::optional<MirelAcceptanceConversation> ControllerAcceptanceAssistant::currentConversation() const
{
    const std::optional<AssistantConversation> conversation
        = _controller ? _controller->currentConversation() : std::nullopt;
    return conversation ? std::optional(acceptanceConversation(*conversation)) : std::nullopt;
}

std::optional<MirelAcceptanceConversation> ControllerAcceptanceAssistant::conversationById(const QString& id) const
{
    const std::optional<AssistantConversation> conversation
        = _controller ? _controller->conversationById(id) : std::nullopt;
    return conversation ? std::optional(acceptanceConversation(*conversation)) : std::nullopt;
}

QCoro::Task<> ControllerAcceptanceAssistant::send(QString prompt, QString conversationId)
{
    const QPointer<AiAssistantController> controller = _controller;
    if (!controller) {
        co_return;
    }
    AiAssistantController::SendOptions options;
    // Only the conversation is set; the other send options keep their defaults.
    options.conversationId = std::move(conversationId);
    auto sending = controller->send(std::move(prompt), std::move(options));
    co_await std::move(sending);
}

// ---- AssistantAcceptanceRuntime ----

AssistantAcceptanceRuntime::AssistantAcceptanceRuntime(std::shared_ptr<MirelAcceptanceAssistant> assistant,
    SessionOwnerSource* session, std::function<QCoro::Task<>()> openAssistant, std::function<bool()> isPresented)
    : _assistant(std::move(assistant))
    , _session(session)
    , _openAssistant(std::move(openAssistant))
    , _isPresented(std::move(isPresented))
{
}

// Answers at once from the current state and starts or waits for nothing. Without an assistant its
// flags are false and the mode reads medium, so every key is present in either case.
Json AssistantAcceptanceRuntime::status()
{
    Json s = Json::object();
    s["logged_in"] = bool(_session && _session->isLoggedIn());
    s["assistant_enabled"] = _assistant && _assistant->enabled();
    s["assistant_loading"] = _assistant && _assistant->loading();
    s["assistant_sending"] = _assistant && _assistant->sending();
    s["assistant_presented"] = _isPresented && _isPresented();
    s["thinking_mode"] = (_assistant ? _assistant->thinkingMode() : QStringLiteral("medium")).toStdString();
    return s;
}

QCoro::Task<Json> AssistantAcceptanceRuntime::runTurn(MirelAcceptanceTurnRequest request)
{
    // The assistant is held for the whole turn; the session and callbacks are checked after each wait.
    const std::shared_ptr<MirelAcceptanceAssistant> assistant = _assistant;
    // These copies live in the coroutine frame, so no member is read after a wait and the turn
    // does not depend on this object staying alive.
    const QPointer<SessionOwnerSource> session = _session;
    const std::function<QCoro::Task<>()> openAssistant = _openAssistant;
    const std::function<bool()> isPresented = _isPresented;
    // A logged-in session whose username is blank is refused as well.
    if (!session || !session->isLoggedIn() || session->username().trimmed().isEmpty()) {
        throw refused("not_logged_in", QStringLiteral("请先在测试版掌上ORVU中完成登录恢复。"));
    }
    if (!assistant) {
        throw refused("assistant_unavailable", QStringLiteral("Mirel当前不可用。"));
    }
    auto initializing = assistant->initialize();
    co_await std::move(initializing);
    // Tested only after initialize() has ended, since both answers may depend on what it loads.
    if (!assistant->enabled() || !assistant->capabilitiesAvailable()) {
        throw refused("assistant_unavailable", orDefault(assistant->errorText(), "Mirel当前不可用。"));
    }
    // The mode is set on the assistant itself and is not put back after the turn.
    if (request.thinkingMode) {
        auto setting = assistant->setThinkingMode(*request.thinkingMode);
        co_await std::move(setting);
    }
    if (request.newConversation) {
        auto starting = assistant->startNewConversation();
        co_await std::move(starting);
    }
    // Read after a new conversation may have started, so that the id and the count belong to the
    // conversation this turn uses.
    const std::optional<MirelAcceptanceConversation> current = assistant->currentConversation();
    if (!current || current->id.isEmpty()) {
        throw refused("conversation_unavailable", QStringLiteral("Mirel验收会话暂时不可用。"));
    }
    const QString conversationId = current->id;
    // The index of the turn's first new message: with 4 messages before the send, the search below
    // starts at index 4.
    const qsizetype counted = current->messages.size();
    if (request.openUi && openAssistant && !(isPresented && isPresented())) {
        detach(openDetached(openAssistant));
        // Even a zero-length sleep goes back to the event loop, which lets the page's opening
        // proceed before the question is sent.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    }
    auto sending = assistant->send(request.prompt, conversationId);
    co_await std::move(sending);

    // Looked up by id, because another conversation may have become current during the send. If
    // there were 4 messages before and there are still 4, the turn never started.
    const std::optional<MirelAcceptanceConversation> after = assistant->conversationById(conversationId);
    if (!after || after->messages.size() <= counted) {
        throw refused("turn_not_started", orDefault(assistant->errorText(), "Mirel没有开始处理这轮问题。"));
    }
    // The loop does not stop at the first match, so the last new assistant message wins: with a
    // user message at 4 and assistant messages at 5 and 6, the answer is 6. The pointer stays
    // valid because it points into the local copy, which does not change.
    const MirelAcceptanceMessage* answer = nullptr;
    for (qsizetype i = counted; i < after->messages.size(); ++i) {
        if (after->messages[i].role == QLatin1String("assistant")) {
            answer = &after->messages[i];
        }
    }
    if (!answer) {
        throw refused("turn_incomplete", QStringLiteral("Mirel这轮问题没有产生终态回答。"));
    }
    Json result = Json::object();
    result["schema_version"] = 1;
    result["conversation_id"] = after->id.toStdString();
    result["conversation_title"] = after->title.toStdString();
    result["thinking_mode"] = assistant->thinkingMode().toStdString();
    result["answer"] = answer->text.toStdString();
    // An assistant message marked as an error is still returned as the answer, not thrown; the
    // caller has to look at this flag.
    result["is_error"] = answer->isError;
    result["compact_error"] = answer->compactError;
    result["activities"] = answer->activities;
    result["actions"] = answer->actions;
    result["suggestions"] = answer->suggestions;
    result["memory_suggestions"] = answer->memorySuggestions;
    result["created_at"] = answer->createdAt.toStdString();
    co_return result;
}

} // namespace orvu
