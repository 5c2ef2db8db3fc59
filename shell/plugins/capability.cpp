/*
 * Reads capability files and turns them into the access check run before each plug-in call. Each
 * capability text first gets its "${NAME}" placeholders replaced, is then parsed as JSON, and each
 * grant must name an entry of the fixed permission table here. `make_access_check` returns a
 * closure that owns the parsed capabilities. For every call it collects the grants of the
 * capabilities that are local and list the calling window, decides whether the operation is
 * allowed, then checks the path or address against the scope entries of those grants.
 * `load_access_check` does all of this in one step and also fills in the "HOME" and "APPDATA"
 * variables used by path globs.
 */
#include "shell/plugins/capability.h"

#include <algorithm>

#include "shell/app_context.h"
#include "shell/file_io.h"
#include "shell/json/json.h"

namespace shell::plugins {
namespace {

// A built-in permission; `plugin` and `name` view string literals in the static table, so they
// stay valid for the whole run.
struct Permission {
  std::string_view plugin;
  std::string_view name;
  std::vector<std::string> operations;  // "plugin|operation"
  std::vector<std::string> paths;       // path globs the permission brings with it
};

// Prefixes each operation with its plug-in in the "plugin|operation" form the check compares
// against: `ops("dialog", {"open"})` gives {"dialog|open"}.
std::vector<std::string> ops(std::string_view plugin, std::initializer_list<std::string_view> names) {
  std::vector<std::string> out;
  for (auto name : names) out.push_back(std::string(plugin) + "|" + std::string(name));
  return out;
}

// Joins the lists in the given order, keeping duplicates.
std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Built on the first call and shared afterwards; grants are matched against this table both when a
// file is parsed and on every call.
const std::vector<Permission>& permissions() {
  static const std::vector<Permission> table = {
      // The core set: standard folders and paths, events, application information, resource
      // handles, images, menus, the tray, and window/web-view queries with the maximise and
      // developer-tools toggles; nothing that moves, resizes or closes a window.
      {"core", "default",
       concat({ops("path", {"app_data_dir", "desktop_dir", "home_dir", "join", "resolve_directory",
                            "resolve", "normalize", "dirname", "basename", "extname", "is_absolute"}),
               ops("event", {"listen", "unlisten", "emit", "emit_to"}),
               ops("app", {"version", "name", "identifier"}),
               ops("resources", {"close"}),
               ops("image", {"new", "from_bytes", "from_path", "rgba", "size"}),
               ops("menu", {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get",
                            "popup", "create_default", "set_as_app_menu", "set_as_window_menu", "text",
                            "set_text", "is_enabled", "set_enabled", "set_accelerator", "is_checked",
                            "set_checked", "set_icon"}),
               ops("tray", {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip",
                            "set_title", "set_visible", "set_show_menu_on_left_click"}),
               ops("window", {"get_all_windows", "scale_factor", "inner_position", "outer_position",
                              "inner_size", "outer_size", "is_fullscreen", "is_minimized", "is_maximized",
                              "is_focused", "is_decorated", "is_resizable", "is_maximizable",
                              "is_minimizable", "is_closable", "is_visible", "title", "current_monitor",
                              "primary_monitor", "available_monitors", "theme", "internal_toggle_maximize"}),
               ops("webview", {"get_all_webviews", "internal_toggle_devtools"})}),
       {}},
      {"dialog", "default", ops("dialog", {"open", "save", "message", "ask", "confirm"}), {}},
      {"dialog", "allow-open", ops("dialog", {"open"}), {}},
      // The file system's default set reads and creates the application's own folders.
      {"fs", "default",
       ops("fs", {"exists", "mkdir", "read_dir", "read_file", "read_text_file", "read_text_file_lines",
                  "read_text_file_lines_next", "stat", "lstat"}),
       {"$APPDATA", "$APPDATA/**"}},
      {"fs", "allow-read-text-file", ops("fs", {"read_text_file"}), {}},
      {"fs", "allow-read-file", ops("fs", {"read_file"}), {}},
      {"fs", "allow-write-text-file", ops("fs", {"write_text_file"}), {}},
      {"fs", "allow-mkdir", ops("fs", {"mkdir"}), {}},
      {"fs", "allow-exists", ops("fs", {"exists"}), {}},
      {"http", "default", ops("http", {"fetch", "fetch_cancel"}), {}},
      {"http", "allow-fetch", ops("http", {"fetch"}), {}},
      {"shell", "default", ops("shell", {"open"}), {}},
      {"shell", "allow-open", ops("shell", {"open"}), {}},
      {"store", "default",
       ops("store", {"load", "get_store", "set", "get", "has", "delete", "clear", "reset", "keys", "values",
                     "entries", "length", "reload", "save"}),
       {}},
  };
  return table;
}

// Linear search that returns the first entry matching both keys, or null; the pointer stays valid
// because the table is static.
const Permission* find_permission(std::string_view plugin, std::string_view name) {
  for (const auto& p : permissions()) {
    if (p.plugin == plugin && p.name == name) return &p;
  }
  return nullptr;
}

// Replaces "${NAME}" with its value: "${HOST}/api" with HOST → "a.b" gives "a.b/api". An unknown
// name or a missing '}' leaves the "${" text as it is, and scanning goes on one character later.
// Inserted values are not scanned again.
std::string substitute(std::string_view text, const std::map<std::string, std::string, std::less<>>& values) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (text.compare(i, 2, "${") == 0) {
      size_t end = text.find('}', i + 2);
      if (end != std::string_view::npos) {
        auto it = values.find(text.substr(i + 2, end - i - 2));
        if (it != values.end()) {
          out += it->second;
          i = end + 1;
          continue;
        }
      }
    }
    out += text[i++];
  }
  return out;
}

