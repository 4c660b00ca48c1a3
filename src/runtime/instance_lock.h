// One running core per state folder. Two processes on one queue would fetch
// the same files into the same partial files and save over each other's
// state file. A front end takes this lock before it reads any state and holds
// it until it exits; the system lets go of it when the process ends, however
// it ends.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace orv {

class InstanceLock {
 public:
  enum class Outcome {
    held,        // this process owns the state folder
    busy,        // another running copy owns it: do not start
    unavailable  // no lock file can be made (a read-only home): run unguarded
  };

  // Locks "<state_folder>/instance.lock", creating the folder. A copy that is
  // closing (saving its state) gets `patience` to let go.
  static InstanceLock take(const std::filesystem::path& state_folder,
                           std::chrono::milliseconds patience);

  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock();

  Outcome outcome() const { return outcome_; }
  // For busy and unavailable: what to tell the user, naming the file.
  const std::string& problem() const { return problem_; }

 private:
  InstanceLock(Outcome outcome, int fd, std::string problem);

  Outcome outcome_;
  int fd_;
  std::string problem_;
};

}  // namespace orv
