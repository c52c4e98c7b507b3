/*
 * Declares plain value types for the context sent with a question, from single sections up to
 * AssistantContextPayload, which gathers them. Producers fill the fields, and toJson turns the
 * tree into JSON from the top down, each type writing its own keys. The types own their data by
 * value and have no setters or checks, so ranges and agreement between fields are up to whoever
 * fills them. A std::optional field means that its key can be missing, while a plain field is
 * written even at its default unless its comment says otherwise. Defaulted equality compares
 * member by member, lists in order.
 */
#pragma once

#include "core/instant.h"
#include "core/json.h"
#include "models/assistant/assistant_enums.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>
#include <variant>

namespace orvu {

// The sections of the context that travels with a question. Times are written in UTC, dates
// ("…_on", "…_day") from their own fields, so a campus date stays that date in any zone.

struct AssistantAcademicProfileContext {
    // The fields are text, the year included, and empty ones are sent as "".
    QString programmeCode;
    QString programmeName;
    QString year;

    [[nodiscard]] Json toJson() const;
    bool operator==(const AssistantAcademicProfileContext&) const = default;
};

// Serves both as a list item of its own and as the base of the term course, so a field added here
// reaches both outputs once it is written in this type's toJson.
struct AssistantCourseContext {
    QString courseId;
    QString name;
    QStringList teachers;

    [[nodiscard]] Json toJson() const;
    bool operator==(const AssistantCourseContext&) const = default;
};

struct AssistantTermContext {
    QString label;
    // A plain Instant, so "as_of" is written whenever the term is; the producer has to set it.
    Instant asOf;

    [[nodiscard]] Json toJson() const;
    bool operator==(const AssistantTermContext&) const = default;
};

// A course of this term's timetable, with its next meeting.
struct AssistantTermCourseContext : AssistantCourseContext {
    // Empty when no next meeting is known; "next_starts_at" is then left out, but "next_room" is
    // not.
    std::optional<Instant> nextStartsAt;
    QString nextRoom;

    // Hides the base method and is not virtual: a call through a reference to
    // AssistantCourseContext writes the base keys and loses the meeting.
    [[nodiscard]] Json toJson() const;
    // Compares the base part as well as the two fields added here.
    bool operator==(const AssistantTermCourseContext&) const = default;
};

// An item of the payload's "courses": a plain course or a term course, each writing its own keys.
using AssistantCourseListItem = std::variant<AssistantCourseContext, AssistantTermCourseContext>;

// Shared by course modules and activities, so a change of its keys shows up in both places.
struct AssistantIveltaFileContext {
    QString name;
    QString mimeType;
    // In bytes, as the key "size_bytes" says.
    qint64 sizeBytes = 0;
    // Left out of the JSON when unknown.
    std::optional<Instant> modifiedAt;
    QString author;

    [[nodiscard]] Json toJson() const;
    bool operator==(const AssistantIveltaFileContext&) const = default;
};

// The third level of the course tree: course, section, module, file.
struct AssistantIveltaModuleContext {
    QString moduleId;
    QString name;
    QString moduleType;
    QList<AssistantIveltaFileContext> files;

    [[nodiscard]] Json toJson() const;
    bool operator==(const AssistantIveltaModuleContext&) const = default;
};

struct AssistantIveltaSectionContext {
    QString sectionId;
    QString name;
    QList<AssistantIveltaModuleContext> modules;

    [[nodiscard]] Json toJson() const;
    bool operator==(const AssistantIveltaSectionContext&) const = default;
};

struct AssistantIveltaCourseContext {
    QString courseId;
    QString name;
    QString shortName;
    QString category;
    // The start and end are independent; either can be set without the other, and a missing one
    // loses just its own key.
    std::optional<Instant> startAt;
    std::optional<Instant> endAt;
    QStringList teachers;
    QList<AssistantIveltaSectionContext> sections;
    // Set by the producer when it shortens the content; toJson copies it and never cuts a list
    // itself.
    bool truncated = false;

