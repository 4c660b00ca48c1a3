/*
 * Checks the task runtime from outside: plain, delayed and blocking tasks, what is logged when one
 * throws, and what shutdown and wait_idle do with work still pending. Tasks report through
 * atomics, latches or a log, and the tests wait for those with wait_for or wait_idle. Since tasks
 * hold references to locals of the test, a test must not end while one can still run.
 */
#include "runtime/runtime.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <latch>
#include <stdexcept>

#include "support/recording_log.h"
#include "support/sandbox.h"

namespace orv {
namespace {

using namespace std::chrono_literals;
using test::wait_for;

TEST(Runtime, RunsSpawnedTasksAndSurvivesThrowingOnes) {
  Runtime rt(2);
  std::atomic<int> ran{0};
  rt.spawn([] { throw std::runtime_error("boom"); });
  // An exception that left a worker thread would end the whole process, so reaching 100 shows that
  // it is caught.
  for (int i = 0; i < 100; ++i) rt.spawn([&] { ++ran; });
  EXPECT_TRUE(wait_for([&] { return ran == 100; }));
}

// Every way a task runs reports the exception it ended with: its type, never
// its message, which may quote an answer or a file.
TEST(Runtime, ReportsTheTypeOfEachExceptionATaskEndsWith) {
  auto log = std::make_shared<test::RecordingLog>();
  Runtime rt(2, log);
  rt.spawn([] { throw std::runtime_error("session sekret-4711"); });
  rt.spawn_after(1ms, [] { throw std::out_of_range("key sekret-4711"); });
  rt.spawn_blocking([] { throw 42; });
  rt.spawn([] {});
  rt.wait_idle();
  // The tasks may finish in any order, so the lines are sorted first; the empty task adds none.
  std::vector<std::string> lines = log->lines();
  std::sort(lines.begin(), lines.end());
  const std::string tail = "); the rest of its work was dropped";
  EXPECT_EQ(lines,
            (std::vector<std::string>{
                "error: a background task ended with an exception (int" + tail,
                "error: a background task ended with an exception (std::out_of_range" + tail,
                "error: a background task ended with an exception (std::runtime_error" + tail}));
}

TEST(Runtime, DelayedTaskNeverRunsEarly) {
  Runtime rt(1);
  std::atomic<bool> ran{false};
  auto start = std::chrono::steady_clock::now();
  std::atomic<std::chrono::steady_clock::time_point> when{};
  rt.spawn_after(100ms, [&] {
    // The time is stored before the flag, so whoever sees ran as true also reads a finished time.
    when = std::chrono::steady_clock::now();
    ran = true;
  });
  ASSERT_TRUE(wait_for([&] { return ran.load(); }));
  EXPECT_GE(when.load() - start, 100ms);
}

// Blocking work gets threads of its own: more tasks can block at once than
// the pool has workers, and the pool stays free for commands meanwhile.
TEST(Runtime, BlockingTasksDoNotStarveThePool) {
  Runtime rt(1);
  constexpr int kBlocking = 8;
  // If the tasks shared the single worker, the first would hold it in release.wait and this count
  // would never reach 0.
  std::latch all_started(kBlocking);
  std::latch release(1);
  for (int i = 0; i < kBlocking; ++i) {
    rt.spawn_blocking([&] {
      all_started.count_down();
      release.wait();
    });
  }
  std::atomic<bool> pool_ran{false};
  rt.spawn([&] { pool_ran = true; });
  EXPECT_TRUE(wait_for([&] { return all_started.try_wait(); }));
  EXPECT_TRUE(wait_for([&] { return pool_ran.load(); }));
  // The tasks wait on this latch, so calling wait_idle first would never return. Both latches are
  // destroyed before rt, so the tasks must be done with them by then.
  release.count_down();
  rt.wait_idle();
}

TEST(Runtime, ShutdownDropsPendingTimersWithoutWaitingForThem) {
  auto rt = std::make_unique<Runtime>(2);
  std::atomic<bool> ran{false};
  rt->spawn_after(std::chrono::hours(1), [&] { ran = true; });
  auto start = std::chrono::steady_clock::now();
  rt->shutdown();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
  // A task handed over after shutdown is dropped too; destroying the runtime before the check
  // leaves nothing that could still set ran.
  rt->spawn([&] { ran = true; });
  rt.reset();
  EXPECT_FALSE(ran);
}

TEST(Runtime, WaitIdleWaitsForTimersAndBlockingWork) {
  Runtime rt(2);
  std::atomic<int> done{0};
  rt.spawn_after(20ms, [&] { ++done; });
  rt.spawn_blocking([&] {
    std::this_thread::sleep_for(20ms);
    ++done;
  });
  rt.wait_idle();
  EXPECT_EQ(done, 2);
}

}  // namespace
}  // namespace orv
