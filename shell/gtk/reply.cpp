#include "shell/gtk/reply.h"

#include <functional>
#include <utility>

#include "shell/bridge.h"
#include "shell/json/json.h"

namespace shell::gtk {
namespace {

struct Answer {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  bool ok;
  std::string text;  // the error text
  json::Value result;
};

// Scalars are made directly; everything else goes through JSON text.
JSCValue* to_js(JSCContext* context, const json::Value& v) {
  switch (v.kind()) {
    case json::Value::Kind::Null:
      return jsc_value_new_null(context);
    case json::Value::Kind::Bool:
      return jsc_value_new_boolean(context, v.as_bool());
    case json::Value::Kind::Int:
      return jsc_value_new_number(context, static_cast<double>(v.as_int()));
    case json::Value::Kind::String: {
      GBytes* bytes = g_bytes_new_static(v.as_string().data(), v.as_string().size());
      JSCValue* s = jsc_value_new_string_from_bytes(context, bytes);
      g_bytes_unref(bytes);
      return s;
    }
    default:
      return jsc_value_new_from_json(context, json::write(v).c_str());
  }
}

gboolean deliver(gpointer data) {
  auto* a = static_cast<Answer*>(data);
  if (a->ok) {
    JSCValue* value = to_js(a->context, a->result);
    webkit_script_message_reply_return_value(a->reply, value);
    g_object_unref(value);
  } else {
    webkit_script_message_reply_return_error_message(a->reply, page_error_text(a->text).c_str());
  }
  webkit_script_message_reply_unref(a->reply);
  g_object_unref(a->context);
  return G_SOURCE_REMOVE;
}

void free_answer(gpointer data) { delete static_cast<Answer*>(data); }

}  // namespace

ScriptReply::ScriptReply(WebKitScriptMessageReply* reply, JSCContext* context)
    : reply_(webkit_script_message_reply_ref(reply)),
      context_(static_cast<JSCContext*>(g_object_ref(context))) {}

ScriptReply::~ScriptReply() {
  if (!answered_.exchange(true)) {
    answer(false, "command dropped without answer", nullptr);
  }
}

void ScriptReply::resolve(json::Value result) {
  if (answered_.exchange(true)) return;
  answer(true, {}, std::move(result));
}

void ScriptReply::reject(std::string error) {
  if (answered_.exchange(true)) return;
  answer(false, std::move(error), nullptr);
}

// Hands the references over to the main thread, which answers and releases them; on the
// main thread itself this runs at once, so inline commands answer before they return.
// Any other thread only queues the answer, even when the loop has ended and nobody
// owns the main context (g_main_context_invoke would then run it right there).
void ScriptReply::answer(bool ok, std::string text, json::Value result) {
  auto* a = new Answer{reply_, context_, ok, std::move(text), std::move(result)};
  GMainContext* main = g_main_context_default();
  if (g_main_context_is_owner(main)) {
    deliver(a);
    free_answer(a);
    return;
  }
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, deliver, a, free_answer);
  g_source_attach(source, main);
  g_source_unref(source);
}

}  // namespace shell::gtk
