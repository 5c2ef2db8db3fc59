// IMAP responses (RFC 3501): cutting the byte stream into whole responses, literals
// read exactly, and reading the few response kinds this client needs. Pure functions
// over bytes: no I/O, so every input from a server can be tried in a test.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/result.h"

namespace mail {

// One whole response. A literal {n} ends the text before it: texts[i] ends with "{n}" and
// literals[i] holds its n bytes; texts has one entry more than literals.
struct Frame {
  std::vector<std::string> texts;
  std::vector<std::string> literals;
};

class ResponseReader {
 public:
  // Longest line (between two literals or line ends) accepted from a server.
  static constexpr std::size_t kMaxLine = 1 << 20;

  void feed(std::string_view bytes);
  // The next whole response; nullopt when more bytes are needed. An error when the
  // bytes cannot be an IMAP response (an endless line, an impossible literal size).
  shell::Result<std::optional<Frame>> next();
  // True when bytes of an unfinished response are held.
  bool mid_response() const;

 private:
  std::string buffer_;
  std::size_t pos_ = 0;   // start of the bytes not yet consumed
  std::size_t scan_ = 0;  // where the search for the next line end resumes
  std::optional<std::size_t> literal_;  // bytes of the literal being awaited
  Frame partial_;
};

enum class ResponseKind { Untagged, Continuation, Tagged, Other };
ResponseKind kind_of(const Frame& frame);

struct Status {
  std::string tag;     // "*" for an untagged status
  std::string status;  // "OK", "NO", "BAD", "BYE", "PREAUTH", upper case
  std::string text;    // everything after the status word, response code included
};
// A status response ("tag OK text", "* BYE text"); nullopt for any other response.
std::optional<Status> parse_status(const Frame& frame);

// The capabilities of a "* CAPABILITY ..." response or of a "[CAPABILITY ...]" code in a
// status response, upper case; nullopt when the response carries none.
std::optional<std::vector<std::string>> parse_capabilities(const Frame& frame);

// The UIDs of a "* SEARCH ..." response; nullopt for any other response.
std::optional<std::vector<std::uint32_t>> parse_search(const Frame& frame);

struct FetchData {
  std::optional<std::uint32_t> uid;
  std::optional<std::string> message;  // BODY[] (or RFC822) data; absent for NIL or when not sent
};
// The items of a "* n FETCH (...)" response (message data moved out of the frame);
// nullopt for any other response.
std::optional<FetchData> parse_fetch(Frame& frame);

// The start of a server's text, cut to fit an error text.
std::string excerpt(std::string_view text);

}  // namespace mail
