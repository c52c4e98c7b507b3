/*
 * Shows the assistant page's side panel and runs what its rows do. The changed signals of the
 * controller and of the library both lead to _rebuild(), which reads their present state again and
 * updates the shortcuts, the resource previews and the conversation tiles. Taps go the other way,
 * to the controller, a page callback or a dialog. Deleting, clearing and the study history are
 * coroutines: the panel or the controller can go while they wait, so what they need afterwards is
 * copied or held in a QPointer.
 */
#include "pages/assistant/assistant_history_panel.h"

#include "core/detach.h"
#include "pages/assistant/assistant_confirm_dialog.h"
#include "pages/assistant/assistant_history_panel_tiles.h"
#include "pages/assistant/assistant_memories_dialog.h"
#include "state/assistant/ai_assistant_controller.h"
#include "state/assistant/assistant_resource_library_controller.h"
#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_adaptive_modal.h"
#include "widgets/orvu_color_fill.h"
#include "widgets/orvu_icon_button.h"
#include "widgets/orvu_icon_view.h"
#include "widgets/orvu_scroll_focus.h"
#include "widgets/orvu_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

#include <utility>

namespace orvu {

Q_LOGGING_CATEGORY(lcAssistantHistory, "orvu.assistant.history")

namespace {

constexpr char32_t kLibraryGlyph = 0xE02F; // library_books
constexpr char32_t kMemoryGlyph = 0xEA4A; // psychology
constexpr char32_t kStudyGlyph = 0xE80C; // school
constexpr char32_t kClearGlyph = 0xE16C; // delete_sweep
constexpr char32_t kDocumentGlyph = 0xE873; // description

// The widget in a box of its own, moved in from the start.
QWidget* indented(QWidget* widget, int left)
{
    // The box takes the widget's parent, and the layout then moves the widget into the box. The
    // widget's parentWidget() is therefore the box, which _updateShortcuts() uses to hide the
    // unavailable text together with its margins.
    auto* box = new QWidget(widget->parentWidget());
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(left, 0, 8, 0);
    row->addWidget(widget);
    return box;
}

// A row of the study-history sheet: the document's title between its icon and a chevron.
class StudyDocumentRow final : public QAbstractButton {
public:
    StudyDocumentRow(const AssistantStudyDocument& document, QWidget* parent)
        : QAbstractButton(parent)
    {
        activateOnEnter(this);
        setObjectName(QStringLiteral("assistant-study-document-") + document.key);
        setAccessibleName(document.title);
        setText(document.title);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(52);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 8, 12, 8);
        row->setSpacing(12);
        auto* icon = new OrvuIconView(kDocumentGlyph, 20, this);
        auto* title = new OrvuText(document.title, OrvuTextRole::bodyMedium, this);
        title->setMaxLines(2);
        auto* chevron = new OrvuIconView(OrvuGlyph::chevronRight, 20, this);
        chevron->setColor(tokenColor(&OrvuThemeExtension::textMuted));
        // Mouse events pass through the children to the row, which keeps clicks, the pressed state
        // and the hover test on the button as a whole.
        for (QWidget* child :
            { static_cast<QWidget*>(icon), static_cast<QWidget*>(title), static_cast<QWidget*>(chevron) }) {
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        row->addWidget(icon, 0, Qt::AlignVCenter);
        row->addWidget(title, 1, Qt::AlignVCenter);
        row->addWidget(chevron, 0, Qt::AlignVCenter);
        // Has Qt repaint the row when the mouse enters or leaves; paintEvent() needs this because
        // its background depends on underMouse().
        setAttribute(Qt::WA_Hover);
    }

