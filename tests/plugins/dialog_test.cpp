// The open-file dialog on a real (virtual) display: filters, cancelling, choosing files.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <fstream>
#include <functional>

#include "shell/plugins/dialog_plugin.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace shell::plugins;

namespace {

// The visible dialog of the given type, if any.
GtkWidget* shown(GType type) {
  // Scans every toplevel and keeps the last visible match, so with several visible dialogs of one
  // type the last in list order wins. gtk_window_list_toplevels gives a fresh list without
  // references to the windows, so only the list itself is freed.
  GtkWidget* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* it = windows; it; it = it->next) {
    // Hidden windows are skipped, so a dialog counts as gone once it is hidden, even if it still
    // exists as a toplevel.
    if (G_TYPE_CHECK_INSTANCE_TYPE(it->data, type) && gtk_widget_get_visible(GTK_WIDGET(it->data))) {
      found = GTK_WIDGET(it->data);
    }
  }
  g_list_free(windows);
  return found;
}

GtkFileChooser* open_chooser() {
  GtkWidget* dialog = shown(GTK_TYPE_FILE_CHOOSER_DIALOG);
  // Null while no file chooser is visible; the tests poll this until the plug-in's dialog appears.
  return dialog ? GTK_FILE_CHOOSER(dialog) : nullptr;
}

// Runs the main loop until the condition holds or two seconds have passed.
bool spin_until(const std::function<bool()>& condition) {
  // The deadline is in microseconds: 2 * 1,000,000 after now. The non-blocking iteration makes the
  // loop poll without sleeping.
  gint64 deadline = g_get_monotonic_time() + 2 * G_USEC_PER_SEC;
  while (!condition() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE);
  // Checked once more, so a condition that turns true on the last iteration still counts as
  // success.
  return condition();
}

bool filter_accepts(GtkFileFilter* filter, const char* name) {
  // Only the display name is filled in, and contains says so, so the filter can match on the name
  // alone.
  GtkFileFilterInfo info{};
  info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
  info.display_name = name;
  return gtk_file_filter_filter(filter, &info);
}

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without a display GTK cannot start, so the test is skipped rather than failed.
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  }
};

TEST_F(DialogTest, CancellingAnswersNullAndFiltersIgnoreCase) {
  DialogPlugin dialog;
  json::Array filters{json::Object{{"name", "发票文件"}, {"extensions", json::Array{"jpg", "jpeg", "png", "pdf"}}}};
  plugin_tests::TestCall c{json::Object{{"multiple", true}, {"filters", filters}}};
  // handle accepts the operation at once, but the answer stays pending until the dialog closes.
  ASSERT_TRUE(dialog.handle("open", c.call));
  GtkFileChooser* chooser = nullptr;
  // The dialog only appears once the main loop has run, hence the polling.
  ASSERT_TRUE(spin_until([&] { return (chooser = open_chooser()) != nullptr; }));
  EXPECT_FALSE(c.reply->answered()) << "the dialog answers only when it closes";
  EXPECT_TRUE(gtk_file_chooser_get_select_multiple(chooser));

  // The returned list must be freed by the caller, but the filters in it stay owned by the
  // chooser, so filter stays valid after the list is freed.
  GSList* list = gtk_file_chooser_list_filters(chooser);
  ASSERT_EQ(g_slist_length(list), 1u);
  auto* filter = GTK_FILE_FILTER(list->data);
  g_slist_free(list);
  EXPECT_STREQ(gtk_file_filter_get_name(filter), "发票文件");
  // Extensions match regardless of case, as "B.PDF" and "scan.Jpeg" show.
  for (const char* name : {"a.pdf", "B.PDF", "scan.Jpeg", "p.png"}) EXPECT_TRUE(filter_accepts(filter, name)) << name;
  // The name must end in a dot and a listed extension: "a.pdf.txt" ends in txt, and "pdf" has no
  // dot.
  for (const char* name : {"a.pdf.txt", "gif.gif", "pdf"}) EXPECT_FALSE(filter_accepts(filter, name)) << name;

  // The response is delivered while this call runs, so the reply is checked without spinning.
  // Cancelling answers null and no error.
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(c.reply->answered());
  EXPECT_EQ(c.reply->value, json::Value());
  EXPECT_FALSE(c.reply->error);
  // Closing hides the dialog, and open_chooser sees that as gone.
  EXPECT_TRUE(spin_until([] { return open_chooser() == nullptr; }));
}

