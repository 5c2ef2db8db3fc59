/*
 * Routes page calls. Names of the form "plugin:<name>|<op>" pass the access check and go to the
 * first plug-in of that name; every other name goes to the command handler. A call nobody takes,
 * or one that throws, is rejected here. page_error_text and the page script together carry
 * rejection texts that hold NUL bytes.
 */
#include "shell/bridge.h"

#include <exception>

#include "shell/json/json.h"

namespace shell {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

void route_plugin_call(Call& call, PluginCallName target, const Routes& routes) {
  // Without an access check, every plug-in call is refused before any plug-in is consulted.
  if (!routes.access_check || !*routes.access_check) {
    call.reply->reject(call.name + " not allowed");
    return;
  }
  if (auto allowed = (*routes.access_check)(target.plugin, target.operation, call); !allowed) {
    call.reply->reject(allowed.error());
    return;
  }
  // Only the first plug-in with a matching name is tried. An empty operation, or handle returning
  // false, ends in "not found".
  for (const auto& plugin : routes.plugins) {
    if (plugin->name() != target.plugin) continue;
    if (!target.operation.empty() && plugin->handle(target.operation, call)) return;
    break;
  }
  call.reply->reject(call.name + " not found");
}

}  // namespace

std::optional<PluginCallName> split_plugin_call(std::string_view name) {
  if (!name.starts_with(kPluginPrefix)) return std::nullopt;
  name.remove_prefix(kPluginPrefix.size());
  auto bar = name.find('|');
  // "plugin:fs" gives plugin "fs" and an empty operation. Both parts are views into name, so
  // name's storage must outlive them.
  if (bar == std::string_view::npos) return PluginCallName{name, {}};
  return PluginCallName{name.substr(0, bar), name.substr(bar + 1)};
}

Result<PageMessage> decode_message(std::string_view json_text) {
  auto value = json::parse(json_text);
  if (!value) return fail("invalid message: " + value.error());
  const json::Value* cmd = value->find("cmd");
  if (!cmd || !cmd->is_string()) return fail("invalid message: no command name");
  PageMessage message{cmd->as_string(), nullptr};
  // args is kept whatever its kind; when it is missing, message.args stays null.
  if (const json::Value* args = value->find("args")) message.args = *args;
  return message;
}

void route_call(Call& call, const Routes& routes) {
  try {
    if (auto target = split_plugin_call(call.name)) {
      route_plugin_call(call, *target, routes);
      return;
    }
    // A handler that returns false gets "not found". If a handler answers and then throws, the
    // rejection below comes second and does not count.
    if (routes.handler && *routes.handler && (*routes.handler)(call)) return;
    call.reply->reject("Command " + call.name + " not found");
  } catch (const std::exception& e) {
    call.reply->reject(call.name + " failed: " + e.what());
  } catch (...) {
    call.reply->reject(call.name + " failed: unknown error");
  }
}

std::string page_error_text(const std::string& text) {
  // A text that begins with the marker is encoded too, so the page script cannot mistake a plain
  // error for an encoded one.
  if (text.find('\0') == std::string::npos && (text.empty() || text.front() != kWholeTextMarker)) return text;
  return kWholeTextMarker + json::write(json::Value(text));
}

std::string_view bridge_page_script() {
  return R"JS((function () {
  var handlers = window.webkit && window.webkit.messageHandlers;
  var bridge = handlers && handlers.tavli;
  if (!bridge) return;
  var proto = Object.getPrototypeOf(bridge);
  var post = proto.postMessage;
  if (post.__tavliWholeErrors) return;
  var whole = function (message) {
    return post.call(this, message).catch(function (error) {
      var text = error && error.message;
      if (typeof text !== 'string' || text.charAt(0) !== '\u0001') throw error;
      throw new DOMException(JSON.parse(text.slice(1)), error.name);
    });
  };
  whole.__tavliWholeErrors = true;
  proto.postMessage = whole;
})();)JS";
}

bool is_app_page(std::string_view uri) {
  if (!uri.starts_with(kAppOrigin)) return false;
  uri.remove_prefix(kAppOrigin.size());
  return uri.empty() || uri.front() == '/' || uri.front() == '?' || uri.front() == '#';
}

}  // namespace shell
