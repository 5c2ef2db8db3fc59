#include "shell/plugins/dialog_plugin.h"

#include <gtk/gtk.h>

#include <cctype>
#include <memory>

namespace shell::plugins {
namespace {

struct Pending {
  std::shared_ptr<Reply> reply;
  bool multiple = false;
};

GtkWindow* application_window() {
  GtkWindow* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* it = windows; it; it = it->next) {
    auto* window = GTK_WINDOW(it->data);
    if (gtk_widget_get_visible(GTK_WIDGET(window)) && gtk_window_get_window_type(window) == GTK_WINDOW_TOPLEVEL) {
      if (!found || gtk_window_is_active(window)) found = window;
    }
  }
  g_list_free(windows);
  return found;
}

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  json::Value answer;  // null: cancelled
  if (response == GTK_RESPONSE_ACCEPT) {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    if (pending->multiple) {
      json::Array paths;
      GSList* files = gtk_file_chooser_get_filenames(chooser);
      for (GSList* it = files; it; it = it->next) {
        paths.emplace_back(static_cast<const char*>(it->data));
        g_free(it->data);
      }
      g_slist_free(files);
      answer = json::Value(std::move(paths));
    } else if (gchar* file = gtk_file_chooser_get_filename(chooser)) {
      answer = json::Value(file);
      g_free(file);
    }
  }
  pending->reply->resolve(std::move(answer));
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

bool flag(const json::Value& args, std::string_view key) {
  const json::Value* v = args.find(key);
  return v && v->is_bool() && v->as_bool();
}

// The case-blind file-name pattern of an extension: "pdf" → "*.[pP][dD][fF]".
std::string extension_pattern(std::string_view extension) {
  if (extension == "*") return "*";
  std::string pattern = "*.";
  for (char c : extension) {
    unsigned char u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(u));
      pattern += static_cast<char>(std::toupper(u));
      pattern += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']') {
      pattern += '[';
      pattern += c;
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

}  // namespace

bool DialogPlugin::handle(std::string_view operation, Call& call) {
  if (operation != "open") return false;
  const json::Value& args = call.args;
  bool directory = flag(args, "directory");
  const json::Value* title = args.find("title");
  std::string title_text = title && title->is_string() ? title->as_string() : "";

  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      title_text.c_str(), application_window(),
      directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
      GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), flag(args, "multiple"));
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);

  if (const json::Value* filters = args.find("filters"); filters && filters->is_array() && !directory) {
    for (const auto& f : filters->as_array()) {
      const json::Value* name = f.find("name");
      const json::Value* extensions = f.find("extensions");
      if (!extensions || !extensions->is_array()) continue;
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, name && name->is_string() ? name->as_string().c_str() : "");
      for (const auto& ext : extensions->as_array()) {
        if (ext.is_string()) gtk_file_filter_add_pattern(filter, extension_pattern(ext.as_string()).c_str());
      }
      gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
    }
  }

  auto* pending = new Pending{call.reply, flag(args, "multiple")};
  g_signal_connect_data(dialog, "response", G_CALLBACK(on_response), pending,
                        [](gpointer data, GClosure*) { delete static_cast<Pending*>(data); }, GConnectFlags(0));
  gtk_widget_show(dialog);
  return true;
}

}  // namespace shell::plugins
