#pragma once

#include "models/assistant/assistant_models.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvu {

// The extensions the composer's file source offers, in the picker's order.
[[nodiscard]] const QStringList& assistantAttachmentExtensions();

// The MIME type of an attachment by its name's extension (after the last ".", lower-cased; the
// whole name when it has no dot); none for a type the composer does not take.
[[nodiscard]] std::optional<QString> assistantAttachmentMimeType(const QString& name);

// Documents and archives, which the composer keeps as local file references instead of reading.
[[nodiscard]] bool isAssistantLocalReferenceExtension(const QString& name);

// The size that counts against the composer's limits: the local file's or the stored resource's
// byte count when given, else the length of the bytes.
[[nodiscard]] qint64 assistantAttachmentCountedSize(const AssistantInputAttachment& attachment);

// "0 B", "1023 B", "1.0 KB", "1.0 MB": the composer's cards, the side panel and the resource list.
[[nodiscard]] QString formatAttachmentSize(qint64 byteCount);

// The composer's limits on its whole list, checked in this order: the count, the inline bytes and
// the local file references. The refusal text, or none when the list may be sent.
constexpr int kAssistantMaxAttachments = 3;
constexpr qint64 kAssistantMaxInlineAttachmentBytes = 8 * 1024 * 1024;
constexpr qint64 kAssistantMaxLocalReferenceBytes = 150 * 1024 * 1024;
[[nodiscard]] std::optional<QString> assistantAttachmentListRefusal(const QList<AssistantInputAttachment>& combined);

} // namespace orvu
