// One file to download, as kept in the queue and the state file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace orv {

namespace item_status {
inline constexpr const char* kQueued = "queued";
inline constexpr const char* kPaused = "paused";
inline constexpr const char* kRetrying = "retrying";
inline constexpr const char* kFailed = "failed";
}  // namespace item_status

struct DownloadItem {
  std::string id;                         // batch id, "-", catalog id
  std::optional<std::string> catalog_id;  // the catalog entry's identity
  std::string batch_id;                   // the job's start time in ms, decimal
  std::optional<std::string> key;         // storage key: a download URL is requested for it
  std::optional<std::string> url;         // direct URL
  std::string filename;                   // name on disk, already made safe
  std::string path;                       // directory receiving the file
  std::uint64_t size = 0;                 // expected size in bytes
  std::uint64_t downloaded = 0;           // bytes received so far
  std::string status = item_status::kQueued;
  std::uint32_t retries = 0;
  std::uint32_t max_retries = 3;
  std::optional<std::string> error;
  // A file stands at the final path that no download of this entry is known
  // to have put there, and the catalog gives no size to tell: the transfer
  // first asks the server whether it is the entry's file. Kept in the queue,
  // not in the state file: after a restart the file is fetched whole, and a
  // copy with the same bytes is simply replaced.
  bool confirm_present = false;

  bool operator==(const DownloadItem&) const = default;
};

template <class R>
class JsonFields;

// The JSON keys, in the order written (see json/json_fields.h).
void describe_json(JsonFields<DownloadItem>& f);

// Written form: every key in table order, absent values as null.
nlohmann::ordered_json to_json(const DownloadItem& item);

}  // namespace orv
