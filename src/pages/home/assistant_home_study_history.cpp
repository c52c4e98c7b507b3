/*
 * Adapts the assistant's study conversations to the history interface of the home tab. The list is
 * read from the assistant on each call and the assistant's change signal is passed straight on, so
 * no copy is kept here. Opening a document runs as a detached coroutine, whose failures are logged
 * and reported through openFailed.
 */
#include "pages/home/assistant_home_study_history.h"

#include "core/detach.h"
#include "core/failure_text.h"
#include "models/assistant/assistant_logging.h"
#include "services/study/study_history.h"
#include "services/study/study_window_manager.h"
#include "state/assistant/ai_assistant_controller.h"

namespace orvu {

namespace {

// The arguments are taken by value so that they live in the coroutine frame while the window
// opens. The source is a QPointer because it may be destroyed during that wait.
QCoro::Task<> openInStudyWindow(
    QPointer<HomeStudyHistorySource> source, std::shared_ptr<WindowHub> windows, AssistantStudyDocument document)
{
    bool failed = false;
    try {
        const StudyWindowManager manager(std::move(windows));
        QCoro::Task<> opening = manager.open(std::move(document));
        co_await std::move(opening);
    } catch (const std::exception& error) {
        qCWarning(lcAssistant) << "a study document could not be opened:" << failureText(error);
        failed = true;
    }
    // The signal goes out after the handler has ended, and only if the source outlived the wait.
    if (failed && source) {
        Q_EMIT source->openFailed();
    }
}

} // namespace

AssistantHomeStudyHistory::AssistantHomeStudyHistory(
    AiAssistantController* assistant, std::shared_ptr<WindowHub> windows, QObject* parent)
    : HomeStudyHistorySource(parent)
    , _assistant(assistant)
    , _windows(std::move(windows))
{
    // A null assistant is accepted: the history then stays empty and initialize does nothing.
    if (assistant) {
        connect(assistant, &AiAssistantController::changed, this, &HomeStudyHistorySource::changed);
    }
}

QList<HomeStudyConversation> AssistantHomeStudyHistory::studyConversationHistory() const
{
    QList<HomeStudyConversation> history;
    if (!_assistant) {
        return history;
    }
    for (const AssistantConversation& conversation : _assistant->studyConversationHistory()) {
        history.append({ conversation.id, conversation.title, studyConversationDisplayTitle(conversation),
            conversation.updatedAt, conversation.studyDocument });
    }
    return history;
}

void AssistantHomeStudyHistory::initialize()
{
    if (_assistant) {
        detach(_assistant->initialize());
    }
}

void AssistantHomeStudyHistory::openStudyDocument(const AssistantStudyDocument& document)
{
    if (!_windows) {
        qCWarning(lcAssistant) << "a study document could not be opened: this window has no study windows";
        Q_EMIT openFailed();
        return;
    }
    detach(openInStudyWindow(this, _windows, document));
}

} // namespace orvu
