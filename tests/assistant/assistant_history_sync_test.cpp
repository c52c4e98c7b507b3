/*
 * Runs the upload and the first synchronisation of conversation histories against a scripted
 * service that records its calls. The fixture holds that service, a flag answering whether the
 * caller is still current, and a sink that collects reported versions. The tests compare the order
 * of operations, the version each save was made against and the list handed back. Hooks on the
 * service change its version or the flag in the middle of a call, which is how conflicts and
 * sign-outs are staged.
 */
#include "state/assistant/assistant_history_sync.h"
#include "state/assistant/assistant_sync_merge.h"

#include "assistant/assistant_sync_fixtures.h"
#include "assistant/scripted_snapshot_service.h"
#include "support/async_test.h"
#include "support/error_message.h"

#include <gtest/gtest.h>

using namespace orvu;
using namespace orvu::test;

namespace {

const QString kOwner = QStringLiteral("alice@campus.test");

// Reduces the recorded calls to their names in call order, so one comparison shows both the
// sequence and that no extra request was sent.
QStringList operations(const ScriptedSnapshotService& service)
{
    QStringList names;
    for (const auto& call : service.calls) {
        names.append(call.operation);
    }
    return names;
}

class SnapshotSyncTest : public ::testing::Test {
protected:
    // The callable reads stillCurrent through this whenever it is asked, so a hook can flip the
    // flag during a call and the next check sees it.
    AssistantOperationActive active()
    {
        return [this] { return stillCurrent; };
    }
    AssistantSyncVersionSink versionSink()
    {
        return [this](qint64 version) { versions.append(version); };
    }

    ScriptedSnapshotService service;
    bool stillCurrent = true;
    QList<qint64> versions;

