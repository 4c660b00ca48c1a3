// A shell that records what the core sends it, for tests.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "context/core_context.h"
#include "context/shell.h"
#include "support/recording_log.h"

namespace orv::test {

class FakeShell : public Shell {
 public:
  struct Event {
    std::string name;
    std::string payload;
  };

  void emit(std::string_view event, const JsonText& payload) override;
  void pick_folder(const std::string& start_folder,
                   std::function<void(FolderAnswer)> done) override;
  std::optional<std::string> open_url(const std::string& url) override;
  std::optional<std::string> open_folder(const std::string& folder) override;
  void notify(const UserNotice& notice) override;

  std::vector<Event> events() const;
  std::vector<UserNotice> notices() const;
  std::vector<std::string> opened_urls() const;
  std::vector<std::string> opened_folders() const;
  std::vector<std::string> picker_start_folders() const;

  // What the next folder pick answers (default: the user cancelled).
  void answer_pick_with(FolderAnswer answer);
  // What open_url answers (default: success).
  void fail_open_with(std::optional<std::string> error);

 private:
  mutable std::mutex mutex_;
  std::vector<Event> events_;
  std::vector<std::string> opened_;
  std::vector<std::string> opened_folders_;
  std::vector<std::string> picker_starts_;
  std::vector<UserNotice> notices_;
  FolderAnswer pick_answer_ = std::optional<std::string>{};
  std::optional<std::string> open_error_;
};

// A context over a fresh AppState, a FakeShell, a runtime of its own, the
// given paths, the build's service settings (override them as a test needs)
// and a RecordingLog. The runtime is
// shut down first when the fixture ends, so no task outlives the test.
class TestCore {
 public:
  explicit TestCore(const CorePaths& paths, ServiceSettings settings = build_service_settings());
  ~TestCore();

  CoreContext ctx;
  AppState& state() { return *ctx.state; }
  FakeShell& shell() { return static_cast<FakeShell&>(*ctx.shell); }
  RecordingLog& log() { return static_cast<RecordingLog&>(*ctx.log); }

 private:
  std::unique_ptr<Runtime> runtime_;
};

}  // namespace orv::test
