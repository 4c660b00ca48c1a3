/*
 * Moves two limits, the number of concurrent transfers and the bandwidth, between the download
 * area and a JSON file. Loading only returns values; a separate call puts them into the area.
 * Keeping them copies both under the area's lock and writes after releasing it.
 */
#include "download/kept_settings.h"

#include <sys/stat.h>

#include <mutex>
#include <system_error>

#include "runtime/file_io.h"
#include "runtime/home_dir.h"

namespace orv {
namespace {

constexpr const char* kFileName = "transfers.json";

std::mutex& writer_turn() {
  static std::mutex turn;
  return turn;
}

TransferSettings settings_of(const DownloadManagerState& area) {
  return TransferSettings{area.max_concurrent, area.bandwidth_limit};
}

}  // namespace

std::filesystem::path transfer_settings_path(const CorePaths& paths) {
  return paths.settings_folder / kFileName;
}

TransferSettings load_transfer_settings(const CorePaths& paths, Log& log) {
  const std::filesystem::path file = transfer_settings_path(paths);
  std::error_code missing;
  // No file is the normal state before the first change, so this returns defaults without a
  // warning.
  if (!std::filesystem::exists(file, missing)) return {};
  Result<std::string> text = read_whole_file(file);
  Result<TransferSettings> settings =
      text ? parse_transfer_settings(*text) : Result<TransferSettings>(fail(text.error()));
  if (!settings) {
    log.warning("the transfer settings in \"" + path_to_text(file) + "\" cannot be read (" +
                settings.error() + "); the defaults apply");
    return {};
  }
  return *settings;
}

void apply_transfer_settings(DownloadManagerState& area, const TransferSettings& settings) {
  // The file's number goes through the same clamp as one set by command, so an edited file cannot
  // bypass it.
  area.max_concurrent = clamp_concurrency(settings.max_concurrent);
  area.bandwidth_limit = settings.bandwidth_limit;
}

void keep_transfer_settings(AppState& state, const CorePaths& paths, Log& log) {
  std::lock_guard turn(writer_turn());
  // Read only after the turn is taken: a writer that read 3, then waited while another wrote 5,
  // would otherwise put 3 back.
  const TransferSettings now = state.download_area.with(settings_of);
  const std::filesystem::path file = transfer_settings_path(paths);
  std::error_code ignored;  // a folder that cannot be made fails the write below
  std::filesystem::create_directories(paths.settings_folder, ignored);
  if (Status written = write_file_atomically(file, transfer_settings_text(now), 0644); !written) {
    log.warning("the transfer settings could not be kept in \"" + path_to_text(file) +
                "\": " + written.error());
  }
}

}  // namespace orv
