/*
 * Checks how a local and a remote list of conversations are merged into one. Conversations are
 * paired by id; if one copy's messages continue the other's, the result is one conversation, and
 * if they part ways the newer copy stays and the older becomes a branch under a derived id. The
 * scripted letters decide which case arises: a letter always yields the same content, role and
 * time, so it counts as the same message on both sides. Further tests fix the branch id byte for
 * byte and the order and size of the list.
 */
#include "state/assistant/assistant_sync_merge.h"

#include "assistant/assistant_sync_fixtures.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

using namespace orvu;
using namespace orvu::test;

namespace {

const QString kId = QStringLiteral("local-1772352000000000-AbCdEfGh");

// Takes the conversation by value, so a base shared between cases stays unchanged. The index has
// to exist in messages.
AssistantConversation withFeedback(AssistantConversation copy, qsizetype index, AssistantMessageFeedback feedback)
{
    copy.messages[index].feedback = feedback;
    return copy;
}

TEST(ConversationMerge, OneCopyContinuingTheOtherMergesIntoTheLongerWhicheverIsNewer)
{
    struct Case {
        const char* name;
        QList<AssistantStoredMessage> local;
        QList<AssistantStoredMessage> remote;
        int localMinute;
        int remoteMinute;
        const char* messages;
        int updatedMinute;
    };
    // The first row separates the two choices: the messages come from the remote copy because it
    // is longer, the time from the local one because 9 is later than 5. In the last row the empty
    // remote copy is dropped together with its minute 9, leaving 3.
    const QList<Case> cases {
        { "remote longer, local newer", scripted({ 'A', 'B' }), scripted({ 'A', 'B', 'C' }), 9, 5, "ABC", 9 },
        { "remote longer, remote newer", scripted({ 'A', 'B' }), scripted({ 'A', 'B', 'C' }), 5, 9, "ABC", 9 },
        { "local longer, remote newer", scripted({ 'A', 'B', 'C', 'D' }), scripted({ 'A' }), 5, 9, "ABCD", 9 },
        { "same messages, equal times", scripted({ 'A', 'B' }), scripted({ 'A', 'B' }), 7, 7, "AB", 7 },
        { "one side empty of messages is no conversation", scripted({ 'A' }), {}, 3, 9, "A", 3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<AssistantConversation> merged
            = mergeConversationSnapshots({ conversation(kId, minute(c.localMinute), c.local) },
                { conversation(kId, minute(c.remoteMinute), c.remote) });
        ASSERT_EQ(merged.size(), 1);
        EXPECT_EQ(merged[0].id, kId);
        EXPECT_EQ(contentsOf(merged[0].messages), QString::fromLatin1(c.messages));
        EXPECT_EQ(merged[0].updatedAt, minute(c.updatedMinute));
        EXPECT_FALSE(merged[0].branchedFromMessageIndex.has_value());
    }
}

TEST(ConversationMerge, FeedbackOfTheSharedMessagesComesFromTheNewerCopy)
{
    using enum AssistantMessageFeedback;
    const AssistantConversation base = conversation(kId, minute(5), scripted({ 'A', 'B', 'C', 'D' }));
    struct Case {
        const char* name;
        int localMinute;
        int remoteMinute;
        std::optional<AssistantMessageFeedback> expected;
    };
    // Local gave "down" to B; the remote copy says "up" and goes on to C and D.
    for (const Case& c : QList<Case> { { "local newer", 9, 5, down }, { "remote newer", 5, 9, up },
             { "equal times go to the remote copy", 7, 7, up } }) {
        SCOPED_TRACE(c.name);
        AssistantConversation local
            = withFeedback(conversation(kId, minute(c.localMinute), scripted({ 'A', 'B' })), 1, down);
        AssistantConversation remote = withFeedback(base, 1, up);
        remote.updatedAt = minute(c.remoteMinute);
        const QList<AssistantConversation> merged = mergeConversationSnapshots({ local }, { remote });
        // One result although B's feedback differs: feedback plays no part in deciding whether two
        // copies have diverged.
        ASSERT_EQ(merged.size(), 1);
        EXPECT_EQ(contentsOf(merged[0].messages), QStringLiteral("ABCD"));
        EXPECT_EQ(merged[0].messages[1].feedback, c.expected);
    }
    // The newer copy's missing feedback clears the other's.
    const AssistantConversation local = conversation(kId, minute(9), scripted({ 'A', 'B', 'C' }));
    // Base is at minute 5 and local at 9, so the older copy still supplies D while its "up" is
    // lost.
    const QList<AssistantConversation> merged = mergeConversationSnapshots({ local }, { withFeedback(base, 1, up) });
    EXPECT_EQ(merged[0].messages[1].feedback, std::nullopt);
    EXPECT_EQ(contentsOf(merged[0].messages), QStringLiteral("ABCD"));
}

TEST(ConversationMerge, DivergedCopiesKeepTheNewerAndAStableBranchOfTheOlder)
{
    const AssistantConversation local
        = conversation(kId, minute(9), scripted({ 'A', 'B', 'D' }), QStringLiteral("本地"));
    AssistantConversation remote = conversation(kId, minute(5), scripted({ 'A', 'B', 'C' }), QStringLiteral("远端"));
    const QList<AssistantConversation> merged = mergeConversationSnapshots({ local }, { remote });

    ASSERT_EQ(merged.size(), 2);
    EXPECT_EQ(merged[0], local);
    const AssistantConversation& copy = merged[1];
    EXPECT_EQ(copy.id, divergentConversationId(remote));
    EXPECT_TRUE(copy.id.startsWith(kId + QStringLiteral(".sync-")));
    EXPECT_EQ(copy.id.size(), kId.size() + 6 + 12);
    EXPECT_EQ(copy.title, QStringLiteral("远端"));
    EXPECT_EQ(contentsOf(copy.messages), QStringLiteral("ABC"));
    EXPECT_EQ(copy.updatedAt, minute(5));
    // Neither copy had a group, so the id they share becomes the group's id.
    EXPECT_EQ(copy.branchGroupId, kId);
    // A and B agree at 0 and 1; the copies first differ at index 2, D against C.
    EXPECT_EQ(copy.branchedFromMessageIndex, 2);

    // The same divergence merged again (the branch now travels too) replaces the copy.
    const QList<AssistantConversation> again = mergeConversationSnapshots(merged, { remote });
    EXPECT_EQ(idsOf(again), idsOf(merged));
    EXPECT_EQ(mergeConversationSnapshots({ local }, { remote }), merged);

    // Equal times: the remote copy is the newer one and the local copy becomes the branch.
    AssistantConversation tied = local;
    tied.updatedAt = remote.updatedAt;
    const QList<AssistantConversation> tie = mergeConversationSnapshots({ tied }, { remote });
    ASSERT_EQ(tie.size(), 2);
    EXPECT_EQ(tie[0], remote);
    // The id is derived from tied, not local, because the updated time is part of what is hashed.
    EXPECT_EQ(tie[1].id, divergentConversationId(tied));
    EXPECT_EQ(contentsOf(tie[1].messages), QStringLiteral("ABD"));

    // A branch joins its newer copy's group, and divergence at the first message is index 0.
    AssistantConversation grouped = conversation(kId, minute(9), scripted({ 'B' }));
    grouped.branchGroupId = QStringLiteral("local-1-root");
    const QList<AssistantConversation> fromStart = mergeConversationSnapshots({ grouped }, { remote });
    ASSERT_EQ(fromStart.size(), 2);
    EXPECT_EQ(fromStart[1].branchGroupId, QStringLiteral("local-1-root"));
    // Index 0 is a real value and differs from an unset optional, which marks a conversation that
    // is no branch.
    EXPECT_EQ(fromStart[1].branchedFromMessageIndex, 0);
}

TEST(ConversationMerge, TheBranchIdIsTheDigestOfTheOlderCopysCompactJson)
{
    // The 250 microseconds test the time format: whole milliseconds are written with three
    // decimals, as in 08:00:00.000Z, and this finer time with six.
    AssistantConversation older = conversation(QStringLiteral("local-1"), at("2026-03-01T08:05:00.000250Z"),
        { scripted('A'), scripted('B'), message("周三交作业", 2) });
    older.messages[1].feedback = AssistantMessageFeedback::up;
    older.branchGroupId = QStringLiteral("local-0");
    // Key order, the absence of spaces and the unescaped Chinese text all enter the hash, so
    // changing any of them in the writer gives the same conversation a new branch id. Empty lists
    // are written out, while an unset feedback or branch index is left out.
    const QByteArray golden = QByteArrayLiteral(
        R"({"id":"local-1","title":"课程安排","created_at":"2026-03-01T08:00:00.000Z",)"
        R"("updated_at":"2026-03-01T08:05:00.000250Z","messages":[)"
        R"({"role":"user","content":"A","created_at":"2026-03-01T08:00:00.000Z","actions":[],"suggestions":[]},)"
        R"({"role":"assistant","content":"B","created_at":"2026-03-01T08:01:00.000Z","actions":[],"suggestions":[],)"
        R"("feedback":"up"},)"
        R"({"role":"user","content":"周三交作业","created_at":"2026-03-01T08:02:00.000Z","actions":[],"suggestions":[]}],)"
        R"("branch_group_id":"local-0"})");
    const QString digest
        = QString::fromLatin1(QCryptographicHash::hash(golden, QCryptographicHash::Sha256).toHex().left(12));
    EXPECT_EQ(divergentConversationId(older), QStringLiteral("local-1.sync-") + digest);

    AssistantConversation newer = older;
    newer.updatedAt = at("2026-03-01T09:00:00Z");
    newer.messages[2].content = QStringLiteral("周四交作业");
    // The id has to come from the older copy as it was received: the branch index of 2 that the
    // merge adds is not in the hashed text.
    const QList<AssistantConversation> merged = mergeConversationSnapshots({ newer }, { older });
    ASSERT_EQ(merged.size(), 2);
    EXPECT_EQ(merged[1].id, QStringLiteral("local-1.sync-") + digest);
}

TEST(ConversationMerge, ListsUniteByIdNewestFirstWithoutEmptyOnesAndAtMost36)
{
    // The two conversations without messages have the latest times, 50 and 60, and would head the
    // list if they were kept. The shared one counts with its later time, 8.
    const QList<AssistantConversation> merged
        = mergeConversationSnapshots({ conversation(QStringLiteral("only-local"), minute(4), scripted({ 'A' })),
                                         conversation(QStringLiteral("empty-local"), minute(50), {}),
                                         conversation(QStringLiteral("both"), minute(8), scripted({ 'A', 'B' })) },
            { conversation(QStringLiteral("only-remote"), minute(6), scripted({ 'A' })),
                conversation(QStringLiteral("empty-remote"), minute(60), {}),
                conversation(QStringLiteral("both"), minute(2), scripted({ 'A' })) });
    EXPECT_EQ(idsOf(merged),
        QStringList({ QStringLiteral("both"), QStringLiteral("only-remote"), QStringLiteral("only-local") }));

    QList<AssistantConversation> local;
    QList<AssistantConversation> remote;
    // Local conversations take the even minutes and remote ones the odd, 0 to 59 together.
    for (int i = 0; i < 30; ++i) {
        local.append(conversation(QStringLiteral("local-%1").arg(i), minute(2 * i), scripted({ 'A' })));
        remote.append(conversation(QStringLiteral("remote-%1").arg(i), minute(2 * i + 1), scripted({ 'A' })));
    }
    const QList<AssistantConversation> capped = mergeConversationSnapshots(local, remote);
    ASSERT_EQ(capped.size(), 36);
    // The newest 36 of 60 are minutes 24 to 59: remote-29 is at 2 * 29 + 1 = 59 and local-12 at 2
    // * 12 = 24. The limit therefore applies to the sorted union, not to either list.
    EXPECT_EQ(capped.first().id, QStringLiteral("remote-29"));
    EXPECT_EQ(capped.last().id, QStringLiteral("local-12"));
}

} // namespace
