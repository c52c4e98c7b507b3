#pragma once

#include "models/assistant/assistant_action.h"
#include "models/assistant/assistant_conversation.h"
#include "models/assistant/assistant_models.h"
#include "models/assistant/assistant_study_document.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class QVariantAnimation;

namespace orvu {

class AiAssistantController;
class AssistantContextBinding;
class AssistantComposerAttachments;
class AssistantResourceLibraryController;
class NativeActions;
class OrvuDrawer;
class OrvuIconButton;
class OrvuText;

class AiAssistantComposer;
class AiAssistantMessageRow;
class AiAssistantThinkingRow;

// Hook points of the side components. Until a component lands, the page shows a small stand-in;
// the one who lands second replaces it in ai_assistant_page.cpp with the component, built from
// these hooks:
// - history content: _buildHistoryContent(inDrawer, parent), built each time the drawer opens and
//   once for the pane (rebuilt when the layout changes);
// - attachment cards (60 high row in the composer): AiAssistantComposer::_rebuildAttachments,
//   from AiAssistantAttachmentHooks;
// - attachment sources: _openAttachmentSources() (the attach button);
// - memory editor: _buildMemoryEditor(text, inDialog, parent), which closes its modal with the
//   edited QString or with nothing;
// - dialogs: _openMemories() and _openResourceLibrary().

// What the history content (drawer and pane) gets from the page.
struct AiAssistantHistoryHooks {
    QPointer<AiAssistantController> controller;
    // The resource library of the page's surroundings, or null.
    QPointer<AssistantResourceLibraryController> resourceLibrary;
    // Starts a new conversation, then closes the drawer and scrolls the conversation down.
    std::function<void()> onNewConversation;
    // Open the memories dialog and the resource-library dialog (both inert until they exist).
    std::function<void()> onOpenMemories;
    std::function<void()> onOpenResources;
    // The page's study-document opener (the coordinator's openStudyDocument).
    std::function<QCoro::Task<>(AssistantStudyDocument)> onOpenStudyDocument;
    // Closes the drawer; does nothing in the pane.
    std::function<void()> onCloseDrawer;
    // The window width the page lays out for (the study shortcut shows from 1100).
    std::function<int()> windowWidth;
    bool inDrawer = false;
};

// What the composer's attachment area gets from the page: the list lives in the page.
struct AiAssistantAttachmentHooks {
    QPointer<AiAssistantController> controller;
    QPointer<AssistantResourceLibraryController> resourceLibrary;
    std::function<QList<AssistantInputAttachment>()> attachments;
    // Appends to the list (in order) and rebuilds the cards.
    std::function<void(QList<AssistantInputAttachment>)> addAttachments;
    // Takes the one attachment out; the others keep their order.
    std::function<void(int index)> removeAttachment;
};

// The full-window page where the user talks to Mirel. It holds no assistant state: everything it
// shows is read from the controller, and every gesture becomes a call on the controller or on one of
// the callbacks. Message rows are kept by message identity, so a progress notification during a
// turn touches the thinking row only.
class AiAssistantPage : public QWidget {
    Q_OBJECT
public:
    using ExecuteAction = std::function<QCoro::Task<>(AssistantAction action, bool userConfirmed)>;
    using OpenStudyDocument = std::function<QCoro::Task<>(AssistantStudyDocument document)>;
    static inline const QString kRouteName = QStringLiteral("ai-assistant");
    static inline const QString kPageSummary = QStringLiteral("资源库、记忆、学业模式、对话历史、消息和输入区");
    static constexpr int kColumnWidth = 980;
    static constexpr int kDrawerWidth = 310;
    static constexpr int kPaneWidth = 316;
    static constexpr int kComposerMaxLength = 4000;
    static constexpr int kScrollMilliseconds = 220;

    AiAssistantPage(AiAssistantController* controller, ExecuteAction onExecuteAction, NativeActions* nativeActions,
        OpenStudyDocument onOpenStudyDocument, QWidget* parent = nullptr);
    ~AiAssistantPage() override;

    // Another controller: the listener moves and the new one is initialised.
    void setController(AiAssistantController* controller);
    [[nodiscard]] AiAssistantController* controller() const { return _controller; }

    // Attachments waiting for the next message.
    [[nodiscard]] const QList<AssistantInputAttachment>& attachments() const;
    void addAttachments(QList<AssistantInputAttachment> attachments);
    void removeAttachment(int index);

    // Checks, confirms and hands off one action; completes when the hand-off has finished or failed.
    [[nodiscard]] QCoro::Task<> previewAction(AssistantAction action);

    // The token count as the app bar shows it.
    [[nodiscard]] static QString formatTokens(std::optional<qint64> remaining);

    // For tests and the benchmark: the rows built for the current conversation, in order, and how
    // many times a row was built since the page was made.
    [[nodiscard]] QList<AiAssistantMessageRow*> messageRows() const { return _rowOrder; }
    [[nodiscard]] int rowsBuilt() const { return _rowsBuilt; }
    [[nodiscard]] AiAssistantThinkingRow* thinkingRow() const { return _thinkingRow; }

Q_SIGNALS:
    // After each update that followed a controller notification (the benchmark waits for it).
    void updated();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class AiAssistantComposer;

