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
// A job handed over by a later start of the app (a timer's --backup) runs in
// this window from now on.
inline constexpr std::string_view kBackupStarted = "backup-started";
// How far a verification got (payload in backup/verify.h).
inline constexpr std::string_view kVerifyProgress = "verify-progress";
// A job's or a verification's receipt was written (payload in backup/receipt_event.h).
inline constexpr std::string_view kBackupReceipt = "backup-receipt";

}  // namespace orv::event
