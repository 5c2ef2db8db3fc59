// The window and its web view, from one window configuration.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "shell/bridge.h"
#include "shell/gtk/shell_state.h"

namespace shell::gtk {
namespace {

// Web storage (local storage, IndexedDB, cookies) kept between runs under the
// application data directory, unless the window is incognito.
WebKitWebsiteDataManager* make_data_manager(const ShellState& state, bool incognito) {
  // An incognito window gets an ephemeral manager, so nothing it stores outlives the run.
  if (incognito) return webkit_website_data_manager_new_ephemeral();
  auto dir = state.app->app_data_dir();
  // Without an application data directory, WebKit's default locations are used.
  if (!dir) return webkit_website_data_manager_new(nullptr);
  // With a data directory D, storage goes to D/webview/data and the cache to D/webview/cache.
  const std::string data = (*dir / "webview" / "data").string();
  const std::string cache = (*dir / "webview" / "cache").string();
  return webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory",
                                         cache.c_str(), nullptr);
}

void set_icon(GtkWindow* window, std::span<const std::uint8_t> rgba) {
  constexpr int kSide = 32;
  // Only a 32x32 RGBA icon (32*32*4 = 4096 bytes) is used; any other size leaves the default icon.
  if (rgba.size() != kSide * kSide * 4) return;
  // Eight bits per sample with alpha, and a row stride of 32*4 = 128 bytes.
  GdkPixbuf* icon = gdk_pixbuf_new_from_data(rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, kSide, kSide,
                                             kSide * 4, nullptr, nullptr);
  gtk_window_set_icon(window, icon);
  g_object_unref(icon);
}

void apply_geometry(GtkWindow* window, GtkWidget* view, const WindowConfig& c) {
  gtk_window_set_default_size(window, c.width, c.height);
  GdkGeometry hints{};
  int mask = 0;
  // Setting either minimum enables the hint; the unset side becomes 0.
  if (c.min_width || c.min_height) {
    hints.min_width = c.min_width.value_or(0);
    hints.min_height = c.min_height.value_or(0);
    mask |= GDK_HINT_MIN_SIZE;
    // The view's own minimum keeps the window from shrinking where no window manager
    // enforces the hints.
    gtk_widget_set_size_request(view, hints.min_width, hints.min_height);
  }
  if (c.max_width || c.max_height) {
    // An unset maximum becomes G_MAXSHORT, which leaves that side unbounded in practice.
    hints.max_width = c.max_width.value_or(G_MAXSHORT);
    hints.max_height = c.max_height.value_or(G_MAXSHORT);
    mask |= GDK_HINT_MAX_SIZE;
  }
  if (mask) gtk_window_set_geometry_hints(window, nullptr, &hints, static_cast<GdkWindowHints>(mask));
}

void on_view_close(WebKitWebView*, gpointer data) {
  auto& state = *static_cast<ShellState*>(data);
  if (state.window) gtk_widget_destroy(GTK_WIDGET(state.window));
}

void on_window_destroy(GtkWidget*, gpointer data) {
  // The pointer is cleared so on_view_close never destroys a destroyed window, and quitting the
  // main loop makes this window's end the end of the program.
  static_cast<ShellState*>(data)->window = nullptr;
  gtk_main_quit();
}

}  // namespace

Result<void> create_window(ShellState& state, const WindowConfig& c) {
  WebKitWebsiteDataManager* data = make_data_manager(state, c.incognito);
  state.web_context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  // The scheme and automation are set on the context before any view exists, so the first load
  // already finds them.
  register_app_scheme(state);
  if (state.options.automation) enable_automation(state);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The bridge script comes first, then each plug-in's in plug-in order; all run at document start
  // in the top frame, before the page's own scripts.
  std::vector<std::string> scripts{std::string(bridge_page_script())};
  for (const auto& plugin : state.plugins) scripts.push_back(plugin->page_script());
  for (const std::string& script : scripts) {
    if (script.empty()) continue;
    WebKitUserScript* user_script =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, user_script);
    webkit_user_script_unref(user_script);
  }
  connect_bridge(state, content);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, c.devtools.value_or(false));
  // g_object_new is used so the construct-only property is-controlled-by-automation can be given
  // at creation.
  state.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", state.web_context,
                                            "user-content-manager", content, "settings", settings,
                                            "is-controlled-by-automation", state.options.automation,
                                            nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  connect_navigation_policy(state);
  if (c.drag_drop_enabled) connect_file_drops(state);
  g_signal_connect(state.view, "close", G_CALLBACK(on_view_close), &state);

  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  state.window = window;
  gtk_window_set_title(window, c.title.c_str());
  gtk_window_set_role(window, c.label.c_str());
  apply_geometry(window, GTK_WIDGET(state.view), c);
  gtk_window_set_resizable(window, c.resizable);
  gtk_window_set_decorated(window, c.decorations);
  gtk_window_set_deletable(window, c.closable);
  gtk_window_set_keep_above(window, c.always_on_top);
  gtk_window_set_skip_taskbar_hint(window, c.skip_taskbar);
  gtk_window_set_accept_focus(window, c.focus);
  if (c.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  set_icon(window, state.context.window_icon);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(state.view));
  g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroy), &state);
  // Maximize and fullscreen are requested before showing; a window that is not visible stays
  // hidden.
  if (c.maximized) gtk_window_maximize(window);
  if (c.fullscreen) gtk_window_fullscreen(window);
  if (c.visible) gtk_widget_show_all(GTK_WIDGET(window));
  return {};
}

void emit_event(ShellState& state, const std::string& name, const std::string& payload_json) {
  const char* uri = webkit_web_view_get_uri(state.view);
  // Events reach only the application's own pages; while any other page is shown they are dropped.
  if (!uri || !is_app_page(uri)) return;
  // Name and payload travel as arguments instead of being pasted into the script, so no quoting is
  // needed; the payload arrives as JSON text.
  GVariantDict args;
  g_variant_dict_init(&args, nullptr);
  g_variant_dict_insert(&args, "name", "s", name.c_str());
  g_variant_dict_insert(&args, "payload", "s", payload_json.c_str());
  static constexpr char kBody[] =
      "if (typeof window.__tavli_emit === 'function') window.__tavli_emit(name, payload);";
  // The length -1 marks a NUL-terminated body; no callback is given, so the result and any error
  // are ignored.
  webkit_web_view_call_async_javascript_function(state.view, kBody, -1, g_variant_dict_end(&args), nullptr,
                                                 nullptr, nullptr, nullptr, nullptr);
}

}  // namespace shell::gtk
