// The application configuration the shell starts with: identity, the windows, the
// plug-ins' settings and the security settings. Read once from the configuration text
// that the program carries; nothing changes it at run time.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/json/value.h"
#include "shell/result.h"

namespace shell {

struct WindowConfig {
  std::string label = "main";
  std::string url = "index.html";
  std::string title;
  int width = 800;
  int height = 600;
  std::optional<int> min_width, min_height, max_width, max_height;
  bool center = false;
  bool create = true;
  bool visible = true;
  bool focus = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool fullscreen = false;
  bool maximized = false;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool drag_drop_enabled = true;
  bool incognito = false;
  bool zoom_hotkeys_enabled = false;
  std::optional<bool> devtools;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowConfig> windows;
  json::Value plugins;   // settings per plug-in name (an object)
  json::Value security;  // kept as written; the shell applies none of it beyond the defaults
};

// Reads the configuration text. Missing window keys take the defaults above; a key of
// the wrong kind is an error naming the key.
Result<AppConfig> parse_app_config(std::string_view text);

}  // namespace shell
