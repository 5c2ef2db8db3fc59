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

shell::Result<Number> Reader::read_number() {
  const std::size_t start = pos_;
  const std::size_t size = text_.size();
  auto at = [&](std::size_t p) { return p < size ? static_cast<unsigned char>(text_[p]) : -1; };

  bool negative = false;
  if (at(pos_) == '-') {
    negative = true;
    ++pos_;
  }
  // Integer part: a lone 0, or digits not starting with 0.
  int c = at(pos_);
  if (c == -1) return error_here("EOF while parsing a value");
  if (!is_digit(c)) return error_peeked("invalid number");
  std::uint64_t magnitude_value = 0;
  bool overflow = false;
  if (c == '0') {
    ++pos_;
    if (is_digit(at(pos_))) return error_peeked("invalid number");
  } else {
    for (; is_digit(at(pos_)); ++pos_) {
      unsigned digit = static_cast<unsigned>(text_[pos_] - '0');
      if (magnitude_value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) overflow = true;
      magnitude_value = magnitude_value * 10 + digit;
    }
  }
  bool is_float = false;
  if (at(pos_) == '.') {
    is_float = true;
    ++pos_;
    c = at(pos_);
    if (c == -1) return error_here("EOF while parsing a value");
    if (!is_digit(c)) return error_peeked("invalid number");
    while (is_digit(at(pos_))) ++pos_;
  }
  if (at(pos_) == 'e' || at(pos_) == 'E') {
    is_float = true;
    ++pos_;
    if (at(pos_) == '+' || at(pos_) == '-') ++pos_;
    c = at(pos_);
    if (c == -1) return error_here("EOF while parsing a value");
    if (!is_digit(c)) return error_peeked("invalid number");
    while (is_digit(at(pos_))) ++pos_;
  }

  Number number;
  if (!is_float && !overflow) {
    constexpr std::uint64_t kInt64Max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (!negative) {
      if (magnitude_value <= kInt64Max) {
        number.i = static_cast<std::int64_t>(magnitude_value);
      } else {
        number.kind = Number::Kind::UInt;
        number.u = magnitude_value;
      }
      return number;
    }
    if (magnitude_value <= kInt64Max + 1) {
      number.i = static_cast<std::int64_t>(0 - magnitude_value);  // two's complement, fits
      return number;
    }
  }
  std::string_view literal = text_.substr(start, pos_ - start);
  number.kind = Number::Kind::Float;
  auto [end, ec] = std::from_chars(literal.data(), literal.data() + literal.size(), number.d);
  if (ec == std::errc::result_out_of_range) {
    if (magnitude(literal) > 0) return error_here("number out of range");
    number.d = negative ? -0.0 : 0.0;
  }
  return number;
}

}  // namespace json
