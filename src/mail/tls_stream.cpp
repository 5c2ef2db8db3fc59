/*
 * Opens a verified TLS client connection to a mail server and carries bytes over it, with every
 * wait bounded by the ConnectOptions time-outs. make_tls_context builds the context.
 * TlsStream::open resolves the host, connects to its addresses in turn and runs the handshake on a
 * non-blocking socket, calling wait whenever OpenSSL needs the socket to be ready. read and write
 * use the same loop, and failure turns an OpenSSL result into a cause text. SIGPIPE is blocked
 * around these OpenSSL calls, so a peer that has gone away gives an error instead of ending the
 * process.
 */
#include "src/mail/tls_stream.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>
#include <openssl/err.h>
#include <openssl/x509v3.h>

#include <csignal>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "shell/os_error.h"
#include "src/mail/blocked_signal.h"

namespace mail {
namespace {

// The newest message of OpenSSL's error queue of this thread, or "" when it is empty.
std::string ssl_queue_error() {
  unsigned long code = 0;
  // Each ERR_get_error pops the oldest entry, so the loop drains the whole queue and keeps the
  // last one popped.
  unsigned long last = 0;
  while ((code = ERR_get_error()) != 0) last = code;
  if (last == 0) return "";
  char text[256];
  ERR_error_string_n(last, text, sizeof text);
  return text;
}

bool is_ip_literal(const std::string& host) {
  in6_addr addr6;
  in_addr addr4;
  // A literal address gets an IP check of the certificate instead of a host name check and SNI.
  return inet_pton(AF_INET, host.c_str(), &addr4) == 1 || inet_pton(AF_INET6, host.c_str(), &addr6) == 1;
}

// A non-blocking TCP connection to one address, or the cause of its failure.
shell::Result<int> connect_one(const addrinfo* ai, std::chrono::milliseconds timeout) {
  int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
  if (fd < 0) return shell::fail(shell::os_error(errno));
  // A non-blocking connect usually answers EINPROGRESS, but it can also succeed at once.
  if (connect(fd, ai->ai_addr, ai->ai_addrlen) == 0) return fd;
  if (errno != EINPROGRESS) {
    int err = errno;
    close(fd);
    return shell::fail(shell::os_error(err));
  }
  pollfd p{fd, POLLOUT, 0};
  int ready;
  do {
    // The socket turns writable once the connection attempt has ended, whether it worked or not;
    // the outcome is read from SO_ERROR below.
    ready = poll(&p, 1, static_cast<int>(timeout.count()));
  } while (ready < 0 && errno == EINTR);
  if (ready == 0) {
    close(fd);
    return shell::fail("connection timed out after " + describe_timeout(timeout));
  }
  int err = 0;
  socklen_t len = sizeof err;
  // A failed poll carries its own errno; otherwise SO_ERROR holds the connect error, 0 when the
  // connection stands.
  if (ready < 0) err = errno;
  else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
  if (err != 0) {
    close(fd);
    return shell::fail(shell::os_error(err));
  }
  return fd;
}

}  // namespace

std::string describe_timeout(std::chrono::milliseconds timeout) {
  // Whole seconds print as seconds: 20000 gives "20 s", while 250 gives "250 ms" and 1500 gives
  // "1500 ms".
  if (timeout.count() % 1000 == 0) return std::to_string(timeout.count() / 1000) + " s";
  return std::to_string(timeout.count()) + " ms";
}

shell::Result<TlsContext> make_tls_context(const ConnectOptions& options) {
  ERR_clear_error();
  TlsContext ctx(SSL_CTX_new(TLS_client_method()));
  if (!ctx) return shell::fail(ssl_queue_error());
  // Peers are verified against the system's trust store plus the optional extra PEM file, and
  // anything older than TLS 1.2 is refused.
  SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION);
  SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);
  if (SSL_CTX_set_default_verify_paths(ctx.get()) != 1) return shell::fail(ssl_queue_error());
  if (!options.extra_ca_file.empty() &&
      SSL_CTX_load_verify_locations(ctx.get(), options.extra_ca_file.c_str(), nullptr) != 1) {
    return shell::fail(ssl_queue_error());
  }
  return ctx;
}

TlsStream::TlsStream(int fd, SSL* ssl, const ConnectOptions& options)
    : fd_(fd), ssl_(ssl), options_(options) {}

TlsStream::~TlsStream() {
  SSL_free(ssl_);
  close(fd_);
}

