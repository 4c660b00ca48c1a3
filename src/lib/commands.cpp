#include "lib/commands.h"

#include "download/queue_status.h"

namespace orv {

namespace {

CommandResult get_queue_status_command(const CoreContext& ctx, const nlohmann::json&) {
  return JsonText::of(to_json(get_queue_status(*ctx.state)));
}

}  // namespace

void register_commands(CommandTable& table) {
  table.add_sync("get_queue_status", get_queue_status_command);
}

}  // namespace orv
