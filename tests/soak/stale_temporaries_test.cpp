// Found by the crash soak: a state save cut by a kill left its temporary
// file behind, one more with every crash. The next write of the same file
// removes the temporaries of writers that no longer run, and only those.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "runtime/file_io.h"
#include "support/sandbox.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// The id of a process that has ended (and been reaped).
pid_t ended_process() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

class StaleTemporariesTest : public test::SandboxTest {};

TEST_F(StaleTemporariesTest, WriteRemovesOnlyTemporariesOfEndedWritersOfThatFile) {
  const std::string dead = std::to_string(ended_process());
  const std::string alive = std::to_string(::getpid());
  struct Case {
    std::string name;
    bool removed;
  };
  const Case cases[] = {
      {".state-7.json." + dead + "-0.tmp", true},
      {".state-7.json." + dead + "-12.tmp", true},
      {".state-7.json." + alive + "-999999.tmp", false},  // a writer still running
      {".state-8.json." + dead + "-0.tmp", false},        // another file's
      {"state-7.json." + dead + "-0.tmp", false},         // not a temporary's name
      {".state-7.json.x" + dead + "-0.tmp", false},       // no process id
      {".state-7.json." + dead + "-0.tmp.bak", false}     // not ending in ".tmp"
  };
  for (const Case& c : cases) sandbox.write_file("s/" + c.name, "{");

  Status written = write_file_atomically(sandbox.path("s/state-7.json"), "{}", 0644);
  ASSERT_TRUE(written.ok()) << written.error();

  EXPECT_EQ(test::read_text(sandbox.path("s/state-7.json")), "{}");
  for (const Case& c : cases) {
    EXPECT_EQ(!sandbox.exists("s/" + c.name), c.removed) << c.name;
  }
}

}  // namespace
}  // namespace orv
