/*
 * Translates the assistant's enums into the words used in JSON and back. Context sources and
 * thinking modes go through tables indexed by the enumerator's value, while the other enums spell
 * their words out in branches. The parsers compare exactly, case included, and end in unsupported,
 * which puts the refused text into the exception. Some of them first accept absent, empty or older
 * words.
 */
#include "models/assistant/assistant_enums.h"

#include "core/exceptions.h"

#include <array>

namespace orvu {

namespace {

// The position is the link to the enum: deadlines has the value 6 and its word stands at index 6.
// A new source needs its word at the same position and a larger array size, or later sources are
// written and read under the wrong word.
constexpr std::array<const char*, 16> kSourceWords { "academic_profile", "courses", "term_courses",
    "ivelta_course_catalog", "ivelta_activity", "ivelta_quiz_attempt", "deadlines", "schedule", "academic_calendar",
    "exam_timetable", "mail_summaries", "selected_mail", "school_activities", "ta_courses", "current_page",
    "current_location" };

constexpr std::array<const char*, 3> kThinkingWords { "low", "medium", "high" };
// Follows the same order as kThinkingWords, since both are indexed by the mode.
constexpr std::array<const char*, 3> kThinkingLabels { "Low", "Medium", "High" };

// Being noreturn, it lets the parsers end with this call and no return value. The prefix holds
// non-ASCII text and so must be decoded as UTF-8.
[[noreturn]] void unsupported(const char* prefix, const QString& text)
{
    throw FormatException(QString::fromUtf8(prefix) + text);
}

} // namespace

const QList<AssistantContextSource>& allAssistantContextSources()
{
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid.
    static const QList<AssistantContextSource> all = [] {
        QList<AssistantContextSource> sources;
        for (size_t i = 0; i < kSourceWords.size(); ++i) {
            sources.append(AssistantContextSource(i));
        }
        return sources;
    }();
    return all;
}

QString wireName(AssistantContextSource source) { return QString::fromLatin1(kSourceWords.at(size_t(source))); }

QString wireName(AssistantThinkingMode mode) { return QString::fromLatin1(kThinkingWords.at(size_t(mode))); }

QString wireName(AssistantConversationKind kind)
{
    // Any value but study is written as general, so a further kind would need its own branch here.
    return kind == AssistantConversationKind::study ? QStringLiteral("study") : QStringLiteral("general");
}

QString wireName(AssistantMessageFeedback feedback)
{
    return feedback == AssistantMessageFeedback::up ? QStringLiteral("up") : QStringLiteral("down");
}

QString wireName(AssistantStudyEntryType type)
{
    return type == AssistantStudyEntryType::question ? QStringLiteral("question") : QStringLiteral("organization");
}

QString memberName(AssistantMemorySuggestionStatus status)
{
    switch (status) {
    case AssistantMemorySuggestionStatus::pending:
        return QStringLiteral("pending");
    case AssistantMemorySuggestionStatus::saved:
        return QStringLiteral("saved");
    case AssistantMemorySuggestionStatus::dismissed:
        return QStringLiteral("dismissed");
    }
    // Reached only by a value outside the enumerators; the switch has no default, so compilers can
    // warn about a status without a case.
    return QStringLiteral("pending");
}

QString thinkingModeLabel(AssistantThinkingMode mode) { return QString::fromLatin1(kThinkingLabels.at(size_t(mode))); }

AssistantContextSource parseAssistantContextSource(const QString& text)
{
    for (size_t i = 0; i < kSourceWords.size(); ++i) {
        if (text == QLatin1String(kSourceWords[i])) {
            return AssistantContextSource(i);
        }
    }
    unsupported("不支持的Mirel上下文来源：", text);
}

AssistantThinkingMode parseAssistantThinkingMode(const QString& text)
{
    // The older words are not in the table, so they are read but not written: "deep" becomes high
    // and is stored again as "high".
    if (text == QLatin1String("simple")) {
        return AssistantThinkingMode::low;
    }
    if (text == QLatin1String("deep")) {
        return AssistantThinkingMode::high;
    }
    for (size_t i = 0; i < kThinkingWords.size(); ++i) {
        if (text == QLatin1String(kThinkingWords[i])) {
            return AssistantThinkingMode(i);
        }
    }
    unsupported("不支持的Mirel思考强度：", text);
}

AssistantConversationKind parseAssistantConversationKind(const std::optional<QString>& text)
{
    if (!text || text->isEmpty() || *text == QLatin1String("general")) {
        return AssistantConversationKind::general;
    }
    if (*text == QLatin1String("study")) {
        return AssistantConversationKind::study;
    }
    unsupported("不支持的Mirel会话类型：", *text);
}

std::optional<AssistantMessageFeedback> parseOptionalAssistantMessageFeedback(const std::optional<QString>& text)
{
    if (!text || text->isEmpty()) {
        return std::nullopt;
    }
    if (*text == QLatin1String("up")) {
        return AssistantMessageFeedback::up;
    }
    if (*text == QLatin1String("down")) {
        return AssistantMessageFeedback::down;
    }
    unsupported("不支持的Mirel回复反馈：", *text);
}

AssistantStudyEntryType parseAssistantStudyEntryType(const std::optional<QString>& text)
{
    if (text && *text == QLatin1String("question")) {
        return AssistantStudyEntryType::question;
    }
    if (text && *text == QLatin1String("organization")) {
        return AssistantStudyEntryType::organization;
    }
    // There is no default type here, so empty text is refused too.
    unsupported("不支持的学业记录类型：", text.value_or(QStringLiteral("null")));
}

} // namespace orvu
