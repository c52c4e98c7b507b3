/*
 * Keeps one pane, runtime, preparation and set of panels per open document, all filed under the
 * document's key, and follows the tab controller in creating and dropping them. A tab change first
 * clears what belongs to closed documents, then _syncPanes adds the missing panes and shows the
 * active one. Each pane calls back for its prepared copy and its viewer, and the viewer reports
 * pages and thumbnail drags back here. Changes in the assistant only refresh existing panels.
 * Divider drags adjust three sizes, which a restarted timer writes to the preferences.
 */
#include "pages/study/study_workspace_view.h"

#include "core/detach.h"
#include "core/failure_text.h"
#include "models/study/study_logging.h"
#include "pages/study/study_document_pane.h"
#include "pages/study/study_document_tab_bar.h"
#include "pages/study/study_document_viewer.h"
#include "pages/study/study_organization_panel.h"
#include "pages/study/study_question_panel.h"
#include "pages/study/study_resize_divider.h"
#include "services/assistant/ai_assistant_exceptions.h"
#include "state/session/app_session_controller.h"
#include "state/study/study_assistant.h"
#include "state/study/study_workspace_tab_controller.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace orvu {

// Used until the preferences hold a prompt that is not blank. It asks for notes in page order and
// for explanations of questions without listing the answers outright.
const QString StudyWorkspaceView::kDefaultOrganizationPrompt = QStringLiteral(
    "按页面原有顺序生成随页注释。题目页逐题解释题干和每个选项涉及的概念，不直接列出答案；普通课件保留标题层级、术语、"
    "公式、图表关系和必要原文。以整理为主，语言转换只优化表达。");

namespace {

// The assistant pane's ground: the surface colour.
class SurfacePane : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Reads the theme at each paint, so a changed surface colour shows with the next repaint and
    // needs no stored copy.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromRgba(orvuTheme(this).surface));
    }
};

// Missing preferences, a missing key and text that is not a number all give nullopt, so callers
// need just one value_or: "220" gives 220.0, "wide" gives nullopt and thus the default.
std::optional<double> storedDouble(const std::shared_ptr<Preferences>& preferences, const QString& key)
{
    const std::optional<QString> text = preferences ? preferences->getString(key) : std::nullopt;
    if (!text) {
        return std::nullopt;
    }
    bool ok = false;
    const double value = text->toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

} // namespace

// The order matters: the stored sizes are read before _build, which already sets the assistant
// pane's width from them, and _build creates the stacks that the tab handler and _syncPanes use. A
// null tab controller leaves the placeholder showing, and a null assistant skips the start-up
// below.
StudyWorkspaceView::StudyWorkspaceView(Inputs inputs, QWidget* parent)
    : QWidget(parent)
    , _inputs(std::move(inputs))
    , _tabController(_inputs.tabs)
    , _assistant(_inputs.assistant)
    , _session(_inputs.session)
    , _skill(_inputs.delay)
    , _organizationPrompt(kDefaultOrganizationPrompt)
{
    setObjectName(QStringLiteral("study-workspace"));
    _layoutSaveTimer.setSingleShot(true);
    _layoutSaveTimer.setInterval(_inputs.layoutSaveDelay);
    connect(&_layoutSaveTimer, &QTimer::timeout, this, &StudyWorkspaceView::_saveLayout);
    _restorePreferences();
    _build();
    if (_tabController) {
        connect(_tabController, &StudyWorkspaceTabController::changed, this, &StudyWorkspaceView::_handleTabsChanged);
        if (_inputs.initialDocument) {
            _tabController->activate(_inputs.initialDocument->key);
        }
    }
    if (_assistant) {
        connect(_assistant, &StudyAssistant::changed, this, &StudyWorkspaceView::_refresh);
        // Not waited for: the window has started it already, and a second call joins the first.
        detach([](QPointer<StudyAssistant> assistant) -> QCoro::Task<> {
            try {
                // The assistant comes in as a parameter, not a capture: parameters are copied into
                // the coroutine's frame, while captures would die with the temporary lambda at the
                // first suspension.
                QCoro::Task<> initializing = assistant->initialize();
                co_await std::move(initializing);
            } catch (const std::exception& error) {
                qCWarning(lcStudy) << "the study window's assistant did not start:" << failureText(error);
            }
        }(_assistant));
    }
    // Builds panes for tabs that were open before this view connected to the controller, whether
    // or not the activation above signalled a change.
    _syncPanes();
}

