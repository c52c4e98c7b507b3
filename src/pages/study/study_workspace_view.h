/*
 * Declares the view that ties a study window's tabs, document panes and assistant together. Its
 * services come in through Inputs and are watched with guarded pointers, so they may go away
 * before the view does. State per document sits in maps that share the document key and are
 * cleared together when a tab closes. The user's actions that have to wait for something are
 * coroutines, the rest plain calls.
 */
#pragma once

#include "core/clock.h"
#include "core/shared_task.h"
#include "models/assistant/assistant_backend_records.h"
#include "models/assistant/assistant_conversation.h"
#include "models/assistant/assistant_study_document.h"
#include "pages/study/study_document_runtime.h"
#include "platform/preferences.h"
#include "services/study/study_document_preparation.h"
#include "services/study/study_mode_skill.h"

#include <QHash>
#include <QMap>
#include <QPointF>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QStackedWidget;
class QVBoxLayout;

namespace orvu {

class AppSessionController;
class StudyAssistant;
class StudyDocumentPane;
class StudyDocumentTabBar;
class StudyOrganizationPanel;
class StudyQuestionPanel;
class StudyWorkspaceTabController;

// Whether an answer to a study question is awaited: the conversation is answering and the last
// message the student wrote is a question.
[[nodiscard]] bool isStudyQuestionPending(const std::optional<AssistantConversation>& conversation, bool sending);

// The whole content of a study window: the tab bar above the active document's pane (viewer and
// organisation panel), a divider and the assistant pane (question panel or question history).
class StudyWorkspaceView : public QWidget {
    Q_OBJECT
public:
    // Sizes in pixels, used when the preferences hold no readable number for them.
    static constexpr double kDefaultThumbnailWidth = 220;
    static constexpr double kDefaultAssistantWidth = 360;
    static constexpr double kDefaultOrganizationHeight = 196;
    // Names under which the layout and the prompt are stored; renaming one makes the view lose the
    // user's saved value and fall back to the default.
    static inline const QString kThumbnailWidthKey = QStringLiteral("orvu.study.thumbnail_width.v1");
    static inline const QString kAssistantWidthKey = QStringLiteral("orvu.study.assistant_width.v1");
    static inline const QString kOrganizationHeightKey = QStringLiteral("orvu.study.organization_height.v1");
    static inline const QString kOrganizationPromptKey = QStringLiteral("orvu.study.organization_prompt.v1");
    static const QString kDefaultOrganizationPrompt;

    // The raw pointers are not owned. Without tabs the view stays on its placeholder; without
    // preferences nothing is restored or saved.
    struct Inputs {
        AppSessionController* session = nullptr;
        StudyAssistant* assistant = nullptr;
        std::optional<AssistantStudyDocument> initialDocument;
        // Shown in the middle of the view while no document is open.
        QString placeholder = QStringLiteral("课件无法预览");
        StudyWorkspaceTabController* tabs = nullptr;
        // A tab dropped outside the tab bar, with the drop point in window coordinates.
        std::function<void(const AssistantStudyDocument&, QPointF)> externalDrop;
        // The last tab is gone.
        std::function<void()> onEmpty;
        // Handed to prepareStudyDocument together with the sources from _documentSources.
        StudyDocumentDownloader downloader;
        std::shared_ptr<Preferences> preferences;
        std::shared_ptr<Clock> clock = Clock::system();
        std::shared_ptr<Delay> delay = Delay::real(); // the study skill's image waits
        std::chrono::milliseconds layoutSaveDelay { 250 };
    };

    explicit StudyWorkspaceView(Inputs inputs, QWidget* parent = nullptr);
    ~StudyWorkspaceView() override;

    [[nodiscard]] StudyDocumentTabBar* tabBar() const { return _tabBar; }
    // These lookups by key return null when the document has no such widget at the moment, so
    // check the result.
    [[nodiscard]] StudyDocumentPane* pane(const QString& key) const;
    [[nodiscard]] StudyOrganizationPanel* organizationPanel(const QString& key) const;
    [[nodiscard]] StudyQuestionPanel* questionPanel() const;
    [[nodiscard]] QWidget* assistantPane() const { return _assistantPane; }
    [[nodiscard]] StudyDocumentRuntime* runtime(const QString& key);
    // True from the moment a preparation is started, not only when it has finished, until it is
    // dropped or the tab closes.
    [[nodiscard]] bool hasPreparation(const QString& key) const { return _preparations.contains(key); }
    [[nodiscard]] double thumbnailWidth() const { return _thumbnailWidth; }
    // The width the user chose; the pane on screen may be narrower in a small window.
    [[nodiscard]] double assistantWidth() const { return _assistantWidth; }
    [[nodiscard]] double organizationHeight() const { return _organizationHeight; }
    [[nodiscard]] const QString& organizationPrompt() const { return _organizationPrompt; }

    // The deltas are steps of a drag in pixels. A positive one widens the thumbnails but makes the
    // assistant pane narrower and the organization panel lower, because those two lie beyond their
    // dividers.
    void resizeThumbnails(double delta);
    void resizeAssistant(double delta);
    void resizeOrganization(double delta);

