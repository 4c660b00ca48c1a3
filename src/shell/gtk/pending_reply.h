// A page call waiting for its command's answer. The WebKit objects it holds
// are touched on the main thread only, so the answer travels there first.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>

#include "commands/command_table.h"

namespace orv::gtk {

class PendingReply {
 public:
  // Takes a reference on both; `context` makes the reply's JS value.
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context);
  ~PendingReply();
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  // Main thread: settles the page's promise (resolve with the JSON text,
  // reject with the error text). Later calls do nothing.
  void answer(const CommandResult& result);

  // A responder for the command table: any thread, exactly once.
  static Responder responder(std::shared_ptr<PendingReply> pending);

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

}  // namespace orv::gtk
