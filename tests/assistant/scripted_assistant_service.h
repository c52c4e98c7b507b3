/*
 * Answers the assistant interface from public fields and records calls, so a test can steer a
 * controller and then inspect what it asked. A call that can be held is recorded first, waits at
 * its gate, throws its error if one is set, and only then reads the value it returns, so fields
 * changed while it is held still count. chat and studyChat share one reply routine, and with it
 * one gate and one error. Of memories and history only a version number is kept between calls.
 */
#pragma once

#include "core/completer.h"
#include "services/assistant/ai_assistant_exceptions.h"
#include "services/assistant/ai_assistant_service.h"

#include <QList>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

namespace orvu::test {

// A call the test holds until it lets it go.
class Gate {
public:
    // Each close starts a new completer, and open() completes only the current one, so open the
    // gate before closing it again while a call waits.
    void close() { _completer = std::make_shared<Completer<bool>>(); }
    // Does nothing on a gate that is already open. Dropping the completer lets later calls pass
    // without waiting.
    void open()
    {
        if (_completer) {
            _completer->complete(true);
            _completer.reset();
        }
    }
    [[nodiscard]] bool closed() const { return bool(_completer); }
    // Completes at once while open; otherwise when the test opens the gate.
    [[nodiscard]] QCoro::Task<> pass() const
    {
        // The coroutine keeps its own reference, because open() drops the gate's as soon as it has
        // completed it, while this call may still be waiting.
        const std::shared_ptr<Completer<bool>> completer = _completer;
        if (completer) {
            QCoro::Task<bool> waiting = completer->future();
            (void)co_await std::move(waiting);
        }
    }

private:
    std::shared_ptr<Completer<bool>> _completer;
};

// The assistant backend as the controller sees it, answering from what the test sets. Each
// answer can be held behind a gate or replaced by an error.
class ScriptedAssistantService final : public AiAssistantService {
public:
    bool remoteEnabled = true;
    AssistantCapabilities capabilities = defaultCapabilities();
    // 1000 tokens remaining, not unlimited. A plan's result carries this same quota.
    AssistantQuota quota { 1000, false };
    std::exception_ptr consentError; // for isEnabled
    // An error stays set after it is thrown: further calls of its method fail too, until the test
    // resets the pointer to null.
    std::exception_ptr setEnabledError;
    std::exception_ptr capabilitiesError;
    // Raised by studyChat as well as chat, after the gate has let the call through.
    std::exception_ptr chatError;
    Gate consentGate;
    Gate capabilitiesGate;
    Gate chatGate;
    QString answer = QStringLiteral("好的");
    // What the last chat's answer carries besides its text.
    QList<AssistantAction> answerActions;
    QList<AssistantSuggestion> answerSuggestions;
    QList<AssistantMemorySuggestion> answerMemorySuggestions;
    // The progress callback of the last chat, for reports while it is held.
    AssistantProgressCallback progress;

    // A save adds one and echoes its list, ignoring the expected version, so no conflict arises.
    // From 0, a save returns version 1 with its list, and the next load returns version 1 with an
    // empty list.
    qint64 historyVersion = 0;
    qint64 memoryVersion = 0;
    int consentChecks = 0;
    QList<bool> consentChanges;
    int capabilityLoads = 0;
    int plans = 0;
    // Messages of both chat and studyChat, in order of arrival. A question still held at the gate
    // is already here.
    QStringList questions;

    static AssistantCapabilities defaultCapabilities()
    {
        AssistantCapabilities c;
        c.available = true;
        c.thinkingModes = { AssistantThinkingMode::low, AssistantThinkingMode::medium, AssistantThinkingMode::high };
        return c;
    }

