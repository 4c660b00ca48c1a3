// A download item as a run of bytes: the form the queue keeps its items in
// while they wait (see item_queue.h). Lengths and numbers are varints; the
// record says which optional texts it holds.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "model/download_item.h"

namespace orv {

// Appends the item's record to `out`.
void append_item_record(std::string& out, const DownloadItem& item);

// Reads the record at `pos` into `item`, reusing its strings' storage, and
// moves `pos` past it. The bytes must come from append_item_record.
void read_item_record(std::string_view bytes, std::size_t& pos, DownloadItem& item);

}  // namespace orv
