// Test support: a private Dovecot with implicit TLS on 127.0.0.1, its users' Maildirs
// seeded before it starts. Each user's mailbox is its own, so tests on one never see
// messages of another.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "test_server_pki.h"

namespace mailtest {

struct SeedMessage {
  SeedMessage(std::string raw_text, int age = 0, std::string flag_letters = {})
      : raw(std::move(raw_text)), age_days(age), flags(std::move(flag_letters)) {}
  std::string raw;       // RFC 5322 text
  int age_days = 0;      // its internal date: now minus this many days
  std::string flags;     // Maildir flag letters in ASCII order ("S" seen, "F" flagged); none: unread
};

class DovecotServer {
 public:
  // users: name → password; mailboxes: name → messages in UID order (UIDs 1, 2, ...).
  DovecotServer(const Pki& pki, const std::string& dir, const std::map<std::string, std::string>& users,
                const std::map<std::string, std::vector<SeedMessage>>& mailboxes);
  ~DovecotServer();

  int port() const { return port_; }
  const std::string& config() const { return config_; }
  // The flags of every message of the user's inbox, one line per message ("\Seen" etc.).
  std::string flags(const std::string& user) const;
  // The server's log so far.
  std::string log() const;

 private:
  bool start();
  std::string dir_;
  std::string config_;
  std::string cert_;
  std::string key_;
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace mailtest
