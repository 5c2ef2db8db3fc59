/*
 * Answers the path plug-in's join call and its three directory calls. join works only on the texts
 * it is given, while the directory calls ask the application context or the directory resolvers.
 * handle passes either result, success or failure, to answer with the call's reply.
 */
#include "shell/plugins/path_plugin.h"

#include <filesystem>

#include "shell/app_context.h"

namespace shell::plugins {
namespace fs = std::filesystem;
namespace {

// Joins the parts as the file system does (an absolute part starts again from it) and
// normalises the result; no trailing "/" except for the root.
Result<json::Value> join(const json::Value& args) {
  const json::Value* parts = args.find("paths");
  if (!parts || !parts->is_array()) return fail("path: paths must be a list of texts");
  fs::path joined;
  for (const auto& part : parts->as_array()) {
    if (!part.is_string()) return fail("path: paths must be a list of texts");
    // Empty parts are skipped, and an absolute part replaces everything before it. So ["/a",
    // "b/../c"] gives "/a/c", while ["/a", "b/../c", "/d"] gives "/d".
    if (!part.as_string().empty()) joined /= part.as_string();
  }
  std::string text = joined.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return json::Value(text.empty() ? std::string(".") : text);
}

Result<json::Value> directory(std::string_view operation, const Call& call) {
  Result<fs::path> dir = fail("path: unknown directory");
  if (operation == "app_data_dir") {
    if (!call.app) return fail("path: no application context");
    dir = call.app->app_data_dir();
  } else if (operation == "desktop_dir") {
    dir = resolve_desktop_dir();
  } else {
    // This branch is reached only for "home_dir", because handle sends no other operation here.
    dir = resolve_home_dir();
  }
  if (!dir) return std::move(dir).take_error();
  return json::Value(dir->string());
}

}  // namespace

bool PathPlugin::handle(std::string_view operation, Call& call) {
  Result<json::Value> result = fail("");
  if (operation == "join") {
    result = join(call.args);
  } else if (operation == "app_data_dir" || operation == "desktop_dir" || operation == "home_dir") {
    result = directory(operation, call);
  } else {
    return false;
  }
  answer(*call.reply, std::move(result));
  return true;
}

}  // namespace shell::plugins
