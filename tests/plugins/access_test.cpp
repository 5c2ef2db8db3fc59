// The capability file and the access check: operations, path scopes, address scopes.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "shell/plugins/capability.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace shell::plugins;

namespace {

std::string capability_text() {
  std::ifstream in(TAVLI_CAPABILITY_FILE);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A home folder with links inside it: one to a folder outside, one dangling link to a file
// that would be created outside, one to a folder inside.
class AccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = plugin_tests::make_temp_dir("access");
    ASSERT_FALSE(root_.empty());
    home_ = root_ / "home";
    fs::create_directories(home_ / "Desktop");
    fs::create_directories(root_ / "outside");
    fs::create_directory_symlink(root_ / "outside", home_ / "out-link");
    fs::create_symlink(root_ / "outside" / "new.txt", home_ / "dangling");
    fs::create_directory_symlink(home_ / "Desktop", home_ / "desk-link");
    auto cap = parse_capability(capability_text(), {{"MODEL_HOST", "localhost:18443"}});
    ASSERT_TRUE(cap.ok()) << cap.error();
    check_ = make_access_check({*cap}, {"main", {{"HOME", home_}, {"APPDATA", home_ / ".local/share/app"}}});
  }
  void TearDown() override { fs::remove_all(root_); }

  shell::Result<void> check(std::string_view plugin, std::string_view op, json::Object args) {
    plugin_tests::TestCall c{json::Value(std::move(args))};
    return check_(plugin, op, c.call);
  }

  fs::path root_, home_;
  shell::AccessCheck check_;
};

TEST_F(AccessTest, OperationsAreAllowedOnlyWhenGranted) {
  struct Case {
    std::string plugin, op;
    bool allowed;
  } cases[] = {
      {"dialog", "open", true},        {"shell", "open", true}    , {"store", "load", true},
      {"store", "delete", true},       {"path", "desktop_dir", true}, {"http", "fetch_cancel", true},
      {"fs", "remove", false},         {"fs", "rename", false},       {"shell", "execute", false},
      {"window", "close", false},      {"window", "set_size", false}, {"unknown", "anything", false},
  };
  for (const auto& c : cases) {
    auto r = check(c.plugin, c.op, {});
    EXPECT_EQ(r.ok(), c.allowed) << c.plugin << "|" << c.op;
    if (!c.allowed) {
      EXPECT_EQ(r.error(), "plugin:" + c.plugin + "|" + c.op + " not allowed");
    }
  }
}

TEST_F(AccessTest, FileSystemPathsMustResolveUnderHome) {
  std::string home = home_.string();
  struct Case {
    std::string op, path;
    bool allowed;
  } cases[] = {
      {"write_text_file", home + "/Desktop/Mirel-Output/a.csv", true},  // parent not there yet
      {"mkdir", home + "/Desktop/Mirel-Output", true},
      {"exists", home + "/Desktop", true},
      {"read_text_file", home + "/desk-link/x.txt", true},  // a link that stays inside
      {"read_file", home + "/a/../b.txt", true},
      {"exists", home, false},  // "$HOME/**" is what lies below the home folder
      {"write_text_file", "/tmp/a.csv", false},
      {"write_text_file", home + "/../outside/a.csv", false},
      {"write_text_file", home + "/Desktop/../../outside/a.csv", false},
      {"write_text_file", home + "/out-link/a.csv", false},       // a link leading out
      {"write_text_file", home + "/dangling", false},             // would create the file outside
      {"write_text_file", home + "/desk-link/../../outside/a.csv", false},
      // ".." applies to where the link leads, as the kernel does: this is root/outside/a.csv.
      {"write_text_file", home + "/out-link/../outside/a.csv", false},
      {"write_text_file", "Desktop/a.csv", false},              // relative
      {"write_text_file", home + "x/a.csv", false},             // a sibling whose name starts like home
      {"read_dir", home + "/Desktop", false},                   // default set: the app's own folders only
      {"read_dir", home + "/.local/share/app/attachments", true},
  };
  for (const auto& c : cases) {
    auto r = check("fs", c.op, {{"path", c.path}});
    EXPECT_EQ(r.ok(), c.allowed) << c.op << " " << c.path;
    if (!c.allowed) {
      EXPECT_EQ(r.error(), "forbidden path: " + c.path);
    }
  }
}

// A NUL would cut the path short where the plug-in opens it: "/etc/passwd".
TEST_F(AccessTest, APathHoldingANulIsRefusedBeforeItIsResolved) {
  const std::string path = std::string("/etc/passwd\0/../..", 18) + home_.string() + "/Desktop/a.csv";
  for (const char* op : {"exists", "mkdir", "write_text_file", "read_text_file", "read_file"}) {
    auto r = check("fs", op, {{"path", path}});
    ASSERT_FALSE(r.ok()) << op;
    EXPECT_EQ(r.error(), "Invalid argument (os error 22)") << op;
  }
}

