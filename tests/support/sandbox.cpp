/*
 * Points HOME at a new temporary folder and puts the old value back at the end, and gives tests
 * small helpers for files and for polling. HOME belongs to the whole process, so two sandboxes
 * alive at once would share it.
 */
#include "support/sandbox.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace orv::test {

namespace fs = std::filesystem;

Sandbox::Sandbox() {
  std::string pattern = (fs::temp_directory_path() / "orv-home-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  home_ = pattern;
  if (const char* old = std::getenv("HOME")) {
    // Remembered apart from the value, so that a HOME that was unset is unset again rather than
    // left empty.
    had_home_ = true;
    old_home_ = old;
  }
  setenv("HOME", home_.c_str(), 1);
}

Sandbox::~Sandbox() {
  if (had_home_) {
    setenv("HOME", old_home_.c_str(), 1);
  } else {
    unsetenv("HOME");
  }
  std::error_code ec;
  // A test may have taken away rights on the home folder, which would stop the removal. The error
  // codes keep the destructor from throwing.
  fs::permissions(home_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(home_, ec);
}

void Sandbox::write_file(const std::string& relative, const std::string& content) const {
  fs::path p = path(relative);
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << content;
}

std::string Sandbox::read_file(const std::string& relative) const {
  return read_text(path(relative));
}

bool Sandbox::exists(const std::string& relative) const {
  std::error_code ec;
  return fs::exists(path(relative), ec);
}

bool wait_for(const std::function<bool()>& predicate, std::chrono::milliseconds deadline) {
  auto until = std::chrono::steady_clock::now() + deadline;
  while (true) {
    // Checked before the deadline, so the predicate runs at least once even with a deadline of 0.
    if (predicate()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

fs::path golden(const std::string& name) {
  return fs::path(ORV_TEST_GOLDEN_DIR) / name;
}

}  // namespace orv::test
