/*
 * Cuts an IMAP server's byte stream into whole responses and reads the few response kinds the
 * session needs. ResponseReader::feed appends bytes, and next() takes them a line at a time. A
 * line ending in {n} makes next() wait for exactly n bytes, kept as a literal, and the following
 * line continues the same Frame until a line without a literal completes it. The parse functions
 * read only a frame's first text, except parse_fetch, which walks the texts and literals in order
 * through Tokens.
 */
#include "src/mail/imap_response.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace mail {
namespace {

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A literal size no server can mean; the reader refuses it.
constexpr std::size_t kTooLarge = static_cast<std::size_t>(-1);

// The n of a line that ends in "{n}" (or "{n+}"), else nullopt.
std::optional<std::size_t> literal_size(std::string_view line) {
  // Example: "a1 LOGIN {12+}" has its last '{' at 9, the digits "12+" lose the '+', and 12 is
  // returned; "{}" or "{1a}" give nullopt.
  if (line.empty() || line.back() != '}') return std::nullopt;
  std::size_t open = line.rfind('{');
  if (open == std::string_view::npos) return std::nullopt;
  std::string_view digits = line.substr(open + 1, line.size() - open - 2);
  if (!digits.empty() && digits.back() == '+') digits.remove_suffix(1);
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), is_digit)) return std::nullopt;
  // At most 18 digits reach from_chars, so the value stays below 10^18; a longer count becomes
  // kTooLarge, which next() reports as an error.
  if (digits.size() > 18) return kTooLarge;
  std::size_t n = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), n);
  return n;
}

bool parse_u32(std::string_view s, std::uint32_t& out) {
  if (s.empty() || !std::all_of(s.begin(), s.end(), is_digit)) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

// Words of a text separated by spaces.
std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    std::size_t start = i;
    while (i < s.size() && s[i] != ' ') ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

// Tokens of a response's data: atoms, strings (quoted or literal), NIL and parentheses.
// Brackets inside an atom (BODY[HEADER.FIELDS (X)]) keep their contents in the atom.
class Tokens {
 public:
  enum Kind { Atom, String, Nil, Open, Close, End };
  struct Token {
    Kind kind = End;
    std::string text;
  };

  Tokens(Frame& frame, std::size_t offset) : frame_(frame), off_(offset) {}

  Token next() {
    for (;;) {
      const std::string& t = frame_.texts[piece_];
      while (off_ < t.size() && t[off_] == ' ') ++off_;
      if (off_ >= t.size()) return {};
      char c = t[off_];
      if (c == '(') return ++off_, Token{Open, {}};
      if (c == ')') return ++off_, Token{Close, {}};
      if (c == '"') return quoted(t);
      if (c == '{') {
        // A literal ends its text piece; the bytes follow as the next literal.
        if (piece_ >= frame_.literals.size() || !literal_size(std::string_view(t).substr(off_))) return {};
        Token token{String, std::move(frame_.literals[piece_])};
        ++piece_;
        off_ = 0;
        return token;
      }
      std::size_t start = off_;
      // A ']' with no open '[' is kept as an ordinary byte; at depth 0 a space, parenthesis, quote
      // or '{' ends the atom.
      int depth = 0;
      while (off_ < t.size()) {
        char d = t[off_];
        if (d == '[') ++depth;
        else if (d == ']' && depth > 0) --depth;
        else if (depth == 0 && (d == ' ' || d == '(' || d == ')' || d == '"' || d == '{')) break;
        ++off_;
      }
      std::string atom = t.substr(start, off_ - start);
      if (upper(atom) == "NIL") return {Nil, {}};
      return {Atom, std::move(atom)};
    }
  }

  // Skips one value whose first token is given (a whole parenthesised list for Open).
  bool skip_value(const Token& first) {
    // End or Close cannot start a value. An atom, string or NIL was wholly read by next() already,
    // so only a list needs its tokens consumed up to the matching Close.
    if (first.kind == End || first.kind == Close) return false;
    if (first.kind != Open) return true;
    for (int depth = 1; depth > 0;) {
      Token t = next();
      if (t.kind == End) return false;
      if (t.kind == Open) ++depth;
      if (t.kind == Close) --depth;
    }
    return true;
  }

 private:
  Token quoted(const std::string& t) {
    std::string out;
    for (++off_; off_ < t.size(); ++off_) {
      char c = t[off_];
      if (c == '"') return ++off_, Token{String, std::move(out)};
      if (c == '\\' && off_ + 1 < t.size()) c = t[++off_];
      out.push_back(c);
    }
    return {};  // unterminated
  }

  Frame& frame_;
  std::size_t piece_ = 0;
  std::size_t off_;
};

}  // namespace

