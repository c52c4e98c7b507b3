/*
 * Keeps the controller's conversation list: creates, selects, trims, branches and deletes
 * conversations, and stores feedback, thinking mode and the withdrawal of consent. A history
 * change is made in memory first and announced, then _persistHistory is awaited, so the window
 * never waits for the disk. Editing a question or regenerating an answer shares one path: a branch
 * is made from the messages before the question, saved, and the question is sent into it. Code
 * that touches members after a wait first checks a liveness token taken before it, then that the
 * account is still the same.
 */
#include "state/assistant/ai_assistant_controller.h"

#include "services/assistant/ai_assistant_exceptions.h"
#include "services/assistant/ai_assistant_service.h"
#include "services/assistant/assistant_history_store.h"
#include "services/assistant/assistant_thinking_mode_store.h"

#include <QSet>

#include <algorithm>
#include <utility>

namespace orvu {

namespace {

// Title of a conversation that has neither a study document nor a source to take one from.
const QString kNewConversationTitle = QStringLiteral("新对话");
const QString kStillAnsweringDelete = QStringLiteral("Mirel仍在回复这段对话，请等待完成后再删除。");
const QString kStillAnsweringClear = QStringLiteral("Mirel仍在回复，请等待完成后再清空历史。");
const QString kDisabled = QStringLiteral("Mirel已停用。重新打开Mirel可再次启用。");
const QString kStudyTransferUnavailable = QStringLiteral("学业文件同步服务暂时不可用。");

// The branch group of a conversation. One without a group id forms a group under its own id, so
// the source needs no change when it is first branched: A yields "A", its branch stores "A", and a
// branch of that branch yields "A" again.
QString groupOf(const AssistantConversation& conversation)
{
    return conversation.branchGroupId.value_or(conversation.id);
}

void sortNewestFirst(QList<AssistantConversation>& conversations)
{
    // A stable sort keeps conversations with equal update times in their present order, so entries
    // do not swap places between two sorts.
    std::stable_sort(conversations.begin(), conversations.end(),
        [](const AssistantConversation& a, const AssistantConversation& b) { return a.updatedAt > b.updatedAt; });
}

} // namespace

// ---- Helpers ----

qsizetype AiAssistantController::_indexOfConversation(const QString& id) const
{
    for (qsizetype i = 0; i < _conversations.size(); ++i) {
        if (_conversations.at(i).id == id) {
            return i;
        }
    }
    // Callers test for a negative index before they use it.
    return -1;
}

// Compares addresses, not contents, so two messages with the same text stay distinct. This works
// on a copy of the conversation too, as long as neither copy has detached its message list; hence
// the const reference and at(), which never detach.
qsizetype AiAssistantController::_indexOfMessage(
    const AssistantConversation& conversation, const AssistantStoredMessage& message)
{
    const QList<AssistantStoredMessage>& messages = conversation.messages;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        if (&messages.at(i) == &message) {
            return i;
        }
    }
    return -1;
}

