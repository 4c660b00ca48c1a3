/*
 * Turns shell calls into JSON lines on the shared writer, and settles each before returning:
 * opening reports success, and the picker calls `done` on the caller's own thread.
 */
#include "shell/host/host_shell.h"

#include <nlohmann/json.hpp>

#include "json/json_text.h"

namespace orv::host {

void HostShell::emit(std::string_view event, const JsonText& payload) {
  // The event name is quoted and escaped here; the payload is already JSON text and goes in as it
  // is.
  out_.write("{\"event\":" + nlohmann::json(std::string(event)).dump() +
             ",\"payload\":" + payload.text + "}");
}

void HostShell::pick_folder(const std::string&, std::function<void(FolderAnswer)> done) {
  done(std::optional<std::string>{});
}

std::optional<std::string> HostShell::open_url(const std::string& url) {
  out_.write("{\"opened\":" + dump_compact(nlohmann::json(url)) + "}");
  return std::nullopt;
}

std::optional<std::string> HostShell::open_folder(const std::string& folder) {
  out_.write("{\"openedFolder\":" + dump_compact(nlohmann::json(folder)) + "}");
  return std::nullopt;
}

}  // namespace orv::host
