// Serves the embedded asset table under tavli://localhost/.
#include <gio/gio.h>
#include <libsoup/soup.h>

#include <string>

#include "shell/bridge.h"
#include "shell/gtk/shell_state.h"

namespace shell::gtk {
namespace {

void finish_not_found(WebKitURISchemeRequest* request, const char* what) {
  GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s", what);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  auto& state = *static_cast<ShellState*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // A null URI, or one that is_app_page does not accept, is answered with a not-found error
  // instead of being served.
  if (!uri || !is_app_page(uri)) {
    finish_not_found(request, "unknown host");
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  // A request without a path is looked up as the empty string, so resolve_asset alone decides what
  // that maps to.
  const EmbeddedFile* file = resolve_asset(state.context.assets, path ? path : "");
  if (!file) {
    finish_not_found(request, "no such page");
    return;
  }
  auto body = decompress(file->data);
  // A failed decompression finishes the request with G_IO_ERROR_FAILED, carrying the
  // decompressor's own error text as the message.
  if (!body) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_FAILED, "%s", body.error().c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const std::string type(content_type(file->path));
  // Only the header gets the charset suffix; the response's own content type stays bare, e.g.
  // "text/html" gives the header "text/html; charset=utf-8".
  const bool text = type.starts_with("text/") || type == "application/json" || type == "image/svg+xml";
  const std::string header_type = text ? type + "; charset=utf-8" : type;

  // The size is read before the move below leaves *body emptied.
  const gsize size = body->size();
  // The body moves to the heap so the bytes point into it without a copy; the lambda deletes the
  // string when the last reference to those bytes goes.
  auto* owned = new std::string(std::move(*body));
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                     [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);

  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", header_type.c_str());
  soup_message_headers_append(headers, "Content-Length", std::to_string(size).c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

}  // namespace

void register_app_scheme(ShellState& state) {
  const std::string scheme(kAppScheme);
  webkit_web_context_register_uri_scheme(state.web_context, scheme.c_str(), serve, &state, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(state.web_context);
  // Marking the scheme secure and CORS-enabled lets its pages count as secure origins and take
  // part in CORS requests.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace shell::gtk
