/*
 * Drives one IMAP connection. greet reads the server's greeting, and each later command is built
 * as pieces and passed to run, which tags it, writes it and reads responses through read_frame
 * until the answer carrying that tag. read_frame hands stream bytes to reader_ until a whole frame
 * is ready. Untagged responses record any BYE text and announced capabilities before reaching the
 * caller's callback. Every server text put into an error goes through told, so the LOGIN password
 * is masked.
 */
#include "src/mail/imap_session.h"

#include <algorithm>

#include "src/mail/password_masking.h"

namespace mail {

std::string ImapSession::told(std::string_view server_text, bool cut) const {
  std::string text = mask_password(server_text, password_);
  return cut ? excerpt(text) : text;
}

// This is an exact, case-sensitive match against the stored names, which parse_capabilities
// upper-cases, so "IDLE" can match but "idle" cannot.
bool ImapSession::has_capability(std::string_view name) const {
  return std::find(capabilities_.begin(), capabilities_.end(), name) != capabilities_.end();
}

void ImapSession::note_capabilities(const Frame& frame) {
  if (auto caps = parse_capabilities(frame)) capabilities_ = std::move(*caps);
}

// Frames already buffered are returned before any read; each round reads into a 64 KiB stack
// buffer.
shell::Result<Frame> ImapSession::read_frame() {
  char chunk[64 * 1024];
  for (;;) {
    auto frame = reader_.next();
    if (!frame) return std::move(frame).take_error();
    if (*frame) return std::move(**frame);
    auto got = stream_->read(chunk, sizeof chunk);
    if (!got) return std::move(got).take_error();
    // A read of zero bytes means the server closed the connection; a BYE seen earlier is added to
    // the cause.
    if (*got == 0) {
      std::string cause = reader_.mid_response() ? "connection closed by the server in the middle of a response"
                                                 : "connection closed by the server";
      if (!bye_.empty()) cause += ": " + told(bye_);
      return shell::fail(cause);
    }
    reader_.feed(std::string_view(chunk, *got));
  }
}

shell::Result<void> ImapSession::greet() {
  auto frame = read_frame();
  if (!frame) return std::move(frame).take_error();
  auto status = parse_status(*frame);
  if (!status || status->tag != "*") {
    return shell::fail("unexpected greeting: " + told(frame->texts.front()));
  }
  if (status->status == "BYE") return shell::fail("server refused the connection: " + told(status->text));
  if (status->status != "OK" && status->status != "PREAUTH") {
    return shell::fail("unexpected greeting: " + told(frame->texts.front()));
  }
  note_capabilities(*frame);
  return {};
}

shell::Result<void> ImapSession::run(std::vector<Piece> pieces, const Untagged& on_untagged) {
  const std::string tag = "a" + std::to_string(next_tag_++);
  pieces.front().text.insert(0, tag + " ");
  std::size_t sent = 0;  // pieces written so far
  bool awaiting_go_ahead = false;

  // Each write starts with the previous piece's literal bytes, then this piece's text, then "{n}"
  // when a literal follows, then CRLF.
  auto send_next = [&]() -> shell::Result<void> {
    Piece& p = pieces[sent];
    std::string out = std::move(p.text);
    if (sent > 0) out.insert(0, pieces[sent - 1].literal);
    if (p.literal_follows) out += "{" + std::to_string(p.literal.size()) + "}";
    out += "\r\n";
    ++sent;
    awaiting_go_ahead = pieces[sent - 1].literal_follows;
    return stream_->write(out);
  };
  if (auto w = send_next(); !w) return w;

  for (;;) {
    auto frame = read_frame();
    if (!frame) return std::move(frame).take_error();
    switch (kind_of(*frame)) {
      case ResponseKind::Continuation:
        // A continuation is accepted only while a literal has been announced and not yet sent.
        if (!awaiting_go_ahead) return shell::fail("unexpected continuation request: " + told(frame->texts.front()));
        if (auto w = send_next(); !w) return w;
        break;
      case ResponseKind::Untagged:
        if (auto status = parse_status(*frame); status && status->status == "BYE") bye_ = status->text;
        note_capabilities(*frame);
        if (on_untagged) on_untagged(*frame);
        break;
      case ResponseKind::Tagged: {
        auto status = parse_status(*frame);
        // Only the answer to this command's tag is expected; a tagged status for another tag
        // fails.
        if (!status || status->tag != tag) {
          return shell::fail("unexpected server response: " + told(frame->texts.front()));
        }
        note_capabilities(*frame);
        if (status->status == "OK") return {};
        if (status->status == "NO" || status->status == "BAD") {
          // A NO or BAD carries the server's text, masked but not cut, or just the status word
          // when there is none; a tagged BYE or PREAUTH falls through as unexpected.
          return shell::fail(status->text.empty() ? status->status : told(status->text, false));
        }
        return shell::fail("unexpected server response: " + told(frame->texts.front()));
      }
      case ResponseKind::Other:
        return shell::fail("unexpected server response: " + told(frame->texts.front()));
    }
  }
}

shell::Result<void> ImapSession::simple(const std::string& command, const Untagged& on_untagged) {
  return run({Piece{command, false, {}}}, on_untagged);
}

shell::Result<void> ImapSession::login(const std::string& username, const std::string& password) {
  if (username.find('\0') != std::string::npos || password.find('\0') != std::string::npos) {
    return shell::fail("the user name or the password contains a NUL character");
  }
  // What the server offered before authentication need not hold after it.
  capabilities_.clear();
  password_ = password;
  std::vector<Piece> pieces{Piece{"LOGIN ", false, {}}};
  // Example: with a quotable user name and a five-byte password that is not, the pieces become
  // "LOGIN " + quoted(user) + " " with the password as its literal, then "". run writes "aN LOGIN
  // ... {5}", waits for "+", then writes the password and CRLF.
  auto add = [&](const std::string& value, const char* after) {
    if (quotable(value)) {
      pieces.back().text += quoted(value) + after;
    } else {
      pieces.back().literal_follows = true;
      pieces.back().literal = value;
      pieces.push_back(Piece{after, false, {}});
    }
  };
  add(username, " ");
  add(password, "");
  return run(std::move(pieces), {});
}

shell::Result<void> ImapSession::select_inbox() { return simple("SELECT \"INBOX\""); }

shell::Result<std::vector<std::uint32_t>> ImapSession::uid_search_since(const std::string& imap_date) {
  std::vector<std::uint32_t> uids;
  // Every untagged SEARCH response adds its UIDs; other untagged responses are ignored here.
  auto done = simple("UID SEARCH SINCE " + imap_date, [&](Frame& frame) {
    if (auto found = parse_search(frame)) uids.insert(uids.end(), found->begin(), found->end());
  });
  if (!done) return std::move(done).take_error();
  return uids;
}

shell::Result<void> ImapSession::uid_fetch_messages(const std::string& uid_set,
                                                    const std::function<void(FetchData&)>& on_fetch) {
  // Untagged responses that are not FETCH responses are ignored; each FETCH's data is handed over
  // with the message bytes already moved out of the frame.
  return simple("UID FETCH " + uid_set + " BODY.PEEK[]", [&](Frame& frame) {
    if (auto data = parse_fetch(frame)) on_fetch(*data);
  });
}

shell::Result<void> ImapSession::logout() { return simple("LOGOUT"); }

}  // namespace mail
