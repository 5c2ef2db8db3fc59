// The page's side of the bridge: window.webkit.messageHandlers.tavli.postMessage({cmd, args})
// returns a promise that the call's Reply settles.
#include "shell/bridge.h"

#include <memory>

#include "shell/gtk/reply.h"
#include "shell/gtk/shell_state.h"

namespace shell::gtk {
namespace {

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto& state = *static_cast<ShellState*>(data);
  auto answer = std::make_shared<ScriptReply>(reply, jsc_value_get_context(value));

  char* text = jsc_value_to_json(value, 0);
  auto message = decode_message(text ? text : "");
  g_free(text);
  if (!message) {
    answer->reject(message.error());
    return TRUE;
  }
  // Only the application's own pages get answers; the message carries no origin, so the
  // view's address decides (navigation elsewhere is refused by the policy handler).
  const char* uri = webkit_web_view_get_uri(state.view);
  if (!uri || !is_app_page(uri)) {
    answer->reject(message->cmd + " refused: the page is not one of the application's own");
    return TRUE;
  }

  Call call{std::move(message->cmd), std::move(message->args), std::move(answer), state.app.get()};
  Routes routes{state.plugins, &state.access_check, &state.handler};
  route_call(call, routes);
  return TRUE;
}

}  // namespace

void connect_bridge(ShellState& state, WebKitUserContentManager* manager) {
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "tavli", nullptr);
  g_signal_connect(manager, "script-message-with-reply-received::tavli", G_CALLBACK(on_message), &state);
}

}  // namespace shell::gtk
