/*
 * Reads requests on the calling thread and passes each to the command table, whose responder
 * writes the answer line. Malformed requests are answered directly, so a bad line does not stop
 * the loop.
 */
#include "shell/host/request_loop.h"

#include "json/json_text.h"

namespace orv::host {

namespace {

// Reads one line of any length; false at end of input.
bool read_line(std::FILE* in, std::string& line) {
  line.clear();
  // An int, so that EOF stays distinct from the byte 0xFF.
  int c;
  while ((c = std::fgetc(in)) != EOF) {
    if (c == '\n') return true;
    line.push_back(static_cast<char>(c));
  }
  // A last line without a newline still counts as a line.
  return !line.empty();
}

}  // namespace

void RequestLoop::run(std::FILE* in) {
  std::string line;
  while (read_line(in, line)) handle_line(line);
}

void RequestLoop::handle_line(const std::string& line) {
  if (line.find_first_not_of(" \t\r") == std::string::npos) return;
  // Parsing without exceptions: bad JSON gives a discarded value, which fails is_object() and is
  // answered with a null id.
  nlohmann::json request = nlohmann::json::parse(line, nullptr, false);
  nlohmann::json id = request.is_object() ? request.value("id", nlohmann::json()) : nullptr;
  if (!request.is_object()) {
    answer(id, fail("Invalid request: expected a JSON object per line"));
    return;
  }
  auto cmd = request.find("cmd");
  if (cmd == request.end() || !cmd->is_string()) {
    answer(id, fail("Invalid request: \"cmd\" must be a string"));
    return;
  }
  nlohmann::json args = request.value("args", nlohmann::json());
  const std::string name = cmd->get<std::string>();
  // `id` is captured by copy because the answer may come after this call has returned.
  table_.call(ctx_, name, std::move(args),
              [this, id](CommandResult result) { answer(id, result); });
}

void RequestLoop::answer(const nlohmann::json& id, const CommandResult& result) {
  if (result.ok()) {
    const std::string head = "{\"id\":" + dump_compact(id) + ",\"ok\":";
    out_.write({head, result.value().text, "}"});
  } else {
    out_.write("{\"id\":" + dump_compact(id) +
               ",\"error\":" + dump_compact(nlohmann::json(result.error())) + "}");
  }
}

}  // namespace orv::host
