// One HOME of a seed's run and the orvelle-core-host that works in it: how
// the checker starts it (signing in once, then only resuming as the page
// does), kills it, and reads what it says about its queue.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "checker_b/b_kills.h"
#include "model/service_settings.h"
#include "support/host_session.h"

namespace orv::check {

class HostHome {
 public:
  // Reports of the hosts' sanitizers (their stderr is not shown) go to
  // `reports`, one line a report.
  HostHome(std::filesystem::path dir, const ServiceSettings& settings, std::uint64_t studio,
           std::vector<std::string>& reports);
  ~HostHome();  // a host still running ends as a closed window would
  HostHome(const HostHome&) = delete;
  HostHome& operator=(const HostHome&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  bool running() const { return host_ != nullptr; }
  test::HostSession& host() { return *host_; }

  // Starts the host and signs in (the first start of a home).
  Status start_signed_in();
  // Starts the host again and does what the page does at its start.
  Status restart_resuming(std::uint64_t limit_mbps);
  Status start_job(const std::filesystem::path& root);

  // The files whose change is a save of this home's queue.
  std::vector<std::filesystem::path> saves() const;
  // Sends start_download and answers at once; wait_job_saved() waits for
  // its answer and the first save of its queue.
  Status send_job(const std::filesystem::path& root);
  Status wait_job_saved();
  // Waits until nothing is queued or in transfer; false after `deadline`.
  bool wait_idle(std::chrono::milliseconds deadline);

  void kill();
  // Ends the input, as closing the window does: the closing save runs.
  void finish();

  nlohmann::json status();
  // ORV_CHECK_TRACE=1: copies the state folder as it is now beside it
  // ("state-after-3-killed"), to see what a restart read.
  void keep_state_for_a_look(const std::string& how);
  Status set_limit(std::uint64_t limit_mbps);

  // Final paths this home's queue recorded as completed, over all jobs.
  std::set<std::filesystem::path> recorded;

 private:
  void start();
  void collect_sanitizer_reports();

  std::filesystem::path dir_;
  nlohmann::json settings_;
  std::uint64_t studio_;
  std::vector<std::string>& reports_;
  std::unique_ptr<test::HostSession> host_;
  int job_call_ = 0;
  std::uint64_t completed_before_job_ = 0;  // files the queue counted as done then
  int stops_ = 0;
};

}  // namespace orv::check
