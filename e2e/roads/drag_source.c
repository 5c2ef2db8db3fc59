// A drag source for the end-to-end roads: a small window titled "tavli-drag-source" with
// one button that offers the files named on the command line as text/uri-list, so that a
// pointer drag (xdotool) from the button goes through GTK's real XDND path.
//   drag-source FILE...
#include <gtk/gtk.h>

static void on_drag_data_get(GtkWidget* widget, GdkDragContext* context, GtkSelectionData* data, guint info,
                             guint time, gpointer user_data) {
  (void)widget, (void)context, (void)info, (void)time;
  gtk_selection_data_set_uris(data, (gchar**)user_data);
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  gchar** uris = g_new0(gchar*, argc);
  for (int i = 1; i < argc; ++i) uris[i - 1] = g_filename_to_uri(argv[i], NULL, NULL);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "tavli-drag-source");
  gtk_window_set_default_size(GTK_WINDOW(window), 120, 80);
  GtkWidget* button = gtk_button_new_with_label("drag");
  gtk_drag_source_set(button, GDK_BUTTON1_MASK, NULL, 0, GDK_ACTION_COPY);
  gtk_drag_source_add_uri_targets(button);
  g_signal_connect(button, "drag-data-get", G_CALLBACK(on_drag_data_get), uris);
  gtk_container_add(GTK_CONTAINER(window), button);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  gtk_main();
  g_strfreev(uris);
  return 0;
}
