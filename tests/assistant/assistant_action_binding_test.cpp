/*
 * Checks which proposed assistant actions actionsBoundToContext() keeps, and what it writes into
 * those it keeps. The fixture holds two views of the same data: the payload, which is the context
 * a turn was answered from, and the state, which is the live data at binding time. The helper
 * functions build proposals that agree or disagree with these views in one detail. The large table
 * sends its proposals through in a single call, and the smaller tests then change one side of the
 * fixture to show the rules for revisions, list length and a missing owner.
 */
#include "services/assistant/assistant_action_runtime.h"
#include "state/assistant/assistant_action_binding.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <functional>

namespace orvu {
namespace {

using T = AssistantActionType;

// Serves as the binding time, so the expected expiry of a kept action is this value plus 1200
// seconds.
const Instant answeredAt = Instant::fromUnixSeconds(1794969000);

CourseSummary course(qint64 id, const char* name)
{
    CourseSummary summary;
    summary.id = id;
    summary.fullName = QString::fromUtf8(name);
    return summary;
}

TimelineItem item(qint64 id)
{
    TimelineItem timelineItem;
    timelineItem.id = id;
    timelineItem.name = QStringLiteral("作业 %1").arg(id);
    return timelineItem;
}

TaCourseEntry taEntry(const char* id, qint64 revision)
{
    TaCourseEntry entry;
    entry.id = QString::fromLatin1(id);
    entry.title = QStringLiteral("习题课");
    entry.revision = revision;
    return entry;
}

AssistantTaCourseContext taContext(const char* id, qint64 entryRevision, qint64 collectionRevision)
{
    AssistantTaCourseContext context;
    context.id = QString::fromLatin1(id);
    context.entryRevision = entryRevision;
    context.collectionRevision = collectionRevision;
    return context;
}

// The two views overlap only in part, and the cases depend on the gaps. Course 8 and timeline item
// 42 are in the live state but not in the payload, so actions on them must be dropped even though
// the user really has them. Course 7 and item 41 are in both.
class ActionBindingTest : public ::testing::Test {
protected:
    ActionBindingTest()
    {
        state.owner = QStringLiteral("s2301");
        state.now = answeredAt;
        state.courses = { course(7, "Physics"), course(8, "Chemistry") };
        state.timeline = { item(41), item(42) };
        state.taRevision = 5;
        // The id ta-dup is held twice with the same revision, so a revision check alone would pass
        // and only a check for a unique match can drop the action.
        state.taEntries = { taEntry("ta-1", 4), taEntry("ta-dup", 5), taEntry("ta-dup", 5) };

        payload.courses = { AssistantCourseContext { QStringLiteral("7"), QStringLiteral("Physics"), {} } };
        payload.deadlines = { AssistantDeadlineContext { QStringLiteral("41"), {}, {}, {}, answeredAt, {}, {}, {} } };
        AssistantMailSummaryContext inbox;
        inbox.uid = 10;
        inbox.folder = QStringLiteral("inbox");
        inbox.mailboxUidValidity = 3;
        // Copied from inbox, so it keeps the UIDVALIDITY of 3. The archive case therefore matches
        // the context in uid, folder and validity, and is still dropped for its folder.
        AssistantMailSummaryContext archived = inbox;
        archived.uid = 11;
        archived.folder = QStringLiteral("archive");
        payload.mailSummaries = { inbox, archived };
        AssistantSelectedMailContext selected;
        selected.uid = 12;
        selected.folder = QStringLiteral("inbox");
        selected.mailboxUidValidity = 3;
        // The part id is stored with spaces around it, while the matching case proposes a plain 2;
        // the action is kept, so part ids are compared after trimming.
        selected.attachments = { AssistantMailAttachmentContext {
            QStringLiteral(" 2 "), QStringLiteral("report.pdf"), 10, QStringLiteral("application/pdf") } };
        payload.selectedMail = selected;
        // Entry and collection revisions agree with the live state here, so a case that should
        // fail on a revision has to bring the wrong number itself.
        payload.taCourses = { taContext("ta-1", 4, 5), taContext("ta-dup", 5, 5) };
        payload.taCourseCollectionRevision = 5;
    }

