#include "shell/gtk/pending_reply.h"

#include <string>
#include <utility>

#include "shell/gtk/main_thread.h"

namespace orv::gtk {

namespace {

// JS strings are made from UTF-8; a result is valid UTF-8 already, an error
// text may quote outside input. Valid text is passed on without a copy: a
// large studio's catalog is tens of megabytes.
template <class Use>
void with_valid_utf8(const std::string& text, Use use) {
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    use(text.c_str());
    return;
  }
  gchar* fixed = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  use(fixed);
  g_free(fixed);
}

void release(WebKitScriptMessageReply* reply, JSCContext* context) {
  webkit_script_message_reply_unref(reply);
  g_object_unref(context);
}

}  // namespace

PendingReply::PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
    : reply_(webkit_script_message_reply_ref(reply)),
      context_(JSC_CONTEXT(g_object_ref(context))) {}

PendingReply::~PendingReply() {
  if (reply_ == nullptr) return;
  // Dropped unanswered (the runtime shut down): never leave the promise
  // hanging, and release the objects where they live.
  run_on_main([reply = reply_, context = context_] {
    webkit_script_message_reply_return_error_message(reply, "The command was dropped");
    release(reply, context);
  });
}

void PendingReply::answer(const CommandResult& result) {
  if (reply_ == nullptr) return;
  if (result.ok()) {
    with_valid_utf8(result.value().text, [&](const char* text) {
      JSCValue* value = jsc_value_new_string(context_, text);
      webkit_script_message_reply_return_value(reply_, value);
      g_object_unref(value);
    });
  } else {
    with_valid_utf8(result.error(), [&](const char* text) {
      webkit_script_message_reply_return_error_message(reply_, text);
    });
  }
  release(reply_, context_);
  reply_ = nullptr;
  context_ = nullptr;
}

Responder PendingReply::responder(std::shared_ptr<PendingReply> pending) {
  return [pending = std::move(pending)](CommandResult result) {
    run_on_main([pending, result = std::move(result)] { pending->answer(result); });
  };
}

}  // namespace orv::gtk
