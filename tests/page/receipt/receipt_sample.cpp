// Writes a receipt of every state, with names that try markup, into the
// studio folder given as the only argument, and prints its HTML path: the
// page test opens it in the browser.
#include <cstdio>
#include <string>

#include "backup/receipt.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s STUDIO_FOLDER\n", argv[0]);
    return 2;
  }
  const std::string hostile = "<img src=x onerror=\"window.__xss=1\">";
  orv::ReceiptWriter receipt(argv[1], 1799006700406, "job");
  const char* states[] = {"in_backup", "skipped",     "failed",
                          "changed",   "missing",     "different_size",
                          "partial",   "not_checked", "no_longer_on_service"};
  std::int64_t at = 1799006700;
  for (const char* state : states) {
    orv::ReceiptEntry entry;
    entry.path = std::string("studio/") + state + "/" + hostile + ".mp4";
    entry.size = 1234;
    entry.state = state;
    if (std::string(state) == "failed") entry.reason = "HTTP error: <b>404</b> & more";
    entry.completed_s = at++;
    receipt.add(entry);
  }
  orv::ReceiptSummary summary;
  summary.studio_id = 1001;
  summary.download_folder = "/home/ana/<script>alert(1)</script>";
  summary.started_ms = 1799006700406;
  summary.ended_ms = 1799006760406;
  summary.version = "1.0.0";
  const orv::Result<std::string> written = receipt.finish(summary);
  if (!written) {
    std::fprintf(stderr, "%s\n", written.error().c_str());
    return 1;
  }
  std::printf("%s\n", written->c_str());
  return 0;
}
