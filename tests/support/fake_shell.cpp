/*
 * Stands in for the shell in tests: what the core asks of it is appended to lists, and the getters
 * hand back copies of them. One mutex guards the lists and the scripted answers, so a test may
 * read while other threads still call in. TestCore puts such a shell into a context and owns the
 * runtime that the context only points to.
 */
#include "support/fake_shell.h"

namespace orv::test {

void FakeShell::emit(std::string_view event, const JsonText& payload) {
  std::lock_guard lock(mutex_);
  events_.push_back({std::string(event), payload.text});
}

void FakeShell::pick_folder(const std::string& start_folder,
                            std::function<void(FolderAnswer)> done) {
  // The lock covers only the copying of the answer. done runs after it is released, since a
  // callback that used this shell again would deadlock on the mutex.
  FolderAnswer answer = [&] {
    std::lock_guard lock(mutex_);
    picker_starts_.push_back(start_folder);
    return pick_answer_;
  }();
  done(std::move(answer));
}

std::optional<std::string> FakeShell::open_url(const std::string& url) {
  std::lock_guard lock(mutex_);
  opened_.push_back(url);
  return open_error_;
}

std::optional<std::string> FakeShell::open_folder(const std::string& folder) {
  std::lock_guard lock(mutex_);
  opened_folders_.push_back(folder);
  // Shares open_error_ with open_url, so one fail_open_with call sets the answer of both until it
  // is changed.
  return open_error_;
}

void FakeShell::notify(const UserNotice& notice) {
  std::lock_guard lock(mutex_);
  notices_.push_back(notice);
}

std::vector<UserNotice> FakeShell::notices() const {
  std::lock_guard lock(mutex_);
  return notices_;
}

std::vector<FakeShell::Event> FakeShell::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<std::string> FakeShell::opened_urls() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

std::vector<std::string> FakeShell::opened_folders() const {
  std::lock_guard lock(mutex_);
  return opened_folders_;
}

std::vector<std::string> FakeShell::picker_start_folders() const {
  std::lock_guard lock(mutex_);
  return picker_starts_;
}

void FakeShell::answer_pick_with(FolderAnswer answer) {
  std::lock_guard lock(mutex_);
  pick_answer_ = std::move(answer);
}

void FakeShell::fail_open_with(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  open_error_ = std::move(error);
}

TestCore::TestCore(const CorePaths& paths, ServiceSettings settings) {
  auto log = std::make_shared<RecordingLog>();
  runtime_ = std::make_unique<Runtime>(2, log);
  ctx = CoreContext{make_app_state(),
                    std::make_shared<FakeShell>(),
                    runtime_.get(),
                    std::make_shared<const ServiceSettings>(std::move(settings)),
                    std::make_shared<const CorePaths>(paths),
                    log};
}

TestCore::~TestCore() {
  // ctx is still whole here, because members are destroyed only after this body.
  runtime_->shutdown();
}

}  // namespace orv::test
