#pragma once

#include "core/shared_task.h"
#include "models/assistant/assistant_study_document.h"
#include "platform/preferences.h"
#include "platform/window_hub.h"
#include "platform/window_manager.h"
#include "services/study/study_document_preparation.h"

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QVBoxLayout;

namespace orvu {

class AiAssistantController;
class AiAssistantService;
class AppSessionController;
class AppThemeModeController;
class AssistantContextCoordinator;
class OrvuThemeModeBinding;
class StudyWindowAssistant;
class StudyWorkspaceTabController;
class StudyWorkspaceView;
class TaCourseController;

// How a study window builds its members; every factory is optional (the window's own member is
// built without one). The trace hears every creation and disposal step by name.
struct StudyWindowAppOptions {
    std::shared_ptr<WindowHub> hub; // default: the process's hub
    std::shared_ptr<Preferences> preferences; // default: the process-wide preferences
    std::function<std::unique_ptr<AppSessionController>()> session;
    std::function<std::unique_ptr<AiAssistantService>()> assistantService;
    std::function<std::unique_ptr<AiAssistantController>(
        AssistantContextCoordinator*, AiAssistantService*, AppSessionController*, TaCourseController*)>
        assistantController;
    std::function<std::unique_ptr<WindowManager>(QWidget* window)> windowManager;
    StudyDocumentDownloader::Options download;
    std::function<void(const QString& step)> trace;
};

// "学业整理" without documents, the one title, "A和B", or "A和B和其他共n个页面".
[[nodiscard]] QString studyWindowTitle(const QList<AssistantStudyDocument>& documents);

// The application of one study window: its own session (study-window scope), theme, teaching-
// assistant courses, assistant service, context coordinator, assistant controller and tabs; it
// serves the four study window methods and hands dragged-out tabs to other windows.
class StudyWindowApp : public QWidget {
    Q_OBJECT
public:
    static inline const QString kSignInFirst = QStringLiteral("请先在掌上ORVU完成登录");
    static constexpr double kHitBand = 96;

    enum class Screen { progress, workspace, message };

    // documents is never empty (the entry decoded them from the window's argument).
    StudyWindowApp(WindowId id, QList<AssistantStudyDocument> documents, StudyWindowAppOptions options = {},
        QWidget* parent = nullptr);
    ~StudyWindowApp() override;

    [[nodiscard]] WindowId windowId() const { return _id; }
    [[nodiscard]] Screen screen() const { return _screen; }
    [[nodiscard]] QString messageText() const { return _message; }
    [[nodiscard]] StudyWorkspaceView* workspace() const;
    [[nodiscard]] StudyWindowAssistant* studyAssistant() const { return _studyAssistant.get(); }
    [[nodiscard]] WindowManager* windowManager() const { return _windowManager.get(); }
    [[nodiscard]] const QSet<QString>& dragsInFlight() const { return _dragsInFlight; }
    // Completes when the window's set-up has ended, whatever its outcome.
    [[nodiscard]] QCoro::Task<> initialized() const;

    AppSessionController* sessionController();
    AppThemeModeController* themeController();
    TaCourseController* taController();
    AiAssistantService* assistantService();
    AssistantContextCoordinator* contextCoordinator();
    AiAssistantController* assistantController();
    StudyWorkspaceTabController* tabs();

    [[nodiscard]] QCoro::Task<Json> handleWindowMethod(QString method, Json argument);
    // A tab dropped outside the tab bar, at a point in this window's coordinates.
    [[nodiscard]] QCoro::Task<> handleExternalDrop(AssistantStudyDocument document, QPointF dropPoint);
    void closeIfEmpty();
    // Tears down in order; the destructor calls it. A second call does nothing.
    void dispose();

private:
    [[nodiscard]] QCoro::Task<> _initialize();
    void _handleTabsChanged();
    void _syncWindowTitle();
    void _showScreen();
    void _trace(const QString& step) const;

    WindowId _id;
    QList<AssistantStudyDocument> _documents;
    StudyWindowAppOptions _options;
    std::unique_ptr<WindowManager> _windowManager;
    bool _disposed = false;

    std::unique_ptr<AppSessionController> _sessionController;
    std::unique_ptr<AppThemeModeController> _themeController;
    std::unique_ptr<TaCourseController> _taController;
    std::unique_ptr<AiAssistantService> _service;
    std::unique_ptr<AssistantContextCoordinator> _coordinator;
    std::unique_ptr<AiAssistantController> _assistantController;
    std::unique_ptr<StudyWorkspaceTabController> _tabs;
    // The workspace's view of the assistant; goes with the screen.
    std::unique_ptr<StudyWindowAssistant> _studyAssistant;
    SharedTask<void> _initialization;
    QSet<QString> _dragsInFlight;

    QMetaObject::Connection _tabsListener;
    bool _handlerInstalled = false;
    Screen _screen = Screen::progress;
    QString _message;
    QVBoxLayout* _layout = nullptr;
    QPointer<QWidget> _body;
    QPointer<StudyWorkspaceView> _workspace;
    QPointer<OrvuThemeModeBinding> _theme;
};

} // namespace orvu
