// The application's shell as the program builds it (configuration, embedded front end,
// database set-up, command handler), with one extra plug-in that puts probe.js into the
// page and three commands the probe calls. Prints "ready" when the page reports
// DOMContentLoaded and "roundtrip <ms> <calls>" at the end, then closes.
#include <gtk/gtk.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "shell/app.h"
#include "src/db/setup.h"
#include "src/lib/dispatch.h"
#include "tools/packer/embedded.h"

namespace {

std::string g_probe;

struct ProbePlugin : shell::Plugin {
  std::string name() const override { return "bench"; }
  bool handle(std::string_view, shell::Call&) override { return false; }
  std::string page_script() const override { return g_probe; }
};

double number(const json::Value* v) {
  if (!v) return 0;
  if (v->kind() == json::Value::Kind::Float) return v->as_float();
  if (v->kind() == json::Value::Kind::Int) return static_cast<double>(v->as_int());
  return 0;
}

bool bench_commands(shell::Call& call) {
  if (call.name == "bench_noop") {
    call.reply->resolve(nullptr);
    return true;
  }
  if (call.name == "bench_ready") {
    std::printf("ready\n");
    std::fflush(stdout);
    call.reply->resolve(nullptr);
    return true;
  }
  if (call.name == "bench_done") {
    std::printf("roundtrip %.3f %.0f\n", number(call.args.find("ms")), number(call.args.find("calls")));
    std::fflush(stdout);
    call.reply->resolve(nullptr);
    gtk_main_quit();
    return true;
  }
  return lib::dispatch_command(call);
}

}  // namespace

int main() {
  std::ifstream in(BENCH_PROBE_JS);
  std::ostringstream text;
  text << in.rdbuf();
  g_probe = text.str();

  shell::AssetTable files = embedded::app_config();
  auto config = shell::parse_app_config(shell::find_asset(files, "/config/app.conf.json")->data);
  if (!config) shell::fatal(config.error());
  shell::Context context;
  context.config = std::move(*config);
  if (const auto* icon = shell::find_asset(files, "/icons/window-icon.rgba")) {
    context.window_icon = {reinterpret_cast<const std::uint8_t*>(icon->data.data()), icon->data.size()};
  }
  context.assets = embedded::app_assets();

  shell::Builder builder;
  builder.plugin(std::make_unique<ProbePlugin>());
  builder.setup(db::setup_database);
  builder.invoke_handler(bench_commands);
  builder.run(std::move(context));
}
