// A receipt's HTML form: one page that opens in any browser, without the app
// and without a network (inline style, no script), written in pieces as the
// entries come. Every text from outside (paths, reasons, the folder) is
// escaped, so no name can become markup.
#pragma once

#include <string>
#include <string_view>

#include "backup/receipt_entry.h"

namespace orv {

// `text` with &, <, >, " and ' as character references.
std::string escape_html(std::string_view text);

std::string receipt_html_head(std::string_view kind);
std::string receipt_html_entry(const ReceiptEntry& entry);
// The summary closes the page; the style shows it above the table.
std::string receipt_html_tail(const ReceiptSummary& summary);

}  // namespace orv
