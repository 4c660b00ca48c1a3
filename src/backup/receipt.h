// Writes a run's receipt into "{studio folder}/Backup receipts/": the JSON
// and the HTML form side by side, each written whole to a temporary and
// renamed (a crash leaves no cut receipt), then the oldest beyond the newest
// 20 removed. The entries stream through, so a large studio's receipt is
// never whole in memory.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "backup/receipt_entry.h"
#include "base/result.h"
#include "runtime/file_io.h"

namespace orv {

class ReceiptWriter {
 public:
  // Names the receipt for `wall_ms` (the next free name within its second).
  ReceiptWriter(const std::string& studio_folder, std::uint64_t wall_ms, std::string kind);

  void add(const ReceiptEntry& entry);
  // Completes both files (the counts and bytes of the summary are the
  // entries'), then prunes; the HTML form's path, or why none was written.
  Result<std::string> finish(ReceiptSummary summary);

 private:
  std::string folder_;
  std::string stem_;
  std::string kind_;
  Status opened_ = ok_status();
  std::unique_ptr<AtomicFileWriter> json_;
  std::unique_ptr<AtomicFileWriter> html_;
  bool first_ = true;
  std::map<std::string, std::uint64_t> counts_;
  std::uint64_t bytes_ = 0;
};

// Removes the receipts of `folder` beyond the newest `kReceiptsKept`.
void prune_receipts(const std::string& folder);

}  // namespace orv
