// The download engine's benchmarks against the stand-in (see bench/README.md;
// bench/download.sh starts the stand-in and runs the peers).
//
//   orv-bench-download big SETTINGS DIR            one large file; its URL to DIR/url
//   orv-bench-download many SETTINGS DIR N         N stored files by storage key
//   orv-bench-download throttle SETTINGS DIR MBPS  one file under a bandwidth limit,
//                                                  then curl --limit-rate on it
//   orv-bench-download state DIR                   save_state at 1,000 / 10,000 / 100,000 items
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "catalog/media_list.h"
#include "download/state_file.h"
#include "download/state_save_burst.h"
#include "download/state_text.h"
#include "engine_harness.h"
#include "fsync_probe.h"
#include "service/catalog_fetch.h"

namespace orv::bench {
namespace {

// Used for the catalog request, the queued jobs and the saved state alike. run_state also finds
// the state file by it, so the id in the area and the id in the path must stay the same.
constexpr std::uint64_t kSyntheticStudio = 1999;

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: orv-bench-download big SETTINGS DIR | many SETTINGS DIR N |\n"
               "       throttle SETTINGS DIR MBPS | state DIR\n");
  // Exit code 2 tells a wrong command line from a failed run, which ends with 1.
  std::exit(2);
}

void write_text(const std::string& path, const std::string& text) {
  // The temporary stream closes at the end of the statement, so a peer started later can open the
  // finished file. An existing file is truncated first.
  std::ofstream(path) << text;
}

// The first video of the synthetic studio's catalog.
MediaItem first_video(const Engine& engine) {
  auto catalog = fetch_download_catalog(engine.settings(), engine.session(), kSyntheticStudio);
  if (!catalog) {
    std::fprintf(stderr, "catalog: %s\n", catalog.error().c_str());
    std::exit(1);
  }
  // The temporary list lives until the loop ends and the return copies the item, so nothing refers
  // to the list afterwards.
  for (MediaItem& item :
       build_media_list_from_catalog(*catalog, DownloadOptions{}, engine.settings())) {
    // Items without a URL are passed over, which is why the callers may dereference video.url
    // unchecked.
    if (item.url && item.url->find("/type/video_") != std::string::npos) return item;
  }
  std::fprintf(stderr, "no video in the catalog\n");
  std::exit(1);
}

int run_big(const std::string& settings, const std::string& dir) {
  Engine engine(settings);
  const MediaItem video = first_video(engine);
  write_text(dir + "/url", *video.url);
  bool ok = false;
  const double seconds =
      engine.run_job({make_item(video.id, dir + "/ours", "big.bin", video.size, *video.url, "")},
                     kSyntheticStudio, 0, ok);
  // The probe counts from process start. One job per process makes the part totals this job's own.
  const FsyncReport fsyncs = fsync_report();
  // The rate uses the size the catalog gives, not a count of bytes written: 1073741824 bytes in 4
  // s print as 256.0 MiB/s.
  std::printf("ours: seconds=%.3f bytes=%llu MiB/s=%.1f (of which the final fsync %.3f s)%s\n",
              seconds, static_cast<unsigned long long>(video.size),
              video.size / seconds / 1048576.0,
              std::chrono::duration<double>(fsyncs.part.time).count(), ok ? "" : " FAILED");
  return ok ? 0 : 1;
}

int run_many(const std::string& settings, const std::string& dir, std::uint64_t count) {
  Engine engine(settings);
  write_text(dir + "/session", engine.session());
  std::vector<DownloadItem> items;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::string key = "synthetic/" + std::to_string(i);
    // The empty URL leaves the key as the one way to fetch the item, and size 0 adds nothing to
    // the area's total_bytes. For i = 7 the key is synthetic/7 and the file 7.bin, so no two items
    // share a target.
    items.push_back(make_item(key, dir + "/ours", std::to_string(i) + ".bin", 0, "", key));
  }
  bool ok = false;
  // The items are moved away here, so the figures below work from count.
  const double seconds = engine.run_job(std::move(items), kSyntheticStudio, 0, ok);
  const FsyncReport fsyncs = fsync_report();
  // Read after run_job has waited for the runtime to go idle, so the job's own late saves are in
  // the totals.
  const StateSaveStats saves = state_save_stats();
  const StateWriteStats written = state_write_stats();
  const double writing = std::chrono::duration<double>(saves.writing).count();
  // Both forms of saving count towards the cost per file: 3000000 snapshot bytes and 1000000
  // journal bytes over 1000 files give 4000.
  const std::uint64_t state_bytes = written.snapshot_bytes + written.journal_bytes;
  std::printf(
      "ours: files=%llu seconds=%.3f files/s=%.1f part_fsync=%s(%llu calls, %.3f s) "
      "state_saves: requested=%llu written=%llu writing=%.3f s (%.1f %% of the job) "
      "state_bytes=%llu snapshots=%llu snapshot_bytes=%llu journal_writes=%llu journal_bytes=%llu "
      "state_bytes_per_file=%.0f%s\n",
      static_cast<unsigned long long>(count), seconds, count / seconds,
      fsyncs.part_skipped ? "skipped" : "on", static_cast<unsigned long long>(fsyncs.part.calls),
      std::chrono::duration<double>(fsyncs.part.time).count(),
      static_cast<unsigned long long>(saves.requests),
      static_cast<unsigned long long>(saves.writes), writing, writing / seconds * 100.0,
      static_cast<unsigned long long>(state_bytes),
      static_cast<unsigned long long>(written.snapshots),
      static_cast<unsigned long long>(written.snapshot_bytes),
      static_cast<unsigned long long>(written.journal_writes),
      static_cast<unsigned long long>(written.journal_bytes),
      static_cast<double>(state_bytes) / static_cast<double>(count), ok ? "" : " FAILED");
  return ok ? 0 : 1;
}

