// A ramfs mounted on a fresh folder for a test's lifetime: a file system that
// keeps no user extended attributes, as vfat and exFAT disks, many network
// mounts and older kernels' tmpfs. Mounting takes root, as CI runs.
#pragma once

#include <filesystem>
#include <string>

namespace orv::test {

class Ramfs {
 public:
  Ramfs();
  ~Ramfs();  // unmounts and removes the folder
  Ramfs(const Ramfs&) = delete;
  Ramfs& operator=(const Ramfs&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  bool mounted_ = false;
  std::string error_;
};

// Whether files under `folder` keep user extended attributes.
bool keeps_user_attributes(const std::filesystem::path& folder);

}  // namespace orv::test
