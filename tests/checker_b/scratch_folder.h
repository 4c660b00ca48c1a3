// The folders a checker run writes in: a temporary folder on the disk, and
// one with a ramfs mounted on it (a file system without user extended
// attributes), unmounted and removed when dropped, also when a test fails.
#pragma once

#include <filesystem>
#include <string>

#include "base/result.h"

namespace orv::check {

class ScratchFolder {
 public:
  // A fresh folder under the system's temporary folder.
  static Result<ScratchFolder> on_disk();
  // The same, with a ramfs mounted on it (needs root).
  static Result<ScratchFolder> on_ramfs();

  ScratchFolder(ScratchFolder&& other) noexcept;
  ScratchFolder& operator=(ScratchFolder&&) = delete;
  ScratchFolder(const ScratchFolder&) = delete;
  ~ScratchFolder();

  const std::filesystem::path& path() const { return path_; }
  // Leaves a folder on the disk in place when dropped (for a look at it).
  void keep() { kept_ = !mounted_; }

 private:
  ScratchFolder(std::filesystem::path path, bool mounted)
      : path_(std::move(path)), mounted_(mounted) {}

  std::filesystem::path path_;
  bool mounted_ = false;
  bool kept_ = false;
};

// Whether files in `folder` keep user extended attributes.
bool keeps_user_attributes(const std::filesystem::path& folder);

}  // namespace orv::check
