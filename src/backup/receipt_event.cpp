/*
 * Packs a receipt's kind and path, in that order, into one JSON payload and emits it through the
 * shell.
 */
#include "backup/receipt_event.h"

#include <nlohmann/json.hpp>

#include "context/event_names.h"

namespace orv {

void emit_receipt(Shell& shell, std::string_view kind, const std::string& html_path) {
  nlohmann::ordered_json payload;
  payload["kind"] = kind;
  payload["path"] = html_path;
  shell.emit(event::kBackupReceipt, JsonText::of(payload));
}

}  // namespace orv
