// The reader's cursor, error places, containers and generic values.
#include "shell/json/reader.h"

#include <algorithm>

#include "shell/json/json.h"

namespace json {

namespace {

// Only JSON's four whitespace bytes are skipped. A form feed or vertical tab stays under the
// cursor and later fails as "expected value" or "trailing characters".
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

int Reader::peek() {
  while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
  // The byte is cast through unsigned char, so bytes above 0x7F come back as 128 to 255 and never
  // equal the -1 end marker.
  return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1;
}

shell::Error Reader::error_at(std::string_view message, std::size_t end) const {
  // The clamp matters when error_peeked is called at the end, where pos_ + 1 lies past the text;
  // the place then falls right after the last byte.
  end = std::min(end, text_.size());
  std::string_view read = text_.substr(0, end);
  std::size_t line = 1 + static_cast<std::size_t>(std::count(read.begin(), read.end(), '\n'));
  std::size_t last_feed = read.rfind('\n');
  std::size_t column = last_feed == std::string_view::npos ? end : end - last_feed - 1;
  std::string text(message);
  text += " at line ";
  text += std::to_string(line);
  text += " column ";
  text += std::to_string(column);
  return shell::fail(std::move(text));
}

shell::Error Reader::error_peeked(std::string_view message) const {
  // Callers peek first, so pos_ stands on the offending byte, and pos_ + 1 counts that byte as
  // read.
  return error_at(message, pos_ + 1);
}

shell::Result<void> Reader::read_literal(std::string_view word) {
  // A literal cut short by the end, such as "nul", reports EOF after its last byte. A wrong byte,
  // as in "nux", reports "expected ident" at that byte.
  for (char expected : word) {
    if (pos_ >= text_.size()) return error_here("EOF while parsing a value");
    if (text_[pos_] != expected) return error_peeked("expected ident");
    ++pos_;
  }
  return {};
}

shell::Result<void> Reader::open() {
  // The check runs before the bracket is consumed, so the error's place is the bracket itself.
  // Starting from 0, depths 1 to 127 pass and the 128th nested container is refused.
  if (depth_ + 1 >= kMaxDepth) return error_peeked("recursion limit exceeded");
  ++depth_;
  ++pos_;
  return {};
}

// The caller sets first to true for each container and keeps it across calls; only elements after
// the first need a comma.
shell::Result<bool> Reader::next_element(bool& first) {
  int c = peek();
  if (c == ']') {
    ++pos_;
    return false;
  }
  if (c == -1) return error_here("EOF while parsing a list");
  if (!first) {
    // After the comma a value must follow: read_value reports what is there instead.
    if (c != ',') return error_peeked("expected `,` or `]`");
    ++pos_;
  }
  first = false;
  return true;
}

// The key view may point into key_scratch_, which the next key read overwrites, so callers copy it
// before reading further.
shell::Result<bool> Reader::next_key(bool& first, std::string_view& key) {
  int c = peek();
  if (c == '}') {
    ++pos_;
    return false;
  }
  if (!first) {
    if (c == -1) return error_here("EOF while parsing an object");
    if (c != ',') return error_peeked("expected `,` or `}`");
    ++pos_;
    c = peek();
  }
  first = false;
  if (c == -1) return error_here("EOF while parsing an object");
  if (c != '"') return error_peeked("key must be a string");
  // key_scratch_ is a member so that the view returned for an escaped key outlives this call.
  auto text = read_string(key_scratch_);
  if (!text) return std::move(text).take_error();
  key = *text;
  return true;
}

shell::Result<void> Reader::read_colon() {
  int c = peek();
  if (c == -1) return error_here("EOF while parsing an object");
  if (c != ':') return error_peeked("expected `:`");
  ++pos_;
  return {};
}

shell::Result<void> Reader::finish() {
  if (peek() != -1) return error_peeked("trailing characters");
  return {};
}

shell::Result<Value> Reader::read_value() {
  switch (peek()) {
    case -1:
      return error_here("EOF while parsing a value");
    case 'n':
      if (auto r = read_literal("null"); !r) return std::move(r).take_error();
      return Value();
    case 't':
      if (auto r = read_literal("true"); !r) return std::move(r).take_error();
      return Value(true);
    case 'f':
      if (auto r = read_literal("false"); !r) return std::move(r).take_error();
      return Value(false);
    case '"': {
      std::string scratch;
      auto text = read_string(scratch);
      if (!text) return std::move(text).take_error();
      // An escaped string is decoded into scratch, so its buffer is moved into the Value. An
      // unescaped string is a view into the input and must be copied.
      if (text->data() == scratch.data()) return Value(std::move(scratch));
      return Value(std::string(*text));
    }
    case '[':
      return read_array();
    case '{':
      return read_object();
    case '-': case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9': {
      auto number = read_number();
      if (!number) return std::move(number).take_error();
      return number->to_value();
    }
    default:
      return error_peeked("expected value");
  }
}

shell::Result<Value> Reader::read_array() {
  if (auto r = open(); !r) return std::move(r).take_error();
  Array items;
  bool first = true;
  while (true) {
    auto more = next_element(first);
    if (!more) return std::move(more).take_error();
    if (!*more) break;
    auto item = read_value();
    if (!item) return item;
    items.push_back(std::move(item).value());
  }
  close();
  return Value(std::move(items));
}

shell::Result<Value> Reader::read_object() {
  if (auto r = open(); !r) return std::move(r).take_error();
  Object members;
  bool first = true;
  std::string_view key_view;
  while (true) {
    auto more = next_key(first, key_view);
    if (!more) return std::move(more).take_error();
    if (!*more) break;
    // The key is copied here because a nested object in read_value would overwrite key_scratch_.
    std::string key(key_view);
    if (auto r = read_colon(); !r) return std::move(r).take_error();
    auto member = read_value();
    if (!member) return member;
    members.insert_or_assign(std::move(key), std::move(member).value());  // the last value, in the first place
  }
  close();
  return Value(std::move(members));
}

// Syntax is checked without building values, so skip_number's literal is never converted and
// numbers of any size pass.
shell::Result<void> Reader::skip_value() {
  int c = peek();
  if (c == '"') return skip_string();
  if (c == '-' || (c >= '0' && c <= '9')) {
    if (auto number = skip_number(); !number) return std::move(number).take_error();
    return {};
  }
  if (c != '[' && c != '{') {
    auto scalar = read_value();  // a literal, or the error for what stands there
    if (!scalar) return std::move(scalar).take_error();
    return {};
  }
  // Skipped containers count against the same depth limit as parsed ones.
  if (auto r = open(); !r) return r;
  bool first = true;
  std::string_view key;
  while (true) {
    // c still holds this level's opening bracket and picks list or object stepping for every turn
    // of the loop.
    auto more = c == '[' ? next_element(first) : next_key(first, key);
    if (!more) return std::move(more).take_error();
    if (!*more) break;
    if (c == '{') {
      if (auto r = read_colon(); !r) return r;
    }
    if (auto r = skip_value(); !r) return r;
  }
  close();
  return {};
}

shell::Result<std::string> Reader::describe_next() {
  int c = peek();
  if (c == '[') return std::string("sequence");
  if (c == '{') return std::string("map");
  // A scalar is consumed here, so invalid_type_next's error_here lands right after it. Arrays and
  // objects are left unread, so the place falls before their bracket.
  auto scalar = read_value();
  if (!scalar) return std::move(scalar).take_error();
  return describe(*scalar);
}

shell::Error Reader::invalid_type_next(std::string_view expected) {
  auto met = describe_next();
  // A syntax error in the value that was met is returned instead of the type error.
  if (!met) return std::move(met).take_error();
  std::string text = "invalid type: " + *met + ", expected ";
  text += expected;
  return error_here(text);
}

shell::Result<Value> parse(std::string_view text) {
  Reader reader(text);
  auto value = reader.read_value();
  if (!value) return value;
  // After the top-level value, anything but whitespace fails as "trailing characters".
  if (auto end = reader.finish(); !end) return std::move(end).take_error();
  return value;
}

}  // namespace json
