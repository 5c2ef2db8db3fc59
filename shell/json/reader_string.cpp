// Reading JSON strings: escapes (with surrogate pairs) decoded, control characters and
// invalid UTF-8 refused. Long runs of plain bytes are passed over without copying.
#include <array>

#include "shell/json/reader.h"

namespace json {

namespace {

enum : unsigned char { kPlain, kQuote, kBackslash, kControl, kMultiByte };

constexpr std::array<unsigned char, 256> make_classes() {
  std::array<unsigned char, 256> classes{};
  for (int c = 0; c < 0x20; ++c) classes[c] = kControl;
  for (int c = 0x80; c < 0x100; ++c) classes[c] = kMultiByte;
  classes['"'] = kQuote;
  classes['\\'] = kBackslash;
  return classes;
}

constexpr std::array<unsigned char, 256> kClasses = make_classes();

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void append_utf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The number of continuation bytes after a lead byte and the range the first of them must
// lie in (which shuts out overlong forms, surrogates and code points above U+10FFFF);
// 0 continuation bytes marks a byte that cannot lead.
struct Lead {
  int continuations;
  unsigned char low, high;
};

Lead lead_of(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return {1, 0x80, 0xBF};
  if (b == 0xE0) return {2, 0xA0, 0xBF};
  if (b >= 0xE1 && b <= 0xEC) return {2, 0x80, 0xBF};
  if (b == 0xED) return {2, 0x80, 0x9F};
  if (b >= 0xEE && b <= 0xEF) return {2, 0x80, 0xBF};
  if (b == 0xF0) return {3, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {3, 0x80, 0xBF};
  if (b == 0xF4) return {3, 0x80, 0x8F};
  return {0, 0, 0};
}

}  // namespace

shell::Result<std::string_view> Reader::read_string(std::string& scratch) { return scan_string(&scratch); }

shell::Result<void> Reader::skip_string() {
  if (auto text = scan_string(nullptr); !text) return std::move(text).take_error();
  return {};
}

// Without scratch the string is only checked for its syntax: every escape passes that
// is a known one or `\u` with four hex digits, whatever code unit it names.
shell::Result<std::string_view> Reader::scan_string(std::string* scratch) {
  ++pos_;  // the opening quote
  const std::size_t size = text_.size();
  const char* data = text_.data();
  std::size_t run = pos_;  // start of the bytes not yet copied to scratch
  bool copied = false;
  if (scratch && !scratch->empty()) scratch->clear();
  while (true) {
    while (pos_ < size && kClasses[static_cast<unsigned char>(data[pos_])] == kPlain) ++pos_;
    if (pos_ >= size) return error_here("EOF while parsing a string");
    unsigned char b = static_cast<unsigned char>(data[pos_]);
    switch (kClasses[b]) {
      case kQuote: {
        std::string_view tail(data + run, pos_ - run);
        ++pos_;
        if (!copied) return tail;
        scratch->append(tail);
        return std::string_view(*scratch);
      }
      case kBackslash: {
        if (!scratch) {
          if (auto r = skip_escape(); !r) return std::move(r).take_error();
          break;
        }
        scratch->append(data + run, pos_ - run);
        copied = true;
        if (auto r = read_escape(*scratch); !r) return std::move(r).take_error();
        run = pos_;
        break;
      }
      case kControl:
        return error_peeked("control character (\\u0000-\\u001F) found while parsing a string");
      default: {
        Lead lead = lead_of(b);
        if (lead.continuations == 0) return error_peeked("invalid UTF-8");
        ++pos_;
        for (int i = 0; i < lead.continuations; ++i, ++pos_) {
          if (pos_ >= size) return error_here("EOF while parsing a string");
          unsigned char c = static_cast<unsigned char>(data[pos_]);
          unsigned char low = i == 0 ? lead.low : 0x80, high = i == 0 ? lead.high : 0xBF;
          if (c < low || c > high) return error_peeked("invalid UTF-8");
        }
      }
    }
  }
}

shell::Result<unsigned> Reader::read_hex4() {
  unsigned value = 0;
  for (int i = 0; i < 4; ++i, ++pos_) {
    if (pos_ >= text_.size()) return error_here("EOF while parsing a string");
    int digit = hex_digit(text_[pos_]);
    if (digit < 0) return error_peeked("invalid escape");
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return value;
}

// The cursor is on the backslash.
shell::Result<void> Reader::skip_escape() {
  ++pos_;
  if (pos_ >= text_.size()) return error_here("EOF while parsing a string");
  switch (text_[pos_++]) {
    case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
      return {};
    case 'u':
      if (auto unit = read_hex4(); !unit) return std::move(unit).take_error();
      return {};
    default:
      return error_here("invalid escape");
  }
}

// The cursor is on the backslash.
shell::Result<void> Reader::read_escape(std::string& out) {
  ++pos_;
  if (pos_ >= text_.size()) return error_here("EOF while parsing a string");
  char c = text_[pos_++];
  switch (c) {
    case '"': out += '"'; return {};
    case '\\': out += '\\'; return {};
    case '/': out += '/'; return {};
    case 'b': out += '\b'; return {};
    case 'f': out += '\f'; return {};
    case 'n': out += '\n'; return {};
    case 'r': out += '\r'; return {};
    case 't': out += '\t'; return {};
    case 'u': break;
    default: return error_here("invalid escape");
  }
  auto unit = read_hex4();
  if (!unit) return std::move(unit).take_error();
  unsigned cp = *unit;
  if (cp >= 0xDC00 && cp <= 0xDFFF) return error_here("invalid unicode code point");
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    // A leading surrogate needs a trailing one in the very next escape.
    if (pos_ >= text_.size() || (text_[pos_] == '\\' && pos_ + 1 >= text_.size())) {
      return error_at("EOF while parsing a string", text_.size());
    }
    // The first byte that is not the expected `\` or `u` counts as read.
    if (text_[pos_] != '\\') return error_peeked("lone leading surrogate in hex escape");
    if (text_[pos_ + 1] != 'u') return error_at("lone leading surrogate in hex escape", pos_ + 2);
    pos_ += 2;
    auto low = read_hex4();
    if (!low) return std::move(low).take_error();
    if (*low < 0xDC00 || *low > 0xDFFF) return error_here("lone leading surrogate in hex escape");
    cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
  }
  append_utf8(out, cp);
  return {};
}

}  // namespace json
