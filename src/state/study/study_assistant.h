#pragma once

#include "models/assistant/assistant_backend_records.h"
#include "models/assistant/assistant_conversation.h"
#include "models/assistant/assistant_models.h"
#include "models/assistant/assistant_study_document.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace orvu {

// What a study window's workspace asks of its assistant: the study conversations, their turns and
// the backend's copies of study documents. Emits changed() whenever any of it changes.
class StudyAssistant : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Loads the account's conversations; a second call joins the first.
    [[nodiscard]] virtual QCoro::Task<> initialize() { co_return; }
    // Every conversation, in the assistant's order.
    [[nodiscard]] virtual QList<AssistantConversation> conversations() const = 0;
    // The study conversations that hold at least one message.
    [[nodiscard]] virtual QList<AssistantConversation> studyConversationHistory() const = 0;
    [[nodiscard]] virtual std::optional<AssistantConversation> conversationById(const QString& id) const = 0;
    [[nodiscard]] virtual bool isConversationSending(const QString& id) const = 0;
    // The id of the document's first study conversation, created when there is none; none without
    // an account.
    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> ensureStudyConversation(AssistantStudyDocument document)
        = 0;
    // A new study conversation of the document; none without an account.
    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> createStudyConversation(AssistantStudyDocument document)
        = 0;
    // One study turn; completes when it has ended. Its failures are recorded as answers.
    [[nodiscard]] virtual QCoro::Task<> send(QString text, QString conversationId,
        QList<AssistantInputAttachment> attachments, QString visibleMessage, AssistantStudyMessageContext context)
        = 0;
    // The backend's copy, or none.
    [[nodiscard]] virtual QCoro::Task<std::optional<AssistantStudyDocumentCopy>> downloadStudyDocument(
        AssistantStudyDocument document)
        = 0;
    [[nodiscard]] virtual QCoro::Task<> uploadStudyDocument(
        AssistantStudyDocument document, QByteArray bytes, QString mimeType)
        = 0;

Q_SIGNALS:
    void changed();
};

} // namespace orvu