    // shared and longer have the same id, longer being later and one message ahead, so merging the
    // two gives longer. empty has the latest time but no messages, which shows that being recent
    // does not bring a conversation into a result.
    const AssistantConversation shared = conversation(QStringLiteral("c-1"), minute(5), scripted({ 'A', 'B' }));
    const AssistantConversation longer = conversation(QStringLiteral("c-1"), minute(9), scripted({ 'A', 'B', 'C' }));
    const AssistantConversation other = conversation(QStringLiteral("c-2"), minute(7), scripted({ 'A' }));
    const AssistantConversation empty = conversation(QStringLiteral("c-empty"), minute(20), {});
};

TEST_F(SnapshotSyncTest, AnUploadWithoutConflictSavesAgainstTheKnownVersion)
{
    service.history.version = 4;
    // The service holds version 4 and the caller names 4, so the first save succeeds and yields 5.
    // merged stays unset because the caller's list was stored as it was.
    const auto upload = await(saveSynchronizedHistory(service, kOwner, { shared }, 4, active()));
    ASSERT_TRUE(upload.has_value());
    EXPECT_EQ(upload->version, 5);
    EXPECT_FALSE(upload->merged.has_value());
    EXPECT_EQ(operations(service), QStringList { QStringLiteral("saveHistory") });
    EXPECT_EQ(service.calls[0].username, kOwner);
    EXPECT_EQ(service.calls[0].list, assistantConversationListText({ shared }));
}

TEST_F(SnapshotSyncTest, AConflictLoadsMergesAndSavesAgainstTheLoadedVersion)
{
    // The caller names version 2 while the service holds 7: the first save conflicts, 7 is loaded,
    // and the merge is saved against 7 and becomes 8. longer replaces shared and the conversation
    // without messages drops out.
    service.history = { 7, { longer, empty } };
    const auto upload = await(saveSynchronizedHistory(service, kOwner, { shared, other }, 2, active()));
    ASSERT_TRUE(upload.has_value());
    EXPECT_EQ(operations(service),
        (QStringList { QStringLiteral("saveHistory"), QStringLiteral("loadHistory"), QStringLiteral("saveHistory") }));
    EXPECT_EQ(service.calls[2].expectedVersion, 7);
    EXPECT_EQ(upload->version, 8);
    const QList<AssistantConversation> expected { longer, other };
    EXPECT_EQ(upload->merged, expected);
    EXPECT_EQ(service.calls[2].list, assistantConversationListText(expected));

    // Another device writes again between the load and the save: the upload fails with the conflict.
    service.calls.clear();
    int saves = 0;
    service.onCall = [&](const QString& operation) {
        // The count reaches 2 at the save after the load; raising the version there makes the one
        // just loaded stale. The two recorded saves show that there is no third attempt.
        if (operation == QLatin1String("saveHistory") && ++saves == 2) {
            ++service.history.version;
        }
    };
    const QString error
        = errorMessageOf([&] { (void)await(saveSynchronizedHistory(service, kOwner, { shared }, 1, active())); });
    EXPECT_EQ(error, QStringLiteral("Mirel对话已在另一台设备更新，正在合并最新内容。"));
    EXPECT_EQ(service.callsOf(QStringLiteral("saveHistory")).size(), 2);

    // A caller that stopped being current during the load sends no merge.
    service.calls.clear();
    service.onCall = [this](const QString& operation) {
        if (operation == QLatin1String("loadHistory")) {
            stillCurrent = false;
        }
    };
    // Version 1 is again behind the service, so the first save conflicts and leads to the load.
    // The lost caller gets nullopt, not an error.
    const auto dropped = await(saveSynchronizedHistory(service, kOwner, { shared }, 1, active()));
    EXPECT_FALSE(dropped.has_value());
    EXPECT_EQ(operations(service), (QStringList { QStringLiteral("saveHistory"), QStringLiteral("loadHistory") }));
}

TEST_F(SnapshotSyncTest, FirstHistorySynchronisation)
{
    struct Case {
        const char* name;
        AssistantHistorySnapshot remote;
        QList<AssistantConversation> local;
        QStringList operations;
        qint64 savedAgainst; // -1: no save
        std::optional<QList<AssistantConversation>> result;
        QList<qint64> versions;
    };
    const QStringList loadOnly { QStringLiteral("loadHistory") };
    const QStringList loadAndSave { QStringLiteral("loadHistory"), QStringLiteral("saveHistory") };
    const QList<Case> cases {
        { "an empty backend receives the local conversations and the list stays", { 0, {} }, { empty, shared },
            loadAndSave, 0, std::nullopt, { 1 } },
        { "nothing local takes the backend's list without an upload", { 5, { other, empty } }, { empty }, loadOnly, -1,
            QList<AssistantConversation> { other }, { 5 } },
        { "the same texts cause no upload", { 5, { shared } }, { shared }, loadOnly, -1,
            QList<AssistantConversation> { shared }, { 5 } },
        { "a merge that differs is uploaded against the loaded version", { 5, { longer } }, { shared, other },
            loadAndSave, 5, QList<AssistantConversation> { longer, other }, { 5, 6 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture is shared by the cases, so calls and versions have to be emptied before each
        // one.
        service.calls.clear();
        service.history = c.remote;
        versions.clear();
        const auto result = await(synchronizeHistorySnapshots(service, kOwner, c.local, active(), versionSink()));
        EXPECT_EQ(operations(service), c.operations);
        // When something was saved, that save is the last call. Without a result the upload must
        // equal the local list minus conversations without messages; in the first case that is
        // shared alone.
        if (c.savedAgainst >= 0) {
            EXPECT_EQ(service.calls.last().expectedVersion, c.savedAgainst);
            EXPECT_EQ(service.calls.last().list,
                assistantConversationListText(c.result.value_or(conversationsWithMessages(c.local))));
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(versions, c.versions);
    }
}

TEST_F(SnapshotSyncTest, FirstHistorySynchronisationStopsWhenTheCallerIsNoLongerCurrent)
{
    service.history = { 5, { longer } };
    service.onCall = [this](const QString& operation) {
        if (operation == QLatin1String("loadHistory")) {
            stillCurrent = false;
        }
    };
    // The flag drops during the load, so the loaded version does not reach the sink and no merge
    // is sent.
    EXPECT_EQ(await(synchronizeHistorySnapshots(service, kOwner, { shared }, active(), versionSink())), std::nullopt);
    EXPECT_EQ(operations(service), QStringList { QStringLiteral("loadHistory") });
    EXPECT_TRUE(versions.isEmpty());

    // Signed out while the merge was being uploaded: the list stays, the new version is not taken.
    service.calls.clear();
    stillCurrent = true;
    service.onCall = [this](const QString& operation) {
        if (operation == QLatin1String("saveHistory")) {
            stillCurrent = false;
        }
    };
    // The loaded version 5 is reported while the caller is still current. The save then clears the
    // flag, so version 6 is not reported and the merged list is withheld.
    EXPECT_EQ(
        await(synchronizeHistorySnapshots(service, kOwner, { shared, other }, active(), versionSink())), std::nullopt);
    EXPECT_EQ(versions, QList<qint64> { 5 });
}

} // namespace
