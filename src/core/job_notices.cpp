#include "core/job_notices.h"

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "context/event_names.h"
#include "download/job_tally.h"

namespace orv {

namespace {

std::string text_at(const nlohmann::json& payload, const nlohmann::json::json_pointer& at) {
  if (!payload.contains(at)) return {};
  const auto& value = payload.at(at);
  return value.is_string() ? value.get<std::string>() : std::string{};
}

// Some notification servers read the body as markup: outside text (names,
// the service's error texts, the folder) must not become a link or an image
// there, and must read the same on servers that show the body as it is.
std::string plain_text(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '<') {
      out += "\u2039";  // ‹
    } else if (c == '>') {
      out += "\u203A";  // ›
    } else if (c == '&') {
      out += "\uFF06";  // ＆
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string files(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " file" : " files");
}

// Nothing left to take and nothing in transfer: the job is over. A paused
// area with its queue emptied is over too.
bool job_over(const DownloadManagerState& area) {
  return area.queue.empty() && area.active.empty();
}

// The job's own figures: what it fetched, what it found in place, what
// failed; never the counts of earlier jobs.
UserNotice job_end_notice(const DownloadManagerState& area) {
  const JobFigures job = job_figures(area);
  const std::uint64_t fetched = job.files_done - job.on_disk_files;
  std::string body = files(fetched) + " downloaded";
  if (job.on_disk_files != 0) body += ", " + files(job.on_disk_files) + " already in the backup";
  if (job.failed != 0) body += ", " + files(job.failed) + " failed";
  if (area.download_path) body += " — " + *area.download_path;
  return {area.failed.empty() ? "Download complete" : "Download finished with errors",
          plain_text(body), true};
}

UserNotice failure_notice(const std::string& payload_text) {
  const auto payload = nlohmann::json::parse(payload_text, nullptr, false);
  if (payload.is_discarded()) return {"A file could not be downloaded", {}};
  const std::string name = text_at(payload, "/download/filename"_json_pointer);
  const std::string error = text_at(payload, "/error"_json_pointer);
  return {"A file could not be downloaded", plain_text(error.empty() ? name : name + ": " + error)};
}

}  // namespace

std::optional<UserNotice> notice_for_event(std::string_view event, const std::string& payload,
                                           const DownloadManagerState& area) {
  if (event != event::kDownloadComplete && event != event::kDownloadError) return std::nullopt;
  // The end of the job sums up its failures, the last one included.
  if (job_over(area)) return job_end_notice(area);
  if (event == event::kDownloadError) return failure_notice(payload);
  return std::nullopt;
}

NoticingShell::NoticingShell(std::shared_ptr<Shell> inner, std::shared_ptr<AppState> state)
    : inner_(std::move(inner)), state_(std::move(state)) {}

void NoticingShell::emit(std::string_view event, const JsonText& payload) {
  inner_->emit(event, payload);
  if (event != event::kDownloadComplete && event != event::kDownloadError) return;
  auto notice = state_->download_area.with([&](const DownloadManagerState& area) {
    return notice_for_event(event, payload.text, area);
  });
  if (notice) inner_->notify(*notice);
}

void NoticingShell::pick_folder(const std::string& start_folder,
                                std::function<void(FolderAnswer)> done) {
  inner_->pick_folder(start_folder, std::move(done));
}

std::optional<std::string> NoticingShell::open_url(const std::string& url) {
  return inner_->open_url(url);
}

std::optional<std::string> NoticingShell::open_folder(const std::string& folder) {
  return inner_->open_folder(folder);
}

void NoticingShell::notify(const UserNotice& notice) {
  inner_->notify(notice);
}

}  // namespace orv
