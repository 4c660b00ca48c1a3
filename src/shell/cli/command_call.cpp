/*
 * Turns the table's callback style into a blocking call that gives parsed JSON or an error text.
 */
#include "shell/cli/command_call.h"

#include <future>
#include <memory>

namespace orv::cli {

Result<nlohmann::json> call_command(const CommandTable& table, const CoreContext& ctx,
                                    std::string_view name, nlohmann::json args) {
  // Shared with the callback, so the promise lives as long as either side needs it.
  auto answer = std::make_shared<std::promise<CommandResult>>();
  std::future<CommandResult> result = answer->get_future();
  table.call(ctx, name, std::move(args), [answer](CommandResult r) { answer->set_value(r); });
  // Waits without a time limit: the command must answer, and only once, as a second set_value
  // would throw.
  CommandResult got = result.get();
  if (!got) return fail(got.error());
  nlohmann::json parsed = nlohmann::json::parse(got->text, nullptr, false);
  if (parsed.is_discarded()) return fail("the answer of " + std::string(name) + " is not JSON");
  return parsed;
}

bool has_command(std::string_view name) {
  return find_command_spec(name) != nullptr;
}

}  // namespace orv::cli
