// Files dragged onto the window: WebKit asks for the drag data while the pointer hovers
// (drag-data-received), so the paths are cached then and sent to the page on the drop.
// The DOM's own drop event carries no paths.
#include <string>
#include <vector>

#include "shell/gtk/shell_state.h"
#include "shell/json/json.h"

namespace shell::gtk {
namespace {

std::vector<std::string> paths_of(GtkSelectionData* data) {
  std::vector<std::string> paths;
  gchar** uris = gtk_selection_data_get_uris(data);
  if (!uris) return paths;
  for (gchar** uri = uris; *uri; ++uri) {
    if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
      paths.emplace_back(path);
      g_free(path);
    }
  }
  g_strfreev(uris);
  return paths;
}

void on_data_received(GtkWidget*, GdkDragContext* drag, gint, gint, GtkSelectionData* data, guint, guint,
                      gpointer user_data) {
  auto& state = *static_cast<ShellState*>(user_data);
  auto paths = paths_of(data);
  if (paths.empty()) return;
  state.dragged_paths = std::move(paths);
  state.drag = drag;
}

gboolean on_drop(GtkWidget*, GdkDragContext* drag, gint, gint, guint, gpointer user_data) {
  auto& state = *static_cast<ShellState*>(user_data);
  // Paths cached during an earlier drag that left the window belong to another drag.
  if (drag == state.drag && !state.dragged_paths.empty()) {
    json::Array paths(state.dragged_paths.begin(), state.dragged_paths.end());
    emit_event(state, "drag-drop", json::write(json::Object{{"paths", std::move(paths)}}));
  }
  state.dragged_paths.clear();
  state.drag = nullptr;
  return FALSE;  // WebKit goes on with its own handling of the drop
}

}  // namespace

void connect_file_drops(ShellState& state) {
  g_signal_connect(state.view, "drag-data-received", G_CALLBACK(on_data_received), &state);
  g_signal_connect(state.view, "drag-drop", G_CALLBACK(on_drop), &state);
}

}  // namespace shell::gtk
