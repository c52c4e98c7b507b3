#include "services/study/study_history.h"

#include <QRegularExpression>

#include <algorithm>

namespace orvu {

bool studyMessageCovers(const AssistantStoredMessage& message, AssistantStudyEntryType type, std::optional<int> page)
{
    if (!message.studyContext || message.studyContext->type != type) {
        return false;
    }
    return !page || message.studyContext->pages.contains(qint64(*page));
}

QList<AssistantConversation> studyQuestionConversationsForDocument(
    const QList<AssistantConversation>& conversations, const QString& key)
{
    QList<AssistantConversation> result;
    for (const AssistantConversation& conversation : conversations) {
        if (conversation.kind != AssistantConversationKind::study || !conversation.studyDocument
            || conversation.studyDocument->key != key) {
            continue;
        }
        const bool asked = std::any_of(conversation.messages.cbegin(), conversation.messages.cend(),
            [](const AssistantStoredMessage& m) { return studyMessageCovers(m, AssistantStudyEntryType::question); });
        if (asked) {
            result.append(conversation);
        }
    }
    std::stable_sort(
        result.begin(), result.end(), [](const auto& a, const auto& b) { return a.updatedAt > b.updatedAt; });
    return result;
}

QString studyConversationDisplayTitle(const AssistantConversation& conversation)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    for (const AssistantStoredMessage& message : conversation.messages) {
        if (!message.isUser() || !studyMessageCovers(message, AssistantStudyEntryType::question)) {
            continue;
        }
        const QString question = QString(message.content).replace(blanks, QStringLiteral(" ")).trimmed();
        if (question.isEmpty()) {
            break;
        }
        return question.size() >= 35 ? question.left(34) + QStringLiteral("…") : question;
    }
    if (conversation.studyDocument && !conversation.studyDocument->title.isEmpty()) {
        return conversation.studyDocument->title;
    }
    return conversation.title;
}

} // namespace orvu
