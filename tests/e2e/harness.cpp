// orv-window-harness: the real window, bridge and shell over a table of
// fixture commands, for the bridge tests that need answers, failures and
// events the core's own commands do not give on demand. Started by
// WebKitWebDriver like the test build of the app.
//
// Fixtures (under real command names, so the table's argument checks apply):
//   get_studios {"search": s}   "echo": a fixed object; "args": the arguments back;
//                               "null": null; "fail:T": rejects with T;
//                               "hold": blocks a worker until "release" comes
//                               (at most 60 s), then answers "held";
//                               "release": lets "hold" answer, answers "released"
//   retry_failed                throws (the table must still answer)
//   pause_all                   emits events from a blocking worker, then answers
//                               (each "download-complete" over the empty queue
//                               ends a job: a notice, logged to $ORV_TEST_NOTICE_LOG)
//   select_folder               the native folder picker
//   set_download_path {"downloadPath": url}   opens the URL
//   set_concurrent_downloads {"count": n}     answers n
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "model/service_settings.h"
#include "shell/gtk/automation.h"
#include "shell/gtk/window_app.h"

namespace {

using namespace orv;
using nlohmann::ordered_json;

constexpr int kEventCount = 60;
const std::thread::id kMainThread = std::this_thread::get_id();

ordered_json echo_object() {
  return ordered_json{{"zeta", 1},
                      {"alpha", {true, nullptr, 2.5, "\xC3\xBC \xE2\x9C\x93 \"q\" \\ </script>"}},
                      {"mid", ordered_json{{"b", 1}, {"a", 2}}}};
}

// The one "hold" call waiting for its "release".
struct Held {
  std::mutex mutex;
  std::condition_variable released_cv;
  bool released = false;
};
Held held;

void hold(Call call) {
  call.ctx.runtime->spawn_blocking([respond = call.respond] {
    std::unique_lock lock(held.mutex);
    held.released_cv.wait_for(lock, std::chrono::seconds(60), [] { return held.released; });
    held.released = false;
    lock.unlock();
    respond(JsonText::of(nlohmann::json("held")));
  });
}

void release(Call call) {
  {
    std::lock_guard lock(held.mutex);
    held.released = true;
  }
  held.released_cv.notify_all();
  call.respond(JsonText::of(nlohmann::json("released")));
}

void get_studios(Call call) {
  const auto search = call.args["search"].get<std::string>();
  if (search == "echo") return call.respond(JsonText::of(echo_object()));
  if (search == "args") return call.respond(JsonText::of(call.args));
  if (search == "null") return call.respond(JsonText::null());
  if (search.rfind("fail:", 0) == 0) return call.respond(fail(search.substr(5)));
  if (search == "hold") return hold(call);
  if (search == "release") return release(call);
  call.respond(fail("unknown fixture: " + search));
}

void emit_events(Call call) {
  call.ctx.runtime->spawn_blocking([call] {
    bool from_worker = std::this_thread::get_id() != kMainThread;
    for (int seq = 0; seq < kEventCount; ++seq) {
      call.ctx.shell->emit("download-progress",
                           JsonText::of(ordered_json{{"seq", seq}, {"fromWorker", from_worker}}));
      if (seq % 10 == 9) {
        call.ctx.shell->emit("download-complete", JsonText::of(ordered_json{{"seq", seq}}));
      }
    }
    call.respond(JsonText::of(ordered_json{{"emitted", kEventCount}}));
  });
}

void pick_folder(Call call) {
  call.ctx.shell->pick_folder({}, [respond = call.respond](Shell::FolderAnswer answer) {
    if (!answer) return respond(fail(answer.error()));
    respond(answer->has_value() ? JsonText::of(nlohmann::json(**answer)) : JsonText::null());
  });
}

CommandResult open_url(const CoreContext& ctx, const nlohmann::json& args) {
  if (auto error = ctx.shell->open_url(args["downloadPath"].get<std::string>())) {
    return fail("Failed to open URL: " + *error);
  }
  return JsonText{"true"};
}

void register_fixtures(CommandTable& table) {
  table.add("get_studios", get_studios);
  table.add("retry_failed", [](Call) -> void { throw std::runtime_error("boom"); });
  table.add("pause_all", emit_events);
  table.add("select_folder", pick_folder);
  table.add_sync("set_download_path", open_url);
  table.add_sync("set_concurrent_downloads", [](const CoreContext&, const nlohmann::json& args) {
    return CommandResult(JsonText::of(args["count"]));
  });
}

}  // namespace

int main() {
  Runtime runtime(4);
  CommandTable table;
  register_fixtures(table);
  CoreContext ctx{make_app_state(), nullptr, &runtime,
                  std::make_shared<const ServiceSettings>(build_service_settings()),
                  std::make_shared<const CorePaths>(resolve_core_paths())};
  gtk::WindowOptions options;
  options.enable_automation = gtk::allow_automation;
  options.single_instance = false;
  if (const char* folder = std::getenv("ORV_TEST_PICKER_FOLDER")) {
    options.picker_start_folder = folder;
  }
  if (const char* file = std::getenv("ORV_TEST_NOTICE_LOG")) options.notice_log_file = file;
  int status = gtk::run_window(options, table, ctx);
  std::_Exit(status);
}