StudyWorkspaceView::~StudyWorkspaceView()
{
    // Leaving cancels a pending save.
    _layoutSaveTimer.stop();
    if (_tabController) {
        // Disconnected before dispose, so a change signalled during it cannot reach a view that is
        // being torn down.
        disconnect(_tabController, nullptr, this, nullptr);
        if (_ownsTabController) {
            _tabController->dispose();
        }
    }
}

void StudyWorkspaceView::_restorePreferences()
{
    const std::optional<QString> prompt
        = _inputs.preferences ? _inputs.preferences->getString(kOrganizationPromptKey) : std::nullopt;
    // Stored sizes are taken as they are; only drags clamp.
    _thumbnailWidth = storedDouble(_inputs.preferences, kThumbnailWidthKey).value_or(kDefaultThumbnailWidth);
    _assistantWidth = storedDouble(_inputs.preferences, kAssistantWidthKey).value_or(kDefaultAssistantWidth);
    _organizationHeight
        = storedDouble(_inputs.preferences, kOrganizationHeightKey).value_or(kDefaultOrganizationHeight);
    // A prompt of nothing but spaces or line breaks counts as none; otherwise the outer whitespace
    // is dropped.
    const QString trimmed = prompt.value_or(QString()).trimmed();
    _organizationPrompt = trimmed.isEmpty() ? kDefaultOrganizationPrompt : trimmed;
}

// Starting a running timer restarts its interval, so a drag with many steps leads to one save,
// after the sizes have rested for layoutSaveDelay (250 ms by default).
void StudyWorkspaceView::_scheduleLayoutSave() { _layoutSaveTimer.start(); }

// Writes all three sizes whichever one changed. QString::number keeps six significant digits here,
// so 243.56789 is stored as 243.568. Without preferences the sizes last only as long as the view.
void StudyWorkspaceView::_saveLayout()
{
    if (!_inputs.preferences) {
        return;
    }
    _inputs.preferences->setString(kThumbnailWidthKey, QString::number(_thumbnailWidth));
    _inputs.preferences->setString(kAssistantWidthKey, QString::number(_assistantWidth));
    _inputs.preferences->setString(kOrganizationHeightKey, QString::number(_organizationHeight));
}

// Keeps the width within 150 to 360: at 350, a drag of 20 gives 360, not 370. The new width goes
// to the viewers of all open documents, not just the active one, and the assistant pane is
// refitted because both share the window's width.
void StudyWorkspaceView::resizeThumbnails(double delta)
{
    _thumbnailWidth = std::clamp(_thumbnailWidth + delta, 150.0, 360.0);
    for (const QPointer<QWidget>& viewer : std::as_const(_viewerByKey)) {
        if (auto* documentViewer = qobject_cast<StudyDocumentViewer*>(viewer.data())) {
            documentViewer->setThumbnailWidth(int(_thumbnailWidth));
        }
    }
    _fitAssistantPane();
    _scheduleLayoutSave();
}

void StudyWorkspaceView::resizeAssistant(double delta)
{
    // Dragging the divider to the right narrows the pane.
    // From the width on screen, which a small window may hold below the chosen one.
    const double shown = _assistantPane && _assistantPane->isVisible()
        ? std::min(_assistantWidth, double(_assistantPane->width()))
        : _assistantWidth;
    // With 620 chosen but 400 on screen, a drag of 50 to the right gives 350 and the pane moves at
    // once; counted from 620 it would give 570 and the pane would seem stuck.
    _assistantWidth = std::clamp(shown - delta, 300.0, 620.0);
    _fitAssistantPane();
    _scheduleLayoutSave();
}

