// Shared test fixture: every test runs with a temporary HOME of its own, and
// waits for conditions with a deadline instead of sleeping.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "runtime/core_paths.h"

namespace orv::test {

// A fresh folder set as HOME for the test's lifetime, removed afterwards.
class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::filesystem::path& home() const { return home_; }
  std::filesystem::path path(const std::string& relative) const { return home_ / relative; }
  // The core's paths with this folder as the home folder.
  CorePaths paths() const { return core_paths_under(home_); }

  void write_file(const std::string& relative, const std::string& content) const;
  std::string read_file(const std::string& relative) const;
  bool exists(const std::string& relative) const;

 private:
  std::filesystem::path home_;
  std::string old_home_;
  bool had_home_ = false;
};

// Polls `predicate` until it holds or `deadline` passes; true when it held.
bool wait_for(const std::function<bool()>& predicate,
              std::chrono::milliseconds deadline = std::chrono::seconds(20));

// Reads a whole file ("" when it cannot be read).
std::string read_text(const std::filesystem::path& path);

// Path of a file under tests/golden.
std::filesystem::path golden(const std::string& name);

// A test that wants a sandboxed HOME derives from this.
class SandboxTest : public ::testing::Test {
 protected:
  Sandbox sandbox;
  const CorePaths paths = sandbox.paths();
};

}  // namespace orv::test