    QCoro::Task<bool> isEnabled(QString) override
    {
        // Counted before the gate, so a test can see that a check has started while it is held.
        ++consentChecks;
        QCoro::Task<> waiting = consentGate.pass();
        co_await std::move(waiting);
        rethrow(consentError);
        const bool enabled = remoteEnabled;
        co_return enabled;
    }
    QCoro::Task<> setEnabled(QString, bool enabled) override
    {
        // Recorded before the error is raised: a refused change appears in the list but leaves
        // remoteEnabled as it was.
        consentChanges.append(enabled);
        rethrow(setEnabledError);
        remoteEnabled = enabled;
        co_return;
    }
    QCoro::Task<AssistantChatResult> chat(QString, AssistantContextPayload, QList<AssistantConversationMessage>,
        AssistantOperationActive, QString message, AssistantProgressCallback onProgress, QString,
        QList<AssistantInputAttachment>) override
    {
        // Stored before the reply starts waiting, so the test can report progress while the chat
        // is held. studyChat ignores its callback and leaves this one in place.
        progress = std::move(onProgress);
        QCoro::Task<AssistantChatResult> answering = reply(message);
        co_return co_await std::move(answering);
    }
    QCoro::Task<AssistantChatResult> studyChat(QString, QList<AssistantConversationMessage>, AssistantOperationActive,
        QString message, AssistantProgressCallback, QString, QList<AssistantInputAttachment>) override
    {
        QCoro::Task<AssistantChatResult> answering = reply(message);
        co_return co_await std::move(answering);
    }
    QCoro::Task<AssistantContextPlan> planContext(QList<AssistantActionType>, QList<AssistantContextSource>, QString,
        QList<AssistantConversationMessage>, AssistantOperationActive, QString, QString) override
    {
        // Plans nothing, so a planned turn goes straight to its chat.
        ++plans;
        co_return AssistantContextPlan { {}, quota };
    }
    QCoro::Task<MailRadarRemoteAnalysis> analyzeMailRadar(
        AssistantOperationActive, MailRadarRemoteRequest, QString) override
    {
        // The co_return after the throw is not reached, but it makes this function a coroutine.
        // The exception therefore surfaces when the task is awaited, not at the call itself.
        unused();
        co_return MailRadarRemoteAnalysis {};
    }
    QCoro::Task<AssistantAgentTurnResult> runAgentTurn(int, QString, QString, AssistantOperationActive, int,
        AssistantProgressCallback, AssistantThinkingMode, QString, AssistantAgentTurnInput) override
    {
        unused();
        co_return AssistantAgentTurnResult {};
    }
    // Members are returned as copies: g++ 12 moves from a member named in co_return.
    QCoro::Task<AssistantQuota> loadQuota(QString) override
    {
        const AssistantQuota copy = quota;
        co_return copy;
    }
    QCoro::Task<AssistantCapabilities> loadCapabilities(QString) override
    {
        ++capabilityLoads;
        QCoro::Task<> waiting = capabilitiesGate.pass();
        co_await std::move(waiting);
        rethrow(capabilitiesError);
        const AssistantCapabilities copy = capabilities;
        co_return copy;
    }
    // An empty backend that takes every upload: the synchronisation runs without being scripted.
    QCoro::Task<AssistantMemorySnapshot> loadMemories(QString) override
    {
        const AssistantMemorySnapshot copy { memoryVersion, {} };
        co_return copy;
    }
    QCoro::Task<AssistantMemorySnapshot> saveMemories(QString, QList<AssistantMemoryEntry> entries, qint64) override
    {
        const AssistantMemorySnapshot copy { ++memoryVersion, entries };
        co_return copy;
    }
    QCoro::Task<AssistantHistorySnapshot> loadHistory(QString) override
    {
        const AssistantHistorySnapshot copy { historyVersion, {} };
        co_return copy;
    }
    QCoro::Task<AssistantHistorySnapshot> saveHistory(
        QString, QList<AssistantConversation> conversations, qint64) override
    {
        const AssistantHistorySnapshot copy { ++historyVersion, conversations };
        co_return copy;
    }
    QCoro::Task<MailRadarSnapshot> loadMailRadar(QString) override
    {
        unused();
        co_return MailRadarSnapshot {};
    }
    QCoro::Task<MailRadarSnapshot> saveMailRadar(qint64, QList<MailRadarItem>, QString) override
    {
        unused();
        co_return MailRadarSnapshot {};
    }
    QCoro::Task<> uploadStudyDocument(QByteArray, QString key, QString, QString, QString) override
    {
        // Only the key is kept; the bytes and other details are dropped, and a later download
        // still finds nothing.
        uploads.append(key);
        co_return;
    }
    QCoro::Task<std::optional<AssistantStudyDocumentCopy>> downloadStudyDocument(QString, QString) override
    {
        co_return std::nullopt;
    }
    void dispose() override { }

    QStringList uploads;

private:
    static void rethrow(const std::exception_ptr& error)
    {
        if (error) {
            std::rethrow_exception(error);
        }
    }
    [[noreturn]] static void unused() { throw AiAssistantException(QStringLiteral("not scripted")); }
    QCoro::Task<AssistantChatResult> reply(QString message)
    {
        // The question is logged before the wait, while the error and the answer's parts are read
        // after it. A test can hold a chat, choose its outcome and then open the gate.
        questions.append(message);
        QCoro::Task<> waiting = chatGate.pass();
        co_await std::move(waiting);
        rethrow(chatError);
        AssistantChatResult result;
        result.answer = answer;
        result.actions = answerActions;
        result.suggestions = answerSuggestions;
        result.memorySuggestions = answerMemorySuggestions;
        co_return result;
    }
};

} // namespace orvu::test
