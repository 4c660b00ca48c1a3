/*
 * Builds a receipt as a JSON and an HTML file under one shared stem. The constructor creates the
 * folder and writes both heads, add() appends each entry to both and keeps the totals, and
 * finish() adds the tails and commits. A folder that cannot be created is remembered in opened_:
 * add() then only counts and finish() returns the error.
 */
#include "backup/receipt.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "backup/receipt_html.h"
#include "backup/receipt_json.h"
#include "backup/receipt_naming.h"
#include "catalog/backup_folders.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

constexpr mode_t kReceiptMode = 0644;

// Skipped files count towards the bytes too, since they are in the backup already.
bool in_backup(const std::string& state) {
  return state == "in_backup" || state == "skipped";
}

// The first stem of the second whose files are not there yet.
std::string free_stem(const std::string& folder, std::uint64_t wall_ms) {
  for (unsigned number = 1;; ++number) {
    const std::string stem = receipt_stem(wall_ms, number);
    std::error_code error;
    // Both names must be free, or two receipts could share a stem.
    if (!fs::exists(folder + "/" + stem + ".json", error) &&
        !fs::exists(folder + "/" + stem + ".html", error)) {
      return stem;
    }
  }
}

}  // namespace

ReceiptWriter::ReceiptWriter(const std::string& studio_folder, std::uint64_t wall_ms,
                             std::string kind)
    : folder_(studio_folder + "/" + std::string(kReceiptsFolder)), kind_(std::move(kind)) {
  std::error_code error;
  fs::create_directories(folder_, error);
  if (error) {
    // The writers stay null from here on, so opened_ must be tested before either is used.
    opened_ = fail("Cannot create the receipts folder: " + error.message());
    return;
  }
  stem_ = free_stem(folder_, wall_ms);
  json_ = std::make_unique<AtomicFileWriter>(folder_ + "/" + stem_ + ".json", kReceiptMode);
  html_ = std::make_unique<AtomicFileWriter>(folder_ + "/" + stem_ + ".html", kReceiptMode);
  json_->append(receipt_json_head(kind_));
  html_->append(receipt_html_head(kind_));
}

void ReceiptWriter::add(const ReceiptEntry& entry) {
  ++counts_[entry.state];
  if (in_backup(entry.state)) bytes_ += entry.size;
  if (!opened_) return;
  json_->append(receipt_json_entry(entry, first_));
  html_->append(receipt_html_entry(entry));
  first_ = false;
}

Result<std::string> ReceiptWriter::finish(ReceiptSummary summary) {
  if (!opened_) return fail(opened_.error());
  // Replaces whatever the caller set in these fields, so the totals match the entries added.
  summary.kind = kind_;
  summary.counts = counts_;
  summary.bytes = bytes_;
  json_->append(receipt_json_tail(summary));
  html_->append(receipt_html_tail(summary));
  // If the JSON commit fails, the HTML form is not committed either.
  if (Status written = json_->commit(); !written) return fail(written.error());
  if (Status written = html_->commit(); !written) return fail(written.error());
  // Runs after both commits, so the new receipt is among those weighed and a failed commit prunes
  // nothing.
  prune_receipts(folder_);
  return folder_ + "/" + stem_ + ".html";
}

void prune_receipts(const std::string& folder) {
  std::vector<std::string> stems;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (auto stem = receipt_stem_of(it->path().filename().string())) stems.push_back(*stem);
  }
  for (const std::string& stem : stems_to_prune(std::move(stems))) {
    // Removing a file that is not there is no error, so a receipt with only one form left is
    // cleared too.
    fs::remove(folder + "/" + stem + ".json", error);
    fs::remove(folder + "/" + stem + ".html", error);
  }
}

}  // namespace orv