void StudyWorkspaceView::resizeOrganization(double delta)
{
    // Dragging its top divider up makes the panel taller.
    _organizationHeight = std::clamp(_organizationHeight - delta, 128.0, 420.0);
    // keys() returns a separate list, so a refresh cannot upset the loop by changing the hash.
    // Keys whose document is no longer open are skipped.
    for (const QString& key : _organizationByKey.keys()) {
        if (std::optional<AssistantStudyDocument> document = _document(key)) {
            _refreshOrganization(*document);
        }
    }
    _scheduleLayoutSave();
}

// Creates the two pages of the outer stack, the placeholder and the document area, and leaves
// choosing between them to _syncPanes. The inner stack starts without panes. Called once, from the
// constructor, since it sets the view's own layout.
void StudyWorkspaceView::_build()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    _stack = new QStackedWidget(this);
    outer->addWidget(_stack);

    _empty = new QWidget(_stack);
    auto* emptyLayout = new QVBoxLayout(_empty);
    auto* placeholder = new OrvuText(_inputs.placeholder, OrvuTextRole::bodyMedium, _empty);
    placeholder->setObjectName(QStringLiteral("study-workspace-placeholder"));
    placeholder->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(placeholder, 1);
    _stack->addWidget(_empty);

    _documents = new QWidget(_stack);
    _documents->setObjectName(QStringLiteral("ivelta-study-mode"));
    auto* column = new QVBoxLayout(_documents);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The handlers are kept by other objects, so each one checks this guarded pointer before it
    // touches the view.
    const QPointer<StudyWorkspaceView> self(this);
    StudyDocumentTabBar::Handlers handlers;
    handlers.close = [self](const QString& key) {
        if (self) {
            self->closeDocument(key);
        }
    };
    handlers.showAll = [self] {
        if (self) {
            detach(self->showAllStudyFiles());
        }
    };
    handlers.externalDrop = [self](const AssistantStudyDocument& document, QPointF at) {
        if (self && self->_inputs.externalDrop) {
            self->_inputs.externalDrop(document, at);
        }
    };
    _tabBar = new StudyDocumentTabBar(_tabController, std::move(handlers), _documents);
    column->addWidget(_tabBar);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    _panes = new QStackedWidget(_documents);
    _panes->setObjectName(QStringLiteral("study-document-area"));
    // The stretch gives all spare width to the page area; the assistant pane beside it has a fixed
    // width set by _fitAssistantPane.
    row->addWidget(_panes, 1);
    auto* divider = new StudyResizeDivider(
        Qt::Vertical,
        [self](double dx) {
            if (self) {
                self->resizeAssistant(dx);
            }
        },
        _documents);
    divider->setObjectName(QStringLiteral("study-assistant-divider"));
    row->addWidget(divider);
    _assistantPane = new SurfacePane(_documents);
    _assistantPane->setObjectName(QStringLiteral("study-assistant-pane"));
    _fitAssistantPane();
    _assistantLayout = new QVBoxLayout(_assistantPane);
    _assistantLayout->setContentsMargins(0, 0, 0, 0);
    _assistantLayout->setSpacing(0);
    row->addWidget(_assistantPane);
    column->addLayout(row, 1);
    _stack->addWidget(_documents);
}

// Falls back to the first document when the active key matches none, so as long as a tab is open
// there is something to show. It is nullopt only without a controller or without tabs.
std::optional<AssistantStudyDocument> StudyWorkspaceView::_activeDocument() const
{
    if (!_tabController || _tabController->isEmpty()) {
        return std::nullopt;
    }
    const QList<AssistantStudyDocument> documents = _tabController->documents();
    for (const AssistantStudyDocument& document : documents) {
        if (_tabController->activeKey() == document.key) {
            return document;
        }
    }
    return documents.first();
}

