// One running core per state folder: a second taker is refused while the
// first holds the lock, gets it once the first lets go (also while waiting),
// and a folder where no lock file can be made does not stop the core.
#include "runtime/instance_lock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/sandbox.h"

namespace orv {
namespace {

using namespace std::chrono_literals;
using Outcome = InstanceLock::Outcome;

class InstanceLockTest : public test::SandboxTest {};

TEST_F(InstanceLockTest, ASecondTakerIsRefusedUntilTheFirstLetsGo) {
  std::optional<InstanceLock> first = InstanceLock::take(paths.state_folder, 0ms);
  ASSERT_EQ(first->outcome(), Outcome::held) << first->problem();
  EXPECT_TRUE(sandbox.exists(".orvelle-downloader/instance.lock"));

  InstanceLock second = InstanceLock::take(paths.state_folder, 0ms);
  EXPECT_EQ(second.outcome(), Outcome::busy);
  EXPECT_NE(second.problem().find(paths.state_folder.string()), std::string::npos)
      << second.problem();

  // Moved, the lock stays held.
  InstanceLock moved = std::move(*first);
  first.reset();
  EXPECT_EQ(InstanceLock::take(paths.state_folder, 0ms).outcome(), Outcome::busy);

  { InstanceLock gone = std::move(moved); }
  EXPECT_EQ(InstanceLock::take(paths.state_folder, 0ms).outcome(), Outcome::held);
}

// A copy that is closing lets go while the new one waits: the new one starts.
TEST_F(InstanceLockTest, AWaitingTakerGetsTheLockWhenTheHolderLetsGo) {
  std::optional<InstanceLock> closing = InstanceLock::take(paths.state_folder, 0ms);
  ASSERT_EQ(closing->outcome(), Outcome::held);
  std::thread release([&] {
    std::this_thread::sleep_for(100ms);
    closing.reset();
  });
  InstanceLock next = InstanceLock::take(paths.state_folder, 60s);
  release.join();
  EXPECT_EQ(next.outcome(), Outcome::held);
}

TEST_F(InstanceLockTest, NoLockFileMeansUnguardedNotRefused) {
  sandbox.write_file("not-a-folder", "a file where the state folder should be");
  InstanceLock lock = InstanceLock::take(sandbox.path("not-a-folder"), 0ms);
  EXPECT_EQ(lock.outcome(), Outcome::unavailable);
  EXPECT_NE(lock.problem().find("instance.lock"), std::string::npos) << lock.problem();
}

}  // namespace
}  // namespace orv
