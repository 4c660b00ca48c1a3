// A folder on a file system that keeps no extended attributes (ramfs), for
// the checker's second download folder. Mounting needs root and a mount
// namespace of the checker's own (see main.cpp), so the mount never shows
// outside the test and goes with its process.
#pragma once

#include <filesystem>
#include <string>

namespace orv::test {

// Makes the process's mounts private to it; called once, before any thread
// starts. False when that is not allowed (not root): the folder is then
// unavailable.
bool enter_private_mount_namespace();

class ScratchMount {
 public:
  // Mounts a ramfs at `folder` (created); ok() tells whether it worked.
  explicit ScratchMount(std::filesystem::path folder);
  ~ScratchMount();  // unmounts
  ScratchMount(const ScratchMount&) = delete;
  ScratchMount& operator=(const ScratchMount&) = delete;

  bool ok() const { return mounted_; }
  const std::string& error() const { return error_; }
  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
  bool mounted_ = false;
  std::string error_;
};

// Whether files under `folder` keep user extended attributes.
bool keeps_user_attributes(const std::filesystem::path& folder);

}  // namespace orv::test