// Sizes of a growing file (its ".part" name, then its final one) over time.
class GrowthSampler {
 public:
  GrowthSampler(std::vector<std::string> paths) : paths_(std::move(paths)) {
    // The thread starts in the constructor body, when the other members already exist, because
    // sample() uses them at once.
    thread_ = std::thread([this] { sample(); });
  }
  // Destroying a joinable std::thread ends the program, so the destructor stops it too. After an
  // explicit stop() there is nothing left to join.
  ~GrowthSampler() { stop(); }

  void stop() {
    done_ = true;
    // The join lets print() read samples_ without a lock, since the thread that fills it has
    // ended. Call stop() before print().
    if (thread_.joinable()) thread_.join();
  }

  // Average bytes/s from the first byte to the last, and the fastest window of
  // at least one second that starts a second or more after the first byte.
  void print(const char* who, double limit) const {
    // Readings from before the file holds data are dropped, so connection set-up does not lower
    // the average.
    std::size_t first = 0;
    while (first < samples_.size() && samples_[first].bytes == 0) ++first;
    // A single reading with data spans no time, so no rate can be formed from it.
    if (first + 1 >= samples_.size()) return (void)std::printf("%s: no data\n", who);
    // Goes back to the earliest reading of the final size, so idle time after the last byte is not
    // averaged in. Sizes 0, 5, 9, 9, 9 give first = 1 and last = 2.
    std::size_t last = samples_.size() - 1;
    while (last > first && samples_[last - 1].bytes == samples_[last].bytes) --last;
    const double average = (samples_[last].bytes - samples_[first].bytes) /
                           (samples_[last].seconds - samples_[first].seconds);
    // Stays 0 when growth lasts under two seconds: one second is skipped and a window needs
    // another.
    double peak = 0;
    // The window's end only moves forward, because sample times rise with the index. That keeps
    // the scan linear in the number of samples.
    std::size_t j = first;
    for (std::size_t i = first; i < last; ++i) {
      if (samples_[i].seconds < samples_[first].seconds + 1.0) continue;
      j = std::max(j, i);
      while (j < last && samples_[j].seconds < samples_[i].seconds + 1.0) ++j;
      // With no sample a full second after this one, later starts have none either, so the scan
      // ends rather than rate a shorter window.
      if (samples_[j].seconds < samples_[i].seconds + 1.0) break;
      // Divides by the real span, which may exceed a second: 2100000 bytes over 1.05 s count as
      // 2000000 B/s.
      peak = std::max(peak, (samples_[j].bytes - samples_[i].bytes) /
                                (samples_[j].seconds - samples_[i].seconds));
    }
    // The percentage is the share of the limit reached, not the deviation from it: 1250000 B/s
    // against 1310720 prints 95.37 %.
    std::printf("%s: average=%.0f B/s (%.2f %% of the limit) peak_1s_window=%.0f B/s (%.3fx)\n",
                who, average, (average / limit - 1.0) * 100.0 + 100.0, peak, peak / limit);
  }

 private:
  // Sizes are doubles so that a smaller later reading gives a negative difference instead of
  // wrapping around.
  struct Sample {
    double seconds;
    double bytes;
  };

