// The steps every mailbox command starts with: TLS set-up, connect, LOGIN, SELECT "INBOX".
// Each failure comes back as the full error text of its step.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "shell/result.h"
#include "src/mail/imap_session.h"
#include "src/mail/options.h"

namespace mail {

struct Account {
  std::string host;
  std::uint16_t port = 0;
  std::string username;
  std::string password;
};

// connect_prefix is the command's text for a failed connection ("连接 h:p 失败: ", "连接失败: ").
shell::Result<std::unique_ptr<ImapSession>> open_inbox(const Account& account, const std::string& connect_prefix,
                                                       const ConnectOptions& options);

}  // namespace mail
