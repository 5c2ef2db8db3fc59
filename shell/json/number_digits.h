// The digits behind number_text, shared with the descriptions of type errors.
#pragma once

#include <string>

namespace json {

// The shortest digits that read back as d, and the decimal exponent of the first one:
// d = digits[0].digits[1..] x 10^exponent. d must be finite and not negative.
struct Digits {
  std::string digits;
  int exponent = 0;
};

Digits shortest_digits(double d);

// Appends d in plain decimal with at least one digit after the point: "1234.5",
// "100.0", "0.00001".
void append_plain(std::string& out, const Digits& d);

}  // namespace json
