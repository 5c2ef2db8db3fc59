// The settings store: its file, auto-save, write-back at exit, and the plug-in's operations.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "shell/json/json.h"
#include "shell/plugins/store_file.h"
#include "shell/plugins/store_plugin.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace shell::plugins;
using namespace std::chrono_literals;

namespace {

std::string file_text(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  // A missing file reads as empty text, so polling before the first write just fails to match.
  s << in.rdbuf();
  return s.str();
}

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = plugin_tests::make_temp_dir("store");
    // Pointing XDG_DATA_HOME at the temp folder puts the app's data folder, and so file_, under
    // it: dir_/com.example.store/settings.json.
    setenv("XDG_DATA_HOME", dir_.c_str(), 1);
    file_ = dir_ / "com.example.store" / "settings.json";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // One plug-in call; the answer's value, failing the test on an error.
  json::Value call(StorePlugin& plugin, std::string_view op, json::Object args) {
    plugin_tests::TestCall c{json::Value(std::move(args)), &app_};
    EXPECT_TRUE(plugin.handle(op, c.call)) << op;
    EXPECT_TRUE(c.reply->answered()) << op;
    EXPECT_FALSE(c.reply->error) << op << ": " << c.reply->error.value_or("");
    return c.reply->value;
  }
  // Unlike call, this ignores whether handle accepted the operation, and returns only the error.
  std::optional<std::string> error_of(StorePlugin& plugin, std::string_view op, json::Object args) {
    plugin_tests::TestCall c{json::Value(std::move(args)), &app_};
    plugin.handle(op, c.call);
    return c.reply->error;
  }
  bool eventually(const std::function<bool()>& condition) {
    // Polls up to 200 times, 10 ms apart, so it waits about 2 s at most.
    for (int i = 0; i < 200 && !condition(); ++i) std::this_thread::sleep_for(10ms);
    return condition();
  }

  fs::path dir_, file_;
  shell::AppContext app_{"com.example.store"};
};

TEST_F(StoreTest, FileRoundTripKeepsValuesAndReplacesAtomically) {
  // Opening a file that does not exist yet succeeds with an empty store.
  auto store = StoreFile::open(file_);
  ASSERT_TRUE(store.ok()) << store.error();
  EXPECT_EQ((*store)->length(), 0u);
  (*store)->set("buyerName", "某某科技有限公司");
  (*store)->set("nested", json::Object{{"n", 1}, {"list", json::Array{true, nullptr, 1.5}}});
  (*store)->set("empty", "");
  ASSERT_TRUE((*store)->save().ok());  // creates the missing folder too

  struct stat before {};
  ASSERT_EQ(stat(file_.c_str(), &before), 0);
  (*store)->set("textModel", "glm-4.7-flash");
  ASSERT_TRUE((*store)->save().ok());
  struct stat after {};
  ASSERT_EQ(stat(file_.c_str(), &after), 0);
  // A new inode proves the save wrote a new file and renamed it over the old one.
  EXPECT_NE(before.st_ino, after.st_ino) << "the file is replaced by a rename, not rewritten in place";
  EXPECT_EQ(after.st_mode & 0777, 0600u) << "readable by its owner only";
  // Only settings.json may remain, so no temporary file is left behind by the rename.
  for (const auto& entry : fs::directory_iterator(file_.parent_path())) {
    EXPECT_EQ(entry.path().filename(), "settings.json") << "left behind: " << entry.path();
  }

  auto again = StoreFile::open(file_);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ((*again)->get("buyerName"), json::Value("某某科技有限公司"));
  EXPECT_EQ((*again)->get("nested"), (*store)->get("nested"));
  EXPECT_EQ((*again)->get("empty"), json::Value(""));
  // A missing key answers nullopt, while the empty string stored earlier comes back as "".
  EXPECT_EQ((*again)->get("missing"), std::nullopt);
}

TEST_F(StoreTest, CorruptFileLoadsEmptyAndStaysUntilTheNextChange) {
  // A truncated object, a top-level array, invalid bytes and an empty file all load as an empty
  // store.
  for (const char* corrupt : {"{\"textModel\": \"glm", "[1, 2]", "\xff\xfe garbage", ""}) {
    fs::create_directories(file_.parent_path());
    std::ofstream(file_, std::ios::trunc) << corrupt;
    StorePlugin plugin;
    auto rid = call(plugin, "load", {{"path", "settings.json"}});
    EXPECT_EQ(call(plugin, "length", {{"rid", rid}}), json::Value(0));
    EXPECT_EQ(call(plugin, "get", {{"rid", rid}, {"key", "textModel"}}),
              json::Value(json::Object{{"exists", false}, {"value", nullptr}}));
    plugin.on_exit();
    // With nothing changed, exit must leave the corrupt bytes untouched.
    EXPECT_EQ(file_text(file_), corrupt) << "not overwritten without a change";

    StorePlugin next;
    rid = call(next, "load", {{"path", "settings.json"}, {"options", json::Object{{"autoSave", false}}}});
    call(next, "set", {{"rid", rid}, {"key", "buyerName"}, {"value", "甲"}});
    next.on_exit();
    // The first change replaces the corrupt contents entirely, written as compact JSON without
    // spaces.
    EXPECT_EQ(file_text(file_), R"({"buyerName":"甲"})");
    fs::remove(file_);
  }
}

