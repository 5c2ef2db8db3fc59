// The running shell's state, shared by the window, the scheme handler, the bridge and
// the drop handling. Lives on the main thread for the life of the process.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/app.h"

namespace shell::gtk {

struct ShellState {
  std::vector<std::unique_ptr<Plugin>> plugins;
  AccessCheck access_check;
  CommandHandler handler;
  SetupHook setup;
  Context context;
  LaunchOptions options;
  std::unique_ptr<AppContext> app;

  WebKitWebContext* web_context = nullptr;
  WebKitWebView* view = nullptr;
  GtkWindow* window = nullptr;
  std::vector<std::string> dragged_paths;  // from the last drag-data-received
  const GdkDragContext* drag = nullptr;    // the drag they came with (identity only)
};

// Serves the asset table under the private scheme.
void register_app_scheme(ShellState& state);
// Delivers the page's messages on the "tavli" handler to the plug-ins and the handler.
void connect_bridge(ShellState& state, WebKitUserContentManager* manager);
// Refuses navigations and frames of any other origin.
void connect_navigation_policy(ShellState& state);
// Forwards files dropped onto the web view to the page as a "drag-drop" event.
void connect_file_drops(ShellState& state);
// Lets WebDriver drive the window (test builds with --automation).
void enable_automation(ShellState& state);
// Creates the window and its web view from the window configuration.
Result<void> create_window(ShellState& state, const WindowConfig& config);
// Sends an event to the page: window.__tavli_emit(name, payload_json).
void emit_event(ShellState& state, const std::string& name, const std::string& payload_json);

}  // namespace shell::gtk
