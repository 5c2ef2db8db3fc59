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

GtkFileChooser* open_chooser() {
  GtkFileChooser* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* it = windows; it; it = it->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(it->data) && gtk_widget_get_visible(GTK_WIDGET(it->data))) {
      found = GTK_FILE_CHOOSER(it->data);
    }
  }
  g_list_free(windows);
  return found;
}

// Runs the main loop until the condition holds or two seconds have passed.
bool spin_until(const std::function<bool()>& condition) {
  gint64 deadline = g_get_monotonic_time() + 2 * G_USEC_PER_SEC;
  while (!condition() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE);
  return condition();
}

bool filter_accepts(GtkFileFilter* filter, const char* name) {
  GtkFileFilterInfo info{};
  info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
  info.display_name = name;
  return gtk_file_filter_filter(filter, &info);
}

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  }
};

TEST_F(DialogTest, CancellingAnswersNullAndFiltersIgnoreCase) {
  DialogPlugin dialog;
  json::Array filters{json::Object{{"name", "发票文件"}, {"extensions", json::Array{"jpg", "jpeg", "png", "pdf"}}}};
  plugin_tests::TestCall c{json::Object{{"multiple", true}, {"filters", filters}}};
  ASSERT_TRUE(dialog.handle("open", c.call));
  GtkFileChooser* chooser = nullptr;
  ASSERT_TRUE(spin_until([&] { return (chooser = open_chooser()) != nullptr; }));
  EXPECT_FALSE(c.reply->answered()) << "the dialog answers only when it closes";
  EXPECT_TRUE(gtk_file_chooser_get_select_multiple(chooser));

  GSList* list = gtk_file_chooser_list_filters(chooser);
  ASSERT_EQ(g_slist_length(list), 1u);
  auto* filter = GTK_FILE_FILTER(list->data);
  g_slist_free(list);
  EXPECT_STREQ(gtk_file_filter_get_name(filter), "发票文件");
  for (const char* name : {"a.pdf", "B.PDF", "scan.Jpeg", "p.png"}) EXPECT_TRUE(filter_accepts(filter, name)) << name;
  for (const char* name : {"a.pdf.txt", "gif.gif", "pdf"}) EXPECT_FALSE(filter_accepts(filter, name)) << name;

  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(c.reply->answered());
  EXPECT_EQ(c.reply->value, json::Value());
  EXPECT_FALSE(c.reply->error);
  EXPECT_TRUE(spin_until([] { return open_chooser() == nullptr; }));
}

TEST_F(DialogTest, AcceptingAnswersThePathOrTheList) {
  fs::path dir = plugin_tests::make_temp_dir("dialog");
  std::ofstream(dir / "发票.pdf") << "%PDF";
  for (bool multiple : {false, true}) {
    DialogPlugin dialog;
    plugin_tests::TestCall c{json::Object{{"multiple", multiple}}};
    ASSERT_TRUE(dialog.handle("open", c.call));
    GtkFileChooser* chooser = nullptr;
    ASSERT_TRUE(spin_until([&] { return (chooser = open_chooser()) != nullptr; }));
    std::string file = (dir / "发票.pdf").string();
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
    spin_until([] { return open_chooser() == nullptr; });
  }
  fs::remove_all(dir);
}

}  // namespace
