// Start-up: the configuration the program carries, argument handling, the context thread,
// and the real binary's fatal exits.
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "shell/app.h"
#include "shell/json/json.h"

namespace {

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Parses the configuration file from the source tree, so the test pins the values the program
// ships with; the plugin settings are kept as raw JSON and compared in written form.
TEST(AppConfig, TheProgramsConfiguration) {
  auto config = shell::parse_app_config(read_file(TAVLI_SOURCE_DIR "/config/app.conf.json"));
  ASSERT_TRUE(config) << config.error();
  EXPECT_EQ(config->product_name, "Tavli-VAT");
  EXPECT_EQ(config->version, "0.1.0");
  EXPECT_EQ(config->identifier, "com.tavlivat.desktop");
  ASSERT_EQ(config->windows.size(), 1u);
  const shell::WindowConfig& w = config->windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Tavli增值税 - 一人公司智能税务助手");
  EXPECT_EQ(w.width, 960);
  EXPECT_EQ(w.height, 640);
  EXPECT_EQ(w.min_width, 720);
  EXPECT_EQ(w.min_height, 480);
  EXPECT_FALSE(w.max_width);
  EXPECT_TRUE(w.center && w.resizable && w.decorations && w.drag_drop_enabled);
  EXPECT_FALSE(w.incognito || w.fullscreen || w.maximized || w.zoom_hotkeys_enabled);
  EXPECT_EQ(json::write(config->plugins), R"({"shell":{"open":true}})");
}

// Each error starts with the dotted path to the offending key, rooted at "configuration" or,
// inside windows, at "app", with array indexes. It then says "invalid type" or "missing". Only the
// start is compared, so more detail may follow. Text that is not valid JSON fails as well.
TEST(AppConfig, WrongKindsNameTheKey) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {R"({"identifier":"x","app":{"windows":[{"width":"960"}]}})", "app.windows[0].width: invalid type"},
      {R"({"identifier":"x","app":{"windows":[{"center":1}]}})", "app.windows[0].center: invalid type"},
      {R"({"identifier":"x","app":{"windows":{}}})", "app.windows: invalid type"},
      {R"({"productName":3,"identifier":"x"})", "configuration.productName: invalid type"},
      {R"({"productName":"p"})", "configuration.identifier: missing"},
      {"[]", "configuration: invalid type"},
  };
  for (const auto& c : cases) {
    auto config = shell::parse_app_config(c.text);
    ASSERT_FALSE(config) << c.text;
    EXPECT_TRUE(config.error().starts_with(c.error)) << config.error();
  }
  EXPECT_FALSE(shell::parse_app_config("{"));
}

// Only a test build honours "--automation", and only as an exact match; every other argument is
// ignored rather than rejected, in either kind of build.
TEST(LaunchArgs, ReleaseBuildsIgnoreEveryArgument) {
  const std::vector<std::string> args{"--automation", "--help", "--display=:9", "junk"};
  EXPECT_FALSE(shell::parse_launch_args(args, /*test_build=*/false).automation);
  EXPECT_TRUE(shell::parse_launch_args(args, /*test_build=*/true).automation);
  EXPECT_FALSE(shell::parse_launch_args({"--automationx", "junk"}, true).automation);
}

// The captured values are read right after the call returns, so the test relies on `run_on_thread`
// having finished the work by then; the stack may be larger than requested but not smaller.
TEST(ContextThread, RunsWorkOnAThreadWithTheRequestedStack) {
  std::size_t stack = 0;
  bool other_thread = false;
  const pthread_t caller = pthread_self();
  auto ok = shell::run_on_thread(8 * 1024 * 1024, [&] {
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    other_thread = !pthread_equal(caller, pthread_self());
  });
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_TRUE(other_thread);
  EXPECT_GE(stack, 8u * 1024 * 1024);
  EXPECT_FALSE(shell::run_on_thread(1, [] {}));  // below the minimum stack: the system's error
}

struct Outcome {
  int status;
  std::string err;
};

// Runs the real program with the given environment prefix and arguments.
Outcome run_program(const std::string& env, const std::string& args) {
  // The pid keeps capture files of concurrent test processes apart; `runs` keeps the calls of one
  // process apart.
  static int runs = 0;
  const std::filesystem::path err = testing::TempDir() + "/mirel-stderr-" + std::to_string(getpid()) + "-" +
                                    std::to_string(++runs) + ".txt";
  // `timeout` bounds a hung program, and standard error goes to the capture file. `env` and `args`
  // are pasted unquoted, so the shell splits them into words.
  const std::string command = env + " timeout 60 '" MIREL_BINARY "' " + args + " 2>'" + err.string() + "'";
  const int rc = std::system(command.c_str());
  // A program ended by a signal reports -1; a timed-out run exits normally with the status
  // `timeout` gives.
  Outcome out{WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, read_file(err)};
  std::filesystem::remove(err);
  return out;
}

// Both display variables are removed, so the program finds no display and must end with status 101
// and its fatal text.
TEST(Startup, WithoutADisplayTheApplicationCannotRun) {
  auto out = run_program("env -u DISPLAY -u WAYLAND_DISPLAY", "");
  EXPECT_EQ(out.status, 101);
  EXPECT_NE(out.err.find("the application cannot run: "), std::string::npos) << out.err;
}

TEST(Startup, SetupFailureEndsWith101AndArgumentsChangeNothing) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
  // The application data directory would lie under a regular file: it cannot be created.
  const std::filesystem::path blocker = testing::TempDir() + "/tavli-not-a-dir-" + std::to_string(getpid());
  std::ofstream(blocker) << "x";
  // HOME and XDG_DATA_HOME are redirected so that the data directory would lie under the regular
  // file `blocker`, which makes the setup hook fail.
  const std::string env = "HOME='" + testing::TempDir() + "' XDG_DATA_HOME='" + blocker.string() + "'";
  const std::string fatal = "Failed to setup app: error encountered during setup hook: ";

  // Running once without arguments and once with junk arguments shows that arguments change
  // neither the status nor the fatal text.
  for (const char* args : {"", "--help --version junk -x --display=:99 index.html"}) {
    auto out = run_program(env, args);
    EXPECT_EQ(out.status, 101) << args << "\n" << out.err;
    auto at = out.err.find(fatal);
    ASSERT_NE(at, std::string::npos) << out.err;
    EXPECT_GT(out.err.find('\n', at), at + fatal.size()) << "the cause follows the prefix";
  }
  std::filesystem::remove(blocker);
}

}  // namespace
