// The streaming JSON reader: one cursor over the text that both the generic parser
// (json::parse) and the typed record readers use, so that every caller meets the same
// error texts at the same places.
//
// Where reading stops, i.e. the "line L column C" that ends every error text:
//   Lines count from 1. The column is the number of bytes read on that line when reading
//   stopped, so a column of 0 means reading stopped right after a line feed.
//   - A byte that cannot start or continue what is expected counts as read, so the
//     column is that byte's own: a bad token ("expected value"), a missing separator
//     ("expected `,` or `}`", "expected `:`"), "key must be a string", "trailing
//     characters", a bad byte in a number, a control character, an invalid UTF-8 byte or
//     a bad escape in a string, and the bracket that opens one level too many.
//   - Running out of input stops after the last byte (the "EOF while ..." texts).
//   - A well-formed value of the wrong type or range stops right after that value when it
//     is a scalar; an array or object met where it does not belong is not read at all, so
//     reading stops before its opening bracket. "number out of range" stops right after
//     the number.
//   - What a record finds wrong at its end (a missing field, a wrong number of values)
//     stops after its closing bracket; a repeated key stops right after that key.
//
// EOF inside an object is "EOF while parsing an object" wherever a key, `:`, `,` or `}` is
// awaited, and "EOF while parsing a value" once a value is awaited after `:`. Inside an
// array it is "EOF while parsing a list" where `,` or `]` is awaited (or the first
// element), and "EOF while parsing a value" after a `,`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/json/value.h"
#include "shell/result.h"

namespace json {

// Arrays and objects nested this deep (the outermost counted) are refused.
inline constexpr int kMaxDepth = 128;

struct Number {
  enum class Kind { Int, UInt, Float };
  Kind kind = Kind::Int;
  std::int64_t i = 0;   // Kind::Int
  std::uint64_t u = 0;  // Kind::UInt: only values above INT64_MAX
  double d = 0;         // Kind::Float

  Value to_value() const;
};

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // Skips whitespace and returns the next byte without reading it, or -1 at the end.
  int peek();
  std::size_t pos() const { return pos_; }

  // Error texts with their place: after `end` bytes of the text were read.
  shell::Error error_at(std::string_view message, std::size_t end) const;
  // Reading stopped where the cursor stands.
  shell::Error error_here(std::string_view message) const { return error_at(message, pos_); }
  // The byte under the cursor counts as read (at the end: after the last byte).
  shell::Error error_peeked(std::string_view message) const;

  // Scalars; each expects the cursor on the value's first byte (after peek()).
  // A string's text: a view into the input when it has no escapes, else into scratch.
  shell::Result<std::string_view> read_string(std::string& scratch);
  shell::Result<Number> read_number();
  // The same by syntax alone, for values that are skipped: a number of any size, any
  // \uXXXX escape (a lone surrogate too) passes.
  shell::Result<void> skip_string();
  shell::Result<std::string_view> skip_number();
  shell::Result<void> read_literal(std::string_view word);  // null, true, false

  // Any value, built as a generic Value or skipped (checked for its syntax only).
  shell::Result<Value> read_value();
  shell::Result<void> skip_value();
  // How a type error names the next value: a scalar is read and described; an array or
  // object is named ("sequence", "map") without being read.
  shell::Result<std::string> describe_next();
  // The complete error for the next value when `expected` is what belongs there.
  shell::Error invalid_type_next(std::string_view expected);

  // Containers. open() expects the cursor on `[` or `{`, checks the depth and reads it;
  // call close() after the closing bracket was read.
  shell::Result<void> open();
  void close() { --depth_; }
  // Moves to the next array element; false once `]` was read.
  shell::Result<bool> next_element(bool& first);
  // Moves to the next key and reads it; false once `}` was read. The key is valid until
  // the next read.
  shell::Result<bool> next_key(bool& first, std::string_view& key);
  shell::Result<void> read_colon();

  // After the top-level value only whitespace may follow.
  shell::Result<void> finish();

 private:
  shell::Result<std::string_view> scan_string(std::string* scratch);
  shell::Result<void> read_escape(std::string& out);
  shell::Result<void> skip_escape();
  shell::Result<unsigned> read_hex4();
  shell::Result<Value> read_array();
  shell::Result<Value> read_object();

  std::string_view text_;
  std::size_t pos_ = 0;
  int depth_ = 0;
  std::string key_scratch_;
};

}  // namespace json