// A grant is either a bare string such as "fs:default" or an object with "identifier" and an
// optional "allow" list.
Result<Grant> read_grant(const json::Value& v) {
  const json::Value* id = v.is_string() ? &v : v.find("identifier");
  if (!id || !id->is_string()) return fail("capability: a permission needs an identifier");
  const std::string& text = id->as_string();
  // Splits at the first colon, so "fs:allow-mkdir" gives plug-in "fs" and permission
  // "allow-mkdir".
  size_t colon = text.find(':');
  if (colon == std::string::npos) return fail("capability: permission " + text + " has no plug-in key");
  Grant grant{text.substr(0, colon), text.substr(colon + 1), {}};
  if (!find_permission(grant.plugin, grant.permission)) return fail("capability: unknown permission " + text);
  if (const json::Value* allow = v.find("allow")) {
    if (!allow->is_array()) return fail("capability: allow of " + text + " must be a list");
    for (const auto& entry : allow->as_array()) {
      const json::Value* path = entry.find("path");
      const json::Value* url = entry.find("url");
      // An entry with both keys is taken as a path only; an entry with neither makes the whole
      // capability fail.
      if (path && path->is_string()) {
        grant.allow.push_back({path->as_string(), {}});
      } else if (url && url->is_string()) {
        grant.allow.push_back({{}, url->as_string()});
      } else {
        return fail("capability: an allow entry of " + text + " needs a path or a url");
      }
    }
  }
  return grant;
}

}  // namespace

Result<Capability> parse_capability(std::string_view text,
                                    const std::map<std::string, std::string, std::less<>>& substitutions) {
  auto doc = json::parse(substitute(text, substitutions));
  if (!doc) return fail("capability: " + doc.error());
  if (!doc->is_object()) return fail("capability: the file must hold an object");
  Capability cap;
  // The identifier is optional and is ignored when it is not a string.
  if (const json::Value* id = doc->find("identifier"); id && id->is_string()) cap.identifier = id->as_string();
  // When absent, `local` keeps its default of true.
  if (const json::Value* local = doc->find("local")) {
    if (!local->is_bool()) return fail("capability: local must be true or false");
    cap.local = local->as_bool();
  }
  const json::Value* windows = doc->find("windows");
  if (!windows || !windows->is_array()) return fail("capability: windows must be a list");
  for (const auto& w : windows->as_array()) {
    if (!w.is_string()) return fail("capability: a window label must be a string");
    cap.windows.push_back(w.as_string());
  }
  const json::Value* grants = doc->find("permissions");
  if (!grants || !grants->is_array()) return fail("capability: permissions must be a list");
  for (const auto& g : grants->as_array()) {
    auto grant = read_grant(g);
    // The first bad grant fails the whole capability, with that grant's error.
    if (!grant) return std::move(grant).take_error();
    cap.grants.push_back(std::move(*grant));
  }
  return cap;
}