shell::Result<std::unique_ptr<TlsStream>> TlsStream::open(SSL_CTX* ctx, const std::string& host,
                                                           std::uint16_t port,
                                                           const ConnectOptions& options) {
  if (host.empty() || host.find('\0') != std::string::npos) return shell::fail("invalid host name");
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_ADDRCONFIG;
  addrinfo* list = nullptr;
  const std::string service = std::to_string(port);
  if (int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &list); rc != 0) {
    std::string cause = rc == EAI_SYSTEM ? shell::os_error(errno) : gai_strerror(rc);
    return shell::fail("failed to resolve " + host + ": " + cause);
  }
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(list, &freeaddrinfo);

  std::string last_error = "no address found for " + host;
  int fd = -1;
  // Addresses are tried in resolver order and the first connection wins; when every attempt fails,
  // the cause is the one from the last attempt.
  for (const addrinfo* ai = list; ai && fd < 0; ai = ai->ai_next) {
    auto attempt = connect_one(ai, options.connect_timeout);
    if (attempt) fd = *attempt;
    else last_error = attempt.error();
  }
  if (fd < 0) return shell::fail(last_error);

  ERR_clear_error();
  SSL* ssl = SSL_new(ctx);
  if (!ssl) {
    close(fd);
    return shell::fail(ssl_queue_error());
  }
  // From here the stream owns fd and ssl, so every later return releases both through its
  // destructor.
  std::unique_ptr<TlsStream> stream(new TlsStream(fd, ssl, options));
  SSL_set_fd(ssl, fd);
  if (is_ip_literal(host)) {
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str());
  } else {
    SSL_set_tlsext_host_name(ssl, host.c_str());
    // SNI names the host to the server, and SSL_set1_host makes verification require that the
    // certificate matches it.
    SSL_set1_host(ssl, host.c_str());
  }
  BlockedSignal no_sigpipe(SIGPIPE);  // OpenSSL writes with write(2): a peer gone away raises it
  for (;;) {
    ERR_clear_error();
    int ret = SSL_connect(ssl);
    if (ret == 1) break;
    int err = SSL_get_error(ssl, ret);
    if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
      if (auto waited = stream->wait(err); !waited) return shell::fail("TLS handshake failed: " + waited.error());
      continue;
    }
    // A failed verification is reported with its X509 reason, which says more than the generic
    // handshake error.
    if (long verify = SSL_get_verify_result(ssl); verify != X509_V_OK) {
      return shell::fail(std::string("TLS handshake failed: certificate verify failed: ") +
                         X509_verify_cert_error_string(verify));
    }
    return shell::fail(stream->failure(ret, "TLS handshake failed"));
  }
  return stream;
}

shell::Result<void> TlsStream::wait(int ssl_error) {
  // OpenSSL may need to read during a write or write during a read, so the poll direction follows
  // the error and not the caller.
  pollfd p{fd_, static_cast<short>(ssl_error == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN), 0};
  int ready;
  do {
    ready = poll(&p, 1, static_cast<int>(options_.read_timeout.count()));
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) return shell::fail(shell::os_error(errno));
  if (ready == 0) {
    return shell::fail("timed out after " + describe_timeout(options_.read_timeout) +
                       " waiting for the server");
  }
  return {};
}

std::string TlsStream::failure(int ret, std::string_view what) {
  int err = SSL_get_error(ssl_, ret);
  std::string cause = ssl_queue_error();
  if (cause.empty() && err == SSL_ERROR_SYSCALL) {
    // With an empty queue, a syscall error that left errno at 0 is taken to mean the server closed
    // the socket.
    cause = errno != 0 ? shell::os_error(errno) : "connection closed by the server";
  }
  if (cause.empty()) cause = "TLS error " + std::to_string(err);
  return std::string(what) + ": " + cause;
}

shell::Result<std::size_t> TlsStream::read(char* buffer, std::size_t cap) {
  BlockedSignal no_sigpipe(SIGPIPE);
  for (;;) {
    ERR_clear_error();
    // errno is set to zero so that a syscall error which leaves it at 0 can be told apart as the
    // end of the stream.
    errno = 0;
    std::size_t got = 0;
    int ret = SSL_read_ex(ssl_, buffer, cap, &got);
    if (ret == 1) return got;
    int err = SSL_get_error(ssl_, ret);
    // When the server closes with close_notify, the result is a read of 0 bytes.
    if (err == SSL_ERROR_ZERO_RETURN) return std::size_t{0};
    if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
      if (auto waited = wait(err); !waited) return std::move(waited).take_error();
      continue;
    }
    // A peer that drops TCP without close_notify: report it as a closed connection.
    if (err == SSL_ERROR_SYSCALL && errno == 0) return std::size_t{0};
    // An end of stream without close_notify can also arrive as this SSL error, and it too is
    // reported as a read of 0 bytes.
    if (err == SSL_ERROR_SSL && ERR_GET_REASON(ERR_peek_last_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING) {
      return std::size_t{0};
    }
    return shell::fail(failure(ret, "read failed"));
  }
}

shell::Result<void> TlsStream::write(std::string_view bytes) {
  BlockedSignal no_sigpipe(SIGPIPE);
  while (!bytes.empty()) {
    ERR_clear_error();
    errno = 0;
    std::size_t sent = 0;
    int ret = SSL_write_ex(ssl_, bytes.data(), bytes.size(), &sent);
    if (ret == 1) {
      // A successful call may report fewer bytes than it was given, and the rest goes in the next
      // round.
      bytes.remove_prefix(sent);
      continue;
    }
    int err = SSL_get_error(ssl_, ret);
    if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
      if (auto waited = wait(err); !waited) return std::move(waited).take_error();
      continue;
    }
    return shell::fail(failure(ret, "write failed"));
  }
  return {};
}

}  // namespace mail