// Six random bytes become exactly eight Base64 characters. The URL alphabet uses - and _ in place
// of + and /.
QString AiAssistantController::_randomSuffix() const
{
    return QString::fromLatin1(
        _randomBytes(6).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

AssistantConversation AiAssistantController::_createConversation(
    AssistantConversationKind kind, std::optional<AssistantStudyDocument> studyDocument) const
{
    // One clock reading serves the id and both timestamps, so a new conversation starts with
    // createdAt equal to updatedAt.
    const Instant now = _clock->now();
    AssistantConversation conversation;
    // The random suffix keeps ids apart when two conversations are made in the same microsecond.
    conversation.id
        = QStringLiteral("local-") + QString::number(now.microsecondsSinceEpoch()) + QLatin1Char('-') + _randomSuffix();
    // A study conversation without a document falls back to the default title. The title must be
    // read here, before studyDocument is moved from below.
    conversation.title
        = kind == AssistantConversationKind::study && studyDocument ? studyDocument->title : kNewConversationTitle;
    conversation.createdAt = now;
    conversation.updatedAt = now;
    conversation.kind = kind;
    conversation.studyDocument = std::move(studyDocument);
    return conversation;
}

// Afterwards the current id names a general conversation that is in the list. A valid current one
// is kept, otherwise the first general one in the list is taken, and failing that a new one is
// made. An id that is stale or belongs to a study conversation is replaced. It neither notifies
// nor persists; that is left to the caller.
void AiAssistantController::_ensureCurrentGeneralConversation()
{
    if (_currentConversationId) {
        const qsizetype index = _indexOfConversation(*_currentConversationId);
        if (index >= 0 && _conversations.at(index).kind == AssistantConversationKind::general) {
            return;
        }
    }
    // Const access avoids detaching, and so copying, a list whose storage is shared with a copy
    // handed out earlier.
    for (const AssistantConversation& conversation : std::as_const(_conversations)) {
        if (conversation.kind == AssistantConversationKind::general) {
            _currentConversationId = conversation.id;
            return;
        }
    }
    const AssistantConversation created = _createConversation();
    _conversations.prepend(created);
    _currentConversationId = created.id;
}

void AiAssistantController::_replaceConversation(const AssistantConversation& conversation)
{
    // An unknown id is not added, so a conversation deleted in the meantime does not come back
    // through this method.
    const qsizetype index = _indexOfConversation(conversation.id);
    if (index >= 0) {
        _conversations.replace(index, conversation);
    }
    // Sorting can move any entry, so an index taken before this call must not be used after it.
    sortNewestFirst(_conversations);
}

// Drops duplicate ids, then cuts from the end until the bound is met. Callers prepend a new
// conversation before trimming, which puts it at index 0, where it cannot be removed. With a bound
// of 3 and A to E, where D awaits an answer, E goes, D stays and C goes, which leaves A, B, D.
QList<AssistantConversation> AiAssistantController::_trimConversationHistory(
    QList<AssistantConversation> conversations) const
{
    QList<AssistantConversation> unique;
    QSet<QString> seen;
    for (const AssistantConversation& conversation : std::as_const(conversations)) {
        // Of several conversations with one id the earliest in the list wins.
        if (!seen.contains(conversation.id)) {
            seen.insert(conversation.id);
            unique.append(conversation);
        }
    }
    // The first one and every conversation awaiting an answer stay, even beyond the bound.
    for (qsizetype i = unique.size() - 1; i >= 1 && unique.size() > kAssistantStoredConversations; --i) {
        // Walking backwards keeps the smaller indexes valid after a removal.
        if (!isConversationSending(unique.at(i).id)) {
            unique.removeAt(i);
        }
    }
    return unique;
}

QString AiAssistantController::_conversationTitle(const QString& text)
{
    // Line breaks, tabs and runs of spaces become single spaces, so the title fits on one line.
    const QString collapsed = text.simplified();
    // Up to 24 UTF-16 units stay whole. From 25 on, the first 24 are kept and the ellipsis makes
    // 25.
    return collapsed.size() < 25 ? collapsed : collapsed.left(24) + QStringLiteral("…");
}

// Leaves out conversations without a message, such as one just opened and not yet used.
QList<AssistantConversation> AiAssistantController::_persistableConversations(
    const QList<AssistantConversation>& conversations)
{
    QList<AssistantConversation> persistable;
    for (const AssistantConversation& conversation : conversations) {
        if (!conversation.messages.isEmpty()) {
            persistable.append(conversation);
        }
    }
    return persistable;
}

// ---- Lists ----

QList<AssistantConversation> AiAssistantController::conversationHistory() const
{
    QList<AssistantConversation> history;
    for (const AssistantConversation& conversation : _conversations) {
        if (conversation.kind == AssistantConversationKind::general && !conversation.messages.isEmpty()) {
            history.append(conversation);
        }
    }
    return history;
}

QList<AssistantConversation> AiAssistantController::studyConversationHistory() const
{
    QList<AssistantConversation> history;
    for (const AssistantConversation& conversation : _conversations) {
        if (conversation.kind == AssistantConversationKind::study && !conversation.messages.isEmpty()) {
            history.append(conversation);
        }
    }
    return history;
}

QList<AssistantConversation> AiAssistantController::currentConversationBranches() const
{
    const std::optional<AssistantConversation> current = currentConversation();
    if (!current) {
        return {};
    }
    const QString group = groupOf(*current);
    QList<AssistantConversation> branches;
    for (const AssistantConversation& conversation : _conversations) {
        if (groupOf(conversation) == group) {
            branches.append(conversation);
        }
    }
    // The list itself is ordered by update time, which changes as branches are used. Creation time
    // gives each branch a fixed place, and currentBranchIndex and selectBranch both rely on this
    // order.
    std::stable_sort(branches.begin(), branches.end(),
        [](const AssistantConversation& a, const AssistantConversation& b) { return a.createdAt < b.createdAt; });
    return branches;
}

// Position in the order of currentConversationBranches, or -1 without a current conversation. A
// conversation that was never branched is alone in its group and gives 0.
int AiAssistantController::currentBranchIndex() const
{
    if (!_currentConversationId) {
        return -1;
    }
    const QList<AssistantConversation> branches = currentConversationBranches();
    for (qsizetype i = 0; i < branches.size(); ++i) {
        if (branches.at(i).id == *_currentConversationId) {
            return int(i);
        }
    }
    return -1;
}

QList<AssistantSuggestion> AiAssistantController::currentSuggestions() const
{
    const std::optional<AssistantConversation> current = currentConversation();
    // Suggestions belong to the latest answer alone: as soon as a user message follows it, the
    // result is empty. The emptiness test must come before last(), which requires an element.
    if (!current || current->messages.isEmpty() || current->messages.last().role != QLatin1String("assistant")) {
        return {};
    }
    return current->messages.last().suggestions;
}

// ---- Making, choosing and removing ----

QCoro::Task<> AiAssistantController::startNewConversation()
{
    if (!_owner) {
        co_return;
    }
    const QString owner = *_owner;
    const std::optional<AssistantConversation> current = currentConversation();
    // An unused current conversation is kept instead of adding another empty one. Just the banner
    // is cleared, and nothing needs to be written.
    if (current && current->messages.isEmpty() && !isConversationSending(current->id)) {
        _errorMessage.reset();
        _notify();
        co_return;
    }
    const AssistantConversation created = _createConversation();
    _conversations.prepend(created);
    _conversations = _trimConversationHistory(_conversations);
    _currentConversationId = created.id;
    _errorMessage.reset();
    _notify();
    QCoro::Task<> persisting = _persistHistory(owner);
    co_await std::move(persisting);
}

void AiAssistantController::selectConversation(const QString& conversationId)
{
    const qsizetype index = _indexOfConversation(conversationId);
    // A study conversation cannot become the current one this way; its id is ignored and the
    // selection stays.
    if (index < 0 || _conversations.at(index).kind != AssistantConversationKind::general) {
        return;
    }
    _currentConversationId = conversationId;
    _errorMessage.reset();
    _notify();
}

QCoro::Task<> AiAssistantController::deleteConversation(QString conversationId)
{
    // Checked before the owner, so that the user is told why nothing was deleted. Removing the
    // conversation now would leave its answer without a place to go.
    if (isConversationSending(conversationId)) {
        _errorMessage = kStillAnsweringDelete;
        _notify();
        co_return;
    }
    if (!_owner) {
        co_return;
    }
    const QString owner = *_owner;
    _conversations.removeIf(
        [&conversationId](const AssistantConversation& conversation) { return conversation.id == conversationId; });
    // The list is never left empty by a deletion.
    if (_conversations.isEmpty()) {
        _conversations.append(_createConversation());
    }
    // The id now names a removed conversation, so it is cleared and chosen anew. If study
    // conversations alone remain, this makes a fresh general one.
    if (_currentConversationId == conversationId) {
        _currentConversationId.reset();
        _ensureCurrentGeneralConversation();
    }
    _notify();
    QCoro::Task<> persisting = _persistHistory(owner);
    co_await std::move(persisting);
}

QCoro::Task<> AiAssistantController::clearHistory()
{
    // A turn in any conversation blocks clearing, including one in a study conversation that would
    // be kept.
    if (sending()) {
        _errorMessage = kStillAnsweringClear;
        _notify();
        co_return;
    }
    if (!_owner) {
        co_return;
    }
    const QString owner = *_owner;
    const AssistantConversation created = _createConversation();
    // The new conversation comes first, followed by the study conversations in their previous
    // order; all other general ones are dropped.
    QList<AssistantConversation> kept { created };
    for (const AssistantConversation& conversation : std::as_const(_conversations)) {
        if (conversation.kind == AssistantConversationKind::study) {
            kept.append(conversation);
        }
    }
    _conversations = kept;
    _currentConversationId = created.id;
    _notify();
    QCoro::Task<> persisting = _persistHistory(owner);
    co_await std::move(persisting);
}

void AiAssistantController::selectBranch(int index)
{
    const QList<AssistantConversation> branches = currentConversationBranches();
    // An index outside the group, such as -1 from currentBranchIndex, is ignored.
    if (index >= 0 && index < branches.size()) {
        selectConversation(branches.at(index).id);
    }
}

// ---- Branches and feedback ----

QCoro::Task<> AiAssistantController::_branchFromUserMessage(AssistantConversation source, QString text, qsizetype index)
{
    if (!_owner || isConversationSending(source.id)) {
        co_return;
    }
    const QString owner = *_owner;
    // Taken before the first wait, so that the check after it can tell whether the account was
    // reset meanwhile.
    const qint64 generation = _generation;
    const LivenessToken alive = _liveness.token();
    const Instant now = _clock->now();
    AssistantConversation branch;
    branch.id = _createRequestId();
    branch.title = source.title;
    branch.createdAt = now;
    branch.updatedAt = now;
    // Copies the messages before the question and not the question itself, which is sent again
    // below. With question, answer, question, answer, editing the second question gives index 2
    // and a branch of two messages; index 0 gives an empty branch.
    branch.messages = source.messages.mid(0, index);
    branch.branchGroupId = groupOf(source);
    branch.branchedFromMessageIndex = index;
    _conversations.prepend(branch);
    _conversations = _trimConversationHistory(_conversations);
    _currentConversationId = branch.id;
    _errorMessage.reset();
    _notify();
    QCoro::Task<> persisting = _persistHistory(owner);
    co_await std::move(persisting);
    // The token comes first because _isCurrent reads members, which are gone if the controller was
    // destroyed during the write.
    if (!alive.alive() || !_isCurrent(owner, generation)) {
        co_return;
    }
    SendOptions options;
    // The branch is named explicitly, since the user may have selected another conversation while
    // the history was being written.
    options.conversationId = branch.id;
    QCoro::Task<> asking = send(text, std::move(options));
    co_await std::move(asking);
}

QCoro::Task<> AiAssistantController::editUserMessage(const AssistantStoredMessage& message, QString text)
{
    const QString trimmed = text.trimmed();
    const std::optional<AssistantConversation> current = currentConversation();
    // A text of nothing but white space is refused here, so no branch is made for it.
    if (trimmed.isEmpty() || !current || isConversationSending(current->id)) {
        co_return;
    }
    // The index refers to the local copy, which is also the one handed on, so index and messages
    // always match.
    const qsizetype index = _indexOfMessage(*current, message);
    if (index < 0 || current->messages.at(index).role != QLatin1String("user")) {
        co_return;
    }
    QCoro::Task<> branching = _branchFromUserMessage(*current, trimmed, index);
    co_await std::move(branching);
}

QCoro::Task<> AiAssistantController::regenerateAssistantMessage(const AssistantStoredMessage& message)
{
    const std::optional<AssistantConversation> current = currentConversation();
    if (!current || isConversationSending(current->id)) {
        co_return;
    }
    const qsizetype index = _indexOfMessage(*current, message);
    // An answer at index 0 has no question before it. This test also guards both at() calls, as it
    // rejects -1 and keeps index - 1 from going negative.
    if (index < 1 || current->messages.at(index).role != QLatin1String("assistant")
        || current->messages.at(index - 1).role != QLatin1String("user")) {
        co_return;
    }
    const QString question = current->messages.at(index - 1).content;
    // The branch ends before the question, not before the answer, because the question is asked
    // again. Regenerating the answer at index 3 therefore branches at 2, just as editing that
    // question would.
    QCoro::Task<> branching = _branchFromUserMessage(*current, question, index - 1);
    co_await std::move(branching);
}

QCoro::Task<> AiAssistantController::setMessageFeedback(
    const AssistantStoredMessage& message, std::optional<AssistantMessageFeedback> feedback)
{
    const std::optional<AssistantConversation> current = currentConversation();
    if (!_owner || !current || message.role != QLatin1String("assistant")) {
        co_return;
    }
    const qsizetype index = _indexOfMessage(*current, message);
    if (index < 0) {
        co_return;
    }
    const QString owner = *_owner;
    AssistantStoredMessageChanges changes;
    // An empty feedback means removal, which the flag states explicitly so that it is not taken
    // for a field left unchanged.
    changes.clearFeedback = !feedback;
    changes.feedback = feedback;
    QList<AssistantStoredMessage> messages = current->messages;
    // Replacing an element detaches this copy, so the messages in current keep their addresses and
    // values.
    messages.replace(index, current->messages.at(index).copyWith(changes));
    AssistantConversationChanges conversationChanges;
    // The new time also moves the conversation up the list when _replaceConversation sorts it.
    conversationChanges.updatedAt = _clock->now();
    _replaceConversation(current->copyWith(std::move(messages), conversationChanges));
    _notify();
    QCoro::Task<> persisting = _persistHistory(owner);
    co_await std::move(persisting);
}

// ---- Thinking mode and switching off ----

QCoro::Task<> AiAssistantController::setThinkingMode(AssistantThinkingMode mode)
{
    if (!_owner || !_capabilities || !_capabilities->thinkingModes.contains(mode) || mode == _thinkingMode) {
        co_return;
    }
    const QString owner = *_owner;
    const LivenessToken alive = _liveness.token();
    const AssistantThinkingMode previous = _thinkingMode;
    // The new mode applies at once, and the previous one is kept to undo it if the store refuses.
    _thinkingMode = mode;
    _errorMessage.reset();
    _notify();
    std::exception_ptr failure;
    try {
        QCoro::Task<> saving = _thinkingModeStore->save(owner, mode);
        co_await std::move(saving);
    } catch (...) {
        failure = std::current_exception();
    }
    // After a failure the old mode returns only while the same account is signed in; another
    // account's mode must not be overwritten. The token is tested before any member is read.
    if (!failure || !alive.alive() || _disposed || _owner != owner) {
        co_return;
    }
    _thinkingMode = previous;
    _errorMessage = displayError(failure);
    _notify();
}

QCoro::Task<> AiAssistantController::disableAssistant()
{
    if (!_owner) {
        co_return;
    }
    const QString owner = *_owner;
    const LivenessToken alive = _liveness.token();
    // Work still running holds the old generation and no longer counts as current when it resumes.
    // The copy below is taken after the increment, so this call's own check compares with the new
    // value.
    ++_generation;
    const qint64 generation = _generation;
    _initializedOwner.reset();
    _initialization.reset();
    _pendingTurns.clear();
    _loading = false;
    _enabled = false;
    _errorMessage = kDisabled;
    _notify();

    AiAssistantService* service = _service;
    std::exception_ptr failure;
    try {
        // Queued on the preference chain, so it cannot overtake an earlier preference change. The
        // action captures the service and owner by value and does not touch the controller.
        QCoro::Task<> consent = _mutateAssistantPreference([service, owner]() -> QCoro::Task<> {
            if (!service) {
                // Thrown inside the action, so a missing service takes the same path as a refused
                // request.
                throw AiAssistantException(QStringLiteral("Mirel暂时不可用。"));
            }
            QCoro::Task<> withdrawing = service->setEnabled(owner, false);
            co_await std::move(withdrawing);
        });
        co_await std::move(consent);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !alive.alive() || !_isCurrent(owner, generation)) {
        co_return;
    }
    // Consent was not withdrawn, so the assistant counts as enabled again. The turns and the
    // initialization cleared above are not restored.
    _enabled = true;
    _errorMessage = displayError(failure);
    _notify();
}

// ---- Study conversations and documents ----

std::optional<AssistantConversation> AiAssistantController::_addStudyConversation(
    const AssistantStudyDocument& document, bool reuseExisting)
{
    if (!_owner) {
        return std::nullopt;
    }
    if (reuseExisting) {
        for (const AssistantConversation& conversation : std::as_const(_conversations)) {
            // Documents are matched by key alone, so a changed title still finds the conversation,
            // which is returned with the document it already holds.
            if (conversation.kind == AssistantConversationKind::study && conversation.studyDocument
                && conversation.studyDocument->key == document.key) {
                return conversation;
            }
        }
    }
    // The new conversation is added but neither selected nor persisted here; the caller receives
    // it and decides what to show.
    const AssistantConversation created = _createConversation(AssistantConversationKind::study, document);
    _conversations.prepend(created);
    _conversations = _trimConversationHistory(_conversations);
    _errorMessage.reset();
    _notify();
    return created;
}

std::optional<QString> AiAssistantController::ensureStudyConversation(const AssistantStudyDocument& document)
{
    const std::optional<AssistantConversation> conversation = _addStudyConversation(document, true);
    return conversation ? std::optional<QString>(conversation->id) : std::nullopt;
}

std::optional<QString> AiAssistantController::createStudyConversation(const AssistantStudyDocument& document)
{
    const std::optional<AssistantConversation> conversation = _addStudyConversation(document, false);
    return conversation ? std::optional<QString>(conversation->id) : std::nullopt;
}

QCoro::Task<> AiAssistantController::uploadStudyDocument(
    AssistantStudyDocument document, QByteArray bytes, QString contentType)
{
    // Unlike most operations here, a failure is thrown to the caller instead of going to the
    // banner.
    if (!_owner || !_service) {
        throw AiAssistantException(kStudyTransferUnavailable);
    }
    QCoro::Task<> uploading = _service->uploadStudyDocument(
        std::move(bytes), document.key, std::move(contentType), document.title, *_owner);
    co_await std::move(uploading);
}

QCoro::Task<std::optional<AssistantStudyDocumentCopy>> AiAssistantController::downloadStudyDocument(
    AssistantStudyDocument document)
{
    if (!_owner || !_service) {
        throw AiAssistantException(kStudyTransferUnavailable);
    }
    QCoro::Task<std::optional<AssistantStudyDocumentCopy>> downloading
        = _service->downloadStudyDocument(document.key, *_owner);
    // No member is read after this wait, so no liveness check is needed.
    std::optional<AssistantStudyDocumentCopy> copy = co_await std::move(downloading);
    co_return copy;
}

} // namespace orvu
