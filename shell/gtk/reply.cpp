#include "shell/gtk/reply.h"

#include <functional>
#include <utility>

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
    webkit_script_message_reply_return_error_message(a->reply, a->text.c_str());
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
void ScriptReply::answer(bool ok, std::string text, json::Value result) {
  auto* a = new Answer{reply_, context_, ok, std::move(text), std::move(result)};
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, deliver, a, free_answer);
}

}  // namespace shell::gtk
