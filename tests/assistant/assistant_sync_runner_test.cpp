/*
 * Drives a sync runner through uploads and back-off waits that end only when a test says so. A
 * snapshot given to enqueue reaches the host's upload, which parks on a Completer; finishUpload
 * ends it, and the outcome comes back through the succeeded or failed hook. After a failure the
 * runner parks in the HoldingDelay until releaseWait. The hooks read the host's owner, generation
 * and disposed flag live, so a test can change these between two steps and see what the runner
 * still does.
 */
#include "state/assistant/assistant_sync_runner.h"

#include "core/completer.h"
#include "services/assistant/ai_assistant_exceptions.h"

#include "support/async_test.h"
#include "support/holding_delay.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace orvu;
using namespace orvu::test;
using namespace std::chrono_literals;

namespace {

using Snapshot = QStringList;

// The controller side of one kind: owner, generation, failure count and banner, with uploads that
// each wait for the test to let them succeed or fail.
class RunnerHost {
public:
    RunnerHost()
        : runner(std::make_unique<AssistantSyncRunner<Snapshot>>(hooks()))
    {
    }

    AssistantSyncRunnerHooks<Snapshot> hooks()
    {
        AssistantSyncRunnerHooks<Snapshot> hooks;
        // An upload or wait can outlive the sign-in it began under, so this check needs both owner
        // and generation; bumping the generation alone makes it false for the same owner.
        hooks.isCurrent = [this](const QString& o, qint64 g) { return !disposed && o == owner && g == generation; };
        hooks.isCurrentOwner = [this](const QString& o) { return !disposed && o == owner; };
        hooks.generation = [this] { return generation; };
        hooks.upload = [this](QString o, Snapshot snapshot) { return upload(std::move(o), std::move(snapshot)); };
        hooks.succeeded = [this] {
            failures = 0;
            ++successes;
        };
        // The returned count already includes this failure and goes with the length of the next
        // wait: 1 gives 2s, 2 gives 5s, and 5 to 7 give 300s. The succeeded hook sets it back to
        // 0, so the first failure after a success returns 1 again.
        hooks.failed = [this](const std::exception_ptr& error) {
            banner = assistantSyncFailureText(QStringLiteral("同步失败"), error);
            return ++failures;
        };
        hooks.runnerChanged = [this] { ++runnerChanges; };
        hooks.delay = delay;
        return hooks;
    }

    // The snapshot is recorded before the first suspension, so a test sees a started upload right
    // after enqueue. Both parameters are taken by value and so live in the coroutine frame; a
    // reference could dangle across the co_await.
    QCoro::Task<> upload(QString o, Snapshot snapshot)
    {
        uploads.append(snapshot);
        uploadOwners.append(o);
        Completer<bool> outcome;
        // The list keeps a copy that completes the same future awaited below, so finishUpload can
        // end this upload from outside the coroutine.
        held.append(outcome);
        const bool succeeds = co_await outcome.future();
        if (!succeeds) {
            throw AiAssistantNetworkException(QStringLiteral("网络不可用"));
        }
    }

    // Ends the oldest held upload and lets the runner go on to its next step.
    void finishUpload(bool succeeds)
    {
        ASSERT_FALSE(held.isEmpty());
        held.takeFirst().complete(succeeds);
        spin(5ms);
    }
    void releaseWait()
    {
        ASSERT_TRUE(delay->releaseNext());
        spin(5ms);
    }

