/*
 * Reads and writes the document a study conversation refers to. All checks sit in tryFromJson,
 * which answers nullopt for a bad record; fromJson calls it and turns that answer into an
 * exception, so the two cannot drift apart.
 */
#include "models/assistant/assistant_study_document.h"

#include "core/exceptions.h"

namespace orvu {

namespace {

std::optional<QString> textField(const Json& json, const char* name)
{
    const auto found = json.find(name);
    return found == json.end() ? std::nullopt : jsonString(*found);
}

} // namespace

Json AssistantStudyDocument::toJson() const
{
    return Json { { "key", key.toStdString() }, { "title", title.toStdString() },
        { "source_url", sourceUrl.toStdString() } };
}

AssistantStudyDocument AssistantStudyDocument::fromJson(const Json& json)
{
    std::optional<AssistantStudyDocument> document = tryFromJson(json);
    if (!document) {
        throw FormatException(QStringLiteral("Mirel学业文件格式无效。"));
    }
    return std::move(*document);
}

std::optional<AssistantStudyDocument> AssistantStudyDocument::tryFromJson(const Json& json)
{
    if (!json.is_object()) {
        return std::nullopt;
    }
    const auto key = textField(json, "key");
    const auto title = textField(json, "title");
    const auto source = textField(json, "source_url");
    // Limits apply before trimming, so a 180-character title with one trailing space is refused.
    // The key is kept exactly as stored.
    if (!key || !title || !source || key->isEmpty() || key->size() > 128 || title->size() > 180
        || source->size() > 2048) {
        return std::nullopt;
    }
    AssistantStudyDocument document { *key, title->trimmed(), source->trimmed() };
    // Checked again after trimming, because a title or address of only spaces passes the test
    // above.
    if (document.title.isEmpty() || document.sourceUrl.isEmpty()) {
        return std::nullopt;
    }
    return document;
}

} // namespace orvu
