// The shell's builder: an application hands it its plug-ins, the access check for
// plug-in calls, a set-up hook, a command handler and its generated context, and runs it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "shell/app_context.h"
#include "shell/assets.h"
#include "shell/command.h"
#include "shell/config.h"
#include "shell/plugin.h"
#include "shell/result.h"

namespace shell {

// Runs once on the main thread after the window and its web view exist and before any
// page file is served or any command is handled. A failure ends the process (101).
using SetupHook = std::function<Result<void>(AppContext&)>;

// What the program carries, built before the shell starts.
struct Context {
  AppConfig config;
  std::vector<std::string> capabilities;    // the texts of the capability files
  AssetTable assets;                        // the front end's files
  std::span<const std::uint8_t> window_icon;  // 32x32 RGBA, row by row (4096 bytes) or empty
};

// Launch switches the shell understands. Only test builds honour any.
struct LaunchOptions {
  bool automation = false;  // let WebDriver drive the window
};

// Test builds: "--automation" turns on automation; release builds ignore every argument.
LaunchOptions parse_launch_args(const std::vector<std::string>& args, bool test_build);

class Builder {
 public:
  Builder& plugin(std::unique_ptr<Plugin> p) {
    plugins_.push_back(std::move(p));
    return *this;
  }
  Builder& access_check(AccessCheck check) {
    access_check_ = std::move(check);
    return *this;
  }
  Builder& setup(SetupHook hook) {
    setup_ = std::move(hook);
    return *this;
  }
  Builder& invoke_handler(CommandHandler handler) {
    handler_ = std::move(handler);
    return *this;
  }
  Builder& launch_options(LaunchOptions options) {
    options_ = options;
    return *this;
  }

  // Builds the shell from the context and runs its event loop on the calling (main)
  // thread. Ends the process: status 0 when the window is closed, 101 after a fatal
  // message on standard error when the shell cannot be built or the set-up hook fails.
  [[noreturn]] void run(Context context);

 private:
  std::vector<std::unique_ptr<Plugin>> plugins_;
  AccessCheck access_check_;
  SetupHook setup_;
  CommandHandler handler_;
  LaunchOptions options_;
};

// Runs work on a new thread with the given stack size and waits for it to end. Fails
// with the system's error text when the thread cannot be started.
Result<void> run_on_thread(std::size_t stack_size, std::function<void()> work);

// Ends the process with status 101 after "<message>" on standard error.
[[noreturn]] void fatal(const std::string& message);

}  // namespace shell
