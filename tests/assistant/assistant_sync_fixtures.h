#pragma once

#include "core/instant.h"
#include "models/assistant/assistant_conversation.h"
#include "models/assistant/assistant_memory_entry.h"

#include <QList>
#include <QString>

#include <initializer_list>

namespace orvu::test {

// An instant written as UTC text, for tables that read like the records they build.
inline Instant at(const char* isoUtc) { return *Instant::parseIso8601(QString::fromLatin1(isoUtc)); }

// Minute m of a fixed morning: distinct, ordered times without spelling each one out.
inline Instant minute(int m) { return at("2026-03-01T08:00:00Z").addSeconds(qint64(m) * 60); }

// A message whose content is its name, made at minute(m); questions and answers alternate.
inline AssistantStoredMessage message(const char* content, int m, const char* role = "user")
{
    AssistantStoredMessage result;
    result.role = QString::fromLatin1(role);
    result.content = QString::fromUtf8(content);
    result.createdAt = minute(m);
    return result;
}

// The usual script: A, B, C, D, ... at minutes 0, 1, 2, 3, user and assistant by turns.
inline AssistantStoredMessage scripted(char name)
{
    const int index = name - 'A';
    const char content[2] = { name, '\0' };
    return message(content, index, index % 2 == 0 ? "user" : "assistant");
}

inline QList<AssistantStoredMessage> scripted(std::initializer_list<char> names)
{
    QList<AssistantStoredMessage> result;
    for (char name : names) {
        result.append(scripted(name));
    }
    return result;
}

inline AssistantConversation conversation(
    const QString& id, Instant updatedAt, QList<AssistantStoredMessage> messages, const QString& title = {})
{
    AssistantConversation result;
    result.id = id;
    result.title = title.isEmpty() ? QStringLiteral("课程安排") : title;
    result.createdAt = minute(0);
    result.updatedAt = updatedAt;
    result.messages = std::move(messages);
    return result;
}

inline QStringList idsOf(const QList<AssistantConversation>& conversations)
{
    QStringList ids;
    for (const AssistantConversation& item : conversations) {
        ids.append(item.id);
    }
    return ids;
}

inline AssistantMemoryEntry memory(
    const QString& id, Instant updatedAt, const QString& content = QStringLiteral("喜欢早上复习"))
{
    AssistantMemoryEntry entry;
    entry.id = id;
    entry.content = content;
    entry.createdAt = minute(0);
    entry.updatedAt = updatedAt;
    return entry;
}

inline AssistantMemoryEntry tombstone(const QString& id, Instant updatedAt)
{
    AssistantMemoryEntry entry = memory(id, updatedAt, {});
    entry.deleted = true;
    return entry;
}

inline QStringList idsOf(const QList<AssistantMemoryEntry>& entries)
{
    QStringList ids;
    for (const AssistantMemoryEntry& item : entries) {
        ids.append(item.id);
    }
    return ids;
}

inline QString contentsOf(const QList<AssistantStoredMessage>& messages)
{
    QString text;
    for (const AssistantStoredMessage& item : messages) {
        text += item.content;
    }
    return text;
}

} // namespace orvu::test
