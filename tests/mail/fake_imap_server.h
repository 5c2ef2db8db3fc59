// Test support: a scripted IMAP server on 127.0.0.1 that records what the client sent.
// TLS with the test certificate, or plain text; one connection at a time.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "test_server_pki.h"

namespace mailtest {

class FakeImapServer {
 public:
  enum class Mode { Tls, PlainText, SilentAfterAccept };
  // Called with the tag and the command (literals inlined, no CRLF); returns the bytes
  // to send back. An answer that ends in "<close>" drops the connection after the bytes before it.
  using Script = std::function<std::string(const std::string& tag, const std::string& command)>;

  FakeImapServer(const Pki& pki, Mode mode, std::string greeting, Script script);
  ~FakeImapServer();

  int port() const { return port_; }
  // The commands received so far, without tags.
  std::vector<std::string> commands();
  // The default answer: "<tag> OK done".
  static std::string ok(const std::string& tag) { return tag + " OK done\r\n"; }

 private:
  void serve();
  const Pki pki_;
  Mode mode_;
  std::string greeting_;
  Script script_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::string> commands_;
  std::thread thread_;
};

}  // namespace mailtest
