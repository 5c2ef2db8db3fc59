// Builder::run: start-up in order (GTK, plug-ins, window, set-up hook, page), the event
// loop, and the end of the process.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "shell/app.h"
#include "shell/bridge.h"
#include "shell/gtk/shell_state.h"

namespace shell {
namespace {

[[noreturn]] void cannot_run(const std::string& error) { fatal("the application cannot run: " + error); }

[[noreturn]] void setup_failed(const std::string& error) {
  fatal("Failed to setup app: error encountered during setup hook: " + error);
}

// Runs first thing once the loop is going (ahead of every other source): the set-up hook
// holds the main thread, so nothing is served and no command is handled before it
// returns; then the page is loaded.
gboolean start_serving(gpointer data) {
  auto& state = *static_cast<gtk::ShellState*>(data);
  if (state.setup) {
    try {
      if (auto ok = state.setup(*state.app); !ok) setup_failed(ok.error());
    } catch (const std::exception& e) {
      setup_failed(e.what());
    }
  }
  const std::string& url = state.context.config.windows.front().url;
  const std::string address = std::string(kAppOrigin) + (url.starts_with("/") ? "" : "/") + url;
  webkit_web_view_load_uri(state.view, address.c_str());
  return G_SOURCE_REMOVE;
}

}  // namespace

void Builder::run(Context context) {
  // Lives until the process ends; signal handlers point into it.
  auto* state = new gtk::ShellState;
  state->plugins = std::move(plugins_);
  state->access_check = std::move(access_check_);
  state->handler = std::move(handler_);
  state->setup = std::move(setup_);
  state->options = options_;
  state->context = std::move(context);
  state->app = std::make_unique<AppContext>(state->context.config.identifier);

  if (!gtk_init_check(nullptr, nullptr)) cannot_run("failed to initialise GTK (is a display available?)");
  for (const auto& plugin : state->plugins) {
    if (auto ok = plugin->init(*state->app); !ok) {
      cannot_run("plug-in " + plugin->name() + " failed to initialise: " + ok.error());
    }
  }
  const auto& windows = state->context.config.windows;
  if (windows.empty() || !windows.front().create) cannot_run("the configuration has no window to create");
  if (auto ok = gtk::create_window(*state, windows.front()); !ok) cannot_run(ok.error());

  g_idle_add_full(G_PRIORITY_HIGH, start_serving, state, nullptr);
  gtk_main();

  for (const auto& plugin : state->plugins) plugin->on_exit();
  // Tasks may still be running on worker threads: end without tearing down the
  // libraries (static destructors, atexit handlers) underneath them.
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace shell
