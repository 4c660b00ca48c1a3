/*
 * Carries the page's calls to the command table and the answers back. Attaching injects the bridge
 * script and opens the message channel; a message then has to come from the app's own origin, be a
 * string and parse as a call before the table sees it. A message that fails one of these tests is
 * rejected at once, while an accepted one is answered through a pending reply handed to the table
 * as a responder.
 */
#include "shell/gtk/bridge.h"

#include <memory>
#include <utility>

#include "shell/gtk/app_origin.h"
#include "shell/gtk/pending_reply.h"
#include "shell/gtk/resources.h"

namespace orv::gtk {

namespace {

// The signal name in attach spells this channel out as its detail, so the two must change together
// or calls stop arriving.
constexpr const char* kChannel = "orv";
constexpr const char* kBadCall = "Invalid command call";

std::string string_of(JSCValue* value) {
  gchar* text = jsc_value_to_string(value);
  std::string out = text != nullptr ? text : "";
  g_free(text);
  return out;
}

void reject_now(WebKitScriptMessageReply* reply, const std::string& text) {
  webkit_script_message_reply_return_error_message(reply, text.c_str());
}

}  // namespace

Result<PageCall> parse_page_call(const std::string& text) {
  // With exceptions turned off, malformed text comes back as a discarded value, which the next
  // line turns into an ordinary failure.
  nlohmann::json message = nlohmann::json::parse(text, nullptr, false);
  if (message.is_discarded() || !message.is_object()) return fail(kBadCall);
  auto name = message.find("cmd");
  if (name == message.end() || !name->is_string()) return fail(kBadCall);
  auto args = message.find("args");
  // Absent args become an empty object: {"cmd":"x"} gives the name "x" and args {}. Args that are
  // present pass through whatever their type, null included, so checking them is left to the
  // command.
  return PageCall{name->get<std::string>(),
                  args == message.end() ? nlohmann::json::object() : std::move(*args)};
}

Bridge::Bridge(const CommandTable& table, CoreContext ctx, WebKitWebView* view)
    : table_(table), ctx_(std::move(ctx)), view_(view) {}

// The signal handler holds a raw pointer to this bridge, so it is disconnected before the bridge
// goes away. Both members keep their zero values if attach was not called, and then nothing is
// undone.
Bridge::~Bridge() {
  if (handler_ != 0) g_signal_handler_disconnect(manager_, handler_);
  if (manager_ != nullptr) g_object_unref(manager_);
}

void Bridge::attach(WebKitUserContentManager* manager) {
  std::string source = resource_text(kBridgeScriptResource);
  const gchar* allow[] = {"app://localhost/*", nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);

  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kChannel,
                                                                         nullptr);
  // The extra reference keeps the manager alive until the destructor has disconnected from it.
  manager_ = WEBKIT_USER_CONTENT_MANAGER(g_object_ref(manager));
  handler_ = g_signal_connect(manager, "script-message-with-reply-received::orv",
                              G_CALLBACK(on_call), this);
}

gboolean Bridge::on_call(WebKitUserContentManager*, JSCValue* value,
                         WebKitScriptMessageReply* reply, gpointer self) {
  static_cast<Bridge*>(self)->handle_call(value, reply);
  // TRUE tells WebKit that the reply is taken care of, even when it is sent later.
  return TRUE;
}

void Bridge::handle_call(JSCValue* value, WebKitScriptMessageReply* reply) {
  // The navigation policy keeps foreign pages out; this keeps the core out
  // of their reach should one ever load.
  if (!is_app_uri(webkit_web_view_get_uri(view_))) {
    reject_now(reply, kBadCall);
    return;
  }
  if (!jsc_value_is_string(value)) {
    reject_now(reply, kBadCall);
    return;
  }
  auto call = parse_page_call(string_of(value));
  if (!call) {
    reject_now(reply, call.error());
    return;
  }
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
  table_.call(ctx_, call->name, std::move(call->args), PendingReply::responder(pending));
}

}  // namespace orv::gtk
