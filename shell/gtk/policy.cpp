// Keeps the web view on the application's own pages: a navigation or a frame of any
// other origin is refused, and so is a new window (links that open elsewhere go
// through the opener plug-in's page script).
#include "shell/bridge.h"
#include "shell/gtk/shell_state.h"

namespace shell::gtk {
namespace {

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  const std::string_view address = uri ? uri : "";
  // Blob addresses of our own pages carry the in-memory files the page downloads.
  std::string_view inner = address;
  if (inner.starts_with("blob:")) inner.remove_prefix(5);
  if (is_app_page(inner) || address == "about:blank") return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace

void connect_navigation_policy(ShellState& state) {
  g_signal_connect(state.view, "decide-policy", G_CALLBACK(on_decide_policy), &state);
}

}  // namespace shell::gtk