TEST_F(DialogTest, AcceptingAnswersThePathOrTheList) {
  fs::path dir = plugin_tests::make_temp_dir("dialog");
  // A non-ASCII file name checks that the path survives the trip through the chooser unchanged.
  std::ofstream(dir / "发票.pdf") << "%PDF";
  // The same acceptance runs in both modes: a single choice answers the path, and a multiple
  // choice answers a one-element array.
  for (bool multiple : {false, true}) {
    DialogPlugin dialog;
    plugin_tests::TestCall c{json::Object{{"multiple", multiple}}};
    ASSERT_TRUE(dialog.handle("open", c.call));
    GtkFileChooser* chooser = nullptr;
    ASSERT_TRUE(spin_until([&] { return (chooser = open_chooser()) != nullptr; }));
    std::string file = (dir / "发票.pdf").string();
    // The selection may only show up after the main loop has run, so the next step polls until the
    // chooser reports this file.
    gtk_file_chooser_select_filename(chooser, file.c_str());
    ASSERT_TRUE(spin_until([&] {
      gchar* chosen = gtk_file_chooser_get_filename(chooser);
      bool ok = chosen && file == chosen;
      g_free(chosen);
      return ok;
    }));
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    ASSERT_TRUE(c.reply->answered());
    EXPECT_EQ(c.reply->value, multiple ? json::Value(json::Array{file}) : json::Value(file));
    // Waiting for the dialog to close keeps the next round's open_chooser from finding this
    // dialog.
    spin_until([] { return open_chooser() == nullptr; });
  }
  fs::remove_all(dir);
}

TEST_F(DialogTest, SaveStartsInTheDefaultFolderWithTheDefaultName) {
  fs::path dir = plugin_tests::make_temp_dir("save");
  const std::string file = (dir / "进项台账.csv").string();
  for (bool accept : {true, false}) {
    DialogPlugin dialog;
    json::Array filters{json::Object{{"name", "CSV"}, {"extensions", json::Array{"csv"}}}};
    // defaultPath carries both the folder and the file name. The chooser must start in that folder
    // with that name filled in.
    plugin_tests::TestCall c{json::Object{{"title", "导出"}, {"defaultPath", file}, {"filters", filters}}};
    ASSERT_TRUE(dialog.handle("save", c.call));
    GtkFileChooser* chooser = nullptr;
    ASSERT_TRUE(spin_until([&] { return (chooser = open_chooser()) != nullptr; }));
    EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_SAVE);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(chooser)), "导出");
    // The current name is a newly allocated copy, freed right after the check.
    gchar* name = gtk_file_chooser_get_current_name(chooser);
    EXPECT_STREQ(name, "进项台账.csv");
    g_free(name);
    GSList* list = gtk_file_chooser_list_filters(chooser);
    EXPECT_EQ(g_slist_length(list), 1u);
    g_slist_free(list);
    // The full file name is folder plus current name, so this polls until the folder is loaded
    // too.
    ASSERT_TRUE(spin_until([&] {
      gchar* chosen = gtk_file_chooser_get_filename(chooser);
      bool ok = chosen && file == chosen;
      g_free(chosen);
      return ok;
    }));
    EXPECT_FALSE(c.reply->answered());
    gtk_dialog_response(GTK_DIALOG(chooser), accept ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
    // Unlike the open chooser, the answer may arrive only after further main-loop turns, so it is
    // polled for.
    ASSERT_TRUE(spin_until([&] { return c.reply->answered(); }));  // a save chooser checks the folder first
    // Accepting answers the path as a plain string, and cancelling answers null.
    EXPECT_EQ(c.reply->value, accept ? json::Value(file) : json::Value());
    spin_until([] { return open_chooser() == nullptr; });
  }
  fs::remove_all(dir);
}

