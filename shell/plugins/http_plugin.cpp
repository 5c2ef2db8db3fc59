/*
 * Handles the page's "fetch" and "fetch_cancel" calls. fetch turns the call's JSON arguments into
 * an HttpRequest, registers a cancel flag under the request's id, and hands perform_request to a
 * worker through the application context. The worker then unregisters the flag and answers the
 * page. fetch_cancel sets the flag stored under the same id, and perform_request's progress
 * callback sees it.
 */
#include "shell/plugins/http_plugin.h"

#include <cctype>

#include "shell/app_context.h"
#include "shell/json/json.h"
#include "shell/plugins/http_client.h"
#include "shell/utf8.h"

namespace shell::plugins {
namespace {

Result<HttpRequest> read_request(const json::Value& args) {
  HttpRequest request;
  const json::Value* url = args.find("url");
  if (!url || !url->is_string()) return fail("http: a url is needed");
  request.url = url->as_string();
  if (const json::Value* method = args.find("method"); method && !method->is_null()) {
    if (!method->is_string()) return fail("http: the method must be a text");
    request.method = method->as_string();
    // The method is upper-cased, so "post" is sent as "POST" and the client's comparisons with
    // "POST", "HEAD" and "GET" still hold.
    for (char& c : request.method) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  if (const json::Value* headers = args.find("headers"); headers && !headers->is_null()) {
    auto add = [&](const json::Value& name, const json::Value& value) {
      if (!name.is_string() || !value.is_string()) return false;
      request.headers.emplace_back(name.as_string(), value.as_string());
      return true;
    };
    // ok starts false for any type other than object or array. Once an add fails, "ok &&" skips
    // all further adds, and the whole call is refused rather than sent with only some headers.
    bool ok = headers->is_object() || headers->is_array();
    if (headers->is_object()) {
      for (const auto& [name, value] : headers->as_object()) ok = ok && add(json::Value(name), value);
    } else if (headers->is_array()) {
      for (const auto& pair : headers->as_array()) {
        // Each array entry must be a two-element array of texts, such as ["Accept", "text/plain"].
        ok = ok && pair.is_array() && pair.as_array().size() == 2 && add(pair.as_array()[0], pair.as_array()[1]);
      }
    }
    if (!ok) return fail("http: headers must map names to texts");
  }
  if (const json::Value* body = args.find("body"); body && !body->is_null()) {
    if (!body->is_string()) return fail("http: the body must be a text");
    request.body = body->as_string();
  }
  return request;
}

json::Value response_value(HttpResponse response) {
  json::Array headers;
  for (auto& [name, value] : response.headers) {
    // Headers go out as name-value arrays, which keeps their order and any duplicates. Each text
    // passes through to_utf8_lossy before it enters the JSON.
    headers.emplace_back(json::Array{json::Value(to_utf8_lossy(name)), json::Value(to_utf8_lossy(value))});
  }
  return json::Object{
      {"status", json::Value(static_cast<std::int64_t>(response.status))},
      {"statusText", json::Value(to_utf8_lossy(response.status_text))},
      {"headers", json::Value(std::move(headers))},
      {"body", json::Value(to_utf8_lossy(response.body))},
  };
}

// The request id as a key: any JSON value the page chose, or none.
std::string request_key(const json::Value& args) {
  const json::Value* id = args.find("id");
  // Writing the id as JSON keeps 1 and "1" apart as keys. A request without an id gets an empty
  // key, is never registered, and so cannot be canceled.
  return id && !id->is_null() ? json::write(*id) : std::string();
}

}  // namespace

bool HttpPlugin::handle(std::string_view operation, Call& call) {
  if (operation == "fetch") {
    fetch(call);
  } else if (operation == "fetch_cancel") {
    cancel(call);
  } else {
    return false;
  }
  return true;
}

void HttpPlugin::fetch(Call& call) {
  auto request = read_request(call.args);
  if (!request) return call.reply->reject(request.error());
  if (!call.app) return call.reply->reject("http: no application context");
  std::string key = request_key(call.args);
  // The flag is registered before the worker starts, so a cancel that arrives before the transfer
  // begins still finds it. A second fetch with the same id replaces the first one's entry.
  auto flag = std::make_shared<std::atomic<bool>>(false);
  if (!key.empty()) {
    std::lock_guard lock(running_->mutex);
    running_->flags[key] = flag;
  }
  // The worker holds its own reference to running_, so the flag map stays alive even if the
  // plug-in is gone first.
  call.app->spawn([running = running_, key, flag, reply = call.reply, request = std::move(*request)] {
    auto response = perform_request(request, flag.get());
    if (!key.empty()) {
      std::lock_guard lock(running->mutex);
      auto it = running->flags.find(key);
      // The worker erases only its own flag; if a later fetch reused the id, that request's entry
      // is left in place.
      if (it != running->flags.end() && it->second == flag) running->flags.erase(it);
    }
    if (response) {
      reply->resolve(response_value(std::move(*response)));
    } else {
      reply->reject(response.error());
    }
  });
}

void HttpPlugin::cancel(Call& call) {
  std::string key = request_key(call.args);
  std::lock_guard lock(running_->mutex);
  // An unknown or finished id is ignored. The cancel is answered with null either way, and the
  // canceled fetch itself rejects with "Request canceled".
  if (auto it = running_->flags.find(key); it != running_->flags.end()) it->second->store(true);
  call.reply->resolve(nullptr);
}

}  // namespace shell::plugins
