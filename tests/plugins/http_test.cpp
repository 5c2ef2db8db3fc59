// The HTTP plug-in's failures and cancellation (success paths run end to end against the
// fake model service, which needs its CA in the system trust store).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "shell/plugins/http_client.h"
#include "shell/plugins/http_plugin.h"
#include "test_support.h"

using namespace shell::plugins;
using namespace std::chrono_literals;

namespace {

// A listening socket on 127.0.0.1 that accepts connections and never answers.
struct SilentServer {
  int fd = -1;
  int port = 0;
  SilentServer() {
    // The address is left at port 0, so bind lets the kernel choose a free port, which getsockname
    // then reads back.
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    // accept is never called. The kernel still completes up to 4 handshakes into the backlog, so
    // clients connect and then wait forever for a reply.
    listen(fd, 4);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
  }
  ~SilentServer() { close(fd); }
};

int unused_port() {
  SilentServer s;
  // The port was free a moment ago and is closed now, so connecting to it is normally refused.
  return s.port;  // closed again when s goes
}

TEST(HttpClient, RefusesBadRequestsAndReportsTransportFailures) {
  std::string closed = "https://127.0.0.1:" + std::to_string(unused_port()) + "/";
  struct Case {
    HttpRequest request;
    std::string error_contains;
  } cases[] = {
      {{"GET", closed, {{"X-A", "1\r\nX-Injected: 2"}}, {}}, "invalid HTTP header"},
      {{"GET", closed, {{"Bad Name", "1"}}, {}}, "invalid HTTP header"},
      {{"GET\r\nX: 1", closed, {}, {}}, "invalid HTTP method"},
      {{"GET", "http://127.0.0.1:1/", {}, {}}, "not supported"},
      {{"POST", closed, {{"Content-Type", "application/json"}}, "{}"}, "onnect"},
  };
  for (const auto& c : cases) {
    auto r = perform_request(c.request);
    ASSERT_FALSE(r.ok()) << c.request.url;
    EXPECT_NE(r.error().find(c.error_contains), std::string::npos) << r.error();
  }
}

TEST(HttpPlugin, CancelEndsARunningRequest) {
  SilentServer server;
  shell::AppContext app("com.example.http");
  HttpPlugin http;
  plugin_tests::TestCall fetch{json::Object{{"id", 7}, {"url", "https://127.0.0.1:" + std::to_string(server.port) + "/"}},
                               &app};
  ASSERT_TRUE(http.handle("fetch", fetch.call));
  // The silent server never answers, so no reply within 300 ms shows the request is still running.
  // handle has already returned, so fetch answers asynchronously.
  EXPECT_FALSE(fetch.reply->wait(300ms)) << "answered before it was cancelled: " << fetch.reply->error.value_or("");
  plugin_tests::TestCall cancel{json::Object{{"id", 7}}, &app};
  // The cancel names the running request by the same id, 7.
  ASSERT_TRUE(http.handle("fetch_cancel", cancel.call));
  ASSERT_TRUE(fetch.reply->wait(5s));
  EXPECT_EQ(fetch.reply->error, "Request canceled");
}

TEST(HttpPlugin, MalformedArgumentsAreAnsweredNotThrown) {
  shell::AppContext app("com.example.http");
  HttpPlugin http;
  // Covers a missing url, a non-string url, a header pair that is not a key and value, a
  // non-string header value, and a body that is an array.
  json::Object bad[] = {
      {},
      {{"url", 5}},
      {{"url", "https://h/"}, {"headers", json::Array{json::Array{"a"}}}},
      {{"url", "https://h/"}, {"headers", json::Object{{"a", 1}}}},
      {{"url", "https://h/"}, {"body", json::Array{}}},
  };
  for (auto& args : bad) {
    plugin_tests::TestCall c{json::Value(args), &app};
    ASSERT_TRUE(http.handle("fetch", c.call));
    // Each bad input must still be answered with an error, possibly later, rather than escape as
    // an exception.
    ASSERT_TRUE(c.reply->wait(5s));
    EXPECT_TRUE(c.reply->error);
  }
}

}  // namespace
