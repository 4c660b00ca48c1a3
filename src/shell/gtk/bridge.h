// The page's calls into the core: the injected bridge script, and the message
// channel that hands each call to the command table and answers it later.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "commands/command_table.h"

namespace orv::gtk {

// One call as the bridge script sends it: {"cmd": name, "args": any}.
struct PageCall {
  std::string name;
  nlohmann::json args;
};
Result<PageCall> parse_page_call(const std::string& text);

class Bridge {
 public:
  // `table` must outlive the bridge; `view` is the view the page runs in.
  Bridge(const CommandTable& table, CoreContext ctx, WebKitWebView* view);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Injects the bridge script into the app's own pages and starts answering
  // their calls, until the bridge is destroyed.
  void attach(WebKitUserContentManager* manager);

 private:
  static gboolean on_call(WebKitUserContentManager*, JSCValue* value,
                          WebKitScriptMessageReply* reply, gpointer self);
  void handle_call(JSCValue* value, WebKitScriptMessageReply* reply);

  const CommandTable& table_;
  CoreContext ctx_;
  WebKitWebView* view_;
  WebKitUserContentManager* manager_ = nullptr;
  gulong handler_ = 0;
};

}  // namespace orv::gtk