    [[nodiscard]] Json toJson() const;
    bool operator==(const AssistantIveltaCourseContext&) const = default;
};

struct AssistantIveltaCourseCatalogContext {
    QList<AssistantIveltaCourseContext> courses;
    // Not computed from the counts below, so a producer that omits or fails a course has to set
    // both the flag and the count.
    bool complete = false;
    qint64 omittedCourseCount = 0;
    qint64 failedCourseCount = 0;
    // Separate from the flag of the same name in each course, and neither is derived from the
    // other.
    bool truncated = false;

    [[nodiscard]] Json toJson() const;
    bool operator==(const AssistantIveltaCourseCatalogContext&) const = default;
};

struct AssistantIveltaActivityContext {
    QString itemId;
    QString courseId;
    // The course module and the instance have separate ids, each written under its own key, so
    // they must not be swapped.
    QString courseModuleId;
    QString instanceId;
    QString activityType;
    QString title;
    QString courseName;
    QString summary;
    // The opening, due and closing times are each optional, and nothing here checks that they are
    // in order.
    std::optional<Instant> openAt;
    std::optional<Instant> dueAt;
    std::optional<Instant> closeAt;
    QString submissionStatus;
    // Permission to edit and the two supported kinds of submission are separate flags, sent as
    // they are without being reconciled.
    bool canEditSubmission = false;
    bool supportsFileSubmission = false;
    bool supportsOnlineTextSubmission = false;
    // Stays 0 unless set and is sent as 0, so it cannot be told apart from a real zero.
    qint64 maxFileSubmissions = 0;
    qint64 maxSubmissionSizeBytes = 0;
    QList<AssistantIveltaFileContext> files;

    [[nodiscard]] Json toJson() const;
    bool operator==(const AssistantIveltaActivityContext&) const = default;
};

// The value and the label are kept apart, so the text shown for a choice can differ from the value
// that stands for it.
struct AssistantQuizAnswerOptionContext {
    QString value;
    QString label;

    [[nodiscard]] Json toJson() const;
    bool operator==(const AssistantQuizAnswerOptionContext&) const = default;
};

struct AssistantQuizAnswerFieldContext {
    QString name;
    QString kind;
    QString label;
    // A list even when multiple is false, so a single value is sent as a list of one.
    QStringList currentValues;
    QList<AssistantQuizAnswerOptionContext> options;
    // Has no separate unset state: the default 0 is sent as 0.
    qint64 maxLength = 0;
    bool multiple = false;

    [[nodiscard]] Json toJson() const;
    bool operator==(const AssistantQuizAnswerFieldContext&) const = default;
};

struct AssistantQuizQuestionContext {
    // Numeric, while number below is text, so the two are not interchangeable.
    qint64 slot = 0;
    QString number;
    QString type;
    QString prompt;
    QString status;
    QList<AssistantQuizAnswerFieldContext> fields;

    [[nodiscard]] Json toJson() const;
    bool operator==(const AssistantQuizQuestionContext&) const = default;
};

struct AssistantIveltaQuizAttemptContext {
    QString itemId;
    // The quiz and attempt ids are integers here, whereas the ids of the other course sections are
    // strings.
    qint64 quizId = 0;
    qint64 attemptId = 0;
    QString state;
    // The three flags start as false, so a producer that sets nothing offers no action.
    bool canStart = false;
    bool canSave = false;
    bool canFinish = false;
    QString accessMessage;
    QList<AssistantQuizQuestionContext> questions;
    // Tells that content was shortened by the producer; the questions list is sent whole as it
    // stands.
    bool truncated = false;

    [[nodiscard]] Json toJson() const;
    bool operator==(const AssistantIveltaQuizAttemptContext&) const = default;
};

struct AssistantDeadlineContext {
    QString itemId;
    QString title;
    QString courseName;
    QString activityType;
    // Not optional, so an item without a due time does not belong in this list.
    Instant dueAt;
    QString courseId;
    QString courseModuleId;
    QString instanceId;

