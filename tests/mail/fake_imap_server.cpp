/*
 * Runs a scripted IMAP server on a loopback port picked by the kernel, and handles accepted
 * connections one after another on a background thread. The constructor binds and listens, then
 * starts serve(). serve() polls with a 50 ms timeout so that it notices the destructor's stop
 * flag. Each connection is wrapped in Conn, which buffers raw or TLS reads into CRLF lines and
 * counted byte runs. Each command, with its literals folded in, is recorded under the mutex before
 * the script's answer is sent.
 */
#include "fake_imap_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <openssl/ssl.h>

#include <chrono>

namespace mailtest {
namespace {

// One accepted connection, with or without TLS.
class Conn {
 public:
  Conn(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) {}
  ~Conn() {
    if (ssl_) SSL_free(ssl_);
    close(fd_);
  }
  bool send(const std::string& bytes) {
    if (bytes.empty()) return true;
    if (ssl_) return SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size())) > 0;
    // MSG_NOSIGNAL stops a closed peer from raising SIGPIPE. A partial send counts as failure.
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  // One line without CRLF; false at end of stream.
  bool line(std::string& out) {
    out.clear();
    for (;;) {
      // Bytes left over from earlier reads are checked first, so lines that arrive together in one
      // read are not lost.
      std::size_t nl = buf_.find("\r\n");
      if (nl != std::string::npos) {
        out = buf_.substr(0, nl);
        buf_.erase(0, nl + 2);
        return true;
      }
      char chunk[4096];
      int n = ssl_ ? SSL_read(ssl_, chunk, sizeof chunk) : static_cast<int>(::recv(fd_, chunk, sizeof chunk, 0));
      if (n <= 0) return false;
      buf_.append(chunk, static_cast<std::size_t>(n));
    }
  }
  // Keeps any bytes past n in buf_ for the next line() call, which reads the rest of the command
  // after a literal.
  bool bytes(std::size_t n, std::string& out) {
    while (buf_.size() < n) {
      char chunk[4096];
      int got = ssl_ ? SSL_read(ssl_, chunk, sizeof chunk) : static_cast<int>(::recv(fd_, chunk, sizeof chunk, 0));
      if (got <= 0) return false;
      buf_.append(chunk, static_cast<std::size_t>(got));
    }
    out = buf_.substr(0, n);
    buf_.erase(0, n);
    return true;
  }

 private:
  int fd_;
  SSL* ssl_;
  std::string buf_;
};

}  // namespace

FakeImapServer::FakeImapServer(const Pki& pki, Mode mode, std::string greeting, Script script)
    : pki_(pki), mode_(mode), greeting_(std::move(greeting)), script_(std::move(script)) {
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  listen(listen_fd_, 8);
  socklen_t len = sizeof addr;
  // The zeroed address asked for port 0, so the kernel picked a free port, and getsockname reads
  // it back.
  getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { serve(); });
}

FakeImapServer::~FakeImapServer() {
  // Joining before close means the thread never polls a closed descriptor.
  stop_ = true;
  thread_.join();
  close(listen_fd_);
}

std::vector<std::string> FakeImapServer::commands() {
  std::lock_guard lock(mutex_);
  return commands_;
}

void FakeImapServer::serve() {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  SSL_CTX_use_certificate_chain_file(ctx, pki_.server_pem.c_str());
  SSL_CTX_use_PrivateKey_file(ctx, pki_.server_key.c_str(), SSL_FILETYPE_PEM);
  while (!stop_) {
    pollfd p{listen_fd_, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Holds the connection open without a greeting until stop, then leaves serve() entirely.
    if (mode_ == Mode::SilentAfterAccept) {
      while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      close(fd);
      break;
    }
    SSL* ssl = nullptr;
    if (mode_ == Mode::Tls) {
      ssl = SSL_new(ctx);
      SSL_set_fd(ssl, fd);
      if (SSL_accept(ssl) != 1) {
        SSL_free(ssl);
        close(fd);
        continue;
      }
    }
    Conn conn(fd, ssl);
    // Returning to accept destroys conn, which closes the socket.
    if (!conn.send(greeting_)) continue;
    std::string line;
    while (conn.line(line)) {
      // Literals: "{n}" at the end of a line asks for a go-ahead, then n bytes follow.
      std::string command = line;
      // Example: "a1 APPEND INBOX {5}" becomes "a1 APPEND INBOX ". After the go-ahead, "hello" and
      // an empty rest are read, giving "a1 APPEND INBOX <hello>". The loop repeats if the rest
      // ends in another literal.
      while (!command.empty() && command.back() == '}') {
        std::size_t open = command.rfind('{');
        std::size_t n = std::stoul(command.substr(open + 1));
        command.erase(open);
        std::string literal, rest;
        if (!conn.send("+ go ahead\r\n") || !conn.bytes(n, literal) || !conn.line(rest)) break;
        command += "<" + literal + ">" + rest;
      }
      std::size_t space = command.find(' ');
      std::string tag = command.substr(0, space);
      std::string body = space == std::string::npos ? "" : command.substr(space + 1);
      {
        std::lock_guard lock(mutex_);
        // The tag is left out here and goes only to the script.
        commands_.push_back(body);
      }
      std::string answer = script_(tag, body);
      const bool close_after = answer.ends_with("<close>");
      // 7 is the length of "<close>".
      if (close_after) answer.resize(answer.size() - 7);
      if (!conn.send(answer) || close_after) break;
    }
  }
  SSL_CTX_free(ctx);
}

}  // namespace mailtest
