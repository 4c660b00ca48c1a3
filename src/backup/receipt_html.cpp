/*
 * Renders a receipt as one HTML page in three pieces, to be joined as head, then entries, then
 * tail. The head leaves the table body and the main element open, each entry adds one table row,
 * and the tail closes both after adding the summary. The pieces share no state, so keeping the
 * order is up to the caller.
 */
#include "backup/receipt_html.h"

#include "backup/utc_text.h"
#include "base/utf8.h"

namespace orv {
namespace {

// The tr class selectors match the raw entry.state text that receipt_html_entry writes as the
// row's class; a state without a selector here simply gets no tint.
constexpr std::string_view kStyle =
    "body{font:14px/1.4 system-ui,sans-serif;margin:2em;color:#1d232b}"
    "main{display:flex;flex-direction:column}#summary{order:-1}"
    "table{border-collapse:collapse;width:100%}"
    "th,td{border-bottom:1px solid #d8dde3;padding:4px 8px;text-align:left;vertical-align:top}"
    "td.size{text-align:right;white-space:nowrap}"
    "tr.failed td,tr.missing td,tr.different_size td,tr.changed td{background:#fdecec}"
    "tr.partial td,tr.not_checked td,tr.no_longer_on_service td{background:#fff6e0}"
    "dl{display:grid;grid-template-columns:max-content 1fr;gap:2px 16px}dt{font-weight:600}";

std::string kind_title(std::string_view kind) {
  return kind == "verification" ? "Backup verification" : "Backup run";
}

std::string row(std::string_view name, std::string_view value) {
  // Escapes both parts, so callers pass raw text; text escaped beforehand would be escaped twice.
  return "<dt>" + escape_html(name) + "</dt><dd>" + escape_html(value) + "</dd>\n";
}

}  // namespace

std::string escape_html(std::string_view raw) {
  // A name that is not UTF-8 would read as garbage in a page declared so.
  const std::string text = to_valid_utf8(raw);
  std::string out;
  out.reserve(text.size());
  // One pass over bytes is enough: UTF-8 writes characters beyond ASCII with bytes of 0x80 and up,
  // which match none of these cases, and the references added are not scanned again.
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

std::string receipt_html_head(std::string_view kind) {
  const std::string title = kind_title(kind);
  return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width\">"
         "<title>" +
         title + "</title><style>" + std::string(kStyle) + "</style></head>\n<body><main>\n<h1>" +
         title +
         "</h1>\n"
         "<table><thead><tr><th>File</th><th>Size (bytes)</th><th>State</th>"
         "<th>Completed (UTC)</th></tr></thead>\n<tbody>\n";
}

std::string receipt_html_entry(const ReceiptEntry& entry) {
  std::string state(state_words(entry.state));
  if (!entry.reason.empty()) state += ": " + entry.reason;
  // utc_iso takes milliseconds, so 5 s is passed as 5000; without a completion time the cell stays
  // empty.
  const std::string completed =
      entry.completed_s ? utc_iso(static_cast<std::uint64_t>(*entry.completed_s) * 1000) : "";
  return "<tr class=\"" + escape_html(entry.state) + "\"><td>" + escape_html(entry.path) +
         "</td><td class=\"size\">" + std::to_string(entry.size) + "</td><td>" +
         escape_html(state) + "</td><td>" + completed + "</td></tr>\n";
}

std::string receipt_html_tail(const ReceiptSummary& summary) {
  std::string out = "</tbody></table>\n<section id=\"summary\"><dl>\n";
  out += row("Studio", std::to_string(summary.studio_id));
  out += row("Download folder", summary.download_folder);
  out += row("Started (UTC)", utc_iso(summary.started_ms));
  out += row("Ended (UTC)", utc_iso(summary.ended_ms));
  // The times are unsigned, so an end before the start must give 0 instead of wrapping; 1000 to
  // 3999 ms gives 2 s.
  const std::uint64_t seconds =
      summary.ended_ms > summary.started_ms ? (summary.ended_ms - summary.started_ms) / 1000 : 0;
  out += row("Duration", std::to_string(seconds) + " s");
  for (const auto& [state, count] : summary.counts) {
    out += row(state_words(state), std::to_string(count));
  }
  out += row("Bytes in the backup", std::to_string(summary.bytes));
  out += row("App version", summary.version);
  return out + "</dl></section>\n</main></body></html>\n";
}

}  // namespace orv