    // The study conversation shown for the document, or none.
    [[nodiscard]] std::optional<AssistantConversation> conversationFor(const AssistantStudyDocument& document);
    [[nodiscard]] QString organizationFor(const AssistantStudyDocument& document);

    // What the user does (public for the tests that drive them as the buttons do).
    void closeDocument(const QString& key);
    // The coroutines take the document by value: a reference could dangle once the caller has
    // returned and the coroutine is still suspended.
    [[nodiscard]] QCoro::Task<> ask(AssistantStudyDocument document);
    [[nodiscard]] QCoro::Task<> changeScope(StudyQuestionScope scope, AssistantStudyDocument document);
    [[nodiscard]] QCoro::Task<> requestOrganization(AssistantStudyDocument document);
    [[nodiscard]] QCoro::Task<> editOrganizationPrompt();
    [[nodiscard]] QCoro::Task<> showAllStudyFiles();
    [[nodiscard]] QCoro::Task<> startNewStudyConversation(AssistantStudyDocument document);
    void selectStudyConversation(const AssistantStudyDocument& document, const QString& id);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void _build();
    // The assistant pane at its width, less what the window lacks to leave the page its room.
    void _fitAssistantPane();
    // Removes what belongs to closed tabs, then calls _syncPanes, which adds what is missing.
    void _handleTabsChanged();
    void _syncPanes();
    void _refresh();
    void _refreshOrganization(const AssistantStudyDocument& document);
    void _refreshAssistant();
    void _restorePreferences();
    void _scheduleLayoutSave();
    void _saveLayout();
    // Creates the runtime if there is none, unlike the public runtime(), and shares ownership with
    // the caller.
    [[nodiscard]] std::shared_ptr<StudyDocumentRuntime> _runtimeFor(const AssistantStudyDocument& document);
    [[nodiscard]] SharedTask<AssistantStudyDocumentCopy> _preparationFor(const AssistantStudyDocument& document);
    [[nodiscard]] StudyDocumentSources _documentSources();
    [[nodiscard]] QWidget* _buildViewer(
        const AssistantStudyDocument& document, const AssistantStudyDocumentCopy& copy, QWidget* parent);
    [[nodiscard]] std::optional<AssistantStudyDocument> _activeDocument() const;
    [[nodiscard]] std::optional<AssistantStudyDocument> _document(const QString& key) const;
    [[nodiscard]] QCoro::Task<std::optional<QString>> _conversationIdFor(AssistantStudyDocument document);
    [[nodiscard]] QCoro::Task<> _organize(AssistantStudyDocument document);
    // The shared pointer keeps the runtime alive while pages load, even if the tab is closed
    // meanwhile.
    [[nodiscard]] QCoro::Task<QList<StudyPageSnapshot>> _loadScopePages(std::shared_ptr<StudyDocumentRuntime> runtime);
    [[nodiscard]] bool _sendingIn(const AssistantStudyDocument& document);

    // Must stay the first member: the guarded pointers and the skill below are initialised from
    // it, and members are initialised in the order they are declared.
    Inputs _inputs;
    QPointer<StudyWorkspaceTabController> _tabController;
    QPointer<StudyAssistant> _assistant;
    QPointer<AppSessionController> _session;
    bool _ownsTabController = false;
    StudyModeSkill _skill;
    // Closing a tab removes its key from these three maps and from the three widget maps at the
    // end; a new map per document needs the same clean-up in _handleTabsChanged.
    QMap<QString, std::shared_ptr<StudyDocumentRuntime>> _runtimes;
    QMap<QString, SharedTask<AssistantStudyDocumentCopy>> _preparations;
    QMap<QString, QString> _selectedConversations;
    // Chosen sizes, which drags clamp but restoring does not.
    double _thumbnailWidth = kDefaultThumbnailWidth;
    double _assistantWidth = kDefaultAssistantWidth;
    double _organizationHeight = kDefaultOrganizationHeight;
    QString _organizationPrompt;
    QTimer _layoutSaveTimer;

    // Plain pointers to widgets that _build creates below this view; Qt deletes them with their
    // parents.
    StudyDocumentTabBar* _tabBar = nullptr;
    QStackedWidget* _stack = nullptr;
    QWidget* _empty = nullptr;
    QWidget* _documents = nullptr;
    QStackedWidget* _panes = nullptr;
    QWidget* _assistantPane = nullptr;
    QVBoxLayout* _assistantLayout = nullptr;
    // Guarded, so they turn null if the widget is deleted while the view lives on.
    QPointer<QWidget> _assistantContent;
    QPointer<StudyQuestionPanel> _questionPanel;
    std::optional<QString> _questionPanelKey;
    // Set at the first show, so the question field is given the focus only once.
    bool _focusedQuestionField = false;
    bool _questionHistoryShown = false;
    // Guarded pointers, as the widgets belong to their Qt parents and can go before their entries
    // do; a null pane makes _syncPanes build a new one.
    QHash<QString, QPointer<StudyDocumentPane>> _paneByKey;
    QHash<QString, QPointer<StudyOrganizationPanel>> _organizationByKey;
    // Held as plain widgets, so resizeThumbnails casts each one and passes over those that are
    // null or of another type.
    QHash<QString, QPointer<QWidget>> _viewerByKey;
};

} // namespace orvu