    void _build();
    void _buildAppBar();
    void _listen();
    void _followFocusOfGoneControls();
    void _handleAssistantChanged();
    void _update();
    void _updateLayout();
    void _updateAppBar();
    void _updateBody();
    void _updateConversation();
    void _updateThinkingRow();
    void _applyTheme();
    void _tintHistoryButton();

    [[nodiscard]] AiAssistantHistoryHooks _historyHooks(bool inDrawer);
    [[nodiscard]] AiAssistantAttachmentHooks _attachmentHooks();
    [[nodiscard]] QWidget* _buildHistoryContent(bool inDrawer, QWidget* parent);
    [[nodiscard]] QWidget* _buildEmptyState();
    [[nodiscard]] QWidget* _buildMemoryEditor(const QString& text, bool inDialog, QWidget* parent);
    void _openAttachmentSources();
    void _openMemories();
    void _openResourceLibrary();
    [[nodiscard]] QCoro::Task<> _browseResourceLibrary();
    void _lookUpResourceLibrary();
    void _scheduleResourceLibraryInitialization();
    void _makeAttachmentList(const QList<AssistantInputAttachment>& kept);
    [[nodiscard]] bool _canPop() const;
    void _maybePop();
    void _openDrawer();
    void _closeDrawer();

    // Controller calls with the message looked up again by its place in the current conversation.
    void _withMessage(int index, const std::function<void(const AssistantStoredMessage&)>& call);
    void _copyMessage(const QString& text);
    [[nodiscard]] QCoro::Task<> _editUserMessage(int index);
    [[nodiscard]] QCoro::Task<> _saveMemorySuggestion(int index, int suggestion, bool editFirst);
    [[nodiscard]] QCoro::Task<> _startNewConversation();
    void _selectBranch(int index);
    void _scrollToBottom();

    // Composer.
    void _send();
    void _insertComposerNewLine();
    void _selectSuggestion(const AssistantSuggestion& suggestion);
    void _fillComposer(const QString& text);
    [[nodiscard]] bool _composerUnavailable() const;
    [[nodiscard]] QCoro::Task<bool> _confirmQuizAction(const AssistantAction& action);
    void _scheduleFreshComposeAction();

    QPointer<AiAssistantController> _controller;
    ExecuteAction _onExecuteAction;
    NativeActions* _nativeActions;
    OpenStudyDocument _onOpenStudyDocument;
    QMetaObject::Connection _listener;

    int _lastMessageCount = 0;
    std::optional<QString> _lastPendingRequestId;
    QSet<QString> _presentedComposeActions;
    // The composer's attachments: pickers, limits and the list itself.
    AssistantComposerAttachments* _attachmentList = nullptr;
    QPointer<AssistantResourceLibraryController> _resourceLibrary;
    QMetaObject::Connection _resourceLibraryListener;

    // Frame.
    QWidget* _appBar = nullptr;
    OrvuIconButton* _drawerButton = nullptr;
    OrvuIconButton* _backButton = nullptr;
    QWidget* _logoTitle = nullptr;
    OrvuText* _conversationTitle = nullptr;
    QWidget* _branchSwitcher = nullptr;
    OrvuIconButton* _previousBranch = nullptr;
    OrvuText* _branchPosition = nullptr;
    OrvuIconButton* _nextBranch = nullptr;
    QAbstractButton* _historyButton = nullptr;
    OrvuText* _tokenCount = nullptr;
    OrvuIconButton* _newConversationButton = nullptr;
    QWidget* _pane = nullptr;
    QPointer<QWidget> _paneContent;
    OrvuDrawer* _drawer = nullptr;
    QStackedWidget* _body = nullptr;
    QWidget* _loading = nullptr;
    QWidget* _column = nullptr;
    QWidget* _banner = nullptr;
    OrvuText* _bannerText = nullptr;
    QStackedWidget* _conversationStack = nullptr;
    QWidget* _emptyState = nullptr;
    QScrollArea* _scrollArea = nullptr;
    QWidget* _rowsHost = nullptr;
    QVBoxLayout* _rowsLayout = nullptr;
    AiAssistantComposer* _composer = nullptr;
    QVariantAnimation* _scrollAnimation = nullptr;
    int _windowClass = -1;

    // Rows by message identity: the conversation, the place and the message's own creation.
    QHash<QString, AiAssistantMessageRow*> _rows;
    QList<AiAssistantMessageRow*> _rowOrder;
    QString _shownConversationId;
    QList<AssistantStoredMessage> _shownMessages; // shares the controller's storage while unchanged
    bool _shownSending = false;
    AiAssistantThinkingRow* _thinkingRow = nullptr;
    int _rowsBuilt = 0;
    bool _themeListening = false;

    // Last: the contribution goes before the state its provider reads.
    std::unique_ptr<AssistantContextBinding> _assistantContext;
};

} // namespace orvu