// Looks the document up in the tabs as they are now, so nullopt also tells a caller that the
// document has been closed in the meantime.
std::optional<AssistantStudyDocument> StudyWorkspaceView::_document(const QString& key) const
{
    if (!_tabController) {
        return std::nullopt;
    }
    for (const AssistantStudyDocument& document : _tabController->documents()) {
        if (document.key == key) {
            return document;
        }
    }
    return std::nullopt;
}

// Null for an unknown key as well as for a pane that has been deleted, since the map holds guarded
// pointers.
StudyDocumentPane* StudyWorkspaceView::pane(const QString& key) const { return _paneByKey.value(key); }

StudyOrganizationPanel* StudyWorkspaceView::organizationPanel(const QString& key) const
{
    return _organizationByKey.value(key);
}

StudyQuestionPanel* StudyWorkspaceView::questionPanel() const { return _questionPanel; }

// Only looks, and never creates an entry as _runtimeFor does, so null means the document has no
// tab state. The raw pointer does not keep the runtime alive; look it up again after returning to
// the event loop.
StudyDocumentRuntime* StudyWorkspaceView::runtime(const QString& key)
{
    const auto found = _runtimes.constFind(key);
    return found == _runtimes.cend() ? nullptr : found->get();
}

std::shared_ptr<StudyDocumentRuntime> StudyWorkspaceView::_runtimeFor(const AssistantStudyDocument& document)
{
    // Indexing inserts an empty pointer for a new key, which is filled just below; the reference
    // makes that assignment land in the map.
    std::shared_ptr<StudyDocumentRuntime>& runtime = _runtimes[document.key];
    if (!runtime) {
        runtime = std::make_shared<StudyDocumentRuntime>();
    }
    return runtime;
}

// Prepares a document once and hands later callers the stored task. The entry stays, whatever the
// outcome, until the pane drops it or the tab closes; only then does the next call start
// prepareStudyDocument afresh.
SharedTask<AssistantStudyDocumentCopy> StudyWorkspaceView::_preparationFor(const AssistantStudyDocument& document)
{
    auto found = _preparations.find(document.key);
    if (found == _preparations.end()) {
        found = _preparations.insert(document.key,
            SharedTask<AssistantStudyDocumentCopy>(
                prepareStudyDocument(_documentSources(), _inputs.downloader, document)));
    }
    return *found;
}

// The functions capture guarded pointers to the assistant and the session rather than the view, so
// a running preparation does not depend on the view. Each checks its service when called, and a
// service gone by then becomes an AiAssistantException with a message for the user.
StudyDocumentSources StudyWorkspaceView::_documentSources()
{
    const QPointer<StudyAssistant> assistant = _assistant;
    const QPointer<AppSessionController> session = _session;
    const QString unavailable = QStringLiteral("学业文件同步服务暂时不可用。");
    StudyDocumentSources sources;
    sources.downloadCopy
        = [assistant, unavailable](
              AssistantStudyDocument document) -> QCoro::Task<std::optional<AssistantStudyDocumentCopy>> {
        if (!assistant) {
            throw AiAssistantException(unavailable);
        }
        QCoro::Task<std::optional<AssistantStudyDocumentCopy>> reading = assistant->downloadStudyDocument(document);
        co_return co_await std::move(reading);
    };
    sources.uploadCopy
        = [assistant, unavailable](AssistantStudyDocument document, QByteArray bytes, QString type) -> QCoro::Task<> {
        if (!assistant) {
            throw AiAssistantException(unavailable);
        }
        QCoro::Task<> writing = assistant->uploadStudyDocument(std::move(document), std::move(bytes), std::move(type));
        co_await std::move(writing);
    };
    sources.prepareWebSession = [session, unavailable]() -> QCoro::Task<WebSessionSnapshot> {
        if (!session) {
            throw AiAssistantException(unavailable);
        }
        QCoro::Task<WebSessionSnapshot> preparing = session->prepareWebSession();
        co_return co_await std::move(preparing);
    };
    return sources;
}

