/*
 * Checks how a local memory list and the one held by a scripted service are merged, bounded and
 * exchanged. The plain tests call the merge, bounding and text-cutting functions directly, while
 * the fixture tests await the save and first-synchronisation calls against the service. The
 * fixture gives those calls two callbacks: one tells whether the caller is still current, the
 * other records the versions reported back. Both read or write fixture members, so a test can
 * change the outcome while a call is under way and inspect the trace afterwards.
 */
#include "state/assistant/assistant_memory_sync.h"

#include "assistant/assistant_sync_fixtures.h"
#include "assistant/scripted_snapshot_service.h"
#include "support/async_test.h"
#include "support/error_message.h"

#include <gtest/gtest.h>

using namespace orvu;
using namespace orvu::test;

namespace {

const QString kOwner = QStringLiteral("alice@campus.test");

class MemorySyncTest : public ::testing::Test {
protected:
    // The lambda captures the fixture and reads the flag each time it is asked, so a test can flip
    // stillCurrent after handing the callback over.
    AssistantOperationActive active()
    {
        return [this] { return stillCurrent; };
    }
    // Appends in order of arrival, which lets a test compare the whole sequence of reported
    // versions and not just the last one.
    AssistantSyncVersionSink versionSink()
    {
        return [this](qint64 version) { versions.append(version); };
    }

