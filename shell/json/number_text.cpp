// Number texts: the shortest digits of a double, in the writer's form (number_text)
// or in plain decimal (for the descriptions in type errors).
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "shell/json/json.h"
#include "shell/json/number_digits.h"

namespace json {

Digits shortest_digits(double d) {
  char buffer[64];
  // Scientific form without a precision gives the shortest round-trip digits: 1234.5 becomes
  // "1.2345e+03".
  auto result = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::scientific);
  std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  std::size_t e = text.find('e');
  Digits out;
  // Dropping the point leaves digits "12345" with exponent 3.
  for (char c : text.substr(0, e)) {
    if (c != '.') out.digits += c;
  }
  out.exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
  return out;
}

void append_plain(std::string& out, const Digits& d) {
  const int n = static_cast<int>(d.digits.size());
  if (d.exponent < 0) {
    out += "0.";
    // Negative exponent: digits "15", exponent -3 give "0." plus two zeros plus "15", so "0.0015".
    out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
    out += d.digits;
  } else if (n <= d.exponent + 1) {
    out += d.digits;
    // All digits lie before the point: digits "1", exponent 2 give "100.0".
    out.append(static_cast<std::size_t>(d.exponent + 1 - n), '0');
    out += ".0";
  } else {
    // The point falls inside the digits: "12345", exponent 3 gives "1234.5".
    out.append(d.digits, 0, static_cast<std::size_t>(d.exponent + 1));
    out += '.';
    out.append(d.digits, static_cast<std::size_t>(d.exponent + 1));
  }
}

std::string number_text(double d) {
  if (!std::isfinite(d)) return "null";  // no JSON form
  std::string out = std::signbit(d) ? "-" : "";
  Digits digits = shortest_digits(std::fabs(d));
  // Plain form only for exponents -5 to 15; otherwise exponent form, so 1e-6 gives "1e-6" and 1e16
  // gives "1e+16".
  if (digits.exponent >= -5 && digits.exponent <= 15) {
    append_plain(out, digits);
    return out;
  }
  out += digits.digits[0];
  if (digits.digits.size() > 1) {
    out += '.';
    out.append(digits.digits, 1);
  }
  out += digits.exponent < 0 ? "e-" : "e+";
  out += std::to_string(std::abs(digits.exponent));
  return out;
}

}  // namespace json
