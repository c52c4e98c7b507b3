#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace orvu {

// The sixteen kinds of data a question's context can carry. This order is the one order of the
// sources everywhere: planner, builder and payload.
enum class AssistantContextSource {
    academicProfile,
    courses,
    termCourses,
    iveltaCourseCatalog,
    iveltaActivity,
    iveltaQuizAttempt,
    deadlines,
    schedule,
    academicCalendar,
    examTimetable,
    mailSummaries,
    selectedMail,
    schoolActivities,
    taCourses,
    currentPage,
    currentLocation,
};

enum class AssistantThinkingMode { low, medium, high };

enum class AssistantConversationKind { general, study };

enum class AssistantMessageFeedback { up, down };

enum class AssistantStudyEntryType { question, organization };

enum class AssistantMemorySuggestionStatus { pending, saved, dismissed };

// Every source in canonical order.
[[nodiscard]] const QList<AssistantContextSource>& allAssistantContextSources();

[[nodiscard]] QString wireName(AssistantContextSource source);
[[nodiscard]] QString wireName(AssistantThinkingMode mode);
[[nodiscard]] QString wireName(AssistantConversationKind kind);
[[nodiscard]] QString wireName(AssistantMessageFeedback feedback);
[[nodiscard]] QString wireName(AssistantStudyEntryType type);
// Memory suggestion statuses are written as the member name.
[[nodiscard]] QString memberName(AssistantMemorySuggestionStatus status);

// What the mode selector announces: "Low", "Medium", "High".
[[nodiscard]] QString thinkingModeLabel(AssistantThinkingMode mode);

// Each parse compares with the wire words exactly and raises FormatException otherwise.
[[nodiscard]] AssistantContextSource parseAssistantContextSource(const QString& text);
// The older words "simple" and "deep" read as low and high.
[[nodiscard]] AssistantThinkingMode parseAssistantThinkingMode(const QString& text);
// Absent or empty text is a general conversation.
[[nodiscard]] AssistantConversationKind parseAssistantConversationKind(const std::optional<QString>& text);
// Absent or empty text is no feedback.
[[nodiscard]] std::optional<AssistantMessageFeedback> parseOptionalAssistantMessageFeedback(
    const std::optional<QString>& text);
// An absent value is refused like the text "null".
[[nodiscard]] AssistantStudyEntryType parseAssistantStudyEntryType(const std::optional<QString>& text);

} // namespace orvu