    ScriptedSnapshotService service;
    bool stillCurrent = true;
    QList<qint64> versions;
};

TEST(MemoryMerge, TheLaterChangeWinsAndATombstoneWinsATie)
{
    const QString id = QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7");
    struct Case {
        const char* name;
        AssistantMemoryEntry local;
        AssistantMemoryEntry remote;
        AssistantMemoryEntry expected;
    };
    // Both live entries share the id and minute 5 and differ in their text, so the expected entry
    // shows which side won the tie.
    const AssistantMemoryEntry localLive = memory(id, minute(5), QStringLiteral("本机"));
    const AssistantMemoryEntry remoteLive = memory(id, minute(5), QStringLiteral("远端"));
    const QList<Case> cases {
        { "equal times, both live: the remote stays", localLive, remoteLive, remoteLive },
        { "equal times, local tombstone", tombstone(id, minute(5)), remoteLive, tombstone(id, minute(5)) },
        { "equal times, remote tombstone", localLive, tombstone(id, minute(5)), tombstone(id, minute(5)) },
        { "later live edit beats an older tombstone", memory(id, minute(9)), tombstone(id, minute(5)),
            memory(id, minute(9)) },
        { "later tombstone beats an older edit", tombstone(id, minute(9)), remoteLive, tombstone(id, minute(9)) },
        { "later remote edit wins", localLive, memory(id, minute(7), QStringLiteral("新")),
            memory(id, minute(7), QStringLiteral("新")) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each side holds one entry with the same id, so the merge must also collapse the pair
        // into a single entry.
        EXPECT_EQ(mergeMemorySnapshots({ c.local }, { c.remote }), QList<AssistantMemoryEntry> { c.expected });
    }
}

TEST(MemoryMerge, BoundingKeeps50LiveThen50TombstonesNewestFirst)
{
    QList<AssistantMemoryEntry> entries;
    // Entries go in oldest first with the two kinds alternating, so the result can match only if
    // bounding both separates the kinds and reverses the order.
    for (int i = 0; i < 60; ++i) {
        entries.append(memory(QStringLiteral("live-%1").arg(i), minute(i)));
        entries.append(tombstone(QStringLiteral("gone-%1").arg(i), minute(i)));
    }
    const QList<AssistantMemoryEntry> bounded = boundedMemories(entries);
    // Each kind has its own cap of 50. Of minutes 0 to 59 the newest 50 are 59 down to 10, so live
    // entries fill indexes 0 to 49 and tombstones 50 to 99.
    ASSERT_EQ(bounded.size(), 100);
    EXPECT_EQ(bounded[0].id, QStringLiteral("live-59"));
    EXPECT_EQ(bounded[49].id, QStringLiteral("live-10"));
    EXPECT_EQ(bounded[50].id, QStringLiteral("gone-59"));
    EXPECT_EQ(bounded[99].id, QStringLiteral("gone-10"));

    // A 51st tombstone pushes out the oldest one.
    QList<AssistantMemoryEntry> fifty;
    for (int i = 0; i < 50; ++i) {
        fifty.append(tombstone(QStringLiteral("gone-%1").arg(i), minute(i)));
    }
    fifty.prepend(tombstone(QStringLiteral("newest"), minute(100)));
    const QList<AssistantMemoryEntry> pushed = boundedMemories(fifty);
    ASSERT_EQ(pushed.size(), 50);
    EXPECT_EQ(pushed.first().id, QStringLiteral("newest"));
    EXPECT_FALSE(idsOf(pushed).contains(QStringLiteral("gone-0")));
}

TEST(MemoryText, CutTo1000UnitsWithoutSplittingACharacter)
{
    EXPECT_EQ(assistantMemoryText(QString(1200, QLatin1Char('x'))).size(), 1000);
    EXPECT_EQ(assistantMemoryText(QStringLiteral("短")), QStringLiteral("短"));
    // U+1F600 is two units: a cut between them would leave half a character.
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    // The 999 letters leave room for one unit, but the emoji needs units 1000 and 1001. It is
    // dropped whole and the result is 999 long. With 998 letters it takes units 999 and 1000 and
    // just fits.
    const QString text = QString(999, QLatin1Char('x')) + emoji + QStringLiteral("tail");
    EXPECT_EQ(assistantMemoryText(text), QString(999, QLatin1Char('x')));
    EXPECT_EQ(assistantMemoryText(QString(998, QLatin1Char('x')) + emoji + QStringLiteral("tail")).right(2), emoji);
}

TEST_F(MemorySyncTest, MemoryUploadsResolveConflictsTheSameWay)
{
    const AssistantMemoryEntry mine = memory(QStringLiteral("m-1"), minute(3));
    const AssistantMemoryEntry deletedThere = tombstone(QStringLiteral("m-1"), minute(3));
    const AssistantMemoryEntry theirs = memory(QStringLiteral("m-2"), minute(4));
    // The service is at version 3 while the call passes 1. The save must expect 3, the version the
    // service holds, or it would not match the list that was merged. The tie at minute 3 goes to
    // the tombstone.
    service.memories = { 3, { deletedThere, theirs } };
    const auto upload = await(saveSynchronizedMemories(service, kOwner, { mine }, 1, active()));
    ASSERT_TRUE(upload.has_value());
    EXPECT_EQ(service.calls.last().expectedVersion, 3);
    EXPECT_EQ(upload->version, 4);
    EXPECT_EQ(upload->merged, (QList<AssistantMemoryEntry> { theirs, deletedThere }));

    // A failed save has to reach the caller with its own message and not be turned into an empty
    // result.
    service.failures[QStringLiteral("saveMemories")].append(
        std::make_exception_ptr(AiAssistantNetworkException(QStringLiteral("网络不可用"))));
    EXPECT_EQ(errorMessageOf([&] { (void)await(saveSynchronizedMemories(service, kOwner, { mine }, 4, active())); }),
        QStringLiteral("网络不可用"));
}

TEST_F(MemorySyncTest, FirstMemorySynchronisation)
{
    const AssistantMemoryEntry a = memory(QStringLiteral("m-a"), minute(2));
    const AssistantMemoryEntry b = memory(QStringLiteral("m-b"), minute(6));
    const AssistantMemoryEntry aDeleted = tombstone(QStringLiteral("m-a"), minute(8));
    struct Case {
        const char* name;
        AssistantMemorySnapshot remote;
        QList<AssistantMemoryEntry> local;
        bool uploads;
        QList<AssistantMemoryEntry> result;
        // Versions reported to the sink in order: the one read, then the one the upload produced.
        // An upload onto version 3 gives 3 and 4; without an upload 3 stands alone.
        QList<qint64> versions;
    };
    // Expected lists put live entries before tombstones, so b at minute 6 precedes aDeleted at
    // minute 8. A remote list in another order counts as equal once bounded, which avoids an
    // upload that would only reorder it.
    const QList<Case> cases {
        { "an empty backend receives the merge, even of nothing", { 0, {} }, {}, true, {}, { 0, 1 } },
        { "an empty backend receives the local list", { 0, {} }, { a }, true, { a }, { 0, 1 } },
        { "the same list after bounding causes no upload", { 3, { a, b } }, { b, a }, false, { b, a }, { 3 } },
        { "a newer local tombstone is uploaded", { 3, { a, b } }, { aDeleted }, true, { b, aDeleted }, { 3, 4 } },
        { "a remote list merely out of order is not uploaded again", { 3, { aDeleted, b } }, {}, false, { b, aDeleted },
            { 3 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The service and the version list are shared by the cases, so both are reset to keep the
        // counts below about one case.
        service.calls.clear();
        service.memories = c.remote;
        versions.clear();
        const auto result = await(synchronizeMemorySnapshots(service, kOwner, c.local, active(), versionSink()));
        EXPECT_EQ(service.callsOf(QStringLiteral("saveMemories")).size(), c.uploads ? 1 : 0);
        if (c.uploads) {
            // The upload must be the last call made, and it must expect the version that was read
            // at the start.
            EXPECT_EQ(service.calls.last().expectedVersion, c.remote.version);
            EXPECT_EQ(service.calls.last().list, assistantMemoryListText(c.result));
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(versions, c.versions);
    }
}

TEST_F(MemorySyncTest, FirstSynchronisationStopsWhenTheCallerIsNoLongerCurrent)
{
    // The flag drops during the first service call, as if the user left while the load was
    // running. The local entry would otherwise be uploaded, so a single call and no reported
    // version show that the work stopped there.
    service.onCall = [this](const QString&) { stillCurrent = false; };
    EXPECT_EQ(await(synchronizeMemorySnapshots(
                  service, kOwner, { memory(QStringLiteral("m"), minute(1)) }, active(), versionSink())),
        std::nullopt);
    EXPECT_EQ(service.calls.size(), 1);
    EXPECT_TRUE(versions.isEmpty());
}

} // namespace
