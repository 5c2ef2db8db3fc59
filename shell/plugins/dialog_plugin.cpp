/*
 * Implements the "dialog" plug-in with GTK. `handle` sends each operation to a builder, which
 * makes a modal dialog over the application's window. The builder attaches a heap-allocated
 * `Pending` that holds the call's reply, shows the dialog, and returns without waiting. When the
 * user answers, the response handler resolves the reply and destroys the dialog. Destroying the
 * dialog disconnects the handler, whose destroy notifier deletes the `Pending`, so its lifetime
 * matches the dialog's.
 */
#include "shell/plugins/dialog_plugin.h"

#include <gtk/gtk.h>

#include <cctype>
#include <memory>
#include <string>

#include "shell/file_io.h"

namespace shell::plugins {
namespace {

struct Pending {
  // Shared ownership keeps the reply alive until the dialog answers, after `handle` has returned.
  std::shared_ptr<Reply> reply;
  bool multiple = false;
};

// Among visible windows of type `GTK_WINDOW_TOPLEVEL`, prefers the active one, otherwise the last
// one in the list; it returns null when there is none, and the dialog then has no parent.
GtkWindow* application_window() {
  GtkWindow* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* it = windows; it; it = it->next) {
    auto* window = GTK_WINDOW(it->data);
    if (gtk_widget_get_visible(GTK_WIDGET(window)) && gtk_window_get_window_type(window) == GTK_WINDOW_TOPLEVEL) {
      if (!found || gtk_window_is_active(window)) found = window;
    }
  }
  // Only the list is freed; the windows themselves are not owned here.
  g_list_free(windows);
  return found;
}

// A file chooser's answer: the chosen path or paths, or null when cancelled.
void on_chooser_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  json::Value answer;  // null: cancelled
  // Cancel, and closing the window (a response other than ACCEPT), answer null; an ACCEPT with no
  // file name in single mode also answers null.
  if (response == GTK_RESPONSE_ACCEPT) {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    if (pending->multiple) {
      json::Array paths;
      GSList* files = gtk_file_chooser_get_filenames(chooser);
      for (GSList* it = files; it; it = it->next) {
        paths.emplace_back(static_cast<const char*>(it->data));
        // Each name is freed once it has been added to the array, as the list's strings belong to
        // the caller.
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

// A message dialog's answer: true for OK or Yes.
void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
  // Closing the window, or pressing No or Cancel, answers false.
  static_cast<Pending*>(data)->reply->resolve(response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Shows the dialog; its response handler answers the call and closes it.
void show(GtkWidget* dialog, GCallback on_response, Pending* pending) {
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  // The closure's destroy notifier deletes the `Pending` when the handler is disconnected, which
  // happens as the dialog is destroyed after its response.
  g_signal_connect_data(dialog, "response", on_response, pending,
                        [](gpointer data, GClosure*) { delete static_cast<Pending*>(data); }, GConnectFlags(0));
  gtk_widget_show(dialog);
}

// A missing or non-string value gives "".
std::string text(const json::Value& args, std::string_view key) {
  const json::Value* v = args.find(key);
  return v && v->is_string() ? v->as_string() : "";
}

// A missing or non-boolean value counts as false.
bool flag(const json::Value& args, std::string_view key) {
  const json::Value* v = args.find(key);
  return v && v->is_bool() && v->as_bool();
}

// The case-blind file-name pattern of an extension: "pdf" → "*.[pP][dD][fF]".
std::string extension_pattern(std::string_view extension) {
  // A lone "*" matches every file. Pattern characters are wrapped in brackets so they match
  // literally: "a*" gives "*.[aA][*]".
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

// filters: [{name, extensions: ["pdf", ...]}], each extension matched whatever its case.
void add_filters(GtkFileChooser* chooser, const json::Value* filters) {
  // A filter without an "extensions" list is skipped; an entry in that list that is not a string
  // is skipped; a filter with no name gets an empty name.
  if (!filters || !filters->is_array()) return;
  for (const auto& f : filters->as_array()) {
    const json::Value* extensions = f.find("extensions");
    if (!extensions || !extensions->is_array()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, text(f, "name").c_str());
    for (const auto& ext : extensions->as_array()) {
      if (ext.is_string()) gtk_file_filter_add_pattern(filter, extension_pattern(ext.as_string()).c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

void open_dialog(Call& call) {
  const json::Value& args = call.args;
  const bool directory = flag(args, "directory");
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      text(args, "title").c_str(), application_window(),
      directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
      GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, flag(args, "multiple"));
  // Only local files can be chosen, so every answer is a file-system path.
  gtk_file_chooser_set_local_only(chooser, TRUE);
  // Filters are left off when choosing a folder.
  if (!directory) add_filters(chooser, args.find("filters"));
  // The same `multiple` flag that set the chooser tells the response handler whether to answer a
  // list.
  show(dialog, G_CALLBACK(on_chooser_response), new Pending{call.reply, flag(args, "multiple")});
}

void save_dialog(Call& call) {
  const json::Value& args = call.args;
  GtkWidget* dialog =
      gtk_file_chooser_dialog_new(text(args, "title").c_str(), application_window(), GTK_FILE_CHOOSER_ACTION_SAVE,
                                  "_Cancel", GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  // GTK asks before replacing an existing file, so the chosen path may already exist.
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  add_filters(chooser, args.find("filters"));
  // A default path that holds a NUL names nothing and is left out.
  if (const std::string path = text(args, "defaultPath"); !path.empty() && check_path(path)) {
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(chooser, path.c_str());
    } else {
      gchar* folder = g_path_get_dirname(path.c_str());
      gchar* name = g_path_get_basename(path.c_str());
      // "/home/u/report.pdf" starts in "/home/u" with the name "report.pdf"; for a relative
      // "report.pdf" only the name is set.
      if (g_path_is_absolute(path.c_str())) gtk_file_chooser_set_current_folder(chooser, folder);
      gtk_file_chooser_set_current_name(chooser, name);
      g_free(folder);
      g_free(name);
    }
  }
  show(dialog, G_CALLBACK(on_chooser_response), new Pending{call.reply, false});
}

// message: an OK button; ask: Yes and No; confirm: OK and Cancel.
void message_dialog(std::string_view operation, Call& call) {
  const json::Value& args = call.args;
  const std::string kind = text(args, "kind");
  // Any other kind, including a missing one, shows an information dialog.
  const GtkMessageType type = kind == "warning" ? GTK_MESSAGE_WARNING
                              : kind == "error" ? GTK_MESSAGE_ERROR
                                                : GTK_MESSAGE_INFO;
  const GtkButtonsType buttons = operation == "ask"       ? GTK_BUTTONS_YES_NO
                                 : operation == "confirm" ? GTK_BUTTONS_OK_CANCEL
                                                          : GTK_BUTTONS_OK;
  GtkWidget* dialog = gtk_message_dialog_new(application_window(), GTK_DIALOG_DESTROY_WITH_PARENT, type, buttons,
                                             "%s", text(args, "message").c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), text(args, "title").c_str());
  show(dialog, G_CALLBACK(on_message_response), new Pending{call.reply, false});
}

}  // namespace

bool DialogPlugin::handle(std::string_view operation, Call& call) {
  if (operation == "open") {
    open_dialog(call);
  } else if (operation == "save") {
    save_dialog(call);
  } else if (operation == "message" || operation == "ask" || operation == "confirm") {
    const json::Value* message = call.args.find("message");
    // The error answers the call, so `handle` still returns true; open and save have no required
    // argument.
    if (!message || !message->is_string()) {
      call.reply->reject("dialog: a message is needed");
      return true;
    }
    message_dialog(operation, call);
  } else {
    // Unknown operations go back to the shell, which answers the error.
    return false;
  }
  return true;
}

}  // namespace shell::plugins