    [[nodiscard]] Json toJson() const;
    bool operator==(const AssistantDeadlineContext&) const = default;
};

struct AssistantScheduleContext {
    QString courseId;
    QString courseName;
    QString room;
    // Both ends are points in time, not local clock times, and their order is not checked.
    Instant startsAt;
    Instant endsAt;

    [[nodiscard]] Json toJson() const;
    bool operator==(const AssistantScheduleContext&) const = default;
};

struct AssistantAcademicCalendarEventContext {
    QString kind;
    QString name;
    // A QDate has neither a time of day nor a zone, which is what keeps the calendar day fixed.
    QDate startsOn;
    QDate endsOn;
    QString reason; // written only when not empty
    // Left out of the JSON when not set.
    std::optional<qint64> sourceWeekday;

    [[nodiscard]] Json toJson() const;
    bool operator==(const AssistantAcademicCalendarEventContext&) const = default;
};

struct AssistantAcademicCalendarDocumentContext {
    QString kind;
    QString title;
    QString url;

    [[nodiscard]] Json toJson() const;
    bool operator==(const AssistantAcademicCalendarDocumentContext&) const = default;
};

struct AssistantAcademicCalendarContext {
    QString semesterTitle;
    QString timezone;
    // Starts as false, so the calendar does not claim to match the selected semester unless the
    // producer says so.
    bool appliesToSelectedSemester = false;
    // Date-only like the event dates, and written unconditionally, so a valid date is expected.
    QDate semesterStartsOn;
    QDate lastClassDay;
    QList<AssistantAcademicCalendarEventContext> events;
    QList<AssistantAcademicCalendarDocumentContext> documents;

    [[nodiscard]] Json toJson() const;
    bool operator==(const AssistantAcademicCalendarContext&) const = default;
};

struct AssistantExamTimetableEntryContext {
    QString courseCode;
    QString courseName;
    Instant startsAt;
    Instant endsAt;
    // The room, seat and remark are plain text and are sent as "" when empty.
    QString room;
    QString seat;
    QString remark;

    [[nodiscard]] Json toJson() const;
    bool operator==(const AssistantExamTimetableEntryContext&) const = default;
};

struct AssistantExamTimetableContext {
    QString semesterId;
    QString semesterName;
    // Sent next to the entries, so an empty timetable still carries its status.
    QString availability;
    QList<AssistantExamTimetableEntryContext> entries;

    [[nodiscard]] Json toJson() const;
    bool operator==(const AssistantExamTimetableContext&) const = default;
};

struct AssistantMailSummaryContext {
    // An IMAP UID identifies a message only together with its folder and that folder's
    // UIDVALIDITY, so the three fields belong together.
    qint64 uid = 0;
    QString folder;
    // Left out when unknown; a stored UID can then not be checked against a mailbox that was
    // renumbered.
    std::optional<qint64> mailboxUidValidity;
    QString senderName;
    QString senderEmail;
    QString subject;
    Instant receivedAt;
    QString preview;

    [[nodiscard]] Json toJson() const;
    bool operator==(const AssistantMailSummaryContext&) const = default;
};

struct AssistantMailAttachmentContext {
    // Names one part inside the message, so it has a meaning only together with the mail that
    // holds this attachment.
    QString partId;
    QString name;
    qint64 size = 0; // bytes
    QString mimeType;

    [[nodiscard]] Json toJson() const;
    bool operator==(const AssistantMailAttachmentContext&) const = default;
};

struct AssistantSelectedMailContext {
    qint64 uid = 0;
    QString folder;
    // Written through the same helper as in the mail summary, so both sections name a message with
    // identical keys.
    std::optional<qint64> mailboxUidValidity;
    QString senderName;
    QString senderEmail;
    QString subject;
    Instant receivedAt;
    QString bodyExcerpt;
    // Describes the attachments without their bytes.
    QList<AssistantMailAttachmentContext> attachments;

