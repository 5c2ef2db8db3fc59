// WebDriver support for test builds: the driver starts the program with --automation and
// takes over the main web view.
#include <cstdio>

#include "shell/gtk/shell_state.h"

namespace shell::gtk {
namespace {

// Every create-web-view request returns the existing main view, so the driver controls the window
// already showing the application.
WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<ShellState*>(data)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto& state = *static_cast<ShellState*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, state.context.config.product_name.c_str());
  unsigned major = 0, minor = 0, micro = 0;
  // The version is read as up to three numbers, and parts absent or not numeric stay 0, so "1.4"
  // becomes 1.4.0.
  std::sscanf(state.context.config.version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, major, minor, micro);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), &state);
}

}  // namespace

void enable_automation(ShellState& state) {
  webkit_web_context_set_automation_allowed(state.web_context, TRUE);
  // &state is kept by the signal, so the ShellState must live as long as the web context;
  // Builder::run never frees it.
  g_signal_connect(state.web_context, "automation-started", G_CALLBACK(on_automation_started), &state);
}

}  // namespace shell::gtk
