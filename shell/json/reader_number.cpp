// Reading JSON numbers. An integer literal that fits a signed or unsigned 64-bit
// integer stays an integer; every other number (a fraction, an exponent, or an integer too
// large for both) is read as a double. Only a double that would be infinite fails.
#include <charconv>
#include <cstdlib>
#include <limits>

#include "shell/json/reader.h"

namespace json {

namespace {

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// The decimal exponent of the first significant digit of a well-formed literal whose
// conversion was out of range: above 0 it overflowed, otherwise it underflowed.
long long magnitude(std::string_view literal) {
  std::size_t i = literal[0] == '-' ? 1 : 0;
  long long integer_digits = 0;
  bool significant = false;
  for (; i < literal.size() && is_digit(literal[i]); ++i) {
    if (literal[i] != '0') significant = true;
    if (significant) ++integer_digits;
  }
  long long leading_zeros = 0;
  if (i < literal.size() && literal[i] == '.') {
    for (++i; i < literal.size() && is_digit(literal[i]); ++i) {
      if (integer_digits == 0 && !significant) {
        if (literal[i] == '0') ++leading_zeros; else significant = true;
      }
    }
  }
  long long exponent = 0;
  if (i < literal.size() && (literal[i] == 'e' || literal[i] == 'E')) {
    ++i;
    bool negative = literal[i] == '-';
    if (literal[i] == '-' || literal[i] == '+') ++i;
    for (; i < literal.size(); ++i) {
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (literal[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  return (integer_digits > 0 ? integer_digits - 1 : -(leading_zeros + 1)) + exponent;
}

}  // namespace

Value Number::to_value() const {
  switch (kind) {
    case Kind::Int: return Value(i);
    case Kind::UInt: return Value(u);
    case Kind::Float: return Value(d);
  }
  return Value();
}

shell::Result<std::string_view> Reader::skip_number() {
  const std::size_t start = pos_;
  const std::size_t size = text_.size();
  auto at = [&](std::size_t p) { return p < size ? static_cast<unsigned char>(text_[p]) : -1; };
  // Digits where at least one must stand.
  auto digits = [&]() -> shell::Result<void> {
    const int c = at(pos_);
    if (c == -1) return error_here("EOF while parsing a value");
    if (!is_digit(c)) return error_peeked("invalid number");
    while (is_digit(at(pos_))) ++pos_;
    return {};
  };

  if (at(pos_) == '-') ++pos_;
  // Integer part: a lone 0, or digits not starting with 0.
  if (at(pos_) == '0') {
    ++pos_;
    if (is_digit(at(pos_))) return error_peeked("invalid number");
  } else if (auto r = digits(); !r) {
    return std::move(r).take_error();
  }
  if (at(pos_) == '.') {
    ++pos_;
    if (auto r = digits(); !r) return std::move(r).take_error();
  }
  if (at(pos_) == 'e' || at(pos_) == 'E') {
    ++pos_;
    if (at(pos_) == '+' || at(pos_) == '-') ++pos_;
    if (auto r = digits(); !r) return std::move(r).take_error();
  }
  return text_.substr(start, pos_ - start);
}

shell::Result<Number> Reader::read_number() {
  auto read = skip_number();
  if (!read) return std::move(read).take_error();
  const std::string_view literal = *read;
  const char* first = literal.data();
  const char* last = first + literal.size();
  const bool negative = literal[0] == '-';

  Number number;
  if (literal.find_first_of(".eE") == std::string_view::npos) {
    if (negative) {
      if (std::from_chars(first, last, number.i).ec == std::errc()) return number;
    } else if (std::uint64_t u = 0; std::from_chars(first, last, u).ec == std::errc()) {
      if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        number.i = static_cast<std::int64_t>(u);
      } else {
        number.kind = Number::Kind::UInt;
        number.u = u;
      }
      return number;
    }
  }
  number.kind = Number::Kind::Float;
  auto [end, ec] = std::from_chars(first, last, number.d);
  if (ec == std::errc::result_out_of_range) {
    if (magnitude(literal) > 0) return error_here("number out of range");
    number.d = negative ? -0.0 : 0.0;
  }
  return number;
}

}  // namespace json