TEST_F(DialogTest, MessageDialogsShowTheirKindAndButtonsAndAnswerTheChoice) {
  // Each case gives the operation and kind sent, the message type expected, one button that must
  // exist, one that must not, the response pressed and the boolean answer expected.
  struct Case {
    const char* operation;
    const char* kind;
    GtkMessageType type;
    GtkResponseType shown_button, other_button, pressed;
    bool answer;
  } cases[] = {
      {"message", "info", GTK_MESSAGE_INFO, GTK_RESPONSE_OK, GTK_RESPONSE_CANCEL, GTK_RESPONSE_OK, true},
      {"message", "error", GTK_MESSAGE_ERROR, GTK_RESPONSE_OK, GTK_RESPONSE_CANCEL, GTK_RESPONSE_DELETE_EVENT, false},
      {"ask", "warning", GTK_MESSAGE_WARNING, GTK_RESPONSE_YES, GTK_RESPONSE_OK, GTK_RESPONSE_YES, true},
      {"ask", "", GTK_MESSAGE_INFO, GTK_RESPONSE_NO, GTK_RESPONSE_CANCEL, GTK_RESPONSE_NO, false},
      {"confirm", "warning", GTK_MESSAGE_WARNING, GTK_RESPONSE_OK, GTK_RESPONSE_YES, GTK_RESPONSE_OK, true},
      {"confirm", "info", GTK_MESSAGE_INFO, GTK_RESPONSE_CANCEL, GTK_RESPONSE_NO, GTK_RESPONSE_CANCEL, false},
  };
  // Across the cases, "message" shows OK only, "ask" shows Yes/No, and "confirm" shows OK/Cancel.
  // An empty kind gives an info dialog. Closing the window (DELETE_EVENT) answers false.
  for (const Case& c : cases) {
    DialogPlugin dialog;
    plugin_tests::TestCall call{json::Object{{"message", "清空所有发票?"}, {"title", "Tavli"}, {"kind", c.kind}}};
    ASSERT_TRUE(dialog.handle(c.operation, call.call));
    GtkWidget* shown_dialog = nullptr;
    ASSERT_TRUE(spin_until([&] { return (shown_dialog = shown(GTK_TYPE_MESSAGE_DIALOG)) != nullptr; }));
    GtkMessageType type{};
    gchar* text = nullptr;
    // g_object_get returns a copy of the text, freed below. The type is read through the
    // "message-type" property.
    g_object_get(shown_dialog, "message-type", &type, "text", &text, nullptr);
    EXPECT_EQ(type, c.type) << c.operation << " " << c.kind;
    EXPECT_STREQ(text, "清空所有发票?");
    g_free(text);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(shown_dialog)), "Tavli");
    // A response with no button yields null, which is how a button's absence is proven.
    EXPECT_NE(gtk_dialog_get_widget_for_response(GTK_DIALOG(shown_dialog), c.shown_button), nullptr) << c.operation;
    EXPECT_EQ(gtk_dialog_get_widget_for_response(GTK_DIALOG(shown_dialog), c.other_button), nullptr) << c.operation;
    EXPECT_FALSE(call.reply->answered());
    gtk_dialog_response(GTK_DIALOG(shown_dialog), c.pressed);
    ASSERT_TRUE(call.reply->answered());
    EXPECT_EQ(call.reply->value, json::Value(c.answer)) << c.operation << " " << c.pressed;
    // Each case waits for its dialog to hide, so the next case's lookup cannot find the old one.
    spin_until([] { return shown(GTK_TYPE_MESSAGE_DIALOG) == nullptr; });
  }
  DialogPlugin dialog;
  plugin_tests::TestCall missing{json::Object{{"title", "no message"}}};
  // Without a message no dialog is shown, and the error is already set when handle returns.
  ASSERT_TRUE(dialog.handle("message", missing.call));
  EXPECT_EQ(missing.reply->error, "dialog: a message is needed");
}

}  // namespace
