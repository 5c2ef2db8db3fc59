// One HTTP request through libcurl, blocking, with the system's trust store. Free of GTK.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/result.h"

namespace shell::plugins {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HttpHeaders headers;
  std::optional<std::string> body;
};

struct HttpResponse {
  long status = 0;
  std::string status_text;  // the reason phrase; the standard one when the server sent none (HTTP/2)
  HttpHeaders headers;      // of the final response, in the order received
  std::string body;         // decoded from its content encoding
};

// Sends the request over HTTPS only and follows no redirect (a redirect is answered as
// it is, so no request leaves the address that was checked). Fails with libcurl's text;
// with "Request canceled" when *cancel became true while it ran.
Result<HttpResponse> perform_request(const HttpRequest& request, const std::atomic<bool>* cancel = nullptr);

}  // namespace shell::plugins
