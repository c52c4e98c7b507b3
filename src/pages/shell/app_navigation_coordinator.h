#pragma once

#include "core/exceptions.h"
#include "models/assistant/assistant_study_document.h"
#include "pages/assistant/ai_assistant_action_executor.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace orvu {

class AiAssistantController;
class AppSessionController;
class AssistantPresentationController;
class MailAssistantIntentController;
class OrvuNavigator;
class RootShellController;
class TaCourseController;
class WindowHub;

// The one place that opens and closes the assistant page, opens study documents in study windows
// and runs assistant actions; keeps the presentation controller in step with the session and the
// assistant.
class AppNavigationCoordinator : public QObject {
    Q_OBJECT
public:
    using NavigatorProvider = std::function<OrvuNavigator*()>;

    static inline const QString kAssistantRouteName = QStringLiteral("ai-assistant");
    static inline const QString kStudyWindowFailedMessage = QStringLiteral("学业窗口暂时无法打开，请重试。");

    AppNavigationCoordinator(AiAssistantController* assistant, AssistantPresentationController* presentation,
        MailAssistantIntentController* mailIntent, NavigatorProvider navigator, RootShellController* shell,
        AppSessionController* session, TaCourseController* taCourses, std::shared_ptr<WindowHub> windows = {},
        std::unique_ptr<AiAssistantActionExecutor> executor = {}, AiAssistantActionExecutorOptions executorOptions = {},
        QObject* parent = nullptr);
    ~AppNavigationCoordinator() override;

    // Presents the assistant page; nothing without a navigator. Completes when the page is closed.
    [[nodiscard]] QCoro::Task<> openAssistant();
    [[nodiscard]] QCoro::Task<> dismissAssistant();
    // Closes the assistant, then opens the document in a study window; a failure shows a toast.
    [[nodiscard]] QCoro::Task<> openStudyDocument(AssistantStudyDocument document);
    // Through the executor built once from the collaborators above (or the one given).
    [[nodiscard]] QCoro::Task<> executeAssistantAction(AssistantAction action, bool userConfirmed);
    void dispose();

    [[nodiscard]] const std::optional<QString>& sessionOwner() const { return _sessionOwner; }
    [[nodiscard]] int unreadReplyCount() const { return _unreadReplyCount; }

private:
    void _synchronize();
    void _handleSessionChanged();
    void _handleAssistantChanged();
    [[nodiscard]] std::optional<QString> _ownerOf() const;
    [[nodiscard]] int _replyCount(const QString& conversationId) const;
    void _dismissDetached();

    QPointer<AiAssistantController> _assistant;
    QPointer<AssistantPresentationController> _presentation;
    NavigatorProvider _navigator;
    QPointer<AppSessionController> _session;
    std::shared_ptr<WindowHub> _windows;
    std::unique_ptr<AiAssistantActionExecutor> _executor;
    std::optional<QString> _sessionOwner;
    std::optional<QString> _watchedTurnId;
    std::optional<QString> _watchedConversationId;
    int _repliesAtTurnStart = 0;
    int _unreadReplyCount = 0;
    QMetaObject::Connection _sessionListener;
    QMetaObject::Connection _assistantListener;
};

} // namespace orvu
