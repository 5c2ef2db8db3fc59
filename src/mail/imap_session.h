// One IMAP session over a TlsStream: tagged commands, answers matched by their tag,
// untagged data handed to the caller as it arrives. Errors are causes (no step prefix):
// the server's own text for a NO or BAD answer, the stream's text for a broken connection.
// Credentials are sent, never logged; the password is held after LOGIN only to mask it
// wherever a server's text in an error carries it (mask_password), before that text is
// cut to length.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/result.h"
#include "src/mail/imap_response.h"
#include "src/mail/tls_stream.h"

namespace mail {

class ImapSession {
 public:
  using Untagged = std::function<void(Frame&)>;

  explicit ImapSession(std::unique_ptr<TlsStream> stream) : stream_(std::move(stream)) {}

  // Reads the server's greeting ("* OK" or "* PREAUTH").
  shell::Result<void> greet();
  shell::Result<void> login(const std::string& username, const std::string& password);
  shell::Result<void> select_inbox();
  // "UID SEARCH SINCE <date>"; the UIDs of every SEARCH response.
  shell::Result<std::vector<std::uint32_t>> uid_search_since(const std::string& imap_date);
  // "UID FETCH <set> BODY.PEEK[]": the same bytes as RFC822 without setting \Seen. Each
  // FETCH response goes to on_fetch in arrival order.
  shell::Result<void> uid_fetch_messages(const std::string& uid_set,
                                         const std::function<void(FetchData&)>& on_fetch);
  // Sends LOGOUT and waits for its answer; callers ignore the outcome.
  shell::Result<void> logout();

  // The server's capabilities as last announced (greeting, LOGIN answer, CAPABILITY);
  // emptied when LOGIN is sent.
  const std::vector<std::string>& capabilities() const { return capabilities_; }
  bool has_capability(std::string_view name) const;
  // Runs a command made of plain text only; for commands this client adds on top.
  shell::Result<void> simple(const std::string& command, const Untagged& on_untagged = {});

 private:
  // A command: text pieces, each followed by a literal except the last.
  struct Piece {
    std::string text;
    bool literal_follows = false;
    std::string literal;
  };
  shell::Result<void> run(std::vector<Piece> pieces, const Untagged& on_untagged);
  // The next whole response from the server.
  shell::Result<Frame> read_frame();
  void note_capabilities(const Frame& frame);
  // A server's text as an error may carry it: the password blanked out, then cut to
  // length when `cut` (excerpt).
  std::string told(std::string_view server_text, bool cut = true) const;

  std::unique_ptr<TlsStream> stream_;
  ResponseReader reader_;
  std::vector<std::string> capabilities_;
  std::string password_;  // as sent by LOGIN, to be masked in a server's text
  std::string bye_;  // the text of an untagged BYE, told when the connection then ends
  unsigned next_tag_ = 1;
};

}  // namespace mail
