#pragma once

#include "models/assistant/assistant_study_document.h"

#include <QCoroTask>
#include <QHash>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace orvu {

class AiAssistantController;
class AssistantConversationTile;
class AssistantHistoryShortcut;
class AssistantResourceLibraryController;
class OrvuText;
struct AssistantResourceItem;

// What the page gives its history panel. Every member may be empty; an empty one does nothing.
struct AssistantHistoryPanelCallbacks {
    // Closes the page's drawer; nothing when no drawer is open (the pane on wide windows).
    std::function<void()> closeDrawer;
    // Scrolls the conversation to its end, after a conversation was selected.
    std::function<void()> scrollToBottom;
    // Opens the resource-library dialog for browsing. Only asked for when there is a library.
    std::function<void()> openResourceLibrary;
    // Adds a resource reference to the composer (a preview tile was tapped); the drawer is closed
    // by the panel afterwards.
    std::function<void(const AssistantResourceItem& item)> attachResource;
    // Opens the memories dialog; when empty the panel opens showAssistantMemoriesDialog itself.
    std::function<void()> openMemories;
    // Opens a study document's study window (AppNavigationCoordinator::openStudyDocument).
    std::function<QCoro::Task<>(AssistantStudyDocument document)> openStudyDocument;
    // The window width the page lays out for; when empty the panel reads its own window's width.
    std::function<int()> windowWidth;
};

// The side panel of the assistant page, for its drawer (310 wide) or its desktop pane (316 wide):
// shortcuts to the resource library, the memories and the study history, the first resources of
// the library, the account's general conversations with their menu, and "清空历史". It follows the
// controller and the library by itself; conversation tiles keep their hover, focus and menu state
// while their conversation stays listed.
class AssistantHistoryPanel : public QWidget {
    Q_OBJECT
public:
    // The study shortcut needs at least this window width.
    static constexpr int kStudyShortcutMinWindowWidth = 1100;
    // How many of the library's first resources the panel previews.
    static constexpr int kResourcePreviewCount = 3;

    AssistantHistoryPanel(AiAssistantController* controller, AssistantResourceLibraryController* resourceLibrary,
        AssistantHistoryPanelCallbacks callbacks, QWidget* parent = nullptr);
    ~AssistantHistoryPanel() override;

    // Another controller or library (the page was given or found a new one).
    void setController(AiAssistantController* controller);
    void setResourceLibrary(AssistantResourceLibraryController* resourceLibrary);
    // Looks at the window width again (the page's layout changed); a resize of the panel's own
    // window is seen without it.
    void updateForWindowWidth();

    [[nodiscard]] AiAssistantController* controller() const;
    [[nodiscard]] AssistantResourceLibraryController* resourceLibrary() const;

    // The panel's operations, as the page's buttons run them.
    void selectConversation(const QString& id);
    [[nodiscard]] QCoro::Task<> deleteConversation(QString id);
    [[nodiscard]] QCoro::Task<> clearHistory();
    [[nodiscard]] QCoro::Task<> showStudyHistory();
    // Distinct study documents among the study conversations that hold a message.
    [[nodiscard]] static int studyDocumentCount(const AiAssistantController& controller);
    // The study-history sheet's rows: one per document key, at its first conversation's place,
    // with the document of its last.
    [[nodiscard]] static QList<AssistantStudyDocument> studyDocuments(const AiAssistantController& controller);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void _rebuild();
    void _updateShortcuts();
    void _updateResourcePreviews();
    void _updateConversations();
    void _watchWindow();
    [[nodiscard]] int _windowWidth() const;
    void _closeDrawer() const;
    void _openMemories();
    void _attachResource(const AssistantResourceItem& item);

    QPointer<AiAssistantController> _controller;
    QPointer<AssistantResourceLibraryController> _resourceLibrary;
    AssistantHistoryPanelCallbacks _callbacks;
    QMetaObject::Connection _controllerListener;
    QMetaObject::Connection _libraryListener;
    QPointer<QWidget> _watchedWindow;

    AssistantHistoryShortcut* _resourceShortcut = nullptr;
    OrvuText* _resourceUnavailable = nullptr;
    AssistantHistoryShortcut* _memoryShortcut = nullptr;
    AssistantHistoryShortcut* _studyShortcut = nullptr;
    QWidget* _previewBox = nullptr;
    QVBoxLayout* _previewLayout = nullptr;
    QWidget* _conversationBox = nullptr;
    QVBoxLayout* _conversationLayout = nullptr;
    AssistantHistoryShortcut* _clearRow = nullptr;
    QHash<QString, AssistantConversationTile*> _tiles;
    bool _clearing = false;
};

} // namespace orvu