void ResponseReader::feed(std::string_view bytes) {
  // Drop consumed bytes once they are the larger half, so a long stream stays linear.
  if (pos_ > 0 && pos_ >= buffer_.size() / 2) {
    // Example: with 1000 bytes held, pos_ at 600 erases the first 600 bytes, while pos_ at 400
    // keeps them.
    buffer_.erase(0, pos_);
    scan_ -= std::min(scan_, pos_);
    pos_ = 0;
  }
  buffer_.append(bytes);
}

bool ResponseReader::mid_response() const {
  return literal_.has_value() || !partial_.texts.empty() || pos_ < buffer_.size();
}

shell::Result<std::optional<Frame>> ResponseReader::next() {
  for (;;) {
    if (literal_) {
      // The whole literal must be buffered before it is taken; until then nullopt is returned and
      // literal_ is kept, so the next call resumes here.
      if (buffer_.size() - pos_ < *literal_) return std::optional<Frame>();
      partial_.literals.push_back(buffer_.substr(pos_, *literal_));
      pos_ += *literal_;
      scan_ = pos_;
      literal_.reset();
    }
    // The search resumes at scan_, past bytes searched in an earlier call: after 500 bytes without
    // a line end, the next call starts at byte 500.
    std::size_t nl = buffer_.find('\n', std::max(pos_, scan_));
    if (nl == std::string::npos) {
      if (buffer_.size() - pos_ > kMaxLine) return shell::fail("response line too long");
      scan_ = buffer_.size();
      return std::optional<Frame>();
    }
    if (nl - pos_ > kMaxLine) return shell::fail("response line too long");
    std::size_t end = nl > pos_ && buffer_[nl - 1] == '\r' ? nl - 1 : nl;
    std::string line = buffer_.substr(pos_, end - pos_);
    pos_ = scan_ = nl + 1;
    // The stored line keeps its "{n}"; n is the literal to await next, and "{0}" yields an empty
    // literal on the next pass.
    literal_ = literal_size(line);
    if (literal_ == kTooLarge) return shell::fail("literal too large");
    partial_.texts.push_back(std::move(line));
    // Example: "* 1 FETCH (BODY[] {5}", then 5 bytes, then ")" give the texts "* 1 FETCH (BODY[]
    // {5}" and ")" with one literal between them.
    if (!literal_) {
      Frame done = std::move(partial_);
      partial_ = Frame{};
      return std::optional<Frame>(std::move(done));
    }
  }
}

ResponseKind kind_of(const Frame& frame) {
  // Reads the first text only: "* OK" is Untagged, "+" or "+ go" is a Continuation, "a1 OK" is
  // Tagged, and a line without a space, or starting with one, is Other.
  std::string_view t = frame.texts.front();
  if (t.starts_with("* ")) return ResponseKind::Untagged;
  if (t == "+" || t.starts_with("+ ")) return ResponseKind::Continuation;
  std::size_t space = t.find(' ');
  if (space == 0 || space == std::string_view::npos) return ResponseKind::Other;
  return ResponseKind::Tagged;
}

