// The workspace's assistant side: the conversation of each document, the organisation of a page,
// questions and their history, and the list of all study documents.
#include "pages/study/study_glyphs.h"
#include "pages/study/study_organization_panel.h"
#include "pages/study/study_page_selector.h"
#include "pages/study/study_question_history.h"
#include "pages/study/study_question_panel.h"
#include "pages/study/study_workspace_view.h"

#include "core/detach.h"
#include "core/failure_text.h"
#include "models/study/study_logging.h"
#include "pages/home/home_study_history.h"
#include "services/study/study_history.h"
#include "state/study/study_assistant.h"
#include "state/study/study_workspace_tab_controller.h"
#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_adaptive_modal.h"
#include "widgets/orvu_color_fill.h"
#include "widgets/orvu_icon_view.h"
#include "widgets/orvu_key_activation.h"
#include "widgets/orvu_modal_action_button.h"
#include "widgets/orvu_modal_frame.h"
#include "widgets/orvu_scroll_focus.h"
#include "widgets/orvu_text.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextCursor>
#include <QVBoxLayout>

namespace orvu {

namespace {

// Gives a scope the name that ask writes into the context of a question. _organize puts the same
// current_page text into its own messages, so the two spellings must stay alike.
QString scopeWireName(StudyQuestionScope scope)
{
    switch (scope) {
    case StudyQuestionScope::currentPage:
        return QStringLiteral("current_page");
    case StudyQuestionScope::selectedPages:
        return QStringLiteral("selected_pages");
    case StudyQuestionScope::wholeDocument:
        return QStringLiteral("whole_document");
    }
    // Reached only by a value outside the three enumerators, which then counts as the current
    // page.
    return QStringLiteral("current_page");
}

// The key alone is not enough: a conversation of another kind, or one that carries no document, is
// turned down before the key is compared. The check of studyDocument must come before the access
// to its key, as it is optional.
bool isStudyOf(const AssistantConversation& conversation, const QString& key)
{
    return conversation.kind == AssistantConversationKind::study && conversation.studyDocument
        && conversation.studyDocument->key == key;
}

// One row of the list of all study documents.
class StudyFileRow : public QAbstractButton {
public:
    StudyFileRow(const AssistantStudyDocument& document, QWidget* parent)
        : QAbstractButton(parent)
    {
        activateOnEnter(this);
        setObjectName(QStringLiteral("study-file-") + document.key);
        setAccessibleName(document.title);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(52);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 0, 12, 0);
        row->setSpacing(10);
        auto* icon = new OrvuIconView(StudyGlyph::document, 18, this);
        // The icon, the title and the arrow let mouse events through, so that a press anywhere on
        // the row reaches the button itself and counts as a click.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(icon);
        auto* title = new OrvuText(document.title, OrvuTextRole::bodyMedium, this);
        title->setMaxLines(1);
        title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(title, 1);
        auto* arrow = new OrvuIconView(StudyGlyph::arrow, 18, this);
        arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(arrow);
    }

protected:
    // QAbstractButton leaves paintEvent pure virtual, so an override is needed to create a row at
    // all. It stays empty because the child widgets draw everything that shows.
    void paintEvent(QPaintEvent*) override { }
};

} // namespace

// Tells whether the reply being waited for belongs to a question rather than to an organisation,
// since both kinds share one conversation. The newest user message decides. With a question, its
// answer and then an organisation request under way, the search from the end meets the
// organisation request first and gives false, although a question stands further up.
bool isStudyQuestionPending(const std::optional<AssistantConversation>& conversation, bool sending)
{
    if (!sending || !conversation) {
        return false;
    }
    for (auto it = conversation->messages.crbegin(); it != conversation->messages.crend(); ++it) {
        if (it->isUser()) {
            // Returns at the first user message found, whatever its type. Going on to older ones
            // would show an answered question as pending.
            return studyMessageCovers(*it, AssistantStudyEntryType::question);
        }
    }
    return false;
}

// ---- the conversation of a document ----