    AssistantBindingState state;
    AssistantContextPayload payload;
    // Passed with the whole batch, yet expected only on the upload action.
    const QList<AssistantInputAttachment> assignmentFiles { AssistantInputAttachment { QStringLiteral("hw.pdf"),
        QStringLiteral("application/pdf"), {}, {}, {}, QStringLiteral("/home/s/hw.pdf"), 2048 } };
};

AssistantAction action(T type, const std::function<void(AssistantAction&)>& fill = {})
{
    AssistantAction made;
    made.type = type;
    made.title = QStringLiteral("动作");
    // An empty std::function tests false, so action(type) alone gives a proposal with no target at
    // all.
    if (fill) {
        fill(made);
    }
    return made;
}

std::function<void(AssistantAction&)> target(const char* id)
{
    // Captures the pointer, not the text, so id must outlive the returned function; the callers
    // pass string literals.
    return [id](AssistantAction& a) { a.targetId = QString::fromLatin1(id); };
}

std::function<void(AssistantAction&)> mail(qint64 uid, const char* folder, qint64 uidValidity)
{
    return [=](AssistantAction& a) {
        a.mailUid = uid;
        a.mailFolder = QString::fromLatin1(folder);
        a.mailboxUidValidity = uidValidity;
    };
}

std::function<void(AssistantAction&)> attachment(const char* partId, const char* name)
{
    return [=](AssistantAction& a) {
        // Builds the mail filler and applies it at once. Uid 12 is the selected mail, the one in
        // the payload that has an attachment list, so part and name are what vary between the
        // attachment cases.
        mail(12, "inbox", 3)(a);
        a.mailPartId = QString::fromLatin1(partId);
        a.attachmentName = QString::fromUtf8(name);
    };
}

std::function<void(AssistantAction&)> taRevisions(
    const char* id, std::optional<qint64> entry, std::optional<qint64> collection)
{
    return [=](AssistantAction& a) {
        // A null id leaves targetId unset, which is how an add without any target is proposed. An
        // empty optional does the same for the revisions.
        if (id != nullptr) {
            a.targetId = QString::fromLatin1(id);
        }
        a.taExpectedEntryRevision = entry;
        a.taExpectedCollectionRevision = collection;
    };
}

// Each row is one proposal with the verdict expected for it. Near misses stand beside the row that
// passes: mail 10 in inbox with validity 3 is kept, while validity 4, the folder INBOX or the
// folder trash each lose it. A kept row also names the identity digest expected from the live
// object, so binding is tied to that object's content and not just to its id.
TEST_F(ActionBindingTest, EachKindSurvivesOnlyWithItsTargetInTheTurnsContext)
{
    using Runtime = AssistantActionRuntime;
    const QString none;
    const QString mail10 = Runtime::mailIdentity(QStringLiteral("inbox"), 10, 3);
    struct Case {
        const char* name;
        AssistantAction proposed;
        bool kept;
        // Left empty for kinds that are not tied to an object, such as composing mail; for those
        // the proposal's own targetIdentity must come through unchanged.
        QString identity; // when kept
    } cases[] = {
        { "compose", action(T::composeEmail), true, none },
        { "open page", action(T::openPage, [](AssistantAction& a) { a.url = QStringLiteral("https://x.test"); }), true,
            none },
        { "campus place", action(T::showCampusPlace), true, none },
        { "TA manager", action(T::openTaCourseManager), true, none },
        { "reminder", action(T::scheduleNotification), true, none },
        { "mentioned course", action(T::openCourse, target("7")), true, Runtime::courseIdentity(state.courses[0]) },
        { "unmentioned own course", action(T::prepareCoursePack, target("8")), false, none },
        { "course without target", action(T::batchDownloadCourseFiles), false, none },
        { "deadline in context", action(T::openAssignment, target("41")), true,
            Runtime::timelineIdentity(state.timeline[0]) },
        { "submit in context", action(T::submitAssignment, target("41")), true,
            Runtime::timelineIdentity(state.timeline[0]) },
        { "quiz start in context", action(T::startQuizAttempt, target("41")), true,
            Runtime::timelineIdentity(state.timeline[0]) },
        { "quiz item not in context", action(T::submitQuizAttempt, target("42")), false, none },
        { "quiz save of no item", action(T::saveQuizAnswers, target("99")), false, none },
        { "upload in context", action(T::uploadAssignmentFile, target("41")), true,
            Runtime::timelineIdentity(state.timeline[0]) },
        { "listed mail", action(T::openMail, mail(10, "inbox", 3)), true, mail10 },
        { "selected mail", action(T::deleteMail, mail(12, "inbox", 3)), true,
            Runtime::mailIdentity(QStringLiteral("inbox"), 12, 3) },
        { "folder outside the four", action(T::deleteMail, mail(11, "archive", 3)), false, none },
        { "folder in another case", action(T::openMail, mail(10, "INBOX", 3)), false, none },
        { "mail not in context", action(T::restoreMail, mail(10, "trash", 3)), false, none },
        { "mail of another UIDVALIDITY", action(T::openMail, mail(10, "inbox", 4)), false, none },
        { "attachment, names equal after trimming", action(T::downloadAttachment, attachment("2", " report.pdf ")),
            true, Runtime::mailAttachmentIdentity(QStringLiteral("inbox"), 12, 3, QStringLiteral("2")) },
        { "attachment under another name", action(T::downloadAttachment, attachment("2", "report (1).pdf")), false,
            none },
        { "attachment of another part", action(T::downloadAttachment, attachment("3", "report.pdf")), false, none },
        { "attachment without part", action(T::downloadAttachment, attachment(" ", "report.pdf")), false, none },
        { "mail tab", action(T::openAppTab, target("mail")), true, none },
        { "unknown tab", action(T::openAppTab, target("settings")), false, none },
        { "MIS", action(T::openOfficialSystem, target("mis")), true, none },
        { "other system", action(T::openOfficialSystem, target("library")), false, none },
        { "add at the current revision", action(T::addTaCourse, taRevisions("x", {}, 5)), true,
            Runtime::taCourseCollectionIdentity(5) },
        { "add after the list changed", action(T::addTaCourse, taRevisions(nullptr, {}, 4)), false, none },
        { "update at current revisions", action(T::updateTaCourse, taRevisions("ta-1", 4, 5)), true,
            Runtime::taCourseEntryIdentity(5, state.taEntries[0]) },
        { "update of a changed entry", action(T::updateTaCourse, taRevisions("ta-1", 3, 5)), false, none },
        { "update without collection revision", action(T::updateTaCourse, taRevisions("ta-1", 4, {})), false, none },
        { "delete of an entry held twice", action(T::deleteTaCourse, taRevisions("ta-dup", 5, 5)), false, none },
        { "delete of an entry not in context", action(T::deleteTaCourse, taRevisions("ta-9", 4, 5)), false, none },
    };
    // The proposals go through in one call, so a dropped action must not take its neighbours with
    // it, and the kept ones must stay in the order proposed.
    QList<AssistantAction> proposed;
    // Points into the cases array, which is not changed afterwards, so the pointers stay good to
    // the end of the test.
    QList<const Case*> expectedKept;
    QSet<AssistantActionType> kinds;
    for (const Case& c : cases) {
        proposed.append(c.proposed);
        kinds.insert(c.proposed.type);
        if (c.kept) {
            expectedKept.append(&c);
        }
    }
    // Guards the table itself: a kind that loses its last row makes the count fall short. A new
    // action kind needs a row here and a higher number.
    ASSERT_EQ(kinds.size(), 23);

    const QList<AssistantAction> bound = actionsBoundToContext(proposed, payload, assignmentFiles, state);
    // Fatal on purpose: the loop pairs the two lists by index, and with unequal sizes it would
    // compare the wrong rows or read past the end.
    ASSERT_EQ(bound.size(), expectedKept.size());
    for (qsizetype i = 0; i < bound.size(); ++i) {
        const Case& c = *expectedKept[i];
        SCOPED_TRACE(c.name);
        const AssistantAction& a = bound[i];
        EXPECT_EQ(a.type, c.proposed.type);
        EXPECT_EQ(a.sessionOwner, std::optional(QStringLiteral("s2301")));
        // The lifetime counts from state.now, which the fixture sets to answeredAt, and is the
        // same 1200 seconds for every kept kind.
        EXPECT_EQ(a.expiresAt, std::optional(answeredAt + std::chrono::seconds(1200)));
        // An empty expected identity stands for no rewrite, so the value is then compared with the
        // proposal's.
        EXPECT_EQ(a.targetIdentity, c.identity.isEmpty() ? c.proposed.targetIdentity : std::optional(c.identity));
        EXPECT_EQ(a.localAttachments,
            a.type == T::uploadAssignmentFile ? assignmentFiles : QList<AssistantInputAttachment>());
    }
    // The TA fields are rewritten to the revisions they were checked against.
    const auto added = std::find_if(bound.begin(), bound.end(), [](const auto& a) { return a.type == T::addTaCourse; });
    // The proposal carried the target x, which means nothing for an entry that does not exist yet;
    // binding replaces it with an empty text rather than leaving x or no value.
    EXPECT_EQ(added->targetId, std::optional(QString()));
    EXPECT_EQ(added->taExpectedCollectionRevision, std::optional<qint64>(5));
    const auto updated
        = std::find_if(bound.begin(), bound.end(), [](const auto& a) { return a.type == T::updateTaCourse; });
    EXPECT_EQ(updated->taExpectedEntryRevision, std::optional<qint64>(4));
    EXPECT_EQ(updated->targetId, std::optional(QStringLiteral("ta-1")));
}

// Takes an add that is accepted with the plain fixture and breaks one precondition at a time, so
// each refusal can be put down to that one change.
TEST_F(ActionBindingTest, TaActionsNeedALiveRevisionAndAShortList)
{
    const AssistantAction add = action(T::addTaCourse, taRevisions(nullptr, {}, 5));
    EXPECT_EQ(actionsBoundToContext({ add }, payload, {}, state).size(), 1);

    // The list changed after the context was built.
    AssistantBindingState moved = state;
    // The action and the payload still agree on revision 5; only the live list has moved to 6.
    // Matching the context is therefore not enough.
    moved.taRevision = 6;
    EXPECT_TRUE(actionsBoundToContext({ add }, payload, {}, moved).isEmpty());
    EXPECT_TRUE(
        actionsBoundToContext({ action(T::updateTaCourse, taRevisions("ta-1", 4, 5)) }, payload, {}, moved).isEmpty());

    // 25 courses in the context are more than the list the backend can have seen whole.
    AssistantContextPayload crowded = payload;
    // The payload starts with two entries, so 23 are appended to reach 25, which is refused.
    // Removing one leaves 24, the longest list still accepted. The repeated id does not matter to
    // an add, as the second check shows.
    while (crowded.taCourses.size() < 25) {
        crowded.taCourses.append(taContext("more", 1, 5));
    }
    EXPECT_TRUE(actionsBoundToContext({ add }, crowded, {}, state).isEmpty());
    crowded.taCourses.removeLast();
    EXPECT_EQ(actionsBoundToContext({ add }, crowded, {}, state).size(), 1);

    AssistantContextPayload unrevised = payload;
    // The action still expects revision 5 and the live list is at 5, but a context that has no
    // collection revision cannot confirm it.
    unrevised.taCourseCollectionRevision.reset();
    EXPECT_TRUE(actionsBoundToContext({ add }, unrevised, {}, state).isEmpty());
}

TEST_F(ActionBindingTest, WithoutAnOwnerNothingIsKept)
{
    // Composing mail needs no target and passes in the table above, so the missing owner is the
    // sole reason for dropping it.
    state.owner.reset();
    EXPECT_TRUE(actionsBoundToContext({ action(T::composeEmail) }, payload, {}, state).isEmpty());
}

} // namespace
} // namespace orvu