TEST_F(StoreTest, AutoSaveWritesShortlyAfterChanges) {
  StorePlugin plugin;
  auto rid = call(plugin, "load", {{"path", "settings.json"}, {"options", json::Object{{"autoSave", true}}}});
  // Twenty quick sets; only the final state is checked, since auto-save writes a little after the
  // changes.
  for (int i = 0; i < 20; ++i) call(plugin, "set", {{"rid", rid}, {"key", "emailAccount"}, {"value", std::to_string(i)}});
  EXPECT_TRUE(eventually([&] { return file_text(file_) == R"({"emailAccount":"19"})"; })) << file_text(file_);
  call(plugin, "delete", {{"rid", rid}, {"key", "emailAccount"}});
  // A deletion is saved too, leaving an empty object.
  EXPECT_TRUE(eventually([&] { return file_text(file_) == "{}"; })) << file_text(file_);
}

TEST_F(StoreTest, ExitWritesBackStoresWithoutAutoSave) {
  {
    StorePlugin plugin;
    auto rid = call(plugin, "load", {{"path", "settings.json"}, {"options", json::Object{{"autoSave", false}}}});
    call(plugin, "set", {{"rid", rid}, {"key", "emailType"}, {"value", "163"}});
    // With auto-save off, 150 ms pass without any file appearing; only on_exit writes it.
    std::this_thread::sleep_for(150ms);
    EXPECT_FALSE(fs::exists(file_));
    plugin.on_exit();
  }
  StorePlugin next;
  auto rid = call(next, "load", {{"path", "settings.json"}});
  EXPECT_EQ(call(next, "get", {{"rid", rid}, {"key", "emailType"}}),
            json::Value(json::Object{{"exists", true}, {"value", "163"}}));
}

TEST_F(StoreTest, OperationsOnOneSharedHandle) {
  StorePlugin plugin;
  json::Object options{{"autoSave", false}, {"defaults", json::Object{{"emailType", "qq"}}}};
  auto rid = call(plugin, "load", {{"path", "settings.json"}, {"options", options}});
  // "./settings.json" names the same file, so loading it again answers the existing rid.
  EXPECT_EQ(call(plugin, "load", {{"path", "./settings.json"}}), rid) << "one store per file";
  EXPECT_EQ(call(plugin, "get_store", {{"path", "settings.json"}}), rid);
  // A path that was never loaded answers null rather than an error.
  EXPECT_EQ(call(plugin, "get_store", {{"path", "other.json"}}), json::Value());

  call(plugin, "set", {{"rid", rid}, {"key", "b"}, {"value", 2}});
  call(plugin, "set", {{"rid", rid}, {"key", "a"}, {"value", "1"}});
  EXPECT_EQ(call(plugin, "has", {{"rid", rid}, {"key", "a"}}), json::Value(true));
  // In the order the keys were first set.
  EXPECT_EQ(call(plugin, "keys", {{"rid", rid}}), json::Value(json::Array{"b", "a"}));
  EXPECT_EQ(call(plugin, "values", {{"rid", rid}}), json::Value(json::Array{2, "1"}));
  EXPECT_EQ(call(plugin, "entries", {{"rid", rid}}),
            json::Value(json::Array{json::Array{"b", 2}, json::Array{"a", "1"}}));
  // The first delete answers true for a removed key; repeating it answers false.
  EXPECT_EQ(call(plugin, "delete", {{"rid", rid}, {"key", "a"}}), json::Value(true));
  EXPECT_EQ(call(plugin, "delete", {{"rid", rid}, {"key", "a"}}), json::Value(false));
  // Saving writes only "b", so after clear, reload brings back just that key from the file.
  call(plugin, "save", {{"rid", rid}});
  call(plugin, "clear", {{"rid", rid}});
  EXPECT_EQ(call(plugin, "length", {{"rid", rid}}), json::Value(0));
  call(plugin, "reload", {{"rid", rid}});
  EXPECT_EQ(call(plugin, "keys", {{"rid", rid}}), json::Value(json::Array{"b"}));
  // reset replaces every entry with the defaults given at load, dropping "b".
  call(plugin, "reset", {{"rid", rid}});
  EXPECT_EQ(call(plugin, "entries", {{"rid", rid}}), json::Value(json::Array{json::Array{"emailType", "qq"}}));
}

TEST_F(StoreTest, RefusesPathsOutsideTheDataFolderAndUnknownHandles) {
  StorePlugin plugin;
  // A climb out of the data folder, an absolute path and an empty path are all refused.
  for (const char* path : {"../settings.json", "/tmp/settings.json", "a/../../x.json", ""}) {
    EXPECT_TRUE(error_of(plugin, "load", {{"path", path}})) << path;
  }
  // The length of 19 keeps the NUL: 13 characters of "settings.json", one NUL, then "/../x".
  EXPECT_EQ(error_of(plugin, "load", {{"path", std::string("settings.json\0/../x", 19)}}),
            "Invalid argument (os error 22)");
  // Handles come from load, so an id never issued, like 99, is an error.
  EXPECT_EQ(error_of(plugin, "get", {{"rid", 99}, {"key", "a"}}), "store: no store with this resource id");
  // With a folder in the file's place, the load must fail instead of treating it as an empty
  // store.
  fs::create_directories(file_);  // a folder where the file should be
  EXPECT_TRUE(error_of(plugin, "load", {{"path", "settings.json"}}));
}

}  // namespace