std::optional<AssistantConversation> StudyWorkspaceView::conversationFor(const AssistantStudyDocument& document)
{
    // The lookup goes from the conversation chosen for this document to the first one in the list
    // that belongs to it. It creates nothing; _conversationIdFor does that when a message is about
    // to be sent.
    if (!_assistant) {
        return std::nullopt;
    }
    const auto selected = _selectedConversations.constFind(document.key);
    if (selected != _selectedConversations.cend()) {
        std::optional<AssistantConversation> chosen = _assistant->conversationById(*selected);
        // The remembered id is checked again at each use, since selectStudyConversation stores it
        // unchecked and the conversation may no longer be found. An id that fails falls through to
        // the search below.
        if (chosen && isStudyOf(*chosen, document.key)) {
            return chosen;
        }
    }
    for (const AssistantConversation& conversation : _assistant->conversations()) {
        if (isStudyOf(conversation, document.key)) {
            // The pick is remembered, replacing an id that no longer fits. Later calls then stay
            // with this conversation even if the order of the list changes.
            _selectedConversations.insert(document.key, conversation.id);
            return conversation;
        }
    }
    return std::nullopt;
}

// Finds the conversation a message goes to, or has one created. The document is taken by value
// because the coroutine still needs it after it has been suspended, when a reference to the
// caller's object could dangle.
QCoro::Task<std::optional<QString>> StudyWorkspaceView::_conversationIdFor(AssistantStudyDocument document)
{
    if (std::optional<AssistantConversation> conversation = conversationFor(document)) {
        co_return conversation->id;
    }
    // The view and the assistant can both be destroyed while a coroutine waits. The guarded
    // pointers turn null then, so after each co_await they are tested before members are touched;
    // a plain this would dangle.
    const QPointer<StudyWorkspaceView> self(this);
    const QPointer<StudyAssistant> assistant = _assistant;
    if (!assistant) {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> ensuring = assistant->ensureStudyConversation(document);
    const std::optional<QString> id = co_await std::move(ensuring);
    // The choice is noted only while the view lives, but the id is returned either way. The caller
    // has to check the view for itself.
    if (self && id && !id->isEmpty()) {
        self->_selectedConversations.insert(document.key, *id);
    }
    // An empty id counts as no id, so callers have a single case to test for.
    co_return id && !id->isEmpty() ? id : std::nullopt;
}

// True for any message under way in the document's conversation, an organisation as well as a
// question. The panels use it for their state, and ask uses it to refuse a second message
// meanwhile.
bool StudyWorkspaceView::_sendingIn(const AssistantStudyDocument& document)
{
    const std::optional<AssistantConversation> conversation = conversationFor(document);
    return conversation && _assistant && _assistant->isConversationSending(conversation->id);
}

void StudyWorkspaceView::selectStudyConversation(const AssistantStudyDocument& document, const QString& id)
{
    // The id is taken as given; conversationFor verifies it on the next lookup and falls back to
    // another conversation of the document if it does not fit.
    _selectedConversations.insert(document.key, id);
    if (std::shared_ptr<StudyDocumentRuntime> runtime = _runtimes.value(document.key)) {
        // Leaves the history list, so that the refresh below shows the question panel with the
        // chosen conversation. An error of an earlier question goes too, while the text typed so
        // far is kept.
        runtime->showingHistory = false;
        runtime->questionError.reset();
    }
    _refreshAssistant();
}

QCoro::Task<> StudyWorkspaceView::startNewStudyConversation(AssistantStudyDocument document)
{
    const QPointer<StudyWorkspaceView> self(this);
    const QPointer<StudyAssistant> assistant = _assistant;
    if (!assistant) {
        co_return;
    }
    QCoro::Task<std::optional<QString>> creating = assistant->createStudyConversation(document);
    const std::optional<QString> id = co_await std::move(creating);
    // Without a new id nothing changes: the former choice, the typed text and the visible list all
    // stay as they were.
    if (!self || !id || id->isEmpty()) {
        co_return;
    }
    self->_selectedConversations.insert(document.key, *id);
    if (std::shared_ptr<StudyDocumentRuntime> runtime = self->_runtimes.value(document.key)) {
        runtime->showingHistory = false;
        runtime->questionError.reset();
        runtime->questionText.clear();
        // _refreshAssistant keeps an existing panel of the same document and does not hand it the
        // text again, so the field has to be emptied here as well as the runtime. The key is
        // compared because the panel may by now belong to another document.
        if (self->_questionPanel && self->_questionPanelKey == document.key) {
            self->_questionPanel->setQuestionText(QString());
        }
    }
    self->_refreshAssistant();
}

// ---- organisation ----

QString StudyWorkspaceView::organizationFor(const AssistantStudyDocument& document)
{
    // The text for the page now shown. A result made in this view comes first, then the newest
    // fitting reply in the stored history; empty means that the page has not been organised, which
    // requestOrganization uses to decide whether to ask first.
    const std::shared_ptr<StudyDocumentRuntime> runtime = _runtimes.value(document.key);
    if (!runtime || !runtime->pageSnapshot) {
        return {};
    }
    const int page = runtime->pageSnapshot->pageNumber;
    const QString made = runtime->organizations.value(page);
    if (!made.isEmpty()) {
        return made;
    }
    if (!_assistant) {
        return {};
    }
    for (const AssistantConversation& conversation : _assistant->studyConversationHistory()) {
        if (!isStudyOf(conversation, document.key)) {
            continue;
        }
        // Within a conversation the search runs from the newest message back, so a repeated
        // organisation wins over the earlier one. Between conversations the order of the history
        // decides, as the first hit ends the search.
        for (auto it = conversation.messages.crbegin(); it != conversation.messages.crend(); ++it) {
            // Error replies are passed over, so an older good result still shows after a failed
            // attempt. The page is compared too: a result for page 3 must not appear on page 4.
            if (it->role == QLatin1String("assistant") && !it->isError
                && studyMessageCovers(*it, AssistantStudyEntryType::organization, page)) {
                return it->content;
            }
        }
    }
    return {};
}

// Collects the panel's whole state anew and applies it in one go, so callers only change the
// runtime and then call this. It does nothing if the document has no panel or no runtime.
void StudyWorkspaceView::_refreshOrganization(const AssistantStudyDocument& document)
{
    StudyOrganizationPanel* panel = _organizationByKey.value(document.key);
    const std::shared_ptr<StudyDocumentRuntime> runtime = _runtimes.value(document.key);
    if (!panel || !runtime) {
        return;
    }
    StudyOrganizationPanel::State state;
    if (runtime->pageSnapshot) {
        state.pageLabel = runtime->pageSnapshot->pageLabel();
    }
    state.text = organizationFor(document);
    state.error = runtime->organizationError;
    state.organizing = runtime->organizing;
    state.sending = _sendingIn(document);
    state.height = _organizationHeight;
    panel->apply(state);
}

QCoro::Task<> StudyWorkspaceView::requestOrganization(AssistantStudyDocument document)
{
    const QPointer<StudyWorkspaceView> self(this);
    // Only a page that already has a result asks for confirmation; a first organisation starts at
    // once.
    if (!organizationFor(document).isEmpty()) {
        OrvuAdaptiveModalRequest request;
        request.title = QStringLiteral("重新整理本页");
        request.maxWidth = 420;
        request.maxHeight = 320;
        request.contentKey = QStringLiteral("study-organization-confirm");
        request.builder = [](QWidget*, OrvuAdaptiveModalPresentation presentation) {
            auto* body = new QWidget();
            auto* column = new QVBoxLayout(body);
            column->setContentsMargins(20, 4, 20, 20);
            column->setSpacing(16);
            column->addWidget(
                new OrvuText(QStringLiteral("现有整理内容将被新结果替换。"), OrvuTextRole::bodyMedium, body));
            auto* confirm = new QPushButton(QStringLiteral("确认重新整理"), body);
            confirm->setObjectName(QStringLiteral("study-organization-confirm-button"));
            column->addWidget(confirm, 0, Qt::AlignRight);
            OrvuModalFrameOptions options;
            // The cancel handler needs the button it belongs to, which does not exist until the
            // constructor returns. The shared holder is captured empty and filled right after. The
            // guarded pointer in it turns null when the button is destroyed.
            auto cancelled = std::make_shared<QPointer<QWidget>>();
            auto* cancel = new OrvuModalActionButton(
                QStringLiteral("取消"),
                [cancelled] {
                    if (*cancelled) {
                        closeEnclosingModalRoute(*cancelled, false);
                    }
                },
                StudyGlyph::close);
            *cancelled = cancel;
            cancel->setObjectName(QStringLiteral("study-organization-cancel"));
            options.actions = { cancel };
            auto* frame
                = new OrvuModalFrame(presentation, QStringLiteral("重新整理本页"), StudyGlyph::retry, body, options);
            QObject::connect(confirm, &QPushButton::clicked, frame, [frame] { closeEnclosingModalRoute(frame, true); });
            return frame;
        };
        QCoro::Task<QVariant> asking = showOrvuAdaptiveModal(this, std::move(request));
        const QVariant answer = co_await std::move(asking);
        // Only the confirm button closes the modal with true. Cancelling gives false, and an
        // invalid QVariant also converts to false, so the old result stays in those cases.
        if (!self || !answer.toBool()) {
            co_return;
        }
    }
    QCoro::Task<> organizing = self->_organize(document);
    co_await std::move(organizing);
}

// Makes the prompt, finds or creates the conversation, sends, and then looks up the reply in the
// conversation, because send itself returns no text. The result or the error ends in the runtime,
// from where _refreshOrganization shows it.
QCoro::Task<> StudyWorkspaceView::_organize(AssistantStudyDocument document)
{
    const QPointer<StudyWorkspaceView> self(this);
    const std::shared_ptr<StudyDocumentRuntime> runtime = _runtimes.value(document.key);
    // The organizing flag keeps a second run for the same document from starting while the first
    // one waits. It is set before the first co_await, so there is no gap between the test and the
    // setting.
    if (!runtime || !runtime->pageSnapshot || runtime->organizing) {
        co_return;
    }
    // A copy, since the user may turn the page during the waits. Prompt, message context and
    // stored result then all keep to the page on which the request began.
    const StudyPageSnapshot snapshot = *runtime->pageSnapshot;
    const int page = snapshot.pageNumber;
    runtime->organizing = true;
    runtime->organizationError.reset();
    // Shows the running state and removes the old error before the first wait.
    _refreshOrganization(document);
    const AssistantStudyMessageContext context { AssistantStudyEntryType::organization, { qint64(page) },
        QStringLiteral("current_page") };
    try {
        QCoro::Task<StudySkillRequest> building
            = _skill.organize(_organizationPrompt, QLocale::system().bcp47Name(), snapshot);
        const StudySkillRequest request = co_await std::move(building);
        if (!self) {
            co_return;
        }
        QCoro::Task<std::optional<QString>> finding = self->_conversationIdFor(document);
        const std::optional<QString> id = co_await std::move(finding);
        // If the view went away during the wait, the assistant counts as null and nothing is sent.
        const QPointer<StudyAssistant> assistant = self ? self->_assistant : nullptr;
        if (id && assistant) {
            QCoro::Task<> sending = assistant->send(
                request.prompt, *id, request.attachments, QStringLiteral("整理") + snapshot.pageLabel(), context);
            co_await std::move(sending);
            if (self && assistant) {
                std::optional<AssistantStoredMessage> answer;
                const std::optional<AssistantConversation> conversation = assistant->conversationById(*id);
                if (conversation) {
                    for (auto it = conversation->messages.crbegin(); it != conversation->messages.crend(); ++it) {
                        // Unlike organizationFor, this search does not skip errors: the newest
                        // reply for the page is wanted even if it failed, because its text becomes
                        // the message below.
                        if (it->role == QLatin1String("assistant")
                            && studyMessageCovers(*it, AssistantStudyEntryType::organization, page)) {
                            answer = *it;
                            break;
                        }
                    }
                }
                // A reply that is missing or an error leaves a message instead of a result.
                if (!conversation || !answer || answer->isError) {
                    const QString text = answer ? answer->content.trimmed() : QString();
                    // The text of an error reply is shown if it holds more than white space. A
                    // missing reply or a blank one gives the general message.
                    runtime->organizationError = text.isEmpty() ? QStringLiteral("整理失败，请重试。") : text;
                } else {
                    // Stored under the page at the start of the request. organizationFor looks
                    // here before the history, so the new text replaces the former one at once.
                    runtime->organizations.insert(page, answer->content);
                }
            }
        }
    } catch (const StudyPageImageUnavailableException& error) {
        // The text of this exception goes to the user as it is. Other exceptions are written to
        // the log and show only a general message.
        runtime->organizationError = error.message();
    } catch (const std::exception& error) {
        qCWarning(lcStudy) << "organising a study page failed:" << failureText(error);
        runtime->organizationError = QStringLiteral("整理失败，请重试。");
    }
    // Reached after a result as well as after a caught exception, so the page can be organised
    // again in both cases.
    runtime->organizing = false;
    if (self) {
        self->_refreshOrganization(document);
    }
}

// Lets the user change the prompt that _organize passes on with each request. Only the save button
// yields a text; the restore button just refills the field and still needs a save to take effect.
QCoro::Task<> StudyWorkspaceView::editOrganizationPrompt()
{
    const QPointer<StudyWorkspaceView> self(this);
    const QString current = _organizationPrompt;
    OrvuAdaptiveModalRequest request;
    request.title = QStringLiteral("整理提示词");
    request.maxWidth = 620;
    request.maxHeight = 480;
    request.contentKey = QStringLiteral("study-organization-prompt");
    request.builder = [current](QWidget*, OrvuAdaptiveModalPresentation presentation) {
        auto* body = new QWidget();
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(20, 4, 20, 20);
        column->setSpacing(12);
        auto* label = new OrvuText(QStringLiteral("提示词"), OrvuTextRole::labelMedium, body);
        column->addWidget(label);
        auto* field = new QPlainTextEdit(body);
        field->setObjectName(QStringLiteral("study-organization-prompt-field"));
        field->setAccessibleName(QStringLiteral("提示词"));
        field->setPlainText(current);
        const int line = field->fontMetrics().lineSpacing();
        // The field holds between 7 and 12 lines of text, with 16 pixels on top for its margins.
        // At a line spacing of 20 that is 156 to 256 pixels.
        field->setMinimumHeight(7 * line + 16);
        field->setMaximumHeight(12 * line + 16);
        column->addWidget(field, 1);
        auto* save = new QPushButton(QStringLiteral("保存"), body);
        save->setObjectName(QStringLiteral("study-organization-prompt-save"));
        column->addWidget(save, 0, Qt::AlignRight);
        OrvuModalFrameOptions options;
        const QPointer<QPlainTextEdit> edited = field;
        auto* restore = new OrvuModalActionButton(
            QStringLiteral("恢复预设"),
            [edited] {
                if (edited) {
                    edited->setPlainText(kDefaultOrganizationPrompt);
                    edited->moveCursor(QTextCursor::End);
                }
            },
            StudyGlyph::restore);
        restore->setObjectName(QStringLiteral("study-organization-prompt-restore"));
        options.actions = { restore };
        auto* frame
            = new OrvuModalFrame(presentation, QStringLiteral("整理提示词"), StudyGlyph::settings, body, options);
        QObject::connect(save, &QPushButton::clicked, frame, [frame, field] {
            const QString text = field->toPlainText().trimmed();
            // A blank field brings back the default prompt, so an empty one is not stored from
            // here.
            closeEnclosingModalRoute(frame, text.isEmpty() ? kDefaultOrganizationPrompt : text);
        });
        if (presentation == OrvuAdaptiveModalPresentation::dialog) {
            // Queued, so that the focus is set from the event loop after the builder has returned
            // and the frame can be shown. A widget that is not yet visible cannot take it
            // directly.
            QMetaObject::invokeMethod(field, qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
        }
        return frame;
    };
    QCoro::Task<QVariant> editing = showOrvuAdaptiveModal(this, std::move(request));
    const QVariant result = co_await std::move(editing);
    // Tells a saved text from a modal that was closed in another way. Testing the type also keeps
    // a bool result from being turned into the text "true" or "false".
    if (!result.isValid() || result.typeId() != QMetaType::QString) {
        co_return;
    }
    const QString prompt = result.toString();
    // The preference is written only if there is a store, but the member is set regardless, so the
    // new prompt applies to the next request in this view.
    if (self && self->_inputs.preferences) {
        self->_inputs.preferences->setString(kOrganizationPromptKey, prompt);
    }
    if (self) {
        self->_organizationPrompt = prompt;
    }
}

// ---- the assistant pane ----

void StudyWorkspaceView::_refreshAssistant()
{
    // Brings the pane in line with the active document. It holds one widget at a time, either the
    // history list or the question panel, and _assistantContent points to whichever it is. Actions
    // change the runtime and then come here, instead of touching the pane themselves.
    const std::optional<AssistantStudyDocument> active = _activeDocument();
    if (!active) {
        return;
    }
    const std::shared_ptr<StudyDocumentRuntime> runtime = _runtimeFor(*active);
    const std::optional<AssistantConversation> conversation = conversationFor(*active);
    const bool sending = conversation && _assistant && _assistant->isConversationSending(conversation->id);
    const QPointer<StudyWorkspaceView> self(this);
    const AssistantStudyDocument document = *active;

    if (runtime->showingHistory) {
        // The list is built afresh at each refresh, so its rows and relative times are current.
        // The row of the conversation in use is marked.
        QList<StudyQuestionHistory::Row> rows;
        const QList<AssistantConversation> history = _assistant
            ? studyQuestionConversationsForDocument(_assistant->studyConversationHistory(), document.key)
            : QList<AssistantConversation>();
        const Instant now = _inputs.clock->now();
        for (const AssistantConversation& entry : history) {
            rows.append({ entry.id, studyConversationDisplayTitle(entry),
                home_study::relativeTime(entry.updatedAt, now), conversation && conversation->id == entry.id });
        }
        StudyQuestionHistory::Handlers handlers;
        // The handlers hold the runtime itself, not only the view. It stays alive as long as the
        // widget that can call them.
        handlers.back = [self, runtime] {
            runtime->showingHistory = false;
            if (self) {
                self->_refreshAssistant();
            }
        };
        handlers.startNew = [self, document] {
            if (self) {
                detach(self->startNewStudyConversation(document));
            }
        };
        handlers.select = [self, document](const QString& id) {
            if (self) {
                self->selectStudyConversation(document, id);
            }
        };
        if (_assistantContent) {
            _assistantContent->hide();
            // The refresh may have been started by a click inside this very widget, which must
            // then survive until its handler returns; deleteLater sees to that. It is hidden first
            // because it stays in the layout next to its successor until the event loop runs.
            _assistantContent->deleteLater();
        }
        auto* list = new StudyQuestionHistory(std::move(rows), std::move(handlers), _assistantPane);
        _assistantLayout->addWidget(list);
        _assistantContent = list;
        // The panel is on its way out, so both the pointer and the key are cleared. The test below
        // then builds a new panel when the history is left.
        _questionPanel = nullptr;
        _questionPanelKey.reset();
        return;
    }

    // The panel is kept as long as the document stays the same, so a refresh does not disturb the
    // text, cursor or focus while someone types. Another document gets its own panel, since the
    // handlers are bound to one document.
    if (!_questionPanel || _questionPanelKey != document.key) {
        StudyQuestionPanel::Handlers handlers;
        handlers.ask = [self, document] {
            if (self) {
                detach(self->ask(document));
            }
        };
        handlers.showHistory = [self, runtime] {
            runtime->showingHistory = true;
            if (self) {
                self->_refreshAssistant();
            }
        };
        handlers.chooseScope = [self, document](StudyQuestionScope scope) {
            if (self) {
                detach(self->changeScope(scope, document));
            }
        };
        // Each edit goes into the runtime, which is where ask reads the question. The draft
        // therefore outlives the panel and is given back to the next one built for this document.
        handlers.textChanged = [runtime](const QString& text) { runtime->questionText = text; };
        if (_assistantContent) {
            _assistantContent->hide();
            _assistantContent->deleteLater();
        }
        auto* panel = new StudyQuestionPanel(std::move(handlers), runtime->questionText, _assistantPane);
        _assistantLayout->addWidget(panel);
        _assistantContent = panel;
        _questionPanel = panel;
        _questionPanelKey = document.key;
    }
    StudyQuestionPanel::State state;
    if (conversation) {
        for (const AssistantStoredMessage& message : conversation->messages) {
            // The conversation also holds organisation messages; only those that belong to
            // questions appear here.
            if (studyMessageCovers(message, AssistantStudyEntryType::question)) {
                state.messages.append(message);
            }
        }
    }
    state.pending = isStudyQuestionPending(conversation, sending);
    state.asking = runtime->asking;
    state.sending = sending;
    state.questionError = runtime->questionError;
    state.scope = runtime->scope;
    _questionPanel->apply(state);
}

// ---- questions ----

QCoro::Task<QList<StudyPageSnapshot>> StudyWorkspaceView::_loadScopePages(std::shared_ptr<StudyDocumentRuntime> runtime)
{
    // Collects the snapshots for the chosen scope in ascending page order. The result can be
    // shorter than the scope, and it is empty if no page is shown or no page was selected.
    if (!runtime->pageSnapshot) {
        co_return QList<StudyPageSnapshot> {};
    }
    const StudyPageSnapshot current = *runtime->pageSnapshot;
    QList<int> numbers;
    switch (runtime->scope) {
    case StudyQuestionScope::currentPage:
        numbers = { current.pageNumber };
        break;
    case StudyQuestionScope::selectedPages:
        numbers = runtime->selectedPages;
        break;
    case StudyQuestionScope::wholeDocument:
        // Page numbers start at 1, so the last page is included.
        for (int page = 1; page <= current.pageCount; ++page) {
            numbers.append(page);
        }
        break;
    }
    // Without access to the document no other page can be loaded, so the current one stands in for
    // any scope.
    if (!runtime->access) {
        co_return QList<StudyPageSnapshot> { current };
    }
    std::sort(numbers.begin(), numbers.end());
    // std::unique removes only neighbouring duplicates, which is why the sort has to come first:
    // 5, 2, 5 becomes 2, 5, 5 and then 2, 5.
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    QList<StudyPageSnapshot> pages;
    const QPointer<StudyWorkspaceView> self(this);
    for (int number : numbers) {
        if (number == current.pageNumber) {
            // The page on screen is already at hand and is not loaded a second time.
            pages.append(current);
            continue;
        }
        // Tested before each load, because the view or the access may have gone during the
        // previous one. The pages gathered so far are still returned.
        if (!self || !runtime->access) {
            break;
        }
        QCoro::Task<std::optional<StudyPageSnapshot>> loading = runtime->access->loadPage(number);
        std::optional<StudyPageSnapshot> page = co_await std::move(loading);
        // A page that cannot be had is left out and the others go on. ask takes its page list from
        // what arrived, so the message names only pages that were really loaded.
        if (page) {
            pages.append(std::move(*page));
        }
    }
    co_return pages;
}

QCoro::Task<> StudyWorkspaceView::ask(AssistantStudyDocument document)
{
    const QPointer<StudyWorkspaceView> self(this);
    const std::shared_ptr<StudyDocumentRuntime> runtime = _runtimes.value(document.key);
    if (!runtime) {
        co_return;
    }
    const QString question = runtime->questionText.trimmed();
    // Sending is refused while an earlier question is being prepared, which asking covers, and
    // while any message of this conversation is under way, which _sendingIn covers.
    if (question.isEmpty() || !runtime->pageSnapshot || runtime->asking || _sendingIn(document)) {
        co_return;
    }
    // Set before the first wait, so a second click finds it and returns. From here on every way
    // out has to go through finish, otherwise the document would take no more questions.
    runtime->asking = true;
    runtime->questionError.reset();
    _refreshAssistant();
    const auto finish = [self, runtime] {
        // The runtime is reset even when the view is gone, as the shared pointer keeps it alive;
        // only the refresh needs the view.
        runtime->asking = false;
        if (self) {
            self->_refreshAssistant();
        }
    };
    try {
        QCoro::Task<QList<StudyPageSnapshot>> loading = _loadScopePages(runtime);
        const QList<StudyPageSnapshot> pages = co_await std::move(loading);
        if (!self || pages.isEmpty()) {
            finish();
            co_return;
        }
        const StudyQuestionScope scope = runtime->scope;
        QCoro::Task<StudySkillRequest> building
            = self->_skill.answerPages(QLocale::system().bcp47Name(), pages, question, scope);
        const StudySkillRequest request = co_await std::move(building);
        if (!self) {
            finish();
            co_return;
        }
        QCoro::Task<std::optional<QString>> finding = self->_conversationIdFor(document);
        const std::optional<QString> id = co_await std::move(finding);
        const QPointer<StudyAssistant> assistant = self ? self->_assistant : nullptr;
        if (!self || !id || !assistant) {
            finish();
            co_return;
        }
        // The field is emptied only now that the pages, the prompt and the conversation are all
        // there. Any return or exception before this point leaves the question for another try.
        runtime->questionText.clear();
        if (self->_questionPanel && self->_questionPanelKey == document.key) {
            self->_questionPanel->setQuestionText(QString());
        }
        AssistantStudyMessageContext context { AssistantStudyEntryType::question, {}, scopeWireName(scope) };
        for (const StudyPageSnapshot& page : pages) {
            // The numbers of the pages loaded, not of those asked for.
            context.pages.append(page.pageNumber);
        }
        QCoro::Task<> sending = assistant->send(request.prompt, *id, request.attachments, question, context);
        co_await std::move(sending);
    } catch (const StudyPageImageUnavailableException& error) {
        // Nothing was sent: the question stays in the field.
        runtime->questionError = error.message();
    } catch (const std::exception& error) {
        qCWarning(lcStudy) << "a study question was not sent:" << failureText(error);
    }
    finish();
}

QCoro::Task<> StudyWorkspaceView::changeScope(StudyQuestionScope scope, AssistantStudyDocument document)
{
    const QPointer<StudyWorkspaceView> self(this);
    const std::shared_ptr<StudyDocumentRuntime> runtime = _runtimes.value(document.key);
    if (!runtime) {
        co_return;
    }
    // The current page and the whole document need no further input and apply at once. Selected
    // pages first go through the page selector.
    if (scope != StudyQuestionScope::selectedPages) {
        // The selection stays for later.
        runtime->scope = scope;
        _refreshAssistant();
        co_return;
    }
    if (!runtime->pageSnapshot) {
        co_return;
    }
    const StudyPageSnapshot current = *runtime->pageSnapshot;
    QCoro::Task<std::optional<QList<int>>> selecting
        = selectStudyPages(this, current.pageCount, current.pageNumber, runtime->selectedPages);
    const std::optional<QList<int>> chosen = co_await std::move(selecting);
    // Closing the selector without a choice leaves both the former scope and the former selection
    // in place.
    if (!self || !chosen) {
        co_return;
    }
    // The pages and the scope change together and only after the choice, so the scope never points
    // to a selection still being made.
    runtime->selectedPages = *chosen;
    runtime->scope = StudyQuestionScope::selectedPages;
    self->_refreshAssistant();
}

// ---- all study documents ----

QCoro::Task<> StudyWorkspaceView::showAllStudyFiles()
{
    const QPointer<StudyWorkspaceView> self(this);
    // Several conversations can belong to one document, so the list is reduced to one entry for
    // each key. With keys A, B and again A, the result has A before B: the place comes from the
    // first A, the data from the last.
    QList<AssistantStudyDocument> documents;
    if (_assistant) {
        for (const AssistantConversation& conversation : _assistant->studyConversationHistory()) {
            if (!conversation.studyDocument) {
                continue;
            }
            const AssistantStudyDocument& document = *conversation.studyDocument;
            const auto known = std::find_if(documents.begin(), documents.end(),
                [&](const AssistantStudyDocument& d) { return d.key == document.key; });
            if (known == documents.end()) {
                documents.append(document);
            } else {
                // A later conversation with the same key has the say over the document.
                *known = document;
            }
        }
    }
    // The modal's own result only says that a row was clicked. The document travels through this
    // shared holder, which the row handlers and this coroutine both own.
    auto chosen = std::make_shared<std::optional<AssistantStudyDocument>>();
    OrvuAdaptiveModalRequest request;
    request.title = QStringLiteral("学业模式");
    request.maxWidth = 580;
    request.maxHeight = 560;
    request.contentKey = QStringLiteral("study-all-files-modal");
    request.builder = [documents, chosen](QWidget*, OrvuAdaptiveModalPresentation presentation) {
        QWidget* body = nullptr;
        if (documents.isEmpty()) {
            auto* empty = new OrvuText(QStringLiteral("暂无学业记录"), OrvuTextRole::bodyMedium);
            empty->setObjectName(QStringLiteral("study-all-files-empty"));
            empty->setAlignment(Qt::AlignCenter);
            empty->setMinimumHeight(120);
            body = empty;
        } else {
            auto* scroll = new QScrollArea();
            leaveTabStopsToContent(scroll);
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setWidgetResizable(true);
            auto* list = new QWidget();
            auto* column = new QVBoxLayout(list);
            column->setContentsMargins(0, 0, 0, 8);
            column->setSpacing(0);
            for (qsizetype i = 0; i < documents.size(); ++i) {
                if (i > 0) {
                    column->addWidget(orvuDivider(list));
                }
                auto* row = new StudyFileRow(documents[i], list);
                const AssistantStudyDocument document = documents[i];
                // The holder is filled before the modal is closed, since closing is what lets the
                // waiting coroutine read it. The document is captured by value, as the list row
                // may outlive the loop variable.
                QObject::connect(row, &QAbstractButton::clicked, row, [row, chosen, document] {
                    *chosen = document;
                    closeEnclosingModalRoute(row, true);
                });
                column->addWidget(row);
            }
            column->addStretch(1);
            scroll->setWidget(list);
            // Counts 53 pixels a row, the fixed 52 and one more for the line between rows, up to
            // 400. Three documents give 159; from eight on, 424 is cut to 400 and the list scrolls
            // if it gets no more room.
            scroll->setMinimumHeight(std::min<int>(int(documents.size()) * 53, 400));
            body = scroll;
        }
        return new OrvuModalFrame(presentation, QStringLiteral("学业模式"), StudyGlyph::history, body);
    };
    QCoro::Task<QVariant> showing = showOrvuAdaptiveModal(this, std::move(request));
    co_await std::move(showing);
    // The holder is still empty if the modal was closed without a click on a row, and then no tab
    // is added.
    if (self && *chosen && self->_tabController) {
        self->_tabController->add(**chosen);
    }
}

} // namespace orvu
