// A TCP connection with TLS from the first byte: the system's trust store, SNI and a
// certificate check against the host name (or IP address) the caller gave.
// One stream belongs to one thread at a time.
#pragma once

#include <openssl/ssl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "shell/result.h"
#include "src/mail/options.h"

namespace mail {

struct SslCtxFree {
  void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
};
using TlsContext = std::unique_ptr<SSL_CTX, SslCtxFree>;

// A client configuration with certificate and host-name verification. The error is the cause.
shell::Result<TlsContext> make_tls_context(const ConnectOptions& options);

class TlsStream {
 public:
  // Resolves host, tries every address in turn, then runs the handshake on the first
  // that accepts. The error is the cause of the last failure.
  static shell::Result<std::unique_ptr<TlsStream>> open(SSL_CTX* ctx, const std::string& host,
                                                        std::uint16_t port,
                                                        const ConnectOptions& options);
  ~TlsStream();
  TlsStream(const TlsStream&) = delete;
  TlsStream& operator=(const TlsStream&) = delete;

  // Some bytes (at most cap); 0 when the server closed the connection.
  shell::Result<std::size_t> read(char* buffer, std::size_t cap);
  shell::Result<void> write(std::string_view bytes);

 private:
  TlsStream(int fd, SSL* ssl, const ConnectOptions& options);
  // Waits until the socket is ready for what OpenSSL asked for (SSL_ERROR_WANT_*).
  shell::Result<void> wait(int ssl_error);
  std::string failure(int ret, std::string_view what);

  int fd_;
  SSL* ssl_;
  ConnectOptions options_;
};

}  // namespace mail
