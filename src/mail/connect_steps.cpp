/*
 * Opens a session for one mailbox command in a fixed order: a TLS context, a stream to the
 * account's host, the server greeting, LOGIN, client identification and SELECT of INBOX. The
 * caller owns the returned session.
 */
#include "src/mail/connect_steps.h"

#include "src/mail/provider_quirks.h"
#include "src/mail/tls_stream.h"

namespace mail {

shell::Result<std::unique_ptr<ImapSession>> open_inbox(const Account& account, const std::string& connect_prefix,
                                                       const ConnectOptions& options) {
  auto ctx = make_tls_context(options);
  if (!ctx) return shell::fail("TLS 初始化失败: " + ctx.error());

  auto stream = TlsStream::open(ctx->get(), account.host, account.port, options);
  // Only connection and greeting failures carry the caller's prefix; TLS set-up, login and select
  // failures use fixed texts.
  if (!stream) return shell::fail(connect_prefix + stream.error());
  auto session = std::make_unique<ImapSession>(std::move(*stream));
  if (auto greeted = session->greet(); !greeted) return shell::fail(connect_prefix + greeted.error());

  // From here on a failure drops the connection without LOGOUT.
  if (auto in = session->login(account.username, account.password); !in) {
    return shell::fail("登录失败: " + in.error());
  }
  identify_client(*session);
  if (auto selected = session->select_inbox(); !selected) {
    return shell::fail("选择收件箱失败: " + selected.error());
  }
  return session;
}

}  // namespace mail