// Called by a pane once its copy is ready. The organization panel is created first because the
// viewer takes it as an argument, and the refresh comes last, when panel and viewer are both
// registered.
QWidget* StudyWorkspaceView::_buildViewer(
    const AssistantStudyDocument& document, const AssistantStudyDocumentCopy& copy, QWidget* parent)
{
    const QPointer<StudyWorkspaceView> self(this);
    const QString key = document.key;
    StudyOrganizationPanel::Handlers handlers;
    handlers.organize = [self, document] {
        if (self) {
            detach(self->requestOrganization(document));
        }
    };
    handlers.editPrompt = [self] {
        if (self) {
            detach(self->editOrganizationPrompt());
        }
    };
    handlers.resize = [self](double dy) {
        if (self) {
            self->resizeOrganization(dy);
        }
    };
    auto* organization = new StudyOrganizationPanel(std::move(handlers));
    // Inserting replaces the entry, so after a second build for the same document the refreshes
    // reach the new panel and not the old one.
    _organizationByKey.insert(key, organization);

    StudyDocumentViewerCallbacks callbacks;
    callbacks.pageChanged = [self, document](const StudyPageSnapshot& snapshot) {
        if (!self) {
            return;
        }
        // A late report from a document whose tab has closed finds no runtime and is dropped.
        // Otherwise the error and the busy flag are reset, as they belong to the page just left.
        if (StudyDocumentRuntime* runtime = self->runtime(document.key)) {
            runtime->pageSnapshot = snapshot;
            runtime->organizationError.reset();
            runtime->organizing = false;
            self->_refreshOrganization(document);
            self->_refreshAssistant();
        }
    };
    callbacks.accessReady = [self, key](StudyDocumentAccess* access) {
        if (!self) {
            return;
        }
        if (StudyDocumentRuntime* runtime = self->runtime(key)) {
            runtime->access = access;
        }
    };
    callbacks.thumbnailResize = [self](double dx) {
        if (self) {
            self->resizeThumbnails(dx);
        }
    };
    auto* viewer = new StudyDocumentViewer(
        document.title, copy.bytes, copy.contentType, organization, int(_thumbnailWidth), std::move(callbacks), parent);
    _viewerByKey.insert(key, viewer);
    _refreshOrganization(document);
    return viewer;
}

void StudyWorkspaceView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _fitAssistantPane();
}

void StudyWorkspaceView::_fitAssistantPane()
{
    if (!_assistantPane) {
        return;
    }
    // The widest thumbnails and assistant pane do not both fit the smallest window: the pane gives
    // way (never below its narrowest) so that nothing runs past the window's edge and the page
    // keeps room beside its thumbnails. The chosen width stays for a wider window.
    constexpr int kPageRoom = 160;
    // Two dividers count: one between thumbnails and page, included here, and one beside the
    // assistant pane, subtracted below.
    const int documentRoom = int(_thumbnailWidth) + StudyResizeDivider::thickness + kPageRoom;
    const int fits = width() - StudyResizeDivider::thickness - documentRoom;
    // Before the view is shown its width is not settled, so the chosen width is used unchanged.
    // Afterwards, leaving the dividers aside, a 1000 wide view with 360 of thumbnails has 1000 -
    // 360 - 160 = 480 left, and a chosen 620 shows as 480. At 700 wide only 180 would be left, and
    // the lower limit of 300 holds.
    const int shown = isVisible() ? std::min(int(_assistantWidth), std::max(300, fits)) : int(_assistantWidth);
    _assistantPane->setFixedWidth(shown);
}

void StudyWorkspaceView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Qt already counts the view as visible here, so this is the first fit that takes the window's
    // real width into account.
    _fitAssistantPane();
    if (_focusedQuestionField) {
        return;
    }
    // Set before the queued call runs, so showing the window again neither queues a second one nor
    // takes the focus from where the user has put it.
    _focusedQuestionField = true;
    // The keyboard starts in the question field, where the student types; left to the window
    // nothing has it and the first keys go nowhere.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Checked when the call runs, since the panel may be absent or replaced by then.
            if (_questionPanel) {
                _questionPanel->field()->setFocus(Qt::OtherFocusReason);
            }
        },
        Qt::QueuedConnection);
}

