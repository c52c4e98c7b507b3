/*
 * Adapts an assistant controller to the StudyAssistant interface, so a workspace can work against
 * the interface alone. The controller is observed, not owned, and may be destroyed before this
 * object.
 */
#pragma once

#include "state/study/study_assistant.h"

#include <QPointer>

namespace orvu {

// The forward declaration is enough because this header only names pointers to the type; the
// source file includes its full definition.
class AiAssistantController;

// A study window's assistant as its workspace sees it: the window's own assistant controller.
class StudyWindowAssistant final : public StudyAssistant {
    Q_OBJECT
public:
    // The text of the exception that both document transfers raise when there is no controller.
    static inline const QString kSyncUnavailable = QStringLiteral("学业文件同步服务暂时不可用。");

    // A null controller is accepted: nothing is connected then, and the methods give their answers
    // for a missing controller.
    explicit StudyWindowAssistant(AiAssistantController* controller, QObject* parent = nullptr);

    [[nodiscard]] QCoro::Task<> initialize() override;
    [[nodiscard]] QList<AssistantConversation> conversations() const override;
    [[nodiscard]] QList<AssistantConversation> studyConversationHistory() const override;
    [[nodiscard]] std::optional<AssistantConversation> conversationById(const QString& id) const override;
    [[nodiscard]] bool isConversationSending(const QString& id) const override;
    [[nodiscard]] QCoro::Task<std::optional<QString>> ensureStudyConversation(AssistantStudyDocument document) override;
    [[nodiscard]] QCoro::Task<std::optional<QString>> createStudyConversation(AssistantStudyDocument document) override;
    [[nodiscard]] QCoro::Task<> send(QString text, QString conversationId, QList<AssistantInputAttachment> attachments,
        QString visibleMessage, AssistantStudyMessageContext context) override;
    [[nodiscard]] QCoro::Task<std::optional<AssistantStudyDocumentCopy>> downloadStudyDocument(
        AssistantStudyDocument document) override;
    [[nodiscard]] QCoro::Task<> uploadStudyDocument(
        AssistantStudyDocument document, QByteArray bytes, QString mimeType) override;

private:
    // Becomes null by itself when the controller is destroyed, which is what the tests in the
    // methods rely on.
    QPointer<AiAssistantController> _controller;
};

} // namespace orvu
