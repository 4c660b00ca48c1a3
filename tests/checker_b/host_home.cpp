#include "checker_b/host_home.h"

#include <cstdlib>
#include <thread>

#include "standin/sample.h"
#include "support/host_process.h"
#include "support/sandbox.h"

namespace orv::check {

using nlohmann::json;
namespace fs = std::filesystem;
namespace sample = standin::sample;

HostHome::HostHome(fs::path dir, const ServiceSettings& settings, std::uint64_t studio,
                   std::vector<std::string>& reports)
    : dir_(std::move(dir)),
      settings_(test::host_settings_file(settings)),
      studio_(studio),
      reports_(reports) {
  fs::create_directories(dir_);
}

HostHome::~HostHome() {
  if (!host_) return;
  host_->finish();
  collect_sanitizer_reports();
}

void HostHome::start() {
  host_ = std::make_unique<test::HostSession>(dir_, settings_);
}

Status HostHome::start_signed_in() {
  start();
  json login = host_->call("auth_login",
                           {{"email", sample::kDemoEmail}, {"password", sample::kDemoPassword}});
  if (login["ok"]["success"] != true) return fail("sign-in failed: " + login.dump());
  return ok_status();
}

Status HostHome::restart_resuming(std::uint64_t limit_mbps) {
  start();
  return testb::resume_like_the_page(*host_, studio_, limit_mbps);
}

Status HostHome::start_job(const fs::path& root) {
  if (Status sent = send_job(root); !sent) return sent;
  json started;
  test::wait_for([&] { return !(started = host_->answer(job_call_)).is_null(); });
  if (!started["ok"].is_object()) return fail("start_download answered " + started.dump());
  return ok_status();
}

Status HostHome::send_job(const fs::path& root) {
  const json before = status();
  completed_before_job_ = before.is_object() ? before["completed"].get<std::uint64_t>() : 0;
  job_call_ =
      host_->send("start_download", {{"studioId", studio_}, {"downloadPath", root.string()}});
  if (job_call_ == 0) return fail("start_download could not be sent");
  return ok_status();
}

// The new queue is on disk once a snapshot holds it: one that names the
// job's batch (an item still queued, in transfer or failed), or one that
// holds each of its items as a completed file (when all are done before the
// first snapshot). A change of the file alone does not tell: a save due
// before the start may land after it. Kills before this find a job that was
// never saved, which only a kill at once after the start looks for.
Status HostHome::wait_job_saved() {
  json started;
  test::wait_for([&] { return !(started = host_->answer(job_call_)).is_null(); });
  if (!started["ok"].is_object()) return fail("start_download answered " + started.dump());
  const std::uint64_t count = started["ok"]["count"].get<std::uint64_t>();
  if (count == 0) return ok_status();
  const std::string batch = "\"" + started["ok"]["batchId"].get<std::string>() + "-";
  const bool saved = test::wait_for(
      [&] {
        const std::string text = test::read_text(saves().front());
        const json snapshot = json::parse(text, nullptr, false);
        if (!snapshot.is_object()) return false;
        const json& completed = snapshot["completed_paths"];
        return text.find(batch) != std::string::npos ||
               (completed.is_array() && completed.size() >= completed_before_job_ + count);
      },
      std::chrono::seconds(20));
  if (!saved) return fail("the job's queue was not saved within 20 s");
  return ok_status();
}

std::vector<fs::path> HostHome::saves() const {
  return {testb::state_file_of(dir_, studio_), testb::journal_file_of(dir_, studio_)};
}

// Asked every 20 ms: many seeds run at once, each with a host to ask.
bool HostHome::wait_idle(std::chrono::milliseconds deadline) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (!testb::idle(*host_)) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The first line of each report: what it found and where.
void HostHome::collect_sanitizer_reports() {
  for (const std::string& line : host_->log_lines()) {
    if (line.find("Sanitizer") != std::string::npos ||
        line.find("runtime error:") != std::string::npos) {
      reports_.push_back(dir_.filename().string() + "'s host: " + line);
    }
  }
}

void HostHome::kill() {
  if (host_) {
    host_->kill();
    collect_sanitizer_reports();
  }
  host_.reset();
  keep_state_for_a_look("killed");
}

void HostHome::finish() {
  if (host_) {
    host_->finish();
    collect_sanitizer_reports();
  }
  host_.reset();
  keep_state_for_a_look("closed");
}

void HostHome::keep_state_for_a_look(const std::string& how) {
  static const bool tracing = std::getenv("ORV_CHECK_TRACE") != nullptr;
  if (!tracing) return;
  std::error_code ignored;
  fs::copy(dir_ / ".orvelle-downloader",
           dir_ / ("state-after-" + std::to_string(++stops_) + "-" + how),
           fs::copy_options::recursive, ignored);
}

json HostHome::status() {
  return testb::queue_status(*host_);
}

Status HostHome::set_limit(std::uint64_t limit_mbps) {
  if (host_->call("set_bandwidth_limit", {{"limitMbps", limit_mbps}})["ok"] != true) {
    return fail("set_bandwidth_limit was not answered");
  }
  return ok_status();
}

}  // namespace orv::check