// Only adds: documents that already have a pane keep it, with its viewer and state. Panes of
// closed documents are removed by _handleTabsChanged before it calls this. With no document open
// the placeholder is shown and nothing is refreshed.
void StudyWorkspaceView::_syncPanes()
{
    const std::optional<AssistantStudyDocument> active = _activeDocument();
    if (!active) {
        _stack->setCurrentWidget(_empty);
        return;
    }
    _stack->setCurrentWidget(_documents);
    const QList<AssistantStudyDocument> documents = _tabController->documents();
    for (const AssistantStudyDocument& document : documents) {
        if (_paneByKey.value(document.key)) {
            continue;
        }
        (void)_runtimeFor(document);
        const QPointer<StudyWorkspaceView> self(this);
        StudyDocumentPane::Inputs inputs;
        inputs.document = document;
        inputs.preparation = [self, document]() {
            return self ? self->_preparationFor(document) : SharedTask<AssistantStudyDocumentCopy>();
        };
        // Forgetting the stored task lets the pane's next request start a new preparation instead
        // of getting the old result again.
        inputs.dropPreparation = [self, key = document.key] {
            if (self) {
                self->_preparations.remove(key);
            }
        };
        inputs.buildViewer = [self, document](const AssistantStudyDocumentCopy& copy, QWidget* parent) -> QWidget* {
            // The pane gets a real widget even if the view is gone, so it need not handle null.
            return self ? self->_buildViewer(document, copy, parent) : new QWidget(parent);
        };
        auto* pane = new StudyDocumentPane(std::move(inputs), _panes);
        _paneByKey.insert(document.key, pane);
        _panes->addWidget(pane);
    }
    if (StudyDocumentPane* shown = _paneByKey.value(active->key)) {
        _panes->setCurrentWidget(shown);
    }
    _refreshAssistant();
}

// Clears every map that is filed under a closed document's key; an entry left behind would be
// picked up again if the same document were reopened. The loop moves on through erase's return
// value, as erasing invalidates the iterator.
void StudyWorkspaceView::_handleTabsChanged()
{
    if (!_tabController) {
        return;
    }
    for (auto it = _paneByKey.begin(); it != _paneByKey.end();) {
        if (_tabController->contains(it.key())) {
            ++it;
            continue;
        }
        const QString key = it.key();
        // Dropped after this frame, so nothing still shown uses it.
        if (std::shared_ptr<StudyDocumentRuntime> runtime = _runtimes.take(key)) {
            // The lambda's copy holds the runtime until the event loop comes round again.
            QTimer::singleShot(0, this, [runtime] { Q_UNUSED(runtime); });
        }
        _preparations.remove(key);
        _selectedConversations.remove(key);
        _organizationByKey.remove(key);
        _viewerByKey.remove(key);
        if (StudyDocumentPane* gone = it.value()) {
            // Taking the pane out of the stack does not delete it. deleteLater waits until control
            // is back in the event loop, as the change may have come from an event the pane or its
            // children are still handling.
            _panes->removeWidget(gone);
            gone->hide();
            gone->deleteLater();
        }
        it = _paneByKey.erase(it);
    }
    _syncPanes();
}

// Only removes the tab; the pane and its state go through _handleTabsChanged when the controller
// signals the change. onEmpty comes last, so nothing here touches the view after the callback has
// run.
void StudyWorkspaceView::closeDocument(const QString& key)
{
    if (!_tabController) {
        return;
    }
    _tabController->remove(key);
    if (_tabController->isEmpty() && _inputs.onEmpty) {
        _inputs.onEmpty();
    }
}

// Answers changes in the assistant. A document whose viewer has not been built has no panel yet
// and is skipped; _buildViewer refreshes the panel when it creates it.
void StudyWorkspaceView::_refresh()
{
    if (!_tabController) {
        return;
    }
    for (const AssistantStudyDocument& document : _tabController->documents()) {
        if (_organizationByKey.value(document.key)) {
            _refreshOrganization(document);
        }
    }
    _refreshAssistant();
}

} // namespace orvu