    QString owner = QStringLiteral("alice");
    qint64 generation = 1;
    bool disposed = false;
    int failures = 0;
    int successes = 0;
    int runnerChanges = 0;
    QString banner;
    QList<Snapshot> uploads;
    QStringList uploadOwners;
    QList<Completer<bool>> held;
    std::shared_ptr<HoldingDelay> delay = std::make_shared<HoldingDelay>();
    // Must stay below delay: members are initialised in declaration order, and hooks() reads delay
    // while the runner is being built. The hooks capture this, so a host must not be moved.
    std::unique_ptr<AssistantSyncRunner<Snapshot>> runner;
};

TEST(AssistantSyncRunner, ChangesDuringAnUploadCauseOneMoreUploadOfTheNewest)
{
    RunnerHost host;
    host.runner->enqueue(QStringLiteral("alice"), { QStringLiteral("1") });
    EXPECT_TRUE(host.runner->active());
    EXPECT_EQ(host.runnerChanges, 1);
    // None of these three starts an upload. Each replaces the waiting snapshot, so only 4 is sent
    // once the upload of 1 ends.
    for (const char* change : { "2", "3", "4" }) {
        host.runner->enqueue(QStringLiteral("alice"), { QString::fromLatin1(change) });
    }
    EXPECT_EQ(host.uploads.size(), 1);
    EXPECT_TRUE(host.runner->busy());

    host.finishUpload(true);
    ASSERT_EQ(host.uploads.size(), 2);
    EXPECT_EQ(host.uploads[1], Snapshot { QStringLiteral("4") });
    host.finishUpload(true);
    EXPECT_EQ(host.uploads.size(), 2);
    EXPECT_FALSE(host.runner->busy());
    EXPECT_EQ(host.successes, 2);
    // One change when the runner starts and one when it goes idle; the second upload in between
    // adds none.
    EXPECT_EQ(host.runnerChanges, 2);

    // Idle again: the next change starts a new runner.
    host.runner->enqueue(QStringLiteral("alice"), { QStringLiteral("5") });
    EXPECT_EQ(host.uploads.size(), 3);
    EXPECT_EQ(host.runnerChanges, 3);
}

TEST(AssistantSyncRunner, FailuresBackOffWithoutLimitAndASuccessStartsTheCountAgain)
{
    RunnerHost host;
    host.runner->enqueue(QStringLiteral("alice"), { QStringLiteral("1") });
    // Each round fails one upload, which leaves one wait held, and releasing it starts the next
    // upload. Together with the first upload, seven rounds make eight.
    for (int attempt = 0; attempt < 7; ++attempt) {
        host.finishUpload(false);
        EXPECT_EQ(host.delay->held(), 1);
        host.releaseWait();
    }
    EXPECT_EQ(host.delay->waits, (QList<std::chrono::milliseconds> { 2s, 5s, 15s, 60s, 300s, 300s, 300s }));
    EXPECT_EQ(host.banner, QStringLiteral("同步失败：网络不可用"));
    EXPECT_EQ(host.failures, 7);
    // Every retry sends the snapshot that failed.
    EXPECT_EQ(host.uploads.size(), 8);
    EXPECT_EQ(host.uploads.last(), Snapshot { QStringLiteral("1") });

    host.finishUpload(true);
    EXPECT_EQ(host.failures, 0);
    EXPECT_FALSE(host.runner->busy());
    host.runner->enqueue(QStringLiteral("alice"), { QStringLiteral("2") });
    host.finishUpload(false);
    EXPECT_EQ(host.delay->waits.last(), 2s);
}

TEST(AssistantSyncRunner, AFailedSnapshotWaitsAgainOnlyWhenNothingNewerCame)
{
    RunnerHost host;
    host.runner->enqueue(QStringLiteral("alice"), { QStringLiteral("1") });
    host.runner->enqueue(QStringLiteral("alice"), { QStringLiteral("2") });
    // Snapshot 1 fails while 2 is waiting, so 1 is dropped rather than queued again. Snapshot 3
    // then replaces 2, which is never uploaded.
    host.finishUpload(false);
    EXPECT_EQ(host.runner->pending(), Snapshot { QStringLiteral("2") });
    // A change during the back-off replaces the waiting snapshot too.
    host.runner->enqueue(QStringLiteral("alice"), { QStringLiteral("3") });
    host.releaseWait();
    ASSERT_EQ(host.uploads.size(), 2);
    EXPECT_EQ(host.uploads[1], Snapshot { QStringLiteral("3") });
}

TEST(AssistantSyncRunner, AnOwnerOrGenerationChangeEndsTheRunnerAtItsNextCheck)
{
    struct Case {
        const char* name;
        bool duringWait;
        std::function<void(RunnerHost&)> change;
    };
    const QList<Case> cases {
        { "sign-out during a wait", true,
            [](RunnerHost& host) {
                host.owner = QString();
                ++host.generation;
                host.runner->reset();
            } },
        { "switched off during an upload", false, [](RunnerHost& host) { ++host.generation; } },
        { "disposed during a wait", true,
            [](RunnerHost& host) {
                host.disposed = true;
                ++host.generation;
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunnerHost host;
        host.runner->enqueue(QStringLiteral("alice"), { QStringLiteral("1") });
        if (c.duringWait) {
            host.finishUpload(false);
            c.change(host);
            host.releaseWait();
        } else {
            // With 2 waiting, a runner that missed the change would count the failure and park in
            // a new wait before sending 2. The checks below rule that out.
            host.runner->enqueue(QStringLiteral("alice"), { QStringLiteral("2") });
            c.change(host);
            const int failuresBefore = host.failures;
            host.finishUpload(false);
            // A result that arrives too late is not counted or shown.
            EXPECT_EQ(host.failures, failuresBefore);
        }
        EXPECT_EQ(host.uploads.size(), 1);
        EXPECT_EQ(host.delay->held(), 0);
    }

    // The next account starts from nothing while the old runner is still parked in its wait.
    RunnerHost host;
    host.runner->enqueue(QStringLiteral("alice"), { QStringLiteral("1") });
    host.finishUpload(false);
    host.owner = QStringLiteral("bob");
    ++host.generation;
    host.runner->reset();
    // A late change from the former owner is refused, so no runner starts for alice and the next
    // enqueue can start bob's.
    host.runner->enqueue(QStringLiteral("alice"), { QStringLiteral("stale") });
    EXPECT_FALSE(host.runner->busy());
    host.runner->enqueue(QStringLiteral("bob"), { QStringLiteral("b1") });
    EXPECT_EQ(host.uploadOwners.last(), QStringLiteral("bob"));
    // The old runner wakes while bob's upload is still held. It must end without sending anything
    // or disturbing bob's runner, which leaves two uploads in all: alice's 1 and bob's b1.
    host.releaseWait();
    host.finishUpload(true);
    EXPECT_EQ(host.uploads.size(), 2);
    EXPECT_FALSE(host.runner->busy());
}

TEST(AssistantSyncRunner, ARunnerGoneMidUploadTouchesNothing)
{
    RunnerHost host;
    host.runner->enqueue(QStringLiteral("alice"), { QStringLiteral("1") });
    // This resets the unique_ptr and destroys the runner, unlike runner->reset() in the test
    // above. The host outlives it, so the held upload coroutine can still resume and throw, with
    // no runner left to count the failure or start a wait.
    host.runner.reset();
    host.finishUpload(false);
    EXPECT_EQ(host.failures, 0);
    EXPECT_EQ(host.delay->held(), 0);
}

// The assistant's own exceptions add their message after a full-width colon. The runtime_error
// text, socket closed, is kept out, which leaves the bare kind.
TEST(AssistantSyncRunner, FailureTextsNameOnlyTheAssistantErrorsMessage)
{
    const QString kind = QStringLiteral("记忆已保存在本机，跨设备同步暂时失败，将自动重试");
    struct Case {
        std::exception_ptr error;
        QString expected;
    };
    const QList<Case> cases {
        { std::make_exception_ptr(
              AiAssistantMemoryConflictException(QStringLiteral("Mirel记忆已在另一台设备更新，正在合并最新内容。"))),
            kind + QStringLiteral("：Mirel记忆已在另一台设备更新，正在合并最新内容。") },
        { std::make_exception_ptr(AiAssistantNetworkException(QStringLiteral("网络不可用"))),
            kind + QStringLiteral("：网络不可用") },
        { std::make_exception_ptr(std::runtime_error("socket closed")), kind },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(assistantSyncFailureText(kind, c.error), c.expected);
    }
}

} // namespace
