#include "state/assistant/assistant_action_binding.h"

#include "models/assistant/assistant_tool_registry.h"
#include "services/assistant/assistant_action_runtime.h"

#include <QHash>
#include <QSet>

namespace orvu {

namespace {

using Binding = AssistantActionTargetBinding;

// The member name of the one mail folder text names exactly, or none.
std::optional<QString> mailFolderName(const std::optional<QString>& folder)
{
    static const QSet<QString> folders {
        QStringLiteral("inbox"),
        QStringLiteral("sent"),
        QStringLiteral("drafts"),
        QStringLiteral("trash"),
    };
    if (!folder || !folders.contains(*folder)) {
        return std::nullopt;
    }
    return *folder;
}

bool validMailAddress(qint64 uid, const std::optional<qint64>& uidValidity)
{
    return uid >= 1 && uidValidity && *uidValidity >= 1;
}

// Identities of the objects the turn's context named.
struct ContextIdentities {
    QHash<QString, QString> courses;
    QHash<QString, QString> timeline;
    QHash<QString, AssistantTaCourseContext> taCourses;
    QSet<QString> mails;
    QHash<QString, QString> attachmentNames; // identity -> the attachment's name
};

ContextIdentities identitiesOf(const AssistantContextPayload& payload, const AssistantBindingState& state)
{
    ContextIdentities identities;

    QSet<QString> courseIds;
    const auto addCourse = [&](const QString& id) {
        if (!id.trimmed().isEmpty()) {
            courseIds.insert(id);
        }
    };
    for (const AssistantCourseListItem& item : payload.courses) {
        std::visit([&](const auto& course) { addCourse(course.courseId); }, item);
    }
    for (const AssistantScheduleContext& item : payload.schedule) {
        addCourse(item.courseId);
    }
    if (payload.iveltaCourseCatalog) {
        for (const AssistantIveltaCourseContext& course : payload.iveltaCourseCatalog->courses) {
            addCourse(course.courseId);
        }
    }
    for (const CourseSummary& course : state.courses) {
        const QString id = QString::number(course.id);
        if (courseIds.contains(id)) {
            identities.courses.insert(id, AssistantActionRuntime::courseIdentity(course));
        }
    }

    QSet<QString> itemIds;
    const auto addItem = [&](const QString& id) {
        if (!id.trimmed().isEmpty()) {
            itemIds.insert(id);
        }
    };
    for (const AssistantDeadlineContext& deadline : payload.deadlines) {
        addItem(deadline.itemId);
    }
    if (payload.iveltaActivity) {
        addItem(payload.iveltaActivity->itemId);
    }
    if (payload.iveltaQuizAttempt) {
        addItem(payload.iveltaQuizAttempt->itemId);
    }
    for (const TimelineItem& item : state.timeline) {
        const QString id = QString::number(item.id);
        if (itemIds.contains(id)) {
            identities.timeline.insert(id, AssistantActionRuntime::timelineIdentity(item));
        }
    }

    for (const AssistantTaCourseContext& course : payload.taCourses) {
        identities.taCourses.insert(course.id, course);
    }

    for (const AssistantMailSummaryContext& mail : payload.mailSummaries) {
        const auto folder = mailFolderName(mail.folder);
        if (folder && validMailAddress(mail.uid, mail.mailboxUidValidity)) {
            identities.mails.insert(AssistantActionRuntime::mailIdentity(*folder, mail.uid, *mail.mailboxUidValidity));
        }
    }
    if (payload.selectedMail) {
        const AssistantSelectedMailContext& mail = *payload.selectedMail;
        const auto folder = mailFolderName(mail.folder);
        if (folder && validMailAddress(mail.uid, mail.mailboxUidValidity)) {
            identities.mails.insert(AssistantActionRuntime::mailIdentity(*folder, mail.uid, *mail.mailboxUidValidity));
            for (const AssistantMailAttachmentContext& attachment : mail.attachments) {
                const QString partId = attachment.partId.trimmed();
                if (!partId.isEmpty()) {
                    identities.attachmentNames.insert(AssistantActionRuntime::mailAttachmentIdentity(
                                                          *folder, mail.uid, *mail.mailboxUidValidity, partId),
                        attachment.name);
                }
            }
        }
    }
    return identities;
}

// The copy that survives under its kind's binding, or none.
std::optional<AssistantAction> bound(AssistantAction action, const AssistantContextPayload& payload,
    const ContextIdentities& identities, const AssistantBindingState& state)
{
    const QString targetId = action.targetId.value_or(QString());
    switch (AssistantToolRegistry::definitionFor(action.type).targetBinding) {
    case Binding::none:
    case Binding::orvuHttpsUrl:
    case Binding::campusPlace:
        return action;
    case Binding::timelineItem: {
        const auto found = identities.timeline.constFind(targetId);
        if (!action.targetId || found == identities.timeline.constEnd()) {
            return std::nullopt;
        }
        return action.copyWith({ .targetIdentity = *found });
    }
    case Binding::course: {
        const auto found = identities.courses.constFind(targetId);
        if (!action.targetId || found == identities.courses.constEnd()) {
            return std::nullopt;
        }
        return action.copyWith({ .targetIdentity = *found });
    }
    case Binding::mail: {
        const auto folder = mailFolderName(action.mailFolder);
        if (!action.mailUid || !folder || !validMailAddress(*action.mailUid, action.mailboxUidValidity)) {
            return std::nullopt;
        }
        const QString identity
            = AssistantActionRuntime::mailIdentity(*folder, *action.mailUid, *action.mailboxUidValidity);
        if (!identities.mails.contains(identity)) {
            return std::nullopt;
        }
        return action.copyWith({ .targetIdentity = identity });
    }
    case Binding::mailAttachment: {
        const auto folder = mailFolderName(action.mailFolder);
        const QString partId = action.mailPartId.value_or(QString()).trimmed();
        if (!action.mailUid || !folder || partId.isEmpty()
            || !validMailAddress(*action.mailUid, action.mailboxUidValidity)) {
            return std::nullopt;
        }
        const QString identity = AssistantActionRuntime::mailAttachmentIdentity(
            *folder, *action.mailUid, *action.mailboxUidValidity, partId);
        const auto known = identities.attachmentNames.constFind(identity);
        if (known == identities.attachmentNames.constEnd()
            || action.attachmentName.value_or(QString()).trimmed() != known->trimmed()) {
            return std::nullopt;
        }
        return action.copyWith({ .targetIdentity = identity });
    }
    case Binding::appTab: {
        static const QSet<QString> tabs {
            QStringLiteral("home"),
            QStringLiteral("mail"),
            QStringLiteral("ivelta"),
            QStringLiteral("schedule"),
            QStringLiteral("user"),
        };
        return tabs.contains(targetId) ? std::optional(action) : std::nullopt;
    }
    case Binding::officialSystem:
        return targetId == QLatin1String("portal") || targetId == QLatin1String("mis") ? std::optional(action)
                                                                                       : std::nullopt;
    case Binding::taCourseCollection: {
        const auto expected = action.taExpectedCollectionRevision;
        if (!payload.taCourseCollectionRevision || payload.taCourses.size() > 24 || !expected
            || *expected != *payload.taCourseCollectionRevision || *expected != state.taRevision) {
            return std::nullopt;
        }
        return action.copyWith({
            .taExpectedCollectionRevision = state.taRevision,
            .targetId = QString(),
            .targetIdentity = AssistantActionRuntime::taCourseCollectionIdentity(state.taRevision),
        });
    }
    case Binding::taCourseEntry: {
        const auto context = identities.taCourses.constFind(targetId);
        if (!action.targetId || context == identities.taCourses.constEnd()) {
            return std::nullopt;
        }
        const TaCourseEntry* entry = nullptr;
        int matches = 0;
        for (const TaCourseEntry& candidate : state.taEntries) {
            if (candidate.id == targetId) {
                entry = &candidate;
                ++matches;
            }
        }
        const auto expectedEntry = action.taExpectedEntryRevision;
        const auto expectedCollection = action.taExpectedCollectionRevision;
        if (matches != 1 || !expectedEntry || !expectedCollection || context->entryRevision != *expectedEntry
            || context->entryRevision != entry->revision || context->collectionRevision != *expectedCollection
            || context->collectionRevision != state.taRevision) {
            return std::nullopt;
        }
        return action.copyWith({
            .taExpectedCollectionRevision = state.taRevision,
            .taExpectedEntryRevision = entry->revision,
            .targetIdentity = AssistantActionRuntime::taCourseEntryIdentity(state.taRevision, *entry),
        });
    }
    }
    return std::nullopt;
}

} // namespace

QList<AssistantAction> actionsBoundToContext(const QList<AssistantAction>& actions,
    const AssistantContextPayload& payload, const QList<AssistantInputAttachment>& assignmentFiles,
    const AssistantBindingState& state)
{
    QList<AssistantAction> result;
    if (!state.owner || state.owner->isEmpty()) {
        return result;
    }
    const Instant expiry = state.now + assistantActionLifetime;
    const ContextIdentities identities = identitiesOf(payload, state);
    for (const AssistantAction& proposed : actions) {
        const bool upload = proposed.type == AssistantActionType::uploadAssignmentFile;
        AssistantAction action = proposed.copyWith({
            .expiresAt = expiry,
            .localAttachments = upload ? assignmentFiles : QList<AssistantInputAttachment>(),
            .sessionOwner = *state.owner,
        });
        if (auto survivor = bound(std::move(action), payload, identities, state)) {
            result.append(std::move(*survivor));
        }
    }
    return result;
}

} // namespace orvu
