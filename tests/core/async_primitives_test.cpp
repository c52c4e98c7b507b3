/*
 * Exercises the asynchronous helpers of the core library and a few basics of its JSON functions.
 * The coroutine tests use real sleeps of a few milliseconds, and test::await runs a task until it
 * gives its value or throws. Order and single execution are shown by side effects, such as a start
 * counter or a log of steps, because the returned values alone would not reveal a second run or an
 * overlap.
 */
#include "core/clock.h"
#include "core/exceptions.h"
#include "core/json.h"
#include "core/liveness.h"
#include "core/periodic_timer.h"
#include "core/shared_task.h"
#include "core/write_chain.h"

#include <QCoroTask>
#include <QCoroTimer>

#include "support/async_test.h"

#include <gtest/gtest.h>

#include <vector>

using namespace orvu;
using namespace std::chrono_literals;

namespace {

// Counts its start before the first suspension, so a second run of the body would show even though
// the value is the same. The counter must outlive the task.
QCoro::Task<int> slowValue(int* starts, int value)
{
    ++*starts;
    co_await QCoro::sleepFor(5ms);
    co_return value;
}

// Sleeps before it throws, so the error comes out of a resumed coroutine and not out of the call
// that creates the task.
QCoro::Task<int> failing()
{
    co_await QCoro::sleepFor(1ms);
    throw FormatException(QStringLiteral("坏了"));
}

} // namespace

TEST(SharedTask, EveryAwaiterGetsTheOneResult)
{
    int starts = 0;
    SharedTask<int> shared(slowValue(&starts, 7));
    // Both are requested before the event loop can finish the 5 ms sleep, so they wait on one
    // unfinished task.
    auto a = shared.get();
    auto b = shared.get();
    EXPECT_EQ(orvu::test::await(std::move(a)), 7);
    EXPECT_EQ(orvu::test::await(std::move(b)), 7);
    // Awaiting after completion returns at once with the same value.
    EXPECT_EQ(orvu::test::await(shared.get()), 7);
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(shared.isDone());
}

TEST(SharedTask, ErrorsReachEveryAwaiter)
{
    SharedTask<int> shared(failing());
    auto a = shared.get();
    auto b = shared.get();
    EXPECT_THROW(orvu::test::await(std::move(a)), FormatException);
    EXPECT_THROW(orvu::test::await(std::move(b)), FormatException);
}

TEST(WriteChain, RunsWritesInOrderWhateverTheOutcome)
{
    WriteChain chain;
    std::vector<int> order;
    // Logs id * 10 at the start and id * 10 + 1 at the end, so overlapping writes would give
    // something like 10, 20, 21, 11. The inner lambda is a coroutine that reads its captures after
    // the sleep, so its closure has to stay alive until the write ends.
    auto write = [&order](int id, std::chrono::milliseconds wait, bool fail) {
        return [&order, id, wait, fail]() -> QCoro::Task<int> {
            order.push_back(id * 10);
            co_await QCoro::sleepFor(wait);
            order.push_back(id * 10 + 1);
            if (fail) {
                throw FormatException(QStringLiteral("x"));
            }
            co_return id;
        };
    };
    // The first write is the slowest and also fails. Run side by side, the third would finish
    // before it, and a chain that stopped on errors would never reach the third.
    auto first = chain.enqueue(write(1, 10ms, true));
    auto second = chain.enqueue(write(2, 1ms, false));
    auto third = chain.enqueue(write(3, 0ms, false));
    EXPECT_EQ(orvu::test::await(std::move(third)), 3);
    EXPECT_EQ(orvu::test::await(std::move(second)), 2);
    EXPECT_THROW(orvu::test::await(std::move(first)), FormatException);
    EXPECT_EQ(order, (std::vector<int> { 10, 11, 20, 21, 30, 31 }));
}

TEST(Liveness, TokensDieWithTheOwnerOrOnKill)
{
    LivenessToken token;
    {
        Liveness owner;
        // Stored outside the block, so it can still be asked after the owner's destructor has run.
        token = owner.token();
        EXPECT_TRUE(token.alive());
    }
    EXPECT_FALSE(token.alive());
    Liveness owner;
    auto second = owner.token();
    // This owner is still in scope, so it is kill alone that ends the token.
    owner.kill();
    EXPECT_FALSE(second.alive());
    EXPECT_FALSE(LivenessToken().alive());
}

TEST(Clock, FixedClockAndRealDelay)
{
    FixedClock clock(Instant::fromUnixSeconds(100));
    clock.advance(1500ms);
    // 100 s is 100000 ms, and the 1500 ms step brings it to 101500.
    EXPECT_EQ(clock.now().millisecondsSinceEpoch(), 101500);
    const Instant before = Instant::now();
    orvu::test::await(Delay::real()->wait(20ms));
    // Counted in microseconds: 19 ms, one less than the wait, leaves room for a timer that fires
    // slightly early.
    EXPECT_GE((Instant::now() - before).count(), 19000);
}

TEST(PeriodicTimer, ATickMayStopOrRestartItsOwnTimer)
{
    // The captured text is long enough to live on the heap, so a tick that outlives its own
    // function object reads freed memory.
    const std::string label(64, 'x');
    std::unique_ptr<PeriodicTimer> timer = makeEventLoopTimer();
    QStringList seen;
    // The tick reads label after stop and then starts the timer again from inside itself. The two
    // callbacks keep 2 and 3 letters, so the list tells which of them ran.
    timer->start(1ms, [&, label] {
        timer->stop();
        seen << QString::fromStdString(label).left(2);
        if (seen.size() == 1) {
            timer->start(1ms, [&, label] {
                timer->stop();
                seen << QString::fromStdString(label).left(3);
            });
        }
    });
    EXPECT_TRUE(orvu::test::waitUntil([&] { return seen.size() == 2; }));
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(seen, (QStringList { QStringLiteral("xx"), QStringLiteral("xxx") }));
}

TEST(Json, KeepsKeyOrderAndDecimals)
{
    // A sorted object would put a before b, and a number reduced to its value would print 12.0 as
    // 12.
    const Json value = parseJson(R"({"b":1,"a":12.0,"c":"中"})");
    EXPECT_EQ(dumpJson(value), QByteArray(R"({"b":1,"a":12.0,"c":"中"})"));
    EXPECT_THROW((void)parseJson("{", QStringLiteral("坏的 JSON")), FormatException);
    EXPECT_FALSE(tryParseJson("nope").has_value());
    EXPECT_EQ(jsonStringOr(value, "c"), QStringLiteral("中"));
    // b holds a number, so asking for a string gives the fallback and not the text 1.
    EXPECT_EQ(jsonStringOr(value, "b", QStringLiteral("none")), QStringLiteral("none"));
}
