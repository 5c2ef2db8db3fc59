// The file-system operations and their system error texts.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "shell/plugins/fs_plugin.h"
#include "shell/plugins/path_plugin.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace shell::plugins;

namespace {

struct Answer {
  json::Value value;
  std::optional<std::string> error;
};

// Checks answered() right after handle returns, so every operation tested this way must answer
// synchronously.
Answer run(shell::Plugin& plugin, std::string_view op, json::Object args) {
  plugin_tests::TestCall c{json::Value(std::move(args))};
  EXPECT_TRUE(plugin.handle(op, c.call)) << op;
  EXPECT_TRUE(c.reply->answered()) << op;
  return {c.reply->value, c.reply->error};
}

class FsTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = plugin_tests::make_temp_dir("fs"); }
  void TearDown() override { fs::remove_all(dir_); }
  // Builds a path inside the fresh temp folder that SetUp creates and TearDown removes for each
  // test.
  std::string at(const std::string& name) { return (dir_ / name).string(); }
  fs::path dir_;
  FsPlugin fs_;
};

TEST_F(FsTest, ExportRoadCreatesFolderWritesAndReplaces) {
  // The existence check answers false for a missing path; it does not answer an error.
  EXPECT_EQ(run(fs_, "exists", {{"path", at("out")}}).value, json::Value(false));
  EXPECT_FALSE(run(fs_, "mkdir", {{"path", at("out")}}).error);
  EXPECT_EQ(run(fs_, "exists", {{"path", at("out")}}).value, json::Value(true));
  EXPECT_FALSE(run(fs_, "write_text_file", {{"path", at("out/a.csv")}, {"contents", "\xEF\xBB\xBF\"发票\"\n"}}).error);
  // A second write replaces the whole file. The shorter contents must not leave the tail of the
  // first.
  EXPECT_FALSE(run(fs_, "write_text_file", {{"path", at("out/a.csv")}, {"contents", "短"}}).error);
  EXPECT_EQ(run(fs_, "read_text_file", {{"path", at("out/a.csv")}}).value, json::Value("短"));
  // For the same bytes, read_file answers a different text than read_text_file.
  EXPECT_EQ(run(fs_, "read_file", {{"path", at("out/a.csv")}}).value, json::Value("55+t"));
}

TEST_F(FsTest, FailuresAnswerTheSystemText) {
  // These bytes are not valid UTF-8, so read_text_file must refuse them rather than answer mangled
  // text.
  std::ofstream(at("bad.txt")) << "\xff\xfe";
  std::ofstream(at("three")) << "abc";
  // The explicit length of 16 keeps the embedded NUL: one NUL plus the 15 characters of
  // ".does-not-exist". Every operation must answer os error 22 for this path.
  const std::string nul_path = at("three") + std::string("\0.does-not-exist", 16);
  // A FIFO with no writer or reader. The reads answer "not a regular file", while the write
  // answers os error 6.
  ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);  // nobody at its other end
  struct Case {
    std::string op;
    json::Object args;
    std::string error;
  } cases[] = {
      {"mkdir", {{"path", at("missing/child")}}, "No such file or directory (os error 2)"},
      {"mkdir", {{"path", dir_.string()}}, "File exists (os error 17)"},
      {"read_text_file", {{"path", at("none.txt")}}, "No such file or directory (os error 2)"},
      {"read_file", {{"path", at("none.txt")}}, "No such file or directory (os error 2)"},
      {"write_text_file", {{"path", at("missing/a.csv")}, {"contents", ""}}, "No such file or directory (os error 2)"},
      {"write_text_file", {{"path", dir_.string()}, {"contents", ""}}, "Is a directory (os error 21)"},
      {"read_text_file", {{"path", at("bad.txt")}}, "stream did not contain valid UTF-8"},
      {"exists", {}, "fs: a path is needed"},
      {"exists", {{"path", nul_path}}, "Invalid argument (os error 22)"},
      {"mkdir", {{"path", nul_path}}, "Invalid argument (os error 22)"},
      {"read_text_file", {{"path", nul_path}}, "Invalid argument (os error 22)"},
      {"read_file", {{"path", nul_path}}, "Invalid argument (os error 22)"},
      {"write_text_file", {{"path", nul_path}, {"contents", ""}}, "Invalid argument (os error 22)"},
      {"read_text_file", {{"path", at("fifo")}}, "not a regular file"},
      {"read_file", {{"path", at("fifo")}}, "not a regular file"},
      {"write_text_file", {{"path", at("fifo")}, {"contents", ""}}, "No such device or address (os error 6)"},
  };
  for (auto& c : cases) {
    auto answer = run(fs_, c.op, c.args);
    ASSERT_TRUE(answer.error) << c.op;
    EXPECT_EQ(*answer.error, c.error) << c.op;
  }
  // An operation the plug-in does not offer makes handle return false. A default Call is enough
  // because it is never answered.
  EXPECT_FALSE(fs_.handle("remove", *std::make_unique<shell::Call>()));
}

TEST(PathPlugin, JoinsAndResolvesStandardFolders) {
  PathPlugin path;
  struct Case {
    json::Array parts;
    std::string joined;
  } cases[] = {
      {{"/home/u/Desktop", "Mirel-Output"}, "/home/u/Desktop/Mirel-Output"},
      {{"/home/u/", "a/", "b.csv"}, "/home/u/a/b.csv"},
      {{"/a", "../b"}, "/b"},
      {{"/a", "/b"}, "/b"},
      {{"a", ""}, "a"},
  };
  for (auto& c : cases) EXPECT_EQ(run(path, "join", {{"paths", c.parts}}).value, json::Value(c.joined));
  shell::AppContext app("com.example.test");
  plugin_tests::TestCall c{json::Value(), &app};
  ASSERT_TRUE(path.handle("app_data_dir", c.call));
  // The answer is exactly the application context's data folder as a string.
  EXPECT_EQ(c.reply->value, json::Value(app.app_data_dir()->string()));
}

}  // namespace