    [[nodiscard]] Json toJson() const;
    bool operator==(const AssistantSelectedMailContext&) const = default;
};

// Nothing produces school activities yet; the list is always written, empty.
struct AssistantSchoolActivityContext {
    [[nodiscard]] Json toJson() const;
    bool operator==(const AssistantSchoolActivityContext&) const = default;
};

struct AssistantTaCourseContext {
    QString id;
    QString title;
    QString location;
    qint64 weekday = 1; // 1 to 7
    qint64 startMinutes = 0; // after campus midnight
    // In the same unit as startMinutes: 09:30 to 11:00 is 570 to 660.
    qint64 endMinutes = 0;
    QString repeatType;
    std::optional<Instant> weekStart;
    qint64 entryRevision = 0;
    // Repeated in each course, while the payload has its own optional collection revision; toJson
    // does not compare the two.
    qint64 collectionRevision = 0;

    [[nodiscard]] Json toJson() const;
    bool operator==(const AssistantTaCourseContext&) const = default;
};

// What the shown page tells the assistant about itself.
struct AssistantCurrentPageContext {
    QString pageType;
    QString title;
    // Sent as "" when nothing is selected.
    QString selectedItemId;
    QString summary;

    [[nodiscard]] Json toJson() const;
    bool operator==(const AssistantCurrentPageContext&) const = default;
};

struct AssistantCurrentLocationContext {
    // The zeros are ordinary values to toJson and would be sent as a position, so an unknown
    // location is expressed by leaving the payload's currentLocation empty.
    double latitude = 0;
    double longitude = 0;
    double accuracyMeters = 0;
    Instant observedAt;

    [[nodiscard]] Json toJson() const;
    bool operator==(const AssistantCurrentLocationContext&) const = default;
};

// The context of one question or tool result: the sources it covers (whether or not data was
// found) and one section per source. Written only; nothing reads it back.
struct AssistantContextPayload {
    QList<AssistantContextSource> sources; // insertion order; repeats are written once
    std::optional<AssistantAcademicProfileContext> academicProfile;
    // The variant holds each course by value in its own type, so plain and term courses can be
    // mixed without slicing.
    QList<AssistantCourseListItem> courses;
    std::optional<AssistantTermContext> term;
    // Written under "term_courses", apart from the mixed list above; a course placed in both is
    // sent twice.
    QList<AssistantTermCourseContext> termCourses;
    std::optional<AssistantIveltaCourseCatalogContext> iveltaCourseCatalog;
    std::optional<AssistantIveltaActivityContext> iveltaActivity;
    std::optional<AssistantIveltaQuizAttemptContext> iveltaQuizAttempt;
    // Can be empty although its source is listed, which tells the reader that the source was
    // covered but gave nothing.
    QList<AssistantDeadlineContext> deadlines;
    QList<AssistantScheduleContext> schedule;
    std::optional<AssistantAcademicCalendarContext> academicCalendar;
    std::optional<AssistantExamTimetableContext> examTimetable;
    QList<AssistantMailSummaryContext> mailSummaries;
    std::optional<AssistantSelectedMailContext> selectedMail;
    QList<AssistantSchoolActivityContext> schoolActivities;
    QList<AssistantTaCourseContext> taCourses;
    // Independent of taCourses: it can be sent with an empty list, which still tells the revision.
    std::optional<qint64> taCourseCollectionRevision;
    std::optional<AssistantCurrentPageContext> currentPage;
    std::optional<AssistantCurrentLocationContext> currentLocation;

    // "version" "3" first, then the sources, the always-written lists and the present sections.
    [[nodiscard]] Json toJson() const;
    // Stricter than comparing the JSON: repeated sources count here, so the sources A, A and A
    // make two payloads unequal although both write the same words.
    bool operator==(const AssistantContextPayload&) const = default;
};

} // namespace orvu
