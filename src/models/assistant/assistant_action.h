#pragma once

#include "core/instant.h"
#include "core/json.h"
#include "models/assistant/assistant_models.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace orvu {

// The kinds of action the assistant may propose, in wire order.
enum class AssistantActionType {
    composeEmail,
    submitAssignment,
    openPage,
    openAssignment,
    openCourse,
    openMail,
    showCampusPlace,
    prepareCoursePack,
    downloadAttachment,
    batchDownloadCourseFiles,
    uploadAssignmentFile,
    startQuizAttempt,
    saveQuizAnswers,
    submitQuizAttempt,
    deleteMail,
    restoreMail,
    openAppTab,
    openOfficialSystem,
    openTaCourseManager,
    addTaCourse,
    updateTaCourse,
    deleteTaCourse,
    scheduleNotification,
};

// The file range of a batch download.
enum class AssistantCourseFileScope { all, presentations, presentationsAndPdf, documents, media, archives };

enum class AssistantActionRisk { low, medium, high };

// What an action's target must be bound to before it may run.
enum class AssistantActionTargetBinding {
    none,
    timelineItem,
    orvuHttpsUrl,
    course,
    mail,
    mailAttachment,
    campusPlace,
    appTab,
    officialSystem,
    taCourseEntry,
    taCourseCollection,
};

enum class AssistantToolExecutionMode { handoff, executeInApp, unsupported };

[[nodiscard]] const QList<AssistantActionType>& allAssistantActionTypes();
[[nodiscard]] QString wireName(AssistantActionType type);
[[nodiscard]] std::optional<AssistantActionType> assistantActionTypeForWireName(const QString& text);
[[nodiscard]] QString wireName(AssistantCourseFileScope scope);
[[nodiscard]] std::optional<AssistantCourseFileScope> assistantCourseFileScopeForWireName(const QString& text);
// The label the preparation notice names the range with ("全部文件", …).
[[nodiscard]] QString displayLabel(AssistantCourseFileScope scope);
// "AssistantActionType.composeEmail", as the other enumerations of actions are written too.
[[nodiscard]] QString enumText(AssistantActionType type);
[[nodiscard]] QString enumText(AssistantCourseFileScope scope);
[[nodiscard]] QString enumText(AssistantActionRisk risk);
[[nodiscard]] QString enumText(AssistantActionTargetBinding binding);
[[nodiscard]] QString enumText(AssistantToolExecutionMode mode);

// One proposed answer to a quiz question.
struct AssistantQuizResponse {
    qint64 slot = 1; // 1 to 10000
    QString fieldName; // trimmed, 1 to 160 characters
    QString value; // at most 4000 characters, untrimmed

    [[nodiscard]] Json toJson() const;
    // Any fault: FormatException "Mirel测验答案格式无效。".
    [[nodiscard]] static AssistantQuizResponse fromJson(const Json& map);

    bool operator==(const AssistantQuizResponse&) const = default;
};

struct AssistantActionCopy;

// An action the backend proposed. It is never carried out as read: it is bound to the session
// and context it was proposed in, then prepared again against live data.
struct AssistantAction {
    AssistantActionType type = AssistantActionType::openAppTab;
    QString title;
    bool requiresConfirmation = false;
    std::optional<QString> targetId;
    std::optional<QString> url;
    std::optional<QString> recipient;
    std::optional<QString> subject;
    std::optional<QString> body;
    std::optional<QString> placeQuery;
    std::optional<QString> actionId;
    std::optional<QString> sessionOwner;
    std::optional<QString> targetIdentity;
    std::optional<Instant> expiresAt;
    std::optional<qint64> mailUid;
    std::optional<QString> mailFolder;
    std::optional<qint64> mailboxUidValidity;
    std::optional<QString> mailPartId;
    std::optional<QString> attachmentName;
    std::optional<AssistantCourseFileScope> courseFileScope;
    std::optional<QString> taTitle;
    std::optional<QString> taLocation;
    std::optional<qint64> taWeekday;
    std::optional<qint64> taStartMinutes;
    std::optional<qint64> taEndMinutes;
    std::optional<QString> taRepeatType; // "weekly" or "singleWeek" are the ones preparation takes
    std::optional<Instant> taWeekStart;
    std::optional<qint64> taExpectedEntryRevision;
    std::optional<qint64> taExpectedCollectionRevision;
    std::optional<QString> notificationTitle;
    std::optional<QString> notificationBody;
    std::optional<Instant> notificationAt; // read only with a zone designator
    std::optional<qint64> quizAttemptId;
    QList<AssistantQuizResponse> quizResponses;
    // Files the application attaches itself; never read from or written to JSON.
    QList<AssistantInputAttachment> localAttachments;

    // Type and file scope first, then every field in order; the first fault raises its reader's
    // FormatException.
    [[nodiscard]] static AssistantAction fromJson(const Json& map);
    // Every key but the local attachments: absent texts as null, absent instants and integers
    // left out, the scope as its wire name or "", the quiz responses always.
    [[nodiscard]] Json toJson() const;
    // How the controller binds the action to its session and context; only these fields change.
    [[nodiscard]] AssistantAction copyWith(const AssistantActionCopy& changes) const;

    bool operator==(const AssistantAction&) const = default;
};

// The named values of AssistantAction::copyWith; each one given replaces its field, the others
// keep theirs (so a copy never clears a field).
struct AssistantActionCopy {
    std::optional<Instant> expiresAt {};
    std::optional<QList<AssistantInputAttachment>> localAttachments {};
    std::optional<QString> sessionOwner {};
    std::optional<qint64> taExpectedCollectionRevision {};
    std::optional<qint64> taExpectedEntryRevision {};
    std::optional<QString> targetId {};
    std::optional<QString> targetIdentity {};
};

} // namespace orvu