TEST_F(AccessTest, HttpAddressesMustMatchTheModelHostPattern) {
  struct Case {
    std::string url;
    bool allowed;
  } cases[] = {
      {"https://localhost:18443/api/paas/v4/chat/completions", true},
      {"https://LOCALHOST:18443/", true},
      {"https://localhost:18443", true},
      {"http://localhost:18443/api", false},
      {"https://localhost/api", false},
      {"https://localhost:18444/api", false},
      {"https://localhost:18443@evil.example/api", false},
      {"https://user@localhost:18443/api", false},
      {"https://localhost.evil.example:18443/api", false},
      {"https://evil.example/?https://localhost:18443/", false},
      {"https://localhost:18443\\@evil.example/", false},
      {"https://localhost:18443/ a", false},
      {"ftp://localhost:18443/", false},
      {"localhost:18443/api", false},
      {"", false},
  };
  for (const auto& c : cases) {
    auto r = check("http", "fetch", {{"url", c.url}});
    EXPECT_EQ(r.ok(), c.allowed) << c.url;
    if (!c.allowed) {
      EXPECT_EQ(r.error(), "url not allowed on the configured scope: " + c.url);
    }
  }
}

TEST(UrlPattern, DefaultPortAndPathGlobs) {
  EXPECT_TRUE(url_matches("https://open.bigmodel.cn/**", "https://open.bigmodel.cn:443/api/x"));
  EXPECT_TRUE(url_matches("https://open.bigmodel.cn/**", "https://open.bigmodel.cn/"));
  EXPECT_FALSE(url_matches("https://open.bigmodel.cn/**", "https://open.bigmodel.cn.evil.example/"));
  EXPECT_FALSE(url_matches("https://open.bigmodel.cn/**", "https://bigmodel.cn/"));
  EXPECT_TRUE(url_matches("https://h.example/api/*", "https://h.example/api/x"));
  EXPECT_FALSE(url_matches("https://h.example/api/*", "https://h.example/api/x/y"));
}

TEST(Capability, GrantsWithoutEntriesAddNoPathOrAddress) {
  const char* text = R"({"windows": ["main"], "permissions": ["fs:allow-write-text-file", "http:default",
                         {"identifier": "http:allow-fetch", "allow": []}]})";
  auto cap = parse_capability(text, {});
  ASSERT_TRUE(cap.ok()) << cap.error();
  auto check = make_access_check({*cap}, {"main", {{"HOME", "/"}}});
  plugin_tests::TestCall write{json::Object{{"path", "/tmp/x"}}};
  EXPECT_EQ(check("fs", "write_text_file", write.call).error(), "forbidden path: /tmp/x");
  plugin_tests::TestCall fetch{json::Object{{"url", "https://example.com/"}}};
  EXPECT_FALSE(check("http", "fetch", fetch.call).ok());
}

TEST(Capability, OtherWindowsAndRemotePagesGetNothing) {
  auto cap = parse_capability(R"({"windows": ["main"], "permissions": ["store:default"]})", {});
  ASSERT_TRUE(cap.ok());
  plugin_tests::TestCall c{json::Value()};
  EXPECT_FALSE(make_access_check({*cap}, {"other", {}})("store", "load", c.call).ok());
  cap->local = false;
  EXPECT_FALSE(make_access_check({*cap}, {"main", {}})("store", "load", c.call).ok());
}

TEST(Capability, BadFilesFailToLoad) {
  const char* bad[] = {
      "{",
      R"({"windows": ["main"], "permissions": ["fs:allow-everything"]})",
      R"({"windows": ["main"], "permissions": ["nocolon"]})",
      R"({"windows": ["main"], "permissions": [{"identifier": "fs:allow-mkdir", "allow": [{"glob": "/"}]}]})",
      R"({"permissions": []})",
  };
  for (const char* text : bad) EXPECT_FALSE(parse_capability(text, {}).ok()) << text;
}

TEST(Capability, TheShippedFileHoldsFourteenGrantsAndTheModelHost) {
  auto cap = parse_capability(capability_text(), {{"MODEL_HOST", "open.bigmodel.cn"}});
  ASSERT_TRUE(cap.ok()) << cap.error();
  EXPECT_EQ(cap->windows, std::vector<std::string>{"main"});
  EXPECT_EQ(cap->grants.size(), 14u);
  bool found = false;
  for (const auto& g : cap->grants) {
    for (const auto& e : g.allow) found = found || e.url == "https://open.bigmodel.cn/**";
  }
  EXPECT_TRUE(found);
}

}  // namespace
