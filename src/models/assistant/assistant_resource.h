#pragma once

#include "core/exceptions.h"
#include "core/instant.h"
#include "core/json.h"
#include "models/assistant/assistant_models.h"

#include <QString>

namespace orvu {

// What a resource of the library is. Course archives are the only kind so far.
enum class AssistantResourceKind { courseArchive };

// "course_archive".
[[nodiscard]] QString assistantResourceKindWireValue(AssistantResourceKind kind);

// The library's one error: its text form is the user-facing message.
class AssistantResourceLibraryException : public OrvuError {
public:
    using OrvuError::OrvuError;
};

// One file the user chose to keep for the assistant on this device.
struct AssistantResourceItem {
    QString id; // 24 lower-case hexadecimal digits
    QString fileName; // a safe file name
    QString storedName; // id, "_", file name: the file inside the account's folder
    QString path; // absolute path of the stored file; never written to the manifest
    QString mimeType;
    qint64 byteCount = 0;
    Instant createdAt; // shown in local time
    AssistantResourceKind kind = AssistantResourceKind::courseArchive;
    QString sourceTitle;
    QString summary;

    // FormatException "Mirel资源记录格式无效。" for a missing or mistyped field, "不支持的Mirel资源类型。"
    // for another kind.
    [[nodiscard]] static AssistantResourceItem fromManifestJson(const Json& object, const QString& path);
    // "id", "file_name", "stored_name", "mime_type", "byte_count", "created_at" (UTC), "kind",
    // "source_title", "summary", in this order.
    [[nodiscard]] Json toManifestJson() const;
    // A short text about the resource for a question; the file itself is never uploaded.
    [[nodiscard]] AssistantInputAttachment toReferenceAttachment() const;

    bool operator==(const AssistantResourceItem&) const = default;
};

} // namespace orvu