  void sample() {
    const Clock::time_point start = Clock::now();
    while (!done_) {
      double bytes = 0;
      for (const std::string& path : paths_) {
        struct stat info {};
        // A name that does not exist counts as 0 and the larger size wins, so the curve carries on
        // when the partial file takes its final name.
        if (::stat(path.c_str(), &info) == 0) bytes = std::max(bytes, double(info.st_size));
      }
      samples_.push_back({seconds_since(start), bytes});
      // Gives roughly a hundred readings for each one-second window.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  std::vector<std::string> paths_;
  std::vector<Sample> samples_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// Fetches the same URL twice in turn, first through the engine and then with curl. Both are judged
// by the growth of the file on disk and by the same arithmetic.
int run_throttle(const std::string& settings, const std::string& dir, std::uint64_t mbps) {
  Engine engine(settings);
  const MediaItem video = first_video(engine);
  // A megabit is 1048576 bits here, so 10 Mbps become 1310720 B/s.
  const double limit = mbps * 1024.0 * 1024.0 / 8.0;
  std::printf("file: %llu bytes, limit %llu Mbps = %.0f B/s\n",
              static_cast<unsigned long long>(video.size), static_cast<unsigned long long>(mbps),
              limit);

  const std::string ours = dir + "/ours/throttled.bin";
  // Sampling starts before the job so that the first bytes are seen.
  GrowthSampler ours_growth({ours + ".part", ours});
  bool ok = false;
  engine.run_job({make_item(video.id, dir + "/ours", "throttled.bin", video.size, *video.url, "")},
                 kSyntheticStudio, mbps, ok);
  ours_growth.stop();
  ours_growth.print("ours", limit);

  const std::string theirs = dir + "/curl.bin";
  GrowthSampler curl_growth({theirs});
  // curl reads a bare --limit-rate number as bytes per second. The cast drops the decimals that
  // std::to_string would print for a double.
  const std::string command = curl_base(engine.settings()) + " --limit-rate " +
                              std::to_string(static_cast<std::uint64_t>(limit)) + " -o '" + theirs +
                              "' '" + *video.url + "'";
  const int status = std::system(command.c_str());
  curl_growth.stop();
  curl_growth.print("curl --limit-rate", limit);
  // curl_base passes --fail, so an HTTP error gives a nonzero status and fails the run.
  return ok && status == 0 ? 0 : 1;
}

// Id, folder, file name, size and URL all carry i, so no two items are alike: i = 7 gives the id
// 1-video-100007 in the folder "Posting 7".
DownloadItem sample_item(std::uint64_t i, const std::string& root) {
  return make_item("video-" + std::to_string(100000 + i),
                   root + "/Sunday Services/Posting " + std::to_string(i),
                   "Posting " + std::to_string(i) + " - Video (720p).mp4", 734003 + i,
                   "https://harborlight.orvelle.test/" + std::to_string(5000 + i) +
                       "/controller/link/action/podcast/type/video_posting/id/" +
                       std::to_string(71000 + i) + ".mp4",
                   "");
}

// Needs no Engine: the state is filled by hand and saved directly, without a sign-in or a
// transfer.
int run_state(const std::string& dir) {
  const CorePaths paths = resolve_core_paths();
  for (std::uint64_t count : {1000, 10000, 100000}) {
    auto state = make_app_state();
    state->download_area.with([&](DownloadManagerState& area) {
      area.studio_id = kSyntheticStudio;
      area.download_path = dir + "/dl";
      for (std::uint64_t i = 0; i < count; ++i) area.queue.push_back(sample_item(i, dir + "/dl"));
    });
    // The largest queue gets fewer rounds to keep the run short; the times below are averages per
    // round.
    const int rounds = count >= 100000 ? 3 : 10;
    // The probe's counters are never reset, so this baseline keeps the earlier sizes out of the
    // figure.
    const auto synced_before = fsync_report().other.time;
    const Clock::time_point start = Clock::now();
    for (int r = 0; r < rounds; ++r) {
      // Progress between saves, as in a job: a save of unchanged content is
      // skipped and would measure nothing.
      state->download_area.with([](DownloadManagerState& area) { ++area.bytes_downloaded; });
      save_state(*state, paths, *silent_log());
    }
    const double each = seconds_since(start) / rounds;
    const double synced =
        std::chrono::duration<double>(fsync_report().other.time - synced_before).count() / rounds;
    // Builds the same text without saving it, to show how much of a save is formatting.
    const Clock::time_point text_start = Clock::now();
    for (int r = 0; r < rounds; ++r) {
      state->download_area.with(
          [](const DownloadManagerState& area) { (void)state_text_of(area, 0); });
    }
    const double text_each = seconds_since(text_start) / rounds;
    // copy_file below throws when the state file is missing, so such a run ends there instead of
    // printing a zero size.
    struct stat info {};
    ::stat(state_file_path(paths, kSyntheticStudio).c_str(), &info);
    // Kept for the peer: the same document dumped by Python.
    std::filesystem::copy_file(state_file_path(paths, kSyntheticStudio),
                               dir + "/state-" + std::to_string(count) + ".json",
                               std::filesystem::copy_options::overwrite_existing);
    std::printf(
        "save_state: items=%llu bytes=%lld ms_per_save=%.2f (of which fsync %.2f; the text "
        "alone %.2f)\n",
        static_cast<unsigned long long>(count), static_cast<long long>(info.st_size), each * 1000.0,
        synced * 1000.0, text_each * 1000.0);
  }
  return 0;
}

}  // namespace
}  // namespace orv::bench

int main(int argc, char** argv) {
  using namespace orv::bench;
  if (argc < 3) usage();
  const std::string mode = argv[1];
  // Checked before the next argument count, because this mode takes no settings file.
  if (mode == "state" && argc == 3) return run_state(argv[2]);
  if (argc < 4) usage();
  if (mode == "big" && argc == 4) return run_big(argv[2], argv[3]);
  if (mode == "many" && argc == 5) return run_many(argv[2], argv[3], std::stoull(argv[4]));
  if (mode == "throttle" && argc == 5) return run_throttle(argv[2], argv[3], std::stoull(argv[4]));
  // Reached by an unknown mode or a wrong number of arguments.
  usage();
}
