/*
 * Answers the view's policy signal so that a navigation proceeds only when its target is an app
 * URI.
 */
#include "shell/gtk/navigation_policy.h"

#include "shell/gtk/app_origin.h"

namespace orv::gtk {

namespace {

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  // FALSE leaves the decision to WebKit's default handling; TRUE says it was settled here.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (is_app_uri(uri)) return FALSE;
  }
  // New-window requests arrive here without their URI being looked at, so app pages are refused a
  // second window too.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace

void keep_navigation_in_app(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
}

}  // namespace orv::gtk
