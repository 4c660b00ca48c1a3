// The events the core sends the page (Shell::emit), named once:
//
//   ctx.shell->emit(event::kDownloadComplete, complete_payload(item));
//
// Their payloads are built in download/progress.h.
#pragma once

#include <string_view>

namespace orv::event {

inline constexpr std::string_view kDownloadProgress = "download-progress";
inline constexpr std::string_view kDownloadComplete = "download-complete";
inline constexpr std::string_view kDownloadError = "download-error";
// A file or folder inside the download folder stood in the way and was renamed.
inline constexpr std::string_view kDownloadMovedAside = "download-moved-aside";
// A server that keeps refusing gets fewer transfers for the rest of the job.
inline constexpr std::string_view kDownloadHostBusy = "download-host-busy";

}  // namespace orv::event