// The closure keeps its own moved-in copies, so the caller's vectors are not needed after this
// call.
AccessCheck make_access_check(std::vector<Capability> capabilities, AccessSettings settings) {
  return [capabilities = std::move(capabilities), settings = std::move(settings)](
             std::string_view plugin, std::string_view operation, const Call& call) -> Result<void> {
    // Built in the same "plugin|operation" form as the table entries, for example "fs|read_file".
    const std::string op = std::string(plugin) + "|" + std::string(operation);
    // The scope entries of every grant that allows the operation; a grant without entries adds none.
    bool allowed = false;
    std::vector<std::string> paths, urls;
    for (const auto& cap : capabilities) {
      // A capability with `local` false, or one that does not list this window, never contributes
      // a grant.
      if (!cap.local || std::find(cap.windows.begin(), cap.windows.end(), settings.window) == cap.windows.end()) {
        continue;
      }
      for (const auto& grant : cap.grants) {
        const Permission* p = find_permission(grant.plugin, grant.permission);
        if (!p || std::find(p->operations.begin(), p->operations.end(), op) == p->operations.end()) continue;
        allowed = true;
        paths.insert(paths.end(), p->paths.begin(), p->paths.end());
        for (const auto& entry : grant.allow) {
          if (!entry.path.empty()) paths.push_back(entry.path);
          if (!entry.url.empty()) urls.push_back(entry.url);
        }
      }
    }
    if (!allowed) return fail("plugin:" + op + " not allowed");

    // Every fs operation needs a string path, whatever the operation. A `check_path` failure is
    // returned with its own text. A path that cannot be resolved falls through to "forbidden
    // path".
    if (plugin == "fs") {
      const json::Value* path = call.args.find("path");
      if (!path || !path->is_string()) return fail("plugin:" + op + " needs a path");
      if (auto ok = check_path(path->as_string()); !ok) return ok;
      auto resolved = resolve_path(path->as_string());
      if (resolved) {
        for (const auto& glob : paths) {
          // Globs are matched against the resolved path, with "$HOME" and "$APPDATA" taken from
          // the settings.
          if (path_matches(glob, *resolved, settings.variables)) return {};
        }
      }
      return fail("forbidden path: " + path->as_string());
    }
    // Only `fetch` has its address checked; with no url entries collected, every fetch is refused.
    // Other http operations, and the other plug-ins, pass once allowed.
    if (plugin == "http" && operation == "fetch") {
      const json::Value* url = call.args.find("url");
      if (!url || !url->is_string()) return fail("plugin:" + op + " needs a url");
      for (const auto& pattern : urls) {
        if (url_matches(pattern, url->as_string())) return {};
      }
      return fail("url not allowed on the configured scope: " + url->as_string());
    }
    return {};
  };
}

Result<AccessCheck> load_access_check(const std::vector<std::string>& texts,
                                      const std::map<std::string, std::string, std::less<>>& substitutions,
                                      const std::string& identifier, std::string window) {
  std::vector<Capability> capabilities;
  for (const auto& text : texts) {
    auto cap = parse_capability(text, substitutions);
    // One capability text that fails to parse fails the whole load.
    if (!cap) return std::move(cap).take_error();
    capabilities.push_back(std::move(*cap));
  }
  AccessSettings settings{std::move(window), {}};
  // A folder that cannot be resolved stays unknown, and globs naming it match nothing.
  if (auto home = resolve_home_dir()) settings.variables["HOME"] = *home;
  if (auto data = resolve_app_data_dir(identifier)) settings.variables["APPDATA"] = *data;
  return make_access_check(std::move(capabilities), std::move(settings));
}

}  // namespace shell::plugins
