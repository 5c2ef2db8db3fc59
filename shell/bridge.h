// The command bridge's routing, free of GTK: a page message becomes a call, a call goes
// to a plug-in (through the access check) or to the command handler, and a call that
// nobody takes is answered here.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/command.h"
#include "shell/json/value.h"
#include "shell/plugin.h"
#include "shell/result.h"

namespace shell {

// The origin the application's own pages are served from.
inline constexpr std::string_view kAppScheme = "tavli";
inline constexpr std::string_view kAppOrigin = "tavli://localhost";

// True for an address of the application's own pages: exactly our scheme and host.
bool is_app_page(std::string_view uri);

struct PluginCallName {
  std::string_view plugin;
  std::string_view operation;
};

// "plugin:<plugin>|<operation>" → its two parts; nullopt for a name without the prefix.
// A name with the prefix but no "|" yields an empty operation.
std::optional<PluginCallName> split_plugin_call(std::string_view name);

struct PageMessage {
  std::string cmd;
  json::Value args;  // null when the page sent none
};

// Reads the page's message, the JSON text of {cmd: string, args?: object}.
Result<PageMessage> decode_message(std::string_view json_text);

struct Routes {
  std::span<const std::unique_ptr<Plugin>> plugins;
  const AccessCheck* access_check = nullptr;  // none: every plug-in call is refused
  const CommandHandler* handler = nullptr;    // none: every command is "not found"
};

// Delivers one call. Exceptions from a plug-in or the handler are answered as errors.
void route_call(Call& call, const Routes& routes);

// The web view takes a call's error text as a C string. A text that a C string cannot
// carry whole (one holding a NUL) goes as kWholeTextMarker followed by the text's JSON
// form, and so does a text that itself begins with the marker; every other text goes
// unchanged. The page script below turns such a rejection back into the whole text.
inline constexpr char kWholeTextMarker = '\x01';
std::string page_error_text(const std::string& text);

// Put into every page of the application before its own scripts: the bridge's
// postMessage rejects with the whole error text.
std::string_view bridge_page_script();

}  // namespace shell
