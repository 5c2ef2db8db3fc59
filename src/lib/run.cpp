/*
 * Starts the application. It registers the database set-up hook and the command handler, then
 * builds the context from embedded files on a thread with an 8 MiB stack. It adds the plug-ins and
 * the access check and hands everything to the builder's run loop. A failure while building the
 * context or the access check ends the process through shell::fatal. Launch options come from the
 * process's own argument list only in test builds.
 */
#include "src/lib/run.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "shell/app.h"
#include "src/db/setup.h"
#include "src/lib/dispatch.h"
#include "tools/packer/embedded.h"
#include "shell/plugins/capability.h"
#include "shell/plugins/dialog_plugin.h"
#include "shell/plugins/fs_plugin.h"
#include "shell/plugins/http_plugin.h"
#include "shell/plugins/path_plugin.h"
#include "shell/plugins/shell_plugin.h"
#include "shell/plugins/store_plugin.h"

namespace lib {
namespace {

// 8 MiB, the size the fatal message in run names when the thread cannot be created.
constexpr std::size_t kContextStack = 8 * 1024 * 1024;

// The configuration, the capability texts, the default window icon and the asset table.
shell::Result<shell::Context> build_context() {
  shell::AssetTable files = embedded::app_config();
  const shell::EmbeddedFile* conf = shell::find_asset(files, "/config/app.conf.json");
  if (!conf) return shell::fail("the configuration is missing");
  auto config = shell::parse_app_config(conf->data);
  if (!config) return std::move(config).take_error();

  shell::Context context;
  context.config = std::move(*config);
  for (const shell::EmbeddedFile& file : files) {
    // Each embedded file under /config/capabilities/ becomes one capability text, in asset-table
    // order.
    if (file.path.starts_with("/config/capabilities/")) context.capabilities.emplace_back(file.data);
  }
  // The icon is optional; without it, window_icon keeps its default.
  if (const shell::EmbeddedFile* icon = shell::find_asset(files, "/icons/window-icon.rgba")) {
    context.window_icon = {reinterpret_cast<const std::uint8_t*>(icon->data.data()), icon->data.size()};
  }
  context.assets = embedded::app_assets();
  return context;
}

// Test builds read their arguments (for --automation); release builds read none.
shell::LaunchOptions launch_options() {
#ifdef TAVLI_TEST_BUILD
  constexpr bool kTestBuild = true;
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  // Splits the NUL-separated command line, and the trailing NUL ends the loop without an empty
  // argument. For example, "app\0--automation\0" (17 bytes) gives app and --automation, and the
  // program name is then dropped.
  for (std::size_t start = 0, end; start < all.size(); start = end + 1) {
    end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
  }
  if (!args.empty()) args.erase(args.begin());
#else
  constexpr bool kTestBuild = false;
  const std::vector<std::string> args;
#endif
  return shell::parse_launch_args(args, kTestBuild);
}

}  // namespace

void run() {
  shell::Builder builder;
  builder.setup(db::setup_database);
  builder.invoke_handler(dispatch_command);

  std::optional<shell::Result<shell::Context>> built;
  auto work = [&] {
    try {
      // A throw leaves built empty, which the check below reports like a failed build.
      built = build_context();
    } catch (...) {
      built.reset();
    }
  };
  if (auto started = shell::run_on_thread(kContextStack, work); !started) {
    shell::fatal("unable to create thread with 8MiB stack: " + started.error());
  }
  // An exception and an error Result both end here with the same message.
  if (!built || !*built) shell::fatal("the generated context failed during its creation");
  shell::Context context = std::move(**built);

  // The path resolver of the shell's core set first, then the application's plug-ins,
  // initialised in this order: HTTP fetch, file system, dialog, open with the default
  // application ("shell", with the configuration's settings under that key), settings store.
  const json::Value* shell_settings = context.config.plugins.find("shell");
  // Only a JSON true under shell.open turns on the shell plug-in's option. A missing key or any
  // other value passes false.
  const json::Value* open = shell_settings ? shell_settings->find("open") : nullptr;
  builder.plugin(std::make_unique<shell::plugins::PathPlugin>())
      .plugin(std::make_unique<shell::plugins::HttpPlugin>())
      .plugin(std::make_unique<shell::plugins::FsPlugin>())
      .plugin(std::make_unique<shell::plugins::DialogPlugin>())
      .plugin(std::make_unique<shell::plugins::ShellPlugin>(open && open->is_bool() && open->as_bool()))
      .plugin(std::make_unique<shell::plugins::StorePlugin>());
  // Capability texts are loaded with MODEL_HOST set to the build-time TAVLI_MODEL_HOST and checked
  // against the configuration's identifier.
  auto access = shell::plugins::load_access_check(context.capabilities, {{"MODEL_HOST", TAVLI_MODEL_HOST}},
                                                  context.config.identifier);
  if (!access) shell::fatal("the generated context failed during its creation");
  builder.access_check(std::move(*access));

  // Launch options are set last, because builder.run takes over the thread and never returns.
  builder.launch_options(launch_options());
  builder.run(std::move(context));
}

}  // namespace lib
