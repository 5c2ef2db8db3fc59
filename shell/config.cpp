/*
 * Turns the configuration JSON into an AppConfig. parse_app_config checks the top level, then runs
 * read_window over each entry of app.windows. Reader reads the typed optional members of one
 * object and keeps only the first mismatch as its error, so all of an object's reads finish before
 * result() is checked. A member that is null counts as absent and leaves the default in place.
 */
#include "shell/config.h"

#include "shell/json/json.h"

namespace shell {
namespace {

// Reads optional members of one object; the first member of the wrong kind is the error.
class Reader {
 public:
  // Holds a reference to the object, so the Reader must not outlive the parsed document.
  Reader(const json::Value& object, std::string where) : object_(object), where_(std::move(where)) {}

  void text(std::string_view key, std::string& out) {
    if (const json::Value* v = member(key)) {
      if (v->is_string()) out = v->as_string();
      else wrong(key, *v, "a string");
    }
  }
  void flag(std::string_view key, bool& out) {
    if (const json::Value* v = member(key)) {
      if (v->is_bool()) out = v->as_bool();
      else wrong(key, *v, "a boolean");
    }
  }
  // out is set only when the member is present and not null. On a wrong kind, out still becomes
  // false, but the recorded error fails the whole read.
  void flag(std::string_view key, std::optional<bool>& out) {
    bool b = false;
    if (member(key)) {
      flag(key, b);
      out = b;
    }
  }
  // Only an Int from 0 to 1,000,000 is accepted; 800.0, -1 or 2,000,000 are each reported as
  // wrong.
  void size(std::string_view key, int& out) {
    if (const json::Value* v = member(key)) {
      if (v->kind() == json::Value::Kind::Int && v->as_int() >= 0 && v->as_int() <= 1'000'000) {
        out = static_cast<int>(v->as_int());
      } else {
        wrong(key, *v, "a size in pixels");
      }
    }
  }
  // Like the optional flag reader: out is set to 0 on a wrong kind, and the recorded error fails
  // the whole read.
  void size(std::string_view key, std::optional<int>& out) {
    int n = 0;
    if (member(key)) {
      size(key, n);
      out = n;
    }
  }

  Result<void> result() const {
    if (error_.empty()) return {};
    return fail(error_);
  }

 private:
  const json::Value* member(std::string_view key) const {
    const json::Value* v = object_.find(key);
    return v && !v->is_null() ? v : nullptr;
  }
  // Produces, for example, "app.windows[0].width: " followed by json::invalid_type's text; later
  // mismatches are dropped.
  void wrong(std::string_view key, const json::Value& v, std::string_view expected) {
    if (error_.empty()) {
      error_ = where_ + "." + std::string(key) + ": " + json::invalid_type(v, expected);
    }
  }

  const json::Value& object_;
  std::string where_;
  std::string error_;
};

Result<WindowConfig> read_window(const json::Value& value, std::size_t index) {
  std::string where = "app.windows[" + std::to_string(index) + "]";
  if (!value.is_object()) return fail(where + ": " + json::invalid_type(value, "a window object"));
  WindowConfig w;
  Reader r(value, where);
  r.text("label", w.label);
  r.text("url", w.url);
  r.text("title", w.title);
  r.size("width", w.width);
  r.size("height", w.height);
  r.size("minWidth", w.min_width);
  r.size("minHeight", w.min_height);
  r.size("maxWidth", w.max_width);
  r.size("maxHeight", w.max_height);
  r.flag("center", w.center);
  r.flag("create", w.create);
  r.flag("visible", w.visible);
  r.flag("focus", w.focus);
  r.flag("resizable", w.resizable);
  r.flag("maximizable", w.maximizable);
  r.flag("minimizable", w.minimizable);
  r.flag("closable", w.closable);
  r.flag("decorations", w.decorations);
  r.flag("fullscreen", w.fullscreen);
  r.flag("maximized", w.maximized);
  r.flag("alwaysOnTop", w.always_on_top);
  r.flag("skipTaskbar", w.skip_taskbar);
  r.flag("dragDropEnabled", w.drag_drop_enabled);
  r.flag("incognito", w.incognito);
  r.flag("zoomHotkeysEnabled", w.zoom_hotkeys_enabled);
  r.flag("devtools", w.devtools);
  // An error discards the whole window rather than keeping the members that did read.
  if (auto ok = r.result(); !ok) return std::move(ok).take_error();
  return w;
}

}  // namespace

Result<AppConfig> parse_app_config(std::string_view text) {
  auto doc = json::parse(text);
  if (!doc) return std::move(doc).take_error();
  if (!doc->is_object()) return fail("configuration: " + json::invalid_type(*doc, "an object"));
  AppConfig config;
  Reader top(*doc, "configuration");
  top.text("productName", config.product_name);
  top.text("version", config.version);
  top.text("identifier", config.identifier);
  if (auto ok = top.result(); !ok) return std::move(ok).take_error();
  // An identifier given explicitly as "" also counts as missing.
  if (config.identifier.empty()) return fail("configuration.identifier: missing");
  // plugins and security are copied as written, of any kind, with no check here.
  if (const json::Value* plugins = doc->find("plugins")) config.plugins = *plugins;
  const json::Value* app = doc->find("app");
  // With no app or no windows, windows stays empty, and Builder::run then refuses to start for
  // lack of a window.
  if (!app) return config;
  if (const json::Value* security = app->find("security")) config.security = *security;
  const json::Value* windows = app->find("windows");
  if (!windows) return config;
  if (!windows->is_array()) return fail("app.windows: " + json::invalid_type(*windows, "a list of windows"));
  // The first failing window stops parsing, and the error names its index.
  for (std::size_t i = 0; i < windows->as_array().size(); ++i) {
    auto window = read_window(windows->as_array()[i], i);
    if (!window) return std::move(window).take_error();
    config.windows.push_back(std::move(*window));
  }
  return config;
}

}  // namespace shell