    [[nodiscard]] QSize sizeHint() const override
    {
        // The vertical policy is Fixed, so this is the row's height. A layout hint of 38 gives 52,
        // while a hint of 60 stays 60.
        const QSize hint = layout()->sizeHint();
        return QSize(hint.width(), std::max(52, hint.height()));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!underMouse() && !hasFocus() && !isDown()) {
            return;
        }
        const OrvuThemeExtension& t = orvuTheme(this);
        QPainter painter(this);
        painter.fillRect(rect(), OrvuThemeExtension::withOpacity(t.textPrimary, isDown() ? 0.10 : 0.05));
    }
};

// The sheet's content: a header with "学业模式" and "关闭", a divider, the rows or "暂无学业记录".
QWidget* buildStudyHistory(const QList<AssistantStudyDocument>& documents, QWidget* context)
{
    const OrvuThemeExtension& t = orvuTheme(context);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("assistant-study-history"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, int(t.spaceSm));
    column->setSpacing(0);
    auto* header = new QWidget(content);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(int(t.spaceLg), int(t.spaceSm), int(t.spaceSm), int(t.spaceSm));
    auto* title = new OrvuText(QStringLiteral("学业模式"), OrvuTextRole::titleSmall, header);
    title->setWeight(700);
    auto* close = new OrvuIconButton(OrvuGlyph::close, 18, QStringLiteral("关闭"), header);
    close->setObjectName(QStringLiteral("assistant-study-history-close"));
    close->setFixedSize(40, 40);
    headerRow->addWidget(title, 1, Qt::AlignVCenter);
    headerRow->addWidget(close, 0, Qt::AlignVCenter);
    column->addWidget(header);
    column->addWidget(orvuDivider(content));
    // Closes without a value, so showStudyHistory() finds no int and opens nothing.
    QObject::connect(close, &QAbstractButton::clicked, content, [content] { closeEnclosingModalRoute(content); });

    if (documents.isEmpty()) {
        auto* empty = new OrvuText(QStringLiteral("暂无学业记录"), OrvuTextRole::bodyMedium, content);
        empty->setObjectName(QStringLiteral("assistant-study-history-empty"));
        empty->setColor(tokenColor(&OrvuThemeExtension::textMuted));
        empty->setAlignment(Qt::AlignCenter);
        empty->setMinimumHeight(160);
        column->addWidget(empty, 1);
        return content;
    }
    // Three documents give the list a minimum height of 156; nine would come to 468 and are held
    // at 420, with the rest reached by scrolling.
    auto* scroll = new QScrollArea(content);
    leaveTabStopsToContent(scroll);
    scroll->setObjectName(QStringLiteral("assistant-study-history-list"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent because setWidget() below hands it to the scroll area, which then owns
    // it.
    auto* host = new QWidget;
    auto* rows = new QVBoxLayout(host);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // A row answers with its position, not its document. The rows must keep the order of
    // documents, since showStudyHistory() uses the number as an index into the same list.
    for (int i = 0; i < documents.size(); ++i) {
        auto* row = new StudyDocumentRow(documents[i], host);
        rows->addWidget(row);
        QObject::connect(
            row, &QAbstractButton::clicked, content, [content, i] { closeEnclosingModalRoute(content, i); });
    }
    rows->addStretch(1);
    scroll->setWidget(host);
    // The list asks for the height of its rows, within what the modal allows.
    scroll->setMinimumHeight(std::min(int(documents.size()) * 52, 420));
    column->addWidget(scroll, 1);
    return content;
}

} // namespace

// Builds the fixed widgets once and lets the two setters at the end fill them. The resource and
// clear rows get no tap handler here, because theirs depends on the library and on whether the
// controller is sending; _updateShortcuts() sets it.
AssistantHistoryPanel::AssistantHistoryPanel(AiAssistantController* controller,
    AssistantResourceLibraryController* resourceLibrary, AssistantHistoryPanelCallbacks callbacks, QWidget* parent)
    : QWidget(parent)
    , _callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("assistant-history-panel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 8);
    column->setSpacing(2);

    _resourceShortcut = new AssistantHistoryShortcut(
        kLibraryGlyph, QStringLiteral("assistant-resource-heading"), QStringLiteral("资源库"), this);
    column->addWidget(_resourceShortcut);
    _resourceUnavailable = new OrvuText(QStringLiteral("Mirel资源库暂不可用。"), OrvuTextRole::labelSmall, this);
    _resourceUnavailable->setObjectName(QStringLiteral("assistant-resource-unavailable"));
    _resourceUnavailable->setColor(tokenColor(&OrvuThemeExtension::textMuted));
    column->addWidget(indented(_resourceUnavailable, 36));

    _memoryShortcut = new AssistantHistoryShortcut(
        kMemoryGlyph, QStringLiteral("assistant-memory-heading"), QStringLiteral("记忆"), this);
    _memoryShortcut->setOnTap([this] { _openMemories(); });
    column->addWidget(_memoryShortcut);

    _previewBox = new QWidget(this);
    _previewBox->setObjectName(QStringLiteral("assistant-resource-previews"));
    _previewLayout = new QVBoxLayout(_previewBox);
    _previewLayout->setContentsMargins(0, 0, 0, 0);
    _previewLayout->setSpacing(0);
    column->addWidget(_previewBox);

    _studyShortcut = new AssistantHistoryShortcut(
        kStudyGlyph, QStringLiteral("assistant-study-mode-heading"), QStringLiteral("学业模式"), this);
    _studyShortcut->setOnTap([this] { detach(showStudyHistory()); });
    column->addWidget(_studyShortcut);

    column->addSpacing(10);
    auto* heading = new OrvuText(QStringLiteral("对话"), OrvuTextRole::labelMedium, this);
    heading->setObjectName(QStringLiteral("assistant-conversation-heading"));
    heading->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
    heading->setWeight(600);
    column->addWidget(indented(heading, 8));
    column->addSpacing(4);

    auto* scroll = new QScrollArea(this);
    leaveTabStopsToContent(scroll);
    scroll->setObjectName(QStringLiteral("assistant-conversation-list"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    _conversationBox = new QWidget;
    _conversationBox->setAutoFillBackground(false);
    _conversationLayout = new QVBoxLayout(_conversationBox);
    _conversationLayout->setContentsMargins(0, 0, 0, 0);
    _conversationLayout->setSpacing(2);
    _conversationLayout->addStretch(1);
    scroll->setWidget(_conversationBox);
    column->addWidget(scroll, 1);

    column->addWidget(orvuDivider(this));
    column->addSpacing(4);
    _clearRow = new AssistantHistoryShortcut(
        kClearGlyph, QStringLiteral("assistant-clear-history"), QStringLiteral("清空历史"), this);
    column->addWidget(_clearRow);

    // These must come last: both run _rebuild(), which uses the shortcuts, boxes and layouts made
    // above. The first rebuild still sees no library, the second sees both.
    setController(controller);
    setResourceLibrary(resourceLibrary);
}

AssistantHistoryPanel::~AssistantHistoryPanel() = default;

AiAssistantController* AssistantHistoryPanel::controller() const { return _controller; }

AssistantResourceLibraryController* AssistantHistoryPanel::resourceLibrary() const { return _resourceLibrary; }

void AssistantHistoryPanel::setController(AiAssistantController* controller)
{
    // The listener is part of the test so that a null controller given to a new panel still
    // reaches _rebuild(): the pointers are equal then, but nothing is connected.
    if (controller == _controller && _controllerListener) {
        return;
    }
    // Keeps the former controller from rebuilding this panel. In the first call the connection is
    // still an empty one and this does nothing.
    disconnect(_controllerListener);
    _controller = controller;
    if (controller) {
        _controllerListener
            = connect(controller, &AiAssistantController::changed, this, &AssistantHistoryPanel::_rebuild);
    }
    _rebuild();
}

void AssistantHistoryPanel::setResourceLibrary(AssistantResourceLibraryController* resourceLibrary)
{
    if (resourceLibrary == _resourceLibrary && _libraryListener) {
        return;
    }
    disconnect(_libraryListener);
    _resourceLibrary = resourceLibrary;
    if (resourceLibrary) {
        _libraryListener = connect(
            resourceLibrary, &AssistantResourceLibraryController::changed, this, &AssistantHistoryPanel::_rebuild);
    }
    _rebuild();
}

void AssistantHistoryPanel::updateForWindowWidth() { _updateShortcuts(); }

// Both changed signals land here, whichever source changed, so the three parts must bear being
// repeated. They read the controller and the library anew instead of being told what is different.
void AssistantHistoryPanel::_rebuild()
{
    _updateShortcuts();
    _updateResourcePreviews();
    _updateConversations();
}

int AssistantHistoryPanel::_windowWidth() const
{
    if (_callbacks.windowWidth) {
        return _callbacks.windowWidth();
    }
    return window()->width();
}

void AssistantHistoryPanel::_updateShortcuts()
{
    AiAssistantController* controller = _controller;
    AssistantResourceLibraryController* library = _resourceLibrary;

    // The handler is set again on each run, so it follows the library. One that was destroyed
    // reads as null here through the QPointer and leaves the row without a handler.
    if (library) {
        _resourceShortcut->setOnTap([this] {
            if (_callbacks.openResourceLibrary) {
                _callbacks.openResourceLibrary();
            }
        });
    } else {
        _resourceShortcut->setOnTap({});
    }
    _resourceUnavailable->parentWidget()->setVisible(!library);

    const qsizetype memories = controller ? controller->memories().size() : 0;
    _memoryShortcut->setTrailing(memories > 0 ? QString::number(memories) : QString());

    // A window 1099 wide hides the row and one 1100 wide shows it. The count is not worked out
    // while the row is hidden; a later run at a sufficient width does that.
    const bool wide = _windowWidth() >= kStudyShortcutMinWindowWidth;
    _studyShortcut->setVisible(wide);
    if (wide) {
        const bool any = controller && !controller->studyConversationHistory().isEmpty();
        _studyShortcut->setTrailing(any ? QString::number(studyDocumentCount(*controller)) : QString());
    }

    // Clearing is offered only with a controller that is not sending. clearHistory() tests the
    // same again, since it is public and can be called without this row.
    const bool idle = controller && !controller->sending();
    if (idle) {
        _clearRow->setOnTap([this] { detach(clearHistory()); });
    } else {
        _clearRow->setOnTap({});
    }
}

void AssistantHistoryPanel::_updateResourcePreviews()
{
    // takeAt() hands over the layout item, to be deleted here, but not the widget in it. The
    // widget is hidden at once, so it does not show beside the new ones, and deleted later, so a
    // tile whose tap led to this rebuild is still alive when its handler returns.
    while (QLayoutItem* item = _previewLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    AssistantResourceLibraryController* library = _resourceLibrary;
    const QList<AssistantResourceItem> resources = library ? library->resources() : QList<AssistantResourceItem> {};
    // Counts the whole library, not the previews: with 7 resources it reads 7 while three tiles
    // are shown. It is set during loading too.
    _resourceShortcut->setTrailing(resources.isEmpty() ? QString() : QString::number(resources.size()));
    if (library && library->isLoading()) {
        auto* loading = new QWidget(_previewBox);
        loading->setObjectName(QStringLiteral("assistant-resource-loading"));
        auto* row = new QHBoxLayout(loading);
        row->setContentsMargins(8, 4, 8, 4);
        row->setSpacing(10);
        auto* icon = new OrvuIconView(kLibraryGlyph, 18, loading);
        icon->setColor(tokenColor(&OrvuThemeExtension::textMuted));
        auto* text = new OrvuText(QStringLiteral("正在读取"), OrvuTextRole::bodySmall, loading);
        text->setColor(tokenColor(&OrvuThemeExtension::textMuted));
        row->addWidget(icon, 0, Qt::AlignVCenter);
        row->addWidget(text, 1, Qt::AlignVCenter);
        _previewLayout->addWidget(loading);
    } else {
        for (qsizetype i = 0; i < std::min<qsizetype>(resources.size(), kResourcePreviewCount); ++i) {
            const AssistantResourceItem item = resources[i];
            _previewLayout->addWidget(new AssistantResourcePreviewTile(
                item, [this, item] { _attachResource(item); }, _previewBox));
        }
    }
    _previewBox->setVisible(_previewLayout->count() > 0);
}

void AssistantHistoryPanel::_attachResource(const AssistantResourceItem& item)
{
    if (_callbacks.attachResource) {
        const std::function<void(const AssistantResourceItem&)> attach = _callbacks.attachResource;
        attach(item);
    }
    _closeDrawer();
}

void AssistantHistoryPanel::_updateConversations()
{
    const QList<AssistantConversation> history
        = _controller ? _controller->conversationHistory() : QList<AssistantConversation> {};
    const std::optional<QString> current = _controller ? _controller->currentConversationId() : std::nullopt;

    // Tiles are matched by conversation id. With tiles A and B and a history of C, A, the loop
    // creates C and takes A out of _tiles. B is what remains there and is removed, and the layout
    // is filled again as C, A.
    QHash<QString, AssistantConversationTile*> kept;
    QList<AssistantConversationTile*> order;
    for (const AssistantConversation& conversation : history) {
        const QString id = conversation.id;
        // One tile per id: a repeated id is skipped, so its first place and title count.
        if (kept.contains(id)) {
            continue;
        }
        AssistantConversationTile* tile = _tiles.take(id);
        if (!tile) {
            tile = new AssistantConversationTile(
                id, [this, id] { selectConversation(id); }, [this, id] { detach(deleteConversation(id)); },
                _conversationBox);
        }
        // Kept tiles are brought up to date here as well as new ones. _controller cannot be null
        // inside the loop, as the history would be empty.
        tile->setState(conversation.title, current && *current == id, _controller->isConversationSending(id));
        kept.insert(id, tile);
        order.append(tile);
    }
    // A tile whose conversation left may be running its own menu action right now.
    for (AssistantConversationTile* gone : std::as_const(_tiles)) {
        gone->hide();
        gone->deleteLater();
    }
    _tiles = std::move(kept);
    // Deleting a layout item leaves its widget alone, so the kept tiles survive and are put back
    // in the history's order.
    while (QLayoutItem* item = _conversationLayout->takeAt(0)) {
        delete item;
    }
    for (AssistantConversationTile* tile : std::as_const(order)) {
        _conversationLayout->addWidget(tile);
        tile->show();
    }
    _conversationLayout->addStretch(1);
}

void AssistantHistoryPanel::_closeDrawer() const
{
    if (_callbacks.closeDrawer) {
        _callbacks.closeDrawer();
    }
}

void AssistantHistoryPanel::_openMemories()
{
    if (_callbacks.openMemories) {
        _callbacks.openMemories();
        return;
    }
    detach(showAssistantMemoriesDialog(this, _controller));
}

void AssistantHistoryPanel::selectConversation(const QString& id)
{
    if (!_controller) {
        return;
    }
    _controller->selectConversation(id);
    _closeDrawer();
    if (_callbacks.scrollToBottom) {
        _callbacks.scrollToBottom();
    }
}

// id is taken by value because the coroutine can outlive the tile handler whose string it was
// given. After the wait only locals are used, so the panel need not exist any more.
QCoro::Task<> AssistantHistoryPanel::deleteConversation(QString id)
{
    QPointer<AiAssistantController> controller = _controller;
    if (!controller) {
        co_return;
    }
    try {
        auto deleting = controller->deleteConversation(id);
        co_await std::move(deleting);
    } catch (const std::exception& error) {
        if (controller) {
            controller->reportError(error);
        } else {
            qCWarning(lcAssistantHistory) << "deleting a conversation failed:" << error.what();
        }
    }
}

QCoro::Task<> AssistantHistoryPanel::clearHistory()
{
    // _clearing is set while the question is open, so a second call returns instead of asking
    // twice. It is reset for either answer, before anything is cleared.
    if (_clearing || !_controller || _controller->sending()) {
        co_return;
    }
    _clearing = true;
    QPointer<AssistantHistoryPanel> self(this);
    AssistantConfirmRequest question;
    question.title = QStringLiteral("清空历史？");
    question.text = QStringLiteral("本机保存的Mirel问答将被删除。");
    question.confirmLabel = QStringLiteral("清空");
    question.contentKey = QStringLiteral("assistant-clear-history-dialog");
    auto asking = showAssistantConfirmation(this, std::move(question));
    const bool yes = co_await std::move(asking);
    // The panel may have been destroyed with the question open, so self must be tested before the
    // member _clearing is written.
    if (!self) {
        co_return;
    }
    _clearing = false;
    // Read again after the wait, because setController() may have run or the controller may have
    // gone in the meantime.
    QPointer<AiAssistantController> controller = _controller;
    if (!yes || !controller) {
        co_return;
    }
    try {
        auto clearing = controller->clearHistory();
        co_await std::move(clearing);
    } catch (const std::exception& error) {
        if (controller) {
            controller->reportError(error);
        } else {
            qCWarning(lcAssistantHistory) << "clearing the history failed:" << error.what();
        }
    }
    // Reached after a caught failure too, so the drawer closes either way. self is tested again
    // because clearing was another wait.
    if (self) {
        _closeDrawer();
    }
}

// The set makes several conversations on one document count once, and those without a document are
// left out. Keys a, b, a give 2, which is also the length of the list from studyDocuments().
int AssistantHistoryPanel::studyDocumentCount(const AiAssistantController& controller)
{
    QSet<QString> keys;
    for (const AssistantConversation& conversation : controller.studyConversationHistory()) {
        if (conversation.studyDocument) {
            keys.insert(conversation.studyDocument->key);
        }
    }
    return int(keys.size());
}

QList<AssistantStudyDocument> AssistantHistoryPanel::studyDocuments(const AiAssistantController& controller)
{
    // positions maps a key to its index in documents. For a1, b1, a2, where a1 and a2 share a key,
    // a1 goes to 0 and b1 to 1; a2 then replaces a1, and the result is a2, b1.
    QList<AssistantStudyDocument> documents;
    QHash<QString, qsizetype> positions;
    for (const AssistantConversation& conversation : controller.studyConversationHistory()) {
        if (!conversation.studyDocument) {
            continue;
        }
        const AssistantStudyDocument& document = *conversation.studyDocument;
        const auto found = positions.constFind(document.key);
        if (found != positions.constEnd()) {
            documents[*found] = document;
        } else {
            positions.insert(document.key, documents.size());
            documents.append(document);
        }
    }
    return documents;
}

QCoro::Task<> AssistantHistoryPanel::showStudyHistory()
{
    if (!_controller) {
        co_return;
    }
    QPointer<AssistantHistoryPanel> self(this);
    // Fixed before the sheet opens. The builder captures a copy and the coroutine's frame keeps
    // this one, so the chosen index still fits if the controller's history changes meanwhile.
    const QList<AssistantStudyDocument> documents = studyDocuments(*_controller);
    OrvuAdaptiveModalRequest request;
    request.title = QStringLiteral("学业模式");
    request.maxWidth = 620;
    request.maxHeight = 600;
    request.contentKey = QStringLiteral("assistant-study-history-modal");
    request.showDragHandle = true;
    request.builder = [documents](QWidget* context, OrvuAdaptiveModalPresentation) {
        return buildStudyHistory(documents, context);
    };
    auto showing = showOrvuAdaptiveModal(this, std::move(request));
    const QVariant chosen = co_await std::move(showing);
    // The type is tested because toInt() on an invalid QVariant gives 0, which would open the
    // first document after a mere close.
    if (!self || chosen.typeId() != QMetaType::Int) {
        co_return;
    }
    const int index = chosen.toInt();
    if (index < 0 || index >= documents.size()) {
        co_return;
    }
    // Closing the drawer lets the panel go: what comes after must not need it.
    const std::function<QCoro::Task<>(AssistantStudyDocument)> open = _callbacks.openStudyDocument;
    _closeDrawer();
    if (!open) {
        co_return;
    }
    auto opening = open(documents[index]);
    co_await std::move(opening);
}

// window() depends on where the panel sits, so it is looked up on each show and the filter moves
// along. Taking it off the former window keeps that window's resizes from reaching this panel.
void AssistantHistoryPanel::_watchWindow()
{
    QWidget* top = window();
    if (top == _watchedWindow || top == this) {
        return;
    }
    if (_watchedWindow) {
        _watchedWindow->removeEventFilter(this);
    }
    _watchedWindow = top;
    top->installEventFilter(this);
}

// The panel may not be in its final window when it is constructed, so the width is read again once
// it is shown.
void AssistantHistoryPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    _watchWindow();
    _updateShortcuts();
}

bool AssistantHistoryPanel::eventFilter(QObject* watched, QEvent* event)
{
    // Only the shortcuts depend on the width, so a resize does not touch the previews or the
    // tiles. The event is not consumed, and the window still gets it.
    if (watched == _watchedWindow && event->type() == QEvent::Resize) {
        _updateShortcuts();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace orvu
