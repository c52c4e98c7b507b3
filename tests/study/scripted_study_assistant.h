/*
 * Stands in for the study assistant in tests by keeping conversations, sent messages and document
 * copies in plain members that a test reads and sets. Its coroutines wait for nothing outside, so
 * their effects are there when the call returns. Creating a conversation, appending a message and
 * setting the sending state emit changed after the data is updated; writing to the public members
 * directly emits nothing.
 */
#pragma once

#include "state/study/study_assistant.h"

#include <QMap>
#include <QSet>

namespace orvu::test {

// A study assistant in memory: conversations as a test sets them, turns that answer at once (or
// stay open until finished), and stored copies of documents.
class ScriptedStudyAssistant final : public StudyAssistant {
    Q_OBJECT
public:
    // What one call to send was given; of the attachments only the number is kept.
    struct Sent {
        QString text;
        QString conversationId;
        int attachments = 0;
        QString visibleMessage;
        AssistantStudyMessageContext context;
    };

    QList<AssistantConversation> list;
    QMap<QString, AssistantStudyDocumentCopy> copies;
    QList<Sent> sent;
    QString answer = QStringLiteral("**答**：熵增");
    bool hasAccount = true;
    // Raised before use, so the first conversation created is study-1.
    int created = 0;

    [[nodiscard]] QList<AssistantConversation> conversations() const override { return list; }
    [[nodiscard]] QList<AssistantConversation> studyConversationHistory() const override
    {
        // A conversation without messages is left out, so a newly created one appears only after
        // its first append.
        QList<AssistantConversation> result;
        for (const AssistantConversation& c : list) {
            if (c.kind == AssistantConversationKind::study && !c.messages.isEmpty()) {
                result << c;
            }
        }
        return result;
    }
    [[nodiscard]] std::optional<AssistantConversation> conversationById(const QString& id) const override
    {
        for (const AssistantConversation& c : list) {
            if (c.id == id) {
                return c;
            }
        }
        return std::nullopt;
    }
    [[nodiscard]] bool isConversationSending(const QString& id) const override { return sending.contains(id); }

    QCoro::Task<std::optional<QString>> ensureStudyConversation(AssistantStudyDocument document) override
    {
        // Matches by document key alone, so a different title or address still finds the
        // conversation, and no account is needed for that.
        for (const AssistantConversation& c : list) {
            if (c.studyDocument && c.studyDocument->key == document.key) {
                co_return c.id;
            }
        }
        co_return co_await createStudyConversation(document);
    }
    QCoro::Task<std::optional<QString>> createStudyConversation(AssistantStudyDocument document) override
    {
        if (!hasAccount) {
            co_return std::nullopt;
        }
        AssistantConversation c;
        c.id = QStringLiteral("study-%1").arg(++created);
        c.kind = AssistantConversationKind::study;
        c.studyDocument = document;
        c.createdAt = c.updatedAt = Instant::now();
        list.prepend(c);
        Q_EMIT changed();
        co_return c.id;
    }
    QCoro::Task<> send(QString text, QString conversationId, QList<AssistantInputAttachment> attachments,
        QString visibleMessage, AssistantStudyMessageContext context) override
    {
        // Recorded even when no conversation has this id. Only visibleMessage enters the
        // conversation; text is kept in sent alone.
        sent.append({ text, conversationId, int(attachments.size()), visibleMessage, context });
        append(conversationId, QStringLiteral("user"), visibleMessage, context);
        append(conversationId, QStringLiteral("assistant"), answer, context);
        co_return;
    }
    QCoro::Task<std::optional<AssistantStudyDocumentCopy>> downloadStudyDocument(AssistantStudyDocument d) override
    {
        const auto found = copies.constFind(d.key);
        // The explicit optional gives both branches a common type; a key without a copy yields
        // nullopt.
        co_return found == copies.cend() ? std::nullopt : std::optional(*found);
    }
    QCoro::Task<> uploadStudyDocument(AssistantStudyDocument d, QByteArray bytes, QString type) override
    {
        copies.insert(d.key, { bytes, type });
        co_return;
    }

    // Public so that a test can add a message of any role, or an error. An unknown id changes no
    // conversation but still emits changed.
    void append(const QString& id, const QString& role, const QString& content,
        std::optional<AssistantStudyMessageContext> context, bool isError = false)
    {
        for (AssistantConversation& c : list) {
            if (c.id == id) {
                AssistantStoredMessage m;
                m.role = role;
                m.content = content;
                m.createdAt = Instant::now();
                m.studyContext = context;
                m.isError = isError;
                c.messages.append(m);
                c.updatedAt = Instant::now();
            }
        }
        Q_EMIT changed();
    }
    void setSending(const QString& id, bool on)
    {
        // send does not touch this set, so a test opens and closes a turn here.
        if (on) {
            sending.insert(id);
        } else {
            sending.remove(id);
        }
        Q_EMIT changed();
    }

private:
    QSet<QString> sending;
};

} // namespace orvu::test
