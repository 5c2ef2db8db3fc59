/*
 * Sends one HTTP request through a libcurl easy handle and gathers the answer. perform_request
 * checks the method and the header texts, builds the header list, and sets up the handle so that
 * on_body, on_header and on_progress all share one Collected. It then runs the transfer on the
 * calling thread. on_header keeps only the last response's headers and reason phrase, on_progress
 * polls the caller's cancel flag, and reason_phrase fills in a phrase when the status line carries
 * none.
 */
#include "shell/plugins/http_client.h"

#include <curl/curl.h>

#include <cctype>
#include <memory>
#include <mutex>

namespace shell::plugins {
namespace {

// Accepts only HTTP token characters: letters, digits and the listed symbols. An empty text is
// refused, so neither a blank method nor a blank header name gets through.
bool is_token(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && std::string_view("!#$%&'*+-.^_`|~").find(c) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

// A CR, LF or NUL would end the header line early and let the value start another line, so any of
// them refuses the header.
bool is_field_value(std::string_view s) {
  for (char c : s) {
    if (c == '\r' || c == '\n' || c == '\0') return false;
  }
  return true;
}

std::string trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(b, e - b + 1));
}

struct Collected {
  HttpResponse response;
  const std::atomic<bool>* cancel = nullptr;
};

// libcurl hands over size*count bytes per call. Returning any other count makes libcurl abort the
// transfer.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  static_cast<Collected*>(user)->response.body.append(data, size * count);
  return size * count;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& response = static_cast<Collected*>(user)->response;
  std::string_view line(data, size * count);
  // Example: in "HTTP/1.1 404 Not Found\r\n" the spaces are at 8 and 12, and trimming from 13
  // gives "Not Found". "HTTP/2 200" has no second space, so status_text stays empty.
  if (line.rfind("HTTP/", 0) == 0) {
    // A new status line (after 1xx or a proxy's answer): start over.
    response.headers.clear();
    size_t code = line.find(' ');
    size_t text = code == std::string_view::npos ? code : line.find(' ', code + 1);
    response.status_text = text == std::string_view::npos ? "" : trim(line.substr(text + 1));
  } else if (size_t colon = line.find(':'); colon != std::string_view::npos) {
    response.headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
  }
  return size * count;
}

// A nonzero return makes libcurl stop with CURLE_ABORTED_BY_CALLBACK, which perform_request turns
// into "Request canceled".
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* cancel = static_cast<Collected*>(user)->cancel;
  return cancel && cancel->load() ? 1 : 0;
}

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// The standard reason phrase of a status code, or "".
std::string_view reason_phrase(long status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "";
  }
}

}  // namespace

Result<HttpResponse> perform_request(const HttpRequest& request, const std::atomic<bool>* cancel) {
  // curl_global_init must run before any handle is made and is not thread-safe. call_once has the
  // first request do it, once for the process.
  static std::once_flag global_init;
  std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  if (!is_token(request.method)) return fail("invalid HTTP method: " + request.method);
  std::unique_ptr<curl_slist, ListDeleter> headers;
  // For a non-empty list, curl_slist_append returns the same head pointer. release comes first so
  // that reset does not free the list it is being handed back. On failure append returns null and
  // the old list stays owned.
  auto add_header = [&](const std::string& line) {
    curl_slist* next = curl_slist_append(headers.get(), line.c_str());
    if (next) {
      headers.release();
      headers.reset(next);
    }
    return next != nullptr;
  };
  for (const auto& [name, value] : request.headers) {
    if (!is_token(name) || !is_field_value(value)) return fail("invalid HTTP header: " + name);
    // "Name;" is libcurl's way to send a header with an empty value.
    if (!add_header(value.empty() ? name + ";" : name + ": " + value)) return fail("out of memory");
  }
  // An empty "Expect:" keeps libcurl from adding "Expect: 100-continue" to requests that have a
  // body.
  if (!add_header("Expect:")) return fail("out of memory");

  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return fail("failed to create an HTTP client");
  CURL* c = easy.get();
  Collected collected;
  collected.cancel = cancel;
  // libcurl writes its detailed message here when a transfer fails. The buffer is zero-filled, so
  // an empty first byte means no message was written.
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  // An empty string asks for every encoding libcurl supports and has it decode the body.
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &collected);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &collected);
  // Progress callbacks run only when NOPROGRESS is off; without this line the cancel flag would
  // never be looked at.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &collected);
  if (request.body) {
    // POSTFIELDS does not copy the data, so it points into request, which outlives
    // curl_easy_perform. The explicit size makes a body containing NUL bytes go out whole.
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body->data());
    // With POSTFIELDS set, libcurl sends a POST; any other method with a body, such as PUT,
    // replaces the verb.
    if (request.method != "POST") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  } else if (request.method == "HEAD") {
    // HEAD needs NOBODY so that libcurl does not wait for a body the server will not send.
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  } else if (request.method != "GET") {
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }

  CURLcode rc = curl_easy_perform(c);
  // An abort counts as a cancel only when the flag is actually set.
  if (rc == CURLE_ABORTED_BY_CALLBACK && cancel && cancel->load()) return fail("Request canceled");
  if (rc != CURLE_OK) return fail(error[0] ? std::string(error) : std::string(curl_easy_strerror(rc)));
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &collected.response.status);
  // HTTP/2 status lines carry no reason phrase, so the standard phrase for the code is used
  // instead, or "" when the code is not in the table.
  if (collected.response.status_text.empty()) {
    collected.response.status_text = std::string(reason_phrase(collected.response.status));
  }
  return std::move(collected.response);
}

}  // namespace shell::plugins