std::optional<Status> parse_status(const Frame& frame) {
  std::string_view t = frame.texts.front();
  std::size_t sp1 = t.find(' ');
  if (sp1 == std::string_view::npos || sp1 == 0) return std::nullopt;
  std::size_t sp2 = t.find(' ', sp1 + 1);
  std::string word = upper(t.substr(sp1 + 1, sp2 == std::string_view::npos ? std::string_view::npos : sp2 - sp1 - 1));
  if (word != "OK" && word != "NO" && word != "BAD" && word != "BYE" && word != "PREAUTH") return std::nullopt;
  Status s{std::string(t.substr(0, sp1)), word, {}};
  if (sp2 != std::string_view::npos) s.text = std::string(t.substr(sp2 + 1));
  return s;
}

std::optional<std::vector<std::string>> parse_capabilities(const Frame& frame) {
  std::string_view t = frame.texts.front();
  std::string_view list;
  if (upper(t.substr(0, 13)) == "* CAPABILITY ") {
    list = t.substr(13);
  } else if (auto status = parse_status(frame)) {
    // Positions found in the upper-cased copy apply to t because upper keeps the length; 12 skips
    // "[CAPABILITY ", so "a1 OK [CAPABILITY IMAP4rev1 IDLE] done" yields IMAP4REV1 and IDLE.
    std::size_t at = upper(t).find("[CAPABILITY ");
    if (at == std::string::npos) return std::nullopt;
    list = t.substr(at + 12);
    list = list.substr(0, list.find(']'));
  } else {
    return std::nullopt;
  }
  std::vector<std::string> caps;
  for (std::string_view w : words(list)) caps.push_back(upper(w));
  return caps;
}

std::optional<std::vector<std::uint32_t>> parse_search(const Frame& frame) {
  std::string_view t = frame.texts.front();
  if (upper(t.substr(0, 8)) != "* SEARCH" || (t.size() > 8 && t[8] != ' ')) return std::nullopt;
  std::vector<std::uint32_t> uids;
  for (std::string_view w : words(t.substr(8))) {
    std::uint32_t uid = 0;
    if (!parse_u32(w, uid)) break;  // a trailing (MODSEQ n) or anything else ends the list
    uids.push_back(uid);
  }
  return uids;
}

std::optional<FetchData> parse_fetch(Frame& frame) {
  std::string_view t = frame.texts.front();
  // Only the first 40 bytes are split, which is enough for "*", a sequence number and the FETCH
  // word.
  auto w = words(t.substr(0, std::min<std::size_t>(t.size(), 40)));
  std::uint32_t seq = 0;
  if (w.size() < 3 || w[0] != "*" || !parse_u32(w[1], seq) || !upper(w[2]).starts_with("FETCH")) {
    return std::nullopt;
  }
  // The first FETCH in the line is the third word, since "*" and digits cannot contain it; tokens
  // start just after it.
  std::size_t at = upper(t).find("FETCH") + 5;
  Tokens tokens(frame, at);
  FetchData data;
  if (tokens.next().kind != Tokens::Open) return data;
  for (;;) {
    Tokens::Token key = tokens.next();
    if (key.kind != Tokens::Atom) break;
    Tokens::Token value = tokens.next();
    std::string name = upper(key.text);
    // Example: "(UID 5 FLAGS (\Seen) BODY[] {42}" sets uid 5, skips the flags list and moves the
    // 42 literal bytes; a BODY[] NIL, or a UID that is no atom, goes to skip_value instead.
    if (name == "UID" && value.kind == Tokens::Atom) {
      std::uint32_t uid = 0;
      if (parse_u32(value.text, uid)) data.uid = uid;
    } else if ((name == "BODY[]" || name == "RFC822") && value.kind == Tokens::String) {
      data.message = std::move(value.text);
    } else if (!tokens.skip_value(value)) {
      break;
    }
  }
  return data;
}

std::string excerpt(std::string_view text) {
  constexpr std::size_t kMax = 120;
  if (text.size() <= kMax) return std::string(text);
  std::size_t cut = kMax;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // whole UTF-8 characters
  return std::string(text.substr(0, cut)) + "…";
}

}  // namespace mail
